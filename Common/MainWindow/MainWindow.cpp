/*
 * Turns window messages into shared state and into calls to the rest of the program.
 * MainWindowProc hands many messages to small handlers whose bool result chooses between answering
 * the message and leaving it to DefWindowProcA. Focus, pointer and hit-test state sits in file
 * statics, the run flags in g_App, and outside work goes through hooks that may be null. At start
 * the order is SetUpCursors, RegisterMainWindowClass, CreateMainWindow, since the class stores a
 * loaded cursor and the window needs the class. Destroying the window leads to WM_DESTROY, where
 * the shutdown hook runs.
 */
#include "Common/MainWindow/MainWindow.h"

#include "Common/Initial/AppIdentity.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/main/FramePacing.h"
#include "Common/main/WheelAccumulator.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

namespace {

bool g_Active = false;
// Latched on a focus gain and cleared by TakeFocusRegained, so the first reader after the gain
// gets true and the next gets false.
bool g_FocusRegained = false;
bool g_MouseInside = false;
// Kept for RefreshCursor, which runs outside WM_SETCURSOR and so gets no hit-test code from the
// system.
LRESULT g_LastHitTest = 0;
HCURSOR g_Cursors[2] = {};
constexpr UINT kTimerId = 1;
constexpr WORD kProgramCursorId = 221;

// The class cursor while the mouse has been used within the hide delay, no cursor after it.
bool OnMainWindowSetCursor(HWND window, LRESULT hitTest) {
    // False passes the message to default processing, which keeps the usual sizing and arrow
    // cursors on the frame.
    if (!g_Active || hitTest != HTCLIENT) return false;
    HCURSOR cursor = nullptr;
    if (MainInput().GetIdleTime() < g_GameSystemInf.GetCursorHideDelay(false)) {
        cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(window, GCLP_HCURSOR));
        if (!cursor) {
            ShowCursor(TRUE);
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    }
    SetCursor(cursor);
    return true;
}

// A mouse at rest brings no WM_SETCURSOR, so the timer and the button messages call this to hide
// or show the cursor. The 800 x 600 test leaves the cursor alone when the pointer is outside the
// picture.
void RefreshCursor(HWND window) {
    POINT p;
    if (!GetCursorPos(&p) || !ScreenToClient(window, &p)) return;
    if (p.x >= 0 && p.x < 800 && p.y >= 0 && p.y < 600) OnMainWindowSetCursor(window, g_LastHitTest);
}

LRESULT OnMainWindowHitTest(HWND window, WPARAM wParam, LPARAM lParam) {
    // TrackMouseEvent gives one WM_MOUSELEAVE per request. The flag limits the request to once per
    // entry, and OnMainWindowMouseLeave clears it so that the next entry asks again.
    if (!g_MouseInside) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
        if (!TrackMouseEvent(&track)) Trace(TQ_HERE, kLogError, "error");
        g_MouseInside = true;
        DebugTrace(TQ_HERE, "In Mouse\n");
    }
    g_LastHitTest = DefWindowProcA(window, WM_NCHITTEST, wParam, lParam);
    return g_LastHitTest;
}

void OnMainWindowMouseLeave(HWND window) {
    // Zero is not HTCLIENT, so RefreshCursor changes nothing until a new hit test has come in.
    g_LastHitTest = 0;
    g_MouseInside = false;
    POINT p;
    RECT client;
    if (!GetCursorPos(&p) || !GetClientRectOnScreen(window, &client)) {
        DebugTrace(TQ_HERE, "Out Mouse (Failed)\n");
        return;
    }
    const bool inside = p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom;
    DebugTrace(TQ_HERE, inside ? "Out Mouse (FALSE)\n" : "Out Mouse (TRUE)\n");
}

void OnScreenModeToggle(HWND window) {
    if (!(g_App.runFlags & kRunNotMinimised)) return;
    // The bit is down while the switch runs and comes back on success alone. After a failure, or
    // with no hook set, it stays down and the window is asked to destroy itself.
    g_App.runFlags &= ~kRunModeSettled;
    const bool ok = MainWindowHooks().toggleScreenMode ? MainWindowHooks().toggleScreenMode() : false;
    if (ok) {
        g_App.runFlags |= kRunModeSettled;
    } else {
        Trace(TQ_HERE, kLogError, "error");
        PostMessageA(window, kMsgDestroyRequest, 0, 0);
    }
}

// The game types no text into its window: the input method stays off.
bool EnableImeForWindow(HWND window) {
    // The call answers the previous state, so its result says nothing about a failure.
    WINNLSEnableIME(window, FALSE);
    return true;
}

// True when the message is handled (0 returned), false for default processing.
bool OnMainWindowSize(WPARAM kind) {
    if (kind == kSizeRestored) {
        g_App.runFlags |= kRunNotMinimised;
        return !g_App.forceFullScreen;
    }
    if (kind == kSizeMinimized) g_App.runFlags &= ~kRunNotMinimised;
    return false;
}

// The active flag and the focus latch change whatever the settings say; the pause option governs
// the movie hooks alone.
void OnMainWindowFocus(bool gained) {
    g_Active = gained;
    if (gained) g_FocusRegained = true;
    if (g_GameSystemInf.IsPauseWhenInactive()) {
        void (*movie)() = gained ? MainWindowHooks().resumeMovie : MainWindowHooks().pauseMovie;
        if (movie) movie();
    }
}

// False when the player keeps the game: the window stays.
bool OnMainWindowClose(HWND window) {
    // The second button is the default, so pressing Enter by reflex answers No and keeps the game
    // running.
    if (g_GameSystemInf.IsConfirmOn(8) &&
        MsgBox(window, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr, "ゲームを終了しますか？") != IDYES)
        return false;
    if (MainWindowHooks().stopMovie) MainWindowHooks().stopMovie();
    // True lets WM_CLOSE reach DefWindowProcA, which destroys the window.
    return true;
}

bool OnMainWindowCommand(HWND window, WPARAM wParam) {
    if (LOWORD(wParam) == kCmdToggleScreenMode) {
        if (!g_App.forceFullScreen) SendMessageA(window, WM_APP, 0, 0);
        return true;
    }
    if (LOWORD(wParam) == kCmdQuit) {
        PostMessageA(window, kMsgDestroyRequest, 0, 0);
        return true;
    }
    return false;
}

bool OnMainWindowSysCommand(HWND window, WPARAM wParam) {
    // The system uses the low four bits of this wParam itself, so they are masked off: a double
    // click on the caption sends 0xF032, which becomes 0xF030. Maximizing is replaced by the
    // screen-mode switch, and with forced full screen it is swallowed.
    if ((wParam & ~0xFu) == kScMaximize) {
        if (!g_App.forceFullScreen) SendMessageA(window, WM_APP, 0, 0);
        return true;
    }
    return (wParam & ~0xFu) == kScKeyMenu;  // Alt and F10 open no menu
}

LRESULT OnDisplayChange(HWND window, WPARAM bitsPerPixel) {
    // In full screen the flag is left as it was. In window mode another depth clears it and
    // minimizes the window; a later change to 16, 24 or 32 bits sets it again, but the window is
    // not restored here.
    if (g_GameSystemInf.GetWindowedFlag()) {
        if (bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32) {
            g_App.runFlags |= kRunColourDepthOk;
        } else {
            g_App.runFlags &= ~kRunColourDepthOk;
            ShowWindow(window, SW_MINIMIZE);
        }
    }
    return 0;
}

LRESULT OnPowerBroadcast(HWND window, WPARAM event, LPARAM lParam) {
    switch (event) {
    case 0:  // query suspend
    case 1:  // query standby
        // Only the two queries can be refused; the later events report what is already happening,
        // so they are logged and passed on.
        if (g_GameSystemInf.IsStandbyDenied()) return kBroadcastQueryDeny;
        break;
    case 4:
    case 5: Trace(TQ_HERE, kLogInfo, "APM suspend."); break;
    case 6: Trace(TQ_HERE, kLogInfo, "APM resume critical."); break;
    case 7:
    case 8: Trace(TQ_HERE, kLogInfo, "APM resume suspend."); break;
    default: break;
    }
    return DefWindowProcA(window, kWmPowerBroadcast, event, lParam);
}

}  // namespace

SMainWindowHooks& MainWindowHooks() {
    static SMainWindowHooks hooks;
    return hooks;
}

CInputPlus& MainInput() {
    // Built on the first call, so its use does not depend on the order in which global objects are
    // constructed.
    static CInputPlus input;
    return input;
}

bool IsMainWindowActive() { return g_Active; }
bool IsMouseInsideMainWindow() { return g_MouseInside; }

bool TakeFocusRegained() {
    const bool was = g_FocusRegained;
    g_FocusRegained = false;
    return was;
}

HRESULT LoadCursors(HINSTANCE instance) {
    g_Cursors[0] = LoadCursorA(nullptr, IDC_ARROW);
    if (!g_Cursors[0]) {
        const HRESULT hr = HResultFromLastError();
        return FAILED(hr) ? hr : E_FAIL;
    }
    // LR_SHARED leaves the cursor with the system, so it must not be destroyed by the program.
    g_Cursors[1] = static_cast<HCURSOR>(LoadImageA(instance, MAKEINTRESOURCEA(kProgramCursorId), IMAGE_CURSOR, 0, 0,
                                                   LR_SHARED | LR_DEFAULTSIZE | LR_MONOCHROME));
    if (g_Cursors[1]) return S_OK;
    // Both slots now hold a cursor, so CursorOfStyle needs no null test for style 1.
    g_Cursors[1] = g_Cursors[0];
    ReportHResult(TQ_HERE, HResultFromLastError());
    return S_FALSE;
}

HRESULT SetUpCursors(HINSTANCE instance) {
    const HRESULT hr = LoadCursors(instance);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (hr == S_FALSE) {
        Trace(TQ_HERE, kLogError, "error");
        MsgBox(nullptr, MB_OK | MB_ICONWARNING, nullptr, "カーソルを読み込めませんでした。\n標準のカーソルを使用します。");
    }
    return hr;
}

// A style out of range (a damaged settings file) gets the arrow.
HCURSOR CursorOfStyle(BYTE style) { return g_Cursors[style == 1 ? 1 : 0]; }

ATOM RegisterMainWindowClass(HINSTANCE instance, HICON icon) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0x0002 | 0x0001;  // CS_HREDRAW | CS_VREDRAW
    wc.lpfnWndProc = &MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    // OnMainWindowSetCursor reads this cursor back from the class; if it were null, that handler
    // would log an error and give up.
    wc.hCursor = CursorOfStyle(g_GameSystemInf.GetCursorStyle());
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kProductIdentifier;
    const ATOM atom = RegisterClassExA(&wc);
    if (!atom) Trace(TQ_HERE, kLogError, "error");
    return atom;
}

bool CreateMainWindow(HINSTANCE instance, LONG x, LONG y) {
    // WM_CREATE is handled inside this call, before g_MainWindow is assigned, so the procedure has
    // to work with its window argument.
    g_MainWindow = CreateWindowExA(0, kProductIdentifier, kFrameworkName, 0x02CB0000u, x, y, 800, 600, nullptr,
                                   nullptr, instance, nullptr);
    return g_MainWindow != nullptr;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (!EnableImeForWindow(window)) {
            Trace(TQ_HERE, kLogError, "error");
            return -1;
        }
        g_App.runFlags |= kRunNotMinimised;
        return 0;
    case WM_MOVE: {
        RECT client;
        GetClientRectOnScreen(window, &client);
        return 0;
    }
    case WM_SETCURSOR:
        if (OnMainWindowSetCursor(window, LOWORD(lParam))) return TRUE;
        break;
    case WM_NCHITTEST:
        return OnMainWindowHitTest(window, wParam, lParam);
    case WM_MOUSELEAVE:
        OnMainWindowMouseLeave(window);
        return 0;
    case WM_DESTROY:
        if (MainWindowHooks().shutdown) MainWindowHooks().shutdown(window);
        return 0;
    case WM_SIZE:
        if (OnMainWindowSize(wParam)) return 0;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        OnMainWindowFocus(message == WM_SETFOCUS);
        break;
    case WM_CLOSE:
        if (!OnMainWindowClose(window)) return 0;
        break;
    case WM_ENDSESSION:
        // The session ends (on this platform: SIGTERM, SIGINT, SIGHUP): a quit the user confirmed.
        if (wParam) PostMessageA(window, kMsgDestroyRequest, 0, 0);
        return 0;
    case WM_KEYDOWN:
        // Latching does not use the message up: it still goes to DefWindowProcA, as the mouse
        // buttons do below.
        MainInput().LatchKey(static_cast<UINT>(wParam));
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        MainInput().LatchMouseButton(message);
        RefreshCursor(window);
        break;
    case WM_COMMAND:
        if (OnMainWindowCommand(window, wParam)) return 0;
        break;
    case WM_SYSCOMMAND:
        if (OnMainWindowSysCommand(window, wParam)) return 0;
        break;
    case WM_TIMER:
        if (g_Active && wParam == kTimerId) {
            // The idle time is brought up to date first because RefreshCursor compares it with the
            // hide delay.
            MainInput().UpdateIdleTime();
            RefreshCursor(window);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        // The wheel delta is signed: a high word of 0xFF88 means -120, and without the SHORT cast
        // it would count as 65416.
        g_WheelAccumulator.AddDelta(static_cast<SHORT>(HIWORD(wParam)));
        UINT lines = 1;
        // Read at each wheel message, so a change in the system settings takes effect at once; if
        // the query fails, one line is used.
        if (!SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 1;
        SetWheelScrollLines(lines);
        return 0;
    }
    case kWmPowerBroadcast:
        return OnPowerBroadcast(window, wParam, lParam);
    case kWmDisplayChange:
        return OnDisplayChange(window, wParam);
    case WM_APP:
        OnScreenModeToggle(window);
        return 0;
    case kMsgDestroyRequest:
        // DestroyWindow works only on the thread that created the window, so other code posts
        // kMsgDestroyRequest and the call is made here.
        DestroyWindow(window);
        return 0;
    case kMsgShowMessageBox: {
        // The request is read through the sender's pointer, so it must stay alive until the box is
        // closed. The pressed button goes back as the message result, which a sender gets from
        // SendMessage but not from PostMessage.
        const auto* request = reinterpret_cast<const SMsgBoxRequest*>(lParam);
        return MessageBoxA(window, request->text, request->caption, request->style);
    }
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
