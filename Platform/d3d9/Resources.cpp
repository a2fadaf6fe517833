// Surfaces, textures and buffers of the software device.
#include "Platform/d3d9/DeviceImpl.h"
#include "Platform/d3d9/NextTextureOverwritten.h"
#include "Platform/d3d9/SurfaceOps.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace tqd3d {

namespace {
// counts_ packs two counters into one 64-bit atomic: public references in the low 32 bits,
// bindings in the high 32. One atomic step changes either counter and sees both, so the thread
// that brings the whole value to zero is known without a lock.
constexpr std::uint64_t kPublicMask = 0xFFFFFFFFu;
// One counter feeds the versions of all surfaces. It is incremented before it is read, so versions
// start at 1, and two surfaces do not get the same number from it.
std::atomic<std::uint64_t> g_generation{0};
constexpr std::uint64_t kOneBinding = std::uint64_t{1} << 32;
}  // namespace

// The device is referenced once for a child's whole public count, when that count leaves 0, and
// not once per reference. A child kept alive by bindings alone takes the device reference again
// when it is handed out anew.
ULONG ChildBase::AddPublic() {
    const std::uint64_t before = counts_.fetch_add(1);
    if ((before & kPublicMask) == 0) device_->AddRef();
    return static_cast<ULONG>((before + 1) & kPublicMask);
}

ULONG ChildBase::ReleasePublic() {
    // Copied out first because Destroy may delete this object, and the device must still be told
    // afterwards.
    DeviceImpl* device = device_;
    const std::uint64_t now = counts_.fetch_sub(1) - 1;
    if ((now & kPublicMask) == 0) {
        // With one binding and one public reference the value is 0x100000001. The subtraction
        // leaves 0x100000000, so the public part is zero and the device is told, but the object
        // stays until its binding goes too.
        if (now == 0) Destroy();
        device->ChildPublicReleased();
    }
    return static_cast<ULONG>(now & kPublicMask);
}

void ChildBase::AddBinding() { counts_.fetch_add(kOneBinding); }

void ChildBase::ReleaseBinding() {
    // fetch_sub returns the value before the subtraction, so equality with kOneBinding means this
    // was the last binding and no public reference was left. ChildPublicReleased is not called
    // here because the public count did not change.
    if (counts_.fetch_sub(kOneBinding) == kOneBinding) Destroy();
}

// The caller receives a counted device pointer and has to release it.
HRESULT ChildBase::DeviceOut(IDirect3DDevice9** out) const {
    if (!out) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *out = device_;
    return D3D_OK;
}

namespace {

bool SameIid(REFIID a, REFIID b) { return a == b; }

// Rectangle rules shared by every lock and copy: inside the surface and not empty.
bool RectInside(const RECT& r, int width, int height) {
    // Right and bottom are exclusive, so a 640 wide surface accepts right = 640. Since left is at
    // least 0 and less than right, negative right edges are refused as well.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width && r.bottom <= height;
}

// LockRect refuses flags outside this set. D3DLOCK_NOOVERWRITE is absent, although the buffers'
// DoLock accepts it.
constexpr DWORD kSurfaceLockFlags =
    D3DLOCK_READONLY | D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK | D3DLOCK_DONOTWAIT | D3DLOCK_NO_DIRTY_UPDATE;

}  // namespace

// ---- surfaces ----

namespace {

// Whether every 32-bit pixel of `r` has alpha 255.
bool AlphaOpaque(SurfaceImpl& s, const RECT& r) {
    // The colour bits start at 0 and an AND cannot set them, so the value stays exactly 0xFF000000
    // while all pixels are opaque. One pixel of 0x80FFFFFF turns it into 0x80000000, and the scan
    // ends after that row.
    std::uint32_t all = 0xFF000000u;
    for (LONG y = r.top; y < r.bottom && all == 0xFF000000u; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(s.ReadRow(static_cast<int>(y)));
        for (LONG x = r.left; x < r.right; ++x) all &= row[x];
    }
    return (all & 0xFF000000u) == 0xFF000000u;
}

}  // namespace

// Back buffers and automatic depth surfaces start with no public reference, as the device owns
// them; other kinds start with one. identity_ keeps the first version number, while version_ moves
// on with each Touch.
SurfaceImpl::SurfaceImpl(DeviceImpl* device, SurfaceKind kind, const D3DSURFACE_DESC& desc, TextureImpl* container,
                         UINT level, bool lockable)
    : ChildBase(device, kind == SurfaceKind::BackBuffer || kind == SurfaceKind::AutoDepth ? 0 : 1),
      kind_(kind), desc_(desc), container_(container), level_(level), lockable_(lockable), version_(++g_generation),
      identity_(version_) {
    const UINT bpp = BytesPerPixel(desc.Format);
    // Rows are rounded up to a multiple of 4 bytes: 5 pixels of 2 bytes give 10, plus 3 is 13, and
    // masking leaves 12.
    pitch_ = static_cast<int>((desc.Width * bpp + 3) & ~3u);
    const std::size_t bytes = static_cast<std::size_t>(pitch_) * desc.Height;
    OverwrittenRows overwritten;
    UINT w = 0, h = 0;
    // The conditions run from left to right, so Take is called just for level 0 of a texture that
    // is not a render target. Other surfaces leave a waiting announcement alone.
    const bool promised = kind == SurfaceKind::TextureLevel && level == 0 && !(desc.Usage & D3DUSAGE_RENDERTARGET) &&
                          NextTextureOverwritten::Take(desc.Format, &w, &h);
    // The announced size is cut to this surface's own, so the described rows stay inside its
    // memory.
    if (promised)
        overwritten = {std::size_t{std::min(w, desc.Width)} * bpp, static_cast<std::size_t>(pitch_),
                       std::min(h, desc.Height)};
    pixels_ = std::make_shared<PixelMemory>(bytes, PixelMemory::PagesFor(bytes), promised ? &overwritten : nullptr,
                                            LargePages());
    // bits_ is a copy of pixels_->Data() and must be set again wherever pixels_ is replaced, as
    // Own, OwnBits and ShareContents do.
    bits_ = pixels_->Data();
}

// A DC that was not given back is released here. Texture levels are not reported to the device,
// since the texture reports itself.
SurfaceImpl::~SurfaceImpl() {
    if (dc_) SurfaceDCRelease(dc_);
    if (!container_ && kind_ != SurfaceKind::BackBuffer && kind_ != SurfaceKind::AutoDepth) Device()->ChildDestroyed(this);
}

void SurfaceImpl::Destroy() {
    // The device deletes its own surfaces, and a texture its levels.
    if (container_ || kind_ == SurfaceKind::BackBuffer || kind_ == SurfaceKind::AutoDepth) return;
    // Reached with both counters at zero, for standalone surfaces. Callers must not touch the
    // object after this.
    delete this;
}

// Must follow every change of the pixels: the alpha answers and the converted view are cached
// against version_ and would otherwise be served stale.
void SurfaceImpl::Touch() { version_ = ++g_generation; }

void SurfaceImpl::PrepareAccess() { Device()->BeforeOutsideAccess(this); }

void SurfaceImpl::ApplyPendingClear() {
    if (!clearPending_) return;
    // The flag is lowered before Bits() is called, so a nested call would return at once instead
    // of clearing again.
    clearPending_ = false;
    auto* z = reinterpret_cast<std::uint16_t*>(Bits());
    // The fill runs over row padding too, as one block of 16-bit values: a width of 5 has a pitch
    // of 12 bytes, so 6 values per row are written.
    std::fill_n(z, static_cast<std::size_t>(pitch_ / 2) * desc_.Height, clearValue_);
}

void SurfaceImpl::Own() {
    // Other owners may be surfaces or pending copies. If they have all let go, the memory is
    // already private and nothing is cloned.
    if (pixels_.use_count() > 1) {
        pixels_ = pixels_->Clone();
        bits_ = pixels_->Data();
    }
    shared_ = false;
}

// Records the copy instead of making it, holding the source's memory through a shared pointer. The
// rectangle lies at the same coordinates in source and destination. An earlier copy that is not
// wholly covered has to be made first, as one record is all that fits.
void SurfaceImpl::TakePendingCopy(SurfaceImpl& source, const RECT& r) {
    // An earlier copy that this one overwrites whole is never made.
    if (pendingCopy_ && !(r.left <= pendingCopy_->rect.left && r.top <= pendingCopy_->rect.top &&
                          r.right >= pendingCopy_->rect.right && r.bottom >= pendingCopy_->rect.bottom))
        ApplyPendingCopy();
    source.ReadBits();
    pendingCopy_ = std::make_unique<PendingCopy>(PendingCopy{source.pixels_, source.pitch_, r});
    // Marks the source so that its next write, through OwnBits, moves to other memory. The pending
    // copy therefore keeps the pixels as they were at this call.
    source.shared_ = true;
    // The contents count as changed from now on, even though no byte has moved yet.
    Touch();
}

// Needs a pending copy; the callers check for one. It is moved out of the member first, so the
// surface no longer has one while its rows are being written.
void SurfaceImpl::ApplyPendingCopy() {
    const std::unique_ptr<PendingCopy> copy = std::move(pendingCopy_);
    const std::size_t bpp = BytesPerPixel(desc_.Format);
    const std::size_t bytes = static_cast<std::size_t>(copy->rect.right - copy->rect.left) * bpp;
    for (LONG y = copy->rect.top; y < copy->rect.bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(copy->rect.left) * bpp;
        // Source and destination use their own pitches but the same offset: with 4-byte pixels and
        // columns 10 to 20, 40 bytes are copied at byte 40 of each row.
        std::memcpy(Row(static_cast<int>(y)) + at, copy->pixels->Data() + static_cast<std::size_t>(y) * copy->pitch + at,
                    bytes);
    }
}

// Lets a draw read the copy's source without making the copy. Texels outside the pending rectangle
// are the source's and not this surface's, so the caller must stay inside it. The division by 4
// presumes 32-bit pixels.
const std::uint32_t* SurfaceImpl::PendingCopyView(int* pitchInPixels) {
    if (!pendingCopy_) return ArgbView(pitchInPixels);
    *pitchInPixels = pendingCopy_->pitch / 4;
    return reinterpret_cast<const std::uint32_t*>(pendingCopy_->pixels->Data());
}

// Gives the surface memory of its own before a write. With `overwritten` the caller promises to
// replace all the pixels, so a pending copy is dropped instead of made, and shared memory is
// replaced by a new block instead of cloned.
void SurfaceImpl::OwnBits(bool overwritten) {
    if (pendingCopy_) {
        if (overwritten)
            pendingCopy_.reset();
        else
            ApplyPendingCopy();
    }
    if (!shared_) return;
    if (overwritten && pixels_.use_count() > 1) {
        const std::size_t rowBytes = static_cast<std::size_t>(Width()) * BytesPerPixel(desc_.Format);
        const OverwrittenRows rows{rowBytes, static_cast<std::size_t>(pitch_), desc_.Height};
        pixels_ = std::make_shared<PixelMemory>(pixels_->Size(), PixelMemory::PagesFor(pixels_->Size()), &rows,
                                                LargePages());
        bits_ = pixels_->Data();
    }
    // After the replacement above there is a single owner, so this merely clears shared_;
    // otherwise it clones what is still shared.
    Own();
}

// Tests the stored alpha bytes even for X8R8G8B8, where OpaqueTexels can answer from the format.
// The scan runs once per version.
bool SurfaceImpl::AlphaBytesOpaque() {
    if (desc_.Format != D3DFMT_A8R8G8B8 && desc_.Format != D3DFMT_X8R8G8B8) return false;
    if (alphaVersion_ != version_) {
        alphaOpaque_ = AlphaOpaque(*this, RECT{0, 0, Width(), Height()});
        alphaVersion_ = version_;
    }
    return alphaOpaque_;
}

bool SurfaceImpl::CanShareContents(const SurfaceImpl& other) const {
    // Only surfaces the rasteriser never draws into: its band threads write rows without a lock.
    auto plain = [](const SurfaceImpl& s) {
        // Format, size and pitch must also match, because sharing swaps the whole memory block and
        // each surface goes on addressing it with its own pitch.
        return (s.kind_ == SurfaceKind::TextureLevel || s.kind_ == SurfaceKind::Plain) &&
               !(s.desc_.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && !IsDepthFormat(s.Format()) &&
               !s.Busy();
    };
    return this != &other && plain(*this) && plain(other) && Format() == other.Format() &&
           Width() == other.Width() && Height() == other.Height() && pitch_ == other.pitch_;
}

// Copy on write: both surfaces point at one block until either is written. This surface's pending
// copy is dropped because its whole contents are replaced.
void SurfaceImpl::ShareContents(SurfaceImpl& source) {
    source.ReadBits();
    pendingCopy_.reset();
    pixels_ = source.pixels_;
    bits_ = pixels_->Data();
    // Both sides need the flag, since OwnBits returns early without it and a write to either would
    // then show in the other.
    shared_ = source.shared_ = true;
    Touch();
}

// Bindings of a level are counted on its texture, which keeps the texture, and so the level,
// alive.
ChildBase& SurfaceImpl::Binding() { return container_ ? container_->Binding() : *this; }

HRESULT SurfaceImpl::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (SameIid(riid, IID_IUnknown) || SameIid(riid, IID_IDirect3DResource9) || SameIid(riid, IID_IDirect3DSurface9)) {
        AddRef();
        *object = static_cast<IDirect3DSurface9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// A texture level has no reference count of its own in use: references go to the texture, and the
// returned number is the texture's.
ULONG SurfaceImpl::AddRef() { return container_ ? container_->AddRef() : AddPublic(); }
ULONG SurfaceImpl::Release() { return container_ ? container_->Release() : ReleasePublic(); }

HRESULT SurfaceImpl::GetDevice(IDirect3DDevice9** device) { return DeviceOut(device); }

DWORD SurfaceImpl::SetPriority(DWORD priority) {
    const DWORD old = priority_;
    priority_ = priority;
    return old;
}
DWORD SurfaceImpl::GetPriority() { return priority_; }

// A level answers with its texture and a standalone surface with the device; QueryInterface adds
// the reference that the caller must release.
HRESULT SurfaceImpl::GetContainer(REFIID riid, void** container) {
    if (!container) return D3DERR_INVALIDCALL;
    if (container_) return container_->QueryInterface(riid, container);
    return Device()->QueryInterface(riid, container);
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    std::lock_guard lock(Device()->Mutex());
    if (HRESULT hr = TakeInjectedFailure(Call::LockRect); FAILED(hr)) return hr;
    if (!lockedRect) return D3DERR_INVALIDCALL;
    // Cleared before the remaining checks, so a refused lock leaves a null pointer and a zero
    // pitch.
    lockedRect->pBits = nullptr;
    lockedRect->Pitch = 0;
    if (!lockable_ || Busy() || (flags & ~kSurfaceLockFlags) != 0) return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_READONLY)) return D3DERR_INVALIDCALL;
    // Discarding is allowed for dynamic surfaces, render targets and back buffers.
    if ((flags & D3DLOCK_DISCARD) && !(desc_.Usage & (D3DUSAGE_DYNAMIC | D3DUSAGE_RENDERTARGET)) &&
        kind_ != SurfaceKind::BackBuffer)
        return D3DERR_INVALIDCALL;
    RECT whole{0, 0, Width(), Height()};
    const RECT r = rect ? *rect : whole;
    if (!RectInside(r, Width(), Height())) return D3DERR_INVALIDCALL;
    PrepareAccess();
    locked_ = true;
    // Remembered for UnlockRect, which leaves the version and the mip levels alone after a
    // read-only lock.
    lockedReadOnly_ = (flags & D3DLOCK_READONLY) != 0;
    const UINT bpp = BytesPerPixel(desc_.Format);
    if (lockedReadOnly_) ReadBits();
    std::uint8_t* bits = lockedReadOnly_ ? bits_ : Bits();
    lockedRect->Pitch = pitch_;
    // With 4-byte pixels and a pitch of 2560, a rectangle starting at column 10, row 2 begins at
    // byte 2 * 2560 + 40 = 5160.
    lockedRect->pBits = bits + static_cast<std::size_t>(r.top) * pitch_ + static_cast<std::size_t>(r.left) * bpp;
    // A null rectangle is passed on as it is and marks the whole texture dirty.
    if (container_ && level_ == 0 && !lockedReadOnly_ && !(flags & D3DLOCK_NO_DIRTY_UPDATE))
        container_->MarkDirty(rect);
    return D3D_OK;
}

HRESULT SurfaceImpl::UnlockRect() {
    std::lock_guard lock(Device()->Mutex());
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    if (!lockedReadOnly_) {
        Touch();
        // RegenerateMipsIfAuto can take the device mutex again on this thread, so that mutex has
        // to allow recursive locking. Touch comes first, so level 0 already has its new version
        // when the smaller levels are built.
        if (container_ && level_ == 0) container_->RegenerateMipsIfAuto();
    }
    return D3D_OK;
}

HRESULT SurfaceImpl::GetDC(HDC* dc) {
    std::lock_guard lock(Device()->Mutex());
    if (HRESULT hr = TakeInjectedFailure(Call::GetDC); FAILED(hr)) return hr;
    if (!dc) return D3DERR_INVALIDCALL;
    *dc = nullptr;
    const D3DFORMAT f = desc_.Format;
    if (Busy() || !(f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8))
        return D3DERR_INVALIDCALL;
    PrepareAccess();
    dc_ = SurfaceDCAcquire(Bits(), pitch_, Width(), Height(), f);
    if (!dc_) return D3DERR_INVALIDCALL;
    *dc = dc_;
    return D3D_OK;
}

HRESULT SurfaceImpl::ReleaseDC(HDC dc) {
    std::lock_guard lock(Device()->Mutex());
    // Just the DC handed out by GetDC is accepted. Null is refused, also when none is out.
    if (!dc_ || dc != dc_) return D3DERR_INVALIDCALL;
    SurfaceDCRelease(dc_);
    dc_ = nullptr;
    // What was drawn through the DC is unknown, so the contents are taken as changed.
    Touch();
    return D3D_OK;
}

bool SurfaceImpl::OpaqueTexels() {
    if (AlphaForce()) return true;
    if (desc_.Format != D3DFMT_A8R8G8B8 || (desc_.Usage & D3DUSAGE_RENDERTARGET)) return false;
    if (opaqueVersion_ != version_) {
        opaque_ = AlphaOpaque(*this, RECT{0, 0, Width(), Height()});
        opaqueVersion_ = version_;
    }
    return opaque_;
}

bool SurfaceImpl::OpaqueTexels(const RECT& r) {
    // A known yes for the whole surface covers every part of it, but a no says nothing about a
    // part, so then the rectangle is examined by itself.
    if (AlphaForce() || (opaqueVersion_ == version_ && opaque_)) return true;
    if (desc_.Format != D3DFMT_A8R8G8B8 || (desc_.Usage & D3DUSAGE_RENDERTARGET)) return false;
    for (const OpaqueRect& e : opaqueRects_)
        if (e.version == version_ && e.rect.left == r.left && e.rect.top == r.top && e.rect.right == r.right &&
            e.rect.bottom == r.bottom)
            return e.opaque;
    // Four answers are kept and replaced in turn, slot 3 being followed by slot 0. Answers from
    // older versions fail the version comparison above and need no clearing.
    OpaqueRect& e = opaqueRects_[nextOpaqueRect_];
    nextOpaqueRect_ = (nextOpaqueRect_ + 1) % 4;
    e = {version_, r, AlphaOpaque(*this, r)};
    return e.opaque;
}

const std::uint32_t* SurfaceImpl::ArgbView(int* pitchInPixels) {
    if (desc_.Format == D3DFMT_A8R8G8B8 || desc_.Format == D3DFMT_X8R8G8B8) {
        *pitchInPixels = pitch_ / 4;
        return reinterpret_cast<const std::uint32_t*>(ReadBits());
    }
    const int w = Width(), h = Height();
    // Other formats are converted into a packed array whose pitch is the width, and not pitch_.
    // The conversion is repeated once the version has moved.
    if (argbCacheVersion_ != version_ || argbCache_.size() != static_cast<std::size_t>(w) * h) {
        argbCache_.resize(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) RowToArgb(desc_.Format, ReadRow(y), argbCache_.data() + static_cast<std::size_t>(y) * w, w);
        argbCacheVersion_ = version_;
    }
    *pitchInPixels = w;
    return argbCache_.data();
}

// ---- textures ----

TextureImpl::TextureImpl(DeviceImpl* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool)
    : ChildBase(device, 1), usage_(usage), format_(format), pool_(pool) {
    UINT w = width, h = height;
    // Levels in the default pool can be locked just when the texture is dynamic.
    const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
    for (UINT i = 0; i < levels; ++i) {
        D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, w, h};
        levels_.push_back(std::make_unique<SurfaceImpl>(device, SurfaceKind::TextureLevel, d, this, i, lockable));
        // Each side halves down to 1 and stays there: 8x2 is followed by 4x1, 2x1 and 1x1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

TextureImpl::~TextureImpl() {
    // The levels go first, while the texture they point to still exists, and then the device is
    // told.
    levels_.clear();
    Device()->ChildDestroyed(this);
}

HRESULT TextureImpl::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (SameIid(riid, IID_IUnknown) || SameIid(riid, IID_IDirect3DResource9) ||
        SameIid(riid, IID_IDirect3DBaseTexture9) || SameIid(riid, IID_IDirect3DTexture9)) {
        AddRef();
        *object = static_cast<IDirect3DTexture9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT TextureImpl::GetDevice(IDirect3DDevice9** device) { return DeviceOut(device); }

DWORD TextureImpl::SetPriority(DWORD priority) {
    const DWORD old = priority_;
    if (pool_ == D3DPOOL_MANAGED) priority_ = priority;
    return old;
}

DWORD TextureImpl::SetLOD(DWORD lodNew) {
    const DWORD old = lod_;
    // Clamped to the last level: with 4 levels, a request for 10 stores 3. Outside the managed
    // pool the request is ignored.
    if (pool_ == D3DPOOL_MANAGED) lod_ = std::min<DWORD>(lodNew, Levels() - 1);
    return old;
}

// A texture that generates its own mips reports one level although it may hold more. The level
// checks below use this count, so the generated levels cannot be locked or fetched.
DWORD TextureImpl::GetLevelCount() { return (usage_ & D3DUSAGE_AUTOGENMIPMAP) ? 1 : Levels(); }

HRESULT TextureImpl::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filterType) {
    if (!(usage_ & D3DUSAGE_AUTOGENMIPMAP)) return D3DERR_INVALIDCALL;
    if (filterType != D3DTEXF_POINT && filterType != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    autoGenFilter_ = filterType;
    return D3D_OK;
}

void TextureImpl::GenerateMipSubLevels() {
    std::lock_guard lock(Device()->Mutex());
    for (auto& l : levels_) l->PrepareAccess();
    // Runs from large to small because each level is built from the one before it.
    for (UINT i = 1; i < Levels(); ++i) BuildMipLevel(*levels_[i - 1], *levels_[i]);
}

void TextureImpl::RegenerateMipsIfAuto() {
    if (usage_ & D3DUSAGE_AUTOGENMIPMAP) GenerateMipSubLevels();
}

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= GetLevelCount() || !desc) return D3DERR_INVALIDCALL;
    return levels_[level]->GetDesc(desc);
}

HRESULT TextureImpl::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= GetLevelCount()) return D3DERR_INVALIDCALL;
    // The reference belongs to the texture, matching SurfaceImpl::Release, which passes a level's
    // release to its container.
    AddRef();
    *surface = levels_[level].get();
    return D3D_OK;
}

HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (level >= GetLevelCount()) {
        if (lockedRect) *lockedRect = {};
        return D3DERR_INVALIDCALL;
    }
    return levels_[level]->LockRect(lockedRect, rect, flags);
}

HRESULT TextureImpl::UnlockRect(UINT level) {
    if (level >= GetLevelCount()) return D3DERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}

HRESULT TextureImpl::AddDirtyRect(const RECT* dirtyRect) {
    std::lock_guard lock(Device()->Mutex());
    if (dirtyRect && !RectInside(*dirtyRect, levels_[0]->Width(), levels_[0]->Height())) return D3DERR_INVALIDCALL;
    MarkDirty(dirtyRect);
    return D3D_OK;
}

// Once the whole texture is dirty, single rectangles add nothing, so the list is emptied and stays
// empty until TakeDirty.
void TextureImpl::MarkDirty(const RECT* rect) {
    if (!rect) {
        dirtyAll_ = true;
        dirty_.clear();
    } else if (!dirtyAll_) {
        dirty_.push_back(*rect);
    }
}

bool TextureImpl::TakeDirty(std::vector<RECT>* out, bool* all) {
    *all = dirtyAll_;
    *out = std::move(dirty_);
    dirty_.clear();
    // Worked out before the flag is lowered; the call hands over the dirty state and resets it, so
    // a second call returns false.
    const bool any = dirtyAll_ || !out->empty();
    dirtyAll_ = false;
    return any;
}

// ---- buffers ----

BufferImpl::BufferImpl(DeviceImpl* device, UINT length, DWORD usage, D3DPOOL pool)
    : ChildBase(device, 1), usage_(usage), pool_(pool), data_(length) {}

HRESULT BufferImpl::DoLock(UINT offset, UINT size, void** data, DWORD flags) {
    std::lock_guard lock(Device()->Mutex());
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    constexpr DWORD allowed = D3DLOCK_READONLY | D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK |
                              D3DLOCK_DONOTWAIT;
    if ((flags & ~allowed) != 0) return D3DERR_INVALIDCALL;
    // Offset 0 with size 0 stands for the whole buffer.
    if (size == 0 && offset == 0) size = Length();
    // Compared by subtraction because a sum could wrap: offset 16 plus size 0xFFFFFFF8 would come
    // to 8 and pass.
    if (offset > Length() || size > Length() - offset) return D3DERR_INVALIDCALL;
    // Locks are counted, so a buffer may be locked several times and needs one unlock for each.
    ++locks_;
    *data = data_.data() + offset;
    return D3D_OK;
}

HRESULT BufferImpl::DoUnlock() {
    std::lock_guard lock(Device()->Mutex());
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    --locks_;
    return D3D_OK;
}

VertexBufferImpl::VertexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : BufferImpl(device, length, usage, pool), fvf_(fvf) {}
// Reported from the derived destructor, before the base part with its data is destroyed.
VertexBufferImpl::~VertexBufferImpl() { Device()->ChildDestroyed(this); }

HRESULT VertexBufferImpl::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (SameIid(riid, IID_IUnknown) || SameIid(riid, IID_IDirect3DResource9) ||
        SameIid(riid, IID_IDirect3DVertexBuffer9)) {
        AddRef();
        *object = static_cast<IDirect3DVertexBuffer9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT VertexBufferImpl::GetDevice(IDirect3DDevice9** device) { return DeviceOut(device); }

HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, Length(), fvf_};
    return D3D_OK;
}

IndexBufferImpl::IndexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : BufferImpl(device, length, usage, pool), format_(format) {}
IndexBufferImpl::~IndexBufferImpl() { Device()->ChildDestroyed(this); }

HRESULT IndexBufferImpl::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (SameIid(riid, IID_IUnknown) || SameIid(riid, IID_IDirect3DResource9) ||
        SameIid(riid, IID_IDirect3DIndexBuffer9)) {
        AddRef();
        *object = static_cast<IDirect3DIndexBuffer9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT IndexBufferImpl::GetDevice(IDirect3DDevice9** device) { return DeviceOut(device); }

HRESULT IndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, Length()};
    return D3D_OK;
}

}  // namespace tqd3d
