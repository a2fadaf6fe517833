#include "Platform/gtk/GtkStart.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace tqgtk {

bool StartGtk() {
    const XIOErrorHandler kept = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(kept);
    const bool started = gtk_init_check(nullptr, nullptr);
    XSetIOErrorHandler(kept);
    return started;
}

}  // namespace tqgtk
