#include "Common/Initial/DeviceHooks.h"

#include "Common/TaskSystem/TaskController.h"
#include "Lib/app/TraceLog.h"

bool OnGraphicsDeviceLost(CTaskController* tasks, IPresenterTarget* presenter) {
    if (!tasks || !tasks->OnDeviceLost()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (presenter) presenter->ReleaseTarget();
    return true;
}

bool OnGraphicsDeviceReset(CTaskController* tasks, IPresenterTarget* presenter, bool presenterEnabled) {
    if (!tasks || !tasks->OnDeviceReset()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (presenterEnabled && presenter) return SUCCEEDED(presenter->CreateTarget());
    return true;
}
