// GTK's start, apart from the dialog view: GDK's X header defines names the Win32 ones collide with.
#pragma once

namespace tqgtk {

// gtk_init_check, keeping the process's X I/O error handler: GDK's own ends the process at once
// when the server goes away, where the display layer's ends the session and the program in order
// (Xlib then returns to GDK instead of ending the process).
bool StartGtk();

}  // namespace tqgtk
