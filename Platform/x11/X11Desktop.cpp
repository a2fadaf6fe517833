/*
 * Reads the desktop's size, colour depth, refresh rate and work area from the X server through
 * RandR and hands them to the window layer and the Direct3D adapter. UseX11Desktop runs the whole
 * path once per process: the environment check, the probe, then UseDesktop. The probe opens its
 * own connection, takes the first usable output and clips the window manager's work area to it.
 * Callers of ProbeX11Desktop receive that connection with the result and decide how long it stays
 * open.
 */
#include "Platform/x11/X11Desktop.h"

#include "Platform/d3d9/D3D9Debug.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

namespace tqx11 {
namespace {

// Each RandR reply has its own free function; these deleters release it on every early return.
struct ResourcesFree {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputFree {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct CrtcFree {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
using ResourcesPtr = std::unique_ptr<XRRScreenResources, ResourcesFree>;

// An unset variable is not "off": null gives false, so RandR stays on by default.
bool HintOff(const char* value) {
    return value && (std::strcmp(value, "0") == 0 || strcasecmp(value, "false") == 0);
}

// A connected output with a mode: where it lies and its mode.
struct Output {
    int x = 0, y = 0, width = 0, height = 0, refresh = 0;
};

// Gives false for an output without a CRTC, since it shows nothing and has no position.
bool ReadOutput(Display* dpy, XRRScreenResources* res, RROutput id, Output* out) {
    std::unique_ptr<XRROutputInfo, OutputFree> info(XRRGetOutputInfo(dpy, res, id));
    if (!info || !info->crtc || info->connection == RR_Disconnected) return false;
    std::unique_ptr<XRRCrtcInfo, CrtcFree> crtc(XRRGetCrtcInfo(dpy, res, info->crtc));
    if (!crtc) return false;
    out->x = crtc->x;
    out->y = crtc->y;
    out->width = static_cast<int>(crtc->width);
    out->height = static_cast<int>(crtc->height);
    // The CRTC holds only a mode id; the timings for the refresh rate are in the screen's mode
    // list.
    for (int i = 0; i < res->nmode; ++i) {
        const XRRModeInfo& mode = res->modes[i];
        if (mode.id != crtc->mode) continue;
        // Mode sizes are unrotated: 1920 x 1080 turned by 90 degrees covers 1080 x 1920 of the
        // desktop.
        const bool turned = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
        out->width = static_cast<int>(turned ? mode.height : mode.width);
        out->height = static_cast<int>(turned ? mode.width : mode.height);
        // Refresh is pixel clock over total pixels per frame, blanking included: 148500000 / (2200
        // * 1125) = 60. Zero totals leave it unset, and the probe then falls back to 60.
        if (mode.hTotal && mode.vTotal)
            out->refresh = static_cast<int>(std::lround(static_cast<double>(mode.dotClock) /
                                                        (static_cast<double>(mode.hTotal) * mode.vTotal)));
        break;
    }
    return out->width > 0 && out->height > 0;
}

// The first display: the primary output of the default screen, else the first connected output,
// the default screen's before the others'.
bool FirstOutput(Display* dpy, Output* out) {
    const int screens = ScreenCount(dpy);
    const int home = DefaultScreen(dpy);
    const RROutput primary = XRRGetOutputPrimary(dpy, RootWindow(dpy, home));
    // Pass 0 tries only the primary output on the default screen; pass 1 goes through the rest and
    // skips the primary, already tried. With no primary set, pass 0 matches nothing.
    for (int pass = 0; pass < 2; ++pass) {
        for (int screen = 0; screen < screens; ++screen) {
            if (pass == 0 && screen != home) continue;
            ResourcesPtr res(XRRGetScreenResourcesCurrent(dpy, RootWindow(dpy, screen)));
            // The "Current" call returns what the server already knows without polling the
            // hardware; the slower full query is made only when that yields no outputs.
            if (!res || res->noutput == 0) res.reset(XRRGetScreenResources(dpy, RootWindow(dpy, screen)));
            if (!res) continue;
            for (int i = 0; i < res->noutput; ++i) {
                const RROutput id = res->outputs[i];
                if (pass == 0 ? id != primary : (screen == home && id == primary)) continue;
                if (ReadOutput(dpy, res.get(), id, out)) return true;
            }
        }
    }
    return false;
}

}  // namespace

bool X11DesktopApplies() {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The driver must be exactly "x11" in any case; a list such as "wayland,x11" does not match.
    return display && *display && (!driver || strcasecmp(driver, "x11") == 0) &&
           !HintOff(std::getenv("SDL_VIDEO_X11_XRANDR"));
}

std::optional<X11DesktopProbe> ProbeX11Desktop() {
    Display* opened = XOpenDisplay(nullptr);
    if (!opened) return std::nullopt;
    // From here on every return closes the connection unless the result carries it out.
    const std::shared_ptr<Display> dpy(opened, [](Display* d) { XCloseDisplay(d); });
    int eventBase = 0, errorBase = 0, major = 1, minor = 3;
    // Version 1.3 brought the primary output and the current-resources request that FirstOutput
    // uses: 1.2 is refused, 1.3 and 2.0 pass.
    if (!XRRQueryExtension(dpy.get(), &eventBase, &errorBase) || !XRRQueryVersion(dpy.get(), &major, &minor) ||
        (major < 2 && (major != 1 || minor < 3)))
        return std::nullopt;
    const int depth = DefaultDepth(dpy.get(), DefaultScreen(dpy.get()));
    Output out;
    if (depth < 15 || !FirstOutput(dpy.get(), &out)) return std::nullopt;

    tqwin::DesktopModel desktop;
    desktop.width = out.width;
    desktop.height = out.height;
    desktop.refreshRate = out.refresh > 0 ? out.refresh : 60;
    // Depths 24 and 30 count as 32 bits per pixel, 15 and 16 as 16; UseDesktop picks the adapter
    // format from this.
    desktop.bitsPerPixel = depth >= 24 ? 32 : 16;
    // The work area: the window manager's, within the display, else the display's bounds.
    desktop.workArea = RECT{out.x, out.y, out.x + out.width, out.y + out.height};
    const Atom workArea = XInternAtom(dpy.get(), "_NET_WORKAREA", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy.get(), DefaultRootWindow(dpy.get()), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &items, &left, &data) == Success &&
        items >= 4 && format == 32) {
        // Xlib returns format 32 items as longs, 8 bytes each on 64-bit Linux, so they must not be
        // read as 32-bit integers. The four are x, y, width and height: 0, 27, 1920, 1053 on a
        // 1920 x 1080 display at the origin gives top 27 and bottom 1080.
        const long* p = reinterpret_cast<const long*>(data);
        const RECT area{std::max<LONG>(out.x, p[0]), std::max<LONG>(out.y, p[1]),
                        std::min<LONG>(out.x + out.width, p[0] + p[2]), std::min<LONG>(out.y + out.height, p[1] + p[3])};
        desktop.workArea = area.right > area.left && area.bottom > area.top ? area : RECT{0, 0, out.width, out.height};
    }
    // Xlib may have allocated data even when the type or count was not the wanted one.
    if (data) XFree(data);
    // Converting to shared_ptr<void> keeps the deleter, so XCloseDisplay still runs when the last
    // holder lets go.
    return X11DesktopProbe{desktop, dpy};
}

void UseDesktop(const tqwin::DesktopModel& desktop) {
    tqwin::SetDesktop(desktop);
    tqd3d::SetDesktopMode(static_cast<UINT>(desktop.width), static_cast<UINT>(desktop.height),
                          desktop.bitsPerPixel == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5);
    tqd3d::SetDisplayRefreshRate(static_cast<unsigned>(desktop.refreshRate));
}

bool UseX11Desktop() {
    static std::once_flag once;
    static bool read = false;
    // A failed read is not tried again: later calls return the same answer, and concurrent first
    // calls wait for it. The connection closes once the values are handed over.
    std::call_once(once, [] {
        if (!X11DesktopApplies()) return;
        if (std::optional<X11DesktopProbe> probe = ProbeX11Desktop()) {
            UseDesktop(probe->desktop);
            read = true;
        }
    });
    return read;
}

}  // namespace tqx11
