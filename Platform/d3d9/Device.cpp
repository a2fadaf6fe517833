// The software device: resources, state, scenes, copies, loss and reset.
#include "Platform/d3d9/Config.h"
#include "Platform/d3d9/BandPool.h"
#include "Platform/d3d9/DeviceImpl.h"
#include "Platform/d3d9/FrameStream.h"
#include "Platform/d3d9/Rasterizer.h"
#include "Platform/d3d9/SurfaceOps.h"
#include "Platform/d3d9/VertexFormat.h"
#include "Platform/win32/WinTime.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace tqd3d {

namespace {

using Lock = std::lock_guard<DeviceLock>;

constexpr std::size_t kStreamLimit = 16384;  // commands: a stream nobody presents is drawn at this length

bool IsBackBufferFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
           f == D3DFMT_A1R5G5B5;
}

// Rows are rounded up to a multiple of four bytes: three pixels of a 16-bit format are 6 bytes and
// count as 8. The product with the height is taken in 64 bits.
std::uint64_t SurfaceBytes(UINT w, UINT h, D3DFORMAT f) {
    return static_cast<std::uint64_t>((w * BytesPerPixel(f) + 3) & ~3u) * h;
}

// A transform's own number serves as its index into state_.transforms, so view, projection, the
// texture matrices and the 256 world matrices share one array. World matrix n sits at 256 + n. Any
// other number gives -1, which the callers refuse before they touch the array.
int TransformIndex(D3DTRANSFORMSTATETYPE t) {
    const DWORD v = static_cast<DWORD>(t);
    if (v == D3DTS_VIEW || v == D3DTS_PROJECTION || (v >= D3DTS_TEXTURE0 && v <= D3DTS_TEXTURE7) ||
        (v >= 256 && v < 512))
        return static_cast<int>(v);
    return -1;
}

// The monotonic clock does not jump when the system time is set, so the refresh schedule that
// Present computes from it keeps its rhythm.
std::int64_t MonotonicNanos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A frame sets hundreds of render, stage and sampler states to what they already are: the setters
// look at the value without the lock first. So that such a look never races with a change, the
// words of those states are written atomically (and only under the lock).
DWORD Peek(const DWORD& w) { return std::atomic_ref<DWORD>(const_cast<DWORD&>(w)).load(std::memory_order_relaxed); }
void Put(DWORD& w, DWORD v) { std::atomic_ref<DWORD>(w).store(v, std::memory_order_relaxed); }
// Writes just the words that differ, each in one atomic store, so a Peek running at the same
// moment without the lock sees either the old word or the new one. The comparison may read
// plainly, because the lock holder is the one writer.
template <std::size_t N>
void PutAll(std::array<DWORD, N>& to, const std::array<DWORD, N>& from) {
    for (std::size_t i = 0; i < N; ++i)
        if (to[i] != from[i]) Put(to[i], from[i]);
}
template <std::size_t N, std::size_t M>
void PutAll(std::array<std::array<DWORD, N>, M>& to, const std::array<std::array<DWORD, N>, M>& from) {
    for (std::size_t i = 0; i < M; ++i) PutAll(to[i], from[i]);
}

// Matrices act on row vectors, so Multiply(a, b) applies a first and b second; world, view and
// projection are therefore multiplied in that order. The result is built in a separate matrix,
// which lets a caller assign it to one of the operands.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

}  // namespace

DeviceImpl::DeviceImpl(Direct3D9Impl* d3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       const D3DPRESENT_PARAMETERS& params)
    : d3d_(d3d), adapter_(adapter), type_(type), focusWindow_(focusWindow), behaviorFlags_(behaviorFlags),
      params_(params), frame_(std::make_unique<FrameStream>()) {
    // The device keeps this reference until its destructor. The surfaces are left to Initialize,
    // which can report a failure where a constructor cannot return one.
    d3d_->AddRef();
    softwareVP_ = (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
}

DeviceImpl::~DeviceImpl() {
    // The implicit objects were built with a pointer to this device, so they go while its members
    // still stand, and the reference to the Direct3D object is given back last.
    swapChain_.reset();
    backBuffer_.reset();
    autoDepth_.reset();
    d3d_->Release();
}

HRESULT DeviceImpl::Initialize() {
    // LoseAtPresent, called below, locks the same mutex again, and so do Lose inside Present and
    // ChildCreated inside the Create methods. DeviceLock therefore has to let the thread that
    // holds it lock it once more.
    Lock lock(mutex_);
    if (HRESULT hr = CreateImplicitSurfaces(); FAILED(hr)) return hr;
    swapChain_ = std::make_unique<SwapChainImpl>(this);
    if (const std::uint64_t n = LoseAtFrameSetting(); n > 0) LoseAtPresent(n, 1);
    return D3D_OK;
}

// Validates and completes the present parameters, then makes the back buffer and the depth buffer.
HRESULT DeviceImpl::CreateImplicitSurfaces() {
    // A reference, not a copy: the defaults filled in below stay in params_, from where Reset
    // hands them back to the application and the swap chain reports them.
    D3DPRESENT_PARAMETERS& p = params_;
    const D3DDISPLAYMODE desk = d3d_->DesktopMode();
    if (!p.hDeviceWindow) p.hDeviceWindow = focusWindow_;
    // A windowed device gets defaults for what was left at zero, and the desktop's format for an
    // unknown one. A full-screen device must name a size and format from the mode list instead.
    if (p.Windowed) {
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = desk.Format;
        if (p.BackBufferWidth == 0) p.BackBufferWidth = 640;
        if (p.BackBufferHeight == 0) p.BackBufferHeight = 480;
        if (p.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    } else {
        // Display modes are listed without an alpha channel, so an A8R8G8B8 back buffer is looked
        // up under X8R8G8B8. The parameters themselves keep the format that was asked for.
        if (!d3d_->IsModeListed(p.BackBufferWidth, p.BackBufferHeight,
                                p.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : p.BackBufferFormat))
            return D3DERR_INVALIDCALL;
    }
    if (!IsBackBufferFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
    // Zero back buffers means one. The device works with a single back buffer and a single front
    // buffer, so a higher count is refused, as is multisampling.
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.BackBufferCount > 1 || p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
    if (p.BackBufferWidth > 8192 || p.BackBufferHeight > 8192) return D3DERR_OUTOFVIDEOMEMORY;

    D3DSURFACE_DESC bb{p.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                       D3DMULTISAMPLE_NONE, 0, p.BackBufferWidth, p.BackBufferHeight};
    // Owned by the device and not handed to ChildCreated here, unlike the resources an application
    // creates. Reset therefore asks for the public counts of the back buffer and the depth buffer
    // separately, besides looking at liveDefault_.
    backBuffer_ = std::make_unique<SurfaceImpl>(this, SurfaceKind::BackBuffer, bb, nullptr, 0,
                                                (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    if (p.EnableAutoDepthStencil) {
        D3DSURFACE_DESC ds{p.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                           D3DMULTISAMPLE_NONE, 0, p.BackBufferWidth, p.BackBufferHeight};
        autoDepth_ = std::make_unique<SurfaceImpl>(this, SurfaceKind::AutoDepth, ds, nullptr, 0,
                                                   p.AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE);
        autoDepth_->SetPendingClear(0xFFFF);  // written once something reads the depth (2D drawing never does)
    }
    frontBuffer_ = NewFrontBuffer();
    backPicture_ = frontPicture_ = 0;  // new buffers hold no picture
    // What is remembered of the last frame belongs to the old buffers. Without this, a frame with
    // the same key could be taken for a repeat and the new, still empty buffers would go undrawn.
    lastKeyValid_ = false;
    lastTargets_.clear();
    renderTarget_ = Bound<SurfaceImpl>(backBuffer_.get());
    depthStencil_ = Bound<SurfaceImpl>(autoDepth_.get());
    DeviceState defaults;
    SetDefaultStates(defaults, p.EnableAutoDepthStencil != 0, p.BackBufferWidth, p.BackBufferHeight);
    ReplaceState(defaults);
    return D3D_OK;
}

HRESULT DeviceImpl::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
        AddRef();
        *object = static_cast<IDirect3DDevice9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DeviceImpl::AddRef() { return ++publicRefs_; }

// The last public reference does not have to end the object. Children can outlive it, and then
// released_ tells ChildDestroyed to delete the device together with the last of them. The decision
// is made under the lock, but the deletion waits until the block has ended, because the lock is a
// member of the object that goes away.
ULONG DeviceImpl::Release() {
    const ULONG left = --publicRefs_;
    if (left != 0) return left;
    bool destroy;
    {
        Lock lock(mutex_);
        released_ = true;
        ReleaseDeviceState();
        destroy = liveChildren_ == 0;
    }
    if (destroy) delete this;
    return 0;
}

// Gives back one public device reference, the counterpart of the one ChildCreated takes for a new
// child. If it was the last, the device goes through the same steps as when the application
// releases it.
void DeviceImpl::ChildPublicReleased() { Release(); }

void DeviceImpl::ReleaseDeviceState() {
    // Dropping bindings can destroy children; the device must outlive this call.
    ++liveChildren_;
    DropFrame();
    ReplaceState(DeviceState{});
    renderTarget_.reset();
    depthStencil_.reset();
    // The extra count kept ChildDestroyed from deleting the device while bindings were dropped
    // above. It is taken back without a check for zero, because Release looks at liveChildren_
    // itself as soon as this returns.
    --liveChildren_;
}

void DeviceImpl::ChildCreated(ChildBase* child, D3DPOOL pool, std::uint64_t bytes) {
    Lock lock(mutex_);
    // Pool and size are noted under the child's address so that ChildDestroyed takes back exactly
    // what is added here. A managed resource counts as video memory but not as a DEFAULT-pool one,
    // so it uses up the budget without standing in the way of Reset.
    children_[child] = {pool, bytes};
    ++liveChildren_;
    if (pool == D3DPOOL_DEFAULT) ++liveDefault_;
    if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) videoBytes_ += bytes;
    AddRef();  // the child's first public reference holds the device
}

void DeviceImpl::ChildDestroyed(ChildBase* child) {
    bool destroy = false;
    {
        Lock lock(mutex_);
        auto it = children_.find(child);
        // A child that was not recorded leaves all counts alone, and a second call for the same
        // child has no effect either.
        if (it == children_.end()) return;
        const auto [pool, bytes] = it->second;
        children_.erase(it);
        --liveChildren_;
        if (pool == D3DPOOL_DEFAULT) --liveDefault_;
        if (pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) videoBytes_ -= bytes;
        // Both conditions are needed: without released_ the application still holds the device,
        // and with children left they still point at it. The deletion follows outside the block,
        // when the mutex is unlocked.
        destroy = released_ && liveChildren_ == 0;
    }
    if (destroy) delete this;
}

// ---- device-wide queries ----

HRESULT DeviceImpl::TestCooperativeLevel() {
    Lock lock(mutex_);
    switch (status_) {
    case Status::Ok: return D3D_OK;
    case Status::Lost:
        // The poll that uses up the last count still answers D3DERR_DEVICELOST; the change shows
        // at the next call. With lostPolls_ at 1, the first poll gives D3DERR_DEVICELOST and the
        // second D3DERR_DEVICENOTRESET. Present counts down the same field.
        if (--lostPolls_ <= 0) status_ = Status::NotReset;
        return D3DERR_DEVICELOST;
    case Status::NotReset:
    default: return D3DERR_DEVICENOTRESET;
    }
}

UINT DeviceImpl::GetAvailableTextureMem() {
    Lock lock(mutex_);
    const std::uint64_t total = ConfiguredVideoMemory();
    // The limit can be lowered while resources exist, so usage above it reads as zero rather than
    // wrapping to a huge number. With 256 MiB configured and 1.5 MiB in use, 254.5 MiB are free
    // and 254 MiB are reported.
    const std::uint64_t free = total > videoBytes_ ? total - videoBytes_ : 0;
    // Rounded down to whole MiB, as drivers report it.
    return static_cast<UINT>(std::min<std::uint64_t>(free & ~((1ull << 20) - 1), 0xFFF00000ull));
}

HRESULT DeviceImpl::GetDirect3D(IDirect3D9** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    d3d_->AddRef();
    *d3d = d3d_;
    return D3D_OK;
}

HRESULT DeviceImpl::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    FillCaps(caps, adapter_, type_);
    return D3D_OK;
}

HRESULT DeviceImpl::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    if (params_.Windowed) {
        *mode = d3d_->DesktopMode();
    } else {
        *mode = {params_.BackBufferWidth, params_.BackBufferHeight, 60, params_.BackBufferFormat};
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) {
    if (!p) return D3DERR_INVALIDCALL;
    *p = {adapter_, type_, focusWindow_, behaviorFlags_};
    return D3D_OK;
}

HRESULT DeviceImpl::GetSwapChain(UINT swapChain, IDirect3DSwapChain9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (swapChain != 0) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    // The caller receives a reference of its own and has to release it. As long as it is held, the
    // swap chain's public count is above zero and Reset answers D3DERR_INVALIDCALL; the same goes
    // for the back buffer handed out below.
    swapChain_->AddRef();
    *out = swapChain_.get();
    return D3D_OK;
}

HRESULT DeviceImpl::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (swapChain != 0 || backBuffer != 0) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    backBuffer_->AddRef();
    *out = backBuffer_.get();
    return D3D_OK;
}

// ---- loss and reset ----

void DeviceImpl::Lose(int lostPolls) {
    Lock lock(mutex_);
    status_ = Status::Lost;
    // At least one poll reports the loss, even when zero or a negative number was asked for, so a
    // program always gets to see the lost state before the one that calls for a reset.
    lostPolls_ = std::max(1, lostPolls);
    inScene_ = false;
    // Commands recorded so far are dropped undrawn, and the next frame cannot count as a repeat of
    // an earlier one.
    DropFrame();
}

void DeviceImpl::LoseAtPresent(std::uint64_t n, int lostPolls) {
    Lock lock(mutex_);
    // Kept as an absolute number: with 10 presents made and n = 3 the loss comes at present 13.
    // Zero switches it off, which is also how Present marks it as done.
    loseAtPresent_ = n == 0 ? 0 : presentCount_ + n;
    loseAtPresentPolls_ = lostPolls;
}

HRESULT DeviceImpl::Reset(D3DPRESENT_PARAMETERS* p) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::Reset); FAILED(hr)) {
        // An injected failure leaves the device waiting for another Reset, so the program sees
        // what a real failed reset would show it.
        status_ = Status::NotReset;
        return hr;
    }
    if (!p) return D3DERR_INVALIDCALL;
    // While the device still counts as lost, a reset is refused without touching anything. Polling
    // must first bring it to the not-reset state; a healthy device may be reset at any time.
    if (status_ == Status::Lost) return D3DERR_DEVICELOST;
    // Everything the application must have released: DEFAULT-pool resources, state blocks, and its
    // references to the back buffer and the depth buffer.
    DropFrame();
    // The device's own bindings go before the count is looked at. A DEFAULT-pool resource that
    // lived on through a binding alone is destroyed here and no longer counts in liveDefault_, so
    // it does not make the reset fail.
    ReplaceState(DeviceState{});
    renderTarget_.reset();
    depthStencil_.reset();
    inScene_ = false;
    const bool implicitHeld = backBuffer_->PublicCount() > 0 || (autoDepth_ && autoDepth_->PublicCount() > 0) ||
                              swapChain_->PublicCount() > 0;
    if (liveDefault_ > 0 || implicitHeld) {
        // The old buffers are still whole, so they are bound again. The program can release what
        // it holds and call Reset once more.
        status_ = Status::NotReset;
        renderTarget_ = Bound<SurfaceImpl>(backBuffer_.get());
        depthStencil_ = Bound<SurfaceImpl>(autoDepth_.get());
        return D3DERR_INVALIDCALL;
    }
    const D3DPRESENT_PARAMETERS old = params_;
    params_ = *p;
    // A null window stands for the one in use so far. CreateImplicitSurfaces would otherwise fall
    // back to the focus window.
    if (!params_.hDeviceWindow) params_.hDeviceWindow = old.hDeviceWindow;
    backBuffer_.reset();
    autoDepth_.reset();
    if (HRESULT hr = CreateImplicitSurfaces(); FAILED(hr)) {
        // The buffers are already gone at this point, so they are made again from the former
        // parameters, which had been completed and accepted before. Other methods use backBuffer_
        // without a null check, so leaving it empty would break them.
        params_ = old;
        CreateImplicitSurfaces();
        status_ = Status::NotReset;
        return hr;
    }
    *p = params_;
    status_ = Status::Ok;
    return D3D_OK;
}

HRESULT DeviceImpl::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA*) {
    // The refresh the previous Present waits for comes before this frame.
    tqwin::PayOwedWait();
    // Computed under the lock but passed on after it is released. Zero means that there is nothing
    // to wait for.
    std::int64_t wake = 0;
    {
        Lock lock(mutex_);
        if (HRESULT hr = TakeInjectedFailure(Call::Present); FAILED(hr)) return hr;
        if (status_ != Status::Ok) {
            // The same countdown as in TestCooperativeLevel. Present, however, answers
            // D3DERR_DEVICELOST in the not-reset state too.
            if (status_ == Status::Lost && --lostPolls_ <= 0) status_ = Status::NotReset;
            return D3DERR_DEVICELOST;
        }
        if (inScene_) return D3DERR_INVALIDCALL;
        // Counts the presents that reach this point: those refused inside a scene, made on a lost
        // device or failed by injection are not included.
        ++presentCount_;
        if (loseAtPresent_ != 0 && presentCount_ >= loseAtPresent_) {
            // Disarmed before the loss, so one request loses the device once, and it stays usable
            // after a reset. The frame recorded for this present is dropped by Lose and not
            // delivered.
            loseAtPresent_ = 0;
            Lose(loseAtPresentPolls_);
            return D3DERR_DEVICELOST;
        }
        // FinishFrame answers true when the picture is the one already presented. The buffers then
        // stay as they are and the sink hears nothing; the wait for the refresh below still
        // applies.
        if (!FinishFrame()) {
            // The finished buffer becomes the front buffer; only a copy swap effect keeps the back buffer.
            if (params_.SwapEffect == D3DSWAPEFFECT_COPY || backBuffer_->Busy()) {
                // The memory swapped out last time may still be a surface's too (a copy it was given).
                if (frontBuffer_.use_count() > 1) frontBuffer_ = NewFrontBuffer();
                // After a copy both buffers hold the same picture, so the front buffer simply
                // takes over the back buffer's picture number.
                std::memcpy(frontBuffer_->Data(), backBuffer_->ReadBits(), backBuffer_->ByteSize());
                frontPicture_ = backPicture_;
            } else {
                // After a swap the back buffer holds what the front buffer showed until now, an
                // older picture. That is why the numbers are exchanged as well, and why
                // FinishFrame later asks BackBufferChanges which rectangles the buffer has missed.
                backBuffer_->SwapBits(frontBuffer_);
                std::swap(frontPicture_, backPicture_);
            }
            // Read after the copy or swap, so that a difference seen later means a write made
            // since. BackBufferChanges then refuses to treat the buffer's content as a known
            // picture.
            backVersion_ = backBuffer_->Version();
            auto bb = std::find_if(lastTargets_.begin(), lastTargets_.end(),
                                   [&](const auto& t) { return t.first == backBuffer_.get(); });
            // The version is recorded for the back buffer even if the frame did not draw to it.
            // FinishFrame needs the entry to see, at a Present without any drawing before it, that
            // nobody wrote to the buffer meanwhile.
            if (bb == lastTargets_.end()) bb = lastTargets_.insert(lastTargets_.end(), {backBuffer_.get(), 0});
            bb->second = backBuffer_->Version();
            PresentFrame frame{frontBuffer_->Data(), backBuffer_->Pitch(), backBuffer_->Width(), backBuffer_->Height(),
                               backBuffer_->Format(), destWindowOverride ? destWindowOverride : params_.hDeviceWindow,
                               sourceRect, destRect};
            // Not empty here: whenever FinishFrame answers false it has just called NewPicture, so
            // the last entry describes the picture being delivered. The span taken from it below
            // points into this entry.
            const PictureChange& change = changes_.back();
            frame.picture = change.picture;
            frame.previous = change.previous;
            frame.changed = change.all ? std::span<const RECT>() : std::span<const RECT>(change.rects);
            frame.changedOnly = !change.all;
            // The sink runs while this thread holds the device lock, so device calls of other
            // threads wait until it returns. The rectangles and the pixels belong to the device
            // and may change at the next frame.
            DeliverFrame(frame);
        }
        // A synced interval waits for the display's next refresh (or the one after, for intervals of more).
        const UINT interval = params_.PresentationInterval;
        const int refreshes = interval == D3DPRESENT_INTERVAL_TWO     ? 2
                              : interval == D3DPRESENT_INTERVAL_THREE ? 3
                              : interval == D3DPRESENT_INTERVAL_FOUR  ? 4
                                                                      : 1;
        const unsigned rate = DisplayRefreshRate();
        if (interval != D3DPRESENT_INTERVAL_IMMEDIATE && rate > 0) {
            const std::int64_t now = MonotonicNanos();
            // The first synced present fixes the origin of the schedule. Refreshes are thought of
            // as lying at whole periods after it, and it is not moved afterwards, so late frames
            // do not shift the rhythm.
            if (refreshEpoch_ == 0) refreshEpoch_ = now;
            const std::int64_t period = 1000000000 / rate;
            // Whole periods passed, plus the ones to wait for. At 60 Hz a period is 16666666 ns;
            // 40 ms after the origin two periods have passed, so an interval of one wakes at the
            // third, 49999998 ns after the origin. The result lies after now, since at least one
            // period is added to a rounded-down count.
            wake = refreshEpoch_ + ((now - refreshEpoch_) / period + refreshes) * period;
        }
    }
    // The wait is owed rather than taken here: the thread's next Sleep (or Present) waits it out, so a
    // loop that sleeps after presenting wakes once a frame.
    if (wake != 0) tqwin::OweWaitUntil(wake);
    return D3D_OK;
}

// ---- the frame stream ----

void DeviceImpl::DrawStreamEarly() {
    // The flag tells the rest of the device that the stream is being drawn. A surface access that
    // comes back to BeforeOutsideAccess then returns at once instead of running the stream inside
    // itself, and FitsVideoMemory does not start it a second time.
    executing_ = true;
    frame_->Execute(true, BandThreads());
    executing_ = false;
}

bool DeviceImpl::FitsVideoMemory(std::uint64_t bytes) {
    // A request that fills the memory to the last byte still fits.
    if (videoBytes_ + bytes <= ConfiguredVideoMemory()) return true;
    // A stream nobody presents holds what it draws from, textures the program may have released
    // long ago (a dialog opened and closed 50 times ran out of memory so): it is drawn now.
    if (executing_ || !frame_->HoldsResources()) return false;
    // Once drawn, the stream can let go of its resources. Those that nobody else holds are
    // destroyed, ChildDestroyed lowers videoBytes_, and the sum is worth a second look.
    DrawStreamEarly();
    return videoBytes_ + bytes <= ConfiguredVideoMemory();
}

FrameStream& DeviceImpl::Frame() {
    // A stream nobody presents still gets drawn.
    if (frame_->Size() > kStreamLimit) DrawStreamEarly();
    // A new frame's key begins with the hash of the whole state and the two targets. From then on
    // StateChanged adds just the differences, so two frames with the same start, the same changes
    // and the same calls end with the same key.
    if (!frame_->IsOpen()) {
        // In verify mode the hash is computed afresh and compared with the one kept up step by
        // step. This catches a setter whose before and after words do not match what it changed in
        // the state.
        if (CurrentFrameCacheMode() == FrameCacheMode::Verify && CurrentStateHash() != HashState(state_)) {
            std::fprintf(stderr, "[d3d9] frame cache: the kept state hash differs from the state's\n");
            std::abort();
        }
        frame_->Open(CurrentStateHash());
        // The targets are mixed in by address because the state hash does not include them.
        frame_->Key().Mix(reinterpret_cast<std::uintptr_t>(renderTarget_.get()));
        frame_->Key().Mix(reinterpret_cast<std::uintptr_t>(depthStencil_.get()));
    }
    return *frame_;
}

void DeviceImpl::StateChanged(std::uint64_t what, const void* data, std::size_t bytes, std::uint64_t before,
                              std::uint64_t after) {
    // The hash is a sum of one word per slot, so a change costs one subtraction and one addition,
    // and the order of changes does not matter. Replacing a word 100 by 70 lowers the sum by 30;
    // unsigned arithmetic wraps around correctly. While the kept hash is not valid the update does
    // no harm, since CurrentStateHash then computes it anew.
    stateHash_ += after - before;
    if (!frame_->IsOpen()) return;  // the frame's key starts from the whole state
    // The kind of change goes in before its data, so equal bytes set in different places give
    // different keys.
    frame_->Key().Mix(what);
    frame_->Key().Mix(data, bytes);
}

void DeviceImpl::StateReplaced() {
    // The hash is worked out again when next asked for. The state also no longer derives from an
    // applied block, so the next ApplyState has to copy the arrays whole.
    stateHashValid_ = false;
    appliedCapture_ = 0;
}

void DeviceImpl::SlotSet(std::uint32_t slot) {
    // Notes the array slots set after a block was applied, so that applying the same block again
    // restores those and leaves the rest of the arrays alone. With no block being tracked there is
    // nothing to note.
    if (appliedCapture_ == 0) return;
    if (setSince_.size() < 128)
        setSince_.push_back(slot);  // a slot set twice is copied back twice
    else
        appliedCapture_ = 0;  // a whole copy costs less than so many single ones
}

void DeviceImpl::BeforeOutsideAccess(SurfaceImpl* surface) {
    Lock lock(mutex_);
    // Reached again from the device's own drawing, this must do nothing: the stream is already
    // running.
    if (executing_) return;
    // Recorded commands that involve this surface have to take effect before anyone looks at its
    // bytes or changes them. A write that came first would be seen by draws that were issued
    // before it. A stream that does not use the surface stays recorded.
    if (frame_->Uses(surface) && !frame_->Empty()) {
        executing_ = true;
        frame_->Execute(true, BandThreads());
        executing_ = false;
    }
    // A clear that was put off is written into the memory now, because the caller is about to work
    // with the actual bytes.
    surface->ApplyPendingClear();
}

void DeviceImpl::DropFrame() {
    if (!frame_) return;
    // Ends the stream without executing it. The remembered key goes too, so the next frame is
    // drawn whatever its own key says.
    frame_->EndFrame();
    lastKeyValid_ = false;
}

// Tells whether each target still holds what the last frame left there. An equal key is not enough
// for that: a frame that blends over earlier content gives a different result the second time, so
// a target must be wholly overwritten by the frame. It must also be known from the last frame and
// carry the same version, or someone has written to it since.
bool DeviceImpl::TargetsKept() {
    for (const FrameStream::TargetUse& t : frame_->Targets()) {
        // A discarded back buffer holds nothing the frame may rely on.
        const bool overwritten =
            t.overwritten || (t.surface == backBuffer_.get() && params_.SwapEffect != D3DSWAPEFFECT_COPY);
        auto last = std::find_if(lastTargets_.begin(), lastTargets_.end(),
                                 [&](const auto& l) { return l.first == t.surface; });
        if (!overwritten || last == lastTargets_.end() || last->second != t.surface->Version()) return false;
    }
    return true;
}

// Decides what the recorded frame costs: nothing if it repeats the last one, a few rectangles if
// it differs in known places, else a full drawing. True means that the picture already presented
// still stands, and Present then skips the delivery. A frame drawn in full or in part becomes a
// new picture.
bool DeviceImpl::FinishFrame() {
    const FrameCacheMode mode = CurrentFrameCacheMode();
    FrameStream& f = *frame_;
    if (!f.IsOpen()) {
        // Nothing drawn since the last Present: the picture stands unless someone wrote to the buffer.
        auto bb = std::find_if(lastTargets_.begin(), lastTargets_.end(),
                               [&](const auto& t) { return t.first == backBuffer_.get(); });
        const bool kept = mode != FrameCacheMode::Off && bb != lastTargets_.end() && bb->second == backBuffer_->Version();
        if (kept) {
            ++keptFrames_;
        } else {
            // The buffer was written to directly, or the cache is off, so there are no rectangles
            // to name and the whole picture counts as changed.
            NewPicture(true, {});
            backPicture_ = latestPicture_;
        }
        return kept;
    }
    // The state at the frame's end follows from its start and its changes, which the key holds.
    const std::uint64_t key = f.Key().Value();
    // A broken stream can neither count as a repeat nor serve as the frame the next one is
    // compared with; see lastKeyValid_ at the end.
    const bool broken = f.Broken();
    const bool hit = mode != FrameCacheMode::Off && !broken && lastKeyValid_ && key == lastKey_ && TargetsKept();
    const std::vector<FrameStream::TargetUse> targets = f.Targets();
    std::vector<std::vector<std::uint8_t>> before;
    if (hit && mode == FrameCacheMode::Verify) {
        for (const auto& t : targets) {
            // Present moved or copied the last picture into the front buffer, so that is where the
            // kept back buffer image is found. The other targets still hold their pixels
            // themselves.
            const std::uint8_t* bits = t.surface == backBuffer_.get() ? frontBuffer_->Data() : t.surface->ReadBits();
            before.emplace_back(bits, bits + t.surface->ByteSize());
        }
    }
    // Draws taken over from the last frame count for frames that are drawn; a kept frame adds
    // nothing.
    if (!hit) repeatedDraws_ += f.RepeatedDraws();
    // A new picture that differs from the latest in a few rectangles: each target is drawn again
    // where it changed only, and the back buffer, which holds an earlier picture, also where it
    // missed the pictures since.
    std::vector<RECT> changed, missed;
    const bool comparable = !hit && mode != FrameCacheMode::Off && f.ChangedSinceLast(backBuffer_.get(), changed);
    // Asked before NewPicture is called for this frame, so the missed rectangles are those up to
    // the last picture; this frame's own are in changed. If they cannot be found, ExecuteIn gets a
    // null pointer instead of a list.
    const bool backKnown = comparable && BackBufferChanges(missed);
    bool partial = false;
    executing_ = true;
    if (comparable && mode == FrameCacheMode::Verify) {
        // The rectangles drawn over the held pictures must give what the whole frame gives.
        const std::vector<SurfaceImpl*> planned = f.PlannedTargets();
        // The frame is drawn twice: start holds the pixels from before, drawn the result of the
        // partial drawing. The whole frame is then drawn from the same start and compared byte by
        // byte, and a difference aborts.
        std::vector<std::vector<std::uint8_t>> start, drawn;
        for (SurfaceImpl* t : planned) start.emplace_back(t->ReadBits(), t->ReadBits() + t->ByteSize());
        partial = f.ExecuteIn(backBuffer_.get(), backKnown ? &missed : nullptr, BandThreads());
        for (std::size_t i = 0; i < planned.size(); ++i) {
            drawn.emplace_back(planned[i]->ReadBits(), planned[i]->ReadBits() + planned[i]->ByteSize());
            // The pixels from before are put back, since the whole drawing must begin where the
            // partial one began for the comparison to mean anything.
            std::memcpy(planned[i]->Bits(), start[i].data(), start[i].size());
        }
        f.Execute(false, BandThreads());
        for (std::size_t i = 0; i < planned.size(); ++i)
            if (std::memcmp(drawn[i].data(), planned[i]->ReadBits(), drawn[i].size()) != 0) {
                std::fprintf(stderr, "[d3d9] frame cache: frame %llu drawn in its changed rectangles differs from the whole\n",
                             static_cast<unsigned long long>(presentCount_));
                std::abort();
            }
    } else if (comparable) {
        partial = f.ExecuteIn(backBuffer_.get(), backKnown ? &missed : nullptr, BandThreads());
    } else if (!hit || mode == FrameCacheMode::Verify) {
        // Reached by a new frame that cannot be compared with the last one, and by a repeated
        // frame that is drawn just to check it.
        f.Execute(false, BandThreads());
    }
    executing_ = false;
    if (partial) ++partialFrames_;
    // This sets latestPicture_, which the loop below gives to the back buffer, so it has to come
    // first. The rectangles are moved out of changed, which must not be read after this line.
    if (!hit) NewPicture(!comparable, std::move(changed));
    if (!hit || mode == FrameCacheMode::Verify) {
        // What the back buffer holds now, if the frame drew it (a kept frame drawn to verify it
        // draws the latest picture again).
        for (const auto& t : targets)
            if (t.surface == backBuffer_.get()) {
                backPicture_ = latestPicture_;
                backVersion_ = backBuffer_->Version();
            }
    }
    if (hit && mode == FrameCacheMode::Verify) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            SurfaceImpl* s = targets[i].surface;
            // For a repeated frame, TargetsKept has allowed just one target that is not wholly
            // overwritten: the back buffer under a swap effect other than copy. Its undrawn parts
            // are undefined after a present, so there is nothing to compare.
            if (!targets[i].overwritten) continue;
            if (std::memcmp(before[i].data(), s->ReadBits(), s->ByteSize()) != 0) {
                std::fprintf(stderr, "[d3d9] frame cache: the kept frame %llu differs from the drawn one\n",
                             static_cast<unsigned long long>(presentCount_));
                std::abort();
            }
        }
    }
    lastTargets_.clear();
    // The versions are read after the drawing, so that TargetsKept notices any write made from
    // here on. Present replaces the back buffer's entry once more after the swap.
    for (const auto& t : targets) lastTargets_.emplace_back(t.surface, t.surface->Version());
    lastKey_ = key;
    lastKeyValid_ = !broken;
    // The next frame takes what repeats of this one's commands; not while verifying, where every
    // frame is made from its own calls.
    f.EndFrame(mode != FrameCacheMode::Off);
    if (hit) ++keptFrames_;
    return hit;
}

const DeviceImpl::PictureChange& DeviceImpl::NewPicture(bool all, std::vector<RECT> rects) {
    // Shared by all devices, so two devices in one process do not give out the same number and a
    // sink cannot confuse their pictures. The first number is 1; zero remains free for no picture.
    static std::atomic<std::uint64_t> pictures{0};
    constexpr std::size_t kKeptChanges = 4;
    // Four changes are kept and the oldest makes room for a fifth. The returned reference, like
    // the one Present takes, holds until the next call, which may move the entries.
    if (changes_.size() >= kKeptChanges) changes_.erase(changes_.begin());
    PictureChange& c = changes_.emplace_back();
    c.picture = ++pictures;
    // Read before latestPicture_ is set below, so it names the picture before this one and links
    // the entries into a chain.
    c.previous = latestPicture_;
    c.all = all;
    c.rects = std::move(rects);
    latestPicture_ = c.picture;
    return c;
}

// Walks from the latest picture back to the one in the back buffer and gathers what changed on the
// way. With 7 the latest and 5 in the buffer, it takes the rectangles of 7 and of 6 and stops at
// 5. If the buffer already holds the latest picture the list stays empty and the answer is true.
bool DeviceImpl::BackBufferChanges(std::vector<RECT>& out) const {
    out.clear();
    if (backPicture_ == 0 || backBuffer_->Version() != backVersion_) return false;
    std::uint64_t picture = latestPicture_;
    for (auto c = changes_.rbegin(); picture != backPicture_; ++c) {
        // Gives up when the history does not reach back far enough, when the chain has a gap, or
        // when one of the pictures changed as a whole. The end of the list is tested first, as c
        // may not be read there.
        if (c == changes_.rend() || c->picture != picture || c->all) return false;
        for (const RECT& r : c->rects) AddChangedRect(out, r);
        picture = c->previous;
    }
    return true;
}

// ---- resource creation ----

HRESULT DeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    // The Create methods share one order: clear the out pointer, ask for an injected failure,
    // check the arguments, check the memory where it counts, then make the object and record it. A
    // failed call thus leaves a null pointer and unchanged counts.
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::CreateTexture); FAILED(hr)) return hr;
    if (sharedHandle || width == 0 || height == 0 || width > 4096 || height > 4096) return D3DERR_INVALIDCALL;
    if (!IsColorFormat(format) || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    constexpr DWORD allowed = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    if (usage & ~allowed) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    UINT full = 1;
    // Length of the full chain down to 1 x 1. For 256 x 64 it is 9: the longer side halves eight
    // times while the shorter one stays at 1 after six.
    for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        if (pool == D3DPOOL_SYSTEMMEM || (levels != 0 && levels != 1)) return D3DERR_INVALIDCALL;
        // With automatic mip levels the whole chain is allocated, although the application may ask
        // for no more than zero or one level. Such a texture cannot live in system memory.
        levels = full;
    } else if (levels == 0 || levels > full) {
        levels = levels == 0 ? full : full;
    }
    std::uint64_t bytes = 0;
    // The memory account takes the sum of all levels, each with its own rounded rows.
    for (UINT i = 0, w = width, h = height; i < levels; ++i, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        bytes += SurfaceBytes(w, h, format);
    if ((pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) && !FitsVideoMemory(bytes))
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* t = new TextureImpl(this, width, height, levels, usage, format, pool);
    ChildCreated(t, pool, bytes);
    *texture = t;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                                       HANDLE* sharedHandle) {
    if (!vb) return D3DERR_INVALIDCALL;
    *vb = nullptr;
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::CreateVertexBuffer); FAILED(hr)) return hr;
    if (sharedHandle || length == 0 || pool > D3DPOOL_SCRATCH || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    // A buffer made for a vertex format has to hold at least one vertex of it. A format of zero
    // leaves the layout open until the draw.
    if (fvf != 0 && length < DescribeFvf(fvf).size) return D3DERR_INVALIDCALL;
    if ((pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) && !FitsVideoMemory(length))
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new VertexBufferImpl(this, length, usage, fvf, pool);
    ChildCreated(b, pool, length);
    *vb = b;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** ib, HANDLE* sharedHandle) {
    if (!ib) return D3DERR_INVALIDCALL;
    *ib = nullptr;
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::CreateIndexBuffer); FAILED(hr)) return hr;
    if (sharedHandle || length == 0 || pool >= D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    if ((pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED) && !FitsVideoMemory(length))
        return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new IndexBufferImpl(this, length, usage, format, pool);
    ChildCreated(b, pool, length);
    *ib = b;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD, BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::CreateRenderTarget); FAILED(hr)) return hr;
    if (sharedHandle || width == 0 || height == 0 || width > 8192 || height > 8192 || !IsColorFormat(format) ||
        multiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    const std::uint64_t bytes = SurfaceBytes(width, height, format);
    if (!FitsVideoMemory(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
    D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
                      width, height};
    auto* s = new SurfaceImpl(this, SurfaceKind::RenderTarget, d, nullptr, 0, lockable != 0);
    ChildCreated(s, D3DPOOL_DEFAULT, bytes);
    *surface = s;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL, IDirect3DSurface9** surface,
                                              HANDLE* sharedHandle) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::CreateDepthStencilSurface); FAILED(hr)) return hr;
    if (sharedHandle || width == 0 || height == 0 || width > 8192 || height > 8192 || !IsDepthFormat(format) ||
        multiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    const std::uint64_t bytes = SurfaceBytes(width, height, format);
    if (!FitsVideoMemory(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
    D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
                      width, height};
    auto* s = new SurfaceImpl(this, SurfaceKind::DepthStencil, d, nullptr, 0, format == D3DFMT_D16_LOCKABLE);
    // New depth buffers start at the far end, 0xFFFF being the largest 16-bit value, as the
    // automatic one does.
    s->SetPendingClear(0xFFFF);
    ChildCreated(s, D3DPOOL_DEFAULT, bytes);
    *surface = s;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::CreateOffscreenPlainSurface); FAILED(hr)) return hr;
    if (sharedHandle || width == 0 || height == 0 || width > 8192 || height > 8192 || !IsColorFormat(format) ||
        pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    const std::uint64_t bytes = SurfaceBytes(width, height, format);
    // Plain surfaces in system or scratch memory are outside the video memory budget, and
    // ChildCreated does not add them to it either.
    if (pool == D3DPOOL_DEFAULT && !FitsVideoMemory(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
    D3DSURFACE_DESC d{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    auto* s = new SurfaceImpl(this, SurfaceKind::Plain, d, nullptr, 0, true);
    ChildCreated(s, pool, bytes);
    *surface = s;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) {
    if (!stateBlock) return D3DERR_INVALIDCALL;
    *stateBlock = nullptr;
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::CreateStateBlock); FAILED(hr)) return hr;
    if (type != D3DSBT_ALL) return D3DERR_INVALIDCALL;  // only complete blocks are made
    auto* b = new StateBlockImpl(this, state_);
    // Recorded as a DEFAULT-pool child of zero bytes: it uses no video memory but raises
    // liveDefault_, so Reset is refused until the application has released its state blocks, as
    // Direct3D 9 demands.
    ChildCreated(b, D3DPOOL_DEFAULT, 0);
    *stateBlock = b;
    return D3D_OK;
}

std::uint64_t DeviceImpl::CurrentStateHash() {
    // The full computation is needed after ReplaceState. Otherwise StateChanged and ApplyState
    // have kept the sum up to date.
    if (!stateHashValid_) {
        stateHash_ = HashState(state_);
        stateHashValid_ = true;
    }
    return stateHash_;
}

void DeviceImpl::ReplaceState(const DeviceState& from) {
    CopyState(from, true);
    StateReplaced();
}

// The arrays of states (when `arrays`), then the rest.
void DeviceImpl::CopyState(const DeviceState& from, bool arrays) {
    DeviceState& st = state_;
    if (arrays) {
        // These three arrays and the vertex format are what the setters peek at without the lock,
        // so they are written word by word through Put. The remaining state is read under the lock
        // and can be assigned plainly.
        PutAll(st.rs, from.rs);
        PutAll(st.tss, from.tss);
        PutAll(st.samp, from.samp);
        st.transforms = from.transforms;
    }
    st.textures = from.textures;
    st.viewport = from.viewport;
    st.material = from.material;
    st.lights = from.lights;
    Put(st.fvf, from.fvf);
    st.stream = from.stream;
    st.streamOffset = from.streamOffset;
    st.streamStride = from.streamStride;
    st.indices = from.indices;
    st.scissor = from.scissor;
}

void DeviceImpl::ApplyState(const DeviceState& from, std::uint64_t hash, std::uint64_t capture) {
    DeviceState& st = state_;
    // The arrays of states (the matrices above all) are most of the state: a block applied again
    // finds them as it left them but for the slots set since.
    const bool again = appliedCapture_ == capture;
    if (again) {
        for (const std::uint32_t slot : setSince_) {
            // The low 16 bits are the index and the bits above them name the array. For stage and
            // sampler states the index is itself split, with the stage from bit 8 up and the type
            // below: stage 1, type 4 is 0x104.
            const std::uint32_t i = slot & 0xFFFF;
            switch (slot & ~0xFFFFu) {
            case kMatrixSlot: st.transforms[i] = from.transforms[i]; break;
            case kRenderStateSlot: Put(st.rs[i], from.rs[i]); break;
            case kStageStateSlot: Put(st.tss[i >> 8][i & 255], from.tss[i >> 8][i & 255]); break;
            default: Put(st.samp[i >> 8][i & 255], from.samp[i >> 8][i & 255]); break;
            }
        }
    }
    appliedCapture_ = capture;
    setSince_.clear();
    // SlotSet hears of the four arrays alone. Textures, lights, viewport and the other parts may
    // have changed unnoticed since the last time, so they are copied at every call.
    CopyState(from, !again);
    // The frame's key takes the block's hash in place of all its single values. Before and after
    // are zero because the state hash is set outright on the next line.
    StateChanged(1, &hash, sizeof hash, 0, 0);
    stateHash_ = hash;
    stateHashValid_ = true;
}

// ---- copies ----

HRESULT DeviceImpl::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                  const POINT* destPoint) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::UpdateSurface); FAILED(hr)) return hr;
    if (!source || !destination) return D3DERR_INVALIDCALL;
    SurfaceImpl* s = ToImpl(source);
    SurfaceImpl* d = ToImpl(destination);
    // Uploads run from system memory to the DEFAULT pool, between equal formats and with neither
    // surface busy. There is no conversion or scaling on this path.
    if (s->Desc().Pool != D3DPOOL_SYSTEMMEM || d->Desc().Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (s->Format() != d->Format() || IsDepthFormat(d->Format()) || s->Busy() || d->Busy()) return D3DERR_INVALIDCALL;
    const RECT sr = sourceRect ? *sourceRect : RECT{0, 0, s->Width(), s->Height()};
    if (!RectInSurface(sr, *s)) return D3DERR_INVALIDCALL;
    const POINT p = destPoint ? *destPoint : POINT{0, 0};
    // The destination has the size of the source rectangle, placed at the given point or at the
    // origin. Both rectangles must lie inside their surfaces; nothing is trimmed to fit.
    const RECT dr{p.x, p.y, p.x + (sr.right - sr.left), p.y + (sr.bottom - sr.top)};
    if (!RectInSurface(dr, *d)) return D3DERR_INVALIDCALL;
    CopyRect(*s, sr, *d, dr, D3DTEXF_NONE);
    return D3D_OK;
}

HRESULT DeviceImpl::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::UpdateTexture); FAILED(hr)) return hr;
    TextureImpl* s = ToImpl(source);
    TextureImpl* d = ToImpl(destination);
    if (!s || !d || s == d) return D3DERR_INVALIDCALL;
    if (s->Pool() != D3DPOOL_SYSTEMMEM || d->Pool() != D3DPOOL_DEFAULT || s->Format() != d->Format())
        return D3DERR_INVALIDCALL;
    // The source level that matches the destination's top level, and the levels below it.
    UINT first = 0;
    // A source may be larger than the destination: with 256 x 256 above and 64 x 64 wanted, level
    // 2 is the first that matches. Reaching the end of the chain means that no level fits.
    while (first < s->Levels() && (s->Level(first)->Width() != d->Level(0)->Width() ||
                                   s->Level(first)->Height() != d->Level(0)->Height()))
        ++first;
    if (first == s->Levels()) return D3DERR_INVALIDCALL;
    const bool autoGen = (d->Usage() & D3DUSAGE_AUTOGENMIPMAP) != 0;
    // For a texture that makes its own mip levels just the top one is copied; the others are
    // generated from it at the end.
    const UINT count = autoGen ? 1 : d->Levels();
    if (s->Levels() - first < count) return D3DERR_INVALIDCALL;
    // All levels are tested before the dirty record is taken and before the first copy. A refused
    // call therefore leaves the destination unchanged and the source still marked for the next
    // try.
    for (UINT i = 0; i < count; ++i)
        if (s->Level(first + i)->Busy() || d->Level(i)->Busy()) return D3DERR_INVALIDCALL;
    std::vector<RECT> rects;
    bool all = false;
    if (!s->TakeDirty(&rects, &all)) return D3D_OK;
    for (UINT i = 0; i < count; ++i) {
        SurfaceImpl& sl = *s->Level(first + i);
        SurfaceImpl& dl = *d->Level(i);
        const RECT whole{0, 0, dl.Width(), dl.Height()};
        // The rectangles refer to the source's level 0. When the destination starts at a lower
        // level, whole levels are copied instead of converting them.
        if (all || first != 0) {
            CopyRect(sl, whole, dl, whole, D3DTEXF_NONE);
            continue;
        }
        for (const RECT& r0 : rects) {
            // Dirty rectangles are in level-0 texels; lower levels cover the scaled-down area.
            const int sh = static_cast<int>(i);
            // The left and top edges round down and the right and bottom edges round up, so a
            // texel touched in part is included. At level 1 the columns 5 to 10, right edge 11,
            // become 2 to 5, right edge 6.
            RECT r{r0.left >> sh, r0.top >> sh, (r0.right + (1 << sh) - 1) >> sh, (r0.bottom + (1 << sh) - 1) >> sh};
            r.right = std::min<LONG>(std::max(r.right, r.left + 1), dl.Width());
            r.bottom = std::min<LONG>(std::max(r.bottom, r.top + 1), dl.Height());
            if (RectInSurface(r, dl)) CopyRect(sl, r, dl, r, D3DTEXF_NONE);
        }
    }
    if (autoGen) d->GenerateMipSubLevels();
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::GetRenderTargetData); FAILED(hr)) return hr;
    if (!renderTarget || !destSurface) return D3DERR_INVALIDCALL;
    SurfaceImpl* s = ToImpl(renderTarget);
    SurfaceImpl* d = ToImpl(destSurface);
    if (!(s->Desc().Usage & D3DUSAGE_RENDERTARGET) || d->Desc().Pool != D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if (s->Format() != d->Format() || s->Width() != d->Width() || s->Height() != d->Height() || d->Busy())
        return D3DERR_INVALIDCALL;
    // Reading back fails on a lost device, unlike the copies and fills, because the program would
    // otherwise take old bytes for the picture.
    if (status_ != Status::Ok) return D3DERR_DEVICELOST;
    const RECT whole{0, 0, s->Width(), s->Height()};
    CopyRect(*s, whole, *d, whole, D3DTEXF_NONE);
    return D3D_OK;
}

HRESULT DeviceImpl::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::GetFrontBufferData); FAILED(hr)) return hr;
    if (swapChain != 0 || !destSurface) return D3DERR_INVALIDCALL;
    SurfaceImpl* d = ToImpl(destSurface);
    if (d->Format() != D3DFMT_A8R8G8B8 || d->Desc().Pool != D3DPOOL_SYSTEMMEM || d->Busy() ||
        d->Width() < backBuffer_->Width() || d->Height() < backBuffer_->Height())
        return D3DERR_INVALIDCALL;
    if (status_ != Status::Ok) return D3DERR_DEVICELOST;
    const int w = backBuffer_->Width();
    // The front buffer's memory has the format and pitch of the back buffer, with which it changes
    // places. The destination may be larger; the part beyond the picture keeps its content.
    for (int y = 0; y < backBuffer_->Height(); ++y)
        RowToArgb(backBuffer_->Format(), frontBuffer_->Data() + static_cast<std::size_t>(y) * backBuffer_->Pitch(),
                  reinterpret_cast<std::uint32_t*>(d->Row(y)), w);
    d->Touch();
    return D3D_OK;
}

HRESULT DeviceImpl::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::StretchRect); FAILED(hr)) return hr;
    if (!source || !dest || source == dest) return D3DERR_INVALIDCALL;
    SurfaceImpl* s = ToImpl(source);
    SurfaceImpl* d = ToImpl(dest);
    if (s->Desc().Pool != D3DPOOL_DEFAULT || d->Desc().Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (IsDepthFormat(s->Format()) || IsDepthFormat(d->Format()) || s->Busy() || d->Busy()) return D3DERR_INVALIDCALL;
    // Textures may be the source (the caps say so) but only render-target textures the destination.
    if (d->Kind() == SurfaceKind::TextureLevel && !(d->Desc().Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    const RECT sr = sourceRect ? *sourceRect : RECT{0, 0, s->Width(), s->Height()};
    const RECT dr = destRect ? *destRect : RECT{0, 0, d->Width(), d->Height()};
    if (!RectInSurface(sr, *s) || !RectInSurface(dr, *d)) return D3DERR_INVALIDCALL;
    // Compares the sizes, not the positions. A plain surface takes neither a scaled copy nor one
    // in another format.
    const bool stretch = sr.right - sr.left != dr.right - dr.left || sr.bottom - sr.top != dr.bottom - dr.top;
    if (d->Kind() == SurfaceKind::Plain && (stretch || s->Format() != d->Format())) return D3DERR_INVALIDCALL;
    if (status_ != Status::Ok) return D3D_OK;
    // A copy into a texture at the same place (the screen copy of a transition) is taken by reference:
    // the draws that read inside it then read the source's memory, and a later copy over it before
    // anything else looks makes it unneeded.
    const bool argb = s->Format() == D3DFMT_A8R8G8B8 || s->Format() == D3DFMT_X8R8G8B8;
    // The shortcut is limited to the two 32-bit formats, equal on both sides, and to the top level
    // of a texture with both rectangles at the same place. Any other copy moves its pixels at
    // once.
    if (!stretch && argb && s->Format() == d->Format() && d->Kind() == SurfaceKind::TextureLevel && d->Level() == 0 &&
        std::memcmp(&sr, &dr, sizeof sr) == 0) {
        s->PrepareAccess();
        d->PrepareAccess();
        d->TakePendingCopy(*s, dr);
        return D3D_OK;
    }
    CopyRect(*s, sr, *d, dr, filter);
    return D3D_OK;
}

HRESULT DeviceImpl::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::ColorFill); FAILED(hr)) return hr;
    if (!surface) return D3DERR_INVALIDCALL;
    SurfaceImpl* s = ToImpl(surface);
    if (s->Desc().Pool != D3DPOOL_DEFAULT || IsDepthFormat(s->Format()) || s->Busy()) return D3DERR_INVALIDCALL;
    if (s->Kind() == SurfaceKind::TextureLevel && !(s->Desc().Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    const RECT r = rect ? *rect : RECT{0, 0, s->Width(), s->Height()};
    if (!RectInSurface(r, *s)) return D3DERR_INVALIDCALL;
    // On a lost device fills, like StretchRect, clears and draws, do nothing and report success,
    // as Direct3D 9 does. The arguments have been checked by then, so a wrong call still fails.
    if (status_ != Status::Ok) return D3D_OK;
    FillRect(*s, r, color);
    return D3D_OK;
}

// ---- targets ----

HRESULT DeviceImpl::SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::SetRenderTarget); FAILED(hr)) return hr;
    if (index != 0 || !renderTarget) return D3DERR_INVALIDCALL;
    SurfaceImpl* s = ToImpl(renderTarget);
    if (!(s->Desc().Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    renderTarget_ = Bound<SurfaceImpl>(s);
    // The viewport becomes the whole new target.
    const std::uint64_t before = StateWord(StateSlot::Viewport, 0, BytesWord(&state_.viewport, sizeof state_.viewport)) +
                                 StateWord(StateSlot::Scissor, 0, BytesWord(&state_.scissor, sizeof state_.scissor));
    // Viewport and scissor change together, so the words before and after are sums over both
    // slots. The old ones had to be computed before these assignments.
    state_.viewport = {0, 0, static_cast<DWORD>(s->Width()), static_cast<DWORD>(s->Height()), 0.0f, 1.0f};
    state_.scissor = {0, 0, s->Width(), s->Height()};
    const std::uint64_t after = StateWord(StateSlot::Viewport, 0, BytesWord(&state_.viewport, sizeof state_.viewport)) +
                                StateWord(StateSlot::Scissor, 0, BytesWord(&state_.scissor, sizeof state_.scissor));
    // The surface's address goes into the frame's key but not into the state hash, whose change
    // covers viewport and scissor. Frame() adds the target on its own when it opens a stream.
    StateChanged(2, &s, sizeof s, before, after);
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) {
    if (!renderTarget) return D3DERR_INVALIDCALL;
    *renderTarget = nullptr;
    Lock lock(mutex_);
    if (index != 0) return D3DERR_INVALIDCALL;
    if (!renderTarget_) return D3DERR_NOTFOUND;
    renderTarget_->AddRef();
    *renderTarget = renderTarget_.get();
    return D3D_OK;
}

HRESULT DeviceImpl::SetDepthStencilSurface(IDirect3DSurface9* newZStencil) {
    Lock lock(mutex_);
    // A null surface is allowed and unbinds the depth buffer; clearing depth is then an error.
    if (newZStencil && !IsDepthFormat(ToImpl(newZStencil)->Format())) return D3DERR_INVALIDCALL;
    depthStencil_ = Bound<SurfaceImpl>(newZStencil ? ToImpl(newZStencil) : nullptr);
    SurfaceImpl* ds = depthStencil_.get();
    StateChanged(3, &ds, sizeof ds, 0, 0);  // not part of the state hash: the frame's key takes it
    return D3D_OK;
}

HRESULT DeviceImpl::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) {
    if (!zStencilSurface) return D3DERR_INVALIDCALL;
    *zStencilSurface = nullptr;
    Lock lock(mutex_);
    if (!depthStencil_) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    *zStencilSurface = depthStencil_.get();
    return D3D_OK;
}

// ---- scenes ----

HRESULT DeviceImpl::BeginScene() {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::BeginScene); FAILED(hr)) return hr;
    if (inScene_) return D3DERR_INVALIDCALL;
    // Draw calls need an open scene and Present refuses one; Clear works either way. Nothing is
    // drawn at the scene's end, since the stream collects commands until Present.
    inScene_ = true;
    return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
    Lock lock(mutex_);
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT DeviceImpl::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::Clear); FAILED(hr)) return hr;
    if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;  // D16 has no stencil
    if (status_ != Status::Ok || !renderTarget_) return D3D_OK;
    SurfaceImpl& rt = *renderTarget_.get();
    const D3DVIEWPORT9& vp = state_.viewport;
    RECT area{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
              static_cast<LONG>(vp.Y + vp.Height)};
    // With the scissor test on, the clear is limited to the part that viewport and scissor have in
    // common. The rectangles of the call are then cut to that area; without any, the area itself
    // is cleared.
    if (state_.rs[D3DRS_SCISSORTESTENABLE]) {
        area.left = std::max(area.left, state_.scissor.left);
        area.top = std::max(area.top, state_.scissor.top);
        area.right = std::min(area.right, state_.scissor.right);
        area.bottom = std::min(area.bottom, state_.scissor.bottom);
    }
    std::vector<RECT> parts;
    if (count == 0) {
        parts.push_back(area);
    } else {
        for (DWORD i = 0; i < count; ++i)
            parts.push_back({std::max(area.left, rects[i].x1), std::max(area.top, rects[i].y1),
                             std::min(area.right, rects[i].x2), std::min(area.bottom, rects[i].y2)});
    }
    // Depth is scaled to 16 bits and rounded to the nearest step: 0.5 gives 32768 and 1.0 gives
    // 65535. Clamping first keeps values outside the range from overflowing the cast.
    const auto zv = static_cast<std::uint16_t>(std::clamp(z, 0.0f, 1.0f) * 65535.0f + 0.5f);
    FrameStream& frame = Frame();
    const std::uint64_t args[] = {0xC1EA, flags, color, zv, parts.size()};
    frame.Key().Mix(args, sizeof args);
    frame.Key().Mix(parts.data(), parts.size() * sizeof(RECT));
    SurfaceImpl* depth = (flags & D3DCLEAR_ZBUFFER) ? depthStencil_.get() : nullptr;
    // While the frame's key covers everything up to this point, this one describes the clear
    // alone, so that it can be recognised in another frame whatever came before it. The parts are
    // already cut by viewport and scissor, so those need not be mixed in.
    StreamKey own;
    own.Mix(args, sizeof args);
    own.Mix(parts.data(), parts.size() * sizeof(RECT));
    own.Mix(rt.Identity());
    own.Mix(depth ? depth->Identity() : 0);
    frame.RecordClear(&rt, depth, parts, flags, color, zv, own.Value(), CurrentFrameCacheMode() == FrameCacheMode::On);
    return D3D_OK;
}

// ---- state ----

HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    const int i = TransformIndex(state);
    if (i < 0 || !matrix) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    D3DMATRIX& m = state_.transforms[i];
    // Setting the same matrix again leaves key and hash alone. The comparison goes by bytes, so
    // 0.0 and -0.0 count as different, which costs a little work but no correctness.
    if (std::memcmp(&m, matrix, sizeof m) == 0) return D3D_OK;
    // m refers to the stored matrix, so its old word has to be taken before the assignment.
    const std::uint64_t before = BytesWord(&m, sizeof m);
    m = *matrix;
    SlotSet(kMatrixSlot | static_cast<std::uint32_t>(i));
    // The upper half of the first argument is the kind of change and the lower half the index, so
    // the number of one matrix cannot be confused with that of a render state.
    StateChanged((4ull << 32) | static_cast<std::uint64_t>(i), matrix, sizeof *matrix,
                 StateWord(StateSlot::Transform, i, before), StateWord(StateSlot::Transform, i, BytesWord(&m, sizeof m)));
    return D3D_OK;
}

HRESULT DeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    const int i = TransformIndex(state);
    if (i < 0 || !matrix) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *matrix = state_.transforms[i];
    return D3D_OK;
}

HRESULT DeviceImpl::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    const int i = TransformIndex(state);
    if (i < 0 || !matrix) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    D3DMATRIX& m = state_.transforms[i];
    const std::uint64_t before = BytesWord(&m, sizeof m);
    // The new matrix stands on the left and therefore applies to a vertex before the one that was
    // set.
    m = Multiply(*matrix, m);
    SlotSet(kMatrixSlot | static_cast<std::uint32_t>(i));
    StateChanged((4ull << 32) | static_cast<std::uint64_t>(i), &m, sizeof m, StateWord(StateSlot::Transform, i, before),
                 StateWord(StateSlot::Transform, i, BytesWord(&m, sizeof m)));
    return D3D_OK;
}

HRESULT DeviceImpl::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    if (!renderTarget_) return D3DERR_INVALIDCALL;
    const D3DVIEWPORT9& v = *viewport;
    const auto w = static_cast<std::uint64_t>(renderTarget_->Width()), h = static_cast<std::uint64_t>(renderTarget_->Height());
    // The sums are taken in 64 bits, so a large X cannot wrap around and seem to fit. The depth
    // range is tested in the negated form because a NaN fails each comparison and is refused that
    // way.
    if (v.Width == 0 || v.Height == 0 || std::uint64_t{v.X} + v.Width > w || std::uint64_t{v.Y} + v.Height > h ||
        !(v.MinZ >= 0.0f && v.MaxZ <= 1.0f && v.MinZ <= v.MaxZ))
        return D3DERR_INVALIDCALL;
    const std::uint64_t before = BytesWord(&state_.viewport, sizeof v);
    state_.viewport = v;
    StateChanged(5, &v, sizeof v, StateWord(StateSlot::Viewport, 0, before),
                 StateWord(StateSlot::Viewport, 0, BytesWord(&v, sizeof v)));
    return D3D_OK;
}

HRESULT DeviceImpl::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT DeviceImpl::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    const std::uint64_t before = BytesWord(&state_.material, sizeof *material);
    state_.material = *material;
    StateChanged(6, material, sizeof *material, StateWord(StateSlot::Material, 0, before),
                 StateWord(StateSlot::Material, 0, BytesWord(material, sizeof *material)));
    return D3D_OK;
}

HRESULT DeviceImpl::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *material = state_.material;
    return D3D_OK;
}

HRESULT DeviceImpl::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    auto [it, added] = state_.lights.try_emplace(index);
    // A light set for the first time had no word in the sum, so nothing is subtracted for it. An
    // existing one keeps its enabled flag, as just its description is replaced.
    const std::uint64_t before = added ? 0 : LightWord(index, it->second);
    it->second.light = *light;
    StateChanged((7ull << 32) | index, light, sizeof *light, before, LightWord(index, it->second));
    return D3D_OK;
}

HRESULT DeviceImpl::GetLight(DWORD index, D3DLIGHT9* light) {
    if (!light) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT DeviceImpl::LightEnable(DWORD index, BOOL enable) {
    Lock lock(mutex_);
    auto it = state_.lights.find(index);
    std::uint64_t before = 0;
    if (it == state_.lights.end()) {
        // Enabling an unset light gives it the default: a white directional light along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1, 1, 1, 0};
        slot.light.Direction = {0, 0, 1};
        it = state_.lights.emplace(index, slot).first;
    } else {
        before = LightWord(index, it->second);
    }
    it->second.enabled = enable != 0;
    StateChanged((8ull << 32) | index, &it->second.light, sizeof it->second.light, before, LightWord(index, it->second));
    // The entry above carries the light's description, which is the same for on and off. This
    // second one tells the two apart in the frame's key; the state hash already has the flag
    // through LightWord.
    StateChanged(enable ? 9 : 10, nullptr, 0, 0, 0);
    return D3D_OK;
}

HRESULT DeviceImpl::GetLightEnable(DWORD index, BOOL* enable) {
    if (!enable) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 128 : 0;  // the runtime answers 128 for an enabled light
    return D3D_OK;
}

HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Must come before the look at the array, since state is used as an index into it.
    if (!IsDefinedRenderState(state)) return D3DERR_INVALIDCALL;
    if (Peek(state_.rs[state]) == value) return D3D_OK;  // no change: the frame's key and the state hash stand
    Lock lock(mutex_);
    // Looked at again under the lock, since another thread may have set the state after the first
    // look. The word subtracted from the hash must be the one actually replaced.
    const DWORD before = state_.rs[state];
    if (before == value) return D3D_OK;
    Put(state_.rs[state], value);
    SlotSet(kRenderStateSlot | static_cast<std::uint32_t>(state));
    StateChanged((11ull << 32) | static_cast<std::uint64_t>(state), &value, sizeof value,
                 StateWord(StateSlot::RenderState, state, before), StateWord(StateSlot::RenderState, state, value));
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || !IsDefinedRenderState(state)) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *value = state_.rs[state];
    return D3D_OK;
}

HRESULT DeviceImpl::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    // An empty stage is not an error: the call succeeds and leaves the null pointer. A bound
    // texture is handed out with a reference for the caller.
    if (TextureImpl* t = state_.textures[stage].get()) {
        t->AddRef();
        *texture = t;
    }
    return D3D_OK;
}

HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    TextureImpl* t = ToImpl(texture);
    // Textures in system or scratch memory cannot be bound; their content reaches a draw by way of
    // UpdateTexture.
    if (t && t->Pool() != D3DPOOL_DEFAULT && t->Pool() != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    const TextureImpl* before = state_.textures[stage].get();
    if (before == t) return D3D_OK;
    state_.textures[stage] = Bound<TextureImpl>(t);
    // Hash and key take the texture's address here. Its pixels play no part in this setter.
    StateChanged((12ull << 32) | stage, &t, sizeof t, StateWord(StateSlot::Texture, stage, PointerValue(before)),
                 StateWord(StateSlot::Texture, stage, PointerValue(t)));
    return D3D_OK;
}

HRESULT DeviceImpl::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kMaxStages || !IsDefinedStageState(type)) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *value = state_.tss[stage][type];
    return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kMaxStages || !IsDefinedStageState(type)) return D3DERR_INVALIDCALL;
    if (Peek(state_.tss[stage][type]) == value) return D3D_OK;
    Lock lock(mutex_);
    const DWORD before = state_.tss[stage][type];
    if (before == value) return D3D_OK;
    Put(state_.tss[stage][type], value);
    SlotSet(kStageStateSlot | stage << 8 | static_cast<std::uint32_t>(type));
    StateChanged((13ull << 32) | (stage << 8) | static_cast<std::uint64_t>(type), &value, sizeof value,
                 StateWord(StateSlot::StageState, stage << 8 | type, before),
                 StateWord(StateSlot::StageState, stage << 8 | type, value));
    return D3D_OK;
}

HRESULT DeviceImpl::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= kMaxSamplers || type < 1 || type >= kSamplerStates) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *value = state_.samp[sampler][type];
    return D3D_OK;
}

HRESULT DeviceImpl::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= kMaxSamplers || type < 1 || type >= kSamplerStates) return D3DERR_INVALIDCALL;
    if (Peek(state_.samp[sampler][type]) == value) return D3D_OK;
    Lock lock(mutex_);
    const DWORD before = state_.samp[sampler][type];
    if (before == value) return D3D_OK;
    Put(state_.samp[sampler][type], value);
    SlotSet(kSamplerStateSlot | sampler << 8 | static_cast<std::uint32_t>(type));
    StateChanged((14ull << 32) | (sampler << 8) | static_cast<std::uint64_t>(type), &value, sizeof value,
                 StateWord(StateSlot::SamplerState, sampler << 8 | type, before),
                 StateWord(StateSlot::SamplerState, sampler << 8 | type, value));
    return D3D_OK;
}

HRESULT DeviceImpl::SetScissorRect(const RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    const std::uint64_t before = BytesWord(&state_.scissor, sizeof *rect);
    state_.scissor = *rect;
    StateChanged(15, rect, sizeof *rect, StateWord(StateSlot::Scissor, 0, before),
                 StateWord(StateSlot::Scissor, 0, BytesWord(rect, sizeof *rect)));
    return D3D_OK;
}

HRESULT DeviceImpl::GetScissorRect(RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *rect = state_.scissor;
    return D3D_OK;
}

HRESULT DeviceImpl::SetSoftwareVertexProcessing(BOOL software) {
    Lock lock(mutex_);
    // Just a device created for mixed vertex processing can switch. Others accept the setting they
    // were created with and refuse the opposite one.
    if (!(behaviorFlags_ & D3DCREATE_MIXED_VERTEXPROCESSING)) return software == softwareVP_ ? D3D_OK : D3DERR_INVALIDCALL;
    softwareVP_ = software ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT DeviceImpl::SetFVF(DWORD fvf) {
    if (Peek(state_.fvf) == fvf) return D3D_OK;
    Lock lock(mutex_);
    if (state_.fvf == fvf) return D3D_OK;
    const DWORD before = state_.fvf;
    // Any value is stored; it is Draw that refuses a format without a position or with vertices
    // longer than the stride.
    Put(state_.fvf, fvf);
    StateChanged(16, &fvf, sizeof fvf, StateWord(StateSlot::Fvf, 0, before), StateWord(StateSlot::Fvf, 0, fvf));
    return D3D_OK;
}

HRESULT DeviceImpl::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *fvf = state_.fvf;
    return D3D_OK;
}

// Drawing goes through the fixed function pipeline. Setting a null shader selects exactly that and
// succeeds, while a real shader is refused; the getters report null.
HRESULT DeviceImpl::SetVertexShader(IDirect3DVertexShader9* shader) { return shader ? D3DERR_INVALIDCALL : D3D_OK; }
HRESULT DeviceImpl::GetVertexShader(IDirect3DVertexShader9** shader) {
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    return D3D_OK;
}
HRESULT DeviceImpl::SetPixelShader(IDirect3DPixelShader9* shader) { return shader ? D3DERR_INVALIDCALL : D3D_OK; }
HRESULT DeviceImpl::GetPixelShader(IDirect3DPixelShader9** shader) {
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    return D3D_OK;
}

HRESULT DeviceImpl::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) {
    if (stream != 0) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    const std::uint64_t before = StreamWord(state_.stream.get(), state_.streamOffset, state_.streamStride);
    state_.stream = Bound<VertexBufferImpl>(static_cast<VertexBufferImpl*>(data));
    state_.streamOffset = offset;
    state_.streamStride = stride;
    // Widened to 64-bit words, so the bytes mixed into the key contain no padding of undefined
    // value.
    const std::uint64_t args[] = {reinterpret_cast<std::uintptr_t>(data), offset, stride};
    StateChanged(17, args, sizeof args, before, StreamWord(state_.stream.get(), offset, stride));
    return D3D_OK;
}

HRESULT DeviceImpl::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** data, UINT* offset, UINT* stride) {
    if (stream != 0 || !data || !offset || !stride) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *data = state_.stream.get();
    if (*data) (*data)->AddRef();
    *offset = state_.streamOffset;
    *stride = state_.streamStride;
    return D3D_OK;
}

HRESULT DeviceImpl::SetIndices(IDirect3DIndexBuffer9* indexData) {
    Lock lock(mutex_);
    const std::uint64_t before = StateWord(StateSlot::Indices, 0, PointerValue(state_.indices.get()));
    state_.indices = Bound<IndexBufferImpl>(static_cast<IndexBufferImpl*>(indexData));
    StateChanged(18, &indexData, sizeof indexData, before, StateWord(StateSlot::Indices, 0, PointerValue(state_.indices.get())));
    return D3D_OK;
}

HRESULT DeviceImpl::GetIndices(IDirect3DIndexBuffer9** indexData) {
    if (!indexData) return D3DERR_INVALIDCALL;
    Lock lock(mutex_);
    *indexData = state_.indices.get();
    if (*indexData) (*indexData)->AddRef();
    return D3D_OK;
}

// ---- drawing ----

namespace {

// Number of vertices, or of indices in an indexed draw, that the primitives read: four triangles
// take 12 as a list and 6 as a strip. An unknown type gives 0, which the public draw calls refuse.
UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

// Goes through memcpy because offsets and strides come from the application and a float may lie at
// an unaligned address.
float ReadFloat(const std::uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

}  // namespace

// Vertex processing of one vertex: pre-transformed vertices are taken as they are; others go through
// world, view and projection and land in clip space (x, y, z, w), to be clipped and mapped later.
struct ClipVertex {
    // Left unset for pre-transformed vertices, which bring their screen position in rv. For the
    // others, toScreen derives the position in rv from these four.
    float cx, cy, cz, cw;
    RasterVertex rv;
};

// The common end of the four public draw calls, which have checked their arguments and hold the
// lock. Nothing is rasterised here: triangles, lines and points are recorded in the frame stream,
// which draws them later. vertexCount bounds the readable vertices, and a primitive that names one
// beyond it is left out.
HRESULT DeviceImpl::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const std::uint8_t* vertices, UINT vertexCount,
                         UINT stride, const void* indices, bool index32, INT baseVertex) {
    // The layout is worked out again when the vertex format differs from that of the last draw.
    if (!layoutKnown_ || layoutFvf_ != state_.fvf) {
        layout_ = DescribeFvf(state_.fvf);
        layoutFvf_ = state_.fvf;
        layoutKnown_ = true;
    }
    const FvfLayout& layout = layout_;
    if (layout.position == 0 || stride < layout.size) return D3DERR_INVALIDCALL;
    // The draw joins the frame's key with everything its vertices and indices hold.
    const std::uint64_t args[] = {0xD4A3, static_cast<std::uint64_t>(type), primitiveCount, vertexCount, stride,
                                  index32 ? 1u : 0u, static_cast<std::uint64_t>(static_cast<std::int64_t>(baseVertex))};
    StreamKey call;
    call.Mix(args, sizeof args);
    call.Mix(vertices, static_cast<std::size_t>(vertexCount) * stride);
    if (indices) call.Mix(indices, static_cast<std::size_t>(VertexCountFor(type, primitiveCount)) * (index32 ? 4 : 2));
    auto mixCall = [&](StreamKey& key) { key.Mix(call.Value()); };
    // A draw the last frame made at the same place, from the same state and data, is taken again
    // without the set-up and the vertex processing.
    if (frame_->IsOpen() && frame_->Size() <= kStreamLimit && CurrentFrameCacheMode() == FrameCacheMode::On) {
        // Tried on a copy. If the draw turns out to be new, the frame's own key does not contain
        // it yet and takes it once, further down.
        StreamKey key = frame_->Key();
        mixCall(key);
        if (frame_->RepeatDraw(key, renderTarget_.get(), depthStencil_.get(), state_.textures)) return D3D_OK;
    }
    DrawSetup setup;
    // When there is no set-up to draw with, nothing is recorded and the call still succeeds.
    if (!BuildDrawSetup(state_, renderTarget_.get(), depthStencil_.get(), setup)) return D3D_OK;
    for (int i = 0; i < setup.stageCount; ++i) {
        TextureImpl* t = setup.stages[i].sampler.texture;
        if (t && t->Level(0) == renderTarget_.get()) return D3DERR_INVALIDCALL;  // sampling the target being drawn
    }
    const bool pretransformed = layout.position == D3DFVF_XYZRHW;
    if (pretransformed) {
        // Pre-transformed depth is already in the target's range; the viewport's depth range applies
        // to transformed vertices only.
        setup.viewMinZ = 0.0f;
        setup.viewMaxZ = 1.0f;
    }
    // Vertex blending (D3DRS_VERTEXBLEND of 1-3 weights, no more than the format carries): the
    // position goes through world matrices 0..n by the vertex's n weights, the last matrix taking one
    // minus their sum. Without it an XYZBn vertex is drawn through world matrix 0 alone.
    const int betas = layout.position >= D3DFVF_XYZB1 && layout.position <= D3DFVF_XYZB5
                          ? static_cast<int>(layout.position - D3DFVF_XYZRHW) / 2
                          : 0;
    // The position codes rise by 2 for each weight, so an XYZB2 vertex has two. The smaller of
    // what the state asks for and what the vertex carries is used: three weights asked of an XYZB2
    // vertex make two.
    const DWORD vertexBlend = state_.rs[D3DRS_VERTEXBLEND];
    const int weights = vertexBlend >= D3DVBF_1WEIGHTS && vertexBlend <= D3DVBF_3WEIGHTS
                            ? std::min(static_cast<int>(vertexBlend), betas)
                            : 0;
    D3DMATRIX wvp{}, wv{};
    D3DMATRIX blendWvp[4]{}, blendWv[4]{};
    if (!pretransformed) {
        wv = Multiply(state_.transforms[256], state_.transforms[D3DTS_VIEW]);
        wvp = Multiply(wv, state_.transforms[D3DTS_PROJECTION]);
        // One matrix more than there are weights, since the last takes the remainder. Without
        // blending the loop does not run and wv and wvp serve alone. The world-view product is
        // kept apart because fog needs the depth before projection.
        for (int j = 0; j <= weights && weights > 0; ++j) {
            blendWv[j] = Multiply(state_.transforms[256 + j], state_.transforms[D3DTS_VIEW]);
            blendWvp[j] = Multiply(blendWv[j], state_.transforms[D3DTS_PROJECTION]);
        }
    }
    const D3DVIEWPORT9 vp = state_.viewport;
    // Linear vertex fog by the camera-space depth; pre-transformed vertices are never fogged.
    const bool fog = !pretransformed && state_.rs[D3DRS_FOGENABLE] && state_.rs[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR;
    // These two render states carry the bits of a float in their DWORD.
    const float fogStart = std::bit_cast<float>(state_.rs[D3DRS_FOGSTART]);
    const float fogEnd = std::bit_cast<float>(state_.rs[D3DRS_FOGEND]);
    if (fog) {
        setup.fog = true;
        setup.fogColor = state_.rs[D3DRS_FOGCOLOR];
        // The sprite kernels know nothing of fog.
        setup.modulateBlend = setup.modulateAdd = setup.copyTexture = setup.zeroAlphaKeeps = false;
    }
    auto fogFactor = [&](float eyeZ) {
        // With start and end equal there is no slope to divide by, so fog becomes a step.
        // Otherwise, start 10 and end 50 give a depth of 20 the factor (50 - 20) / 40 = 0.75. One
        // means no fog; a result that is not finite becomes 0.
        if (!(fogEnd != fogStart)) return eyeZ <= fogStart ? 1.0f : 0.0f;
        const float f = (fogEnd - eyeZ) / (fogEnd - fogStart);
        return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    };

    // Reads one vertex and, unless it is pre-transformed, takes it to clip space. The index is not
    // checked here, so callers must compare it with vertexCount first. False means that the
    // transformed position is not finite.
    auto load = [&](UINT index, ClipVertex& out) -> bool {
        const std::uint8_t* p = vertices + static_cast<std::size_t>(index) * stride;
        RasterVertex& r = out.rv;
        const float x = ReadFloat(p), y = ReadFloat(p + 4), z = ReadFloat(p + 8);
        r.fog = 1.0f;
        if (pretransformed) {
            r.x = x;
            r.y = y;
            r.z = z;
            r.rhw = ReadFloat(p + 12);
        } else if (weights == 0) {
            out.cx = x * wvp._11 + y * wvp._21 + z * wvp._31 + wvp._41;
            out.cy = x * wvp._12 + y * wvp._22 + z * wvp._32 + wvp._42;
            out.cz = x * wvp._13 + y * wvp._23 + z * wvp._33 + wvp._43;
            out.cw = x * wvp._14 + y * wvp._24 + z * wvp._34 + wvp._44;
            if (fog) r.fog = fogFactor(x * wv._13 + y * wv._23 + z * wv._33 + wv._43);
        } else {
            float w[4], rest = 1.0f;
            for (int j = 0; j < weights; ++j) {
                // The weights follow the three position floats, hence the offset of 12. What they
                // leave of one belongs to the last matrix: 0.5 and 0.3 leave 0.2. With at most
                // three weights the array of four is enough.
                w[j] = ReadFloat(p + 12 + 4 * j);
                rest -= w[j];
            }
            w[weights] = rest;
            out.cx = out.cy = out.cz = out.cw = 0.0f;
            float eyeZ = 0.0f;
            for (int j = 0; j <= weights; ++j) {
                const D3DMATRIX& m = blendWvp[j];
                out.cx += w[j] * (x * m._11 + y * m._21 + z * m._31 + m._41);
                out.cy += w[j] * (x * m._12 + y * m._22 + z * m._32 + m._42);
                out.cz += w[j] * (x * m._13 + y * m._23 + z * m._33 + m._43);
                out.cw += w[j] * (x * m._14 + y * m._24 + z * m._34 + m._44);
                const D3DMATRIX& e = blendWv[j];
                eyeZ += w[j] * (x * e._13 + y * e._23 + z * e._33 + e._43);
            }
            if (fog) r.fog = fogFactor(eyeZ);
        }
        // A vertex that is not a finite point is clipped away with its primitives.
        if (!pretransformed &&
            (!std::isfinite(out.cx) || !std::isfinite(out.cy) || !std::isfinite(out.cz) || !std::isfinite(out.cw)))
            return false;
        // A vertex without a colour counts as opaque white. The channels stay in the range 0 to
        // 255 as floats.
        DWORD c = 0xFFFFFFFF;
        if (layout.diffuse >= 0) std::memcpy(&c, p + layout.diffuse, 4);
        r.a = static_cast<float>(c >> 24);
        r.r = static_cast<float>((c >> 16) & 255);
        r.g = static_cast<float>((c >> 8) & 255);
        r.b = static_cast<float>(c & 255);
        for (int t = 0; t < kMaxTexCoords; ++t) {
            // A one-dimensional coordinate gets v = 0, and sets that the format lacks are zeroed,
            // so clipping interpolates defined numbers.
            if (t < layout.texCount) {
                r.u[t] = ReadFloat(p + layout.tex[t]);
                r.v[t] = layout.texDims[t] >= 2 ? ReadFloat(p + layout.tex[t] + 4) : 0.0f;
            } else {
                r.u[t] = r.v[t] = 0.0f;
            }
        }
        return true;
    };
    // Transformed vertices go through the matrices once per draw, however many indices name them;
    // the cache's arrays are kept by the thread from draw to draw.
    thread_local std::vector<ClipVertex> cache;
    thread_local std::vector<std::uint32_t> cacheStamp;
    thread_local std::uint32_t drawStamp = 0;
    if (!pretransformed) {
        // The arrays grow and do not shrink. New stamps start at 0, which is not used as a draw's
        // stamp, so fresh entries are loaded before use. Raising the stamp below makes the
        // vertices of earlier draws stale without clearing anything.
        if (cache.size() < vertexCount) {
            cache.resize(vertexCount);
            cacheStamp.resize(vertexCount, 0);
        }
        if (++drawStamp == 0) {
            std::fill(cacheStamp.begin(), cacheStamp.end(), 0);
            drawStamp = 1;
        }
    }
    constexpr std::uint32_t kUnusable = 0x80000000u;  // a stamp's top bit: the vertex failed to load
    auto fetch = [&](UINT index, ClipVertex& out) -> bool {
        // Covers indices beyond the data and also the largest UINT, which indexAt returns for a
        // negative sum.
        if (index >= vertexCount) return false;
        if (pretransformed) return load(index, out);
        std::uint32_t& stamp = cacheStamp[index];
        if ((stamp & ~kUnusable) != drawStamp) {
            const bool ok = load(index, cache[index]);
            // A failed load is remembered as well, so a bad vertex shared by many triangles is not
            // transformed again for each of them.
            stamp = drawStamp | (ok ? 0 : kUnusable);
        }
        if (stamp & kUnusable) return false;
        out = cache[index];
        return true;
    };
    // Divides by w and maps -1 .. 1 to the viewport, with y turned over because it grows downwards
    // on the screen. In a viewport 640 wide at X = 0, the centre lands at 320. The callers have
    // made sure that w is above 1e-20.
    auto toScreen = [&](ClipVertex& v) {
        const float rhw = 1.0f / v.cw;
        v.rv.x = vp.X + (v.cx * rhw + 1.0f) * 0.5f * vp.Width - 0.0f;
        v.rv.y = vp.Y + (1.0f - v.cy * rhw) * 0.5f * vp.Height;
        v.rv.z = v.cz * rhw;
        v.rv.rhw = rhw;
    };
    auto indexAt = [&](UINT i) -> UINT {
        // Without indices the vertices are taken in order and baseVertex plays no part.
        if (!indices) return i;
        std::int64_t v;
        if (index32) {
            std::uint32_t x;
            std::memcpy(&x, static_cast<const std::uint8_t*>(indices) + 4 * static_cast<std::size_t>(i), 4);
            v = x;
        } else {
            std::uint16_t x;
            std::memcpy(&x, static_cast<const std::uint8_t*>(indices) + 2 * static_cast<std::size_t>(i), 2);
            v = x;
        }
        // Added in 64 bits with a sign: index 2 with base -5 gives -3, which becomes the largest
        // UINT and is turned away as out of range.
        v += baseVertex;
        return v < 0 ? UINT(~0u) : static_cast<UINT>(v);
    };

    // Frame() may first draw a stream that has grown too long, and it may open a new one with a
    // fresh key. The call is mixed in afterwards so that it lands in the key of the stream that
    // records it.
    FrameStream& frame = Frame();
    mixCall(frame.Key());
    // What the draw does, whatever came before it: the whole state, its surfaces and its call.
    StreamKey own;
    own.Mix(CurrentStateHash());
    own.Mix(renderTarget_->Identity());
    own.Mix(depthStencil_ ? depthStencil_->Identity() : 0);
    own.Mix(call.Value());
    PrimitiveRecorder rz = frame.BeginDraw(setup, depthStencil_.get(), own.Value());
    // A polygon in screen space by the fill mode: a fan of triangles, its outline, or its corners.
    // Wireframe and points cull by the first triangle's winding, as the solid fill would.
    const DWORD fill = state_.rs[D3DRS_FILLMODE];
    auto emit = [&](const RasterVertex* const* poly, int count) {
        if (fill != D3DFILL_POINT && fill != D3DFILL_WIREFRAME) {
            // Transformed triangles the rasteriser would cull are not recorded at all.
            for (int i = 1; i + 1 < count; ++i)
                if (pretransformed || !IsTriangleCulled(setup.cull, *poly[0], *poly[i], *poly[i + 1]))
                    rz.Triangle(*poly[0], *poly[i], *poly[i + 1]);
            return;
        }
        const RasterVertex &a = *poly[0], &b = *poly[1], &c = *poly[2];
        // Twice the signed area. With y growing downwards it is positive for clockwise corners:
        // (0,0), (1,0), (0,1) give 1. Culling the counter-clockwise side therefore drops negative
        // values.
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if ((setup.cull == D3DCULL_CCW && area < 0) || (setup.cull == D3DCULL_CW && area > 0)) return;
        for (int i = 0; i < count; ++i) {
            // Each edge leaves out its last pixel, where the following edge begins, so that a
            // corner is not drawn twice and a blended outline has no darker or brighter spots
            // there.
            if (fill == D3DFILL_POINT)
                rz.Point(*poly[i]);
            else
                rz.Line(*poly[i], *poly[(i + 1) % count], false);
        }
    };
    // Clip-space triangle against the near and far planes (0 <= z <= w), then to the screen. Two
    // planes give at most five corners.
    auto clipTriangle = [&](const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
        // The polygon is cut by one plane at a time, read from one buffer and written to the
        // other, which then change roles. The vertices passed in belong to the cache and are
        // copied because toScreen writes into them.
        ClipVertex bufA[8], bufB[8];
        bufA[0] = a;
        bufA[1] = b;
        bufA[2] = c;
        ClipVertex* poly = bufA;
        ClipVertex* next = bufB;
        int count = 3;
        // Interpolates in clip space, before the division by w, where attributes are still linear.
        // Screen position and rhw are left out, since toScreen computes them afterwards from the
        // new clip coordinates.
        auto lerp = [](const ClipVertex& p, const ClipVertex& q, float t) {
            ClipVertex r = p;
            r.cx = p.cx + (q.cx - p.cx) * t;
            r.cy = p.cy + (q.cy - p.cy) * t;
            r.cz = p.cz + (q.cz - p.cz) * t;
            r.cw = p.cw + (q.cw - p.cw) * t;
            r.rv.r = p.rv.r + (q.rv.r - p.rv.r) * t;
            r.rv.g = p.rv.g + (q.rv.g - p.rv.g) * t;
            r.rv.b = p.rv.b + (q.rv.b - p.rv.b) * t;
            r.rv.a = p.rv.a + (q.rv.a - p.rv.a) * t;
            r.rv.fog = p.rv.fog + (q.rv.fog - p.rv.fog) * t;
            for (int k = 0; k < kMaxTexCoords; ++k) {
                r.rv.u[k] = p.rv.u[k] + (q.rv.u[k] - p.rv.u[k]) * t;
                r.rv.v[k] = p.rv.v[k] + (q.rv.v[k] - p.rv.v[k]) * t;
            }
            return r;
        };
        for (int plane = 0; plane < 2 && count > 0; ++plane) {
            auto dist = [plane](const ClipVertex& v) { return plane == 0 ? v.cz : v.cw - v.cz; };
            int out = 0;
            for (int i = 0; i < count; ++i) {
                const ClipVertex& p = poly[i];
                const ClipVertex& q = poly[(i + 1) % count];
                const float dp = dist(p), dq = dist(q);
                // Keeps a corner on the inner side and adds a new one wherever an edge crosses the
                // plane. A triangle with one corner outside keeps two and gains two, which makes
                // four.
                if (dp >= 0) next[out++] = p;
                // The crossing is at the fraction dp / (dp - dq): distances 1 and -3 give 0.25.
                // The divisor cannot be zero, since one distance is negative and the other is not.
                if ((dp >= 0) != (dq >= 0)) next[out++] = lerp(p, q, dp / (dp - dq));
            }
            std::swap(poly, next);
            count = out;
        }
        if (count < 3) return;
        const RasterVertex* corners[8];
        for (int i = 0; i < count; ++i) {
            // Between the two planes w can still be practically zero, at the eye point itself.
            // Dividing by it would give useless coordinates, so the polygon is dropped.
            if (!(poly[i].cw > 1e-20f)) return;
            toScreen(poly[i]);
            corners[i] = &poly[i].rv;
        }
        emit(corners, count);
    };
    // All three corners outside one plane of the clip volume: nothing of the triangle can show.
    auto outside = [](const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
        auto all = [&](auto out) { return out(a) && out(b) && out(c); };
        // A quick test that saves the clipping. A triangle that lies outside without being wholly
        // beyond one plane goes on to clipTriangle. That one cuts at near and far alone; the four
        // sides are checked here but not cut.
        return all([](const ClipVertex& v) { return v.cz < 0; }) || all([](const ClipVertex& v) { return v.cz > v.cw; }) ||
               all([](const ClipVertex& v) { return v.cx < -v.cw; }) || all([](const ClipVertex& v) { return v.cx > v.cw; }) ||
               all([](const ClipVertex& v) { return v.cy < -v.cw; }) || all([](const ClipVertex& v) { return v.cy > v.cw; });
    };
    // The cached vertex itself (no copy), or null when it cannot be drawn.
    auto cached = [&](UINT index) -> const ClipVertex* {
        // Serves transformed vertices, for which the cache has been sized at the start of the
        // draw. It is not resized after that, so the pointers of three corners stay valid
        // together.
        if (index >= vertexCount) return nullptr;
        std::uint32_t& stamp = cacheStamp[index];
        if ((stamp & ~kUnusable) != drawStamp) stamp = drawStamp | (load(index, cache[index]) ? 0 : kUnusable);
        return (stamp & kUnusable) ? nullptr : &cache[index];
    };
    auto triangle = [&](UINT i0, UINT i1, UINT i2) {
        if (pretransformed) {
            ClipVertex a{}, b{}, c{};
            if (!fetch(indexAt(i0), a) || !fetch(indexAt(i1), b) || !fetch(indexAt(i2), c)) return;
            const RasterVertex* corners[3] = {&a.rv, &b.rv, &c.rv};
            emit(corners, 3);
            return;
        }
        // The first corner that cannot be drawn ends the chain: the ones after it are not loaded
        // and the triangle is left out.
        const ClipVertex* a = cached(indexAt(i0));
        const ClipVertex* b = a ? cached(indexAt(i1)) : nullptr;
        const ClipVertex* c = b ? cached(indexAt(i2)) : nullptr;
        if (c && !outside(*a, *b, *c)) clipTriangle(*a, *b, *c);
    };
    auto screenVertex = [&](UINT i, RasterVertex& out) -> bool {
        ClipVertex v{};
        if (!fetch(indexAt(i), v)) return false;
        if (!pretransformed) {
            // Points and line ends must meet the same condition 0 <= z <= w that triangles are
            // clipped to, with a w that can be divided by. Otherwise the caller leaves the
            // primitive out.
            if (!(v.cw > 1e-20f) || v.cz < 0 || v.cz > v.cw) return false;
            toScreen(v);
        }
        out = v.rv;
        return true;
    };

    // Two pre-transformed triangles that make up an axis-aligned sprite quad go as one rectangle.
    auto rectPair = [&](const UINT (&i1)[3], const UINT (&i2)[3]) {
        // False makes the caller record the first triangle by itself and look at the second in its
        // next round. Outline and point modes need the single triangles, so they do not take this
        // way.
        if (!pretransformed || (fill == D3DFILL_POINT || fill == D3DFILL_WIREFRAME)) return false;
        ClipVertex v[6];  // fetch fills every attribute a pre-transformed vertex has
        for (int k = 0; k < 3; ++k)
            if (!fetch(indexAt(i1[k]), v[k]) || !fetch(indexAt(i2[k]), v[3 + k])) return false;
        const RasterVertex* const t1[3] = {&v[0].rv, &v[1].rv, &v[2].rv};
        const RasterVertex* const t2[3] = {&v[3].rv, &v[4].rv, &v[5].rv};
        return rz.TryRect(t1, t2);
    };

    switch (type) {
    case D3DPT_TRIANGLELIST:
        for (UINT p = 0; p < primitiveCount; ++p) {
            if (p + 1 < primitiveCount &&
                rectPair({3 * p, 3 * p + 1, 3 * p + 2}, {3 * p + 3, 3 * p + 4, 3 * p + 5})) {
                // The rectangle stands for two triangles, so p moves on once here and once in the
                // loop. Six triangles that form three quads are handled at p = 0, 2 and 4.
                ++p;
                continue;
            }
            triangle(3 * p, 3 * p + 1, 3 * p + 2);
        }
        break;
    case D3DPT_TRIANGLESTRIP:
        // Every second triangle is swapped so that all keep the winding of the first.
        for (UINT p = 0; p < primitiveCount; ++p) {
            if (p % 2 == 0) {
                // The second set of corners is the one the odd branch would use for p + 1, so both
                // ways agree on the winding.
                if (p + 1 < primitiveCount && rectPair({p, p + 1, p + 2}, {p + 2, p + 1, p + 3})) {
                    ++p;
                    continue;
                }
                triangle(p, p + 1, p + 2);
            } else {
                triangle(p + 1, p, p + 2);
            }
        }
        break;
    case D3DPT_TRIANGLEFAN:
        // All triangles of a fan share vertex 0.
        for (UINT p = 0; p < primitiveCount; ++p) triangle(0, p + 1, p + 2);
        break;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
        for (UINT p = 0; p < primitiveCount; ++p) {
            // A list uses two new vertices per line. In a strip, line p runs from vertex p to p +
            // 1.
            const UINT i0 = type == D3DPT_LINELIST ? 2 * p : p;
            RasterVertex a, b;
            if (screenVertex(i0, a) && screenVertex(i0 + 1, b)) {
                // Inner lines of a strip leave out their last pixel because the next line starts
                // on it. The strip's final line, and each line of a list, follow the last-pixel
                // state.
                const bool last = type == D3DPT_LINELIST || p + 1 == primitiveCount ? setup.lastPixel : false;
                rz.Line(a, b, last);
            }
        }
        break;
    case D3DPT_POINTLIST:
        for (UINT p = 0; p < primitiveCount; ++p) {
            RasterVertex a;
            if (screenVertex(p, a)) rz.Point(a);
        }
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT DeviceImpl::CheckDrawable() const {
    if (!inScene_) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT DeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::Draw); FAILED(hr)) return hr;
    if (!data || stride == 0 || VertexCountFor(type, primitiveCount) == 0) return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckDrawable(); FAILED(hr)) return hr;
    // Drawing from user memory unbinds stream 0, as the runtime does.
    if (state_.stream || state_.streamOffset != 0 || state_.streamStride != 0) {
        // The old stream's word is taken before the binding goes, so that the state hash can drop
        // it. Nothing changes in key or hash when no stream was set.
        const std::uint64_t before = StreamWord(state_.stream.get(), state_.streamOffset, state_.streamStride);
        state_.stream.reset();
        state_.streamOffset = state_.streamStride = 0;
        StateChanged(19, nullptr, 0, before, StreamWord(nullptr, 0, 0));
    }
    // Comes after the unbinding on purpose of order: state follows the call on a lost device too,
    // and just the drawing is left out.
    if (status_ != Status::Ok) return D3D_OK;
    return Draw(type, primitiveCount, static_cast<const std::uint8_t*>(data), VertexCountFor(type, primitiveCount),
                stride, nullptr, false, 0);
}

HRESULT DeviceImpl::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                           UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                           const void* vertexData, UINT stride) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::Draw); FAILED(hr)) return hr;
    if (!indexData || !vertexData || stride == 0 || VertexCountFor(type, primitiveCount) == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckDrawable(); FAILED(hr)) return hr;
    // Stream and indices are unbound in one step, so the words of both slots are summed before and
    // after.
    const std::uint64_t before = StreamWord(state_.stream.get(), state_.streamOffset, state_.streamStride) +
                                 StateWord(StateSlot::Indices, 0, PointerValue(state_.indices.get()));
    state_.stream.reset();
    state_.indices.reset();
    state_.streamOffset = state_.streamStride = 0;
    StateChanged(20, nullptr, 0, before, StreamWord(nullptr, 0, 0) + StateWord(StateSlot::Indices, 0, 0));
    if (status_ != Status::Ok) return D3D_OK;
    // Indices outside minVertexIndex .. minVertexIndex + numVertices - 1 are skipped.
    return Draw(type, primitiveCount, static_cast<const std::uint8_t*>(vertexData), minVertexIndex + numVertices, stride,
                indexData, indexFormat == D3DFMT_INDEX32, 0);
}

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::Draw); FAILED(hr)) return hr;
    const UINT count = VertexCountFor(type, primitiveCount);
    if (count == 0 || !state_.stream || state_.streamStride == 0) return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckDrawable(); FAILED(hr)) return hr;
    const VertexBufferImpl& vb = *state_.stream.get();
    // The end of the last vertex in bytes, in 64 bits: start 4, count 6 and a stride of 20 need
    // 200 bytes from the stream's offset on. A draw that reads past the buffer is refused as a
    // whole.
    const std::uint64_t need = state_.streamOffset + (static_cast<std::uint64_t>(startVertex) + count) * state_.streamStride;
    if (need > vb.Length()) return D3DERR_INVALIDCALL;
    if (status_ != Status::Ok) return D3D_OK;
    return Draw(type, primitiveCount,
                vb.Data() + state_.streamOffset + static_cast<std::size_t>(startVertex) * state_.streamStride, count,
                state_.streamStride, nullptr, false, 0);
}

HRESULT DeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) {
    Lock lock(mutex_);
    if (HRESULT hr = TakeInjectedFailure(Call::Draw); FAILED(hr)) return hr;
    const UINT count = VertexCountFor(type, primitiveCount);
    if (count == 0 || !state_.stream || !state_.indices || state_.streamStride == 0) return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckDrawable(); FAILED(hr)) return hr;
    const IndexBufferImpl& ib = *state_.indices.get();
    const bool i32 = ib.IndexFormat() == D3DFMT_INDEX32;
    // The range of indices must lie within the buffer: start 6 and two listed triangles of 16-bit
    // indices need (6 + 6) * 2 = 24 bytes. The vertices they name are checked one by one in Draw.
    if ((static_cast<std::uint64_t>(startIndex) + count) * (i32 ? 4 : 2) > ib.Length()) return D3DERR_INVALIDCALL;
    const VertexBufferImpl& vb = *state_.stream.get();
    // Keeps the subtraction below from wrapping around to a huge vertex count.
    if (state_.streamOffset > vb.Length()) return D3DERR_INVALIDCALL;
    if (status_ != Status::Ok) return D3D_OK;
    (void)minVertexIndex;
    (void)numVertices;
    // Every index is checked against the buffer, so a bad index skips its primitive.
    const UINT available = (vb.Length() - state_.streamOffset) / state_.streamStride;
    return Draw(type, primitiveCount, vb.Data() + state_.streamOffset, available, state_.streamStride,
                ib.Data() + static_cast<std::size_t>(startIndex) * (i32 ? 4 : 2), i32, baseVertexIndex);
}

// ---- the swap chain ----

SwapChainImpl::SwapChainImpl(DeviceImpl* device) : ChildBase(device, 0) {}
// There is nothing to free here, as the device owns the swap chain through swapChain_ and deletes
// it in its destructor.
void SwapChainImpl::Destroy() {}

HRESULT SwapChainImpl::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DSwapChain9) {
        AddRef();
        *object = static_cast<IDirect3DSwapChain9*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The swap chain has no buffers of its own and passes its calls to the device. The flags of this
// variant are ignored.
HRESULT SwapChainImpl::Present(const RECT* sourceRect, const RECT* destRect, HWND window, const RGNDATA* region, DWORD) {
    return Device()->Present(sourceRect, destRect, window, region);
}
HRESULT SwapChainImpl::GetFrontBufferData(IDirect3DSurface9* dest) { return Device()->GetFrontBufferData(0, dest); }
HRESULT SwapChainImpl::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
    return Device()->GetBackBuffer(0, backBuffer, type, out);
}
HRESULT SwapChainImpl::GetDisplayMode(D3DDISPLAYMODE* mode) { return Device()->GetDisplayMode(0, mode); }
HRESULT SwapChainImpl::GetDevice(IDirect3DDevice9** device) { return DeviceOut(device); }
// Reports the parameters as the device completed them, with defaults in place of zeros.
HRESULT SwapChainImpl::GetPresentParameters(D3DPRESENT_PARAMETERS* p) {
    if (!p) return D3DERR_INVALIDCALL;
    *p = Device()->Params();
    return D3D_OK;
}

// ---- debug hooks ----

void LoseDevice(IDirect3DDevice9* device, int lostPolls) { static_cast<DeviceImpl*>(device)->Lose(lostPolls); }
void LoseDeviceAtPresent(IDirect3DDevice9* device, std::uint64_t n, int lostPolls) {
    static_cast<DeviceImpl*>(device)->LoseAtPresent(n, lostPolls);
}
std::uint64_t GetPresentCount(IDirect3DDevice9* device) { return static_cast<DeviceImpl*>(device)->PresentCount(); }
std::uint64_t GetKeptFrameCount(IDirect3DDevice9* device) {
    auto* d = static_cast<DeviceImpl*>(device);
    std::lock_guard lock(d->Mutex());
    return d->KeptFrames();
}

std::uint64_t GetRepeatedDrawCount(IDirect3DDevice9* device) {
    auto* d = static_cast<DeviceImpl*>(device);
    std::lock_guard lock(d->Mutex());
    return d->RepeatedDraws();
}

std::uint64_t GetPartialFrameCount(IDirect3DDevice9* device) {
    auto* d = static_cast<DeviceImpl*>(device);
    std::lock_guard lock(d->Mutex());
    return d->PartialFrames();
}

std::vector<std::uint32_t> ReadPixels(IDirect3DSurface9* surface) {
    SurfaceImpl* s = ToImpl(surface);
    std::lock_guard lock(s->Device()->Mutex());
    s->PrepareAccess();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(s->Width()) * s->Height());
    // A surface that is not in a colour format gives an array of the right size filled with zeros.
    if (!IsColorFormat(s->Format())) return out;
    for (int y = 0; y < s->Height(); ++y) RowToArgb(s->Format(), s->ReadRow(y), out.data() + static_cast<std::size_t>(y) * s->Width(), s->Width());
    return out;
}

std::uint32_t ReadPixel(IDirect3DSurface9* surface, int x, int y) {
    SurfaceImpl* s = ToImpl(surface);
    std::lock_guard lock(s->Device()->Mutex());
    s->PrepareAccess();
    // A position outside the surface, or a surface without colours, reads as 0, which a
    // transparent black pixel gives too.
    if (x < 0 || y < 0 || x >= s->Width() || y >= s->Height() || !IsColorFormat(s->Format())) return 0;
    return PixelToArgb(s->Format(), s->ReadRow(y) + static_cast<std::size_t>(x) * BytesPerPixel(s->Format()));
}

bool SharePixelMemory(IDirect3DSurface9* a, IDirect3DSurface9* b) {
    std::lock_guard lock(ToImpl(a)->Device()->Mutex());
    // Two surfaces share their pixels when both read from the same address. The lock is that of
    // the first surface's device, so both should belong to one device.
    return ToImpl(a)->ReadBits() == ToImpl(b)->ReadBits();
}

bool HoldsPendingCopy(IDirect3DSurface9* surface) {
    std::lock_guard lock(ToImpl(surface)->Device()->Mutex());
    return ToImpl(surface)->PendingCopyRect() != nullptr;
}

std::vector<std::uint16_t> ReadDepth(IDirect3DSurface9* surface) {
    SurfaceImpl* s = ToImpl(surface);
    std::lock_guard lock(s->Device()->Mutex());
    s->PrepareAccess();
    std::vector<std::uint16_t> out(static_cast<std::size_t>(s->Width()) * s->Height());
    if (!IsDepthFormat(s->Format())) return out;
    // Copied row by row because the rows of the surface may be padded, while those of the result
    // follow each other directly. Each value takes two bytes.
    for (int y = 0; y < s->Height(); ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * s->Width(), s->ReadRow(y), static_cast<std::size_t>(s->Width()) * 2);
    return out;
}

}  // namespace tqd3d
