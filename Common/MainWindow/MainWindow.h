// The main window: its class, its creation and its procedure. The procedure feeds the input
// object, keeps the run flags, switches the screen mode, answers power queries, shows message
// boxes for other threads and starts the shutdown.
#pragma once

#include <windows.h>

class CInputPlus;

// Message values the procedure handles that the platform headers do not name.
inline constexpr UINT kWmPowerBroadcast = 0x0218;
inline constexpr UINT kWmDisplayChange = 0x007E;
inline constexpr UINT kSizeRestored = 0;
inline constexpr UINT kSizeMinimized = 1;
inline constexpr WPARAM kScMaximize = 0xF030;
inline constexpr WPARAM kScKeyMenu = 0xF100;
inline constexpr LRESULT kBroadcastQueryDeny = 0x424D5144;
inline constexpr UINT kCmdToggleScreenMode = 40001;
inline constexpr UINT kCmdQuit = 41485;

// What the procedure calls in the rest of the program.
struct SMainWindowHooks {
    void (*shutdown)(HWND window) = nullptr;
    // Switches between window and full screen; false when the switch failed.
    bool (*toggleScreenMode)() = nullptr;
    // The movie: stopped when the window goes inactive and run when it returns (while the
    // settings say so), stopped and freed when the window closes.
    void (*pauseMovie)() = nullptr;
    void (*resumeMovie)() = nullptr;
    void (*stopMovie)() = nullptr;
};
SMainWindowHooks& MainWindowHooks();

// The input object the window feeds (one for the run).
CInputPlus& MainInput();

// Window state read by the frame.
bool IsMainWindowActive();
// Set once the pointer entered the client area, cleared when it left.
bool IsMouseInsideMainWindow();
bool TakeFocusRegained();

// The program's two cursors, by the settings' cursor style: [0] the system arrow, [1] the program's
// cursor resource 221. 0: both loaded; 1: the program's cursor is missing and the arrow stands in
// (the last error's HRESULT reported); negative: the arrow failed too.
HRESULT LoadCursors(HINSTANCE instance);
// The start-up's cursor step: LoadCursors; a failure is reported and returned, a missing program
// cursor logs "error" and says in a warning box that the standard cursor is used.
HRESULT SetUpCursors(HINSTANCE instance);
// The cursor of a style (0 or 1); null before LoadCursors.
HCURSOR CursorOfStyle(BYTE style);

// The class cursor is the one of the settings' cursor style.
ATOM RegisterMainWindowClass(HINSTANCE instance, HICON icon);
bool CreateMainWindow(HINSTANCE instance, LONG x, LONG y);
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
