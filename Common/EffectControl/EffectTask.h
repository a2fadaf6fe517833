// Task helpers the effects share: the typed work of a step (a failure is fatal) and the task with
// its work that every effect start makes.
#pragma once

#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace effect_detail {

// The step's work; null after a fatal report, and the step answers the error result.
template <class W>
W* WorkOf(CTaskInfo* task) {
    W* work = nullptr;
    const HRESULT hr = GetTaskWork<W>(task, &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return work;
}

// The task in the handle (reused) with a work of class W (an attached one is reused); null, with
// the task deleted and "error" logged, when either is missing.
template <class W>
W* CreateEffectTask(CTaskInfo** handle) {
    CTaskInfo* task = CreateTask(TQ_HERE, handle, "");
    W* work = task ? dynamic_cast<W*>(AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<W>())) : nullptr;
    if (!work) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        Trace(TQ_HERE, kLogError, "error");
    }
    return work;
}

}  // namespace effect_detail
