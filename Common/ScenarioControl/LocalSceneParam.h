// The record of the current scene that the interpreter keeps up to date: scene name, digest,
// command offset, line and the call stack. It stands here until the save code that owns it (and
// saves the call stack as "CLST") exists.
#pragma once

#include <windows.h>

#include <cstddef>

struct ScenarioReturnPoint {
    char fileName[129] = {};
    char returnLabel[129] = {};
    DWORD line = 0;
    BYTE frameFlag = 0;
};

HRESULT LocalSceneParam_SetName(const char* name);
const char* LocalSceneParam_GetName();
void LocalSceneParam_SetDigest(const BYTE* digest);
const BYTE* LocalSceneParam_GetDigest();
void LocalSceneParam_SetCommandOffset(DWORD offset);
DWORD LocalSceneParam_GetCommandOffset();
void LocalSceneParam_SetLine(DWORD line);
DWORD LocalSceneParam_GetLine();
DWORD LocalSceneParam_GetTextWindow();
DWORD LocalSceneParam_HasCalls();
HRESULT LocalSceneParam_PushCall(const ScenarioReturnPoint* entry);
HRESULT LocalSceneParam_PopCall(ScenarioReturnPoint* out);
// Scene parameters back to their reset state (empty name and call stack).
void LocalSceneParam_Reset();

// Copies text into a fixed field of size bytes; a text that does not fit fails as the string
// copy does (ERROR_INSUFFICIENT_BUFFER) and leaves the field empty.
HRESULT CopyNameField(char* field, std::size_t size, const char* text);
