// The staff-roll command (opcode 166): the roll runs as an interrupt over the adventure, whose
// screen is cleared for it; the command completes when the adventure resumes after it.
#pragma once

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

HRESULT APS_StaffRoll(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
