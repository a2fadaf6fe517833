// The sound-instance commands: separately playable copies of one sound effect, each kept in a local
// variable of the scenario (as a token the adventure's instance table checks, never as an
// address), loaded, played at a share of the effect volume, waited for, and faded out and
// released by the list or all together.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

HRESULT APS_SoundInstanceLoad(CTaskInfo* task, CTWork_Scenario* work, bool* again);        // 376
HRESULT APS_SoundInstancePlay(CTaskInfo* task, CTWork_Scenario* work, bool* again);        // 378
HRESULT APS_SoundInstanceRelease(CTaskInfo* task, CTWork_Scenario* work, bool* again);     // 379
HRESULT APS_SoundInstanceWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);        // 380
HRESULT APS_SoundInstanceReleaseAll(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 381

}  // namespace AdvPart
