// The task controller's frame host over the graphics device wrapper, the frame timer, the widget
// control and the frame's mosaic area.
#pragma once

#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/Utilitys/MosaicArea.h"

class CFrameTimer;
class CGraphics;

// Only the mosaic calls are answered in the class body, from the area held here; the other
// overrides work through the attached pointers.
class CGraphicsFrameHost final : public ITaskFrameHost {
public:
    // Stores the pointers without taking ownership: both objects must outlive their use here, or
    // be replaced by another Attach.
    void Attach(CGraphics* graphics, CFrameTimer* timer) {
        graphics_ = graphics;
        timer_ = timer;
    }

    void UpdateUi() override;
    void PushUiLayer() override;
    void PopUiLayer() override;
    void SkipNextElapsed() override;
    bool HasDevice() override;
    void BeginDrawRing() override;
    HRESULT TestCooperativeLevel() override;
    bool IsDeviceLost() override;
    HRESULT CheckAndRestoreDevice(bool force) override;
    void ClearResetFlag() override;
    void WaitBeforeRestoreTry() override;
    bool HasPendingRelease() override;
    HRESULT ReleasePendingResources() override;
    HRESULT CopyScreenToTexture(CTexture* texture) override;
    HRESULT CopyScreenToSurface(CSSurface* surface) override;
    // Create reports success as 0, which becomes true for the controller.
    bool CreateFrameMosaicArea() override { return mosaic_.Create(100, 800, 600) == 0; }
    void FreeFrameMosaicArea() override { mosaic_.Free(); }
    void ClearFrameMosaicArea() override { mosaic_.Clear(); }
    void CopyFrameMosaicAreaTo(CEsMosaicArea* target) override { target->CopyFrom(&mosaic_, nullptr); }
    CEsMosaicArea* GetFrameMosaicArea() override { return &mosaic_; }

private:
    CGraphics* graphics_ = nullptr;
    CFrameTimer* timer_ = nullptr;
    // Held by value, so the address GetFrameMosaicArea returns stays the same for the host's life,
    // whatever Create and Free do to the contents.
    CEsMosaicArea mosaic_;
};
