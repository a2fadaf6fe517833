// The logo part: the first top-level part on the root task. It selects the adventure application
// mode, shows the logo task and hands the root task to the title part when the logos are over.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"

class CTWork_LogoPart : public ITaskWork {
public:
    ~CTWork_LogoPart() override;
    const char* GetClassName() const override { return "CTWork_LogoPart"; }

    CTaskInfo* logoTask = nullptr;  // owner slot
    TaskProc nextStep = nullptr;
};

// Entry step on the root task; refuses a root task that still carries a work.
StepResult LogoPart_Enter(CTaskInfo* root);
StepResult LogoPart_Wait(CTaskInfo* root);
StepResult LogoPart_Leave(CTaskInfo* root);
