// The dialog driver: what a player does to a dialog's controls, done by control id, and what the
// controls show, read back. Tests and scripted runs use it inside tqwin::PushDialogScript. Each
// action sends the messages the control sends when a person uses it; a hidden or disabled
// control refuses (false).
#pragma once

#include <commctrl.h>

#include <string>
#include <vector>

namespace tqwin::driver {

// The control `id` of `dialog`, searched in the dialog first, then in its child dialogs (pages).
HWND Find(HWND dialog, int id);
// The first visible child dialog of `dialog` (a property sheet's page), or null.
HWND ChildDialog(HWND dialog);

bool Click(HWND dialog, int id);                        // buttons, check boxes, radios
bool Type(HWND dialog, int id, const std::string& text);  // edit: replaces the text
bool SelectCombo(HWND dialog, int id, int index);       // CBN_SELENDOK, CBN_SELCHANGE
bool SelectList(HWND dialog, int id, int index);        // LBN_SELCHANGE
bool Slide(HWND dialog, int id, int position);          // thumb tracking, position, end of tracking
bool SelectTree(HWND dialog, int id, const std::string& text);
// Selects the item and clicks its check box (a TVS_CHECKBOXES tree).
bool CheckTree(HWND dialog, int id, const std::string& text);
// The item's check (state image 2), false for none.
bool TreeChecked(HWND dialog, int id, const std::string& text);
// Selects (LVN_ITEMCHANGED) and clicks (NM_CLICK) a row; -1 clicks below the rows.
bool ClickRow(HWND dialog, int id, int row);
// A key pressed on the focused control of `dialog`'s window tree, through the dialog manager.
bool Key(HWND dialog, UINT virtualKey, bool autoRepeat = false);
bool Focus(HWND dialog, int id);

std::string Text(HWND dialog, int id);
bool Checked(HWND dialog, int id);
bool Enabled(HWND dialog, int id);
bool Visible(HWND dialog, int id);
int Position(HWND dialog, int id);                     // trackbar
std::vector<std::string> Items(HWND dialog, int id);   // combo / list box entries
int Selection(HWND dialog, int id);                    // combo / list box, -1 none
std::vector<std::vector<std::string>> Rows(HWND dialog, int id);  // list view texts per column
int SelectedRow(HWND dialog, int id);
std::vector<std::string> TreeTexts(HWND dialog, int id);  // in display order
std::string TreeSelection(HWND dialog, int id);
// What the dialog shows on a display, as a PNG (false without a display view).
bool Snapshot(HWND dialog, const std::string& pngPath);

}  // namespace tqwin::driver
