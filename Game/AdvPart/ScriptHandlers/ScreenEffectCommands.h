// The adventure's screen-effect commands: vibration, flash, surprise, shake, focus lines and
// smoothing, each with its start, end and wait. Timed effects are skipped when effects are off or
// the game skips; endless ones (time 0, a shake without cycles, the smoothing) start in any case,
// are kept in the adventure work and come back with a loaded game.
#pragma once

#include <windows.h>

#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

inline constexpr DWORD kSmoothTimeLimitMs = 30000;

// The draw priority of a command's band and draw order: the band by its low byte (5 or more gives
// the lowest base), the order in the low bits.
DWORD EffectBandPriority(DWORD band, DWORD order);

HRESULT APS_Vibrate(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_VibrateEx(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_VibrateEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Flash(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_FlashEx(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Surprise(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Shake(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_ShakeEx(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_ShakeEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_FocusLine(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_FocusLineEx(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_FocusLineEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_ScreenEffectStop(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Smooth(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SmoothEx(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SmoothRadius(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SmoothEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
