/*
 * Runs a trackbar that draws nothing: it holds a range, a position and step sizes per window and
 * reports changes to the parent. Setting the position or the range clamps the position and, when
 * wParam asks for it, announces a repaint. Only key presses also send scroll messages, so an owner
 * that uses TBM_SETPOS gets no WM_HSCROLL or WM_VSCROLL back from it.
 */
#include <algorithm>

#include "Platform/commctrl/CommonControls.h"

namespace tqwin {
namespace {

struct TrackBarState : ControlState {
    LONG minimum = 0, maximum = 100, position = 0;
    LONG page = 20, line = 1, tick = 1;
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

// A repaint: the owner hears of it through NM_CUSTOMDRAW, as the control's painting tells it.
void Repainted(HWND window) {
    NotifyControlChanged(window);
    NMCUSTOMDRAW draw{};
    draw.dwDrawStage = CDDS_PREPAINT;
    NotifyParent(window, draw.hdr, NM_CUSTOMDRAW);
}

void Scrolled(HWND window, int code, LONG position) {
    HWND parent = GetParent(window);
    if (!parent) return;
    const UINT message = (StyleOf(window) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // The position travels in the high word and is cut to 16 bits: 70000 arrives as 4464.
    // TBM_GETPOS returns the full value.
    SendMessageA(parent, message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)),
                 reinterpret_cast<LPARAM>(window));
}

}  // namespace

LRESULT TrackBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& s = StateOf<TrackBarState>(window);
    // std::clamp needs a lower bound that is not above the upper one, and the limits can cross
    // when set one at a time. With minimum 50 and maximum 10 the position becomes 50.
    const auto clamp = [&] { s.position = std::clamp(s.position, s.minimum, std::max(s.minimum, s.maximum)); };
    switch (message) {
    case TBM_GETPOS: return s.position;
    case TBM_GETRANGEMIN: return s.minimum;
    case TBM_GETRANGEMAX: return s.maximum;
    case TBM_GETPAGESIZE: return s.page;
    case TBM_SETPOS:
        s.position = static_cast<LONG>(lParam);
        clamp();
        if (wParam) Repainted(window);
        return 0;
    case TBM_SETRANGE:
        // Each half is signed, so 0xFFF6 means -10. Limits beyond 16 bits need TBM_SETRANGEMIN and
        // TBM_SETRANGEMAX.
        s.minimum = static_cast<short>(LOWORD(lParam));
        s.maximum = static_cast<short>(HIWORD(lParam));
        clamp();
        if (wParam) Repainted(window);
        return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
        (message == TBM_SETRANGEMIN ? s.minimum : s.maximum) = static_cast<LONG>(lParam);
        clamp();
        if (wParam) Repainted(window);
        return 0;
    case TBM_SETPAGESIZE: {
        const LONG old = s.page;
        s.page = static_cast<LONG>(lParam);
        return old;
    }
    case TBM_SETLINESIZE: {
        const LONG old = s.line;
        s.line = static_cast<LONG>(lParam);
        return old;
    }
    case TBM_SETTICFREQ: s.tick = static_cast<LONG>(wParam); return 0;
    case WM_KEYDOWN: {
        int code = -1;
        LONG to = s.position;
        switch (wParam) {
        case VK_LEFT:
        case VK_UP: code = TB_LINEUP; to -= s.line; break;
        case VK_RIGHT:
        case VK_DOWN: code = TB_LINEDOWN; to += s.line; break;
        case VK_PRIOR: code = TB_PAGEUP; to -= s.page; break;
        case VK_NEXT: code = TB_PAGEDOWN; to += s.page; break;
        case VK_HOME: code = TB_TOP; to = s.minimum; break;
        case VK_END: code = TB_BOTTOM; to = s.maximum; break;
        default: return 0;
        }
        // The position is stored and clamped before the parent hears of it, so a handler that
        // sends TBM_GETPOS reads the final value. At 90, with page 20 and maximum 100, Page Down
        // computes 110 and reports 100.
        s.position = to;
        clamp();
        Repainted(window);
        Scrolled(window, code, s.position);
        Scrolled(window, TB_ENDTRACK, s.position);
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SHOWWINDOW:
        if (wParam) Repainted(window);
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_NCDESTROY: ForgetState(window); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace tqwin
