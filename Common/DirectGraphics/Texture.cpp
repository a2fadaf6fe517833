/*
 * Keeps a Direct3D texture together with the description needed to build it again: edge_, format_,
 * levels_, usage_ and pool_ outlive texture_ when a device reset or a temporary release drops it.
 * Pixels are written into a system-memory copy through LockRect, AttachSurface links that copy to
 * a video texture, and UpdateFromSurface uploads it with UpdateTexture. RestoreContents is the
 * common way back after both kinds of loss: it recreates the texture, then uploads the attached
 * copy or clears to zero. Methods call one another while holding lock_, so the same thread must be
 * able to take it repeatedly.
 */
#include "Common/DirectGraphics/Texture.h"

#include "Common/DirectGraphics/DeviceNames.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/VFS.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

#include <d3dx9.h>

namespace {
// Passed to the lock_ of each CTexture by the constructor, so system and video textures belong to
// one family.
SLockFamily g_TextureLocks;
// LockRect refuses to go on once lockCount_ has passed this bound, long before the DWORD could
// wrap to 0 and make IsLocked report false.
constexpr DWORD kMaxLockCount = 0x10000000;

// D3DX calls this for each texel; the position and texel size are ignored because the colour is
// uniform. The data pointer is the D3DXVECTOR4 on the stack of Fill, which stays alive for the
// whole D3DXFillTexture call.
void FillColor(D3DXVECTOR4* out, const D3DXVECTOR2*, const D3DXVECTOR2*, void* data) {
    *out = *static_cast<const D3DXVECTOR4*>(data);
}
}  // namespace

// The wrapper is used only for the two placeholder values; a concrete format comes back unchanged.
D3DFORMAT ResolveTextureFormat(D3DFORMAT format, CGraphics* graphics) {
    if (format == D3DFMT_UNKNOWN) return graphics->GetDefaultTextureFormat();
    if (format == kFormatBackBuffer) return graphics->GetBackBufferFormat();
    return format;
}

// ---- CTexture ---------------------------------------------------------------------------------------

CTexture::CTexture() : lock_(g_TextureLocks) { SetName(""); }

// The qualified call names the version that runs. Derived destructors run their own Release first,
// so this one must cope with a texture that is already released and fields that are already zero.
CTexture::~CTexture() { CTexture::Release(); }

void CTexture::ReleaseTexture() { SafeRelease(&texture_); }

// Unlike ReleaseTexture, this also forgets the description. With edge_ at 0, Invalidate and
// Restore treat the object as never created and do nothing.
void CTexture::Release() {
    CObjectLockGuard guard(lock_);
    ReleaseTexture();
    edge_ = 0;
    format_ = D3DFMT_UNKNOWN;
    levels_ = 0;
    usage_ = 0;
    pool_ = D3DPOOL_DEFAULT;
    lockCount_ = 0;
    lock_.Close();
}

bool CTexture::Invalidate(IDirect3DDevice9*) {
    CObjectLockGuard guard(lock_);
    // Direct3D refuses to reset a device while default-pool resources exist; system-memory
    // textures survive and are kept. The description stays, so Restore can build the same texture
    // again.
    if (edge_ != 0 && pool_ == D3DPOOL_DEFAULT) ReleaseTexture();
    return true;
}

bool CTexture::Restore(IDirect3DDevice9* device) {
    // Nothing was ever created, or the texture is still there: both count as success.
    if (edge_ == 0 || texture_) return true;
    // On failure the stored description is untouched and texture_ stays null, so a later call can
    // try again.
    const HRESULT hr = CreateD3DTexture(device, edge_, levels_, usage_, format_, pool_);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return false;
    }
    return true;
}

HRESULT CTexture::Create(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool) {
    if (!device) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // This is a virtual call: on a CVTexture it also clears owner_, the requested format and the
    // attachment, and on a CSTexture it cuts the link to its user. Derived Create methods must
    // therefore set their own fields after this method returns.
    Release();
    HRESULT hr = lock_.Open();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    CObjectLockGuard guard(lock_);
    hr = CreateD3DTexture(device, edge, levels, usage, format, pool);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CTexture::CreateD3DTexture(IDirect3DDevice9* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                   D3DPOOL pool) {
    HRESULT hr = device->CreateTexture(edge, edge, levels, usage, format, pool, &texture_, nullptr);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        Trace(TQ_HERE, kLogError, "w=%u, h=%u, lv=%u, us=0x%08x, f=%u(%s), p=%u(%s)", edge, edge, levels,
              static_cast<unsigned>(usage), static_cast<unsigned>(format), GetD3DFormatName(format),
              static_cast<unsigned>(pool), GetPoolName(pool));
        return hr;
    }
    D3DSURFACE_DESC desc{};
    hr = GetLevelDesc(&desc);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Edge and format are read back from level 0, while levels_ keeps the argument as passed. A
    // request of 0, which means a full mip chain, is thus repeated as 0 by Restore.
    edge_ = desc.Width;
    format_ = desc.Format;
    levels_ = levels;
    usage_ = usage;
    pool_ = pool;
    lockCount_ = 0;
    return S_OK;
}

HRESULT CTexture::LockRect(UINT level, const RECT* rect, DWORD flags, void** bits, INT* pitch) {
    CObjectLockGuard guard(lock_);
    if (!bits || !pitch) return TraceHr(E_POINTER, TQ_HERE, kLogError, "error");
    if (!texture_ || lockCount_ > kMaxLockCount) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    D3DLOCKED_RECT locked{};
    const HRESULT hr = texture_->LockRect(level, &locked, rect, flags);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    *bits = locked.pBits;
    *pitch = locked.Pitch;
    // Counted only after a successful lock, and over all levels together: locking levels 0 and 1
    // gives 2, and IsLocked stays true until both are unlocked. UpdateFromSurface relies on this
    // to refuse an upload during a lock.
    ++lockCount_;
    return hr;
}

HRESULT CTexture::UnlockRect(UINT level) {
    CObjectLockGuard guard(lock_);
    if (!texture_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const HRESULT hr = texture_->UnlockRect(level);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // The test keeps an unmatched unlock from wrapping the count from 0 to 0xFFFFFFFF.
    if (lockCount_ > 0) --lockCount_;
    return hr;
}

// A null rect marks the whole texture. The marks matter for system copies, because UpdateTexture
// transfers only the dirty parts of its source.
HRESULT CTexture::AddDirtyRect(const RECT* rect) {
    CObjectLockGuard guard(lock_);
    if (!texture_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const HRESULT hr = texture_->AddDirtyRect(rect);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

HRESULT CTexture::GetLevelDesc(D3DSURFACE_DESC* desc) {
    CObjectLockGuard guard(lock_);
    if (!desc) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (!texture_) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    // Only level 0 is described, whatever the number of levels.
    const HRESULT hr = texture_->GetLevelDesc(0, desc);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

HRESULT CTexture::Fill(float red, float green, float blue, float alpha) {
    CObjectLockGuard guard(lock_);
    D3DXVECTOR4 color(red, green, blue, alpha);
    const HRESULT hr = D3DXFillTexture(texture_, FillColor, &color);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return hr;
}

HRESULT CTexture::FillARGB(D3DCOLOR argb) {
    // Scales a byte to 0..1. For 0x80FF0000 the shift by 16 gives 255 and red 1.0, the shift by 24
    // gives 128 and alpha of about 0.502, and green and blue are 0.
    auto channel = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; };
    return Fill(channel(16), channel(8), channel(0), channel(24));
}

// ---- CSTexture --------------------------------------------------------------------------------------

CSTexture::~CSTexture() { CSTexture::Release(); }

HRESULT CSTexture::Create(CGraphics* graphics, UINT edge, D3DFORMAT format) {
    if (!graphics) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (format == D3DFMT_UNKNOWN) format = graphics->GetDefaultTextureFormat();
    // The base Create releases first, which detaches this copy from its video texture; after a
    // second Create it has to be attached again.
    const HRESULT hr = CTexture::Create(graphics->GetDevice(), edge, 1, 0, format, D3DPOOL_SYSTEMMEM);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return hr;
}

void CSTexture::Release() {
    CObjectLockGuard guard(lock_);
    // DetachSurface also sets user_ back to null through the attached pointer. Without it the
    // video texture would keep a pointer to a copy that is released or destroyed.
    if (user_) user_->DetachSurface();
    CTexture::Release();
}

HRESULT CSTexture::LockRectChecked(UINT level, const RECT* rect, DWORD flags, void** bits, INT* pitch) {
    CObjectLockGuard guard(lock_);
    // A copy with no user can be locked from any thread; an attached one only from the thread of
    // its user's device wrapper.
    if (user_ && !user_->IsOwnerDeviceUsable()) return TraceHr(D3DERR_INVALIDCALL, TQ_HERE, kLogError, "error");
    const HRESULT hr = LockRect(level, rect, flags, bits, pitch);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return hr;
}

// ---- CVTexture --------------------------------------------------------------------------------------

CVTexture::~CVTexture() { CVTexture::Release(); }

HRESULT CVTexture::Create(CGraphics* graphics, UINT edge, UINT levels, D3DFORMAT format, bool renderTarget,
                          const char*) {
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const D3DFORMAT resolved = ResolveTextureFormat(format, graphics);
    CObjectLockGuard guard(lock_);
    DetachSurface();
    // Holds the caller's count, before the mipmap setting can reduce it to 1.
    requestedLevels_ = levels;
    DWORD usage = renderTarget ? D3DUSAGE_RENDERTARGET : 0;
    // With mipmaps disabled each texture gets one level. Otherwise a count of 1 stays plain, while
    // 0 or 4, say, adds automatic generation, so that an upload need only supply level 0.
    if (graphics->IsMipmapDisabled())
        levels = 1;
    else if (levels != 1)
        usage |= D3DUSAGE_AUTOGENMIPMAP;
    const HRESULT hr = CTexture::Create(graphics->GetDevice(), edge, levels, usage, resolved, D3DPOOL_DEFAULT);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    // Set only now because the Release inside CTexture::Create has just cleared these fields. The
    // unresolved format is stored so that OnResetDevice can resolve it afresh.
    owner_ = graphics;
    released_ = false;
    releaseRequested_ = false;
    requestedFormat_ = format;
    return hr;
}

void CVTexture::Release() {
    CObjectLockGuard guard(lock_);
    owner_ = nullptr;
    released_ = false;
    releaseRequested_ = false;
    requestedFormat_ = D3DFMT_UNKNOWN;
    DetachSurface();
    CTexture::Release();
}

bool CVTexture::OnLostDevice() {
    CObjectLockGuard guard(lock_);
    // A texture already given up by ReleaseForUpdate has nothing to drop. The attachment is kept
    // as the source for refilling after the reset.
    if (owner_ && !released_) Invalidate(owner_->GetDevice());
    return true;
}

bool CVTexture::OnResetDevice() {
    CObjectLockGuard guard(lock_);
    if (!owner_) return true;
    // The back-buffer format may differ after the reset, and Restore builds from format_. This is
    // done even for a released texture, so that a later EndUpdate uses the new format.
    format_ = ResolveTextureFormat(requestedFormat_, owner_);
    if (released_) return true;
    const HRESULT hr = RestoreContents();
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return false;
    }
    return true;
}

HRESULT CVTexture::AttachSurface(CSTexture* source) {
    CObjectLockGuard guard(lock_);
    if (!source || !source->GetD3DObject()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Tests edge_ and not texture_, so a copy can be attached while the video memory is
    // temporarily released.
    if (edge_ == 0) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    // UpdateTexture does not convert formats, so they must match; a smaller copy passes, a larger
    // one does not.
    if (edge_ < source->GetWidth() || format_ != source->GetFormat())
        return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    DetachSurface();
    // A copy feeds one video texture only: leave its previous one without a dangling source.
    if (source->user_ && source->user_ != this) source->user_->DetachSurface();
    // Makes the next upload take the whole copy, whatever was uploaded from it before.
    source->GetD3DObject()->AddDirtyRect(nullptr);
    attached_ = source;
    source->user_ = this;
    return S_OK;
}

// Clears both ends of the link. The pointers hold no reference, so neither texture keeps the other
// alive, and the Release of either one must come through here.
void CVTexture::DetachSurface() {
    if (attached_) attached_->user_ = nullptr;
    attached_ = nullptr;
}

// The source and owner_ must be non-null and the call must be on the wrapper's thread;
// UpdateFromTextureChecked and UpdateFromSurface test this first.
HRESULT CVTexture::UpdateFromTexture(CSTexture* source) {
    if (edge_ < source->GetWidth()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const LONG edge = static_cast<LONG>(source->GetWidth());
    const RECT whole{0, 0, edge, edge};
    if (texture_) texture_->AddDirtyRect(&whole);
    // UpdateTexture skips clean regions, so the full source is marked to force a complete copy.
    source->GetD3DObject()->AddDirtyRect(nullptr);
    const HRESULT hr = owner_->GetDevice()->UpdateTexture(source->GetD3DObject(), texture_);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    texture_->AddDirtyRect(nullptr);
    return S_OK;
}

HRESULT CVTexture::UpdateFromTextureChecked(CSTexture* source) {
    CObjectLockGuard guard(lock_);
    if (!source || !source->GetD3DObject()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // S_FALSE is a success code: a caller must compare with S_OK to know that the upload took
    // place.
    if (!owner_ || !owner_->IsOwnerThread()) return TraceHr(S_FALSE, TQ_HERE, kLogError, "error");
    return UpdateFromTexture(source);
}

HRESULT CVTexture::UpdateFromSurface(bool markDirty) {
    CObjectLockGuard guard(lock_);
    // With no texture or no attached copy there is nothing to upload, which is reported as S_FALSE
    // without a trace.
    if (!texture_ || !attached_) return S_FALSE;
    if (!attached_->GetD3DObject()) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    if (!owner_ || !owner_->IsOwnerThread() || IsLocked() || attached_->IsLocked())
        return TraceHr(S_FALSE, TQ_HERE, kLogError, "error");
    if (markDirty) attached_->GetD3DObject()->AddDirtyRect(nullptr);
    const HRESULT hr = UpdateFromTexture(attached_);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

HRESULT CVTexture::RestoreContents() {
    CObjectLockGuard guard(lock_);
    if (!owner_ || !Restore(owner_->GetDevice())) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    HRESULT hr = S_OK;
    if (attached_) {
        // A recreated texture has undefined contents, so it is refilled from the copy or, without
        // one, cleared to transparent black.
        hr = UpdateFromSurface(true);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    } else if (texture_) {
        hr = Fill(0, 0, 0, 0);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

HRESULT CVTexture::BeginUpdate() {
    CObjectLockGuard guard(lock_);
    if (!owner_) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    if (released_) return S_FALSE;
    // Only records the request and flags the wrapper; the texture stays usable until
    // ReleaseForUpdate runs.
    releaseRequested_ = true;
    owner_->SetReleasePending(true);
    return S_OK;
}

HRESULT CVTexture::EndUpdate() {
    CObjectLockGuard guard(lock_);
    if (!released_) return S_OK;
    const HRESULT hr = RestoreContents();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Cleared only after the contents are back. After a failure released_ stays true, so EndUpdate
    // can be called again.
    released_ = false;
    releaseRequested_ = false;
    return S_OK;
}

HRESULT CVTexture::ReleaseForUpdate() {
    CObjectLockGuard guard(lock_);
    if (!released_) {
        // Drops the Direct3D object alone; the description and attachment remain for EndUpdate.
        // From here released_ makes the lost-device and reset handlers leave this texture alone.
        ReleaseTexture();
        released_ = true;
        releaseRequested_ = false;
    }
    return S_OK;
}

bool CVTexture::IsOwnerDeviceUsable() {
    CObjectLockGuard guard(lock_);
    // Checks only for an owner and the calling thread, not whether the device is lost.
    return owner_ && owner_->IsOwnerThread();
}

// ---- CVideoMemRes -----------------------------------------------------------------------------------

CVideoMemRes::~CVideoMemRes() {
    if (owner_) owner_->RemoveResource(this);
    owner_ = nullptr;
}
