/*
 * Renders the screen into an off-screen texture and then draws that texture as one quad on the
 * back buffer, and converts window positions back to the 800 x 600 game screen. A frame runs
 * BeginTarget, drawing, EndTarget, Present: BeginTarget saves the device's target and depth
 * buffer, and EndTarget puts them back and records the target size that Present uses as its
 * viewport. Present opens its own scene, so it must be called outside BeginScene and EndScene. The
 * point functions depend only on the letterbox rectangle and scales computed by
 * CalcLetterboxViewport.
 */
#include "Common/DirectGraphics/VFS.h"

#include "Common/DirectGraphics/ScopedRef.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

#include <d3dx9.h>

CVFS g_VFS;
// Until it is recomputed, this maps points one to one.
SScreenViewport g_ScreenViewport{0, 0, 800, 600, 1.0, 1.0};

namespace {
bool g_PresenterEnabled = true;
// Has no diffuse colour, so Present must select the texture alone in stage 0.
constexpr DWORD kPresentFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
constexpr double kScreenWidth = 800.0;
constexpr double kScreenHeight = 600.0;
}  // namespace

bool IsPresenterEnabled() { return g_PresenterEnabled; }
void SetPresenterEnabled(bool enabled) { g_PresenterEnabled = enabled; }

// Either way the caller receives its own reference and must release it. With the presenter enabled
// but no target created, the call fails with kHrNotFound.
HRESULT GetScreenSurface(IDirect3DDevice9* device, IDirect3DSurface9** surface) {
    if (IsPresenterEnabled()) return g_VFS.GetTargetSurface(surface);
    return device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface);
}

// Corners in strip order: bottom left, top left, bottom right, top right. The texture coordinates
// and rhw stay fixed; Present rewrites only x and y.
CVFS::CVFS()
    : vertices_{{0, 0, 0, 1.0f, 0, 1}, {0, 0, 0, 1.0f, 0, 0}, {0, 0, 0, 1.0f, 1, 1}, {0, 0, 0, 1.0f, 1, 0}},
      viewport_{0, 0, 0, 0, 0.0f, 1.0f} {}

CVFS::~CVFS() {
    SafeRelease(&savedDepth_);
    SafeRelease(&depth_);
    SafeRelease(&savedTarget_);
    SafeRelease(&surface_);
    SafeRelease(&texture_);
}

// Any earlier target must be given up through ReleaseTarget first, because CreateTexture
// overwrites texture_ without releasing it.
HRESULT CVFS::Create(IDirect3DDevice9* device, UINT width, UINT height) {
    IDirect3DSurface9* backBuffer = nullptr;
    // Whatever is render target 0 at this moment supplies the pixel format, so the off-screen
    // texture matches it. The reference is needed only for the description.
    HRESULT hr = device->GetRenderTarget(0, &backBuffer);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    backBuffer->Release();
    hr = device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, desc.Format, D3DPOOL_DEFAULT, &texture_, nullptr);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = texture_->GetSurfaceLevel(0, &surface_);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    // The target's own depth buffer: the back buffer's may be smaller than the screen, and 3D scenes
    // drawn into the target test depth. Without one they draw as before, untested.
    SafeRelease(&depth_);
    // It has the size of the target and no multisampling, like the target. The TRUE allows the
    // driver to discard the contents when another depth buffer is set, so depth must be cleared
    // again in each frame that uses it.
    hr = device->CreateDepthStencilSurface(width, height, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &depth_, nullptr);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Default-pool objects must go before a device reset. With texture_ null, BeginTarget, EndTarget
// and Present return S_OK without drawing until Create is called again.
HRESULT CVFS::ReleaseTarget() {
    if (texture_) {
        SafeRelease(&surface_);
        SafeRelease(&texture_);
    }
    SafeRelease(&depth_);
    SafeRelease(&savedDepth_);
    return S_OK;
}

HRESULT CVFS::BeginTarget() {
    if (!texture_) return S_OK;
    TScopedRef<IDirect3DDevice9> device;
    HRESULT hr = texture_->GetDevice(device.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // GetRenderTarget stores a new reference over the pointer, so one left from an earlier
    // BeginTarget is dropped first.
    SafeRelease(&savedTarget_);
    hr = device->GetRenderTarget(0, &savedTarget_);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Direct3D also resets the viewport to the full size of the new target here.
    device->SetRenderTarget(0, surface_);
    if (depth_) {
        SafeRelease(&savedDepth_);
        // The call fails when the device has no depth buffer; the null is then handed back by
        // EndTarget, which leaves depth off as before.
        if (FAILED(device->GetDepthStencilSurface(&savedDepth_))) savedDepth_ = nullptr;
        device->SetDepthStencilSurface(depth_);
    }
    return S_OK;
}

HRESULT CVFS::EndTarget() {
    // A null savedTarget_ means no BeginTarget is open, so an unpaired call changes nothing.
    if (!texture_ || !savedTarget_) return S_OK;
    D3DSURFACE_DESC desc{};
    savedTarget_->GetDesc(&desc);
    // Present needs the full back-buffer size, not that of the off-screen texture: a 1920 x 1080
    // back buffer gives a 1920 x 1080 viewport at 0, 0.
    viewport_.Width = desc.Width;
    viewport_.Height = desc.Height;
    TScopedRef<IDirect3DDevice9> device;
    HRESULT hr = texture_->GetDevice(device.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = device->SetRenderTarget(0, savedTarget_);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Released only after the switch worked; if SetRenderTarget fails, the saved target is kept
    // and EndTarget can be tried again.
    SafeRelease(&savedTarget_);
    if (depth_) {
        device->SetDepthStencilSurface(savedDepth_);
        SafeRelease(&savedDepth_);
    }
    return hr;
}

// The position and size are in back-buffer pixels. The transforms, render states and filters set
// here are not restored, so later drawing must set its own.
HRESULT CVFS::Present(LONG x, LONG y, LONG width, LONG height, DWORD minFilter, DWORD magFilter) {
    if (!texture_) return S_OK;
    TScopedRef<IDirect3DDevice9> device;
    HRESULT hr = texture_->GetDevice(device.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = device->BeginScene();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    device->SetViewport(&viewport_);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    // Direct3D 9 places pixel centres at whole coordinates, so the quad moves by half a pixel to
    // align texels with pixels. For x 0 and width 800 it runs from -0.5 to 799.5; without the
    // shift, linear filtering would blur an unscaled picture.
    const float left = static_cast<float>(x) - 0.5f;
    const float top = static_cast<float>(y) - 0.5f;
    const float right = static_cast<float>(x + width) - 0.5f;
    const float bottom = static_cast<float>(y + height) - 0.5f;
    vertices_[0].x = left, vertices_[0].y = bottom;
    vertices_[1].x = left, vertices_[1].y = top;
    vertices_[2].x = right, vertices_[2].y = bottom;
    vertices_[3].x = right, vertices_[3].y = top;
    device->SetFVF(kPresentFvf);
    device->SetTexture(0, texture_);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices_, sizeof(SVertex));
    // The texture becomes the render target again in the next BeginTarget and must not stay bound
    // for sampling then.
    device->SetTexture(0, nullptr);
    device->EndScene();
    return S_OK;
}

HRESULT CVFS::GetTargetSurface(IDirect3DSurface9** surface) {
    if (!surface_) return TraceHr(kHrNotFound, TQ_HERE, kLogError, "error");
    // The added reference belongs to the caller; surface_ keeps its own.
    surface_->AddRef();
    *surface = surface_;
    return S_OK;
}

// Fits the largest centred 4:3 rectangle into the back buffer. For 1920 x 1080 the ratio 0.5625 is
// below 0.75, so the width is 1080 / 0.75 = 1440, x is 240 and both scales are 1.8. For 1280 x
// 1024 the height is 960, y is 32 and the scales are 1.6. Both sizes must be non-zero, because the
// mapping functions divide by the scales.
void CalcLetterboxViewport(SScreenViewport* viewport, double* scaleX, double* scaleY, UINT backWidth, UINT backHeight) {
    const double w = backWidth;
    const double h = backHeight;
    if (h / w < 0.75) {
        viewport->width = static_cast<LONG>(h / 0.75);
        viewport->height = static_cast<LONG>(backHeight);
        viewport->x = (static_cast<LONG>(backWidth) - viewport->width) >> 1;
        viewport->y = 0;
    } else {
        viewport->width = static_cast<LONG>(backWidth);
        viewport->height = static_cast<LONG>(w * 0.75);
        viewport->x = 0;
        viewport->y = (static_cast<LONG>(backHeight) - viewport->height) >> 1;
    }
    viewport->scaleX = viewport->width / kScreenWidth;
    viewport->scaleY = viewport->height / kScreenHeight;
    if (scaleX) *scaleX = viewport->scaleX;
    if (scaleY) *scaleY = viewport->scaleY;
}

namespace {
LONG Clamp(LONG v, LONG high) { return v < 0 ? 0 : (v > high ? high : v); }

// One unsigned comparison tests both ends: with vp.x 240, a point at 239 gives -1, which becomes
// 0xFFFFFFFF and fails. The right and bottom edges are outside.
bool Inside(const SScreenViewport& vp, LONG x, LONG y) {
    return static_cast<DWORD>(y - vp.y) < static_cast<DWORD>(vp.height) &&
           static_cast<DWORD>(x - vp.x) < static_cast<DWORD>(vp.width);
}
}  // namespace

// Removes the bars, then the scale, then clamps. With a 1920 x 1080 back buffer, point 960, 540
// becomes 400, 300; x 100 lies in the left bar and becomes 0, and x 1900 gives 922 and is held at
// 799.
void MapWindowPointToScreen(const SScreenViewport& viewport, LONG* x, LONG* y, LONG screenWidth, LONG screenHeight) {
    *y = Clamp(static_cast<LONG>((*y - viewport.y) / viewport.scaleY), screenHeight - 1);
    *x = Clamp(static_cast<LONG>((*x - viewport.x) / viewport.scaleX), screenWidth - 1);
}

// A point on the bars returns false and leaves x and y unchanged.
bool ScaledPointToGame(const SScreenViewport& viewport, LONG* x, LONG* y, LONG screenWidth, LONG screenHeight) {
    if (!Inside(viewport, *x, *y)) return false;
    MapWindowPointToScreen(viewport, x, y, screenWidth, screenHeight);
    return true;
}

// Points on the bars are accepted here and land on the nearest edge of the game screen.
void ScaledPointToGameNoClip(const SScreenViewport& viewport, LONG* x, LONG* y, LONG screenWidth, LONG screenHeight) {
    MapWindowPointToScreen(viewport, x, y, screenWidth, screenHeight);
}

// The point is in window pixels, the rectangle in game pixels. The division truncates as in
// MapWindowPointToScreen, so both agree on the pixel: left 100 and width 50 match 100 to 149.
bool HitTestScaledPoint(const SScreenViewport& viewport, LONG clientX, LONG clientY, LONG left, LONG top, LONG width,
                        LONG height) {
    if (!Inside(viewport, clientX, clientY)) return false;
    const LONG sy = static_cast<LONG>((clientY - viewport.y) / viewport.scaleY);
    const LONG sx = static_cast<LONG>((clientX - viewport.x) / viewport.scaleX);
    return static_cast<DWORD>(sy - top) < static_cast<DWORD>(height) &&
           static_cast<DWORD>(sx - left) < static_cast<DWORD>(width);
}

// Setting 0 gives the bottom right corner, one past the last pixel 799, 599, and setting 1 the top
// left; other values start from the mouse.
void GetStartCursorPosition(POINT* point) {
    switch (g_GameSystemInf.GetPopupMenuPos()) {
        case 0: *point = POINT{800, 600}; return;
        case 1: *point = POINT{0, 0}; return;
        default: break;
    }
    POINT mouse{0, 0};
    GetCursorPos(&mouse);
    // The viewport offsets count from the client area, so the desktop position is converted before
    // the scaling.
    ScreenToClient(g_MainWindow, &mouse);
    LONG x = mouse.x, y = mouse.y;
    ScaledPointToGame(g_ScreenViewport, &x, &y, static_cast<LONG>(kScreenWidth), static_cast<LONG>(kScreenHeight));
    *point = POINT{x, y};
}
