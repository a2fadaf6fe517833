// Dialog 101: the lists of the state shown in their controls, list changes run the refresh cascade
// from their level, the option rows toggled with Space or a click on their check square.
#include <commctrl.h>

#include <cstdio>

#include "Platform/gtk/GtkDialogView.h"
#include "Platform/win32/Window.h"
#include "Platform/x11/X11LossScope.h"
#include "bootconfig/BootCfgState.h"

namespace {

// Control ids, shared by the template, the fill functions and the message handler. Labels that are
// not looked up carry -1 in the template instead.
constexpr int kPicture = 1307, kAdapter = 1286, kDisplayMode = 1003, kDeviceType = 1294, kFilter = 1295;
constexpr int kColour = 1288, kResolution = 1187, kOptions = 1192, kDontShow = 1292, kSettings = 1002;
// The height of a full-width character of the dialog font, which the rows are centred with.
constexpr int kRowTextHeight = 12;

using Item = tqwin::DialogItemTemplate;

// Has to run before DialogBoxParamA asks for dialog 101.
void RegisterTemplate() {
    constexpr DWORD kV = WS_VISIBLE, kT = WS_VISIBLE | WS_TABSTOP;
    // A drop-down list takes no typed text, so a choice is always one of the entries filled in.
    constexpr DWORD kDrop = kT | CBS_DROPDOWNLIST | WS_VSCROLL;
    // Owner drawing sends each row through WM_DRAWITEM, and LBS_NOTIFY brings the LBN_SELCHANGE
    // that the WM_COMMAND cases wait for. The option list adds LBS_WANTKEYBOARDINPUT, which the
    // Space key handling needs.
    constexpr DWORD kRows = kT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_DISABLENOSCROLL | WS_VSCROLL | LBS_NOINTEGRALHEIGHT;
    tqwin::RegisterDialogTemplate(
        {101, "起動設定", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME, 362, 220,
         {
             {WC_STATICA, "", kPicture, kV | SS_BITMAP | SS_SUNKEN, 5, 5, 108, 182},
             {WC_STATICA, "アダプタ", 1073, kV, 120, 5, 44, 8},
             {WC_COMBOBOXA, "", kAdapter, kDrop | WS_GROUP, 120, 16, 235, 71},
             {WC_STATICA, "画面モード", -1, kV, 120, 34, 52, 8},
             {WC_COMBOBOXA, "", kDisplayMode, kDrop, 120, 44, 84, 55},
             {WC_STATICA, "デバイス", -1, kV, 209, 33, 36, 8},
             {WC_COMBOBOXA, "", kDeviceType, kDrop, 209, 44, 56, 55},
             {WC_STATICA, "フィルタ", -1, kV, 271, 34, 62, 8},
             {WC_COMBOBOXA, "", kFilter, kDrop, 271, 44, 84, 77},
             {WC_STATICA, "色数", -1, kV, 121, 65, 36, 8},
             {WC_COMBOBOXA, "", kColour, kDrop, 121, 76, 153, 71},
             {WC_STATICA, "フルスクリーン解像度", -1, kV, 121, 98, 85, 8},
             {WC_LISTBOXA, "", kResolution, kRows, 121, 109, 115, 53, WS_EX_STATICEDGE},
             {WC_STATICA, "その他", -1, kV, 242, 98, 36, 8},
             {WC_LISTBOXA, "", kOptions, kRows | LBS_WANTKEYBOARDINPUT, 241, 109, 114, 53, WS_EX_STATICEDGE},
             {WC_STATICA, "", -1, kV | SS_ETCHEDHORZ, 120, 168, 235, 1},
             {WC_BUTTONA, "次回から表示しない", kDontShow, kT | BS_AUTOCHECKBOX, 120, 179, 143, 10},
             {WC_BUTTONA, "ゲームの設定...", kSettings, kT | BS_PUSHBUTTON, 296, 174, 59, 16},
             {WC_STATICA, "", -1, kV | SS_ETCHEDHORZ, 5, 192, 350, 1},
             {WC_BUTTONA, "ゲームを始める", IDOK, kT | BS_DEFPUSHBUTTON, 144, 199, 74, 16},
             {WC_BUTTONA, "終了", IDCANCEL, kT | BS_PUSHBUTTON, 296, 199, 59, 16},
         }});
}

// Null until InitDialog has stored the pointer; the dialog procedure passes over messages that
// arrive before that.
BootCfgState* StateOf(HWND dialog) { return reinterpret_cast<BootCfgState*>(GetWindowLongPtrA(dialog, GWLP_USERDATA)); }

// Rebuilds the combo from the list. The style has no sorting, so entry n of the list is item n of
// the combo and list.selected can be used as the combo's index. Selecting by message raises no
// notification, so a refill does not start another refresh.
void FillCombo(HWND dialog, int id, const BootCfgList& list) {
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const BootCfgList::Entry& e : list.entries) {
        const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
        SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), e.data);
    }
    // -1 clears the selection and leaves the combo's field blank.
    SendMessageA(combo, CB_SETCURSEL, list.HasSelection() ? static_cast<WPARAM>(list.selected) : static_cast<WPARAM>(-1), 0);
}

// Start needs a device type and a colour depth, and in full screen a resolution: without them
// the stored values are kept and there is nothing that could start.
bool CanStart(const BootCfgState& s) {
    if (!s.deviceTypeList.HasSelection() || !s.colourList.HasSelection()) return false;
    // Index 1 is the mode that needs no resolution. With index 0 and no resolution selected, Start
    // stays disabled.
    return s.displayModeIndex == 1 || s.resolutionList.HasSelection();
}

// The controls show the lists as the cascade left them.
void ShowLists(HWND dialog, BootCfgState& s) {
    FillCombo(dialog, kDisplayMode, s.displayModeList);
    FillCombo(dialog, kAdapter, s.adapterList);
    FillCombo(dialog, kDeviceType, s.deviceTypeList);
    FillCombo(dialog, kColour, s.colourList);
    FillCombo(dialog, kFilter, s.filterList);
    // The resolutions are in a list box, not a combo, hence the separate loop with LB_ messages.
    // Their order must match s.modes, because drawing and selection use the row number as an index
    // into it.
    HWND modes = GetDlgItem(dialog, kResolution);
    SendMessageA(modes, LB_RESETCONTENT, 0, 0);
    for (const BootCfgList::Entry& e : s.resolutionList.entries) {
        const LRESULT at = SendMessageA(modes, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
        SendMessageA(modes, LB_SETITEMDATA, static_cast<WPARAM>(at), e.data);
    }
    SendMessageA(modes, LB_SETCURSEL, s.resolutionList.HasSelection() ? static_cast<WPARAM>(s.resolutionList.selected) : static_cast<WPARAM>(-1), 0);
    // Ticks and greying are read from the state while painting, so a repaint is enough and the
    // option strings stay as they are.
    InvalidateRect(GetDlgItem(dialog, kOptions), nullptr, FALSE);
    EnableWindow(GetDlgItem(dialog, IDOK), CanStart(s));
}

// The combo's index, or -1 when nothing is selected; the error value of the message is negative
// too.
int Selected(HWND dialog, int id) {
    const LRESULT r = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    return r < 0 ? -1 : static_cast<int>(r);
}

// Runs the cascade from the given level and then shows its outcome. On failure the dialog is
// already ended when this returns false, and the controls keep their old content. The line
// argument is only passed on to the report.
bool Refresh(HWND dialog, BootCfgState& s, int level, int line) {
    if (BootCfgRefreshAndReport(s, level, line) < 0) {
        EndDialog(dialog, kBootResultFailed);
        return false;
    }
    ShowLists(dialog, s);
    return true;
}

// Goes from list position through optionList to the entry in rows, since the two need not be
// numbered alike. No selection, a position past the end and a disabled row all leave the options
// unchanged.
void ToggleOptionRow(HWND dialog, BootCfgState& s) {
    const LRESULT row = SendDlgItemMessageA(dialog, kOptions, LB_GETCURSEL, 0, 0);
    if (row < 0 || row >= static_cast<LRESULT>(s.optionList.size())) return;
    BootCfgOptionRow& r = s.rows[s.optionList[static_cast<std::size_t>(row)]];
    if (r.disabled) return;
    // Flips this row's bit alone: options 5 with bit 4 become 1, and a second toggle gives 5
    // again.
    s.options ^= r.bit;
    InvalidateRect(GetDlgItem(dialog, kOptions), nullptr, FALSE);
}

// Text in the row's colours from x, centred on the row with the row text height.
void RowText(const DRAWITEMSTRUCT& item, int x, const char* text, COLORREF colour) {
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, colour);
    // A row from 32 to 48 is 16 high, so its text starts at 32 + ((16 - 12) >> 1) = 34.
    const int y = item.rcItem.top + ((item.rcItem.bottom - item.rcItem.top - kRowTextHeight) >> 1);
    TextOutA(item.hDC, x, y, text, -1);
}

// Paints from s.modes and not from the string stored in the list. A selected row is highlighted
// while the list has the focus and turns to the button colour when it does not.
void DrawModeItem(const DRAWITEMSTRUCT& item, const BootCfgState& s) {
    const bool selected = item.itemState & ODS_SELECTED;
    const bool focused = (item.itemState & ODS_FOCUS) || GetFocus() == item.hwndItem;
    const int colour = selected ? (focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : COLOR_WINDOW;
    // Item -1 is what an empty list box sends for its focus; it gets the plain background and no
    // text.
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(item.itemID == static_cast<UINT>(-1) ? COLOR_WINDOW : colour));
    // The size check also covers a paint that comes after WM_DESTROY has emptied modes.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= s.modes.size()) return;
    const D3DDISPLAYMODE& m = s.modes[item.itemID];
    char text[64];
    // Zero padding keeps the columns aligned: 640 x 480 at 60 Hz reads "0640 * 0480 : 060Hz".
    snprintf(text, sizeof text, "%04u * %04u : %03uHz", m.Width, m.Height, m.RefreshRate);
    const int ink = selected ? (focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT) : COLOR_WINDOWTEXT;
    RowText(item, item.rcItem.left + 4, text, GetSysColor(ink));
    if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
}

// The selected row gets no highlight here; only the focus rectangle marks it.
void DrawOptionItem(const DRAWITEMSTRUCT& item, const BootCfgState& s) {
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));
    // An item id of -1 is the largest UINT, so this one test catches the empty list as well.
    if (item.itemID >= s.optionList.size()) return;
    const int height = item.rcItem.bottom - item.rcItem.top;
    const BootCfgOptionRow& r = s.rows[s.optionList[item.itemID]];
    // For a row at left 0 from 16 to 32 the square is (2, 18) to (16, 30) and the label begins at
    // 18.
    RECT square{item.rcItem.left + 2, item.rcItem.top + 2, item.rcItem.left + height, item.rcItem.bottom - 2};
    DrawFrameControl(item.hDC, &square, DFC_BUTTON,
                     DFCS_BUTTONCHECK | ((s.options & r.bit) ? DFCS_CHECKED : 0) | (r.disabled ? DFCS_INACTIVE : 0));
    RowText(item, item.rcItem.left + height + 2, r.label, GetSysColor(r.disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    if (item.itemState & ODS_FOCUS) {
        // The focus rectangle begins to the right of the check square and so frames only the
        // label's part.
        const RECT focus{item.rcItem.left + height, item.rcItem.top, item.rcItem.right, item.rcItem.bottom};
        DrawFocusRect(item.hDC, &focus);
    }
}

bool InitDialog(HWND dialog, BootCfgState& s) {
    // Comes first, because the calls below can send messages back to the dialog procedure, which
    // finds its state through this pointer.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
    if (s.hasCaption) SetWindowTextA(dialog, s.caption.c_str());
    if (s.picture)
        SendDlgItemMessageA(dialog, kPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(s.picture));
    else
        ShowWindow(GetDlgItem(dialog, kPicture), SW_HIDE);
    // The box is shown only when the capability bit is set, and then takes its tick from the
    // stored option. Without the bit it is hidden and the option keeps its value.
    if (!(s.capabilities & kBootCapHideCheckBox))
        ShowWindow(GetDlgItem(dialog, kDontShow), SW_HIDE);
    else
        CheckDlgButton(dialog, kDontShow, (s.options & kBootOptDontShowAgain) ? BST_CHECKED : BST_UNCHECKED);
    // Must precede the loop, which reads optionList and the row labels.
    BootCfgInitRows(s);
    for (std::size_t i = 0; i < s.optionList.size(); ++i) {
        const LRESULT at = SendDlgItemMessageA(dialog, kOptions, LB_ADDSTRING, 0,
                                               reinterpret_cast<LPARAM>(s.rows[s.optionList[i]].label));
        SendDlgItemMessageA(dialog, kOptions, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    // 12 + 4 = 16, the same sum that the click test for the check square uses in WM_COMMAND.
    SendDlgItemMessageA(dialog, kOptions, LB_SETITEMHEIGHT, 0, kRowTextHeight + 4);
    SendDlgItemMessageA(dialog, kResolution, LB_SETITEMHEIGHT, 0, kRowTextHeight + 4);
    // Without an owner the dialog is centred in the work area: in one 1920 wide starting at 0, a
    // dialog 560 wide goes to x = 680.
    if (!GetParent(dialog)) {
        RECT work{}, self{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(dialog, &self);
        const LONG x = work.left + ((work.right - work.left - (self.right - self.left)) >> 1);
        const LONG y = work.top + ((work.bottom - work.top - (self.bottom - self.top)) >> 1);
        // SWP_NOSIZE and SWP_NOZORDER make the call ignore the zero size and the null insert
        // position.
        SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return true;
}

INT_PTR BootCfgDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message brings the state in lParam, as passed to DialogBoxParamA; later ones find
    // it in the window's user data.
    BootCfgState* s = message == WM_INITDIALOG ? reinterpret_cast<BootCfgState*>(lParam) : StateOf(dialog);
    if (!s) return 0;
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog, *s);
        // Level 0 refreshes all lists. After a failure the dialog has its result already, so the
        // skip test below must not be reached.
        if (!Refresh(dialog, *s, 0, 510)) return TRUE;
        // BootCfgRunDialog opens the dialog only with this bit clear, so the test holds only if
        // the bit was set during the initialisation just done.
        if (s->options & kBootOptSkipDialog) EndDialog(dialog, kBootResultSkipped);
        return TRUE;
    case WM_DESTROY: s->modes.clear(); return 0;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item && item->CtlID == kResolution) DrawModeItem(*item, *s);
        if (item && item->CtlID == kOptions) DrawOptionItem(*item, *s);
        return 1;
    }
    // Nothing to fill in: InitDialog sets the row heights itself.
    case WM_MEASUREITEM: return 1;
    // The return value tells the list what to do with the key: -1 leaves it to the default action,
    // -2 means it is dealt with. Only the four arrow keys, VK_LEFT to VK_DOWN, go through, and
    // Space toggles the current row.
    case WM_VKEYTOITEM:
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != kOptions) return 0;
        if (LOWORD(wParam) == VK_SPACE) {
            ToggleOptionRow(dialog, *s);
            return -2;
        }
        return LOWORD(wParam) >= VK_LEFT && LOWORD(wParam) <= VK_DOWN ? -1 : -2;
    // Typed characters do not move the selection.
    case WM_CHARTOITEM: return -2;
    case WM_ENDSESSION:
        // A termination signal: the dialog ends as its Exit button does.
        if (wParam) EndDialog(dialog, kBootResultExit);
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        switch (id) {
        case IDOK: EndDialog(dialog, kBootResultStart); return 1;
        case IDCANCEL: EndDialog(dialog, kBootResultExit); return 1;
        case kSettings:
            if (s->settingsCallback) s->settingsCallback(dialog, 2, s->userWord, 0, 0);
            return 1;
        case kDisplayMode:
            // The combo's position is itself the mode index. No list is refilled for it; only the
            // Start button is judged again, because the need for a resolution depends on the mode.
            if (code == CBN_SELENDOK && Selected(dialog, id) >= 0) {
                s->displayModeIndex = static_cast<DWORD>(Selected(dialog, id));
                s->displayModeList.selected = Selected(dialog, id);
                EnableWindow(GetDlgItem(dialog, IDOK), CanStart(*s));
            }
            return 1;
        case kAdapter:
        case kDeviceType:
        case kColour:
            // The new choice goes into the state's list before Refresh, as ShowLists sets the
            // combos from those lists and would otherwise put the old choice back.
            if (code != CBN_SELENDOK) return 1;
            (id == kAdapter ? s->adapterList : id == kDeviceType ? s->deviceTypeList : s->colourList).selected = Selected(dialog, id);
            // A change restarts the cascade at its own level: 1 for the adapter, 2 for the device
            // type, 3 for the colour depth.
            Refresh(dialog, *s, id == kAdapter ? 1 : id == kDeviceType ? 2 : 3, id == kAdapter ? 551 : id == kDeviceType ? 560 : 583);
            return 1;
        case kFilter:
            // Needs no refresh. The stored filter is the entry's data, not its position in the
            // list.
            if (code == CBN_SELENDOK && Selected(dialog, id) >= 0) {
                s->filterList.selected = Selected(dialog, id);
                s->textureFilter = static_cast<DWORD>(s->filterList.SelectedData());
            }
            return 1;
        case kResolution:
            if (code == LBN_SELCHANGE) {
                const LRESULT row = SendDlgItemMessageA(dialog, kResolution, LB_GETCURSEL, 0, 0);
                // The row number indexes s.modes directly, and the bounds check keeps the stored
                // size when nothing is selected.
                if (row >= 0 && row < static_cast<LRESULT>(s->modes.size())) {
                    s->resolutionList.selected = static_cast<int>(row);
                    s->width = s->modes[row].Width;
                    s->height = s->modes[row].Height;
                    s->refreshRate = s->modes[row].RefreshRate;
                }
                EnableWindow(GetDlgItem(dialog, IDOK), CanStart(*s));
            }
            return 1;
        case kOptions:
            if (code == LBN_SELCHANGE) {
                // The notification carries no position, so the cursor is read and converted to the
                // list's coordinates. x from 0 to 15 is the check square and toggles; from 16 on,
                // a click only selects the row.
                POINT cursor{};
                GetCursorPos(&cursor);
                ScreenToClient(GetDlgItem(dialog, kOptions), &cursor);
                if (cursor.x >= 0 && cursor.x < kRowTextHeight + 4) ToggleOptionRow(dialog, *s);
            }
            return 1;
        case kDontShow:
            if (code == BN_CLICKED) {
                // An automatic check box has already changed its tick when the click is reported,
                // so the option just copies it.
                if (IsDlgButtonChecked(dialog, kDontShow) == BST_CHECKED)
                    s->options |= kBootOptDontShowAgain;
                else
                    s->options &= ~kBootOptDontShowAgain;
            }
            return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

}  // namespace

// Returns one of the kBootResult values on the paths shown by EndDialog and the skip branch. The
// dialog is modal and works directly on s, so choices are written into the caller's state as they
// are made, also when the user then exits.
LONG BootCfgRunDialog(BootCfgState& s, HWND owner) {
    RegisterTemplate();
    if (s.options & kBootOptSkipDialog) {
        // Validated exactly as the dialog does, without a window.
        BootCfgInitRows(s);
        if (BootCfgRefreshAndReport(s, 0, 510) < 0) return kBootResultFailed;
        return kBootResultSkipped;
    }
    // The library's own dialog layer shows on the display too.
    tqgtk::InstallDialogView();
    // The program's signal watcher and display handler know only the program's copy of the layer.
    const tqwin::CSessionSignalScope signals;
    // Both scopes last until the function returns and so cover the whole message loop that
    // DialogBoxParamA runs.
    const tqx11::CX11LossScope display;
    const INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), owner, BootCfgDlgProc, reinterpret_cast<LPARAM>(&s));
    return static_cast<LONG>(r);
}
