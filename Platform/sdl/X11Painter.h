// Small updates of an SDL window's surface sent to the X server as plain images. Their pixels go
// with the request, so nothing has to wait for the server: SDL's update of a surface puts it
// through shared memory and then waits for a round trip, which on a still page with a moving icon
// costs more than the few kilobytes it sends.
#pragma once

#include <SDL.h>

#include <span>

namespace tqsdl {

class CX11Painter {
public:
    // The window's X connection and visual; closed when the driver is not X11 or the window's
    // surface cannot be sent as it lies in memory.
    explicit CX11Painter(SDL_Window* window);
    ~CX11Painter();
    CX11Painter(const CX11Painter&) = delete;
    CX11Painter& operator=(const CX11Painter&) = delete;

    bool IsOpen() const { return gc_ != nullptr; }
    // Sends the rectangles of `surface` (the window's own surface) to the same place in the window
    // and flushes them; false (and nothing sent) when the surface's layout is not the window's.
    bool Put(SDL_Surface* surface, std::span<const SDL_Rect> rects);

private:
    void* display_ = nullptr;  // owned by SDL
    unsigned long window_ = 0;
    void* visual_ = nullptr;
    int depth_ = 0;
    void* gc_ = nullptr;
};

}  // namespace tqsdl
