/*
 * Holds the adventure behind a small interrupt task that fades in, waits for a click or Enter,
 * fades out and deactivates itself. The command stores a boot object in the adventure and begins
 * the interrupt; the boot object builds the task with its first step. Both fade steps go through
 * one shared wait step, which kills the finished fade and lets the queued step take over. The fade
 * task kept in the work is the state the steps share.
 */
#include "Game/AdvPart/ScriptHandlers/SuspendAdventure.h"

#include <memory>
#include <new>

#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/AdvPart/ScriptHandlers/CommandRunners.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvPart {

namespace {

constexpr DWORD kFadeDrawPriority = 0xFFFFFFFFu;

// Gives null when the task carries no such work, so that the calling steps end in a reported error
// instead of using a null pointer.
TWork_CSuspendAdventure* Of(CTaskInfo* task) {
    TWork_CSuspendAdventure* work = nullptr;
    if (FAILED(GetTaskWork<TWork_CSuspendAdventure>(task, &work))) return nullptr;
    return work;
}

StepResult MissingWork() {
    ReportFatalHResult(TQ_HERE, kHrNoWorkOrBusy);
    return kStepError;
}

// A black fade over what the interrupt's draw pass leaves, then `next`.
StepResult StartFadeThen(CTaskInfo* task, BYTE fadeIn, TaskProc next) {
    TWork_CSuspendAdventure* w = Of(task);
    if (!w) return MissingWork();
    const HRESULT hr = StartFade(&w->fadeTask, task, TWork_CSuspendAdventure::kFadeMs, 0, fadeIn, 0, 0, kFadeDrawPriority);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    // `next` is queued behind the wait: StepWaitFade clears the current procedure once the fade is
    // over, and the task goes on with it.
    SetTaskProc(task, TWork_CSuspendAdventure::StepWaitFade, next);
    return kStepDone;
}

}  // namespace

// The work can be released while StepWaitFade is still waiting, so the fade is killed here too.
TWork_CSuspendAdventure::~TWork_CSuspendAdventure() { KillTask(fadeTask); }

StepResult TWork_CSuspendAdventure::StepFadeIn(CTaskInfo* task) { return StartFadeThen(task, 1, StepWaitInput); }

StepResult TWork_CSuspendAdventure::StepWaitFade(CTaskInfo* task) {
    TWork_CSuspendAdventure* w = Of(task);
    if (!w) return MissingWork();
    if (IsFadeRunning(w->fadeTask)) return kStepDone;
    KillTask(w->fadeTask);
    SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

StepResult TWork_CSuspendAdventure::StepWaitInput(CTaskInfo* task) {
    if (!Of(task)) return MissingWork();
    if (IsScenarioKeyTriggered(VK_LBUTTON) || IsScenarioKeyTriggered(VK_RETURN))
        SetTaskProc(task, StepFadeOut, nullptr);
    return kStepDone;
}

StepResult TWork_CSuspendAdventure::StepFadeOut(CTaskInfo* task) { return StartFadeThen(task, 0, StepEnd); }

StepResult TWork_CSuspendAdventure::StepEnd(CTaskInfo* task) {
    DeactivateTask(task);
    return kStepDone;
}

HRESULT CX::CreateInterruptTask(CTaskInfo** task) {
    if (!task) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTaskInfo* made = CreateTask(TQ_HERE, nullptr, "");
    if (!made) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // Nothing else owns the bare task yet, so a failure deletes it here and leaves the caller's
    // pointer as it was.
    if (!AttachTaskWork(made, ReleaseWorkCallback, CTaskWorkAlloc<TWork_CSuspendAdventure>())) {
        DeleteTask(made, __FILE__, __LINE__);
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    SetTaskMovePriority(made, 0);
    SetTaskDrawPriority(made, 0);
    SetTaskProc(made, TWork_CSuspendAdventure::StepFadeIn, nullptr);
    *task = made;
    return S_OK;
}

HRESULT Cmd_SuspendAdventure(CTaskInfo*, CParamCtrl3*, DWORD, CTWork_Adventure* adventure) {
    auto boot = std::unique_ptr<CX>(new (std::nothrow) CX);
    if (!boot) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // The boot object has to be in place before the interrupt begins, because it is what makes the
    // interrupt's task.
    adventure->pendingBoot = std::move(boot);
    const HRESULT hr = adventure->BeginInterrupt();
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : hr;
}

HRESULT APS_SuspendAdventure(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunInterruptCommand(task, work, again, Cmd_SuspendAdventure);
}

}  // namespace AdvPart
