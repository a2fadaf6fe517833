#include "Platform/gtk/GtkStart.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tqgtk {

namespace {

// GDK's connection: Xlib returns to GDK instead of ending the process once the handler has ended
// the session, so that a dialog that is up (a message box over the game) lets the program end in
// order.
void StayOnConnectionLost(Display*, void*) {}

}  // namespace

bool StartGtk() {
    const XIOErrorHandler kept = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(kept);
    const bool started = gtk_init_check(nullptr, nullptr);
    XSetIOErrorHandler(kept);
    GdkDisplay* display = started ? gdk_display_get_default() : nullptr;
    if (display && GDK_IS_X11_DISPLAY(display))
        XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), &StayOnConnectionLost, nullptr);
    return started;
}

}  // namespace tqgtk
