// Apart from the rest of the layer: Xlib's header defines names (Window, Status, None, Bool) that
// the Win32 names collide with.
#include "Platform/sdl/X11Connection.h"

#include <SDL_syswm.h>
#include <poll.h>

namespace tqsdl {

CX11Connection::CX11Connection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        display_ = info.info.x11.display;
#else
    (void)window;
#endif
}

bool CX11Connection::NothingToRead() const {
#if defined(SDL_VIDEO_DRIVER_X11)
    auto* display = static_cast<Display*>(display_);
    if (!display || QLength(display) > 0) return false;
    pollfd socket{ConnectionNumber(display), POLLIN, 0};
    return ::poll(&socket, 1, 0) == 0;
#else
    return false;
#endif
}

}  // namespace tqsdl
