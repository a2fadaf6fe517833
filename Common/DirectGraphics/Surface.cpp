/*
 * Manages Direct3D 9 surfaces through creation, locking, filling and device loss, along with a
 * plain alpha plane and the cleanup of a GDI bitmap. CSurface holds the COM surface and the
 * description needed to build it again, both guarded by one lock. CSSurface places it in system
 * memory, while CVSurface uses the default pool and remembers its owner and requested format. On a
 * lost device CVSurface drops the COM object but keeps the description; on reset it recreates the
 * surface and clears it.
 */
#include "Common/DirectGraphics/Surface.h"

#include <cstring>
#include <new>

#include "Common/DirectGraphics/ChannelMask.h"
#include "Common/DirectGraphics/DeviceNames.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/ScopedRef.h"
#include "Common/DirectGraphics/VFS.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {
SLockFamily g_SurfaceLocks;
}

// The graphics object is used only for the two "default" values, and must be valid then. CVSurface
// calls this again at each reset, so the answer can change during a surface's life.
D3DFORMAT ResolveSurfaceFormat(D3DFORMAT format, CGraphics* graphics) {
    if (format == D3DFMT_UNKNOWN || format == static_cast<D3DFORMAT>(-1)) return graphics->GetBackBufferFormat();
    return format;
}

// ---- CSurface ---------------------------------------------------------------------------------------

CSurface::CSurface() : lock_(g_SurfaceLocks) { SetName(""); }

// The derived destructors have already run their own Release, which ends in this one, so Release
// must tolerate an object that is already empty.
CSurface::~CSurface() { CSurface::Release(); }

// Drops only the COM reference. Size, format and pool stay behind because Restore builds the new
// surface from them.
void CSurface::ReleaseSurface() { SafeRelease(&surface_); }

void CSurface::Release() {
    CObjectLockGuard guard(lock_);
    ReleaseSurface();
    width_ = 0;
    height_ = 0;
    format_ = D3DFMT_UNKNOWN;
    pool_ = D3DPOOL_DEFAULT;
    lockable_ = false;
    lock_.Close();
}

// Direct3D 9 refuses to reset a device while default-pool resources are alive, so only those are
// dropped. A system memory surface survives the reset and keeps its pixels.
bool CSurface::Invalidate(IDirect3DDevice9*) {
    CObjectLockGuard guard(lock_);
    if (width_ != 0 && height_ != 0 && pool_ == D3DPOOL_DEFAULT) ReleaseSurface();
    return true;
}

// True also means there was nothing to do: no size recorded, or a surface still present. After a
// failed creation call the recorded size remains, so a later call tries again.
bool CSurface::Restore(IDirect3DDevice9* device) {
    CObjectLockGuard guard(lock_);
    if (width_ == 0 || height_ == 0 || surface_) return true;
    const HRESULT hr = CreateD3DSurface(device, width_, height_, format_, pool_, renderTarget_, lockable_);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return false;
    }
    return true;
}

HRESULT CSurface::Create(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                         bool renderTarget, bool lockable) {
    // Tested before Release, so a null device leaves the existing surface untouched.
    if (!device) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Release();
    // Release closed the lock, so it has to be opened again before the guard below can use it.
    HRESULT hr = lock_.Open();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    CObjectLockGuard guard(lock_);
    hr = CreateD3DSurface(device, width, height, format, pool, renderTarget, lockable);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Expects surface_ to be empty, since the new pointer overwrites it without releasing the old one;
// Create calls Release first and Restore checks. The members are updated only at the end, after
// success, which keeps the old description available to Restore.
HRESULT CSurface::CreateD3DSurface(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                   bool renderTarget, bool lockable) {
    HRESULT hr;
    if (renderTarget) {
        // CreateRenderTarget has no pool argument and uses the default pool, so a request for
        // another pool cannot be honoured.
        if (pool != D3DPOOL_DEFAULT) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        hr = device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, lockable, &surface_, nullptr);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            Trace(TQ_HERE, kLogError, "w=%u, h=%u, f=%u(%s), lock=%s", width, height, static_cast<unsigned>(format),
                  GetD3DFormatName(format), lockable ? "yes" : "no");
            return hr;
        }
    } else {
        // The lockable flag is not passed here because Direct3D 9 off-screen plain surfaces can
        // always be locked.
        hr = device->CreateOffscreenPlainSurface(width, height, format, pool, &surface_, nullptr);
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            Trace(TQ_HERE, kLogError, "w=%u, h=%u, f=%u(%s), p=%u(%s)", width, height, static_cast<unsigned>(format),
                  GetD3DFormatName(format), static_cast<unsigned>(pool), GetPoolName(pool));
            return hr;
        }
    }
    D3DSURFACE_DESC desc{};
    hr = GetDesc(&desc);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    width_ = desc.Width;
    height_ = desc.Height;
    format_ = desc.Format;
    pool_ = pool;
    renderTarget_ = renderTarget;
    lockable_ = lockable;
    return S_OK;
}

// A null rect locks the whole surface. The guard covers this call only, not the time until
// UnlockRect, so callers must pair the two and keep other threads off the pixels in between. The
// outputs are written only on success.
HRESULT CSurface::LockRect(const RECT* rect, DWORD flags, void** bits, INT* pitch) {
    CObjectLockGuard guard(lock_);
    if (!bits || !pitch) return TraceHr(E_POINTER, TQ_HERE, kLogError, "error");
    if (!surface_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    D3DLOCKED_RECT locked{};
    const HRESULT hr = surface_->LockRect(&locked, rect, flags);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    *bits = locked.pBits;
    *pitch = locked.Pitch;
    return hr;
}

HRESULT CSurface::UnlockRect() {
    CObjectLockGuard guard(lock_);
    if (!surface_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const HRESULT hr = surface_->UnlockRect();
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

// CreateD3DSurface calls this while its caller already holds the guard, so the lock must let the
// same thread enter again. Fill, called during a device reset, relies on the same rule.
HRESULT CSurface::GetDesc(D3DSURFACE_DESC* desc) {
    CObjectLockGuard guard(lock_);
    if (!desc) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (!surface_) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    const HRESULT hr = surface_->GetDesc(desc);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Default-pool surfaces are filled by the device, because ColorFill works only on that pool.
// Others are locked and written by the CPU, with the colour first packed into the surface's
// format.
HRESULT CSurface::Fill(D3DCOLOR argb) {
    CObjectLockGuard guard(lock_);
    if (!surface_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (pool_ == D3DPOOL_DEFAULT) {
        TScopedRef<IDirect3DDevice9> device;
        HRESULT hr = surface_->GetDevice(device.Out());
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        hr = device->ColorFill(surface_, nullptr, argb);
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
        return hr;
    }
    SFormatMasks masks{};
    // The limit of 8 matches the 64-bit value that the general loop copies from.
    if (!GetFormatChannelMasks(format_, &masks) || masks.bytesPerPixel > 8)
        return TraceHr(kHrMissing, TQ_HERE, kLogError, "error");
    const DWORD value = PackColorForFormat(format_, argb);
    D3DLOCKED_RECT locked{};
    HRESULT hr = surface_->LockRect(&locked, nullptr, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    const int width = static_cast<int>(width_), height = static_cast<int>(height_);
    switch (masks.bytesPerPixel) {
        // Nothing is written for this size, but control still reaches the unlock below.
        case 0: break;
        case 1: FillRows8(locked.pBits, locked.Pitch, value, width, height); break;
        case 2: FillRows16(locked.pBits, locked.Pitch, value, width, height); break;
        case 4: FillRows32(locked.pBits, locked.Pitch, value, width, height); break;
        default: {
            // Widened so that copying up to 8 bytes stays inside the variable. Three-byte pixels
            // take the low three bytes; in 8-byte pixels the upper four bytes are zero.
            const std::uint64_t wide = value;
            auto* row = static_cast<BYTE*>(locked.pBits);
            for (UINT y = 0; y < height_; ++y, row += locked.Pitch)
                for (UINT x = 0; x < width_; ++x)
                    std::memcpy(row + x * masks.bytesPerPixel, &wide, masks.bytesPerPixel);
            break;
        }
    }
    surface_->UnlockRect();
    return S_OK;
}

// COLORREF keeps red in the low byte and D3DCOLOR keeps blue there, so the two swap places:
// 0x00112233 with alpha 0xFF becomes 0xFF332211. Only the low 8 bits of alpha survive the shift.
HRESULT CSurface::FillColorRef(COLORREF color, DWORD alpha) {
    return Fill((alpha << 24) | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu));
}

// ---- CSSurface --------------------------------------------------------------------------------------

CSSurface::~CSSurface() { CSSurface::Release(); }

// System memory makes Invalidate skip this surface and sends Fill down the locking path.
HRESULT CSSurface::Create(CGraphics* graphics, UINT width, UINT height, D3DFORMAT format) {
    if (!graphics) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const HRESULT hr = CSurface::Create(graphics->GetDevice(), width, height, ResolveSurfaceFormat(format, graphics),
                                        D3DPOOL_SYSTEMMEM, false, false);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return hr;
}

void CSSurface::Release() {
    CObjectLockGuard guard(lock_);
    CSurface::Release();
}

// ---- CVSurface --------------------------------------------------------------------------------------

CVSurface::~CVSurface() { CVSurface::Release(); }

HRESULT CVSurface::Create(CGraphics* graphics, UINT width, UINT height, D3DFORMAT format, bool renderTarget,
                          bool lockable, const char*) {
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const D3DFORMAT resolved = ResolveSurfaceFormat(format, graphics);
    CObjectLockGuard guard(lock_);
    const HRESULT hr =
        CSurface::Create(graphics->GetDevice(), width, height, resolved, D3DPOOL_DEFAULT, renderTarget, lockable);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    // Set after the base Create, which begins with a Release; CVSurface::Release wipes these
    // fields, so setting them earlier could lose them.
    owner_ = graphics;
    released_ = false;
    releaseRequested_ = false;
    // Keeps the format as requested, not as resolved, so that a reset can resolve it afresh.
    requestedFormat_ = format;
    return hr;
}

// With owner_ cleared, the lost and reset handlers have nothing to act on.
void CVSurface::Release() {
    CObjectLockGuard guard(lock_);
    owner_ = nullptr;
    released_ = false;
    releaseRequested_ = false;
    requestedFormat_ = D3DFMT_UNKNOWN;
    CSurface::Release();
}

// Has to run before the device is reset. A surface given up through ReleaseForUpdate has no COM
// object left to drop.
bool CVSurface::OnLostDevice() {
    CObjectLockGuard guard(lock_);
    if (owner_ && !released_) Invalidate(owner_->GetDevice());
    return true;
}

bool CVSurface::OnResetDevice() {
    CObjectLockGuard guard(lock_);
    if (!owner_) return true;
    // Must precede RestoreContents, which creates from format_. A surface requested as
    // D3DFMT_UNKNOWN thus follows the back buffer: if that changes from X8R8G8B8 to R5G6B5, so
    // does the surface.
    format_ = ResolveSurfaceFormat(requestedFormat_, owner_);
    if (released_) return true;
    const HRESULT hr = RestoreContents();
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return false;
    }
    return true;
}

// The former pixels are not brought back: the surface is cleared to transparent black and its
// owner has to draw it again. A failed clear is reported but does not fail the restore.
HRESULT CVSurface::RestoreContents() {
    if (!Restore(owner_->GetDevice())) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // Restore also succeeds when no size is recorded, and then there is no surface to fill.
    if (surface_) {
        const HRESULT hr = Fill(0);
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

// Gives up the COM object while size and owner stay recorded. The released_ flag makes both device
// handlers leave the surface alone until Create or Release clears it; a repeated call does
// nothing.
HRESULT CVSurface::ReleaseForUpdate() {
    CObjectLockGuard guard(lock_);
    if (!released_) {
        ReleaseSurface();
        released_ = true;
        releaseRequested_ = false;
    }
    return S_OK;
}

// ---- CAlphaSurface ----------------------------------------------------------------------------------

CAlphaSurface::~CAlphaSurface() { Free(); }

bool CAlphaSurface::Create(UINT width, UINT height, UINT rowAlignment, bool bottomUp) {
    // The bit test accepts powers of two and also 0, which means rows without padding.
    if (width == 0 || height == 0 || (rowAlignment & (rowAlignment - 1)) != 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Bad arguments are refused before this point and leave the old plane intact; a later failure
    // leaves the object empty.
    Free();
    // Rounds the row up in 64 bits so that a large width cannot wrap: width 10 with alignment 4
    // gives 13 & ~3 = 12.
    const std::uint64_t row =
        rowAlignment == 0 ? width : (static_cast<std::uint64_t>(width) + rowAlignment - 1) & ~(std::uint64_t{rowAlignment} - 1);
    const std::uint64_t bytes = row * height;
    // The pitch is a signed 32-bit number.
    if (row > 0x7FFFFFFFu || bytes > SIZE_MAX) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The bytes start uninitialised, so call Clear or Fill before reading them.
    data_.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(bytes)]);
    if (!data_) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // A negative pitch marks a bottom-up plane; data_ still points to the lowest address, which
    // then holds the last row.
    pitch_ = bottomUp ? -static_cast<INT>(row) : static_cast<INT>(row);
    width_ = width;
    height_ = height;
    return true;
}

bool CAlphaSurface::Clear() {
    if (!data_) return false;
    // Clears the whole allocation, padding included, so row order does not matter and only the
    // size of the pitch counts.
    std::memset(data_.get(), 0, static_cast<std::size_t>(pitch_ < 0 ? -pitch_ : pitch_) * height_);
    return true;
}

// Sets the first row and copies it to the others through the signed pitch, which serves both row
// orders. Padding bytes are left as they were.
bool CAlphaSurface::Fill(BYTE value) {
    if (!data_) return false;
    BYTE* first = GetLockedFirstRow(*this);
    std::memset(first, value, width_);
    for (UINT y = 1; y < height_; ++y) std::memcpy(first + static_cast<std::ptrdiff_t>(y) * pitch_, first, width_);
    return true;
}

void CAlphaSurface::Free() {
    data_.reset();
    width_ = 0;
    height_ = 0;
    pitch_ = 0;
}

// In a bottom-up plane the first row lies highest in memory: with height 4 and pitch -16 it starts
// at offset 48, and adding the pitch three times reaches offset 0. An empty plane has pitch 0 and
// returns its null data pointer.
BYTE* GetLockedFirstRow(const CAlphaSurface& plane) {
    const INT pitch = plane.GetPitch();
    if (pitch >= 0) return plane.GetData();
    return plane.GetData() + static_cast<std::size_t>(-pitch) * (plane.GetHeight() - 1);
}

// ---- CDIBSurface ------------------------------------------------------------------------------------

CDIBSurface::~CDIBSurface() { Release(); }

void CDIBSurface::Release() {
    if (dc_) {
        // GDI does not delete a bitmap that is still selected into a device context, so the
        // previous object goes back in before the context and then the bitmap are deleted.
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
        dc_ = nullptr;
        previous_ = nullptr;
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    // Only cleared here, not freed, so pointers taken from it earlier must not be used after
    // Release.
    bits_ = nullptr;
    width_ = 0;
    height_ = 0;
}
