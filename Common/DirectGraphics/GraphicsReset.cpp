// Device loss and reset, the video-memory registry and screen capture: the operations of the
// device wrapper that keep every video texture and surface alive across a lost device.
#include "Common/DirectGraphics/Graphics.h"

#include <algorithm>
#include <new>
#include <typeinfo>

#include "Common/DirectGraphics/ScopedRef.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

#include <d3dx9.h>

namespace {
// Reset sleeps before each try, so this bounds how long it holds its thread and the lock while the
// device keeps answering that it is lost.
constexpr int kResetTries = 10;

const char* YesNo(bool value) { return value ? "yes" : "no"; }
// A null pointer for %s is undefined behaviour, so a missing name is logged as an empty one.
const char* NameOrEmpty(const char* name) { return name ? name : ""; }
}  // namespace

// ---- loss and reset ---------------------------------------------------------------------------------

HRESULT CGraphics::Reset(int mode, bool keepWindow) {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (mode < 0 || mode > 1) return E_INVALIDARG;
    // A nested call during a running reset reports success and leaves the work to the outer one.
    // The test comes before screenMode_ is written, so a nested call cannot change the mode
    // either.
    if (flags_ & kFlagResetting) return S_OK;
    // The mode is stored even without a device, although the call then answers kHrNoDevice.
    screenMode_ = mode;
    if (!device_) return kHrNoDevice;
    // From here on TestCooperativeLevel and CheckAndRestoreDevice return early too, so neither
    // reaches the device in the middle of its reset.
    flags_ |= kFlagResetting;
    FillPresentParameters(mode, &presentParams_);
    if (mode == 1 && !keepWindow)
        ApplyWindowPlacement(focusWindow_, 1, presentParams_.BackBufferWidth, presentParams_.BackBufferHeight, true);
    // Direct3D 9 refuses to reset a device while default-pool resources or state blocks are still
    // alive, so they have to be let go before the loop below.
    if (!ReleaseVideoResources()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    HRESULT hr = D3DERR_DEVICELOST;
    // A device may stay lost for a while, so D3DERR_DEVICELOST is the one failure that leads to
    // another try. device_ is read again after each sleep.
    for (int i = 0; i < kResetTries; ++i) {
        Sleep(1);
        if (!device_) {
            Trace(TQ_HERE, kLogError, "error");
            flags_ &= ~kFlagResetting;
            return E_FAIL;
        }
        hr = device_->Reset(&presentParams_);
        if (SUCCEEDED(hr)) break;
        if (hr != D3DERR_DEVICELOST) return ReportHResult(TQ_HERE, hr);
    }
    // When the tries run out, the resetting flag is dropped but kFlagLost is left alone, so a
    // later CheckAndRestoreDevice can start over.
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        flags_ &= ~kFlagResetting;
        return hr;
    }
    if (screenMode_ == 1) PlaceOnMonitor();
    // Filled only while unknown; a later reset with another back buffer format does not change it.
    if (displayFormat_ == D3DFMT_UNKNOWN) displayFormat_ = presentParams_.BackBufferFormat;
    PaintWindowBackground();
    TScopedRef<IDirect3D9> d3d;
    hr = device_->GetDirect3D(d3d.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    d3d->GetAdapterIdentifier(adapter_, 0, &identifier_);
    device_->GetDeviceCaps(&caps_);
    // Mode 0 places the window after the device reset, mode 1 before it. keepWindow, which
    // CheckAndRestoreDevice passes as true, skips both.
    if (mode == 0 && !keepWindow)
        ApplyWindowPlacement(focusWindow_, 0, presentParams_.BackBufferWidth, presentParams_.BackBufferHeight, true);
    // Has to follow the successful device reset, because the state block, textures and surfaces
    // are set up again on that device.
    if (!RestoreVideoResources()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    PaintWindowBackground();
    flags_ &= ~(kFlagLost | kFlagResetting);
    flags_ |= kFlagResetDone;
    return S_OK;
}

// Polls the device and resets it once it is ready. D3DERR_DEVICELOST means it cannot be reset yet,
// so the call answers S_OK and leaves the work to a later call. D3DERR_DEVICENOTRESET makes
// TestCooperativeLevel set kFlagLost, which leads to Reset in the current mode with the window
// kept. The nested calls take CGraphicsLock again, so the lock must allow re-entry by its own
// thread.
HRESULT CGraphics::CheckAndRestoreDevice(bool force) {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_ || (flags_ & kFlagResetting)) return S_OK;
    // In mode 0 the device is tested only on force; without it, S_OK says nothing about the
    // device's state.
    if (!force && screenMode_ == 0) return S_OK;
    HRESULT hr = TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) return S_OK;
    if (flags_ & kFlagLost) {
        hr = Reset(screenMode_, true);
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    return hr;
}

// Lets go of what would block a device reset. It stops at the first failure, and what was released
// before that point stays released.
bool CGraphics::ReleaseVideoResources() {
    CGraphicsLock lock(this);
    // The device keeps a reference to each bound texture, so the stages are emptied before the
    // textures give up their objects.
    if (device_)
        for (DWORD stage = 0; stage < caps_.MaxSimultaneousTextures; ++stage) device_->SetTexture(stage, nullptr);
    for (auto* n = vTextures_.First(); n != vTextures_.Head(); n = n->Next()) {
        if (!n->GetValue()->OnLostDevice()) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    }
    for (auto* n = vSurfaces_.First(); n != vSurfaces_.Head(); n = n->Next()) {
        if (!n->GetValue()->OnLostDevice()) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    }
    SafeRelease(&defaultStateBlock_);
    // This hook and the reset hook each run last in their function and share hookUser_; false from
    // either one makes Reset fail.
    if (lostHook_ && !lostHook_(this, hookUser_)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

bool CGraphics::RestoreVideoResources() {
    CGraphicsLock lock(this);
    // CreateStateBlock below overwrites the pointer, so a block still held here would leak.
    if (defaultStateBlock_) {
        Trace(TQ_HERE, kLogError, "ステートブロックが解放されていません。");
        ReleaseAndClear(&defaultStateBlock_);
    }
    // The viewport is set first because a D3DSBT_ALL block records it along with the other device
    // state.
    if (IsPresenterEnabled() && FAILED(SetDefaultViewport())) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    HRESULT hr = device_->CreateStateBlock(D3DSBT_ALL, &defaultStateBlock_);
    if (SUCCEEDED(hr)) hr = defaultStateBlock_->Capture();
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return false;
    }
    // In creation order, textures and surfaces mixed.
    for (std::size_t i = 0; i < registry_.size(); ++i) {
        CDebugHierarchy* entry = registry_[i];
        // typeid on a dereferenced null pointer throws std::bad_typeid, so a null entry is logged
        // and skipped instead of ending the restore.
        try {
            (void)typeid(*entry);
        } catch (const std::bad_typeid& e) {
            Trace(TQ_HERE, kLogError, "%s", e.what());
            continue;
        }
        bool restored = true;
        if (auto* texture = dynamic_cast<CVTexture*>(entry)) {
            restored = texture->OnResetDevice();
        } else if (auto* surface = dynamic_cast<CVSurface*>(entry)) {
            restored = surface->OnResetDevice();
        } else {
            // An entry of neither kind is passed over, whereas a failed OnResetDevice ends the
            // whole restore.
            Trace(TQ_HERE, kLogError, "error");
            continue;
        }
        if (!restored) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    }
    if (resetHook_ && !resetHook_(this, hookUser_)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

// ---- the registry -----------------------------------------------------------------------------------

namespace {
// Makes a video resource, lists and registers it, then creates it; on failure it is deleted again.
template <class T, class List, class Create, class LogParams, class Delete>
HRESULT MakeVideoResource(T** out, IDirect3DDevice9* device, List& list, std::vector<CDebugHierarchy*>& registry,
                          Create create, LogParams logParams, Delete remove) {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (!device) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* resource = new (std::nothrow) T;
    if (!resource) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // Nothing else knows the resource yet, so a plain delete is enough when the list refuses it.
    if (!list.Add(resource, resource)) {
        delete resource;
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    // Listing and registering come before create because remove ends in DeleteVTexture or
    // DeleteVSurface, which refuse a resource their list does not hold. The push order is also the
    // order of a later restore.
    registry.push_back(resource);
    const HRESULT hr = create(resource);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        // Read before remove, so the logged amount is what was left at the moment of the failure.
        // *out is not written on this path.
        if (hr == D3DERR_OUTOFVIDEOMEMORY) logParams(device->GetAvailableTextureMem());
        remove(resource);
        return hr;
    }
    *out = resource;
    return S_OK;
}
}  // namespace

HRESULT CGraphics::CreateVTexture(CVTexture** out, UINT edge, UINT levels, D3DFORMAT format, bool renderTarget,
                                  const char* name) {
    CGraphicsLock lock(this);
    // The lambdas hold the arguments by reference, which works because MakeVideoResource runs them
    // before it returns.
    return MakeVideoResource(
        out, device_, vTextures_, registry_,
        [&](CVTexture* t) { return t->Create(this, edge, levels, format, renderTarget, name); },
        [&](UINT left) {
            Trace(TQ_HERE, kLogError, "Param : left=%ubyte, size=%u, levels=%u, format=%u, render=%s, name=\"%s\"",
                  left, edge, levels, static_cast<unsigned>(format), YesNo(renderTarget), NameOrEmpty(name));
        },
        [this](CVTexture* t) { DeleteVTexture(t); });
}

HRESULT CGraphics::CreateVSurface(CVSurface** out, UINT width, UINT height, D3DFORMAT format, bool renderTarget,
                                  bool lockable, const char* name) {
    CGraphicsLock lock(this);
    return MakeVideoResource(
        out, device_, vSurfaces_, registry_,
        [&](CVSurface* s) { return s->Create(this, width, height, format, renderTarget, lockable, name); },
        [&](UINT left) {
            Trace(TQ_HERE, kLogError,
                  "Param : left=%ubyte, width=%u, height=%u, format=%u, render=%s, lockable=%s, name=\"%s\"", left,
                  width, height, static_cast<unsigned>(format), YesNo(renderTarget), YesNo(lockable),
                  NameOrEmpty(name));
        },
        [this](CVSurface* s) { DeleteVSurface(s); });
}

bool CGraphics::DeleteVTexture(CVTexture* texture) {
    if (!texture) return false;
    CGraphicsLock lock(this);
    // The search guards the delete: a pointer the list does not hold, such as a texture deleted
    // earlier, gives false and is not freed.
    auto* node = vTextures_.FindNode(texture);
    if (!node) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Unregistering comes before the delete, so the registry is not left with a dangling pointer
    // for the next restore.
    UnregisterResource(texture);
    delete texture;
    vTextures_.Detach(node);
    return true;
}

bool CGraphics::DeleteVSurface(CVSurface* surface) {
    if (!surface) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    CGraphicsLock lock(this);
    // As with textures, only a surface found in the list is unregistered and freed.
    auto* node = vSurfaces_.FindNode(surface);
    if (!node) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    UnregisterResource(surface);
    delete surface;
    vSurfaces_.Detach(node);
    return true;
}

// Carries out the releases that textures and surfaces have asked for; entries without a request
// are skipped.
HRESULT CGraphics::ReleasePendingResources() {
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    for (auto* n = vTextures_.First(); n != vTextures_.Head(); n = n->Next()) {
        if (!n->GetValue()->IsReleaseRequested()) continue;
        const HRESULT hr = n->GetValue()->ReleaseForUpdate();
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    for (auto* n = vSurfaces_.First(); n != vSurfaces_.Head(); n = n->Next()) {
        if (!n->GetValue()->IsReleaseRequested()) continue;
        const HRESULT hr = n->GetValue()->ReleaseForUpdate();
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    // Reached only when both passes succeed. After a failure the flag stays set, so the work still
    // counts as pending.
    flags_ &= ~kFlagReleasePending;
    return S_OK;
}

// Takes no lock itself; RemoveResource calls it with the lock held.
bool CGraphics::IsResourceRegistered(const CDebugHierarchy* resource) const {
    return std::find(registry_.begin(), registry_.end(), resource) != registry_.end();
}

// Erasing keeps the order of the remaining entries, which the restore depends on. An unknown
// resource changes nothing. The caller holds the lock.
void CGraphics::UnregisterResource(const CDebugHierarchy* resource) {
    registry_.erase(std::remove(registry_.begin(), registry_.end(), resource), registry_.end());
}

// Takes the resource out of the registry only: it is not deleted and stays in its texture or
// surface list. A later restore will no longer reach it.
HRESULT CGraphics::RemoveResource(CDebugHierarchy* resource) {
    CGraphicsLock lock(this);
    if (!IsResourceRegistered(resource)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    UnregisterResource(resource);
    return S_OK;
}

// ---- screen capture ---------------------------------------------------------------------------------

HRESULT CGraphics::CopyScreenToTexture(CTexture* texture, const RECT* area) {
    if (!texture || !texture->GetD3DObject()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    TScopedRef<IDirect3DSurface9> level;
    // Only the top mip level is filled; lower levels keep their old content.
    HRESULT hr = texture->GetD3DObject()->GetSurfaceLevel(0, level.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = CopyScreenToSurface(level.Get(), area);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CGraphics::CopyScreenToSurface(IDirect3DSurface9* surface, const RECT* area) {
    if (!surface) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CGraphicsLock lock(this);
    // A hardware device with this capability copies through StretchRect. Otherwise the D3DX
    // routine does the work, and it also answers for a missing device.
    if (device_ && caps_.DeviceType == D3DDEVTYPE_HAL && (caps_.DevCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES)) {
        D3DSURFACE_DESC desc{};
        HRESULT hr = surface->GetDesc(&desc);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        // On this path a surface in another format is an error; there is no fall back to the D3DX
        // copy.
        if (desc.Format != GetBackBufferFormat()) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
        TScopedRef<IDirect3DSurface9> screen;
        hr = GetScreenSurface(device_, screen.Out());
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        const RECT whole{0, 0, static_cast<LONG>(GetScreenWidth()), static_cast<LONG>(GetScreenHeight())};
        // The same rectangle serves as source and target, so nothing is scaled or moved: an area
        // of {100, 50, 300, 200} lands at (100, 50) in the surface, not at its corner. The surface
        // must be large enough to contain it.
        const RECT* r = area ? area : &whole;
        hr = device_->StretchRect(screen.Get(), r, surface, r, D3DTEXF_NONE);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        return S_OK;
    }
    const HRESULT hr = CopyScreenToSurfaceD3DX(surface, area);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

HRESULT CGraphics::CopyScreenToSurfaceD3DX(IDirect3DSurface9* surface, const RECT* area) {
    if (!surface) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CGraphicsLock lock(this);
    if (!IsOwnerThread()) return TraceHr(kHrWrongThread, TQ_HERE, kLogError, "error");
    if (!device_) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    TScopedRef<IDirect3DSurface9> screen;
    HRESULT hr = GetScreenSurface(device_, screen.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Here too area applies to both sides, and null means the whole of each surface. D3DX converts
    // between pixel formats, and D3DX_FILTER_NONE keeps it from scaling.
    hr = D3DXLoadSurfaceFromSurface(surface, nullptr, area, screen.Get(), nullptr, area, D3DX_FILTER_NONE, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}
