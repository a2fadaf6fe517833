// The adventure's background and bust-up commands: up to ten background objects showing a picture
// or a colour plate, and up to one hundred bust-up (portrait) objects shown, replaced or hidden in
// groups of up to ten, optionally under a cross-fade.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

inline constexpr DWORD kBustupBuffers = 100;
inline constexpr DWORD kBustupMaxImageEdge = 1024;
inline constexpr DWORD kBustupFadeLimitMs = 30000;
inline constexpr DWORD kBustupCrossFadePriority = 0x6002710;  // band 3, order 10000
inline constexpr DWORD kSeenBackgrounds = 904;
inline constexpr DWORD kBustupIdBase = 10;
inline constexpr DWORD kBgImageBase = 10000000;
inline constexpr DWORD kBustupImageBase = 20000000;

// Background `id` showing script picture `image` (0 deletes the object), marked seen when asked,
// optionally once its image has loaded. With `unreadable`, a picture whose header reads but whose
// body does not is deleted again and told there, so that the caller treats it as a picture that does
// not exist (a cut-down archive and a damaged picture alike); without, its load failure is returned.
HRESULT CreateBackground(DWORD id, DWORD band, DWORD drawOrder, DWORD image, bool markSeen, bool wait,
                         bool* unreadable = nullptr);
void DeleteAllBustups();
// Background `id` as an 800 x 600 plate of the colour 0xRRGGBB.
HRESULT CreateColourPlate(DWORD id, DWORD band, DWORD drawOrder, DWORD rgb);
// Scene value 10 from the two anchor modes of `BustupAnchor`.
DWORD BustupAnchorFlags(LONG horizontal, LONG vertical);

HRESULT APS_Bg(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_BgSet(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_BgColor(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_ObjectBustupMode(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Bustup(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_BustupClear(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_BustupAnchor(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
