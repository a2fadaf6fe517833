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
    // Without its target the presenter does nothing and the frames draw straight into the back
    // buffer, so a target that cannot be made again is logged and the reset still succeeds.
    if (presenterEnabled && presenter) {
        if (const HRESULT hr = presenter->CreateTarget(); FAILED(hr)) TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    return true;
}
