/*
 * Runs the title part as a chain of steps on one task: entry attaches the work and starts the
 * title screen as a child task, a waiting step idles, and the leave step hands the same task over
 * to the next part. The choice arrives through the message hook, which stores the target step in
 * the work and then switches to the leave step. The waiting step also switches there once the
 * title task is gone; with no target stored by then, leaving ends in an error.
 */
#include "Game/TitlePart/TitlePart.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InitialSteps.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Game/AppendixPart/AppendixPart.h"
#include "Game/LogoPart/LogoPart.h"
#include "Game/TitlePart/Title5829.h"
#include "Lib/app/TraceLog.h"

namespace {

CTWork_TitlePart* WorkOf(CTaskInfo* part) {
    CTWork_TitlePart* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWork_TitlePart>(part, &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? work : nullptr;
}

StepResult LeaveStep(CTaskInfo*) { return kStepDone; }

TaskProc TargetOf(DWORD code) {
    switch (code) {
    case kTitleNewGame:
    case kTitleLoad: return ResetForNewGame;
    case kTitleLogo: return LogoPart_Enter;
    case kTitleMusicRoom: return AppendixPart_EnterBgm;
    case kTitleCgGallery: return AppendixPart_EnterCg;
    case kTitleRecollection: return AppendixPart_EnterMemory;
    case kTitleLeave: return LeaveStep;
    default: return nullptr;
    }
}

}  // namespace

// Destroying the work also kills the title task, so the screen cannot outlive the part that
// listens to it.
CTWork_TitlePart::~CTWork_TitlePart() { KillTask(titleTask); }

StepResult TitlePart_Enter(CTaskInfo* part) {
    if (part->GetWork()) {
        ReportErrorSimple(TQ_HERE, "タスクのワークが設定されたままです。");
        return kStepError;
    }
    if (GsUIF::CItem* root = g_UIControl.GetRootItem()) root->Enable(true);
    auto* work = dynamic_cast<CTWork_TitlePart*>(AttachTaskWork(part, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_TitlePart>()));
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    part->SetMessageHook(TitlePart_OnMessage);
    const HRESULT hr = CreateTitle5829Task(&work->titleTask, part);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    SetTaskProc(part, TitlePart_WaitTitle, nullptr);
    return kStepDone;
}

StepResult TitlePart_WaitTitle(CTaskInfo* part) {
    CTWork_TitlePart* work = WorkOf(part);
    if (!work) return kStepError;
    if (!IsTaskAlive(work->titleTask)) SetTaskProc(part, TitlePart_Leave, nullptr);
    return kStepDone;
}

HRESULT TitlePart_OnMessage(CTaskInfo* part, DWORD code, LPARAM parameter) {
    if (code != kTaskMsgResult || !parameter) return 0;
    auto* work = dynamic_cast<CTWork_TitlePart*>(part->GetWork());
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    // Results are accepted only from the title task held in this work; a result from another
    // sender is ignored.
    if (!work || !block->sender || block->sender != work->titleTask) return 0;
    const TaskProc target = TargetOf(block->code);
    if (!target) return 0;
    // New game and load share one target step, so g_RestartSlot is what tells them apart: 0 for a
    // new game, the message argument for a load.
    if (block->code == kTitleNewGame) g_RestartSlot = 0;
    if (block->code == kTitleLoad) g_RestartSlot = static_cast<DWORD>(block->argument);
    work->nextStep = target;
    SetTaskProc(part, TitlePart_Leave, nullptr);
    return 0;
}

StepResult TitlePart_Leave(CTaskInfo* part) {
    CTWork_TitlePart* work = WorkOf(part);
    if (!work) return kStepError;
    if (!work->nextStep) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    // nextStep lives in the work, so it has to be read before ReleaseTaskWork below.
    SetTaskProc(part, work->nextStep, nullptr);
    // The next part installs its own hook if it wants messages.
    part->SetMessageHook(nullptr);
    if (!ReleaseTaskWork(part)) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    return kStepDone;
}
