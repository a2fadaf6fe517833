// The global variable bank that the global save writes and reads as its "SVAR" chunk. Its storage
// sits here, below the save code, so that the scenario start-up can fill it.
#pragma once

#include <windows.h>

class CScenarioVariable;

CScenarioVariable& GlobalSave_Variables();
HRESULT GlobalSave_AllocVariables(DWORD n);
HRESULT GlobalSave_RegisterVariable(const char* name, DWORD index);
LONG* GlobalSave_FindVariable(const char* name);
void GlobalSave_FreeVariables();
