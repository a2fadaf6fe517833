// The software Direct3D 9 objects behind the interfaces of <d3d9.h>.
#pragma once

#include <d3d9.h>

#include "Platform/d3d9/D3D9Debug.h"
#include "Platform/d3d9/DeviceLock.h"
#include "Platform/d3d9/PixelFormat.h"
#include "Platform/d3d9/PixelMemory.h"
#include "Platform/d3d9/VertexFormat.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tqd3d {

class DeviceImpl;
class TextureImpl;
class FrameStream;

// Lifetime of device children: public references (AddRef/Release) and bindings of the device and of
// state blocks. A child holds a reference on its device only while it has public references, so a
// texture left bound never keeps the device alive; it dies when both counts are zero.
class ChildBase {
public:
    ChildBase(DeviceImpl* device, ULONG initialPublic) : device_(device), counts_(initialPublic) {}
    virtual ~ChildBase() = default;
    ChildBase(const ChildBase&) = delete;
    ChildBase& operator=(const ChildBase&) = delete;

    ULONG AddPublic();
    ULONG ReleasePublic();
    void AddBinding();
    void ReleaseBinding();
    DeviceImpl* Device() const { return device_; }
    ULONG PublicCount() const { return static_cast<ULONG>(counts_.load() & 0xFFFFFFFFu); }
    // GetDevice of every child: the device with a reference added.
    HRESULT DeviceOut(IDirect3DDevice9** out) const;

protected:
    // Called with both counts zero; a sub-object forwards its counts to its owner instead.
    virtual void Destroy() { delete this; }

private:
    DeviceImpl* device_;
    // Public references in the low half, bindings in the high half: one atomic, so that exactly one
    // release sees both reach zero.
    std::atomic<std::uint64_t> counts_;
};

// A binding reference (device state, state blocks) to a child object.
template <class T>
class Bound {
public:
    Bound() = default;
    explicit Bound(T* p) : p_(p) { if (p_) p_->Binding().AddBinding(); }
    Bound(const Bound& o) : Bound(o.p_) {}
    Bound& operator=(const Bound& o) {
        if (o.p_ == p_) return *this;
        if (o.p_) o.p_->Binding().AddBinding();
        Drop();
        p_ = o.p_;
        return *this;
    }
    ~Bound() { Drop(); }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* operator->() const { return p_; }
    void reset() { Drop(); p_ = nullptr; }

private:
    void Drop() { if (p_) p_->Binding().ReleaseBinding(); }
    T* p_ = nullptr;
};

enum class SurfaceKind { Plain, RenderTarget, DepthStencil, TextureLevel, BackBuffer, AutoDepth };

class SurfaceImpl final : public IDirect3DSurface9, public ChildBase {
public:
    SurfaceImpl(DeviceImpl* device, SurfaceKind kind, const D3DSURFACE_DESC& desc, TextureImpl* container,
                UINT level, bool lockable);
    ~SurfaceImpl() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override;
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;

    ChildBase& Binding();
    const D3DSURFACE_DESC& Desc() const { return desc_; }
    SurfaceKind Kind() const { return kind_; }
    D3DFORMAT Format() const { return desc_.Format; }
    int Width() const { return static_cast<int>(desc_.Width); }
    int Height() const { return static_cast<int>(desc_.Height); }
    int Pitch() const { return pitch_; }
    // The writable pixels: memory shared with another surface is copied first.
    std::uint8_t* Bits() {
        if (pendingCopy_) ApplyPendingCopy();
        if (shared_) Own();
        return bits_;
    }
    std::uint8_t* Row(int y) { return Bits() + static_cast<std::size_t>(y) * pitch_; }
    // The pixels for reading only.
    const std::uint8_t* ReadBits() {
        if (pendingCopy_) ApplyPendingCopy();
        return bits_;
    }
    const std::uint8_t* ReadRow(int y) { return ReadBits() + static_cast<std::size_t>(y) * pitch_; }
    // A one-to-one copy of `r` of a surface of the same format taken by reference: the source's memory
    // is held (and shared, so that its next write leaves it as it is) and the bytes are copied in only
    // when something looks at the pixels; a later copy over all of `r` makes them unneeded (the
    // screen copy of a transition, read by the draws that follow it alone).
    void TakePendingCopy(SurfaceImpl& source, const RECT& r);
    void ApplyPendingCopy();
    // The rectangle a pending copy holds, or null.
    const RECT* PendingCopyRect() const { return pendingCopy_ ? &pendingCopy_->rect : nullptr; }
    // Texels for a draw that reads inside PendingCopyRect() only (the frame stream checks): the
    // source's memory, where those texels lie at the same places; else ArgbView.
    const std::uint32_t* PendingCopyView(int* pitchInPixels);
    // Takes the whole contents of a surface of the same layout by sharing its memory until either
    // is written (an upload of a system-memory copy to its texture).
    bool CanShareContents(const SurfaceImpl& other) const;
    void ShareContents(SurfaceImpl& source);
    // Memory shared with another surface made the surface's own before its rows are drawn (on the
    // drawing thread: the band threads write rows without a lock); not copied when the drawing
    // overwrites every pixel before reading any.
    void OwnBits(bool overwritten);
    // Whether every pixel's alpha byte is 255 (A8R8G8B8, X8R8G8B8), looked at once per contents generation.
    bool AlphaBytesOpaque();
    // The drawer knows it for the present contents (an X8R8G8B8 target drawn whole: the rasteriser
    // writes its pixels with alpha 255).
    void NoteAlphaBytesOpaque() {
        alphaVersion_ = version_;
        alphaOpaque_ = true;
    }
    bool Busy() const { return locked_ || dc_ != nullptr; }
    TextureImpl* Container() const { return container_; }
    UINT Level() const { return level_; }
    // Content changes (drawing, copies, unlocks) give the surface a new contents generation, unique in
    // the process: the texture sampling cache and the frame stream's key follow it.
    void Touch();
    std::uint64_t Version() const { return version_; }
    // Unique in the process, unlike the address, which a later surface may get.
    std::uint64_t Identity() const { return identity_; }
    // Before the pixels are read or written outside the device's frame stream: runs what the stream
    // still owes this surface.
    void PrepareAccess();
    // A whole-surface depth clear that is done only once something reads the depth values.
    void SetPendingClear(std::uint16_t z) {
        clearPending_ = true;
        clearValue_ = z;
    }
    bool ClearPending() const { return clearPending_; }
    void DropPendingClear() { clearPending_ = false; }
    void ApplyPendingClear();
    // Exchanges the pixel memory with a buffer of the same size (the swap of Present).
    void SwapBits(std::shared_ptr<PixelMemory>& pixels) {
        if (pendingCopy_) ApplyPendingCopy();
        pixels_.swap(pixels);
        bits_ = pixels_->Data();
        shared_ = true;  // the front buffer's memory may be a draw's source's too: the next write looks
        Touch();
    }
    std::size_t ByteSize() const { return static_cast<std::size_t>(pitch_) * desc_.Height; }
    // Render targets are drawn row after row every frame: their memory takes large pages.
    bool LargePages() const { return (desc_.Usage & D3DUSAGE_RENDERTARGET) != 0; }
    std::uint64_t streamMark = 0;  // the frame stream that uses the surface
    // A-R-G-B view of the pixels for sampling: the memory itself for 32-bit formats, else a converted copy.
    const std::uint32_t* ArgbView(int* pitchInPixels);
    std::uint32_t AlphaForce() const { return desc_.Format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u; }
    // Whether every texel samples with alpha 255: a format without alpha, or (for surfaces that are
    // not drawn to) 32-bit texels found opaque, looked at once per contents generation.
    bool OpaqueTexels();
    // The same for the texels `r` (inside the surface), remembered for the last few rectangles (a
    // picture drawn in parts).
    bool OpaqueTexels(const RECT& r);

private:
    SurfaceKind kind_;
    D3DSURFACE_DESC desc_;
    TextureImpl* container_;
    UINT level_;
    bool lockable_;
    void Own();

    int pitch_;
    std::shared_ptr<PixelMemory> pixels_;
    std::uint8_t* bits_;
    bool shared_ = false;  // pixels_ was shared with another surface (it may not be any more)
    struct PendingCopy {
        std::shared_ptr<PixelMemory> pixels;  // the source's memory at the copy
        int pitch;
        RECT rect;
    };
    std::unique_ptr<PendingCopy> pendingCopy_;
    bool locked_ = false;
    bool lockedReadOnly_ = false;
    HDC dc_ = nullptr;
    DWORD priority_ = 0;
    std::uint64_t version_;
    std::uint64_t identity_;
    bool clearPending_ = false;
    std::uint16_t clearValue_ = 0;
    std::uint64_t opaqueVersion_ = 0;
    bool opaque_ = false;
    std::uint64_t alphaVersion_ = 0;
    bool alphaOpaque_ = false;
    struct OpaqueRect {
        std::uint64_t version = 0;
        RECT rect{};
        bool opaque = false;
    };
    OpaqueRect opaqueRects_[4];
    int nextOpaqueRect_ = 0;
    std::vector<std::uint32_t> argbCache_;
    std::uint64_t argbCacheVersion_ = 0;

protected:
    void Destroy() override;
};

class TextureImpl final : public IDirect3DTexture9, public ChildBase {
public:
    TextureImpl(DeviceImpl* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~TextureImpl() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lodNew) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override;
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filterType) override;
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return autoGenFilter_; }
    void GenerateMipSubLevels() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* dirtyRect) override;

    ChildBase& Binding() { return *this; }
    UINT Levels() const { return static_cast<UINT>(levels_.size()); }
    SurfaceImpl* Level(UINT i) { return levels_[i].get(); }
    D3DPOOL Pool() const { return pool_; }
    DWORD Usage() const { return usage_; }
    D3DFORMAT Format() const { return format_; }
    // Dirty region of level 0 for UpdateTexture (whole texture after creation).
    void MarkDirty(const RECT* rect);
    bool TakeDirty(std::vector<RECT>* out, bool* all);
    void RegenerateMipsIfAuto();

private:
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    std::vector<std::unique_ptr<SurfaceImpl>> levels_;
    DWORD priority_ = 0;
    DWORD lod_ = 0;
    D3DTEXTUREFILTERTYPE autoGenFilter_ = D3DTEXF_LINEAR;
    bool dirtyAll_ = true;
    std::vector<RECT> dirty_;
};

class BufferImpl : public ChildBase {
public:
    BufferImpl(DeviceImpl* device, UINT length, DWORD usage, D3DPOOL pool);
    HRESULT DoLock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT DoUnlock();
    const std::uint8_t* Data() const { return data_.data(); }
    UINT Length() const { return static_cast<UINT>(data_.size()); }
    DWORD UsageFlags() const { return usage_; }
    D3DPOOL PoolType() const { return pool_; }

protected:
    DWORD usage_;
    D3DPOOL pool_;
    std::vector<std::uint8_t> data_;
    int locks_ = 0;
};

class VertexBufferImpl final : public IDirect3DVertexBuffer9, public BufferImpl {
public:
    VertexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBufferImpl() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return DoLock(offset, size, data, flags); }
    HRESULT Unlock() override { return DoUnlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    ChildBase& Binding() { return *this; }

private:
    DWORD fvf_;
};

class IndexBufferImpl final : public IDirect3DIndexBuffer9, public BufferImpl {
public:
    IndexBufferImpl(DeviceImpl* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~IndexBufferImpl() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return DoLock(offset, size, data, flags); }
    HRESULT Unlock() override { return DoUnlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    ChildBase& Binding() { return *this; }
    D3DFORMAT IndexFormat() const { return format_; }

private:
    D3DFORMAT format_;
};

inline constexpr int kMaxStages = 8;
inline constexpr int kMaxSamplers = 16;
inline constexpr int kRenderStates = 256;
inline constexpr int kStageStates = 33;
inline constexpr int kSamplerStates = 14;
inline constexpr int kTransforms = 512;  // view 2, projection 3, textures 16-23, world matrices 256-511

struct LightSlot {
    D3DLIGHT9 light{};
    bool enabled = false;
};

// Everything a state block of type ALL captures.
struct DeviceState {
    std::array<DWORD, kRenderStates> rs{};
    std::array<std::array<DWORD, kStageStates>, kMaxStages> tss{};
    std::array<std::array<DWORD, kSamplerStates>, kMaxSamplers> samp{};
    std::array<Bound<TextureImpl>, kMaxSamplers> textures;
    std::array<D3DMATRIX, kTransforms> transforms{};
    D3DVIEWPORT9 viewport{};
    D3DMATERIAL9 material{};
    std::map<DWORD, LightSlot> lights;
    DWORD fvf = 0;
    Bound<VertexBufferImpl> stream;
    UINT streamOffset = 0;
    UINT streamStride = 0;
    Bound<IndexBufferImpl> indices;
    RECT scissor{};
};

// Whether a render state number is one Direct3D 9 defines (asked at every set: a table).
constexpr bool DefinedRenderState(DWORD s) {
    switch (s) {
    case 7: case 8: case 9: case 14: case 15: case 16: case 19: case 20: case 22: case 23: case 24: case 25:
    case 26: case 27: case 28: case 29: case 34: case 35: case 36: case 37: case 38: case 48:
        return true;
    default:
        break;
    }
    return (s >= 52 && s <= 60) || (s >= 128 && s <= 137) || (s >= 139 && s <= 143) || (s >= 145 && s <= 148) ||
           s == 151 || s == 152 || (s >= 154 && s <= 163) || (s >= 165 && s <= 168) || (s >= 170 && s <= 176) ||
           (s >= 178 && s <= 195) || (s >= 198 && s <= 209);
}
inline constexpr std::array<bool, kRenderStates> kDefinedRenderStates = [] {
    std::array<bool, kRenderStates> a{};
    for (DWORD s = 0; s < a.size(); ++s) a[s] = DefinedRenderState(s);
    return a;
}();
inline bool IsDefinedRenderState(DWORD state) { return state < kRenderStates && kDefinedRenderStates[state]; }
inline bool IsDefinedStageState(DWORD t) {
    return (t >= 1 && t <= 11) || t == 22 || t == 23 || t == 24 || t == 26 || t == 27 || t == 28 || t == 32;
}
void SetDefaultStates(DeviceState& state, bool autoDepth, UINT width, UINT height);

class StateBlockImpl final : public IDirect3DStateBlock9, public ChildBase {
public:
    StateBlockImpl(DeviceImpl* device, const DeviceState& state);
    ~StateBlockImpl() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT Capture() override;
    HRESULT Apply() override;

private:
    DeviceState state_;
    std::uint64_t hash_ = 0;  // of state_
    std::uint64_t capture_;   // names this capture of state_
};

// A new name for a state capture, unique in the process.
std::uint64_t NewCaptureName();

class SwapChainImpl final : public IDirect3DSwapChain9, public ChildBase {
public:
    explicit SwapChainImpl(DeviceImpl* device);
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddPublic(); }
    ULONG Release() override { return ReleasePublic(); }
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA* dirtyRegion,
                    DWORD flags) override;
    HRESULT GetFrontBufferData(IDirect3DSurface9* destSurface) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* presentationParameters) override;
    ChildBase& Binding() { return *this; }

protected:
    void Destroy() override;
};

class Direct3D9Impl;

// Failure injection shared by the objects (process-wide).
HRESULT TakeInjectedFailure(Call call);

class DeviceImpl final : public IDirect3DDevice9 {
public:
    DeviceImpl(Direct3D9Impl* d3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
               const D3DPRESENT_PARAMETERS& params);
    ~DeviceImpl();
    HRESULT Initialize();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT GetSwapChain(UINT swapChain, IDirect3DSwapChain9** out) override;
    UINT GetNumberOfSwapChains() override { return 1; }
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override;
    HRESULT SetDialogBoxMode(BOOL) override { return D3D_OK; }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** ib,
                              HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;

    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL software) override;
    BOOL GetSoftwareVertexProcessing() override { return softwareVP_; }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                   UINT stride) override;

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** data, UINT* offset, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override;

    // For the children and the hooks.
    DeviceLock& Mutex() { return mutex_; }
    void ChildCreated(ChildBase* child, D3DPOOL pool, std::uint64_t bytes);
    void ChildDestroyed(ChildBase* child);
    void ChildPublicReleased();
    void CaptureState(DeviceState& into) const { into = state_; }
    // The hash of the whole current state: kept up to date through the setters, counted again only
    // after the state was replaced.
    std::uint64_t CurrentStateHash();
    // Applies a captured state whose hash is known (a state block keeps the hash of its capture).
    // `capture` names the capture (unique in the process): the matrices of the state applied last
    // are copied again only where they were set since.
    void ApplyState(const DeviceState& from, std::uint64_t hash, std::uint64_t capture);
    void Lose(int lostPolls);
    void LoseAtPresent(std::uint64_t n, int lostPolls);
    std::uint64_t PresentCount() const { return presentCount_; }
    const D3DPRESENT_PARAMETERS& Params() const { return params_; }
    SurfaceImpl* BackBuffer() { return backBuffer_.get(); }
    Direct3D9Impl* D3D() const { return d3d_; }
    // Runs the recorded drawing early when it uses the surface (which is about to be accessed).
    void BeforeOutsideAccess(SurfaceImpl* surface);
    std::uint64_t KeptFrames() const { return keptFrames_; }
    std::uint64_t PartialFrames() const { return partialFrames_; }
    std::uint64_t RepeatedDraws() const { return repeatedDraws_; }

private:
    enum class Status { Ok, Lost, NotReset };
    HRESULT CreateImplicitSurfaces();
    void ReleaseDeviceState();
    HRESULT CheckDrawable() const;
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const std::uint8_t* vertices, UINT vertexCount,
                 UINT stride, const void* indices, bool index32, INT baseVertex);
    // A state change joins the key of the open frame; one slot of the state hash went from the word
    // `before` to `after`.
    void StateChanged(std::uint64_t what, const void* data, std::size_t bytes, std::uint64_t before,
                      std::uint64_t after);
    // The state was replaced as a whole: its hash is counted again when needed.
    void StateReplaced();
    void ReplaceState(const DeviceState& from);
    void CopyState(const DeviceState& from, bool arrays);
    // A slot of the arrays of states was set (kind << 16 | index; the kinds below).
    enum : std::uint32_t { kMatrixSlot = 0, kRenderStateSlot = 1u << 16, kStageStateSlot = 2u << 16, kSamplerStateSlot = 3u << 16 };
    void SlotSet(std::uint32_t slot);
    FrameStream& Frame();
    // Draws the open stream's commands before its frame is presented.
    void DrawStreamEarly();
    // Whether `bytes` more of video memory can be had (with the lock held).
    bool FitsVideoMemory(std::uint64_t bytes);
    // Draws or keeps the recorded frame; true when the previous result stands for it.
    bool FinishFrame();
    bool TargetsKept();
    void DropFrame();

    DeviceLock mutex_;
    Direct3D9Impl* d3d_;
    UINT adapter_;
    D3DDEVTYPE type_;
    HWND focusWindow_;
    DWORD behaviorFlags_;
    D3DPRESENT_PARAMETERS params_;
    std::atomic<ULONG> publicRefs_{1};
    bool released_ = false;
    std::size_t liveChildren_ = 0;
    std::size_t liveDefault_ = 0;  // DEFAULT-pool resources and state blocks that block Reset
    std::uint64_t videoBytes_ = 0;
    std::map<ChildBase*, std::pair<D3DPOOL, std::uint64_t>> children_;
    std::unique_ptr<SurfaceImpl> backBuffer_;
    std::unique_ptr<SurfaceImpl> autoDepth_;
    std::unique_ptr<SwapChainImpl> swapChain_;
    std::shared_ptr<PixelMemory> frontBuffer_;
    // Memory for the front buffer, which swaps with the back buffer: on large pages like it.
    std::shared_ptr<PixelMemory> NewFrontBuffer() const {
        const std::size_t bytes = backBuffer_->ByteSize();
        return std::make_shared<PixelMemory>(bytes, PixelMemory::PagesFor(bytes), nullptr, backBuffer_->LargePages());
    }
    std::unique_ptr<FrameStream> frame_;
    bool executing_ = false;
    // The last frame drawn: its key and its targets' contents generations after it.
    std::uint64_t lastKey_ = 0;
    bool lastKeyValid_ = false;
    std::vector<std::pair<const SurfaceImpl*, std::uint64_t>> lastTargets_;
    std::uint64_t keptFrames_ = 0;
    std::uint64_t repeatedDraws_ = 0;
    // Pictures presented (numbers unique in the process) and where each differs from the one before
    // it; the back buffer holds one of them while nothing else wrote to it (backVersion_).
    struct PictureChange {
        std::uint64_t picture = 0, previous = 0;
        bool all = true;
        std::vector<RECT> rects;
    };
    std::vector<PictureChange> changes_;  // the last few, oldest first
    std::uint64_t latestPicture_ = 0, backPicture_ = 0, frontPicture_ = 0;
    std::uint64_t backVersion_ = 0;
    std::uint64_t partialFrames_ = 0;
    const PictureChange& NewPicture(bool all, std::vector<RECT> rects);
    // The rectangles where the back buffer differs from the latest picture; false when unknown.
    bool BackBufferChanges(std::vector<RECT>& out) const;
    // The layout of the last FVF drawn with.
    bool layoutKnown_ = false;
    DWORD layoutFvf_ = 0;
    FvfLayout layout_;
    // Every change of state_ goes through StateChanged (which moves the hash by the slot's words)
    // or StateReplaced.
    bool stateHashValid_ = false;
    std::uint64_t stateHash_ = 0;
    // The capture whose arrays of states (render, stage and sampler states, matrices) state_ holds,
    // but for the slots set since (0: unknown, also after too many).
    std::uint64_t appliedCapture_ = 0;
    std::vector<std::uint32_t> setSince_;
    std::int64_t refreshEpoch_ = 0;  // monotonic nanoseconds of the refresh the clock counts from
    Bound<SurfaceImpl> renderTarget_;
    Bound<SurfaceImpl> depthStencil_;
    DeviceState state_;
    bool inScene_ = false;
    BOOL softwareVP_ = FALSE;
    Status status_ = Status::Ok;
    int lostPolls_ = 0;
    std::uint64_t presentCount_ = 0;
    std::uint64_t loseAtPresent_ = 0;  // 0: none
    int loseAtPresentPolls_ = 1;
};

class Direct3D9Impl final : public IDirect3D9 {
public:
    Direct3D9Impl();
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                        D3DFORMAT targetFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HMONITOR GetAdapterMonitor(UINT adapter) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

    D3DDISPLAYMODE DesktopMode() const;
    bool IsModeListed(UINT width, UINT height, D3DFORMAT format) const;

private:
    ~Direct3D9Impl() = default;
    std::vector<D3DDISPLAYMODE> Modes(D3DFORMAT format) const;
    std::atomic<ULONG> refs_{1};
};

// Caps of the software device.
void FillCaps(D3DCAPS9* caps, UINT adapter, D3DDEVTYPE type);
std::uint64_t ConfiguredVideoMemory();

}  // namespace tqd3d
