/*
 * The GlobalSave_ functions forward to one shared variable bank, a function-local static built on
 * first use, so callers do not depend on the order of static initialisation.
 */
#include "Common/ScenarioControl/GlobalVariableBank.h"

#include "Common/ScenarioControl/ScenarioVariable.h"

CScenarioVariable& GlobalSave_Variables() {
    static CScenarioVariable bank;
    return bank;
}

HRESULT GlobalSave_AllocVariables(DWORD n) { return GlobalSave_Variables().Allocate(n); }
HRESULT GlobalSave_RegisterVariable(const char* name, DWORD index) { return GlobalSave_Variables().Register(name, index); }
LONG* GlobalSave_FindVariable(const char* name) { return GlobalSave_Variables().Find(name); }
void GlobalSave_FreeVariables() { GlobalSave_Variables().Free(); }
