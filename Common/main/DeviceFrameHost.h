// The frame host of the task controller over a Direct3D 9 device. It stands where the graphics
// wrapper, the widget toolkit and the screen copies will be: until they exist it clears and
// brackets the scene itself, updates no widgets and copies no captures.
#pragma once

#include <d3d9.h>

#include "Common/TaskSystem/TaskFrameHost.h"
#include "Lib/app/FrameTimer.h"

class CDeviceFrameHost final : public CNullTaskFrameHost {
public:
    void Attach(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& present, CFrameTimer* timer) {
        device_ = device;
        present_ = present;
        timer_ = timer;
    }

    void SkipNextElapsed() override {
        if (timer_) timer_->SkipNextElapsed();
    }
    bool HasDevice() override { return device_ != nullptr; }
    void BeginDrawRing() override;
    HRESULT TestCooperativeLevel() override;
    bool IsDeviceLost() override { return lost_; }
    HRESULT CheckAndRestoreDevice(bool force) override;
    void WaitBeforeRestoreTry() override { Sleep(500); }

private:
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS present_{};
    CFrameTimer* timer_ = nullptr;
    bool lost_ = false;
};
