// Painting as a control does it when it is shown: the parent is asked for the colours
// (WM_CTLCOLOR*), owner-drawn controls are drawn by their parent (WM_DRAWITEM per item), and a
// picture static shows its bitmap or icon.
#include "Platform/commctrl/CommonControls.h"
#include "Platform/win32/WinText.h"
#include "Platform/win32/Window.h"

#include <algorithm>

namespace tqwin {
namespace {

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

std::string ClassOf(HWND window) {
    auto w = LookupWindow(window);
    return w && w->windowClass ? FoldAscii(w->windowClass->name) : std::string();
}

// The WM_CTLCOLOR* message a control of this class sends, 0 for none.
UINT ColourMessage(HWND control) {
    const std::string cls = ClassOf(control);
    const DWORD style = StyleOf(control);
    if (cls == "static") return WM_CTLCOLORSTATIC;
    // A read-only or disabled edit box paints as a static.
    if (cls == "edit") return (style & (ES_READONLY | WS_DISABLED)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    if (cls == "listbox") return WM_CTLCOLORLISTBOX;
    if (cls == "combobox") return WM_CTLCOLOREDIT;
    if (cls == "scrollbar") return WM_CTLCOLORSCROLLBAR;
    if (cls == "button") {
        // Check boxes, radios and group boxes take the static colours, as their text sits on the dialog.
        const DWORD type = style & BS_TYPEMASK;
        return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
    }
    if (cls == FoldAscii(WC_DIALOG)) return WM_CTLCOLORDLG;
    return 0;
}

bool IsListOwnerDrawn(HWND control) {
    return ClassOf(control) == "listbox" && (StyleOf(control) & LBS_OWNERDRAWFIXED);
}

}  // namespace

namespace {
HBRUSH AskBackground(HWND control, HDC dc, bool* answered) {
    const UINT message = ColourMessage(control);
    if (!message) return GetSysColorBrush(COLOR_BTNFACE);
    // A dialog asks itself; a control asks its parent.
    HWND to = message == WM_CTLCOLORDLG ? control : GetParent(control);
    // Defaults first: an answer may set only some of the DC's colours.
    HBRUSH fallback = DefaultControlColours(message, dc);
    const LRESULT brush = to ? SendMessageA(to, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)) : 0;
    if (answered) *answered = brush != 0 && reinterpret_cast<HBRUSH>(brush) != fallback;
    return brush ? reinterpret_cast<HBRUSH>(brush) : fallback;
}
}  // namespace

HBRUSH ControlBackground(HWND control, HDC dc) { return AskBackground(control, dc, nullptr); }

HBRUSH DefaultControlColours(UINT message, HDC dc) {
    const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
    return GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
}

ControlColours QueryControlColours(HWND control) {
    HDC dc = CreateCompatibleDC(nullptr);
    ControlColours c;
    HBRUSH brush = AskBackground(control, dc, &c.custom);
    LOGBRUSH lb{};
    if (brush && GetObjectA(brush, sizeof lb, &lb) && lb.lbStyle == BS_SOLID) c.background = lb.lbColor;
    c.text = GetTextColor(dc);
    c.textBackground = GetBkColor(dc);
    // Colours set on the DC count as an answer too.
    const UINT message = ColourMessage(control);
    HDC plain = CreateCompatibleDC(nullptr);
    if (message) DefaultControlColours(message, plain);
    c.custom = c.custom || c.text != GetTextColor(plain) || c.textBackground != GetBkColor(plain);
    DeleteDC(plain);
    DeleteDC(dc);
    return c;
}

bool IsOwnerDrawn(HWND control) {
    const std::string cls = ClassOf(control);
    const DWORD style = StyleOf(control);
    if (cls == "static") {
        const DWORD type = style & SS_TYPEMASK;
        return type == SS_OWNERDRAW || type == SS_BITMAP || type == SS_ICON;
    }
    if (cls == "button") return (style & BS_TYPEMASK) == BS_OWNERDRAW;
    return IsListOwnerDrawn(control);
}

bool PaintOwnerDrawn(HWND control, HDC dc, int width, int height, bool focused) {
    if (!IsWindow(control) || !IsOwnerDrawn(control)) return false;
    const std::string cls = ClassOf(control);
    const DWORD style = StyleOf(control);
    HWND parent = GetParent(control);
    const RECT all{0, 0, width, height};
    const UINT disabled = (style & WS_DISABLED) ? ODS_DISABLED : 0;
    DRAWITEMSTRUCT item{};
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
    item.hwndItem = control;
    item.hDC = dc;
    item.itemAction = ODA_DRAWENTIRE;
    FillRect(dc, &all, ControlBackground(control, dc));
    if (cls == "static" && (style & SS_TYPEMASK) != SS_OWNERDRAW) {
        const HANDLE image = reinterpret_cast<HANDLE>(SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
        const int edge = (style & SS_SUNKEN) ? 1 : 0;
        if (image) DrawIcon(dc, edge, edge, static_cast<HICON>(image));
        if (edge) {
            // Half sunken: shadow above and left, light below and right.
            const RECT top{0, 0, width, 1}, left{0, 0, 1, height}, bottom{0, height - 1, width, height}, right{width - 1, 0, width, height};
            FillRect(dc, &top, GetSysColorBrush(COLOR_BTNSHADOW));
            FillRect(dc, &left, GetSysColorBrush(COLOR_BTNSHADOW));
            FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            FillRect(dc, &right, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        }
        return true;
    }
    if (!parent) return true;
    if (!IsListOwnerDrawn(control)) {
        item.CtlType = cls == "button" ? ODT_BUTTON : ODT_STATIC;
        item.itemState = disabled | (focused ? ODS_FOCUS : 0);
        item.rcItem = all;
        SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        return true;
    }
    item.CtlType = ODT_LISTBOX;
    const int count = static_cast<int>(SendMessageA(control, LB_GETCOUNT, 0, 0));
    const int rowHeight = std::max<int>(1, static_cast<int>(SendMessageA(control, LB_GETITEMHEIGHT, 0, 0)));
    const int selected = static_cast<int>(SendMessageA(control, LB_GETCURSEL, 0, 0));
    for (int row = 0; row < count && row * rowHeight < height; ++row) {
        item.itemID = static_cast<UINT>(row);
        item.rcItem = {0, row * rowHeight, width, (row + 1) * rowHeight};
        item.itemData = static_cast<ULONG_PTR>(SendMessageA(control, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
        item.itemState = disabled | (row == selected ? ODS_SELECTED : 0) | (row == selected && focused ? ODS_FOCUS : 0);
        SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    }
    // An empty list that has the focus still draws its focus (item -1).
    if (count == 0 && focused) {
        item.itemID = static_cast<UINT>(-1);
        item.itemAction = ODA_FOCUS;
        item.itemState = ODS_FOCUS;
        item.rcItem = {0, 0, width, rowHeight};
        SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    }
    return true;
}

}  // namespace tqwin
