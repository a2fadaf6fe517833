// Layer-private: the window procedures of the classes this library registers.
#pragma once

#include <commctrl.h>

namespace tqwin {

LRESULT ToolTipProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Extra window bytes of a button: its check state.
inline constexpr int kButtonExtra = static_cast<int>(sizeof(LONG_PTR));

}  // namespace tqwin
