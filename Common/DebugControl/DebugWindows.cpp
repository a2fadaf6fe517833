/*
 * Builds Win32 tool windows on a shared frame and keeps their contents, column layout and
 * placement. Create stores what the children need, CreateFrame hands the object to
 * CreateWindowExA, and the static procedure ties handle and object together before WM_CREATE makes
 * the children. Later messages pass from that procedure to the virtual WindowProc and on to the
 * hooks. Teardown hangs on WM_DESTROY, whichever way the window closes. The log window holds its
 * text in its own page list and uses the controls as a view of the selected page.
 */
#include "Common/DebugControl/DebugWindows.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Lib/app/AttachFileCRC.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

namespace {

constexpr char kListClass[] = "TqDebugListWindow";
constexpr char kLogClass[] = "TqDebugMultiPageLogWindow";
// The list and the combo box can share id 1 because they have different parents; kComboId and
// kLinesId must differ, being siblings.
constexpr int kListId = 1, kComboId = 1, kLinesId = 2;
constexpr int kComboHeight = 24;

// A class stays registered after its first window, so a second registration fails with
// ERROR_CLASS_ALREADY_EXISTS. That counts as success, or a second window of the same kind could
// not open.
bool RegisterFrameClass(HINSTANCE instance, const char* name, WNDPROC procedure) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

// ---- the shared frame ----
CDebugToolWindow::~CDebugToolWindow() { Destroy(); }

// DestroyWindow sends WM_DESTROY before it returns, and that reaches the virtual OnDestroy.
// Derived destructors therefore call Destroy themselves: by the time the base destructor runs, the
// overrides are out of reach and the list's font and subclassing would not be undone. A repeated
// call finds window_ null and does nothing.
void CDebugToolWindow::Destroy() {
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
}

// One object holds one window at a time, so a call while window_ is set fails. A null owner keeps
// the one from SetNotify. False also comes back when OnCreate refuses, since WM_CREATE runs inside
// CreateWindowExA.
bool CDebugToolWindow::CreateFrame(HINSTANCE instance, HWND owner, const char* className, const char* title, const RECT& place) {
    if (window_ || !RegisterFrameClass(instance, className, &CDebugToolWindow::Procedure)) return false;
    if (owner) owner_ = owner;
    HWND w = CreateWindowExA(0, className, title ? title : "", WS_OVERLAPPEDWINDOW, place.left, place.top, place.right - place.left,
                             place.bottom - place.top, owner_, nullptr, instance, this);
    if (!w) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

LRESULT CALLBACK CDebugToolWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDebugToolWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // The object arrives as the last argument of CreateWindowExA. window_ is set here, not from
    // the return value, because OnCreate already needs it as the parent of its children.
    if (message == WM_NCCREATE) {
        self = static_cast<CDebugToolWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self) self->window_ = window;
    }
    // Windows sends some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE, when no object is
    // attached yet.
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    // This is the last message a window gets. Cutting the link on both sides keeps a dead handle
    // out of window_ and lets CreateFrame be used again.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return self->WindowProc(message, wParam, lParam);
}

LRESULT CDebugToolWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Returning -1 makes Windows drop the half-made window and CreateWindowExA return null.
    case WM_CREATE: return OnCreate() ? 0 : -1;
    case WM_SIZE: OnSize(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_DESTROY:
        // The placement goes first, while the window can still be queried. The notification is
        // posted, not sent, so the owner handles it later, when the handle in wParam serves to
        // tell which window went and not to call it.
        SavePlacement();
        OnDestroy();
        if (owner_ && notify_) PostMessageA(owner_, notify_, reinterpret_cast<WPARAM>(window_), 0);
        return 0;
    default: return DefWindowProcA(window_, message, wParam, lParam);
    }
}

bool CDebugToolWindow::SavePlacement() {
    if (!window_) return false;
    if (ini_.empty()) {
        Trace(TQ_HERE, kLogInfo, "no ini file name.");
        return false;
    }
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    GetWindowPlacement(window_, &p);
    // rcNormalPosition is the restored rectangle, so a window closed while maximized or minimized
    // still records its ordinary size.
    const RECT& r = p.rcNormalPosition;
    char text[256];
    // With five numbers of full length the text comes to 104 characters, so it fits the buffer and
    // n is the true byte count for WriteFile.
    const int n = std::snprintf(text, sizeof text, "[Placement]\r\nLeft=%ld\r\nTop=%ld\r\nRight=%ld\r\nBottom=%ld\r\nShow=%u\r\n",
                                static_cast<long>(r.left), static_cast<long>(r.top), static_cast<long>(r.right),
                                static_cast<long>(r.bottom), p.showCmd);
    // CREATE_ALWAYS empties the file first, so other sections in it are lost; a file must not be
    // shared between windows.
    HANDLE file = CreateFileA(ini_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Trace(TQ_HERE, kLogError, "ini file open failed. : code=%u", static_cast<unsigned>(GetLastError()));
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, text, static_cast<DWORD>(n), &written, nullptr) && written == static_cast<DWORD>(n);
    CloseHandle(file);
    if (!ok) {
        Trace(TQ_HERE, kLogError, "ini file save failed.");
        return false;
    }
    Trace(TQ_HERE, kLogInfo, "debug window ini save.");
    return true;
}

bool CDebugToolWindow::LoadPlacement() {
    if (!window_ || ini_.empty()) return false;
    HANDLE file = CreateFileA(ini_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The zero fill and the byte held back keep the text terminated. A failed read leaves it
    // empty, and the parse below then rejects it.
    char text[512] = {};
    DWORD got = 0;
    ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    long left = 0, top = 0, right = 0, bottom = 0;
    unsigned show = 0;
    // The keys must stand in the order SavePlacement writes them, and all five must parse. Line
    // ends in the format match any white space, so a file with bare line feeds reads too. Empty or
    // inverted rectangles are refused; Left=100 and Right=740 give a width of 640.
    if (std::sscanf(text, "[Placement]\r\nLeft=%ld\r\nTop=%ld\r\nRight=%ld\r\nBottom=%ld\r\nShow=%u", &left, &top, &right, &bottom,
                    &show) != 5 ||
        right <= left || bottom <= top)
        return false;
    return MoveWindow(window_, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                      static_cast<int>(bottom - top), TRUE) != FALSE;
}

// ---- the list window ----
CDebugListWindow::~CDebugListWindow() { Destroy(); }

bool CDebugListWindow::Create(HINSTANCE instance, HWND owner, const char* title, const RECT& place, bool withToolTip) {
    // These members are set before CreateFrame because OnCreate reads them while that call is
    // still running.
    instance_ = instance;
    withTip_ = withToolTip;
    title_ = title ? title : "";
    return CreateFrame(instance, owner, kListClass, title, place);
}

bool CDebugListWindow::OnCreate() {
    RECT client{};
    GetClientRect(window_, &client);
    list_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0,
                            client.right, client.bottom, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), instance_,
                            nullptr);
    if (!list_) return false;
    // The same value serves as mask and as style, so these three bits are switched on and other
    // extended styles stay as they are. Header dragging lets the user reorder columns, which is
    // why the layout stores an order beside the widths.
    const DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_GRIDLINES;
    SendMessageA(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    font_ = CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "ＭＳ ゴシック");
    if (font_) SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    // The object pointer must be in place before the procedure is swapped: ListProcedure looks it
    // up for each message and falls back to DefWindowProcA without it, bypassing the list view's
    // own handling.
    SetWindowLongPtrA(list_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProcedure)));
    // The tooltip is optional; failing to make it does not fail the window.
    if (withTip_) {
        tip_ = CreateToolTipWindow(instance_, window_);
        if (tip_) AddToolTip(tip_, list_, title_.c_str());
    }
    return true;
}

void CDebugListWindow::OnSize(int width, int height) {
    if (list_) MoveWindow(list_, 0, 0, width, height, TRUE);
}

// The original procedure goes back before the list is destroyed, so the list's last messages no
// longer pass through this object. The font is deleted after the list that draws with it.
void CDebugListWindow::OnDestroy() {
    if (list_ && previous_) SetWindowLongPtrA(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    previous_ = nullptr;
    if (list_) DestroyWindow(list_);
    list_ = nullptr;
    if (tip_) DestroyWindow(tip_);
    tip_ = nullptr;
    if (font_) DeleteObject(font_);
    font_ = nullptr;
}

LRESULT CDebugListWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        // Notifications from other controls are swallowed here. The hooks return nothing and the
        // answer is 0, so a derived class cannot reply to a notification that expects a result. A
        // double click on empty space reports item -1.
        if (n && n->hwndFrom == list_) {
            if (n->code == NM_DBLCLK) OnListDoubleClick(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
            else OnListNotify(n);
        }
        return 0;
    }
    // Screen coordinates are signed: left of the main monitor 0xFFFF means -1, not 65535. A menu
    // opened from the keyboard gives -1 for both.
    case WM_CONTEXTMENU: OnListContextMenu({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    default: return CDebugToolWindow::WindowProc(message, wParam, lParam);
    }
}

LRESULT CALLBACK CDebugListWindow::ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDebugListWindow*>(GetWindowLongPtrA(list, GWLP_USERDATA));
    if (!self) return DefWindowProcA(list, message, wParam, lParam);
    // The hook sees the key first, but cannot consume it; the list view still handles it
    // afterwards.
    if (message == WM_KEYDOWN) self->OnListKey(static_cast<UINT>(wParam));
    return CallPreviousWindowProc(self->previous_, list, message, wParam, lParam);
}

int CDebugListWindow::AddColumn(const char* caption, int width) {
    // The index 0x7FFF lies beyond the existing columns, which makes the list view append. The
    // result is the new column's index, or -1 on failure.
    LVCOLUMNA c{LVCF_TEXT | LVCF_WIDTH, 0, width, const_cast<char*>(caption ? caption : ""), 0, 0};
    return static_cast<int>(SendMessageA(list_, LVM_INSERTCOLUMNA, 0x7FFF, reinterpret_cast<LPARAM>(&c)));
}

// Inserting an item sets its first column alone, so the other texts follow as subitems. They use
// the index the control returned, which can differ from the requested row if the list sorts
// itself. A failed insert skips them and returns -1.
int CDebugListWindow::AddRow(const std::vector<std::string>& texts) {
    const int row = static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char*>(texts.empty() ? "" : texts[0].c_str());
    const int at = static_cast<int>(SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (std::size_t i = 1; i < texts.size() && at >= 0; ++i) {
        LVITEMA sub{};
        sub.iSubItem = static_cast<int>(i);
        sub.pszText = const_cast<char*>(texts[i].c_str());
        SendMessageA(list_, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
    return at;
}

void CDebugListWindow::Clear() { SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0); }

namespace {
// Counts by asking for columns until one is missing, up to kDebugListMaxColumns. Requesting just
// the width avoids having to supply a text buffer.
DWORD ColumnCount(HWND list) {
    DWORD n = 0;
    LVCOLUMNA c{};
    c.mask = LVCF_WIDTH;
    while (n < kDebugListMaxColumns && SendMessageA(list, LVM_GETCOLUMNA, n, reinterpret_cast<LPARAM>(&c))) ++n;
    return n;
}
}  // namespace

HRESULT CDebugListWindow::SaveLayout(HANDLE file) const {
    if (!list_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const DWORD count = ColumnCount(list_);
    // The list view fills this by place from the left: entry i is the index of the column shown
    // there. With three columns and the last dragged to the front it holds 2, 0, 1. LoadLayout
    // hands the same array back, so the meaning must stay the same on both sides.
    std::vector<int> order(count);
    if (count && !SendMessageA(list_, LVM_GETCOLUMNORDERARRAY, count, reinterpret_cast<LPARAM>(order.data())))
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    CAttachFileCRC out(file);
    try {
        out.Write(kDebugListLayoutTag, 4);
        out.Write(&count, 4);
        for (DWORD i = 0; i < count; ++i) {
            const std::int32_t width = static_cast<std::int32_t>(SendMessageA(list_, LVM_GETCOLUMNWIDTH, i, 0));
            const std::int32_t position = order[i];
            out.Write(&width, 4);
            out.Write(&position, 4);
        }
        out.WriteTrailer();
    } catch (HRESULT hr) {
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

// The whole chunk is read and its CRC checked before the list is touched, so a damaged or foreign
// layout leaves the columns as they were. The file position has moved on by then.
HRESULT CDebugListWindow::LoadLayout(HANDLE file) {
    if (!list_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const DWORD columns = ColumnCount(list_);
    std::vector<std::int32_t> widths, order;
    CAttachFileCRC in(file);
    try {
        char tag[4];
        in.Read(tag, 4);
        if (std::memcmp(tag, kDebugListLayoutTag, 4) != 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        DWORD count = 0;
        in.Read(&count, 4);
        // A layout of other columns is not this list's.
        if (count != columns) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        widths.resize(count);
        order.resize(count);
        for (DWORD i = 0; i < count; ++i) {
            in.Read(&widths[i], 4);
            in.Read(&order[i], 4);
        }
        if (!in.CheckTrailer()) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    } catch (HRESULT hr) {
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    std::vector<int> positions(order.begin(), order.end());
    if (columns && !SendMessageA(list_, LVM_SETCOLUMNORDERARRAY, columns, reinterpret_cast<LPARAM>(positions.data())))
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    // Negative widths are raised to 0 because the list view takes -1 and -2 as requests to size
    // the column automatically.
    for (DWORD i = 0; i < columns; ++i)
        SendMessageA(list_, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(static_cast<WORD>(std::max(0, widths[i])), 0));
    return S_OK;
}

// ---- the multi-page log window ----
bool CDebugMultiPageLogWindow::Create(HINSTANCE instance, HWND owner, const char* title, const RECT& place) {
    instance_ = instance;
    return CreateFrame(instance, owner, kLogClass, title, place);
}

bool CDebugMultiPageLogWindow::OnCreate() {
    RECT client{};
    GetClientRect(window_, &client);
    // The 200 includes the drop-down part; closed, the box takes roughly the strip of kComboHeight
    // above the lines. CBS_SORT means a combo index says nothing about the place in pages_, so
    // pages are matched by name.
    combo_ = CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, client.right,
                             200, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)), instance_, nullptr);
    lines_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTBOXA, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0,
                             kComboHeight, client.right, std::max<LONG>(0, client.bottom - kComboHeight), window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLinesId)), instance_, nullptr);
    return combo_ && lines_;
}

void CDebugMultiPageLogWindow::OnSize(int width, int height) {
    if (combo_) MoveWindow(combo_, 0, 0, width, 200, TRUE);
    if (lines_) MoveWindow(lines_, 0, kComboHeight, width, std::max(0, height - kComboHeight), TRUE);
}

LRESULT CDebugMultiPageLogWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // This notification comes from the user's choice. CB_SETCURSEL does not raise it, which is why
    // SelectPage calls ShowSelected itself.
    if (message == WM_COMMAND && LOWORD(wParam) == kComboId && HIWORD(wParam) == CBN_SELCHANGE) {
        ShowSelected();
        return 0;
    }
    return CDebugToolWindow::WindowProc(message, wParam, lParam);
}

// The pointer refers into pages_ and holds until a page is added, since growing the vector may
// move its elements.
CDebugMultiPageLogWindowPage* CDebugMultiPageLogWindow::Find(const std::string& name) {
    for (auto& p : pages_)
        if (p.name == name) return &p;
    return nullptr;
}

namespace {
std::string ComboText(HWND combo, LRESULT at) {
    // CB_GETCURSEL gives -1 when nothing is selected, and that becomes an empty name.
    if (at < 0) return {};
    // One byte is added for the terminator, so a name of 5 bytes gets a buffer of 6; the resize
    // below trims it again.
    std::string text(static_cast<std::size_t>(std::max<LRESULT>(0, SendMessageA(combo, CB_GETLBTEXTLEN, at, 0))) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}
}  // namespace

// Lines are stored whether or not their page is showing, and nothing here limits their number. A
// new page is added to the combo box without being selected.
void CDebugMultiPageLogWindow::AddLine(const char* page, const char* line) {
    const std::string name = page ? page : "";
    CDebugMultiPageLogWindowPage* p = Find(name);
    if (!p) {
        pages_.push_back({name, {}});
        p = &pages_.back();
        if (combo_) SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    p->lines.emplace_back(line ? line : "");
    if (combo_ && lines_ && ComboText(combo_, SendMessageA(combo_, CB_GETCURSEL, 0, 0)) == name)
        SendMessageA(lines_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p->lines.back().c_str()));
}

bool CDebugMultiPageLogWindow::SelectPage(const char* name) {
    if (!combo_ || !name) return false;
    const int n = static_cast<int>(SendMessageA(combo_, CB_GETCOUNT, 0, 0));
    // The comparison is exact, so names differing just in case stay separate pages; the combo
    // box's own string search would ignore case.
    for (int i = 0; i < n; ++i)
        if (ComboText(combo_, i) == name) {
            SendMessageA(combo_, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            ShowSelected();
            return true;
        }
    return false;
}

void CDebugMultiPageLogWindow::ShowSelected() {
    if (!combo_ || !lines_) return;
    // Emptying comes before the lookup, so the list is blank when no page is selected.
    SendMessageA(lines_, LB_RESETCONTENT, 0, 0);
    const CDebugMultiPageLogWindowPage* p = Find(ComboText(combo_, SendMessageA(combo_, CB_GETCURSEL, 0, 0)));
    if (!p) return;
    for (const std::string& line : p->lines) SendMessageA(lines_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}
