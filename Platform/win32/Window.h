// The layer's window model behind HWND, and the hook a display backend plugs into.
//
// Windows are headless records (class, procedure, styles, rectangle, text, extra bytes). A backend
// factory, when installed, gives each new window a backend that shows it; the backend turns host
// input into posted messages (PostMessageA) from its input pump, which message retrieval runs on
// threads that own windows.
#pragma once

#include "Platform/win32/WinMessage.h"

#include <functional>
#include <memory>
#include <string>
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
    std::unique_ptr<WindowBackend> backend;
};

// The window behind a handle, or null once it was destroyed.
std::shared_ptr<Window> LookupWindow(HWND window);

// Gives each window created afterwards a backend (the factory may return null). Null: headless.
void SetWindowBackendFactory(std::function<std::unique_ptr<WindowBackend>(Window&)> factory);

// Runs on threads that own windows whenever they look at their queue or wait; a thread waiting
// in the layer wakes at least every `interval` ms to run it again. Null removes it.
void SetInputPump(std::function<void()> pump, DWORD interval);

}  // namespace tqwin
