// Apart from the rest of the layer: Xlib's header defines names that the Win32 names collide with.
#include "Platform/sdl/X11Painter.h"

#include "Platform/sdl/X11Connection.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

namespace tqsdl {

CX11Painter::CX11Painter(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) || !attributes.visual) return;
    display_ = display;
    window_ = info.info.x11.window;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    gc_ = XCreateGC(display, window_, 0, nullptr);
#else
    (void)window;
#endif
}

CX11Painter::~CX11Painter() {
#if defined(SDL_VIDEO_DRIVER_X11)
    // A connection lost stays untouched (its server is gone; Xlib would report it once more).
    if (gc_ && !X11ConnectionLost()) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
#endif
}

bool CX11Painter::Put(SDL_Surface* surface, std::span<const SDL_Rect> rects) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!gc_ || !surface || !surface->pixels || SDL_BYTEORDER != SDL_LIL_ENDIAN) return false;
    auto* display = static_cast<Display*>(display_);
    auto* visual = static_cast<Visual*>(visual_);
    const SDL_PixelFormat* format = surface->format;
    if (format->BitsPerPixel != 32 || format->BytesPerPixel != 4 || format->Rmask != visual->red_mask ||
        format->Gmask != visual->green_mask || format->Bmask != visual->blue_mask)
        return false;
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth_), ZPixmap, 0,
                                 static_cast<char*>(surface->pixels), static_cast<unsigned>(surface->w),
                                 static_cast<unsigned>(surface->h), 32, surface->pitch);
    if (!image) return false;
    // The pixels are the host's words; Xlib swaps them for a server of the other order.
    image->byte_order = LSBFirst;
    const bool fits = image->bits_per_pixel == 32;
    if (fits)
        for (const SDL_Rect& r : rects) {
            const SDL_Rect whole{0, 0, surface->w, surface->h};
            SDL_Rect in;
            if (SDL_IntersectRect(&r, &whole, &in))
                XPutImage(display, window_, static_cast<GC>(gc_), image, in.x, in.y, in.x, in.y,
                          static_cast<unsigned>(in.w), static_cast<unsigned>(in.h));
        }
    image->data = nullptr;  // the surface's
    XDestroyImage(image);
    if (fits) XFlush(display);
    return fits;
#else
    (void)surface;
    (void)rects;
    return false;
#endif
}

}  // namespace tqsdl
