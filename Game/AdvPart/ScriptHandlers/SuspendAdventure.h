// Opcode 334: the adventure suspended. Its boot object CX starts the suspension task as an
// interrupt; the task fades in from black, waits for a left click or Enter, fades out and ends,
// and the adventure rebuilds its screen and goes on with the next command.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Game/BootInter/BootInter.h"

namespace AdvPart {

class CTWork_Adventure;

class TWork_CSuspendAdventure : public ITaskWork {
public:
    static constexpr DWORD kFadeMs = 800;
    ~TWork_CSuspendAdventure() override;
    const char* GetClassName() const override { return "TWork_CSuspendAdventure"; }

    static StepResult StepFadeIn(CTaskInfo* task);
    static StepResult StepWaitFade(CTaskInfo* task);
    static StepResult StepWaitInput(CTaskInfo* task);
    static StepResult StepFadeOut(CTaskInfo* task);
    static StepResult StepEnd(CTaskInfo* task);

    CTaskInfo* fadeTask = nullptr;
};

// The boot object of the suspension: makes its task (unregistered, no draw step).
class CX : public IBootInter {
public:
    HRESULT CreateInterruptTask(CTaskInfo** task) override;
};

// The body of opcode 334 under RunInterruptCommand: the arguments and the value are not used.
HRESULT Cmd_SuspendAdventure(CTaskInfo* task, CParamCtrl3* args, DWORD value, CTWork_Adventure* adventure);
HRESULT APS_SuspendAdventure(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
