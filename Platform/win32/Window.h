// The layer's window model behind HWND, and the hook a display backend plugs into.
//
// Windows are headless records (class, procedure, styles, rectangle, text, extra bytes). A backend
// factory, when installed, gives each new window a backend that shows it; the backend turns host
// input into posted messages (PostMessageA) from its input pump, which message retrieval runs on
// threads that own windows.
#pragma once

#include "Platform/win32/WinMessage.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tqwin {

class Window;

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // On the window's thread, after WM_NCCREATE succeeded and before WM_CREATE.
    virtual void Created(Window&) {}
    // On the window's thread, after WM_DESTROY and before WM_NCDESTROY.
    virtual void Destroying(Window&) {}
    // GWL_STYLE or GWL_EXSTYLE changed through SetWindowLong(Ptr)A.
    virtual void StyleChanged(Window&) {}
    // Position, size, visibility, minimised state or z-order changed (WinWindow.h calls). `fromHost`:
    // the change came from the backend's own window, so it need not be applied back.
    virtual void Placed(Window&, bool /*fromHost*/) {}
    // The title changed.
    virtual void TextChanged(Window&) {}
    // SetForegroundWindow: bring the host window to the front.
    virtual void Raise(Window&) {}
    // The display's id of the host window (an X window), 0 while there is none: dialogs shown
    // elsewhere name it as their owner.
    virtual unsigned long NativeId() const { return 0; }
};

struct WindowClass {
    std::string name;  // as registered
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    int windows = 0;  // live windows of the class
};

class Window {
public:
    HWND handle = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;  // the child id for child windows
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::string text;  // CP932
    RECT rect{};       // in screen coordinates (the parent's client area for children)
    std::vector<BYTE> extra;
    bool destroying = false;
    RECT restoreRect{};  // where a minimised window returns to (WinWindow.cpp)
    std::unique_ptr<WindowBackend> backend;
};

// The window behind a handle, or null once it was destroyed.
std::shared_ptr<Window> LookupWindow(HWND window);
// The same and every live window, oldest first, for callers holding KernelLock().
std::shared_ptr<Window> LookupWindowLocked(HWND window);
std::vector<std::shared_ptr<Window>> AllWindowsLocked();

// The display's id of the window's host window (NativeId of its backend), 0 without one.
unsigned long NativeWindowId(HWND window);

// Class names and titles compare with ASCII letters folded.
std::string FoldAscii(std::string_view text);

// What DefWindowProcA does for the messages the window calls of WinWindow.h define (hit tests,
// system commands, activation, placement notices, text, cursor).
LRESULT DefaultWindowHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Shows a message box on a display; installed by a windowed backend. Returns the answer.
using MessageBoxPresenter = std::function<int(HWND owner, const std::string& text, const std::string& caption,
                                              UINT type)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);
// The presenter installed now (empty without one), for one that shows some boxes itself.
MessageBoxPresenter CurrentMessageBoxPresenter();

// The buttons of a message box type (MB_OK... of `type`), in order, with the labels a Japanese
// system shows (UTF-8).
struct MessageBoxButton {
    int answer;
    const char8_t* label;
};
std::vector<MessageBoxButton> MessageBoxButtons(UINT type);
// The index of the default button among them (MB_DEFBUTTON*; the first when out of range).
std::size_t MessageBoxDefaultIndex(UINT type);
// The answer of Escape and of closing the box: Cancel, else No, else the only button; 0 for none.
int MessageBoxEscapeAnswer(UINT type);

// From the call on, SIGTERM, SIGINT and SIGHUP end the user's session for this process: every
// top-level window is posted WM_ENDSESSION (wParam TRUE), as a system that logs off sends it.
void EndSessionOnTerminationSignals();
// Ends the session as a termination signal does, from any thread and inside other libraries'
// callbacks: the call only hands it to the watcher thread, which posts WM_ENDSESSION.
void EndSession();
// Whether the session has ended (a termination signal or EndSession came).
bool SessionEnded();
// For a copy of this layer inside a library whose program has a copy of its own (the boot
// dialog's): while the scope lives, SIGTERM, SIGINT and SIGHUP also end this copy's session (its
// windows are posted WM_ENDSESSION), and then run the actions that were there before (the
// program's). Those actions are put back at the end of the scope.
class CSessionSignalScope {
public:
    CSessionSignalScope();
    ~CSessionSignalScope();
    CSessionSignalScope(const CSessionSignalScope&) = delete;
    CSessionSignalScope& operator=(const CSessionSignalScope&) = delete;

private:
    bool installed_ = false;
};

// Gives each window created afterwards a backend (the factory may return null). Null: headless.
void SetWindowBackendFactory(std::function<std::unique_ptr<WindowBackend>(Window&)> factory);

// Runs on threads that own windows whenever they look at their queue or wait (but for a wait
// with no time to wait); a thread waiting in the layer wakes at least every `interval` ms to run
// it again. Null removes it.
void SetInputPump(std::function<void()> pump, DWORD interval);

}  // namespace tqwin
