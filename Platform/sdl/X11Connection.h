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
    bool NothingToRead() const;

private:
    void* display_ = nullptr;  // the X Display, owned by SDL
};

}  // namespace tqsdl
