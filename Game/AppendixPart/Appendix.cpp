/*
 * Runs the hub task that keeps one appendix sub-screen open at a time and replaces it on request.
 * Appendix_Create opens the screen of the stored selection and then idles in Appendix_Wait. The
 * sub-screen reports back through Appendix_OnMessage, which stores the next selection and
 * schedules Appendix_Switch; that step deletes the old screen and goes back to Appendix_Create. A
 * selection of kAppendixLeave ends the cycle in Appendix_Leave, once the cross-fade is over.
 */
#include "Game/AppendixPart/Appendix.h"

#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/Transitions.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Game/AppendixPart/AppendixBgm.h"
#include "Game/AppendixPart/AppendixCg.h"
#include "Game/AppendixPart/AppendixRm.h"
#include "Lib/app/TraceLog.h"

namespace {

using Creator = HRESULT (*)(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res);
// Indexed by the selection, so changing the order changes which screen a selection opens: 2 must
// stay the music room.
constexpr Creator kCreators[3] = {CreateAppendixCgTask, CreateAppendixRmTask, CreateAppendixBgmTask};

CTWork_Appendix* HubOf(CTaskInfo* task) {
    CTWork_Appendix* w = nullptr;
    const HRESULT hr = GetTaskWork(task, &w);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? w : nullptr;
}

}  // namespace

CTWork_Appendix::~CTWork_Appendix() {
    // The sub-screen was given a pointer to res, so it is deleted in the destructor body, before
    // the member res is destroyed.
    ResetTask(subScreen);
    ResetTask(transition);
}

HRESULT CreateAppendixTask(CTaskInfo** ownerSlot, CTaskInfo* parent, int selection) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* w = dynamic_cast<CTWork_Appendix*>(AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CTWork_Appendix>()));
    // The bar of every screen draws from the common picture: no hub without it.
    const HRESULT hr = w ? w->res.Load() : E_FAIL;
    // A work object that could not be attached and a picture that failed to load both end here, so
    // the lines below use w without a check.
    if (FAILED(hr)) {
        DeleteTask(task, __FILE__, __LINE__);
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    w->selection = selection;
    task->SetMessageHook(Appendix_OnMessage);
    SetTaskMovePriority(task, 10);
    SetTaskProc(task, Appendix_Create, nullptr);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    RegisterTask(parent, task, 1);
    return S_OK;
}

StepResult Appendix_Wait(CTaskInfo*) { return kStepDone; }

StepResult Appendix_Switch(CTaskInfo* task) {
    CTWork_Appendix* w = HubOf(task);
    if (!w) return kStepError;
    SkipNextEffectFrame();
    ResetTask(w->subScreen);
    SetTaskProc(task, Appendix_Create, nullptr);
    return kStepAgain;
}

StepResult Appendix_Create(CTaskInfo* task) {
    CTWork_Appendix* w = HubOf(task);
    if (!w) return kStepError;
    SkipNextEffectFrame();
    // Tested before the range check, so the leave value does not reach kCreators.
    if (w->selection == kAppendixLeave) {
        SetTaskProc(task, Appendix_Leave, nullptr);
        HideTask(task);
        return kStepDone;
    }
    if (w->selection < 0 || w->selection > 2) {
        ReportFatalHResult(TQ_HERE, E_INVALIDARG);
        return kStepError;
    }
    const HRESULT hr = kCreators[w->selection](&w->subScreen, task, &w->res);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    SetTaskProc(task, Appendix_Wait, nullptr);
    return kStepDone;
}

StepResult Appendix_Leave(CTaskInfo* task) {
    CTWork_Appendix* w = HubOf(task);
    if (!w) return kStepError;
    // The hub owns the cross-fade, so it stays alive, though hidden, until the fade has ended;
    // without a fade it ends on the first call.
    if (!IsTaskAlive(w->transition)) DeactivateTask(task);
    return kStepDone;
}

HRESULT Appendix_OnMessage(CTaskInfo* task, DWORD code, LPARAM parameter) {
    if (code != kTaskMsgResult || !parameter) return 0;
    CTWork_Appendix* w = nullptr;
    const HRESULT hr = GetTaskWork(task, &w);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return 0;
    }
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    // Only the screen now in the slot is heard. The null test comes first, or an empty slot would
    // match a message without a sender.
    if (!block->sender || block->sender != w->subScreen) return 0;
    switch (block->code) {
    case kAppendixMsgSelect: {
        const LONG_PTR next = block->argument;
        if (next > 2 && next != kAppendixLeave) Trace(TQ_HERE, kLogError, "error");
        if (task->GetMoveProc() != Appendix_Wait) Trace(TQ_HERE, kLogError, "error");
        w->selection = static_cast<int>(next);
        // The sender is the sub-screen itself, so it is not deleted here; Appendix_Switch does
        // that later in the hub's own step.
        SetTaskProc(task, Appendix_Switch, nullptr);
        return 0;
    }
    case kAppendixMsgFade:
        if (g_GameSystemInf.IsUiAnimationOn()) {
            const HRESULT fade = StartTransCrossFade(&w->transition, task, kAppendixFadeMs, kAppendixFadePriority);
            if (FAILED(fade)) return ReportHResult(TQ_HERE, fade);
        }
        SkipNextEffectFrame();
        return 0;
    case kAppendixMsgFadeBusy: return IsTaskAlive(w->transition) ? 1 : 0;
    default: return 0;
    }
}
