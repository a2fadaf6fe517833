// The X server going away while a dialog of a copy of the layer without a display session (the
// boot library's) is up: nothing may draw on the dead connection any more (Xlib's requests on it
// write through a buffer it has let go), and no game window exists yet, so the process ends.
#pragma once

namespace tqx11 {

// While the scope lives, a lost X connection first runs the process's handler that was there (the
// program's: it says so and ends its session), then ends the process with status 1 at once, from
// inside the call that found the connection gone. The handler that was there is put back at the end.
class CX11LossScope {
public:
    CX11LossScope();
    ~CX11LossScope();
    CX11LossScope(const CX11LossScope&) = delete;
    CX11LossScope& operator=(const CX11LossScope&) = delete;
};

}  // namespace tqx11
