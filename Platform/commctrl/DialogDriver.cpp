/*
 * Operates dialogs from code the way a user would and reads back what they show. An action finds
 * its control by id, in most cases refuses one that is hidden or disabled, changes it with
 * messages and, where the control itself stays silent, sends its parent the notifications. Reading
 * functions accept hidden and disabled controls too. No state is kept between calls, and messages
 * are sent synchronously, so the dialog's handlers have run when a call returns. Keys go through
 * IsDialogMessageA, so they follow the dialog's own navigation rules.
 */
#include <dlgdriver.h>

#include "Platform/win32/ThreadState.h"
#include "Platform/win32/Window.h"

namespace tqwin::driver {
namespace {

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

// Accepts null, so the result of Find can be passed in unchecked. Only the control's own visible
// bit is tested, not that of the page it sits on.
bool Usable(HWND control) {
    return control && (StyleOf(control) & WS_VISIBLE) && IsWindowEnabled(control);
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    // The lock is held only while the handles are copied, so callers can send messages freely.
    std::lock_guard guard(KernelLock());
    for (const auto& w : AllWindowsLocked())
        if (w->parent == parent && (w->style & WS_CHILD) && !w->destroying) out.push_back(w->handle);
    return out;
}

bool IsDialogClass(HWND window) {
    char name[32] = {};
    auto w = LookupWindow(window);
    // Goes by the window class, with both names folded before the comparison, and needs no entry
    // in the dialog table.
    return w && w->windowClass && FoldAscii(w->windowClass->name) == FoldAscii(WC_DIALOG);
    (void)name;
}

void SendCommand(HWND control, int code) {
    // The command goes to the direct parent: for a control on a page that is the page, not the
    // outer dialog the caller named.
    SendMessageA(GetParent(control), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(control));
}

}  // namespace

// Searches level by level, so a control directly on the dialog wins over one with the same id on a
// page. Hidden pages are searched as well, but a page itself is not returned even if its id
// matches.
HWND Find(HWND dialog, int id) {
    std::vector<HWND> level{dialog};
    while (!level.empty()) {
        std::vector<HWND> next;
        for (HWND parent : level)
            for (HWND child : Children(parent)) {
                if (GetDlgCtrlID(child) == id && !IsDialogClass(child)) return child;
                if (IsDialogClass(child)) next.push_back(child);
            }
        level = std::move(next);
    }
    return nullptr;
}

HWND ChildDialog(HWND dialog) {
    for (HWND child : Children(dialog))
        if (IsDialogClass(child) && (StyleOf(child) & WS_VISIBLE)) return child;
    return nullptr;
}

bool Click(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    if (!Usable(c)) return false;
    // BM_CLICK makes the button run its own click handling, so no command is sent by hand here.
    SendMessageA(c, BM_CLICK, 0, 0);
    return true;
}

bool Type(HWND dialog, int id, const std::string& text) {
    HWND c = Find(dialog, id);
    if (!Usable(c)) return false;
    // Replaces the whole text at once; no key messages are sent.
    SetWindowTextA(c, text.c_str());
    return true;
}

bool SelectCombo(HWND dialog, int id, int index) {
    HWND c = Find(dialog, id);
    if (!Usable(c) || index < 0 || index >= SendMessageA(c, CB_GETCOUNT, 0, 0)) return false;
    // CB_SETCURSEL does not notify the parent, so the commands that follow a user's choice from
    // the open list are sent by hand: accepted, changed, closed.
    SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendCommand(c, CBN_SELENDOK);
    SendCommand(c, CBN_SELCHANGE);
    SendCommand(c, CBN_CLOSEUP);
    return true;
}

bool SelectList(HWND dialog, int id, int index) {
    HWND c = Find(dialog, id);
    if (!Usable(c) || index < 0 || index >= SendMessageA(c, LB_GETCOUNT, 0, 0)) return false;
    SendMessageA(c, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // A list box without LBS_NOTIFY does not report selection changes, so none is sent for it.
    if (StyleOf(c) & LBS_NOTIFY) SendCommand(c, LBN_SELCHANGE);
    return true;
}

bool Slide(HWND dialog, int id, int position) {
    HWND c = Find(dialog, id);
    if (!Usable(c)) return false;
    SendMessageA(c, TBM_SETPOS, TRUE, position);
    // The position is read back because the control may limit it: asking for 15 in a range of 0 to
    // 10 reports 10 to the parent.
    const LRESULT at = SendMessageA(c, TBM_GETPOS, 0, 0);
    const UINT message = (StyleOf(c) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // The order of a finished drag: tracking, release, end. Only the first two carry the position;
    // the end code carries 0.
    for (int code : {TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK})
        SendMessageA(GetParent(c), message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(code == TB_ENDTRACK ? 0 : at)),
                     reinterpret_cast<LPARAM>(c));
    return true;
}

namespace {
std::string TreeText(HWND c, LRESULT h) {
    // Zeroed first, so an item that cannot be read gives an empty string. It has room for 127
    // characters and the terminator.
    char buffer[128] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(h);
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(c, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return buffer;
}
// The first item with the text, in display order; 0 for none.
LRESULT FindTreeItem(HWND c, const std::string& text) {
    // An explicit stack, where the sibling is pushed before the child so that the child is visited
    // first. With A holding B and followed by C, the order is A, B, C.
    std::vector<LRESULT> stack{SendMessageA(c, TVM_GETNEXTITEM, TVGN_ROOT, 0)};
    while (!stack.empty()) {
        const LRESULT h = stack.back();
        stack.pop_back();
        if (!h) continue;
        if (TreeText(c, h) == text) return h;
        stack.push_back(SendMessageA(c, TVM_GETNEXTITEM, TVGN_NEXT, h));
        stack.push_back(SendMessageA(c, TVM_GETNEXTITEM, TVGN_CHILD, h));
    }
    return 0;
}
}  // namespace

bool SelectTree(HWND dialog, int id, const std::string& text) {
    HWND c = Find(dialog, id);
    if (!Usable(c)) return false;
    const LRESULT h = FindTreeItem(c, text);
    // False both when no item has the text and when the tree refuses the selection.
    return h && SendMessageA(c, TVM_SELECTITEM, TVGN_CARET, h) != 0;
}

bool CheckTree(HWND dialog, int id, const std::string& text) {
    HWND c = Find(dialog, id);
    if (!Usable(c)) return false;
    const LRESULT h = FindTreeItem(c, text);
    // The item is selected before its box is clicked; a refused selection stops the click.
    if (!h || !SendMessageA(c, TVM_SELECTITEM, TVGN_CARET, h)) return false;
    return ClickTreeCheckBox(c, reinterpret_cast<HTREEITEM>(h));
}

bool TreeChecked(HWND dialog, int id, const std::string& text) {
    HWND c = Find(dialog, id);
    const LRESULT h = c ? FindTreeItem(c, text) : 0;
    if (!h) return false;
    TVITEMA item{};
    item.mask = TVIF_STATE;
    item.hItem = reinterpret_cast<HTREEITEM>(h);
    item.stateMask = TVIS_STATEIMAGEMASK;
    SendMessageA(c, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // State image 2 is the ticked box of a tree with check boxes, and 1 the empty one. A missing
    // control or item reads as not checked.
    return (item.state & TVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

bool ClickRow(HWND dialog, int id, int row) {
    HWND c = Find(dialog, id);
    if (!Usable(c)) return false;
    const int count = static_cast<int>(SendMessageA(c, LVM_GETITEMCOUNT, 0, 0));
    // A row past the end is refused. A negative row passes and stands for a click beside the
    // items: nothing is selected, but the parent still gets NM_CLICK with that row number.
    if (row >= count) return false;
    if (row >= 0) {
        LVITEMA item{};
        item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(c, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    NMITEMACTIVATE nm{};
    nm.hdr.hwndFrom = c;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(c));
    nm.hdr.code = NM_CLICK;
    nm.iItem = row;
    SendMessageA(GetParent(c), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    return true;
}

bool Focus(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    if (!Usable(c)) return false;
    SetFocus(c);
    // Focus handlers may move the focus on, so success is judged by where it ended up.
    return GetFocus() == c;
}

bool Key(HWND dialog, UINT virtualKey, bool autoRepeat) {
    HWND focus = GetFocus();
    if (!focus) focus = dialog;
    // Bit 30: the key was down before (an auto-repeat).
    MSG msg{focus, WM_KEYDOWN, virtualKey, autoRepeat ? 0x40000001 : 0x00000001, GetTickCount(), {}};
    // IsDialogMessageA handles only messages given with the outermost dialog, so the search climbs
    // from a page to its top-level window.
    HWND root = dialog;
    while ((StyleOf(root) & WS_CHILD) && GetParent(root)) root = GetParent(root);
    if (!IsDialogMessageA(root, &msg)) DispatchMessageA(&msg);
    // Bits 30 and 31 mark a key that was down and is now released. It is sent only if the window
    // survived the key press, which may have closed the dialog.
    MSG up{focus, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u), GetTickCount(), {}};
    if (IsWindow(focus)) DispatchMessageA(&up);
    return true;
}

std::string Text(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    if (!c) return {};
    // One extra character for the terminator GetWindowTextA writes; it is cut off again below.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(c)) + 1, '\0');
    GetWindowTextA(c, text.data(), static_cast<int>(text.size()));
    text.resize(text.size() - 1);
    return text;
}

bool Checked(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    return c && SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
bool Enabled(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    return c && IsWindowEnabled(c);
}
bool Visible(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    return c && (StyleOf(c) & WS_VISIBLE);
}
int Position(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    // -1 means no such control.
    return c ? static_cast<int>(SendMessageA(c, TBM_GETPOS, 0, 0)) : -1;
}

namespace {
bool IsCombo(HWND c) {
    auto w = LookupWindow(c);
    return w && w->windowClass && FoldAscii(w->windowClass->name) == FoldAscii(WC_COMBOBOXA);
}
}  // namespace

std::vector<std::string> Items(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    std::vector<std::string> out;
    if (!c) return out;
    const bool combo = IsCombo(c);
    // Combo boxes and list boxes use different message numbers for the same requests, so the class
    // decides. An error count is negative and gives an empty result.
    const int n = static_cast<int>(SendMessageA(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        const LRESULT len = SendMessageA(c, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        // An error length counts as 0, so the entry becomes an empty string and the later indexes
        // still match the control's.
        std::string text(static_cast<std::size_t>(len < 0 ? 0 : len) + 1, '\0');
        SendMessageA(c, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.size() - 1);
        out.push_back(std::move(text));
    }
    return out;
}

int Selection(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    if (!c) return -1;
    const LRESULT r = SendMessageA(c, IsCombo(c) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    return r < 0 ? -1 : static_cast<int>(r);
}

std::vector<std::vector<std::string>> Rows(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    std::vector<std::vector<std::string>> out;
    if (!c) return out;
    const int n = static_cast<int>(SendMessageA(c, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        std::vector<std::string> row;
        // Each row has exactly two strings. The buffer is zeroed every time, so a column that is
        // not filled in gives an empty one.
        for (int column = 0; column < 2; ++column) {
            char buffer[256] = {};
            LVITEMA item{};
            item.iSubItem = column;
            item.pszText = buffer;
            item.cchTextMax = sizeof buffer;
            SendMessageA(c, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            row.emplace_back(buffer);
        }
        out.push_back(std::move(row));
    }
    return out;
}

int SelectedRow(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    // The search begins after the given index, so -1 includes row 0. It also returns -1 when
    // nothing is selected.
    return c ? static_cast<int>(SendMessageA(c, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) : -1;
}

namespace {
// Siblings are handled by the loop and children by recursion, which lists parents before their
// children, in the same order FindTreeItem searches.
void Walk(HWND c, LRESULT h, std::vector<std::string>& out) {
    for (; h; h = SendMessageA(c, TVM_GETNEXTITEM, TVGN_NEXT, h)) {
        out.push_back(TreeText(c, h));
        Walk(c, SendMessageA(c, TVM_GETNEXTITEM, TVGN_CHILD, h), out);
    }
}
}  // namespace

std::vector<std::string> TreeTexts(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    std::vector<std::string> out;
    if (c) Walk(c, SendMessageA(c, TVM_GETNEXTITEM, TVGN_ROOT, 0), out);
    return out;
}

std::string TreeSelection(HWND dialog, int id) {
    HWND c = Find(dialog, id);
    if (!c) return {};
    const LRESULT h = SendMessageA(c, TVM_GETNEXTITEM, TVGN_CARET, 0);
    return h ? TreeText(c, h) : std::string();
}

bool Snapshot(HWND dialog, const std::string& pngPath) {
    DialogView* view = CurrentDialogView();
    // Without a view there is nothing to draw the dialog, so the result is false.
    return view && view->Snapshot(dialog, pngPath.c_str());
}

}  // namespace tqwin::driver
