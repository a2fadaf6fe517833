/*
 * Runs the adventure as one stage of the root task by exchanging the root's step. The enter step
 * attaches the work, hooks the root's messages, creates the adventure task and then leaves the
 * root on an empty step. A result message from that task chooses the next entry and schedules the
 * leave step, which hands the root on and releases the work. The slot to start from travels in
 * g_RestartSlot, where 0 means that no slot is opened.
 */
#include "Game/AdvPart/AdvPart.h"

#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/Tasks/InitialSteps.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kAppPhaseAdventure = 4;

StepResult Fatal(const CSrcPos* where, HRESULT hr) {
    ReportFatalHResult(where, hr);
    return kStepError;
}

// Gives null when the root has no work or the work of another kind, so a message or step outside
// the part's life can be told apart.
CTWork_AdvPart* PartOf(CTaskInfo* root) { return root ? dynamic_cast<CTWork_AdvPart*>(root->GetWork()) : nullptr; }

// Opens the start slot at its save body for the adventure work to read.
HRESULT OpenSlotBody(DWORD slot, CRWFile* file) {
    const HRESULT hr = SaveSlot_Read(slot, file);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error : slot=%u", static_cast<unsigned>(slot));
    return S_OK;
}

}  // namespace

// Releasing the work is what ends the adventure task; the leave step has no kill call of its own.
CTWork_AdvPart::~CTWork_AdvPart() { KillTask(adventureTask); }

StepResult AdvPart_Enter(CTaskInfo* root) {
    SetAppPhase(kAppPhaseAdventure);
    const DWORD mode = GetApplicationMode();
    if (mode != 1 && mode != 2) {
        ReportErrorSimple(TQ_HERE, "アプリケーション・タイトル ID の指定が不正です。\n※　プログラムの修正が必要です。");
        return kStepError;
    }
    if (root->GetWork()) {
        ReportErrorSimple(TQ_HERE, "タスクのワークが設定されたままです。");
        return kStepError;
    }
    auto* part =
        static_cast<CTWork_AdvPart*>(AttachTaskWork(root, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_AdvPart>()));
    if (!part) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    root->SetMessageHook(AdvPart_OnMessage);
    CRWFile slot;
    if (g_RestartSlot != 0) {
        const HRESULT hr = OpenSlotBody(g_RestartSlot, &slot);
        if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    }
    const HRESULT hr =
        AdvPart::CreateAdventureTask(&part->adventureTask, root, 100, slot.IsOpen() ? slot.Handle() : nullptr, nullptr);
    // The slot file is needed only while the task is created, and closing it before the result is
    // tested covers the failure path too.
    slot.Close();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    g_PlayTimeCounting = 1;
    SetTaskProc(root, EmptyTaskStep, nullptr);
    return kStepDone;
}

HRESULT AdvPart_OnMessage(CTaskInfo* root, DWORD code, LPARAM parameter) {
    if (code != kTaskMsgResult) return S_OK;
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    CTWork_AdvPart* part = block ? PartOf(root) : nullptr;
    if (!part) return S_OK;
    if (block->sender) {
        // Only the part's current adventure task may steer the root; results from other senders
        // are ignored.
        if (block->sender != part->adventureTask) return S_OK;
        if (block->code == 0) {
            // Code 0 restarts with the slot in the argument, code 1 leaves for the title; other
            // codes change nothing.
            g_RestartSlot = static_cast<DWORD>(block->argument);
            part->nextEntry = ResetForNewGame;
            SetTaskProc(root, AdvPart_Leave, nullptr);
        } else if (block->code == 1) {
            part->nextEntry = StartupServices().titlePartEnter;
            SetTaskProc(root, AdvPart_Leave, nullptr);
        }
        return S_OK;
    }
    // The slot writer asks for the adventure's save body: the argument is the open slot file.
    if (block->code != 0) return S_OK;
    // The argument must have been made from an IRWFile pointer, since the integer carries no type;
    // a file that is not a CRWFile is refused with E_INVALIDARG.
    auto* file = dynamic_cast<CRWFile*>(reinterpret_cast<IRWFile*>(block->argument));
    if (!file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const HRESULT hr = AdvPart::CTWork_Adventure::OnSaveRequest(part->adventureTask, file->Handle());
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

StepResult AdvPart_Leave(CTaskInfo* root) {
    CTWork_AdvPart* part = PartOf(root);
    if (!part || !part->nextEntry) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    g_PlayTimeCounting = 0;
    // nextEntry lives in the work, so it is handed over before the release; part must not be used
    // after that.
    SetTaskProc(root, part->nextEntry, nullptr);
    if (!ReleaseTaskWork(root)) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    // Messages to the root no longer concern the part.
    root->SetMessageHook(nullptr);
    SetAppPhase(0);
    return kStepDone;
}

StepResult AdvPart_ResetAndEnter(CTaskInfo* root) {
    ResetLocalState();
    SetTaskProc(root, AdvPart_Enter, nullptr);
    return kStepDone;
}
