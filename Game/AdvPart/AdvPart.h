// The adventure part: the top-level part of the root task in which the scenario runs. Its entry
// step attaches the part work and creates the adventure task (a new game, or the saved game of
// the start slot); the adventure task tells it by task message 13 when to restart with another
// slot or to leave to the title, and its leave step hands the root task on.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"

class CTWork_AdvPart : public ITaskWork {
public:
    ~CTWork_AdvPart() override;
    const char* GetClassName() const override { return "CTWork_AdvPart"; }

    CTaskInfo* adventureTask = nullptr;
    // The root-task step to run once the part has left (null while it runs).
    TaskProc nextEntry = nullptr;
};

StepResult AdvPart_Enter(CTaskInfo* root);
HRESULT AdvPart_OnMessage(CTaskInfo* root, DWORD code, LPARAM parameter);
StepResult AdvPart_Leave(CTaskInfo* root);
// Resets the state a slot carries and enters the part.
StepResult AdvPart_ResetAndEnter(CTaskInfo* root);
