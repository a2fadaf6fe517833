/*
 * Gives static, edit, combo box and list box windows their behaviour and holds the table of
 * per-window control states. The two list controls first offer each message to HandleListMessage,
 * which serves both from one ListState; what it leaves unhandled comes back to them for keys and
 * default treatment. In these two, a change made by message is announced through
 * NotifyControlChanged, while a move by key can also notify the parent. State goes away through
 * ForgetState when the window is destroyed.
 */
#include <algorithm>
#include <cstring>

#include "Platform/commctrl/CommonControls.h"

namespace tqwin {

// Allocated once and not freed, so a window destroyed during static destruction still finds a live
// mutex. The map below is kept in the same way.
std::mutex& ControlLock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}

// To be used with ControlLock held. The states are deleted through their base type, so the
// destructor of ControlState has to be virtual.
std::map<HWND, std::unique_ptr<ControlState>>& ControlStates() {
    static auto& states = *new std::map<HWND, std::unique_ptr<ControlState>>;
    return states;
}

void ForgetState(HWND window) {
    // Declared before the guard and therefore destroyed after it: the state's destructor runs with
    // the lock already released and cannot deadlock on it.
    std::unique_ptr<ControlState> gone;
    std::lock_guard guard(ControlLock());
    auto it = ControlStates().find(window);
    if (it == ControlStates().end()) return;
    gone = std::move(it->second);
    ControlStates().erase(it);
}

// Sends the WM_COMMAND form: control id in the low word, code in the high word. The call returns
// only after the parent has handled it, so the control's own state must be up to date beforehand.
void NotifyParent(HWND control, int code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(control));
}

// Sends the WM_NOTIFY form. header is usually the first member of a larger structure that the
// caller has filled, such as NMLISTVIEW, and the receiver casts its address back to that. Without
// a parent the answer is 0.
LRESULT NotifyParent(HWND control, NMHDR& header, UINT code) {
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header.code = code;
    HWND parent = GetParent(control);
    return parent ? SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) : 0;
}

namespace {

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

// The handle is borrowed: nothing here deletes it, and STM_SETIMAGE returns the previous one to
// the sender.
struct ImageState : ControlState {
    HANDLE image = nullptr;
};

}  // namespace

LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case STM_SETIMAGE: {
        auto& s = StateOf<ImageState>(window);
        HANDLE old = s.image;
        s.image = reinterpret_cast<HANDLE>(lParam);
        // A bitmap control takes its bitmap's size (and its edge), unless told to keep its own.
        const DWORD style = StyleOf(window);
        BITMAP bm{};
        // GetObjectA returns the full size of BITMAP only for a bitmap handle, so any other handle
        // leaves the control's size alone.
        if ((style & SS_TYPEMASK) == SS_BITMAP && wParam == IMAGE_BITMAP && !(style & (SS_REALSIZECONTROL | SS_CENTERIMAGE)) &&
            s.image && GetObjectA(s.image, sizeof bm, &bm) == sizeof bm) {
            // A bitmap of 32 by 20 makes a sunken control 34 by 22 and a flat one 32 by 20.
            const int edge = (style & SS_SUNKEN) ? 2 : 0;
            SetWindowPos(window, nullptr, 0, 0, bm.bmWidth + edge, bm.bmHeight + edge,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        NotifyControlChanged(window);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(StateOf<ImageState>(window).image);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcA(window, message, wParam, lParam);
        NotifyControlChanged(window);
        return r;
    }
    case WM_NCDESTROY: ForgetState(window); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The content is the window text itself, with no caret or selection kept: typing adds at the end,
// Backspace removes from the end, and EM_SETSEL, EM_LIMITTEXT and EM_UNDO are accepted without
// effect.
LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT: {
        // Setting the text notifies as typing does.
        const LRESULT r = DefWindowProcA(window, message, wParam, lParam);
        NotifyControlChanged(window);
        NotifyParent(window, EN_UPDATE);
        NotifyParent(window, EN_CHANGE);
        return r;
    }
    case WM_CHAR: {
        if (StyleOf(window) & ES_READONLY) return 0;
        // The buffer bounds what typing can produce: a character is added only while it and the
        // terminator fit, so at most 1023 bytes.
        char text[1024];
        int n = GetWindowTextA(window, text, sizeof text);
        if (wParam == VK_BACK) {
            if (n > 0) text[--n] = 0;
        } else if (wParam >= 0x20 && n + 1 < static_cast<int>(sizeof text)) {
            text[n++] = static_cast<char>(wParam);
            text[n] = 0;
        } else {
            // Control characters such as Enter and Tab, and typing into a full buffer, change
            // nothing and so notify no one.
            return 0;
        }
        // This comes back as WM_SETTEXT above, which sends EN_UPDATE and EN_CHANGE; sending them
        // here too would report each key twice.
        SetWindowTextA(window, text);
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS: NotifyParent(window, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(window, EN_KILLFOCUS); return 0;
    case EM_SETSEL:
    case EM_LIMITTEXT:
    case EM_UNDO: return 0;
    case EM_SETREADONLY: {
        const DWORD style = StyleOf(window);
        // WM_CHAR reads the style at each key, so the new setting holds from the next character
        // on.
        SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
        return TRUE;
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Serves the messages that list boxes and combo boxes share. combo chooses the error code, the
// sort style and whether the ids need translating. The result counts only when handled comes back
// true; otherwise the caller goes on with the message itself.
LRESULT HandleListMessage(HWND window, ListState& list, UINT message, WPARAM wParam, LPARAM lParam, bool combo,
                          bool& handled) {
    handled = true;
    const int count = static_cast<int>(list.items.size());
    const LRESULT err = combo ? CB_ERR : LB_ERR;
    // The cast turns a WPARAM of -1 into a negative int, which the lower bound then refuses.
    const auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < count; };
    const char* text = reinterpret_cast<const char*>(lParam);
    // Only an owner-drawn list box without LBS_HASSTRINGS holds no strings. For such a list lParam
    // is the item's data, and must not be read as a text.
    const bool strings = combo ? true : (StyleOf(window) & (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS)) != LBS_OWNERDRAWFIXED;
    auto changed = [&](LRESULT r) {
        NotifyControlChanged(window);
        return r;
    };
    // The two message families map one to one; the list-box ids are translated first.
    UINT m = message;
    if (!combo) {
        switch (message) {
        case LB_ADDSTRING: m = CB_ADDSTRING; break;
        case LB_INSERTSTRING: m = CB_INSERTSTRING; break;
        case LB_DELETESTRING: m = CB_DELETESTRING; break;
        case LB_RESETCONTENT: m = CB_RESETCONTENT; break;
        case LB_SETCURSEL: m = CB_SETCURSEL; break;
        case LB_GETCURSEL: m = CB_GETCURSEL; break;
        case LB_GETTEXT: m = CB_GETLBTEXT; break;
        case LB_GETTEXTLEN: m = CB_GETLBTEXTLEN; break;
        case LB_GETCOUNT: m = CB_GETCOUNT; break;
        case LB_GETITEMDATA: m = CB_GETITEMDATA; break;
        case LB_SETITEMDATA: m = CB_SETITEMDATA; break;
        case LB_GETITEMHEIGHT: return list.itemHeight;
        case LB_SETITEMHEIGHT:
            if (lParam > 0 && lParam < 256) list.itemHeight = static_cast<int>(lParam);
            return 0;
        // Item i spans i * itemHeight to (i + 1) * itemHeight, with no scroll offset: at a height
        // of 12, item 2 runs from 24 to 36 over the full client width.
        case LB_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!rect || !valid(wParam)) return LB_ERR;
            RECT client{};
            GetClientRect(window, &client);
            *rect = RECT{0, static_cast<LONG>(wParam) * list.itemHeight, client.right,
                         static_cast<LONG>(wParam + 1) * list.itemHeight};
            return 1;
        }
        // Returning here also keeps a CB_ message sent to a list box from reaching the shared
        // switch below.
        default: handled = false; return 0;
        }
    }
    switch (m) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        ListItem item;
        if (strings && text)
            item.text = text;
        else
            item.data = lParam;
        // An index below 0 or past the end appends the item.
        int at = m == CB_ADDSTRING || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) > count
                     ? count
                     : static_cast<int>(wParam);
        // A sorted list places an added string after the ones that do not come after it.
        const bool sorted = StyleOf(window) & (combo ? CBS_SORT : LBS_SORT);
        // Only an added string is sorted in; CB_INSERTSTRING puts its string where it is told. The
        // search relies on the items being in order already.
        if (m == CB_ADDSTRING && sorted && strings) {
            const auto fold = [](const std::string& a) {
                std::string f = a;
                // Only a to z are raised to capitals, so case does not affect the order: "b" added
                // to A, B, C lands at index 2, after its equal.
                for (char& c : f) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
                return f;
            };
            const std::string key = fold(item.text);
            at = static_cast<int>(std::upper_bound(list.items.begin(), list.items.end(), key,
                                                   [&](const std::string& k, const ListItem& i) { return k < fold(i.text); }) -
                                  list.items.begin());
        }
        list.items.insert(list.items.begin() + at, std::move(item));
        // The selection stays with its item: inserting at 1 while item 2 is selected makes it 3.
        // With no selection, -1 is below any position and stays.
        if (list.selected >= at) ++list.selected;
        return changed(at);
    }
    case CB_DELETESTRING:
        if (!valid(wParam)) return err;
        list.items.erase(list.items.begin() + static_cast<int>(wParam));
        // Deleting the selected item leaves nothing selected; deleting one before it moves the
        // index down with its item. The answer is the number of items left.
        if (list.selected == static_cast<int>(wParam))
            list.selected = -1;
        else if (list.selected > static_cast<int>(wParam))
            --list.selected;
        return changed(count - 1);
    case CB_RESETCONTENT:
        list.items.clear();
        list.selected = -1;
        // CB_ERR is -1, so both kinds of control answer 0.
        return changed(combo ? CB_ERR + 1 : 0);
    case CB_SETCURSEL:
        // An invalid index, usually -1, clears the selection. The answer is the error code even
        // though the request was carried out.
        if (!valid(wParam)) {
            list.selected = -1;
            changed(0);
            return err;
        }
        list.selected = static_cast<int>(wParam);
        // A combo box shows its choice as window text. The parent gets no CBN_SELCHANGE for a
        // selection made by message; only the key handling in ComboBoxProcedure sends that.
        if (combo) SetWindowTextA(window, list.items[list.selected].text.c_str());
        return changed(list.selected);
    case CB_GETCURSEL: return list.selected >= 0 ? list.selected : err;
    case CB_GETCOUNT: return count;
    case CB_GETLBTEXT:
        if (!valid(wParam) || !lParam) return err;
        // No buffer size comes with this message, so the caller must provide room for the length
        // that CB_GETLBTEXTLEN gives plus 1 for the terminator.
        std::memcpy(reinterpret_cast<char*>(lParam), list.items[wParam].text.c_str(), list.items[wParam].text.size() + 1);
        return static_cast<LRESULT>(list.items[wParam].text.size());
    case CB_GETLBTEXTLEN: return valid(wParam) ? static_cast<LRESULT>(list.items[wParam].text.size()) : err;
    case CB_GETITEMDATA: return valid(wParam) ? list.items[wParam].data : err;
    case CB_SETITEMDATA:
        if (!valid(wParam)) return err;
        list.items[wParam].data = lParam;
        return TRUE;
    case CB_FINDSTRINGEXACT: {
        if (!text) return err;
        // Starts after item wParam and then wraps round to the top, so with -1 the first pass
        // already covers the whole list. The comparison is exact, case included.
        for (int i = std::max(0, static_cast<int>(wParam) + 1); i < count; ++i)
            if (list.items[i].text == text) return i;
        for (int i = 0; i < count; ++i)
            if (list.items[i].text == text) return i;
        return err;
    }
    default: handled = false; return 0;
    }
}

namespace {

struct ComboState : ListState {};
struct ListBoxState : ListState {};

// Moves the selection of a list by a key, as the control does: FALSE when the key is no move.
bool MoveByKey(ListState& list, WPARAM key) {
    // With nothing selected the index is -1, so Up and Down both lead to item 0.
    const int count = static_cast<int>(list.items.size());
    if (count == 0) return false;
    int next = list.selected;
    switch (key) {
    case VK_UP:
    case VK_LEFT: next = std::max(0, list.selected - 1); break;
    case VK_DOWN:
    case VK_RIGHT: next = std::min(count - 1, list.selected + 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    default: return false;
    }
    // A key that runs into an end still counts as a move and returns true, which is why callers
    // compare the selection before and after.
    if (next == list.selected) return true;
    list.selected = next;
    return true;
}

}  // namespace

LRESULT ComboBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& s = StateOf<ComboState>(window);
    bool handled = false;
    const LRESULT r = HandleListMessage(window, s, message, wParam, lParam, true, handled);
    if (handled) return r;
    switch (message) {
    case WM_KEYDOWN: {
        const int before = s.selected;
        if (MoveByKey(s, wParam) && s.selected != before) {
            // The text is set before the parent is told, so a CBN_SELCHANGE handler that reads it
            // gets the new choice.
            SetWindowTextA(window, s.items[s.selected].text.c_str());
            NotifyControlChanged(window);
            NotifyParent(window, CBN_SELCHANGE);
            NotifyParent(window, CBN_SELENDOK);
        }
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_NCDESTROY: ForgetState(window); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT ListBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& s = StateOf<ListBoxState>(window);
    bool handled = false;
    const LRESULT r = HandleListMessage(window, s, message, wParam, lParam, false, handled);
    if (handled) return r;
    const DWORD style = StyleOf(window);
    switch (message) {
    case WM_KEYDOWN: {
        // With LBS_WANTKEYBOARDINPUT the owner decides: -2 handled, -1 the list's own move.
        if (style & LBS_WANTKEYBOARDINPUT) {
            HWND parent = GetParent(window);
            // The key is in the low word and the selected item in the high word, with 0 standing
            // in for no selection. Without a parent the list makes its own move.
            const LRESULT answer =
                parent ? SendMessageA(parent, WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(wParam), static_cast<WORD>(s.selected < 0 ? 0 : s.selected)),
                                      reinterpret_cast<LPARAM>(window))
                       : -1;
            if (answer == -2) return 0;
            if (answer >= 0) {
                // An answer of 0 or more is the index to select, and one past the end keeps the
                // present selection. The number of items is read only now, because the owner may
                // have changed the list while answering.
                s.selected = static_cast<int>(answer) < static_cast<int>(s.items.size()) ? static_cast<int>(answer) : s.selected;
                NotifyControlChanged(window);
                if (style & LBS_NOTIFY) NotifyParent(window, LBN_SELCHANGE);
                return 0;
            }
        }
        // Reached without the style, or when the owner answered -1. Unlike the combo box, a list
        // box tells its parent only if it has LBS_NOTIFY.
        const int before = s.selected;
        if (MoveByKey(s, wParam) && s.selected != before) {
            NotifyControlChanged(window);
            if (style & LBS_NOTIFY) NotifyParent(window, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_CHAR:
        // Characters select nothing by themselves: they are passed to the owner if it asked for
        // them, and its answer is not used.
        if (style & LBS_WANTKEYBOARDINPUT) {
            if (HWND parent = GetParent(window))
                SendMessageA(parent, WM_CHARTOITEM, MAKEWPARAM(static_cast<WORD>(wParam), static_cast<WORD>(s.selected < 0 ? 0 : s.selected)),
                             reinterpret_cast<LPARAM>(window));
        }
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // The reference s is dead after this call, so the procedure returns at once.
    case WM_NCDESTROY: ForgetState(window); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace tqwin
