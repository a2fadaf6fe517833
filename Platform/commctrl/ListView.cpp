/*
 * Keeps the columns and rows of a list view in a per-window ListViewState and answers the LVM_
 * messages from it; nothing is drawn here. Handlers that change the contents call
 * NotifyControlChanged afterwards. State bits of existing rows take one path: SetState settles
 * single selection and the row number -1, and SetRowState stores the bits and sends
 * LVN_ITEMCHANGED to the parent. The parent's handler runs inside that call and may send messages
 * back, so code after it must not trust old references to rows.
 */
#include <algorithm>
#include <cstring>

#include "Platform/commctrl/CommonControls.h"

namespace tqwin {
namespace {

// texts[0] is the item's own text and texts[i] that of sub-item i. The vector may be shorter than
// the number of columns; reading past its end gives an empty text.
struct Row {
    std::vector<std::string> texts;
    LPARAM data = 0;
    UINT state = 0;
};
// order is emptied whenever a column is added or removed, since its indexes would no longer fit,
// and is filled again when an order message next needs it.
struct ListViewState : ControlState {
    std::vector<std::pair<std::string, int>> columns;  // caption, width
    std::vector<int> order;  // display order of the columns (empty: index order)
    std::vector<Row> rows;
    DWORD extended = 0;
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

void CopyText(const std::string& text, LPSTR out, int size) {
    if (!out || size <= 0) return;
    // One byte is kept for the terminator: "Column" into a buffer of 4 gives "Col".
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Sets the state bits of one row and tells the owner when they changed.
void SetRowState(HWND window, ListViewState& s, int row, UINT state, UINT mask) {
    // Checked on each call because the loops in SetState go on after a parent's handler has run,
    // and that handler may have deleted rows.
    if (row < 0 || row >= static_cast<int>(s.rows.size())) return;
    const UINT old = s.rows[row].state;
    // mask picks the bits to touch and state gives their new values: old 3 with mask 2 and state 0
    // ends as 1.
    const UINT now = (old & ~mask) | (state & mask);
    // Setting what is already set tells no one, so a parent that repeats the same state from its
    // handler does not loop.
    if (now == old) return;
    // Stored before the parent is told, so that a handler asking for the state gets the new one.
    s.rows[row].state = now;
    NotifyControlChanged(window);
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = s.rows[row].data;
    NotifyParent(window, nm.hdr, LVN_ITEMCHANGED);
}

// Row -1 stands for all rows. In a single-selection list the other rows lose their selection, and
// their focus too if the mask covers it, before the wanted row gains its own: moving from row 2 to
// row 5 reports row 2 first.
void SetState(HWND window, ListViewState& s, int row, UINT state, UINT mask) {
    // A single selection drops the others first.
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (StyleOf(window) & LVS_SINGLESEL))
        for (int i = 0; i < static_cast<int>(s.rows.size()); ++i)
            if (i != row) SetRowState(window, s, i, 0, LVIS_SELECTED | (mask & LVIS_FOCUSED));
    if (row == -1) {
        for (int i = 0; i < static_cast<int>(s.rows.size()); ++i) SetRowState(window, s, i, state, mask);
    } else {
        SetRowState(window, s, row, state, mask);
    }
}

}  // namespace

LRESULT ListViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& s = StateOf<ListViewState>(window);
    const int count = static_cast<int>(s.rows.size());
    switch (message) {
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = s.extended;
        // A mask of 0 replaces the whole extended style; otherwise bits outside the mask keep
        // their value.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        s.extended = (s.extended & ~mask) | (static_cast<DWORD>(lParam) & mask);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s.extended;
    case LVM_INSERTCOLUMNA: {
        const auto* c = reinterpret_cast<const LVCOLUMNA*>(lParam);
        if (!c) return -1;
        // The position is clamped, so an index past the end appends the column. Without LVCF_WIDTH
        // it starts 50 wide.
        const int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(s.columns.size()));
        s.columns.insert(s.columns.begin() + at, {(c->mask & LVCF_TEXT) && c->pszText ? c->pszText : "",
                                                  (c->mask & LVCF_WIDTH) ? c->cx : 50});
        s.order.clear();
        NotifyControlChanged(window);
        return at;
    }
    case LVM_GETCOLUMNA:
    case LVM_SETCOLUMNA: {
        auto* c = reinterpret_cast<LVCOLUMNA*>(lParam);
        // wParam is unsigned, so a negative index arrives as a huge number and fails this test as
        // well.
        if (!c || wParam >= s.columns.size()) return FALSE;
        auto& column = s.columns[wParam];
        if (message == LVM_GETCOLUMNA) {
            if (c->mask & LVCF_TEXT) CopyText(column.first, c->pszText, c->cchTextMax);
            if (c->mask & LVCF_WIDTH) c->cx = column.second;
            if (c->mask & LVCF_SUBITEM) c->iSubItem = static_cast<int>(wParam);
        } else {
            if ((c->mask & LVCF_TEXT) && c->pszText) column.first = c->pszText;
            if (c->mask & LVCF_WIDTH) column.second = c->cx;
            NotifyControlChanged(window);
        }
        return TRUE;
    }
    case LVM_DELETECOLUMN: {
        if (wParam >= s.columns.size()) return FALSE;
        s.columns.erase(s.columns.begin() + static_cast<std::ptrdiff_t>(wParam));
        s.order.clear();
        NotifyControlChanged(window);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: return wParam < s.columns.size() ? s.columns[wParam].second : 0;
    case LVM_SETCOLUMNWIDTH:
        if (wParam >= s.columns.size()) return FALSE;
        // The width is the low word read as a signed 16-bit number; a negative one such as -1
        // becomes 0.
        s.columns[wParam].second = std::max(0, static_cast<int>(static_cast<short>(LOWORD(lParam))));
        NotifyControlChanged(window);
        return TRUE;
    case LVM_GETCOLUMNORDERARRAY:
    case LVM_SETCOLUMNORDERARRAY: {
        // The display order of the columns (by default their index order).
        auto* order = reinterpret_cast<int*>(lParam);
        const std::size_t n = s.columns.size();
        // wParam is the length of the caller's array and must equal the number of columns, since
        // exactly that many entries are read or written below.
        if (!order || wParam != n) return FALSE;
        // No order is held for the present columns, so index order is the starting point: 0, 1, 2
        // for three columns.
        if (s.order.size() != n) {
            s.order.resize(n);
            for (std::size_t i = 0; i < n; ++i) s.order[i] = static_cast<int>(i);
        }
        if (message == LVM_GETCOLUMNORDERARRAY) {
            std::copy(s.order.begin(), s.order.end(), order);
            return TRUE;
        }
        // Sorted, a valid order reads 0, 1, 2 and so on: {2, 0, 1} passes, {0, 0, 2} fails at its
        // second place. The test is made on copies, so a refused request leaves the old order in
        // force.
        std::vector<int> wanted(order, order + n), sorted = wanted;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < n; ++i)
            if (sorted[i] != static_cast<int>(i)) return FALSE;  // not a permutation
        s.order = std::move(wanted);
        NotifyControlChanged(window);
        return TRUE;
    }
    case LVM_INSERTITEMA: {
        const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        if (!item || item->iSubItem != 0) return -1;
        Row row;
        // At least one text, so that texts[0] exists even before any column is inserted.
        row.texts.resize(std::max<std::size_t>(1, s.columns.size()));
        if ((item->mask & LVIF_TEXT) && item->pszText) row.texts[0] = item->pszText;
        if (item->mask & LVIF_PARAM) row.data = item->lParam;
        // Clamped like the column position: item 99 in a list of three rows is inserted at 3, and
        // that real index is the answer.
        const int at = std::clamp(item->iItem, 0, count);
        s.rows.insert(s.rows.begin() + at, std::move(row));
        NotifyControlChanged(window);
        // The state is applied only once the row is in the list, so that single selection and the
        // notification work as for a later change.
        if ((item->mask & LVIF_STATE) && item->state) SetState(window, s, at, item->state, item->stateMask);
        return at;
    }
    case LVM_SETITEMA:
    case LVM_SETITEMTEXTA: {
        const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        // LVM_SETITEMA names the row in the structure, LVM_SETITEMTEXTA in wParam; the sub-item is
        // in the structure for both.
        const int row = message == LVM_SETITEMA ? (item ? item->iItem : -1) : static_cast<int>(wParam);
        if (!item || row < 0 || row >= count || item->iSubItem < 0) return FALSE;
        Row& r = s.rows[row];
        if (message == LVM_SETITEMTEXTA || (item->mask & LVIF_TEXT)) {
            // Grows just far enough: setting sub-item 3 of a row with one text makes four, with 1
            // and 2 left empty.
            if (static_cast<std::size_t>(item->iSubItem) >= r.texts.size()) r.texts.resize(item->iSubItem + 1);
            r.texts[item->iSubItem] = item->pszText ? item->pszText : "";
        }
        if (message == LVM_SETITEMA && (item->mask & LVIF_PARAM)) r.data = item->lParam;
        NotifyControlChanged(window);
        // Done last, because the parent's handler may add or delete rows, after which r could
        // refer to freed memory.
        if (message == LVM_SETITEMA && (item->mask & LVIF_STATE)) SetState(window, s, row, item->state, item->stateMask);
        return TRUE;
    }
    case LVM_GETITEMA:
    case LVM_GETITEMTEXTA: {
        auto* item = reinterpret_cast<LVITEMA*>(lParam);
        const int row = message == LVM_GETITEMA ? (item ? item->iItem : -1) : static_cast<int>(wParam);
        if (!item || row < 0 || row >= count || item->iSubItem < 0) return FALSE;
        const Row& r = s.rows[row];
        // A sub-item that was never given a text reads as empty; it is not an error.
        const std::string text =
            static_cast<std::size_t>(item->iSubItem) < r.texts.size() ? r.texts[item->iSubItem] : std::string();
        if (message == LVM_GETITEMTEXTA || (item->mask & LVIF_TEXT)) CopyText(text, item->pszText, item->cchTextMax);
        // The answer is the length of what now stands in the caller's buffer, which may be less
        // than the stored text.
        if (message == LVM_GETITEMTEXTA) return static_cast<LRESULT>(std::strlen(item->pszText ? item->pszText : ""));
        if (item->mask & LVIF_PARAM) item->lParam = r.data;
        if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
        return TRUE;
    }
    case LVM_SETITEMSTATE: {
        const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
        // A wParam of -1 passes this test on purpose of SetState, which applies the change to all
        // rows.
        if (!item || (static_cast<int>(wParam) >= count)) return FALSE;
        SetState(window, s, static_cast<int>(wParam), item->state, item->stateMask);
        return TRUE;
    }
    case LVM_GETNEXTITEM: {
        // The search starts after the given row, so -1 begins at row 0. Passing each answer back
        // in walks through the selected rows until -1 ends the walk. Without LVNI_SELECTED the
        // next row is taken as it is.
        const int start = static_cast<int>(wParam);
        for (int i = start + 1; i < count; ++i)
            if (!(lParam & LVNI_SELECTED) || (s.rows[i].state & LVIS_SELECTED)) return i;
        return -1;
    }
    case LVM_GETITEMCOUNT: return count;
    case LVM_DELETEITEM:
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count) return FALSE;
        // The selection of a deleted row goes with it: no other row is selected instead and no
        // LVN_ITEMCHANGED is sent.
        s.rows.erase(s.rows.begin() + static_cast<int>(wParam));
        NotifyControlChanged(window);
        return TRUE;
    case LVM_DELETEALLITEMS:
        s.rows.clear();
        NotifyControlChanged(window);
        return TRUE;
    case LVM_ENSUREVISIBLE: return TRUE;
    case WM_KEYDOWN: {
        if (count == 0) return 0;
        // The last selected row counts as the current one. With none it stays -1, and both Up and
        // Down then lead to row 0.
        int current = -1;
        for (int i = 0; i < count; ++i)
            if (s.rows[i].state & LVIS_SELECTED) current = i;
        int next = current;
        if (wParam == VK_UP) next = std::max(0, current - 1);
        if (wParam == VK_DOWN) next = std::min(count - 1, current + 1);
        if (wParam == VK_HOME) next = 0;
        if (wParam == VK_END) next = count - 1;
        // At either end next equals current, so a key that cannot move sends nothing.
        if (next != current && next >= 0) SetState(window, s, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    // s refers to a destroyed state after this call, so nothing may use it any more.
    case WM_NCDESTROY: ForgetState(window); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace tqwin
