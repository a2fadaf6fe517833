// Hooks of the software Direct3D 9 device for the window backend, tests and debugging: where a finished
// frame goes, scripted device loss, injected failures, the adapter's configuration and pixel read-back.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tqd3d {

// A presented back buffer, valid during the sink call only.
struct PresentFrame {
    const void* pixels;
    int pitch;
    int width;
    int height;
    D3DFORMAT format;
    HWND window;             // the override window of Present, else the device window
    const RECT* sourceRect;  // as passed to Present (null: whole buffer)
    const RECT* destRect;
    // Pictures are numbered (0: not numbered); with changedOnly the pixels outside `changed` are
    // those of picture `previous`, so a sink still showing that one may copy the rectangles only.
    std::uint64_t picture = 0;
    std::uint64_t previous = 0;
    std::span<const RECT> changed{};
    bool changedOnly = false;
};
using PresentSink = std::function<void(const PresentFrame&)>;
// Process-wide; an empty function removes the sink. Called on the presenting thread.
void SetPresentSink(PresentSink sink);
// Sends a finished frame to the sink, if any (the device's Present, and the movie layer's video).
void DeliverFrame(const PresentFrame& frame);

// Device contexts over surface memory come from the GDI layer (FillRect paints into the surface);
// a provider set here hands out others instead.
struct SurfaceDCProvider {
    std::function<HDC(void* bits, int pitch, int width, int height, D3DFORMAT format)> acquire;
    std::function<void(HDC dc)> release;
};
void SetSurfaceDCProvider(SurfaceDCProvider provider);

// Calls whose failure can be injected.
enum class Call {
    CreateDevice,
    Reset,
    Present,
    BeginScene,
    Clear,
    Draw,
    CreateTexture,
    CreateRenderTarget,
    CreateDepthStencilSurface,
    CreateOffscreenPlainSurface,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateStateBlock,
    LockRect,
    GetDC,
    UpdateTexture,
    UpdateSurface,
    StretchRect,
    ColorFill,
    GetRenderTargetData,
    GetFrontBufferData,
    SetRenderTarget,
    Count
};
// After `skip` further calls of the kind, the next `count` fail with `hr` (process-wide).
void InjectFailure(Call call, HRESULT hr, int count = 1, int skip = 0);
void ClearInjectedFailures();
// Number of calls of the kind made since the last ResetConfiguration (successful or not).
std::uint64_t GetCallCount(Call call);

// Device loss. A lost device answers D3DERR_DEVICELOST to TestCooperativeLevel and Present `lostPolls`
// times (default 1), then D3DERR_DEVICENOTRESET until Reset succeeds.
void LoseDevice(IDirect3DDevice9* device, int lostPolls = 1);
// Loses the device at its n-th Present (1 = the next one), counted from now. The environment variable
// TQ_D3D9_LOSE_AT_FRAME=n does the same for every device created.
void LoseDeviceAtPresent(IDirect3DDevice9* device, std::uint64_t n, int lostPolls = 1);
std::uint64_t GetPresentCount(IDirect3DDevice9* device);

// Adapter configuration (process-wide, read when objects are created).
void SetDesktopMode(UINT width, UINT height, D3DFORMAT format);  // default 1920 x 1080, X8R8G8B8
void SetVideoMemory(std::uint64_t bytes);                        // default 256 MiB
void ResetConfiguration();  // defaults, no injected failures, counters zero, no sink

// Threads that draw the bands of a frame's batches, the caller included (default 1, or the environment
// variable TQ_D3D9_THREADS). Not to be changed while another thread draws.
void SetBandThreads(int threads);

// The frame cache: a frame drawn exactly like the previous one (same state, calls, vertices and
// contents of what it reads, its targets untouched since) is not drawn again and presents nothing
// new. Verify draws it anyway and aborts when the result differs. Default: TQ_D3D9_FRAME_CACHE
// (0, 1 or verify), else on.
enum class FrameCacheMode { Off, On, Verify };
void SetFrameCacheMode(FrameCacheMode mode);
// Presents a device answered with the previous picture.
std::uint64_t GetKeptFrameCount(IDirect3DDevice9* device);
// Draws that took the last frame's command at the same place instead of being made anew, in frames
// that were drawn (not kept).
std::uint64_t GetRepeatedDrawCount(IDirect3DDevice9* device);
// New pictures drawn in the rectangles where they differ from the back buffer's only.
std::uint64_t GetPartialFrameCount(IDirect3DDevice9* device);
// The display's refresh rate, which presents with a synced interval wait for (default 60, or
// TQ_D3D9_REFRESH; 0: presents never wait).
void SetDisplayRefreshRate(unsigned hz);

// Pixels of a surface as A8R8G8B8 (formats without alpha read opaque); the surface must not be locked.
std::vector<std::uint32_t> ReadPixels(IDirect3DSurface9* surface);
std::uint32_t ReadPixel(IDirect3DSurface9* surface, int x, int y);
// Depth values of a depth-stencil surface.
std::vector<std::uint16_t> ReadDepth(IDirect3DSurface9* surface);
// Whether two surfaces hold their pixels in one block of memory (an upload shares it until a write).
bool SharePixelMemory(IDirect3DSurface9* a, IDirect3DSurface9* b);
// Whether a texture level still holds a copy by reference (StretchRect to the same place), its bytes
// not copied in yet.
bool HoldsPendingCopy(IDirect3DSurface9* surface);

}  // namespace tqd3d
