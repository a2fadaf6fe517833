/*
 * Drives the root task through three steps: enter creates the logo task, wait polls it, and leave
 * passes the root on to the next part. The work attached to the root carries the logo task's slot
 * and the next step between them. It must be gone before another part attaches its own, which is
 * why leaving is a separate step.
 */
#include "Game/LogoPart/LogoPart.h"

#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/LogoPart/LogoPartWork.h"
#include "Game/TitlePart/TitlePart.h"
#include "Lib/app/TraceLog.h"

namespace {

CTWork_LogoPart* WorkOf(CTaskInfo* root) {
    CTWork_LogoPart* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWork_LogoPart>(root, &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? work : nullptr;
}

}  // namespace

CTWork_LogoPart::~CTWork_LogoPart() { KillTask(logoTask); }

StepResult LogoPart_Enter(CTaskInfo* root) {
    if (root->GetWork()) {
        ReportErrorSimple(TQ_HERE, "タスクのワークが設定されたままです。");
        return kStepError;
    }
    SetApplicationMode(1);
    auto* work = dynamic_cast<CTWork_LogoPart*>(AttachTaskWork(root, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_LogoPart>()));
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    const HRESULT hr = CreateLogoTask(&work->logoTask, root, 100, 1000);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    SetTaskProc(root, LogoPart_Wait, nullptr);
    return kStepDone;
}

StepResult LogoPart_Wait(CTaskInfo* root) {
    CTWork_LogoPart* work = WorkOf(root);
    if (!work) return kStepError;
    // The logo task ends itself, whether played out or skipped, so polling it is enough.
    if (IsTaskAlive(work->logoTask)) return kStepDone;
    work->nextStep = TitlePart_Enter;
    SetTaskProc(root, LogoPart_Leave, nullptr);
    return kStepDone;
}

StepResult LogoPart_Leave(CTaskInfo* root) {
    CTWork_LogoPart* work = WorkOf(root);
    if (!work) return kStepError;
    if (!work->nextStep) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    // The next step is read out of the work, so this has to come before the work is released.
    SetTaskProc(root, work->nextStep, nullptr);
    if (!ReleaseTaskWork(root)) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    return kStepDone;
}
