/*
 * Passes the task controller's frame requests on to the graphics wrapper, the frame timer and the
 * widget control. The device queries and restore calls answer even when no wrapper is attached,
 * but BeginDrawRing, ReleasePendingResources and CopyScreenToSurface use the pointer directly and
 * need Attach to have supplied one.
 */
#include "Common/main/GraphicsFrameHost.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/main/WheelAccumulator.h"
#include "Lib/app/FrameTimer.h"

void CGraphicsFrameHost::UpdateUi() {
    // Without a timer the widgets still receive input and wheel, with a time step of 0.
    g_UIControl.Update(&MainInput(), &g_WheelAccumulator, timer_ ? timer_->GetClampedDelta() : 0);
}

void CGraphicsFrameHost::PushUiLayer() { g_UIControl.PushLayer(); }
void CGraphicsFrameHost::PopUiLayer() { g_UIControl.PopLayer(); }

void CGraphicsFrameHost::SkipNextElapsed() {
    if (timer_) timer_->SkipNextElapsed();
}

bool CGraphicsFrameHost::HasDevice() { return graphics_ && graphics_->GetDevice(); }

void CGraphicsFrameHost::BeginDrawRing() {
    graphics_->ApplyDefaultStateBlock();
    // Direct3D clears only inside the current viewport, so the viewport is reset before the clear.
    graphics_->ResetViewport();
    graphics_->SetDefaultTransforms();
    graphics_->Clear();
}

HRESULT CGraphicsFrameHost::TestCooperativeLevel() { return graphics_ ? graphics_->TestCooperativeLevel() : E_FAIL; }
bool CGraphicsFrameHost::IsDeviceLost() { return graphics_ && graphics_->IsDeviceLost(); }
HRESULT CGraphicsFrameHost::CheckAndRestoreDevice(bool force) {
    return graphics_ ? graphics_->CheckAndRestoreDevice(force) : E_FAIL;
}
void CGraphicsFrameHost::ClearResetFlag() {
    if (graphics_) graphics_->ClearResetFlag();
}
// Blocks the calling thread for half a second, so that failed restores are not retried in a tight
// loop.
void CGraphicsFrameHost::WaitBeforeRestoreTry() { Sleep(500); }
bool CGraphicsFrameHost::HasPendingRelease() { return graphics_ && graphics_->IsReleasePending(); }
HRESULT CGraphicsFrameHost::ReleasePendingResources() { return graphics_->ReleasePendingResources(); }

HRESULT CGraphicsFrameHost::CopyScreenToTexture(CTexture* texture) {
    return GsCopyScreenToTexture(texture, 0, 0, graphics_, nullptr);
}

HRESULT CGraphicsFrameHost::CopyScreenToSurface(CSSurface* surface) {
    return GsCopyScreenToSurface(surface->GetD3DObject(), 0, 0, graphics_->GetDevice(), nullptr);
}
