// The task API: creating, registering, showing, hiding, activating and ending tasks, and typed
// access to their works. Main thread only: other threads are refused with "error".
#pragma once

#include <exception>
#include <typeinfo>

#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

// Procedures offered to every task.
StepResult EmptyTaskStep(CTaskInfo* task);       // does nothing, done
StepResult AdvanceToStoredStep(CTaskInfo* task);  // switches to the stored next step, done
// Release callbacks.
StepResult ReleaseWorkCallback(CTaskInfo* task);  // deletes the work
StepResult ReleaseWorkAndKill(CTaskInfo* task);   // deletes the work and kills the task
StepResult ForgetWorkCallback(CTaskInfo* task);   // forgets the work without deleting it
StepResult NoReleaseCallback(CTaskInfo* task);    // does nothing

// Creation and registration. `where` is the caller's position (accepted, not used).
CTaskInfo* CreateTask(const CSrcPos* where, CTaskInfo** ownerSlot, const char* name);
CTaskInfo* CreateTaskAt(const CSrcPos* where, CTaskInfo** slots, LONG index, const char* name);
ITaskWork* AttachTaskWork(CTaskInfo* task, TaskProc releaseCallback, const ITaskWorkAlloc& allocator);
void RegisterTask(CTaskInfo* parent, CTaskInfo* task, DWORD flag = 0);

void SetTaskProc(CTaskInfo* task, TaskProc proc, TaskProc nextProc);
void SetTaskDrawProc(CTaskInfo* task, TaskProc proc, TaskProc nextProc);
void SetTaskMovePriority(CTaskInfo* task, DWORD priority);
void SetTaskDrawPriority(CTaskInfo* task, DWORD priority);
DWORD GetTaskMovePriority(const CTaskInfo* task);
DWORD GetTaskDrawPriority(const CTaskInfo* task);
bool ChangeTaskDrawPriority(CTaskInfo* task, DWORD priority);
CTaskInfo* GetTaskParent(const CTaskInfo* task);

// Flags and their messages.
void ActivateTask(CTaskInfo* task);
void DeactivateTask(CTaskInfo* task);
void ShowTask(CTaskInfo* task);
void HideTask(CTaskInfo* task);
void SuspendTask(CTaskInfo* task);
void ResumeTask(CTaskInfo* task);
void KeepTaskAcrossInterrupt(CTaskInfo* task);
// Null-safe forms: a null task does nothing and gives 0.
int SetTaskVisible(CTaskInfo* task, bool visible);
int SetTaskActive(CTaskInfo* task, bool active);
int ShowTaskIfAny(CTaskInfo* task);
int HideTaskIfAny(CTaskInfo* task);
int DeactivateTaskIfAny(CTaskInfo* task);

bool IsTaskActive(const CTaskInfo* task);
bool IsTaskVisible(const CTaskInfo* task);
bool IsTaskSuspended(const CTaskInfo* task);
bool IsTaskNew(const CTaskInfo* task);
bool IsTaskAlive(const CTaskInfo* task);

// Application phase 0..7 (1 while a game part loads, 0 once it runs).
bool SetAppPhase(DWORD value);
DWORD GetAppPhase();

// Ending a task.
void KillTask(CTaskInfo* task);
void DeleteTask(CTaskInfo* task, const char* file, DWORD line);
bool ReleaseTaskWork(CTaskInfo* task);
void ResetTask(CTaskInfo* task);

// Typed work access: E_INVALIDARG for null arguments, 0x80040203 without a work, 0x80040204 when
// the work is not a T (out untouched); S_OK with *out set otherwise.
// Logs "error" at pos and answers true when the caller is not the main thread.
bool RefuseOffMainThread(const CSrcPos* pos);

template <class T>
HRESULT GetTaskWork(CTaskInfo* task, T** out) {
    static const CSrcPos pos{"TaskSystem/TaskUtility.h", static_cast<std::uint32_t>(__LINE__)};
    if (RefuseOffMainThread(&pos)) return kHrMissing;
    if (!task || !out) {
        Trace(&pos, kLogError, "error");
        return E_INVALIDARG;
    }
    ITaskWork* work = task->GetWork();
    if (!work) {
        Trace(&pos, kLogError, "error");
        return kHrNoWorkOrBusy;
    }
    T* typed = nullptr;
    // Most asks name the work's own class: that needs no walk of the class tree.
    if (typeid(*work) == typeid(T)) {
        *out = static_cast<T*>(work);
        return S_OK;
    }
    try {
        typed = dynamic_cast<T*>(work);
    } catch (const std::exception& e) {
        Trace(&pos, kLogError, "bad cast : %s", e.what());
        return kHrBadCast;
    }
    if (!typed) {
        Trace(&pos, kLogError, "bad cast : from \"%s\"", work->GetClassName());
        return kHrBadCast;
    }
    *out = typed;
    return S_OK;
}

// The lenient form: a task without a work gives S_OK and a null work.
template <class T>
HRESULT GetTaskWorkOrNull(CTaskInfo* task, T** out) {
    if (task && out && !task->GetWork()) {
        *out = nullptr;
        return S_OK;
    }
    return GetTaskWork<T>(task, out);
}

// The move step of a task whose work advances by the frame's milliseconds: a missing or wrong work,
// or a failed advance, is fatal and reported at the caller's position.
template <class T>
StepResult AdvanceTaskWork(CTaskInfo* task, HRESULT (T::*advance)(DWORD), DWORD elapsed, const CSrcPos* where) {
    T* work = nullptr;
    HRESULT hr = GetTaskWork(task, &work);
    if (SUCCEEDED(hr)) hr = (work->*advance)(elapsed);
    if (FAILED(hr)) {
        ReportFatalHResult(where, hr);
        return kStepError;
    }
    return kStepDone;
}
