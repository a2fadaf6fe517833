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
