/*
 * Carries a Direct3D 9 device through loss and recovery: testing it records whether it is lost,
 * and restoring it tells the tasks, resets the device and tells the tasks again.
 */
#include "Common/main/DeviceFrameHost.h"

#include "Common/Initial/AppIdentity.h"
#include "Common/Initial/DeviceHooks.h"
#include "Common/TaskSystem/TaskController.h"

void CDeviceFrameHost::BeginDrawRing() {
    if (device_) device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
}

HRESULT CDeviceFrameHost::TestCooperativeLevel() {
    if (!device_) return E_FAIL;
    const HRESULT hr = device_->TestCooperativeLevel();
    lost_ = FAILED(hr);
    return hr;
}

HRESULT CDeviceFrameHost::CheckAndRestoreDevice(bool) {
    if (!device_) return E_FAIL;
    if (device_->TestCooperativeLevel() != D3DERR_DEVICENOTRESET) return S_OK;
    // Every task hears of the loss before the reset and of the reset after it.
    if (!OnGraphicsDeviceLost(g_TaskController, nullptr)) return E_FAIL;
    // Reset may write to the parameters it is given, so it gets a copy and present_ keeps the
    // attached values for the next try.
    D3DPRESENT_PARAMETERS present = present_;
    const HRESULT hr = device_->Reset(&present);
    if (FAILED(hr)) return hr;
    lost_ = false;
    return OnGraphicsDeviceReset(g_TaskController, nullptr, g_App.presenterEnabled) ? S_OK : E_FAIL;
}
