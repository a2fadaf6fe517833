#include "Common/main/DeviceFrameHost.h"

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
    D3DPRESENT_PARAMETERS present = present_;
    const HRESULT hr = device_->Reset(&present);
    if (SUCCEEDED(hr)) lost_ = false;
    return hr;
}
