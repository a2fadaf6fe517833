// A message box as a dialog of the dialog manager: its text in a static control and its buttons,
// run modally, so that it shows wherever the dialogs show (as GTK widgets on a display, whose text
// a toolkit draws with the desktop's fonts) and a dialog script can drive it.
#pragma once

#include <windows.h>

#include <string>

namespace tqwin {

// The dialog template id the box is registered under, one box at a time.
constexpr int kMessageBoxTemplate = 0x7F10;
// The id of the box's text control.
constexpr int kMessageBoxTextId = 0xFFFF;

// Text and caption in CP932, `type` as MessageBoxA takes it (buttons and default button); the
// buttons' ids are their answers. Escape and the close box answer Cancel, else No, else the only
// button. Returns the answer, or -1 when the dialog cannot be made.
int RunMessageBoxDialog(HWND owner, const std::string& text, const std::string& caption, UINT type);

}  // namespace tqwin
