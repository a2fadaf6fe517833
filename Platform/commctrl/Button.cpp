/*
 * Window procedure of the button class, covering push buttons, check boxes, radio buttons and
 * group boxes. The check state is kept in the window's extra bytes at offset 0. The space key
 * leads to BM_CLICK, and BM_CLICK changes the state through BM_SETCHECK, so each accepted change
 * is stored and announced in one place.
 */
#include "Platform/commctrl/CommonControls.h"

namespace tqwin {
namespace {

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

// The other automatic radio buttons of the group lose their check.
void UncheckSiblings(HWND window) {
    // Sent as a message so that each sibling stores and announces its own change.
    for (HWND other : DialogGroupOf(window))
        if (other != window && (StyleOf(other) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
}

}  // namespace

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD type = StyleOf(window) & BS_TYPEMASK;
    switch (message) {
    case BM_GETCHECK: return GetWindowLongPtrA(window, 0);
    case BM_SETCHECK:
        // Other values leave the state as it is.
        if (wParam == BST_UNCHECKED || wParam == BST_CHECKED || wParam == BST_INDETERMINATE) {
            SetWindowLongPtrA(window, 0, static_cast<LONG_PTR>(wParam));
            NotifyControlChanged(window);
        }
        return 0;
    case BM_CLICK:
        // A click the user could not make (hidden or disabled) does nothing.
        if (!IsWindowEnabled(window) || !(StyleOf(window) & WS_VISIBLE) || type == BS_GROUPBOX) return 0;
        // An indeterminate box becomes checked.
        if (type == BS_AUTOCHECKBOX) {
            SendMessageA(window, BM_SETCHECK, GetWindowLongPtrA(window, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        } else if (type == BS_AUTO3STATE) {
            // Cycles unchecked 0, checked 1, indeterminate 2, then 0 again.
            SendMessageA(window, BM_SETCHECK, static_cast<WPARAM>((GetWindowLongPtrA(window, 0) + 1) % 3), 0);
        } else if (type == BS_AUTORADIOBUTTON) {
            // Clearing the others first avoids a moment with two checked buttons.
            UncheckSiblings(window);
            SendMessageA(window, BM_SETCHECK, BST_CHECKED, 0);
        }
        // Comes after the state change, so a parent that asks for the check sees the new value.
        // Types without automatic behaviour only notify.
        NotifyParent(window, BN_CLICKED);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) SendMessageA(window, BM_CLICK, 0, 0);
        return 0;
    case WM_GETDLGCODE:
        switch (type) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
        }
    case WM_SETTEXT: {
        // The text is set first, so whoever is notified finds the new one.
        const LRESULT r = DefWindowProcA(window, message, wParam, lParam);
        NotifyControlChanged(window);
        return r;
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace tqwin
