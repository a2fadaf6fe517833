/*
 * Wraps the task node in free functions that check the calling thread and a null task before they
 * touch it. A task is created into an optional owner slot, given a work with its release callback,
 * registered with the controller, and then steered through its flag bits. Activation and
 * visibility changes are also sent as messages to the task and its parent. Ending a registered
 * task means deactivating it and emptying its slot; only a task outside both rings is deleted
 * here.
 */
#include "Common/TaskSystem/TaskUtility.h"

#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Lib/app/AppGlobals.h"

namespace {

DWORD g_AppPhase = 0;

bool OnMainThread(const CSrcPos* pos) {
    if (IsMainThread()) return true;
    Trace(pos, kLogError, "error");
    return false;
}

// The flags are written first, so both hooks already see the new state. Messages go out even when
// no bit changed, and the task is used again after its own hook, which therefore must not delete
// it.
void SetFlagsAndNotify(CTaskInfo* task, DWORD flags, DWORD selfCode, DWORD parentCode, LPARAM value) {
    task->SetFlags(flags);
    task->SendMessage(selfCode, value);
    task->NotifyParent(parentCode, reinterpret_cast<LPARAM>(task));
}

bool HasFlag(const CSrcPos* pos, const CTaskInfo* task, DWORD flag) {
    return OnMainThread(pos) && task && (task->GetFlags() & flag);
}

}  // namespace

bool RefuseOffMainThread(const CSrcPos* pos) { return !OnMainThread(pos); }

StepResult EmptyTaskStep(CTaskInfo*) { return kStepDone; }

StepResult AdvanceToStoredStep(CTaskInfo* task) {
    SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

// A task without a work passes, since the lenient lookup gives null and deleting null does
// nothing; a null task is fatal.
StepResult ReleaseWorkCallback(CTaskInfo* task) {
    ITaskWork* work = nullptr;
    HRESULT hr = GetTaskWorkOrNull<ITaskWork>(task, &work);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    delete work;
    task->SetWork(nullptr);
    return kStepDone;
}

StepResult ReleaseWorkAndKill(CTaskInfo* task) {
    if (!task) return kStepError;
    delete task->GetWork();
    task->SetWork(nullptr);
    // Only the work is gone after this; the task object itself still exists.
    KillTask(task);
    return kStepDone;
}

StepResult ForgetWorkCallback(CTaskInfo* task) {
    if (task) task->SetWork(nullptr);
    return kStepDone;
}

StepResult NoReleaseCallback(CTaskInfo*) { return kStepDone; }

CTaskInfo* CreateTask(const CSrcPos* where, CTaskInfo** ownerSlot, const char* name) {
    return CreateTaskAt(where, ownerSlot, 0, name);
}

CTaskInfo* CreateTaskAt(const CSrcPos*, CTaskInfo** slots, LONG index, const char* name) {
    if (!OnMainThread(TQ_HERE)) return nullptr;
    // An occupied slot gives back its task under the new name, with work, procedures and flags
    // untouched. Callers must not expect a fresh task.
    if (slots && slots[index]) {
        slots[index]->SetName(name);
        return slots[index];
    }
    CTaskInfo* task = new (std::nothrow) CTaskInfo();
    if (!task) return nullptr;
    task->SetIndex(index);
    if (slots) {
        slots[index] = task;
        // The task keeps the address of the slot, so the array must outlive it or the slot must be
        // cleared first.
        task->SetOwnerSlot(&slots[index]);
    }
    task->SetName(name);
    return task;
}

ITaskWork* AttachTaskWork(CTaskInfo* task, TaskProc releaseCallback, const ITaskWorkAlloc& allocator) {
    if (!OnMainThread(TQ_HERE)) return nullptr;
    if (!task) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    // Attaching twice is harmless for the same type: the present work comes back and the new
    // release callback is ignored. A work of another type is refused and stays in place.
    if (ITaskWork* work = task->GetWork()) {
        if (allocator.IsOfType(work)) return work;
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    ITaskWork* work = allocator.Create();
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    task->SetWork(work);
    task->SetReleaseCallback(releaseCallback);
    return work;
}

void RegisterTask(CTaskInfo* parent, CTaskInfo* task, DWORD) {
    if (!OnMainThread(TQ_HERE) || !task) return;
    if (!g_TaskController) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    g_TaskController->Register(parent, task);
}

void SetTaskProc(CTaskInfo* task, TaskProc proc, TaskProc nextProc) {
    if (OnMainThread(TQ_HERE) && task) task->SetMoveProc(proc, nextProc);
}

void SetTaskDrawProc(CTaskInfo* task, TaskProc proc, TaskProc nextProc) {
    if (OnMainThread(TQ_HERE) && task) task->SetDrawProc(proc, nextProc);
}

// Only stores the number; a task already in a ring is not moved by it. ChangeTaskDrawPriority goes
// through the controller instead.
void SetTaskMovePriority(CTaskInfo* task, DWORD priority) {
    if (OnMainThread(TQ_HERE) && task) task->SetMovePriority(priority);
}

void SetTaskDrawPriority(CTaskInfo* task, DWORD priority) {
    if (OnMainThread(TQ_HERE) && task) task->SetDrawPriority(priority);
}

DWORD GetTaskMovePriority(const CTaskInfo* task) {
    return OnMainThread(TQ_HERE) && task ? task->GetMovePriority() : 0;
}
DWORD GetTaskDrawPriority(const CTaskInfo* task) {
    return OnMainThread(TQ_HERE) && task ? task->GetDrawPriority() : 0;
}

bool ChangeTaskDrawPriority(CTaskInfo* task, DWORD priority) {
    if (!OnMainThread(TQ_HERE) || !g_TaskController) return false;
    return g_TaskController->ChangeDrawPriority(task, priority);
}

CTaskInfo* GetTaskParent(const CTaskInfo* task) { return OnMainThread(TQ_HERE) && task ? task->GetParent() : nullptr; }

void ActivateTask(CTaskInfo* task) {
    if (OnMainThread(TQ_HERE) && task) SetFlagsAndNotify(task, task->GetFlags() | kTaskActive, kTaskMsgActivation, kTaskMsgChildActivation, 1);
}

// Writes 0 instead of clearing one bit, so visible, suspended, keep and new are lost too: 0x17
// becomes 0, and a later ActivateTask gives just 0x1.
void DeactivateTask(CTaskInfo* task) {
    if (OnMainThread(TQ_HERE) && task) SetFlagsAndNotify(task, 0, kTaskMsgActivation, kTaskMsgChildActivation, 0);
}

// Showing also sets the active bit, but only the visibility messages are sent; a hook waiting for
// activation hears nothing.
void ShowTask(CTaskInfo* task) {
    if (OnMainThread(TQ_HERE) && task)
        SetFlagsAndNotify(task, task->GetFlags() | kTaskActive | kTaskVisible, kTaskMsgVisibility,
                          kTaskMsgChildVisibility, 1);
}

void HideTask(CTaskInfo* task) {
    if (OnMainThread(TQ_HERE) && task) SetFlagsAndNotify(task, task->GetFlags() & ~kTaskVisible, kTaskMsgVisibility, kTaskMsgChildVisibility, 0);
}

void SuspendTask(CTaskInfo* task) {
    if (OnMainThread(TQ_HERE) && task) task->SetFlags(task->GetFlags() | kTaskSuspended);
}

void ResumeTask(CTaskInfo* task) {
    if (OnMainThread(TQ_HERE) && task) task->SetFlags(task->GetFlags() & ~kTaskSuspended);
}

void KeepTaskAcrossInterrupt(CTaskInfo* task) {
    if (OnMainThread(TQ_HERE) && task) task->SetFlags(task->GetFlags() | kTaskKeepAcrossInterrupt);
}

int SetTaskVisible(CTaskInfo* task, bool visible) {
    if (!OnMainThread(TQ_HERE) || !task) return 0;
    visible ? ShowTask(task) : HideTask(task);
    return 1;
}

int SetTaskActive(CTaskInfo* task, bool active) {
    if (!OnMainThread(TQ_HERE) || !task) return 0;
    active ? ActivateTask(task) : DeactivateTask(task);
    return 1;
}

int ShowTaskIfAny(CTaskInfo* task) { return SetTaskVisible(task, true); }
int HideTaskIfAny(CTaskInfo* task) { return SetTaskVisible(task, false); }
int DeactivateTaskIfAny(CTaskInfo* task) { return SetTaskActive(task, false); }

bool IsTaskActive(const CTaskInfo* task) { return HasFlag(TQ_HERE, task, kTaskActive); }
bool IsTaskVisible(const CTaskInfo* task) { return HasFlag(TQ_HERE, task, kTaskVisible); }
bool IsTaskSuspended(const CTaskInfo* task) { return HasFlag(TQ_HERE, task, kTaskSuspended); }
bool IsTaskNew(const CTaskInfo* task) { return HasFlag(TQ_HERE, task, kTaskNew); }
bool IsTaskAlive(const CTaskInfo* task) { return HasFlag(TQ_HERE, task, kTaskActive); }

bool SetAppPhase(DWORD value) {
    if (!OnMainThread(TQ_HERE)) return false;
    if (value > 7) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    g_AppPhase = value;
    return true;
}

DWORD GetAppPhase() { return g_AppPhase; }

void KillTask(CTaskInfo* task) {
    if (!OnMainThread(TQ_HERE) || !task) return;
    // The slot is emptied after the messages, so hooks can still find the task through it.
    DeactivateTask(task);
    task->ClearOwnerSlot();
}

void DeleteTask(CTaskInfo* task, const char* file, DWORD line) {
    if (!OnMainThread(TQ_HERE) || !task) return;
    const CSrcPos pos{file ? file : "", line};
    // A task still in a ring is only killed, and its release callback is not run here.
    if (task->IsLinkedInSiblingRing() || task->IsInDrawRing()) {
        Trace(&pos, kLogError,
              "動作登録済みのタスク \"%s\" を不正に開放しようとしています。\n正規の手続きを使用して開放するようにしてください。",
              task->GetName());
        KillTask(task);
        return;
    }
    task->ReleaseWork();
    // The callback has just run, so a work still set here means that it did not clear the pointer.
    if (task->GetWork()) Trace(&pos, kLogError, "ワークメモリが開放されていないようです。");
    task->ClearOwnerSlot();
    delete task;
}

bool ReleaseTaskWork(CTaskInfo* task) {
    if (!OnMainThread(TQ_HERE)) return false;
    if (!task) return true;
    task->ReleaseWork();
    // ReleaseWork has used up the callback; this one keeps a later release from logging a missing
    // procedure. AttachTaskWork replaces it.
    task->SetReleaseCallback(&NoReleaseCallback);
    if (task->GetWork()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

// Empties a task but keeps the object, its ring places, children and draw procedure. Its own
// message hook goes only after deactivation, so it still receives that message.
void ResetTask(CTaskInfo* task) {
    if (!OnMainThread(TQ_HERE) || !task) return;
    DeactivateTask(task);
    task->ClearOwnerSlot();
    task->ReleaseWork();
    task->SetReleaseCallback(&ForgetWorkCallback);
    task->SetMessageHook(nullptr);
    task->SetMoveProc(&EmptyTaskStep, nullptr);
}
