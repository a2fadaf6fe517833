// The device-loss hooks: every task hears of the loss or the reset, and the presenter target is
// released before a reset and made again after it.
#pragma once

#include <windows.h>

class CTaskController;

// The 800 x 600 presenter target as the hooks need it.
class IPresenterTarget {
public:
    virtual void ReleaseTarget() = 0;
    virtual HRESULT CreateTarget() = 0;

protected:
    ~IPresenterTarget() = default;
};

bool OnGraphicsDeviceLost(CTaskController* tasks, IPresenterTarget* presenter);
bool OnGraphicsDeviceReset(CTaskController* tasks, IPresenterTarget* presenter, bool presenterEnabled);
