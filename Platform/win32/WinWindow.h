// Placement, activation, focus and text of windows, and the frame model behind their client areas.
//
// The frame is drawn by nobody here, so its size is a fixed model that AdjustWindowRectEx,
// GetClientRect and GetSystemMetrics share: a thick frame (WS_THICKFRAME) is 4 pixels, a dialog
// frame (WS_DLGFRAME, which WS_CAPTION includes) 3, a plain border 1; a caption (WS_CAPTION) adds
// 19 at the top, a menu 19 more. Workspace coordinates (GetWindowPlacement) are screen coordinates.
//
// One window is active (the foreground window) and one has the keyboard focus, process-wide.
// Activating a window sends WM_ACTIVATEAPP to the top-level windows of its thread when the program
// was inactive, WM_ACTIVATE, and (through DefWindowProcA) WM_SETFOCUS; the window losing them gets
// WM_ACTIVATE (WA_INACTIVE) and WM_KILLFOCUS. SetWindowPos sends WM_WINDOWPOSCHANGING (unless
// SWP_NOSENDCHANGING) and WM_WINDOWPOSCHANGED, whose default handling sends WM_MOVE and WM_SIZE.
// A minimised window sits at (-32000, -32000) and has an empty client area.
#pragma once

#include "Platform/win32/WinMessage.h"

// ---- show commands ----
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// ---- SetWindowPos ----
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOSENDCHANGING 0x0400u

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

#define WPF_SETMINPOSITION 0x0001u
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

// ---- messages and codes of this family ----
#define WM_NCHITTEST 0x0084u
#ifndef WM_XBUTTONDOWN
#define WM_XBUTTONDOWN 0x020Bu
#define WM_XBUTTONUP 0x020Cu
#endif
#define WM_SYSKEYFIRST WM_SYSKEYDOWN

#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTBORDER 18

#define SC_SIZE 0xF000u
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_CLOSE 0xF060u
#define SC_KEYMENU 0xF100u
#define SC_RESTORE 0xF120u

#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HICONSM (-34)

BOOL ShowWindow(HWND window, int command);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// Null stands for the screen. Returns the offset's low word x, high word y.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// Top-level windows only; null matches anything; class and title compare with ASCII case folded.
// Windows that the user's other processes publish (PeerWindows.h) are found after this process's
// own; their handles take ShowWindow (restoring), SetForegroundWindow, IsIconic, IsWindowVisible
// and GetLastActivePopup only.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL IsWindowVisible(HWND window);

BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
// The owned popup that was active last, else the window itself.
HWND GetLastActivePopup(HWND window);
// Nothing is painted through these here; InvalidateRect tells the observer (a display view).
BOOL UpdateWindow(HWND window);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
namespace tqwin {
void SetInvalidateObserver(void (*observer)(HWND window));
}

// Through WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH, which DefWindowProcA answers from the title.
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int size);
int GetWindowTextLengthA(HWND window);

// Class handles (GCLP_*); there are no 32-bit forms, a handle does not fit them here.
ULONG_PTR GetClassLongPtrA(HWND window, int index);
ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value);

// Topmost visible window (child windows included) under a screen point, or null.
HWND WindowFromPoint(POINT point);

namespace tqwin {

// The frame model (also what GetSystemMetrics reports).
inline constexpr int kCaptionHeight = 19;
inline constexpr int kMenuHeight = 19;
inline constexpr int kThickFrame = 4;
inline constexpr int kDialogFrame = 3;
inline constexpr int kBorder = 1;

// Frame insets of the model (left, top, right, bottom: how far the frame reaches past the client area).
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu);
// The client area in screen coordinates (empty for a minimised window).
bool ClientRectOnScreen(HWND window, RECT& rect);
// The top-level window a window belongs to (itself when top-level), null for a dead handle.
HWND TopLevelOf(HWND window);

// What a backend reports of its host window. None of these is applied back to the backend.
void HostActivated(HWND window);
void HostDeactivated(HWND window);  // the program lost the focus to another one
void HostMinimised(HWND window, bool minimised);
void HostMoved(HWND window, POINT clientOrigin);
// The active and focus windows forgotten, no messages (tests).
void ResetActivation();

}  // namespace tqwin
