// The battle command: the battle takes over the black screen a fade-out of the script left, runs
// in the adventure's effect slot with the tray put away, and hands its outcome to "rv" (1 won,
// 0 lost) once its closing fade is over.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

// The command's wait object: the result word the battle writes (-1 while it runs).
class CVeskBattle5829Handler : public IScriptCommandWork {
public:
    LONG result = -1;
};

// The body run with the command's arguments (lives, enemy type, enemy hit points, time limit in
// ms); sets *next to the wait for the battle.
HRESULT Battle5829Body(CTaskInfo* task, CParamCtrl3* args, DWORD value, ScenarioCommandHandler* next);
// Opcode 341, "battle5829": the body through the argument runner; the command waits for the battle.
HRESULT APS_Battle5829(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
