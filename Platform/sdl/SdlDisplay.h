// The SDL2 display behind the window layer: while a session lives, every top-level window created
// on the session's thread is an SDL window whose client area is the window's client area. SDL's
// keyboard, text, mouse and wheel events become the window messages (through the input path of
// Platform/win32/WinInput.h), focus changes become activation, the window's close button and
// SIGTERM/SIGINT become WM_CLOSE to the main window (the oldest top-level SDL window), the
// maximise button becomes WM_SYSCOMMAND SC_MAXIMIZE. A popup window (no caption) covering the whole
// screen is shown as SDL desktop full screen. Frames presented by the software device to a window
// are shown in it (CPresentWindow). With a real display the desktop model and the adapter's
// desktop mode follow the display, and MessageBoxA shows SDL message boxes; with the dummy or
// offscreen driver nothing needs a display and message boxes stay scripted.
//
// The session's windows are published to the user's other processes, so that their FindWindowA
// finds them and can restore and raise them (a second start of the program raises the first).
//
// Events are pumped on the session's thread only (from the window layer's input pump, every 10 ms
// while it waits); window changes made on other threads reach SDL at that thread's next pump.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <memory>

struct SDL_Window;

namespace tqsdl {

class CPresentWindow;
class CDisplayState;

class CDisplaySession {
public:
    // Opens SDL video on the calling thread. When SDL video cannot start, windows stay headless.
    CDisplaySession();
    ~CDisplaySession();
    CDisplaySession(const CDisplaySession&) = delete;
    CDisplaySession& operator=(const CDisplaySession&) = delete;

    bool IsOpen() const;
    // The dummy or offscreen video driver: no display.
    bool IsHeadless() const;

    // The SDL window showing a window, null when it has none.
    SDL_Window* SdlWindowOf(HWND window) const;
    // The presenter of a window; null until a frame was presented to it.
    CPresentWindow* PresenterOf(HWND window) const;
    // The window that SIGTERM/SIGINT close.
    HWND MainWindow() const;

    // Handles what SDL has queued (the input pump does this by itself).
    void Pump();

private:
    std::unique_ptr<CDisplayState> state_;
};

}  // namespace tqsdl
