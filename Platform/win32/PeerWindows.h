// Layer-private: the top-level windows of this user's other processes, as FindWindowA finds them.
//
// A process that serves its windows (a display backend calls ServePeerWindows from its pump) lists
// them in a per-user folder ($XDG_RUNTIME_DIR, else /tmp, then "tq-windows-<uid>", mode 0700 and
// owned by the user, else nothing is shared) as "<pid>.windows", and takes requests on the datagram
// socket "<pid>.sock" there: restore a minimised window, bring a window to the front. Another
// process's window gets a handle of its own here, which only ShowWindow, SetForegroundWindow,
// IsIconic, IsWindowVisible and GetLastActivePopup take.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <string_view>

namespace tqwin {

// Publishes this process's top-level windows when they changed and carries out the requests that
// arrived. Call on the thread that owns the windows.
void ServePeerWindows();
// Removes this process's entries (the end of a display session).
void StopServingPeerWindows();

// A window of another process with that class and title (null: any; ASCII case folded), or null.
HWND FindPeerWindow(const char* className, const char* title);
bool IsPeerWindow(HWND window);
// The state the owner published; false for a window that is gone.
bool PeerWindowState(HWND window, bool& visible, bool& minimised);
enum class PeerRequest : unsigned { Restore = 1, Raise = 2 };
bool SendPeerRequest(HWND window, PeerRequest request);

}  // namespace tqwin
