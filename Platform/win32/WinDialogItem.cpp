/*
 * Finds a dialog's controls by id in the list of all windows and passes button checks on as
 * messages. The two button functions go through the lookup first, so its last error is theirs too.
 */
#include "Platform/win32/WinDialogItem.h"

#include "Platform/win32/ThreadState.h"
#include "Platform/win32/WinError.h"
#include "Platform/win32/Window.h"

using namespace tqwin;

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard guard(KernelLock());
    if (!dialog || !LookupWindowLocked(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Only direct children match; for them the `menu` field holds the control id instead of a
    // menu.
    for (const auto& window : AllWindowsLocked()) {
        if (window->parent == dialog && (window->style & WS_CHILD) &&
            static_cast<int>(reinterpret_cast<INT_PTR>(window->menu)) == id)
            return window->handle;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    // Sent after GetDlgItem has released the kernel lock.
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : BST_UNCHECKED;
}
