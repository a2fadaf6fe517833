// The choice commands: up to six choices in the choice window, the answer (1 + the position of the
// chosen one among those shown) in the scenario variable "rv", an automatic save once the player
// has chosen. Opcodes 100 and 101 take the choices as arguments; 372 adds one entry to a pending
// list that 371 shows; 114, 121 and 122 are refused.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

HRESULT APS_Select(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SelectCond(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SelectAddEntry(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SelectPending(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SelectRefused(CTaskInfo* task, CTWork_Scenario* work, bool* again);
// The continuations: the window is made, then waited for.
HRESULT APS_SelectOpen(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SelectWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
