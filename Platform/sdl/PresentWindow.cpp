/*
 * Puts frames handed over by the Direct3D layer on the screen through one of two routes fixed at
 * construction: an SDL renderer with a streaming texture, or the window's own surface. Show clips
 * the frame, works out which rectangles really need copying, updates the kept copy under a mutex
 * and then draws by the chosen route. A picture number remembered from the last successful draw
 * decides whether a partial update is allowed; a failed draw clears it, so the next frame is
 * copied whole. Only the kept frame is locked, so the drawing itself belongs on the window's
 * thread.
 */
#include "Platform/sdl/PresentWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <glob.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Platform/d3d9/PixelFormat.h"
#include "Platform/sdl/X11Painter.h"

namespace tqsdl {
namespace {

// Pairs formats with the same bit layout, so pixels need no rearranging; SDL's RGB888 is a 32-bit
// format with an unused top byte. UNKNOWN makes both drawing routes give up.
Uint32 SdlFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8: return SDL_PIXELFORMAT_ARGB8888;
        case D3DFMT_X8R8G8B8: return SDL_PIXELFORMAT_RGB888;
        case D3DFMT_R5G6B5: return SDL_PIXELFORMAT_RGB565;
        case D3DFMT_X1R5G5B5: return SDL_PIXELFORMAT_RGB555;
        case D3DFMT_A1R5G5B5: return SDL_PIXELFORMAT_ARGB1555;
        case D3DFMT_A4R4G4B4: return SDL_PIXELFORMAT_ARGB4444;
        case D3DFMT_X4R4G4B4: return SDL_PIXELFORMAT_RGB444;
        default: return SDL_PIXELFORMAT_UNKNOWN;
    }
}

bool Headless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // A string_view must not be built from a null pointer, which SDL returns when no video driver
    // is running.
    const std::string_view name = driver ? driver : "";
    return name == "dummy" || name == "offscreen";
}

// A GPU renderer only where OpenGL can be hardware: a DRM render node the process may open, and no
// request for software GL. TQ_PRESENTER=gpu or surface decides instead.
bool HardwareRendering() {
    // A non-empty choice settles the matter before any probing: every value other than "gpu" means
    // no hardware renderer.
    if (const char* choice = std::getenv("TQ_PRESENTER"); choice && *choice) return std::string_view(choice) == "gpu";
    if (Headless()) return false;
    if (const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE"); soft && *soft && std::string_view(soft) != "0")
        return false;
    glob_t nodes{};
    bool found = false;
    // The search stops at the first node this process may read and write. The zeroed glob_t keeps
    // globfree valid when nothing matched.
    if (glob("/dev/dri/renderD*", 0, nullptr, &nodes) == 0)
        for (std::size_t i = 0; i < nodes.gl_pathc && !found; ++i) found = access(nodes.gl_pathv[i], R_OK | W_OK) == 0;
    globfree(&nodes);
    return found;
}

// TQ_PRESENT_COUNT=file: the number of frames shown so far is kept in a file (for the measuring
// script), written into its mapped page: a write call at every present cost as much as a still
// page's partial frame.
void CountPresent() {
    constexpr std::size_t kLine = 21;  // 20 digits, right-aligned, and a line end
    // The initialiser runs once, at the first frame. If the variable is unset or any step fails,
    // the pointer stays null and counting is off for the rest of the process.
    static char* const line = []() -> char* {
        const char* path = std::getenv("TQ_PRESENT_COUNT");
        if (!path || !*path) return nullptr;
        const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return nullptr;
        // The file has to be given its length first: touching a mapped page of an empty file
        // raises SIGBUS.
        void* page = ftruncate(fd, kLine) == 0 ? mmap(nullptr, kLine, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        // The mapping outlives the descriptor, so nothing has to be kept open.
        close(fd);
        if (page == MAP_FAILED) return nullptr;
        auto* text = static_cast<char*>(page);
        std::memset(text, ' ', kLine - 1);
        text[kLine - 2] = '0';
        text[kLine - 1] = '\n';
        return text;
    }();
    static unsigned long long count = 0;
    if (!line) return;
    unsigned long long n = ++count;
    // Fills the digits from the right, starting at index 19 and leaving the line end at 20 alone.
    // A count of 205 writes 5, 0 and 2, and then n is 0, so the rest become spaces; the test on
    // the last column keeps a plain 0 visible.
    for (std::size_t i = kLine - 1; i-- > 0;) {
        line[i] = n != 0 || i == kLine - 2 ? static_cast<char>('0' + n % 10) : ' ';
        n /= 10;
    }
}

}  // namespace

void CPresentWindow::SSdlDestroy::operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
void CPresentWindow::SSdlDestroy::operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }

// Tries an accelerated renderer, then the window surface, then a software renderer. The surface is
// requested only without a renderer, because SDL does not let one window use both. A null window
// leaves neither, and IsOpen is false.
CPresentWindow::CPresentWindow(SDL_Window* window) : window_(window) {
    if (!window_) return;
    keep_ = Headless();
    if (HardwareRendering()) renderer_.reset(SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED));
    if (!renderer_) {
        // The plain X11/Wayland framebuffer, not one that SDL backs with a (software) GL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        surfaceMode_ = SDL_GetWindowSurface(window_) != nullptr;
    }
    if (!renderer_ && !surfaceMode_) renderer_.reset(SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE));
}

// The sink holds a bare pointer to this object, so it must be gone before the members are.
CPresentWindow::~CPresentWindow() { Detach(); }

// Reuses the texture while size and format match. Otherwise the old one is dropped first, so on
// failure there is no texture and Repaint does nothing. A new texture has no picture in it yet:
// the caller must fill it completely.
bool CPresentWindow::EnsureTexture(int width, int height, D3DFORMAT format) {
    if (texture_ && width == textureWidth_ && height == textureHeight_ && format == textureFormat_) return true;
    texture_.reset();
    const Uint32 sdlFormat = SdlFormat(format);
    if (!renderer_ || sdlFormat == SDL_PIXELFORMAT_UNKNOWN) return false;
    texture_.reset(SDL_CreateTexture(renderer_.get(), sdlFormat, SDL_TEXTUREACCESS_STREAMING, width, height));
    if (!texture_) return false;
    textureWidth_ = width;
    textureHeight_ = height;
    textureFormat_ = format;
    return true;
}

void CPresentWindow::Show(const tqd3d::PresentFrame& frame) {
    // Reset ahead of the early returns, so a rejected frame does not repeat the previous frame's
    // answer.
    waited_ = false;
    const int bytes = static_cast<int>(tqd3d::BytesPerPixel(frame.format));
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || bytes == 0) return;
    // The source rectangle, kept inside the buffer.
    int left = 0, top = 0, right = frame.width, bottom = frame.height;
    // In a 640 by 480 buffer, a source rectangle of (-10, 20, 700, 100) becomes (0, 20, 640, 100),
    // a picture 640 wide and 80 high. One that ends up empty is dropped and the window keeps its
    // picture.
    if (frame.sourceRect) {
        left = std::max(0, static_cast<int>(frame.sourceRect->left));
        top = std::max(0, static_cast<int>(frame.sourceRect->top));
        right = std::min(frame.width, static_cast<int>(frame.sourceRect->right));
        bottom = std::min(frame.height, static_cast<int>(frame.sourceRect->bottom));
        if (right <= left || bottom <= top) return;
    }
    const int width = right - left, height = bottom - top;
    // Points at the rectangle's top left pixel. Rows are still frame.pitch bytes apart, however
    // narrow the rectangle is.
    const auto* first = static_cast<const std::uint8_t*>(frame.pixels) +
                        static_cast<std::ptrdiff_t>(top) * frame.pitch + static_cast<std::ptrdiff_t>(left) * bytes;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytes;
    // The frame differs from the picture shown in these rectangles (of the source rectangle) only.
    std::vector<RECT> changed;
    // The changed list is relative to the frame's predecessor, so it helps only if that very
    // picture is on the window; 0 never matches.
    bool partial = frame.changedOnly && frame.previous != 0 && frame.previous == shownPicture_;
    // Forgotten until a draw succeeds, so a failure below forces a full copy next time.
    shownPicture_ = 0;
    {
        std::lock_guard<std::mutex> guard(frameGuard_);
        // The same picture number is not enough: another source size or format would make the old
        // pixels meaningless.
        partial &= last_.width == width && last_.height == height && last_.format == frame.format;
        if (partial)
            for (const RECT& r : frame.changed) {
                // Clips to the source rectangle and shifts to its origin. With the source starting
                // at (100, 50), a change of (90, 60, 130, 80) becomes (0, 10, 30, 30).
                const RECT c{std::max<LONG>(r.left, left) - left, std::max<LONG>(r.top, top) - top,
                             std::min<LONG>(r.right, right) - left, std::min<LONG>(r.bottom, bottom) - top};
                if (c.left < c.right && c.top < c.bottom) changed.push_back(c);
            }
        last_.width = width;
        last_.height = height;
        last_.format = frame.format;
        if (keep_) {
            // The buffer is empty just after keeping is switched on, and then the changed
            // rectangles alone would leave the rest blank.
            const bool rowsOnly = partial && last_.pixels.size() == rowBytes * height;
            last_.pixels.resize(rowBytes * height);
            auto copy = [&](const RECT& r) {
                const std::size_t from = static_cast<std::size_t>(r.left) * bytes;
                const std::size_t n = static_cast<std::size_t>(r.right - r.left) * bytes;
                // The two sides step differently: the kept copy has rows packed to rowBytes, the
                // source has the device's pitch.
                for (LONG y = r.top; y < r.bottom; ++y)
                    std::memcpy(last_.pixels.data() + rowBytes * y + from, first + static_cast<std::ptrdiff_t>(y) * frame.pitch + from, n);
            };
            if (rowsOnly)
                for (const RECT& r : changed) copy(r);
            else
                copy(RECT{0, 0, width, height});
        } else {
            // Drops pixels from earlier frames, so that GetLastPixel returns 0 instead of a colour
            // that no longer belongs to the frame.
            last_.pixels.clear();
        }
        ++last_.count;
    }
    CountPresent();
    if (surfaceMode_) {
        if (ShowOnSurface(first, frame.pitch, width, height, frame.format, partial ? &changed : nullptr))
            shownPicture_ = frame.picture;
        return;
    }
    // Must be read before EnsureTexture, after which a freshly made, unfilled texture would match
    // as well.
    const bool sameTexture = texture_ && width == textureWidth_ && height == textureHeight_ && frame.format == textureFormat_;
    if (!EnsureTexture(width, height, frame.format)) return;
    if (partial && sameTexture) {
        // An empty list uploads nothing, and the texture is still presented below.
        for (const RECT& r : changed) {
            const SDL_Rect area{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
                                static_cast<int>(r.bottom - r.top)};
            SDL_UpdateTexture(texture_.get(), &area, first + static_cast<std::ptrdiff_t>(r.top) * frame.pitch + r.left * bytes,
                              frame.pitch);
        }
    } else {
        SDL_UpdateTexture(texture_.get(), nullptr, first, frame.pitch);
    }
    shownPicture_ = frame.picture;
    Repaint();
    waited_ = true;
}

// One copy into the window's surface (converting or scaling only when the frame does not match it);
// true when the surface shows the frame.
bool CPresentWindow::ShowOnSurface(const void* first, int pitch, int width, int height, D3DFORMAT format,
                                   const std::vector<RECT>* changed) {
    // Fetched anew at each frame, since SDL replaces the surface when the window is resized and
    // the old pointer dies.
    SDL_Surface* window = SDL_GetWindowSurface(window_);
    Uint32 sdlFormat = SdlFormat(format);
    if (!window || sdlFormat == SDL_PIXELFORMAT_UNKNOWN) return false;
    // A window without alpha shows an A8R8G8B8 frame's colour bytes as they are: read as X8R8G8B8,
    // the blit is a copy of rows instead of a conversion of every pixel.
    if (sdlFormat == SDL_PIXELFORMAT_ARGB8888 && window->format->format == SDL_PIXELFORMAT_RGB888)
        sdlFormat = SDL_PIXELFORMAT_RGB888;
    auto makeSource = [&] {
        // SDL wraps the frame's memory without copying it, so the surface must be freed before
        // this call returns. With blending off, alpha is copied and not mixed with the old
        // picture.
        SDL_Surface* made = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(first), width, height,
                                                               SDL_BITSPERPIXEL(sdlFormat), pitch, sdlFormat);
        if (made) SDL_SetSurfaceBlendMode(made, SDL_BLENDMODE_NONE);
        return made;
    };
    const bool unscaled = width == window->w && height == window->h;
    // A surface made anew (the window was resized) holds nothing of the last frame.
    if (unscaled && changed && window == shownSurface_) {
        // Rows of the window's own format are copied as they are (what the blit would do), without a
        // surface made, mapped and freed around a few small rectangles.
        const bool asTheyAre = sdlFormat == window->format->format && !SDL_MUSTLOCK(window);
        SDL_Surface* source = asTheyAre ? nullptr : makeSource();
        if (!asTheyAre && !source) return false;
        const int bytes = window->format->BytesPerPixel;
        const SDL_Rect whole{0, 0, window->w, window->h};
        std::vector<SDL_Rect> rects;
        for (const RECT& r : *changed) {
            SDL_Rect area{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
                          static_cast<int>(r.bottom - r.top)};
            // SDL_BlitSurface writes the clipped result back into its destination rectangle, so it
            // gets a copy and area stays intact for the list.
            SDL_Rect to = area;
            if (source) {
                SDL_BlitSurface(source, &area, window, &to);
            } else if (SDL_IntersectRect(&area, &whole, &to)) {
                const auto* from = static_cast<const std::uint8_t*>(first) + static_cast<std::ptrdiff_t>(to.y) * pitch +
                                   static_cast<std::ptrdiff_t>(to.x) * bytes;
                auto* into = static_cast<std::uint8_t*>(window->pixels) + static_cast<std::ptrdiff_t>(to.y) * window->pitch +
                             static_cast<std::ptrdiff_t>(to.x) * bytes;
                for (int y = 0; y < to.h; ++y)
                    std::memcpy(into + static_cast<std::ptrdiff_t>(y) * window->pitch,
                                from + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(to.w) * bytes);
            }
            rects.push_back(area);
        }
        if (source) SDL_FreeSurface(source);
        shownSurface_ = window;
        // Nothing differs, so the window already shows this frame and nothing is sent.
        if (rects.empty()) return true;
        // A few small rectangles go to the X server with their pixels, without SDL's round trip.
        std::size_t pixels = 0;
        for (const SDL_Rect& r : rects) pixels += static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h);
        // The limit is on the sum: two 128 by 128 rectangles are 32768 pixels and go to the
        // painter, one of 300 by 300 is 90000 and goes through SDL. When the painter declines,
        // SDL's update takes over too.
        if (pixels <= kSentPixels) {
            if (!painter_) painter_ = std::make_unique<CX11Painter>(window_);
            if (painter_->Put(window, rects)) return true;
        }
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
        waited_ = true;
        return true;
    }
    SDL_Surface* source = makeSource();
    if (!source) return false;
    if (unscaled)
        SDL_BlitSurface(source, nullptr, window, nullptr);
    else
        SDL_BlitScaled(source, nullptr, window, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window_);
    waited_ = true;
    // Recorded once the surface holds a full picture, which is what lets the next frame copy only
    // its changes.
    shownSurface_ = window;
    return true;
}

// Shows again what the surface or texture already holds, without needing the frame's memory, which
// may be gone by now. The texture is stretched over the whole window.
void CPresentWindow::Repaint() {
    if (surfaceMode_) {
        if (SDL_GetWindowSurface(window_)) SDL_UpdateWindowSurface(window_);
        return;
    }
    if (!renderer_ || !texture_) return;
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
}

void CPresentWindow::AttachAsSink() {
    tqd3d::SetPresentSink([this](const tqd3d::PresentFrame& frame) { Show(frame); });
    attached_ = true;
}

void CPresentWindow::Detach() {
    // An object that never attached must not clear a sink that someone else installed.
    if (!attached_) return;
    tqd3d::SetPresentSink({});
    attached_ = false;
}

CPresentWindow::SFrame CPresentWindow::GetLastFrame() const {
    std::lock_guard<std::mutex> guard(frameGuard_);
    // Returned as a copy made under the lock, so the caller can read it while later frames arrive.
    return last_;
}

std::uint32_t CPresentWindow::GetLastPixel(int x, int y) const {
    std::lock_guard<std::mutex> guard(frameGuard_);
    if (x < 0 || y < 0 || x >= last_.width || y >= last_.height || last_.pixels.empty()) return 0;
    const std::size_t bytes = tqd3d::BytesPerPixel(last_.format);
    // Kept rows have no padding: at 640 wide and 2 bytes per pixel, (3, 2) lies at (2 * 640 + 3) *
    // 2 = 2566.
    return tqd3d::PixelToArgb(last_.format, last_.pixels.data() + (static_cast<std::size_t>(y) * last_.width + x) * bytes);
}

}  // namespace tqsdl
