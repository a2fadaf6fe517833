// Keyboard and mouse input as the system delivers it, the mouse cursor, and mouse-leave tracking.
//
// SendInput and a display backend feed one path that turns input into window messages:
// - keys go to the focus window (else the active one) as WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP while
//   Alt is held without Ctrl and for F10; lParam carries repeat count 1, scan code, extended bit,
//   context (Alt) bit, previous-state bit and transition bit. Left/right modifier keys arrive as
//   VK_SHIFT, VK_CONTROL, VK_MENU (the right-hand Ctrl and Alt with the extended bit);
// - the mouse goes to the window under the cursor (child windows included): WM_NCHITTEST and
//   WM_SETCURSOR are sent, then WM_MOUSEMOVE / button messages are posted when the hit is
//   HTCLIENT, with MK_* flags and client coordinates; a click activates an inactive window;
// - the wheel goes to the focus window (else the active one): WM_MOUSEWHEEL with the delta
//   (WHEEL_DELTA 120 per notch) in the high word of wParam and screen coordinates in lParam;
// - text arrives as WM_CHAR, one message per CP932 byte.
// The cursor shows while the ShowCursor count is 0 or more and a cursor shape is set.
#pragma once

#include "Platform/win32/WinWindow.h"

#include <functional>
#include <string_view>

// ---- SendInput ----
#define INPUT_MOUSE 0u
#define INPUT_KEYBOARD 1u
#define INPUT_HARDWARE 2u

#define KEYEVENTF_EXTENDEDKEY 0x0001u
#define KEYEVENTF_KEYUP 0x0002u
#define KEYEVENTF_UNICODE 0x0004u
#define KEYEVENTF_SCANCODE 0x0008u

#define MOUSEEVENTF_MOVE 0x0001u
#define MOUSEEVENTF_LEFTDOWN 0x0002u
#define MOUSEEVENTF_LEFTUP 0x0004u
#define MOUSEEVENTF_RIGHTDOWN 0x0008u
#define MOUSEEVENTF_RIGHTUP 0x0010u
#define MOUSEEVENTF_MIDDLEDOWN 0x0020u
#define MOUSEEVENTF_MIDDLEUP 0x0040u
#define MOUSEEVENTF_XDOWN 0x0080u
#define MOUSEEVENTF_XUP 0x0100u
#define MOUSEEVENTF_WHEEL 0x0800u
#define MOUSEEVENTF_VIRTUALDESK 0x4000u
#define MOUSEEVENTF_ABSOLUTE 0x8000u

#define XBUTTON1 0x0001u
#define XBUTTON2 0x0002u

#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u
#define MK_XBUTTON1 0x0020u
#define MK_XBUTTON2 0x0040u

struct MOUSEINPUT {
    LONG dx;
    LONG dy;
    DWORD mouseData;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
struct KEYBDINPUT {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
struct HARDWAREINPUT {
    DWORD uMsg;
    WORD wParamL;
    WORD wParamH;
};
struct INPUT {
    DWORD type;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
        HARDWAREINPUT hi;
    };
};
using LPINPUT = INPUT*;

// Relative moves are taken one to one (no pointer acceleration); absolute ones are 0..65535 over the
// screen. A key without scan code gets the one of its key; KEYEVENTF_UNICODE gives WM_CHAR.
// Hardware input is accepted and ignored. Returns the number of events taken.
UINT SendInput(UINT count, LPINPUT inputs, int size);

// ---- mouse tracking ----
#define TME_HOVER 0x00000001u
#define TME_LEAVE 0x00000002u
#define TME_NONCLIENT 0x00000010u
#define TME_QUERY 0x40000000u
#define TME_CANCEL 0x80000000u
#define HOVER_DEFAULT 0xFFFFFFFFu
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;
// TME_LEAVE (and its cancel and query): WM_MOUSELEAVE once the cursor leaves the client area, at
// once when it is not over it. Hover and non-client tracking fail with ERROR_NOT_SUPPORTED.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);

// ---- cursors ----
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)

// The system cursors above (module null), or a module's cursor resource at the system's cursor
// size, shared (CursorResource.h); null with ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name);
// Frees a cursor loaded unshared; system and shared cursors stay (TRUE).
BOOL DestroyCursor(HCURSOR cursor);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Returns the new display count.
int ShowCursor(BOOL show);
BOOL GetCursorPos(POINT* point);
// Clamped to the screen; the windows learn of the move as of any other.
BOOL SetCursorPos(int x, int y);

namespace tqwin {

// What a display backend hands in. Keys carry the generic or side-specific virtual key.
struct KeyInput {
    WORD vk;
    WORD scan;
    bool extended;
    bool up;
};
void InputKey(const KeyInput& key);
void InputText(std::string_view cp932);
// `over`: the backend's window the pointer is over (its top-level window), null: found from the point.
void InputMouseMove(POINT screen, HWND over = nullptr);
enum class MouseButton { Left, Right, Middle, X1, X2 };
void InputMouseButton(MouseButton button, bool down);
void InputWheel(int delta);
// The pointer left the backend's window.
void InputMouseLeft(HWND window);

// A key of a USB HID keyboard usage (the numbering SDL scancodes use); vk 0 when it has none.
// The keypad's digit keys give the editing keys while Num Lock is off.
struct KeyCode {
    WORD vk;
    WORD scan;
    bool extended;
};
KeyCode KeyFromUsage(int usage, bool numLock);

// The shape and visibility the cursor should have now, and where it should jump (SetCursorPos).
struct CursorHost {
    std::function<void(bool visible, HCURSOR shape)> show;
    std::function<void(POINT screen)> warp;
};
void SetCursorHost(CursorHost host);
// The IDC_ number of a system cursor handle, 0 for anything else.
WORD SystemCursorId(HCURSOR cursor);

// Keys and buttons up, cursor at (0, 0) as an arrow with count 0, no tracking (tests).
void ResetInputState();

}  // namespace tqwin
