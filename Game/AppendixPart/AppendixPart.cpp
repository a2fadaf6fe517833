/*
 * Runs the extras as a part on the root task by swapping the root's step function as it goes. An
 * enter step attaches the part's work and creates the extras task in it, the wait step polls until
 * that task is gone, and the leave step frees the work and hands the root to the title. The root
 * has to arrive without a work and leaves without one.
 */
#include "Game/AppendixPart/AppendixPart.h"

#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InitialSteps.h"
#include "Game/AppendixPart/ExtraCommon.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kExtrasPhase = 3;

// Nothing reaches the part by message: a save request during a replay finds no body writer.
HRESULT IgnoreMessages(CTaskInfo*, DWORD, LPARAM) { return 0; }

StepResult Enter(CTaskInfo* root, LONG index) {
    const HRESULT hr = AppendixPart_Start(root, index);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

}  // namespace

// A part torn down early takes its extras task with it.
CTWork_AppendixPart::~CTWork_AppendixPart() { KillTask(extrasTask); }

StepResult AppendixPart_EnterCg(CTaskInfo* root) { return Enter(root, 0); }
StepResult AppendixPart_EnterMemory(CTaskInfo* root) { return Enter(root, 1); }
StepResult AppendixPart_EnterBgm(CTaskInfo* root) { return Enter(root, 2); }

HRESULT AppendixPart_Start(CTaskInfo* root, LONG index) {
    SetAppPhase(kExtrasPhase);
    if (root->GetWork()) {
        ReportErrorSimple(TQ_HERE, "タスクのワークが設定されたままです。");
        return E_FAIL;
    }
    auto* work = dynamic_cast<CTWork_AppendixPart*>(
        AttachTaskWork(root, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_AppendixPart>()));
    if (!work) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    root->SetMessageHook(IgnoreMessages);
    // Indexes 0 to 2 become modes 1 to 3; the BGM entry passes 2 and starts mode 3.
    const HRESULT hr = CreateExtraTask(&work->extrasTask, root, index + 1);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    SetTaskProc(root, AppendixPart_WaitExtras, nullptr);
    return S_OK;
}

StepResult AppendixPart_WaitExtras(CTaskInfo* root) {
    CTWork_AppendixPart* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWork_AppendixPart>(root, &work);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    if (IsTaskAlive(work->extrasTask)) return kStepDone;
    // Set before the direct call, because AppendixPart_Leave replaces it with the title's step;
    // the other order would undo that.
    SetTaskProc(root, AppendixPart_Leave, nullptr);
    return AppendixPart_Leave(root);
}

StepResult AppendixPart_Leave(CTaskInfo* root) {
    root->SetMessageHook(nullptr);
    if (!ReleaseTaskWork(root)) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    root->SetReleaseCallback(ReleaseWorkCallback);
    SetAppPhase(0);
    SetTaskProc(root, StartupServices().titlePartEnter, nullptr);
    return kStepDone;
}
