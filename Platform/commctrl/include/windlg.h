// Dialogs and the standard controls: templates of ours (in dialog units), modal and modeless
// dialogs, the dialog manager's keyboard handling, and the button, static, edit, combo-box and
// list-box classes. Included by <commctrl.h>.
//
// Templates are data registered with tqwin::RegisterDialogTemplate (by resource id); the module
// instance given to DialogBoxParamA / CreateDialogParamA is accepted and not used to look them up.
// A modal dialog disables its owner and runs its own message loop, which dispatches every message
// of the thread, so the owner's window keeps its timers and messages while the dialog is open.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// ---- dialog styles and messages ----
#define DS_MODALFRAME 0x0080u
#define DS_SETFONT 0x0040u
#define DS_CONTROL 0x0400u
#define DS_CENTER 0x0800u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_STATICEDGE 0x00020000u

#define WM_GETDLGCODE 0x0087u
#define WM_NEXTDLGCTL 0x0028u
#define WM_DRAWITEM 0x002Bu
#define WM_MEASUREITEM 0x002Cu
#define WM_VKEYTOITEM 0x002Eu
#define WM_CHARTOITEM 0x002Fu
#define WM_CONTEXTMENU 0x007Bu
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_CTLCOLORMSGBOX 0x0132u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSCROLLBAR 0x0137u
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

#define DLGC_WANTARROWS 0x0001u
#define DLGC_WANTTAB 0x0002u
#define DLGC_WANTALLKEYS 0x0004u
#define DLGC_WANTMESSAGE 0x0004u
#define DLGC_HASSETSEL 0x0008u
#define DLGC_DEFPUSHBUTTON 0x0010u
#define DLGC_UNDEFPUSHBUTTON 0x0020u
#define DLGC_RADIOBUTTON 0x0040u
#define DLGC_WANTCHARS 0x0080u
#define DLGC_STATIC 0x0100u
#define DLGC_BUTTON 0x2000u

// ---- buttons ----
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define BS_CHECKBOX 0x0002u
#define BS_AUTOCHECKBOX 0x0003u
#define BS_RADIOBUTTON 0x0004u
#define BS_3STATE 0x0005u
#define BS_AUTO3STATE 0x0006u
#define BS_GROUPBOX 0x0007u
#define BS_AUTORADIOBUTTON 0x0009u
#define BS_OWNERDRAW 0x000Bu
#define BS_TYPEMASK 0x000Fu
#define BM_CLICK 0x00F5u
#define BM_SETSTYLE 0x00F4u
#define BM_SETIMAGE 0x00F7u
#define BN_CLICKED 0
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// ---- statics ----
#define WC_STATICA "Static"
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_ICON 0x0003u
#define SS_BLACKFRAME 0x0007u
#define SS_OWNERDRAW 0x000Du
#define SS_BITMAP 0x000Eu
#define SS_ETCHEDHORZ 0x0010u
#define SS_REALSIZECONTROL 0x0040u
#define SS_TYPEMASK 0x001Fu
#define SS_NOTIFY 0x0100u
#define SS_CENTERIMAGE 0x0200u
#define SS_SUNKEN 0x1000u
#define STM_SETIMAGE 0x0172u
#define STM_GETIMAGE 0x0173u
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1

// ---- edit ----
#define WC_EDITA "Edit"
#define ES_LEFT 0x0000u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define EM_SETSEL 0x00B1u
#define EM_UNDO 0x00C7u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETREADONLY 0x00CFu
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400

// ---- combo boxes ----
#define WC_COMBOBOXA "ComboBox"
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_SORT 0x0100u
#define CBS_HASSTRINGS 0x0200u
#define CB_ERR (-1)
#define CB_GETCOUNT 0x0146u
#define CB_GETCURSEL 0x0147u
#define CB_GETLBTEXT 0x0148u
#define CB_GETLBTEXTLEN 0x0149u
#define CB_ADDSTRING 0x0143u
#define CB_DELETESTRING 0x0144u
#define CB_INSERTSTRING 0x014Au
#define CB_RESETCONTENT 0x014Bu
#define CB_FINDSTRINGEXACT 0x0158u
#define CB_SETCURSEL 0x014Eu
#define CB_GETITEMDATA 0x0150u
#define CB_SETITEMDATA 0x0151u
#define CBN_SELCHANGE 1
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---- list boxes ----
#define WC_LISTBOXA "ListBox"
#define LBS_NOTIFY 0x0001u
#define LBS_SORT 0x0002u
#define LBS_OWNERDRAWFIXED 0x0010u
#define LBS_HASSTRINGS 0x0040u
#define LBS_NOINTEGRALHEIGHT 0x0100u
#define LBS_WANTKEYBOARDINPUT 0x0400u
#define LBS_DISABLENOSCROLL 0x1000u
#define LB_ERR (-1)
#define LB_ADDSTRING 0x0180u
#define LB_INSERTSTRING 0x0181u
#define LB_DELETESTRING 0x0182u
#define LB_RESETCONTENT 0x0184u
#define LB_SETCURSEL 0x0186u
#define LB_GETCURSEL 0x0188u
#define LB_GETTEXT 0x0189u
#define LB_GETTEXTLEN 0x018Au
#define LB_GETCOUNT 0x018Bu
#define LB_GETITEMRECT 0x0198u
#define LB_GETITEMDATA 0x0199u
#define LB_SETITEMDATA 0x019Au
#define LB_SETITEMHEIGHT 0x01A0u
#define LB_GETITEMHEIGHT 0x01A1u
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

// ---- owner drawing ----
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODA_FOCUS 0x0004u
#define ODS_SELECTED 0x0001u
#define ODS_GRAYED 0x0002u
#define ODS_DISABLED 0x0004u
#define ODS_FOCUS 0x0010u

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// ---- scroll codes (trackbars send these too) ----
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8

// ---- dialogs ----
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
#define WC_DIALOG "#32770"
#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif

// -1 when the dialog could not be created (no template, WM_INITDIALOG's creation failed).
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param);
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param);
// Marks a modal dialog to end with `result` once the current message is handled; a modeless
// one is only hidden.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog manager's keys for `msg`: Tab / Shift+Tab move the focus along WS_TABSTOP items,
// arrows move within a radio group, Enter presses the default button (IDOK), Escape IDCANCEL.
// TRUE when the message was the dialog's (handled or dispatched).
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MapDialogRect(HWND dialog, RECT* rect);
LONG GetDialogBaseUnits();

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
int GetDlgCtrlID(HWND window);

// Sends WM_ENABLE when the state changes; answers whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);


namespace tqwin {

// One control of a template (positions in dialog units).
struct DialogItemTemplate {
    const char* className;  // "Button", "Static", "Edit", "ComboBox", "ListBox", or a common control
    const char* text;       // CP932
    int id;
    DWORD style;  // WS_CHILD | WS_VISIBLE are added
    short x, y, cx, cy;
    DWORD exStyle = 0;
};
struct DialogTemplate {
    int id;
    const char* caption;  // CP932
    DWORD style;
    short cx, cy;
    std::vector<DialogItemTemplate> items;
};
// Registers a template under its id; a later one with the same id replaces it.
void RegisterDialogTemplate(const DialogTemplate& dialogTemplate);
const DialogTemplate* FindDialogTemplate(int id);

// The scripts that run inside the next modal dialogs, in order: each is called once the dialog is
// initialised and shown, on the dialog's thread inside its loop, with the dialog window (tests
// and scripted runs drive it through the driver below).
void PushDialogScript(std::function<void(HWND dialog)> script);
void ClearDialogScripts();
// A view that shows dialogs on a display: called with each new dialog window after its
// WM_INITDIALOG; a view runs the modal loop's waiting (`Pump`) as its toolkit needs.
class DialogView {
public:
    virtual ~DialogView() = default;
    virtual void Shown(HWND /*dialog*/) {}
    virtual void Destroyed(HWND /*dialog*/) {}
    // A control's state changed (text, check, selection, items, enable, visibility).
    virtual void Changed(HWND /*control*/) {}
    // Runs the toolkit's pending events; the modal loop calls it while it waits.
    virtual void Pump() {}
    // Writes what the dialog shows as a PNG; false without a picture.
    virtual bool Snapshot(HWND /*dialog*/, const char* /*pngPath*/) { return false; }
};
void SetDialogView(DialogView* view);
// A dialog of DialogBox (and so every message box): shown, it holds its owner until it ends.
bool IsModalDialog(HWND dialog);

// Painting as a shown control does it: what its parent chose through WM_CTLCOLOR* (a dialog
// asks itself with WM_CTLCOLORDLG; a null answer takes the scheme's colours, as DefDlgProc does).
struct ControlColours {
    COLORREF background = 0xF0F0F0;
    COLORREF text = 0;
    COLORREF textBackground = 0xF0F0F0;
    bool custom = false;  // the parent answered (else the scheme's colours)
};
ControlColours QueryControlColours(HWND control);
HBRUSH ControlBackground(HWND control, HDC dc);
HBRUSH DefaultControlColours(UINT message, HDC dc);
// Owner-drawn statics, buttons and fixed-row list boxes, and picture statics.
bool IsOwnerDrawn(HWND control);
// The control's background, then WM_DRAWITEM to its parent for the control or for each row that
// fits into `height` (a picture static draws its image); `focused`: the control has the focus.
bool PaintOwnerDrawn(HWND control, HDC dc, int width, int height, bool focused);
DialogView* CurrentDialogView();
// Tells the view that a control's state changed (the controls call it).
void NotifyControlChanged(HWND control);

}  // namespace tqwin
