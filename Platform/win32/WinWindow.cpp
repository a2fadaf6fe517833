/*
 * Implements Win32 window management over in-process Window records: placement, visibility,
 * z-order, activation, focus, hit testing, text and class values. The records and one shared
 * ActivationState are guarded by KernelLock; code that changes them does so under the lock and
 * releases it before notifying the backend or sending messages, so window procedures run without
 * it. Calls from the program and reports from the host go through the same helpers, such as
 * Activate, Minimise and Restore. DefaultWindowHandling then turns the resulting messages into
 * further steps, such as WM_MOVE, WM_SIZE and setting the focus. Windows of other processes are
 * reached through state queries and requests.
 */
#include "Platform/win32/WinWindow.h"

#include "Platform/win32/PeerWindows.h"
#include "Platform/win32/ThreadState.h"
#include "Platform/win32/WinError.h"
#include "Platform/win32/WinInput.h"
#include "Platform/win32/WinKeyboard.h"
#include "Platform/win32/WinModule.h"
#include "Platform/win32/Window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

namespace tqwin {
namespace {

// A minimised window's rect is parked here while its normal placement waits in restoreRect.
constexpr LONG kMinimisedAt = -32000;
constexpr LONG kMinimisedWidth = 160;
constexpr LONG kMinimisedHeight = 28;
constexpr DWORD kDialogModalFrame = 0x00000001u;  // WS_EX_DLGMODALFRAME

// Under KernelLock.
struct ActivationState {
    // Null while the program is inactive. Activate relies on this to decide whether WM_ACTIVATEAPP
    // is due.
    HWND active = nullptr;
    // May be a child of the active window. Like the other handles here it can outlive its window,
    // so readers pass it through AliveLocked or look it up again.
    HWND focus = nullptr;
    std::vector<HWND> zOrder;         // top-level windows brought forward, front first
    std::map<HWND, HWND> lastPopup;  // owner -> its popup that was active last
};

// Allocated once and not deleted, so the state stays usable while static objects are destroyed at
// exit.
ActivationState& Act() {
    static auto& state = *new ActivationState;
    return state;
}

bool IsChildWindow(const Window& w) { return (w.style & WS_CHILD) != 0; }
bool IsMinimised(const Window& w) { return (w.style & WS_MINIMIZE) != 0; }

// Turns a stored handle whose window is gone into null, so callers need not deal with stale ones.
HWND AliveLocked(HWND hwnd) { return hwnd && LookupWindowLocked(hwnd) ? hwnd : nullptr; }

// Declared early because this function and ScreenRectLocked call each other while climbing the
// parent chain.
POINT ClientOriginLocked(const Window& w, int depth = 0);

// The window's rectangle in screen coordinates.
RECT ScreenRectLocked(const Window& w, int depth = 0) {
    RECT r = w.rect;
    // A child's rect is relative to its parent's client area. A child at left 10, in a parent at
    // left 100 with a left inset of 3, lands at 113. The depth limit ends the recursion if the
    // parent links form a loop.
    if (IsChildWindow(w) && depth < 64)
        if (auto parent = LookupWindowLocked(w.parent)) {
            const POINT origin = ClientOriginLocked(*parent, depth + 1);
            r.left += origin.x;
            r.right += origin.x;
            r.top += origin.y;
            r.bottom += origin.y;
        }
    return r;
}

POINT ClientOriginLocked(const Window& w, int depth) {
    const RECT r = ScreenRectLocked(w, depth);
    const RECT insets = FrameInsets(w.style, w.exStyle, false);
    return POINT{r.left + insets.left, r.top + insets.top};
}

SIZE ClientSizeLocked(const Window& w) {
    // A minimised window has no client area, whatever its parked rect says.
    if (IsMinimised(w)) return SIZE{0, 0};
    const RECT insets = FrameInsets(w.style, w.exStyle, false);
    const LONG cx = (w.rect.right - w.rect.left) - insets.left - insets.right;
    const LONG cy = (w.rect.bottom - w.rect.top) - insets.top - insets.bottom;
    // A window smaller than its own frame gets size 0, not a negative one.
    return SIZE{std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
}

// Climbs until it meets a window that is not a child or has no parent. An owned popup also has a
// parent but lacks WS_CHILD, so it is its own top level. A dead handle, or a chain of more than 64
// levels, gives null.
HWND TopLevelLocked(HWND hwnd) {
    for (int depth = 0; depth < 64; ++depth) {
        auto w = LookupWindowLocked(hwnd);
        if (!w) return nullptr;
        if (!IsChildWindow(*w) || !w->parent) return hwnd;
        hwnd = w->parent;
    }
    return nullptr;
}

// A window counts as visible if it and its ancestors up to the top level have WS_VISIBLE, so a
// child in a hidden parent is not visible.
bool IsVisibleLocked(const Window& w) {
    const Window* at = &w;
    // Keeps the ancestor alive while the raw pointer refers to it.
    std::shared_ptr<Window> hold;
    for (int depth = 0; depth < 64; ++depth) {
        if (!(at->style & WS_VISIBLE)) return false;
        if (!IsChildWindow(*at) || !at->parent) return true;
        hold = LookupWindowLocked(at->parent);
        if (!hold) return false;
        at = hold.get();
    }
    return false;
}

void BringForwardLocked(HWND hwnd) {
    auto& z = Act().zOrder;
    // Removing the handle before inserting it prevents duplicates; the same pass drops handles of
    // destroyed windows.
    std::erase_if(z, [&](HWND h) { return h == hwnd || !LookupWindowLocked(h); });
    z.insert(z.begin(), hwnd);
}

// Top-level windows, front first: those brought forward, then the rest newest first.
std::vector<std::shared_ptr<Window>> TopLevelInZOrderLocked() {
    std::vector<std::shared_ptr<Window>> ordered;
    for (HWND h : Act().zOrder)
        if (auto w = LookupWindowLocked(h); w && !IsChildWindow(*w)) ordered.push_back(w);
    auto all = AllWindowsLocked();
    // The search skips windows already placed from the brought-forward list, so none appears
    // twice.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!IsChildWindow(**it) && std::find(ordered.begin(), ordered.end(), *it) == ordered.end())
            ordered.push_back(*it);
    return ordered;
}

// Returns a copy of the handles so that callers can send messages to them after releasing the
// lock.
std::vector<HWND> TopLevelOfThreadLocked(DWORD threadId) {
    std::vector<HWND> out;
    for (auto& w : AllWindowsLocked())
        if (!IsChildWindow(*w) && w->threadId == threadId) out.push_back(w->handle);
    return out;
}

// The returned pointer keeps the record alive after the lock is released, so later steps can still
// use it even if a message handler destroys the window.
std::shared_ptr<Window> Require(HWND hwnd) {
    auto w = LookupWindow(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// fromHost is true for changes the host reported and false for those the program asked for. A
// window may have no backend.
void NotifyPlaced(const std::shared_ptr<Window>& w, bool fromHost) {
    if (w->backend) w->backend->Placed(*w, fromHost);
}

// WM_WINDOWPOSCHANGED with the final placement; its default handling sends WM_MOVE and WM_SIZE.
void SendPositionChanged(HWND hwnd, UINT flags) {
    WINDOWPOS pos{hwnd, nullptr, 0, 0, 0, 0, flags};
    // The placement is read at the moment of sending, so the message carries the current rect even
    // if an earlier handler moved the window.
    if (auto w = LookupWindow(hwnd)) {
        std::lock_guard guard(KernelLock());
        pos.x = w->rect.left;
        pos.y = w->rect.top;
        pos.cx = w->rect.right - w->rect.left;
        pos.cy = w->rect.bottom - w->rect.top;
    }
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

// Active window and focus are cleared before messages go out, so a handler that asks for them gets
// null. The old window then hears WM_ACTIVATE, its thread's top-level windows hear WM_ACTIVATEAPP,
// and the focus window hears WM_KILLFOCUS last.
void DeactivateProgram() {
    HWND previous = nullptr;
    HWND focus = nullptr;
    std::vector<HWND> topLevel;
    {
        std::lock_guard guard(KernelLock());
        previous = AliveLocked(Act().active);
        focus = AliveLocked(Act().focus);
        Act().active = nullptr;
        Act().focus = nullptr;
        if (auto w = LookupWindowLocked(previous)) topLevel = TopLevelOfThreadLocked(w->threadId);
    }
    if (previous) {
        const BOOL iconic = IsIconic(previous);
        SendMessageA(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, iconic), 0);
        for (HWND t : topLevel) SendMessageA(t, WM_ACTIVATEAPP, FALSE, 0);
    }
    if (focus) SendMessageA(focus, WM_KILLFOCUS, 0, 0);
}

// Makes a top-level window the active one.
void Activate(HWND hwnd, WORD how = WA_ACTIVE) {
    HWND previous = nullptr;
    bool programWasInactive = false;
    bool minimised = false;
    std::vector<HWND> topLevel;
    {
        std::lock_guard guard(KernelLock());
        auto w = LookupWindowLocked(hwnd);
        // Activating the active window again sends nothing, which also stops loops when a handler
        // calls back in. Callers pass a top-level handle.
        if (!w || Act().active == hwnd) return;
        previous = AliveLocked(Act().active);
        programWasInactive = previous == nullptr;
        Act().active = hwnd;
        BringForwardLocked(hwnd);
        // For a top-level window, parent is its owner; GetLastActivePopup reads this entry.
        if (w->parent) Act().lastPopup[w->parent] = hwnd;
        minimised = IsMinimised(*w);
        if (programWasInactive) topLevel = TopLevelOfThreadLocked(w->threadId);
    }
    // The old window is told first, then the thread's windows if the program was inactive, then
    // the new window. The high word of wParam says whether the window is minimised, in which case
    // default handling does not set the focus.
    if (previous) SendMessageA(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(previous)),
                               reinterpret_cast<LPARAM>(hwnd));
    for (HWND t : topLevel) SendMessageA(t, WM_ACTIVATEAPP, TRUE, 0);
    SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(how, minimised ? 1 : 0), reinterpret_cast<LPARAM>(previous));
}

// Makes the window visible; true when it was hidden.
bool Show(const std::shared_ptr<Window>& w) {
    {
        std::lock_guard guard(KernelLock());
        if (w->style & WS_VISIBLE) return false;
    }
    // Sent before WS_VISIBLE is set, so the handler still sees the window as hidden.
    SendMessageA(w->handle, WM_SHOWWINDOW, TRUE, 0);
    {
        std::lock_guard guard(KernelLock());
        w->style |= WS_VISIBLE;
    }
    NotifyPlaced(w, false);
    // The NOMOVE and NOSIZE flags keep default handling from sending WM_MOVE and WM_SIZE for a
    // mere change of visibility.
    SendPositionChanged(w->handle, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// Compares top levels because the focus may sit in a child deep inside the window.
bool OwnsFocusLocked(HWND top) {
    HWND focus = AliveLocked(Act().focus);
    return focus && TopLevelLocked(focus) == top;
}

void Minimise(const std::shared_ptr<Window>& w, bool fromHost) {
    bool wasActive = false;
    {
        std::lock_guard guard(KernelLock());
        // Needed to protect restoreRect: a second pass would overwrite it with the parked rect and
        // lose the normal placement.
        if (IsMinimised(*w)) return;
        w->restoreRect = w->rect;
        // The parked rect runs from (-32000, -32000) to (-31840, -31972).
        w->rect = RECT{kMinimisedAt, kMinimisedAt, kMinimisedAt + kMinimisedWidth, kMinimisedAt + kMinimisedHeight};
        w->style |= WS_MINIMIZE;
        wasActive = Act().active == w->handle || OwnsFocusLocked(w->handle);
    }
    NotifyPlaced(w, fromHost);
    if (wasActive) DeactivateProgram();
    // Without NOMOVE and NOSIZE, default handling sends WM_MOVE and then WM_SIZE with
    // SIZE_MINIMIZED and size 0.
    SendPositionChanged(w->handle, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Puts back the saved rect, which SetWindowPos may have changed in the meantime. It does not
// activate the window; ShowWindow does that afterwards where the command calls for it.
void Restore(const std::shared_ptr<Window>& w, bool fromHost) {
    {
        std::lock_guard guard(KernelLock());
        if (!IsMinimised(*w)) return;
        w->rect = w->restoreRect;
        w->style &= ~WS_MINIMIZE;
    }
    NotifyPlaced(w, fromHost);
    SendPositionChanged(w->handle, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Hide(const std::shared_ptr<Window>& w) {
    bool wasActive = false;
    {
        std::lock_guard guard(KernelLock());
        if (!(w->style & WS_VISIBLE)) return;
    }
    SendMessageA(w->handle, WM_SHOWWINDOW, FALSE, 0);
    {
        std::lock_guard guard(KernelLock());
        w->style &= ~WS_VISIBLE;
        // Worked out after WM_SHOWWINDOW, since its handler may have moved the activation or
        // focus.
        wasActive = Act().active == w->handle || OwnsFocusLocked(w->handle);
    }
    NotifyPlaced(w, false);
    SendPositionChanged(w->handle, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Comes last, so the window is already hidden when it learns that it is inactive.
    if (wasActive) DeactivateProgram();
}

LRESULT HitTest(HWND hwnd, LPARAM lParam) {
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client{};
    RECT outer{};
    bool caption = false;
    {
        std::lock_guard guard(KernelLock());
        auto w = LookupWindowLocked(hwnd);
        if (!w) return HTNOWHERE;
        outer = ScreenRectLocked(*w);
        const POINT origin = ClientOriginLocked(*w);
        const SIZE size = ClientSizeLocked(*w);
        client = RECT{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
        // WS_CAPTION consists of two bits, one of them WS_BORDER, so the full mask is compared; a
        // test for non-zero would also accept a window with just a border.
        caption = (w->style & WS_CAPTION) == WS_CAPTION;
    }
    auto inside = [&](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
    if (inside(client)) return HTCLIENT;
    if (!inside(outer)) return HTNOWHERE;
    // The caption is the strip above the client area and no wider than it; the corners and
    // remaining edges count as border.
    if (caption && p.y < client.top && p.x >= client.left && p.x < client.right) return HTCAPTION;
    return HTBORDER;
}

}  // namespace

// Works out how far the client area lies inside the window on each side. One frame width applies,
// the first match from thick to dialog to plain border. As WS_CAPTION includes WS_DLGFRAME, a
// captioned window without a thick frame gets kDialogFrame on the sides and kDialogFrame +
// kCaptionHeight on top.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu) {
    LONG frame = 0;
    if (style & WS_THICKFRAME) frame = kThickFrame;
    else if ((style & WS_DLGFRAME) || (exStyle & kDialogModalFrame)) frame = kDialogFrame;
    else if (style & WS_BORDER) frame = kBorder;
    RECT insets{frame, frame, frame, frame};
    if ((style & WS_CAPTION) == WS_CAPTION) insets.top += kCaptionHeight;
    if (menu) insets.top += kMenuHeight;
    return insets;
}

// Leaves rect untouched when the handle is dead.
bool ClientRectOnScreen(HWND hwnd, RECT& rect) {
    std::lock_guard guard(KernelLock());
    auto w = LookupWindowLocked(hwnd);
    if (!w) return false;
    const POINT origin = ClientOriginLocked(*w);
    const SIZE size = ClientSizeLocked(*w);
    rect = RECT{origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
    return true;
}

HWND TopLevelOf(HWND hwnd) {
    std::lock_guard guard(KernelLock());
    return TopLevelLocked(hwnd);
}

void HostActivated(HWND hwnd) {
    HWND top = nullptr;
    {
        std::lock_guard guard(KernelLock());
        top = TopLevelLocked(hwnd);
    }
    if (top) Activate(top);
}

void HostDeactivated(HWND hwnd) {
    {
        std::lock_guard guard(KernelLock());
        // A report about a window that is no longer the active one is ignored, so it cannot
        // deactivate another window that has taken over.
        if (Act().active != TopLevelLocked(hwnd)) return;
    }
    DeactivateProgram();
}

void HostMinimised(HWND hwnd, bool minimised) {
    auto w = LookupWindow(hwnd);
    if (!w) return;
    if (minimised) Minimise(w, true);
    else Restore(w, true);
}

void HostMoved(HWND hwnd, POINT clientOrigin) {
    auto w = LookupWindow(hwnd);
    if (!w) return;
    {
        std::lock_guard guard(KernelLock());
        // A minimised window's parked rect must not be shifted, and a child's rect is relative to
        // its parent, not to the screen.
        if (IsMinimised(*w) || IsChildWindow(*w)) return;
        const POINT now = ClientOriginLocked(*w);
        // A report that matches the current position changes nothing and stops here, so no message
        // follows.
        if (now.x == clientOrigin.x && now.y == clientOrigin.y) return;
        const LONG dx = clientOrigin.x - now.x;
        const LONG dy = clientOrigin.y - now.y;
        // Both edges move by the same amount, so the size is kept. If the client origin is (103,
        // 120) and the host reports (113, 125), the rect shifts by 10 and 5.
        w->rect.left += dx;
        w->rect.right += dx;
        w->rect.top += dy;
        w->rect.bottom += dy;
    }
    NotifyPlaced(w, true);
    SendPositionChanged(hwnd, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Forgets activation, focus, z-order and popups without sending messages; the windows themselves
// are not touched.
void ResetActivation() {
    std::lock_guard guard(KernelLock());
    Act() = ActivationState{};
}

LRESULT DefaultWindowHandling(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST: return HitTest(hwnd, lParam);
    case WM_SETCURSOR: {
        HWND parent = nullptr;
        HCURSOR classCursor = nullptr;
        {
            std::lock_guard guard(KernelLock());
            auto w = LookupWindowLocked(hwnd);
            if (!w) return FALSE;
            if (IsChildWindow(*w)) parent = w->parent;
            if (w->windowClass) classCursor = w->windowClass->cursor;
        }
        // The parent gets the first say. Its own default handling asks its parent in turn, so the
        // question climbs the chain, and a TRUE answer ends it.
        if (parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (LOWORD(lParam) == HTCLIENT) {
            // Without a class cursor the current cursor is left alone and the message is reported
            // as unhandled.
            if (!classCursor) return FALSE;
            SetCursor(classCursor);
            return TRUE;
        }
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return TRUE;
    }
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off before
        // comparing.
        switch (wParam & 0xFFF0u) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    // Bit 29 of lParam is set while Alt is held. The close request goes to the top level as
    // WM_SYSCOMMAND, so that window can still refuse it before WM_CLOSE is sent.
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window.
        if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & (1u << 29))) {
            HWND top = nullptr;
            {
                std::lock_guard guard(KernelLock());
                top = TopLevelLocked(hwnd);
            }
            if (top) SendMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_ACTIVATE:
        // A minimised window (high word non-zero) gets no focus. Activate has already stored the
        // active window, so SetFocus normally finds it active and does not activate it again.
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) SetFocus(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos) return 0;
        POINT origin{};
        SIZE size{};
        WPARAM kind = SIZE_RESTORED;
        {
            std::lock_guard guard(KernelLock());
            auto w = LookupWindowLocked(hwnd);
            if (!w) return 0;
            origin = ClientOriginLocked(*w);
            // A child's WM_MOVE carries its position in the parent's client area, so the parent's
            // origin is taken off again.
            if (IsChildWindow(*w))
                if (auto parent = LookupWindowLocked(w->parent)) {
                    const POINT parentOrigin = ClientOriginLocked(*parent);
                    origin.x -= parentOrigin.x;
                    origin.y -= parentOrigin.y;
                }
            size = ClientSizeLocked(*w);
            if (IsMinimised(*w)) kind = SIZE_MINIMIZED;
            else if (w->style & WS_MAXIMIZE) kind = SIZE_MAXIMIZED;
        }
        // Sent with the lock released. The flags say what did not change; when a flag is absent,
        // the matching message goes out.
        if (!(pos->flags & SWP_NOMOVE)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
        if (!(pos->flags & SWP_NOSIZE)) SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(size.cx, size.cy));
        return 0;
    }
    case WM_SETTEXT: {
        std::shared_ptr<Window> w;
        {
            std::lock_guard guard(KernelLock());
            w = LookupWindowLocked(hwnd);
            if (!w) return FALSE;
            // Null text is stored as an empty title.
            w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        }
        if (w->backend) w->backend->TextChanged(*w);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* out = reinterpret_cast<LPSTR>(lParam);
        if (!out || wParam == 0) return 0;
        std::lock_guard guard(KernelLock());
        auto w = LookupWindowLocked(hwnd);
        if (!w) {
            out[0] = '\0';
            return 0;
        }
        // wParam is the buffer size with the terminator: with a buffer of 4, the title "Hello" is
        // cut to "Hel" and 3 is returned.
        const std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
        std::memcpy(out, w->text.data(), n);
        out[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard guard(KernelLock());
        auto w = LookupWindowLocked(hwnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_MOUSEWHEEL: {
        // Child windows hand the wheel to their parent.
        HWND parent = nullptr;
        {
            std::lock_guard guard(KernelLock());
            auto w = LookupWindowLocked(hwnd);
            if (w && IsChildWindow(*w)) parent = w->parent;
        }
        return parent ? SendMessageA(parent, WM_MOUSEWHEEL, wParam, lParam) : 0;
    }
    default: return 0;
    }
}

}  // namespace tqwin

using namespace tqwin;

// Returns whether the window was visible before the call, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int command) {
    if (IsPeerWindow(hwnd)) {
        bool visible = false;
        bool minimised = false;
        if (!PeerWindowState(hwnd, visible, minimised)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // For a window of another process just a restore is passed on, and just when it is
        // minimised; other commands have no effect.
        if (minimised && (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT))
            SendPeerRequest(hwnd, PeerRequest::Restore);
        return visible ? TRUE : FALSE;
    }
    auto w = Require(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible;
    bool topLevel;
    {
        std::lock_guard guard(KernelLock());
        wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
        topLevel = !IsChildWindow(*w);
    }
    switch (command) {
    case SW_HIDE: Hide(w); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        // Show comes first so that a hidden window ends up both visible and minimised. None of
        // these three commands activates it.
        Show(w);
        Minimise(w, false);
        break;
    case SW_SHOWNOACTIVATE:
        Show(w);
        Restore(w, false);
        break;
    // Unlike SW_SHOWNOACTIVATE, this leaves a minimised window minimised.
    case SW_SHOWNA: Show(w); break;
    case SW_SHOW:
        Show(w);
        // Child windows are shown but not activated.
        if (topLevel) Activate(hwnd);
        break;
    default:  // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT, SW_SHOWMAXIMIZED (no maximised state here)
        Show(w);
        Restore(w, false);
        if (topLevel) Activate(hwnd);
        break;
    }
    return wasVisible;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = Require(hwnd);
    if (!w) return FALSE;
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        std::lock_guard guard(KernelLock());
        // For a minimised window the normal placement counts, not the parked rect. Unused
        // coordinates are filled in from it, so the WM_WINDOWPOSCHANGING handler sees complete
        // values.
        const RECT& now = IsMinimised(*w) ? w->restoreRect : w->rect;
        if (flags & SWP_NOMOVE) pos.x = now.left, pos.y = now.top;
        if (flags & SWP_NOSIZE) pos.cx = now.right - now.left, pos.cy = now.bottom - now.top;
    }
    // The handler may edit pos; the placement below is taken from the edited values. The lock is
    // not held here, so state is read afresh afterwards.
    if (!(flags & SWP_NOSENDCHANGING)) SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    bool visibleNow = false;
    bool hiddenNow = false;
    bool wasActive = false;
    bool topLevel = false;
    bool minimised = false;
    // The two flags are dropped and worked out again from what really changes. Resizing from 200 x
    // 150 to 300 x 150 in place sets SWP_NOMOVE but not SWP_NOSIZE, so default handling sends just
    // WM_SIZE.
    UINT changed = pos.flags & ~(SWP_NOMOVE | SWP_NOSIZE);
    {
        std::lock_guard guard(KernelLock());
        minimised = IsMinimised(*w);
        topLevel = !IsChildWindow(*w);
        // Moving a minimised window changes where Restore will put it. Its present rect stays as
        // it is, so both flags are set below.
        RECT& target = minimised ? w->restoreRect : w->rect;
        // Negative sizes become 0.
        const RECT next{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
        if (minimised || (next.left == target.left && next.top == target.top)) changed |= SWP_NOMOVE;
        if (minimised || (next.right - next.left == target.right - target.left &&
                          next.bottom - next.top == target.bottom - target.top))
            changed |= SWP_NOSIZE;
        target = next;
        if (!(pos.flags & SWP_NOZORDER) && topLevel) {
            if (pos.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            else if (pos.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
            if (pos.hwndInsertAfter == HWND_TOP || pos.hwndInsertAfter == HWND_TOPMOST) {
                BringForwardLocked(hwnd);
            } else if (pos.hwndInsertAfter == HWND_BOTTOM) {
                // Out of the brought-forward list, the window ranks behind those still in it, and
                // by age among the rest.
                std::erase(Act().zOrder, hwnd);
            }
        }
        // The style bit changes directly here, without the WM_SHOWWINDOW that Show and Hide send.
        if ((pos.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            visibleNow = true;
        } else if ((pos.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
            w->style &= ~WS_VISIBLE;
            hiddenNow = true;
            wasActive = Act().active == hwnd || OwnsFocusLocked(hwnd);
        }
        // A show or hide request that changed nothing is not reported.
        if (!visibleNow) changed &= ~SWP_SHOWWINDOW;
        if (!hiddenNow) changed &= ~SWP_HIDEWINDOW;
    }
    NotifyPlaced(w, false);
    pos.flags = changed;
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (wasActive) DeactivateProgram();
    bool visible;
    {
        std::lock_guard guard(KernelLock());
        // Read again because the message handlers may have shown or hidden the window.
        visible = (w->style & WS_VISIBLE) != 0;
    }
    if (topLevel && visible && !minimised && !(flags & SWP_NOACTIVATE)) Activate(hwnd);
    return TRUE;
}

// The repaint argument is ignored; the z-order and activation are left as they are.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Runs `read` on the live window under the lock to fill `out`; the errors of a null output or a dead handle.
template <typename T, typename Read>
BOOL ReadWindow(HWND hwnd, T* out, Read read) {
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The callback runs with the lock held, so it should just copy values and not send messages.
    std::lock_guard guard(KernelLock());
    auto w = LookupWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    read(*w, *out);
    return TRUE;
}

}  // namespace

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    return ReadWindow(hwnd, rect, [](const Window& w, RECT& out) { out = ScreenRectLocked(w); });
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    return ReadWindow(hwnd, rect, [](const Window& w, RECT& out) {
        // Client coordinates start at (0, 0), so right and bottom are the width and height.
        const SIZE size = ClientSizeLocked(w);
        out = RECT{0, 0, size.cx, size.cy};
    });
}

namespace {

// The screen position of a window's client origin; null: the screen itself.
bool OriginOf(HWND hwnd, POINT& origin) {
    if (!hwnd) {
        origin = POINT{0, 0};
        return true;
    }
    std::lock_guard guard(KernelLock());
    auto w = LookupWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    origin = ClientOriginLocked(*w);
    return true;
}

}  // namespace

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    POINT origin{};
    // A null window is refused here, although OriginOf would accept it as the screen;
    // MapWindowPoints makes use of that case.
    if (!point || !hwnd || !OriginOf(hwnd, origin)) return FALSE;
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    POINT origin{};
    if (!point || !hwnd || !OriginOf(hwnd, origin)) return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT a{};
    POINT b{};
    if (!OriginOf(from, a) || !OriginOf(to, b)) return 0;
    // One offset serves the whole list. With client origins (100, 50) and (30, 20) it is (70, 30),
    // so the point (5, 5) becomes (75, 35).
    const LONG dx = a.x - b.x;
    const LONG dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The result is 0 both for a zero offset and for a failure, so clearing the error lets a
    // caller tell them apart.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    return ReadWindow(hwnd, placement, [](const Window& w, WINDOWPLACEMENT& out) {
        out.length = sizeof(WINDOWPLACEMENT);
        out.flags = 0;
        out.showCmd = IsMinimised(w) ? SW_SHOWMINIMIZED : (w.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        // No separate icon or maximised position is kept, hence -1.
        out.ptMinPosition = POINT{-1, -1};
        out.ptMaxPosition = POINT{-1, -1};
        // While minimised, the normal rect is given, so a saved placement can be handed back to
        // SetWindowPlacement later.
        out.rcNormalPosition = IsMinimised(w) ? w.restoreRect : w.rect;
    });
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    // The caller must set length beforehand; a wrong size is rejected.
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Require(hwnd)) return FALSE;
    const RECT& r = placement->rcNormalPosition;
    // The rect is applied first and without activation; the show command then decides on that. For
    // a minimised window the rect goes to restoreRect, so a following restore uses it.
    if (!SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE))
        return FALSE;
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return TRUE;
}

// Grows a wanted client rect to the window rect around it. With insets of 3 at the sides and
// bottom and 22 on top, (0, 0, 640, 480) becomes (-3, -22, 643, 483).
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT insets = FrameInsets(style, exStyle, menu != FALSE);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

namespace {

// Searches top-level windows front to back and returns the first match. A null class or title
// places no condition on that part.
HWND FindLocalWindow(LPCSTR className, LPCSTR windowName) {
    std::lock_guard guard(KernelLock());
    const std::string wantedTitle = windowName ? FoldAscii(windowName) : std::string();
    for (auto& w : TopLevelInZOrderLocked()) {
        // A window already being destroyed is passed over, so callers do not get a handle that is
        // about to die.
        if (w->destroying) continue;
        if (className) {
            if (!w->windowClass) continue;
            // The class may be given as an atom stored in the pointer value. This must be tested
            // first, since such a pointer cannot be read as text.
            if (IS_INTRESOURCE(className)) {
                if (w->windowClass->atom != static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))) continue;
            } else if (FoldAscii(w->windowClass->name) != FoldAscii(className)) {
                continue;
            }
        }
        if (windowName && FoldAscii(w->text) != wantedTitle) continue;
        return w->handle;
    }
    return nullptr;
}

}  // namespace

// This process's windows first, then those of the user's other processes.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    if (HWND local = FindLocalWindow(className, windowName)) return local;
    const bool atom = className && IS_INTRESOURCE(className);  // atoms are this process's own
    if (!atom)
        if (HWND peer = FindPeerWindow(className, windowName)) return peer;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

namespace {

// A dead handle gives FALSE and leaves the last error unchanged.
BOOL StyleBit(HWND hwnd, DWORD bit) {
    std::lock_guard guard(KernelLock());
    auto w = LookupWindowLocked(hwnd);
    return w && (w->style & bit) ? TRUE : FALSE;
}

}  // namespace

BOOL IsIconic(HWND hwnd) {
    bool visible = false;
    bool minimised = false;
    if (IsPeerWindow(hwnd)) return PeerWindowState(hwnd, visible, minimised) && minimised ? TRUE : FALSE;
    return StyleBit(hwnd, WS_MINIMIZE);
}
BOOL IsZoomed(HWND hwnd) { return StyleBit(hwnd, WS_MAXIMIZE); }

// Unlike the plain style tests above, this also requires the ancestors to be visible.
BOOL IsWindowVisible(HWND hwnd) {
    bool visible = false;
    bool minimised = false;
    if (IsPeerWindow(hwnd)) return PeerWindowState(hwnd, visible, minimised) && visible ? TRUE : FALSE;
    std::lock_guard guard(KernelLock());
    auto w = LookupWindowLocked(hwnd);
    return w && IsVisibleLocked(*w) ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (IsPeerWindow(hwnd)) return SendPeerRequest(hwnd, PeerRequest::Raise) ? TRUE : FALSE;
    HWND top = nullptr;
    {
        std::lock_guard guard(KernelLock());
        // A child handle brings its top-level window to the front.
        top = TopLevelLocked(hwnd);
    }
    auto w = top ? LookupWindow(top) : nullptr;
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->backend) w->backend->Raise(*w);
    Activate(top);
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard guard(KernelLock());
    return AliveLocked(Act().active);
}

// Activation is kept once for the whole program, so active and foreground window are the same
// here.
HWND GetActiveWindow() { return GetForegroundWindow(); }

HWND SetActiveWindow(HWND hwnd) {
    // Read before Activate changes it, because the previous window is the return value.
    HWND previous = GetActiveWindow();
    HWND top = nullptr;
    {
        std::lock_guard guard(KernelLock());
        top = TopLevelLocked(hwnd);
    }
    if (!top) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Activate(top);
    return previous;
}

HWND SetFocus(HWND hwnd) {
    HWND top = nullptr;
    if (hwnd) {
        std::lock_guard guard(KernelLock());
        top = TopLevelLocked(hwnd);
        if (!top) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    // Activation comes first. Default handling of its WM_ACTIVATE may focus the top-level window,
    // and the steps below then move the focus on to the requested child.
    if (top && GetActiveWindow() != top) Activate(top);
    HWND previous = nullptr;
    {
        std::lock_guard guard(KernelLock());
        previous = AliveLocked(Act().focus);
        // Nothing changes, so no focus messages are sent.
        if (previous == hwnd) return previous;
        if (hwnd && !LookupWindowLocked(hwnd)) return previous;  // destroyed meanwhile
        // Stored before the messages, so a handler calling GetFocus sees the new window.
        // WM_KILLFOCUS then names the window gaining the focus, and WM_SETFOCUS the one losing it.
        Act().focus = hwnd;
    }
    if (previous) SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() {
    std::lock_guard guard(KernelLock());
    return AliveLocked(Act().focus);
}

HWND GetLastActivePopup(HWND hwnd) {
    if (IsPeerWindow(hwnd)) return hwnd;  // the owner answers for its popups
    std::lock_guard guard(KernelLock());
    if (!LookupWindowLocked(hwnd)) return nullptr;
    // The recorded popup counts if it still exists, is visible and still belongs to this owner;
    // otherwise the owner itself is returned.
    auto it = Act().lastPopup.find(hwnd);
    if (it != Act().lastPopup.end())
        if (auto popup = LookupWindowLocked(it->second); popup && (popup->style & WS_VISIBLE) && popup->parent == hwnd)
            return popup->handle;
    return hwnd;
}

// Sends no paint message; the result says whether the handle is valid.
BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }
namespace {
// Atomic, so one thread may set it while another invalidates.
std::atomic<void (*)(HWND)> g_invalidateObserver{nullptr};
}
void tqwin::SetInvalidateObserver(void (*observer)(HWND)) { g_invalidateObserver = observer; }

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    if (!hwnd) return TRUE;
    if (!IsWindow(hwnd)) return FALSE;
    // Loaded once, so the pointer tested is the one called even if it is replaced meanwhile. The
    // observer learns the window but not the rectangle.
    if (auto observer = g_invalidateObserver.load()) observer(hwnd);
    return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!Require(hwnd)) return FALSE;
    // Goes through the window procedure, which can handle the text itself; default handling stores
    // it and tells the backend.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int size) {
    // Terminated first, so a failure below leaves an empty string in the buffer.
    if (text && size > 0) text[0] = '\0';
    if (!Require(hwnd) || !text || size <= 0) return 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND hwnd) {
    if (!Require(hwnd)) return 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace {

// Serves both getter and setter: with a null value the field is just read. The class record may be
// shared, so a new value then applies to its other windows too.
bool ClassWord(HWND hwnd, int index, const LONG_PTR* value, ULONG_PTR& old) {
    std::lock_guard guard(KernelLock());
    auto w = LookupWindowLocked(hwnd);
    if (!w || !w->windowClass) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    WindowClass& c = *w->windowClass;
    // Generic because the class fields have different handle types; the old value is taken before
    // the new one is stored.
    auto swap = [&](auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        old = reinterpret_cast<ULONG_PTR>(field);
        if (value) field = reinterpret_cast<T>(*value);
    };
    switch (index) {
    case GCLP_HBRBACKGROUND: swap(c.background); return true;
    case GCLP_HCURSOR: swap(c.cursor); return true;
    case GCLP_HICON: swap(c.icon); return true;
    case GCLP_HICONSM: swap(c.smallIcon); return true;
    default: SetLastError(ERROR_INVALID_INDEX); return false;
    }
}

}  // namespace

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    ULONG_PTR old = 0;
    // A result of 0 can mean an empty field or a failure; the last error is set just for the
    // failure.
    return ClassWord(hwnd, index, nullptr, old) ? old : 0;
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    ULONG_PTR old = 0;
    return ClassWord(hwnd, index, &value, old) ? old : 0;
}

HWND WindowFromPoint(POINT p) {
    std::lock_guard guard(KernelLock());
    auto inside = [&](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
    const auto all = AllWindowsLocked();
    for (auto& top : TopLevelInZOrderLocked()) {
        // Windows that are hidden, minimised or being destroyed let the point through to the ones
        // behind.
        if (!(top->style & WS_VISIBLE) || IsMinimised(*top) || top->destroying || !inside(ScreenRectLocked(*top)))
            continue;
        // Descend into the child under the point, the newest first.
        std::shared_ptr<Window> at = top;
        // Each round looks at direct children of the window found so far, so a child is hit just
        // where its ancestors contain the point too. The last hit, or the top-level window itself,
        // is the result.
        for (int depth = 0; depth < 64; ++depth) {
            std::shared_ptr<Window> hit;
            for (auto it = all.rbegin(); it != all.rend() && !hit; ++it)
                if (IsChildWindow(**it) && (*it)->parent == at->handle && ((*it)->style & WS_VISIBLE) &&
                    inside(ScreenRectLocked(**it)))
                    hit = *it;
            if (!hit) break;
            at = hit;
        }
        return at->handle;
    }
    return nullptr;
}
