// The extras part: a top-level part on the root task, entered from the title's extras page. It
// creates the extras task (Game/AppendixPart/ExtraCommon.h) on the chosen sub-screen, waits until
// that task has ended and hands the root task back to the title part.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskWork.h"

class CTWork_AppendixPart : public ITaskWork {
public:
    ~CTWork_AppendixPart() override;
    const char* GetClassName() const override { return "CTWork_AppendixPart"; }

    CTaskInfo* extrasTask = nullptr;  // owner slot
};

// Root-task steps for the title's choices 4, 5 and 3.
StepResult AppendixPart_EnterCg(CTaskInfo* root);
StepResult AppendixPart_EnterMemory(CTaskInfo* root);
StepResult AppendixPart_EnterBgm(CTaskInfo* root);
// Starts the part with extras mode index + 1.
HRESULT AppendixPart_Start(CTaskInfo* root, LONG index);
StepResult AppendixPart_WaitExtras(CTaskInfo* root);
StepResult AppendixPart_Leave(CTaskInfo* root);
