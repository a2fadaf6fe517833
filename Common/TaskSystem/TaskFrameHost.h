// What the task controller asks of the widget toolkit, the frame timer and the graphics device
// while it runs a frame. The device set-up supplies the implementation over the real objects.
#pragma once

#include <windows.h>

class CTexture;
class CSSurface;
class CEsMosaicArea;

class ITaskFrameHost {
public:
    // Widget toolkit: the frame's input update, and the item layers of interrupts.
    virtual void UpdateUi() = 0;
    virtual void PushUiLayer() = 0;
    virtual void PopUiLayer() = 0;
    // Frame timer: the next frame reports 0 ms.
    virtual void SkipNextElapsed() = 0;

    // Graphics device.
    virtual bool HasDevice() = 0;
    // Default state block, 800 x 600 viewport, default transforms, clear.
    virtual void BeginDrawRing() = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual bool IsDeviceLost() = 0;
    virtual HRESULT CheckAndRestoreDevice(bool force) = 0;
    virtual void ClearResetFlag() = 0;
    // Pause between two restore tries (500 ms).
    virtual void WaitBeforeRestoreTry() = 0;
    virtual bool HasPendingRelease() = 0;
    virtual HRESULT ReleasePendingResources() = 0;
    virtual HRESULT CopyScreenToTexture(CTexture* texture) = 0;
    virtual HRESULT CopyScreenToSurface(CSSurface* surface) = 0;

    // The frame's mosaic area (100 regions on 800 x 600).
    virtual bool CreateFrameMosaicArea() = 0;
    virtual void FreeFrameMosaicArea() = 0;
    virtual void ClearFrameMosaicArea() = 0;
    virtual void CopyFrameMosaicAreaTo(CEsMosaicArea* target) = 0;
    virtual CEsMosaicArea* GetFrameMosaicArea() = 0;

protected:
    ~ITaskFrameHost() = default;
};

// A host that does nothing and has no device: a base for hosts that need only a few of the calls.
class CNullTaskFrameHost : public ITaskFrameHost {
public:
    void UpdateUi() override {}
    void PushUiLayer() override {}
    void PopUiLayer() override {}
    void SkipNextElapsed() override {}
    bool HasDevice() override { return false; }
    void BeginDrawRing() override {}
    HRESULT TestCooperativeLevel() override { return S_OK; }
    bool IsDeviceLost() override { return false; }
    HRESULT CheckAndRestoreDevice(bool) override { return S_OK; }
    void ClearResetFlag() override {}
    void WaitBeforeRestoreTry() override {}
    bool HasPendingRelease() override { return false; }
    HRESULT ReleasePendingResources() override { return S_OK; }
    HRESULT CopyScreenToTexture(CTexture*) override { return S_OK; }
    HRESULT CopyScreenToSurface(CSSurface*) override { return S_OK; }
    bool CreateFrameMosaicArea() override { return true; }
    void FreeFrameMosaicArea() override {}
    void ClearFrameMosaicArea() override {}
    void CopyFrameMosaicAreaTo(CEsMosaicArea*) override {}
    CEsMosaicArea* GetFrameMosaicArea() override { return nullptr; }
};
