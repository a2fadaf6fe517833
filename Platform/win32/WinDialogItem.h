// Items of dialogs: the child windows of a window found by their control id (the hMenu given to
// CreateWindowExA with WS_CHILD), and the check state of buttons among them, which the button
// class answers (BM_GETCHECK / BM_SETCHECK; the class itself comes with the common controls).
#pragma once

#include "Platform/win32/WinMessage.h"

#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u

#define BST_UNCHECKED 0x0000u
#define BST_CHECKED 0x0001u
#define BST_INDETERMINATE 0x0002u

#define ERROR_CONTROL_ID_NOT_FOUND 1421u

// The first child (WS_CHILD, oldest first) of `dialog` whose id is `id`; grandchildren and owned
// popups do not count. Null with ERROR_CONTROL_ID_NOT_FOUND (or ERROR_INVALID_WINDOW_HANDLE).
HWND GetDlgItem(HWND dialog, int id);
// BM_SETCHECK with `check` to the item; FALSE when there is no such item.
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
// BM_GETCHECK of the item; BST_UNCHECKED when there is no such item.
UINT IsDlgButtonChecked(HWND dialog, int id);
