/*
 * Creates and owns the Direct3D 9 device and puts a re-entrant lock and a creating-thread check in
 * front of its scene, present and state calls. Create tears down the previous device, makes the
 * lock's event, works out the present parameters for the current screen mode and records the
 * default state block that DrawInDefaultScene later applies. The frame methods take the lock, then
 * check the thread, then check device_. The lock works only while its event exists, from Create to
 * Destroy; outside that span AcquireLock answers false and the methods run without it.
 */
#include "Common/DirectGraphics/Graphics.h"

#include "Common/DirectGraphics/VFS.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

#include <d3dx9.h>

#include <mutex>

namespace {

// One critical section serves the device locks of every instance: made by the first, deleted with the last.
std::mutex g_instanceGuard;
int g_instances = 0;
CRITICAL_SECTION g_lockSection{};

// Takes the place of a null hook, so the stored hook pointers can be called without a null test.
bool DefaultHook(CGraphics*, UINT_PTR) { return true; }

struct SFilterRow {
    DWORD mag, min, anisotropy;
};
// Indexed by the filter index 0 to 6. The anisotropic rows change only minification and keep
// linear magnification; index 4 gives linear, anisotropic, 8. The order has to agree with the
// names and the caps test in DeviceNames.cpp.
constexpr SFilterRow kFilterRows[7] = {
    {D3DTEXF_POINT, D3DTEXF_POINT, 1},         {D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
    {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, 2},  {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, 4},
    {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, 8},  {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, 16},
    {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, 32},
};

}  // namespace

// After the shared lock's statics, so that it is destroyed before them.
CGraphics g_Graphics;

IDirect3DDevice9* GetGraphicsDevice() { return g_Graphics.GetDevice(); }

HRESULT DrawInDefaultScene(const CSrcPos* where, const std::function<HRESULT()>& draw) {
    const HRESULT begun = g_Graphics.BeginScene();
    if (FAILED(begun)) Trace(where, kLogError, "error");
    // The block holds the viewport as it was at creation, so ResetViewport has to come after it to
    // leave the 800 x 600 one in force. The block also sets the transforms back to their values at
    // creation.
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    const HRESULT hr = draw();
    if (SUCCEEDED(begun)) g_Graphics.EndScene();
    return hr;
}

// The outputs are written only when all arguments are valid; on E_INVALIDARG they keep their old
// values.
HRESULT GetFilterSamplerValues(int index, DWORD* magFilter, DWORD* minFilter, DWORD* maxAnisotropy) {
    if (index < 0 || index > 6 || !magFilter || !minFilter || !maxAnisotropy) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    *magFilter = kFilterRows[index].mag;
    *minFilter = kFilterRows[index].min;
    *maxAnisotropy = kFilterRows[index].anisotropy;
    return S_OK;
}

// Looks for a mode with exactly the back buffer's width and height among those listed for its
// format. The refresh rate is not compared, so the first size match is enough, and a mode that
// cannot be read is skipped.
HRESULT FindAdapterMode(IDirect3D9* d3d, UINT adapter, const D3DPRESENT_PARAMETERS* params) {
    const UINT count = d3d->GetAdapterModeCount(adapter, params->BackBufferFormat);
    // Two codes keep the failures apart: this one means that the adapter lists no modes for the
    // format, the one after the loop that modes exist but none has the size.
    if (count == 0) return TraceHr(static_cast<HRESULT>(0x80070103u), TQ_HERE, kLogError, "error");
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        if (FAILED(d3d->EnumAdapterModes(adapter, params->BackBufferFormat, i, &mode))) continue;
        if (mode.Width == params->BackBufferWidth && mode.Height == params->BackBufferHeight) return S_OK;
    }
    return TraceHr(static_cast<HRESULT>(0x80070490u), TQ_HERE, kLogError, "error");
}

HRESULT CheckFullScreenMode(IDirect3D9* d3d, UINT adapter, const D3DPRESENT_PARAMETERS* params) {
    // A window needs no display mode, and FillPresentParameters gives it D3DFMT_UNKNOWN, for which
    // no modes could be listed.
    if (params->Windowed) return S_OK;
    const HRESULT hr = FindAdapterMode(d3d, adapter, params);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

CGraphics::CGraphics() {
    {
        std::lock_guard guard(g_instanceGuard);
        // The section must exist before the two calls below, because they enter it through
        // CGraphicsLock even though there is no event yet.
        if (g_instances++ == 0) InitializeCriticalSection(&g_lockSection);
    }
    SetDeviceHooks(nullptr, nullptr, 0);
    SetClearColor(0);
}

CGraphics::~CGraphics() {
    // Destroy still enters the shared section, so it has to finish before the count drops and the
    // section may be deleted.
    Destroy();
    std::lock_guard guard(g_instanceGuard);
    if (--g_instances == 0) DeleteCriticalSection(&g_lockSection);
}

// ---- the device lock ----

bool CGraphics::AcquireLock() {
    EnterCriticalSection(&g_lockSection);
    // No event means that no device setup is active. The caller then holds nothing and must not
    // call ReleaseLock; CGraphicsLock keeps track of this in held_.
    if (!lockEvent_) {
        LeaveCriticalSection(&g_lockSection);
        return false;
    }
    const DWORD self = GetCurrentThreadId();
    if (lockOwner_ == static_cast<DWORD>(-1)) lockOwner_ = self;
    if (lockOwner_ != self) {
        // Counted before the section is left, so that an owner releasing in between sees the
        // waiter and signals. The event stays signalled until a wait takes it, so that signal is
        // not lost even if the wait starts later.
        ++lockWaiters_;
        LeaveCriticalSection(&g_lockSection);
        // The wait runs outside the section because ReleaseLock needs the section to signal;
        // waiting inside it would deadlock.
        const DWORD wait = WaitForSingleObject(lockEvent_, INFINITE);
        EnterCriticalSection(&g_lockSection);
        --lockWaiters_;
        if (wait != WAIT_OBJECT_0) {
            Trace(TQ_HERE, kLogError, "WaitForSingleObject:%u", static_cast<unsigned>(wait));
            LeaveCriticalSection(&g_lockSection);
            return false;
        }
        lockOwner_ = self;
    }
    // The event is signalled only for a thread that waits: the drawing thread alone takes and
    // leaves the lock a few hundred times a frame.
    if (lockDepth_ == 0 && lockSignalled_) {
        // Clears a leftover signal on the outermost acquire. Otherwise the next waiting thread
        // would pass its wait at once while this one still holds the lock.
        ResetEvent(lockEvent_);
        lockSignalled_ = false;
    }
    // Nested calls by the owner only raise the depth: Create holds the lock at 1 and
    // SetDefaultTransforms takes it to 2 and back to 1, so the owner stays the same until the
    // outermost release.
    ++lockDepth_;
    LeaveCriticalSection(&g_lockSection);
    return true;
}

// Must be paired with an AcquireLock that returned true on the same thread. Only the release that
// brings the depth to 0 gives up ownership; with no event or a depth of 0 the call does nothing.
void CGraphics::ReleaseLock() {
    EnterCriticalSection(&g_lockSection);
    if (lockEvent_ && lockDepth_ > 0 && --lockDepth_ == 0) {
        lockOwner_ = static_cast<DWORD>(-1);
        if (lockWaiters_ > 0) {
            SetEvent(lockEvent_);
            lockSignalled_ = true;
        }
    }
    LeaveCriticalSection(&g_lockSection);
}

bool CGraphics::IsOwnerThread() const {
    // With no creating thread recorded, any thread passes; the callers' own test of device_ then
    // deals with the missing device. A mismatch is logged here, and the callers add an entry with
    // their own position.
    if (creatingThread_ == static_cast<DWORD>(-1) || creatingThread_ == GetCurrentThreadId()) return true;
    Trace(TQ_HERE, kLogError, "error");
    return false;
}

// ---- creation ----

HRESULT CGraphics::Create(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                          D3DPRESENT_PARAMETERS* params, D3DFORMAT displayFormat, D3DFORMAT defaultTextureFormat,
                          int filterIndex, UINT fullScreenWidth, UINT fullScreenHeight, UINT windowWidth,
                          UINT windowHeight, bool mipmaps) {
    if (!d3d || !focusWindow || !params || filterIndex < 0 || filterIndex > 6) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    // Makes a second Create possible. It has to run before the new event is stored, since Destroy
    // closes whatever lockEvent_ holds.
    Destroy();
    fullScreenWidth_ = fullScreenWidth;
    fullScreenHeight_ = fullScreenHeight;
    windowWidth_ = windowWidth;
    windowHeight_ = windowHeight;
    {
        // An auto-reset event, so one signal lets one waiter through. It starts signalled, and
        // lockSignalled_ is set to match so that the first AcquireLock resets it.
        HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
        if (!event) return ReportHResult(TQ_HERE, HResultFromLastError());
        EnterCriticalSection(&g_lockSection);
        lockEvent_ = event;
        lockSignalled_ = true;
        LeaveCriticalSection(&g_lockSection);
    }
    CGraphicsLock lock(this);  // held by the creating thread until Create returns
    creatingThread_ = GetCurrentThreadId();

    displayFormat_ = displayFormat;
    if (!params->Windowed) params->BackBufferFormat = displayFormat;
    if (HRESULT hr = GetFilterSamplerValues(filterIndex, &magFilter_, &minFilter_, &maxAnisotropy_); FAILED(hr))
        return TraceHr(hr, TQ_HERE, kLogError, "error");

    // Size, format and windowed flag come from screenMode_ and the stored sizes, whatever the
    // caller passed. The caller's own structure gets back only the full-screen format above and,
    // once the device exists, hDeviceWindow.
    D3DPRESENT_PARAMETERS copy = *params;
    FillPresentParameters(screenMode_, &copy);
    if (HRESULT hr = CheckFullScreenMode(d3d, adapter, &copy); FAILED(hr))
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    // The window gets its style and size before the device is made on it, and only after the mode
    // check, so an unsupported full-screen size leaves the window untouched.
    ApplyWindowPlacement(focusWindow, screenMode_, copy.BackBufferWidth, copy.BackBufferHeight, true);

    IDirect3DDevice9* device = nullptr;
    if (HRESULT hr = d3d->CreateDevice(adapter, deviceType, focusWindow, behaviorFlags, &copy, &device); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    device_ = device;
    focusWindow_ = focusWindow;
    params->hDeviceWindow = focusWindow;
    // Stored after CreateDevice, so that it includes what the call itself wrote into the
    // structure.
    presentParams_ = copy;
    adapter_ = adapter;
    defaultTextureFormat_ = defaultTextureFormat;
    // 0x40 and 0x80 are D3DCREATE_HARDWARE_VERTEXPROCESSING and D3DCREATE_MIXED_VERTEXPROCESSING,
    // so mixed processing counts as hardware too.
    hardwareVertexProcessing_ = (behaviorFlags & 0xC0) != 0;
    mipmaps_ = mipmaps;
    d3d->GetAdapterIdentifier(adapter, 0, &identifier_);
    device_->GetDeviceCaps(&caps_);

    if (screenMode_ == 1) PlaceOnMonitor();
    if (IsPresenterEnabled()) {
        if (HRESULT hr = SetDefaultViewport(); FAILED(hr)) {
            // From here on a failure takes the finished device down again. Destroy also closes the
            // lock's event, so the release by `lock` on return finds no event and does nothing.
            Destroy();
            return TraceHr(hr, TQ_HERE, kLogError, "error");
        }
    }
    // The moment of capture decides what the default states are: after the presenter's viewport
    // has been set, but before SetDefaultTransforms. Moving either call changes what
    // ApplyDefaultStateBlock restores.
    if (HRESULT hr = device_->CreateStateBlock(D3DSBT_ALL, &defaultStateBlock_); FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        Destroy();
        return hr;
    }
    if (HRESULT hr = defaultStateBlock_->Capture(); FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        Destroy();
        return hr;
    }
    PaintWindowBackground();
    SetDefaultTransforms();
    return S_OK;
}

// Can be called with no device and more than once, since each pointer is tested and cleared. The
// state block, surfaces and textures go before the device they were made from.
void CGraphics::Destroy() {
    CGraphicsLock lock(this);
    if (defaultStateBlock_) {
        defaultStateBlock_->Release();
        defaultStateBlock_ = nullptr;
    }
    DeleteAllVSurfaces();
    DeleteAllVTextures();
    registry_.clear();
    if (device_) {
        device_->Release();
        device_ = nullptr;
    }
    // With no owner recorded, IsOwnerThread passes for any thread, so a different thread may
    // create the next device.
    creatingThread_ = static_cast<DWORD>(-1);
    focusWindow_ = nullptr;
    flags_ = 0;  // a failed reset leaves its flag; a destroyed device starts afresh
    // The event is closed while this function's own guard may still hold the lock. Clearing the
    // event and the depth together makes the guard's later ReleaseLock do nothing.
    EnterCriticalSection(&g_lockSection);
    if (lockEvent_) CloseHandle(lockEvent_);
    lockEvent_ = nullptr;
    lockDepth_ = 0;
    lockOwner_ = static_cast<DWORD>(-1);
    LeaveCriticalSection(&g_lockSection);
}

bool CGraphics::SetDeviceHooks(GraphicsDeviceHook lost, GraphicsDeviceHook reset, UINT_PTR user) {
    CGraphicsLock lock(this);
    lostHook_ = lost ? lost : DefaultHook;
    resetHook_ = reset ? reset : DefaultHook;
    hookUser_ = user;
    return true;
}

// The index is the screen mode that the style belongs to, 0 window and 1 full screen, as
// ApplyWindowPlacement reads it. A new style shows only at the next placement.
bool CGraphics::SetWindowStyles(int index, SWindowStyle style) {
    CGraphicsLock lock(this);
    if (index != 0 && index != 1) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    styles_[index] = style;
    return true;
}

void CGraphics::SetWindowPosition(int x, int y) {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    // Kept even without a window or in full screen, so that the next placement in window mode uses
    // it.
    windowX_ = x;
    windowY_ = y;
    if (focusWindow_ && screenMode_ != 1)
        ApplyWindowPlacement(focusWindow_, 0, presentParams_.BackBufferWidth, presentParams_.BackBufferHeight, true);
}

// Width and height are the client size wanted in window mode; full screen ignores them and covers
// the primary screen. A null window or another mode does nothing.
void CGraphics::ApplyWindowPlacement(HWND window, int mode, UINT width, UINT height, bool show) {
    if (!window || (mode != 0 && mode != 1)) return;
    const SWindowStyle& st = styles_[mode];
    RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (mode == 0) {
        // Grows the client rectangle by the frame, then moves its outer corner to the stored
        // position. If the frame turns 0,0,800,600 into -8,-31,808,608, the outer size is 816 x
        // 639, and position 100,50 gives 100,50,916,689.
        AdjustWindowRectEx(&r, st.style, FALSE, st.exStyle);
        r = {windowX_, windowY_, windowX_ + (r.right - r.left), windowY_ + (r.bottom - r.top)};
    } else {
        r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(st.style | (show ? WS_VISIBLE : 0)));
    SetWindowLongA(window, GWL_EXSTYLE, static_cast<LONG>(st.exStyle));
    // SWP_FRAMECHANGED is needed for the styles just set with SetWindowLongA to take effect on the
    // frame.
    SetWindowPos(window, (st.exStyle & WS_EX_TOPMOST) ? HWND_TOP : HWND_NOTOPMOST, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, SWP_FRAMECHANGED | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// Overwrites only the fields that depend on the mode, plus buffer count and refresh rate; the rest
// stays as the caller set it. An unknown mode is logged and changes nothing.
void CGraphics::FillPresentParameters(int mode, D3DPRESENT_PARAMETERS* params) {
    CGraphicsLock lock(this);
    if (mode == 0) {
        params->BackBufferWidth = windowWidth_;
        params->BackBufferHeight = windowHeight_;
        params->Windowed = TRUE;
        // In window mode D3DFMT_UNKNOWN makes Direct3D use the desktop's current format.
        params->BackBufferFormat = D3DFMT_UNKNOWN;
    } else if (mode == 1) {
        params->BackBufferWidth = fullScreenWidth_;
        params->BackBufferHeight = fullScreenHeight_;
        params->Windowed = FALSE;
        params->BackBufferFormat = displayFormat_;
    } else {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    params->BackBufferCount = 1;
    // A windowed device requires 0 here; in full screen it leaves the rate to the adapter's
    // default.
    params->FullScreen_RefreshRateInHz = 0;
}

void CGraphics::PlaceOnMonitor() {
    // Only a device on a secondary adapter needs its window moved onto that adapter's monitor.
    D3DDEVICE_CREATION_PARAMETERS cp{};
    if (!device_ || FAILED(device_->GetCreationParameters(&cp)) || cp.AdapterOrdinal == 0) return;
    IDirect3D9* d3d = nullptr;
    // GetDirect3D adds a reference, which is released as soon as the monitor is known, ahead of
    // the later early return.
    if (FAILED(device_->GetDirect3D(&d3d))) return;
    const HMONITOR monitor = d3d->GetAdapterMonitor(cp.AdapterOrdinal);
    d3d->Release();
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return;
    LONG left = info.rcMonitor.left, top = info.rcMonitor.top;
    // On a monitor left of the primary one the window is aligned to the right edge: a monitor from
    // -1280 to 0 with an 800 wide back buffer gives 0 - 800 = -800. A negative top is treated the
    // same way with the bottom edge.
    if (left < 0) left = info.rcMonitor.right - static_cast<LONG>(presentParams_.BackBufferWidth);
    if (top < 0) top = info.rcMonitor.bottom - static_cast<LONG>(presentParams_.BackBufferHeight);
    SetWindowPos(cp.hFocusWindow, HWND_TOPMOST, left, top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING);
}

void CGraphics::PaintWindowBackground() {
    if (!device_) return;
    // The brush belongs to the window class, so it is only read here and must not be deleted.
    const auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrA(focusWindow_, GCLP_HBRBACKGROUND));
    LOGBRUSH logBrush{};
    if (GetObjectA(brush, sizeof logBrush, &logBrush) == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    if (logBrush.lbStyle == BS_SOLID) {
        // COLORREF keeps red in the low byte and D3DCOLOR keeps blue there, so the channels are
        // swapped and alpha is made opaque: RGB(16, 32, 48) becomes 0xFF102030.
        const D3DCOLOR color = 0xFF000000u | GetRValue(logBrush.lbColor) << 16 | GetGValue(logBrush.lbColor) << 8 |
                               GetBValue(logBrush.lbColor);
        if (HRESULT hr = device_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0.0f, 0); FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return;
        }
    } else {
        // A pattern or hatch brush cannot be expressed as a clear color, so GDI fills the back
        // buffer through its device context.
        IDirect3DSurface9* back = nullptr;
        if (HRESULT hr = device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back); FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return;
        }
        D3DSURFACE_DESC desc{};
        HDC dc = nullptr;
        HRESULT hr = back->GetDesc(&desc);
        if (SUCCEEDED(hr)) hr = back->GetDC(&dc);
        if (FAILED(hr)) {
            back->Release();
            ReportHResult(TQ_HERE, hr);
            return;
        }
        const RECT whole{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
        FillRect(dc, &whole, brush);
        // The device context must be given back before the surface is released and the buffer
        // presented. The surface is released even if ReleaseDC fails.
        hr = back->ReleaseDC(dc);
        back->Release();
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return;
        }
    }
    if (HRESULT hr = device_->Present(nullptr, nullptr, nullptr, nullptr); FAILED(hr)) ReportHResult(TQ_HERE, hr);
}

// ---- frame ----

HRESULT CGraphics::BeginScene() {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_) return E_FAIL;
    const HRESULT hr = device_->BeginScene();
    // A failed begin may mean that the device was lost, so its state is checked unless the loss is
    // already flagged. The caller still gets the original error.
    if (FAILED(hr) && !IsDeviceLost()) TestCooperativeLevel();
    return hr;
}

HRESULT CGraphics::EndScene() {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_) return E_FAIL;
    return device_->EndScene();
}

HRESULT CGraphics::Present(const RECT* sourceRect, const RECT* destRect, HWND windowOverride, const RGNDATA* region) {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    const HRESULT hr = device_->Present(sourceRect, destRect, windowOverride, region);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CGraphics::Clear() {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    // With no rectangles given, Direct3D clears the current viewport, not necessarily the whole
    // target. Depth 1.0 is the far end of the range.
    const HRESULT hr = device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColor_, 1.0f, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return hr;
}

void CGraphics::SetClearColor(COLORREF color) {
    CGraphicsLock lock(this);
    // Same channel swap as in PaintWindowBackground: RGB(255, 128, 0) becomes 0xFFFF8000.
    clearColor_ = 0xFF000000u | (static_cast<DWORD>(GetRValue(color)) << 16) |
                  (static_cast<DWORD>(GetGValue(color)) << 8) | GetBValue(color);
}

void CGraphics::ApplyDefaultStateBlock() {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    if (defaultStateBlock_) defaultStateBlock_->Apply();
}

void CGraphics::SetDefaultTransforms() {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    if (!device_) return;
    // Set every frame, made only when the screen's shape changes.
    const float aspect = static_cast<float>(GetScreenWidth()) / static_cast<float>(GetScreenHeight());
    if (!defaultTransformsMade_ || aspect != defaultAspect_) {
        // The camera stands 10 units in front of the origin. With the vertical angle of 45 degrees
        // below, the plane z = 0 shows 2 * 10 * tan(22.5) = about 8.28 units in height and, at 800
        // / 600, about 11.05 in width.
        const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
        D3DXMATRIX view, projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, aspect, 1.0f, 1000.0f);
        defaultView_ = view;
        defaultProjection_ = projection;
        defaultAspect_ = aspect;
        defaultTransformsMade_ = true;
    }
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device_->SetTransform(D3DTS_VIEW, &defaultView_);
    device_->SetTransform(D3DTS_PROJECTION, &defaultProjection_);
    device_->SetTransform(D3DTS_TEXTURE0, &identity);
    device_->SetTransform(D3DTS_TEXTURE1, &identity);
    device_->SetTransform(D3DTS_TEXTURE2, &identity);
    device_->SetTransform(D3DTS_TEXTURE3, &identity);
    device_->SetTransform(D3DTS_WORLD, &identity);
}

// Takes no lock and checks no thread. Create calls it with the lock held; ResetViewport is the
// form that makes both checks.
HRESULT CGraphics::SetDefaultViewport() {
    const D3DVIEWPORT9 vp{0, 0, GetScreenWidth(), GetScreenHeight(), 0.0f, 1.0f};
    const HRESULT hr = device_ ? device_->SetViewport(&vp) : kHrNoDevice;
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return hr;
}

bool CGraphics::ResetViewport() {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (!device_) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (FAILED(SetDefaultViewport())) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

// ---- filters ----

HRESULT CGraphics::SetMinMagFilter(DWORD stage) {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    if (HRESULT hr = device_->SetSamplerState(stage, D3DSAMP_MAGFILTER, magFilter_); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    if (HRESULT hr = device_->SetSamplerState(stage, D3DSAMP_MINFILTER, minFilter_); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    if (HRESULT hr = device_->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, maxAnisotropy_); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Sets the same three states as SetMinMagFilter, so a later call of that method undoes this one
// completely.
HRESULT CGraphics::SetPointFilter(DWORD stage) {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    if (HRESULT hr = device_->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    if (HRESULT hr = device_->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    if (HRESULT hr = device_->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 1); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Enabling has an effect only if Create was given mipmaps; otherwise the mip filter is set to
// none. Once past the checks the answer is S_OK, whatever the sampler calls return.
HRESULT CGraphics::SetMipmapEnable(DWORD stage, bool enable) {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    if (enable && mipmaps_) {
        device_->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        // The bias travels as the bit pattern of a float in a DWORD. A negative bias picks more
        // detailed mip levels; turning mipmaps off leaves the bias as it was.
        if (caps_.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS)
            device_->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, 0xBF000000u);  // -0.5f
    } else {
        device_->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
    return S_OK;
}

bool CGraphics::IsHardwareVertexProcessing() {
    CGraphicsLock lock(this);
    return hardwareVertexProcessing_;
}

bool CGraphics::IsPresentIntervalSynced() {
    CGraphicsLock lock(this);
    // Everything except IMMEDIATE counts as synced, including D3DPRESENT_INTERVAL_DEFAULT, which
    // is also the value before the first Create.
    return presentParams_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
}

void CGraphics::SetReleasePending(bool pending) {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    if (pending)
        flags_ |= kFlagReleasePending;
    else
        flags_ &= ~kFlagReleasePending;
}

int CGraphics::DrawDebugText(int, int, D3DCOLOR, D3DCOLOR, const char*) { return 0; }
