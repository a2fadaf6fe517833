// The generic commands the sample game's main road needs: the return to the title (opcode 171).
#pragma once

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

// Starts the adventure's leave sequence to the title (or the scene select); the command does not
// complete: the scenario stops here.
HRESULT APS_ReturnToTitle(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
