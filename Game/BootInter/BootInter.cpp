/*
 * Refuses before creating anything when an interrupt is already pending, so a refused boot leaves
 * no task to clean up, and requests the interrupt only for a task that exists.
 */
#include "Game/BootInter/BootInter.h"

#include "Common/TaskSystem/TaskController.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

HRESULT IBootInter::Boot() {
    if (g_TaskController && g_TaskController->GetPendingInterrupt())
        return TraceHr(kHrShuttingDown, TQ_HERE, kLogError, "error");
    CTaskInfo* task = nullptr;
    const HRESULT hr = CreateInterruptTask(&task);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (!task) return TraceHr(kHrNothingCreated, TQ_HERE, kLogError, "error");
    RequestTaskInterrupt(task);
    return S_OK;
}
