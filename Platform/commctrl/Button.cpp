#include "Platform/commctrl/CommonControls.h"

namespace tqwin {

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case BM_GETCHECK: return GetWindowLongPtrA(window, 0);
    case BM_SETCHECK:
        // Other values leave the state as it is.
        if (wParam == BST_UNCHECKED || wParam == BST_CHECKED || wParam == BST_INDETERMINATE)
            SetWindowLongPtrA(window, 0, static_cast<LONG_PTR>(wParam));
        return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace tqwin
