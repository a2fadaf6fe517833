// Shows presented back buffers in an SDL window, scaled to the window: through the window's own
// surface where the only OpenGL is a software one (no GPU: a renderer would only rasterise the
// frame once more), else through a streaming texture of an accelerated renderer. Headless (SDL's
// dummy/offscreen drivers) the last frame shown is kept readable; with a display it is not copied.
#pragma once

#include <d3d9.h>

#include "Platform/d3d9/D3D9Debug.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace tqsdl {

class CX11Painter;

class CPresentWindow {
public:
    // The window stays the caller's; the renderer (when one fits the machine) is made here.
    explicit CPresentWindow(SDL_Window* window);
    ~CPresentWindow();
    CPresentWindow(const CPresentWindow&) = delete;
    CPresentWindow& operator=(const CPresentWindow&) = delete;

    bool IsOpen() const { return renderer_ != nullptr || surfaceMode_; }
    // Whether frames go through the window's surface rather than a renderer.
    bool UsesWindowSurface() const { return surfaceMode_; }

    // Uploads the frame (its source rectangle when given) and presents it over the whole window;
    // a frame that differs from the one shown in a few rectangles has only those copied.
    // Frames in a format SDL has no layout for are kept but not shown.
    void Show(const tqd3d::PresentFrame& frame);
    // Shows the last frame again (the window was uncovered).
    void Repaint();
    // Whether the last Show waited for the display server (a round trip that reads what came
    // meanwhile); a few small rectangles are sent without one.
    bool WaitedForServer() const { return waited_; }
    // Whether the last frame is kept for GetLastFrame (default: headless only).
    void KeepFrames(bool keep) { keep_ = keep; }

    // Routes every presented frame of the process to this window until Detach or destruction.
    void AttachAsSink();
    void Detach();

    // The last frame as the device gave it: rows of width * bytes-per-pixel bytes, no padding (empty
    // pixels when frames are not kept).
    struct SFrame {
        int width = 0;
        int height = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        std::vector<std::uint8_t> pixels;
        std::uint64_t count = 0;  // frames shown so far
    };
    SFrame GetLastFrame() const;
    // A pixel of the last frame as A8R8G8B8 (formats without alpha read opaque); 0 outside.
    std::uint32_t GetLastPixel(int x, int y) const;

private:
    struct SSdlDestroy {
        void operator()(SDL_Renderer* renderer) const;
        void operator()(SDL_Texture* texture) const;
    };

    bool EnsureTexture(int width, int height, D3DFORMAT format);
    // `changed`: the only rectangles that differ from what the window shows (null: all of it).
    bool ShowOnSurface(const void* first, int pitch, int width, int height, D3DFORMAT format,
                       const std::vector<RECT>* changed);

    // Up to this many changed pixels go to an X server with their request (CX11Painter).
    static constexpr std::size_t kSentPixels = 64 * 1024;

    SDL_Window* window_;
    // Declared in this order so that the texture goes before its renderer.
    std::unique_ptr<SDL_Renderer, SSdlDestroy> renderer_;
    std::unique_ptr<SDL_Texture, SSdlDestroy> texture_;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    D3DFORMAT textureFormat_ = D3DFMT_UNKNOWN;
    bool attached_ = false;
    bool surfaceMode_ = false;
    bool keep_ = false;
    bool waited_ = false;
    std::unique_ptr<CX11Painter> painter_;  // made at the first small update on a window surface
    // The picture the window shows (0: none known), on the surface or texture it was shown on.
    std::uint64_t shownPicture_ = 0;
    const void* shownSurface_ = nullptr;
    mutable std::mutex frameGuard_;
    SFrame last_;
};

}  // namespace tqsdl
