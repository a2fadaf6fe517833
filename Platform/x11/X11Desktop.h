// The desktop of an X display read straight from the server, as SDL's X11 video driver reads its
// first display (the primary RandR output, else the first connected one; its mode, refresh rate and
// the work area within it): a dozen requests, where starting SDL video takes a hundred and parses
// the input method's tables. The display session knows the desktop with it at once and starts SDL
// video in the background; a copy of the layer with no display session of its own (the boot
// library's) takes its desktop from it too.
#pragma once

#include "Platform/win32/WinSystem.h"

#include <memory>
#include <optional>

namespace tqx11 {

// True when SDL's video start would pick the X11 driver: a DISPLAY, no other driver asked for
// (SDL_VIDEODRIVER), RandR not turned off (SDL_VIDEO_X11_XRANDR).
bool X11DesktopApplies();

// The desktop, and the connection it was read on: hold it until SDL has its own, or an X server
// left without clients starts over (Xvfb does: tens of milliseconds before the next client gets in).
struct X11DesktopProbe {
    tqwin::DesktopModel desktop;
    std::shared_ptr<void> connection;
};

// The desktop of the display in DISPLAY; none when the server cannot be reached or has no RandR
// output with a mode (SDL then reads its desktop in its own way, and the session waits for it).
std::optional<X11DesktopProbe> ProbeX11Desktop();

// The desktop as this copy of the layer reports it: the window layer's model and the adapter's
// desktop mode and refresh rate.
void UseDesktop(const tqwin::DesktopModel& desktop);

// For a copy of the layer that has no display session (the boot library's): the display's desktop,
// read once, where SDL would use X11; otherwise the model's fixed default stands. True when read.
bool UseX11Desktop();

}  // namespace tqx11
