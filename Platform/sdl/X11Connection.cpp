// Apart from the rest of the layer: Xlib's header defines names (Window, Status, None, Bool) that
// the Win32 names collide with.
#include "Platform/sdl/X11Connection.h"

#include "Platform/win32/Window.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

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

bool CX11Connection::NothingToRead(bool afterRoundTrip) const {
#if defined(SDL_VIDEO_DRIVER_X11)
    auto* display = static_cast<Display*>(display_);
    if (!display || QLength(display) > 0) return false;
    pollfd socket{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&socket, 1, 0) != 0) return false;
    return !afterRoundTrip || XEventsQueued(display, QueuedAfterReading) == 0;
#else
    return false;
#endif
}

namespace {

std::atomic<bool>& Lost() {
    static std::atomic<bool> lost{false};
    return lost;
}

// The process that put the handler in: a forked child (SDL shows its message boxes in one) is a
// copy of the program whose objects are the parent's.
std::atomic<pid_t>& Session() {
    static std::atomic<pid_t> session{0};
    return session;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Called by Xlib on the thread that found a connection broken, once per display.
int OnConnectionLost(Display* display) {
    // A message-box child ends at once, without the parent's destructors; the parent's box answers
    // as closed and the parent finds its own connection lost.
    if (::getpid() != Session()) ::_exit(1);
    if (Lost().exchange(true)) return 0;
    std::fprintf(stderr, "[display] the connection to the X server %s was lost: the session ends\n",
                 DisplayString(display));
    tqwin::EndSession();
    return 0;
}

// SDL's display: Xlib returns to SDL, which finds the connection dead and nothing more to read.
void StayOnConnectionLost(Display*, void*) {}
#endif

}  // namespace

void EndSessionOnX11Loss() {
#if defined(SDL_VIDEO_DRIVER_X11)
    Session() = ::getpid();
    XSetIOErrorHandler(&OnConnectionLost);
#endif
}

void ReturnOnX11Loss(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    EndSessionOnX11Loss();
    XSetIOErrorExitHandler(info.info.x11.display, &StayOnConnectionLost, nullptr);
#else
    (void)window;
#endif
}

unsigned long X11WindowId(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.window;
#else
    (void)window;
#endif
    return 0;
}

bool X11ConnectionLost() { return Lost().load(std::memory_order_relaxed); }

}  // namespace tqsdl
