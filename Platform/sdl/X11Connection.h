// SDL's connection to the X server, as far as the input pump needs it: whether anything waits to be
// read. A pump that would find nothing skips SDL's event loop (whose every round reads the socket).
#pragma once

#include <SDL.h>

namespace tqsdl {

class CX11Connection {
public:
    // The connection of the window's video driver; none when it is not X11.
    explicit CX11Connection(SDL_Window* window);
    bool IsOpen() const { return display_ != nullptr; }
    // Nothing in Xlib's queue and nothing to read on the socket (false without a connection).
    // `afterRoundTrip`: Xlib waited for a reply since the last look; the events that came meanwhile
    // wait in the connection's own queue, where neither Xlib's count nor the socket shows them, and
    // are read in (a call that costs more than the look at the socket).
    bool NothingToRead(bool afterRoundTrip) const;

private:
    void* display_ = nullptr;  // the X Display, owned by SDL
};

// The X window behind an SDL window; 0 when there is none or the driver is not X11.
unsigned long X11WindowId(SDL_Window* window);

// From the call on, an X connection of the process lost (its server gone) ends the user's session:
// Xlib's fatal error logs a line and ends the session (WM_ENDSESSION, as on SIGTERM). Xlib's
// default then ends the process from inside the call, except on SDL's connection (below).
void EndSessionOnX11Loss();
// And on the window's connection (SDL's) Xlib returns to SDL instead, so that the program ends
// in order. Does nothing when not on X11.
void ReturnOnX11Loss(SDL_Window* window);
// The connection is gone: SDL's video calls must not run any more (those that wait for the server
// would wait for ever).
bool X11ConnectionLost();

}  // namespace tqsdl
