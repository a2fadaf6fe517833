// The auto-save: the game saves itself at certain moments (situations) into slots 51-53 used as a
// ring, so that the newest three automatic saves are kept. The ring is only in memory.
#pragma once

#include <windows.h>

inline constexpr DWORD kAutoSaveStart = 0;
inline constexpr DWORD kAutoSaveChoice = 1;
inline constexpr DWORD kAutoSaveMission = 2;

struct SAutoSaveEntry {
    DWORD slot = 0;  // 0: empty
    DWORD situation = 0;
    DWORD ordinal = 0;  // 1 = the newest of its situation
};

// AutoSave_Write; a failure is shown in an error box. Always S_OK, so that play goes on.
HRESULT AutoSave(DWORD situation);
// Saves the next slot of the ring (with the retry box) and its companions; a failed save leaves
// the ring as it was. A situation above 2 is E_INVALIDARG.
HRESULT AutoSave_Write(DWORD situation);
// Logical index i: 0 the newest, 2 the oldest.
HRESULT AutoSave_GetEntry(DWORD i, SAutoSaveEntry* out);
// Non-empty entries from the newest up to the first empty one.
DWORD AutoSave_Count();
void AutoSave_ResetRing();
const char* AutoSave_SituationName(DWORD situation);
