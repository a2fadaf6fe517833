/*
 * Models a tree control without drawing it: items live in one vector, and a map from parent handle
 * to child handles holds the hierarchy and its order. The window procedure edits or reads that
 * state for each message, and both TVM_SELECTITEM and the arrow keys move the caret through
 * Select, which asks the parent first and tells it afterwards. Check boxes flip by Space or
 * ClickTreeCheckBox, again after a notification. A parent may change the tree while it handles a
 * notification, so items are looked up again once it returns.
 */
#include <algorithm>
#include <cstring>

#include "Platform/commctrl/CommonControls.h"

namespace tqwin {
namespace {

struct Node {
    std::size_t parent = 0;  // 0: the root
    std::string text;
    LPARAM data = 0;
    UINT state = 0;
    // Deletion of a single item clears this flag and leaves the node in place: handles are
    // positions in the vector, so removing an element would renumber the items after it.
    bool alive = true;
};
// Item handles are 1 + the node's index; children are kept in their display order.
struct TreeViewState : ControlState {
    std::vector<Node> nodes;
    std::map<std::size_t, std::vector<std::size_t>> children;  // parent handle -> child handles
    // Handle of the selected item, 0 for none. TVIS_SELECTED is worked out from it when an item is
    // reported and is masked out of Node::state on insert and set.
    std::size_t caret = 0;
};

HTREEITEM HandleOf(std::size_t h) { return reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(h)); }
std::size_t IndexOf(HTREEITEM item) { return static_cast<std::size_t>(reinterpret_cast<ULONG_PTR>(item)); }

// Gives null for 0, for deleted items and for handles past the end, which covers special values
// such as TVI_ROOT. The pointer leads into the vector, so an insertion may invalidate it.
Node* Find(TreeViewState& s, std::size_t h) {
    if (h == 0 || h > s.nodes.size() || !s.nodes[h - 1].alive) return nullptr;
    return &s.nodes[h - 1];
}

// Does not check the handle: h must be 0 or lie within the vector. The text is left out, so an
// owner that wants it has to send TVM_GETITEMA.
void FillItem(TreeViewState& s, std::size_t h, TVITEMA& out) {
    out.hItem = HandleOf(h);
    if (!h) return;
    const Node& n = s.nodes[h - 1];
    out.lParam = n.data;
    out.state = n.state | (h == s.caret ? TVIS_SELECTED : 0);
    out.pszText = nullptr;
}

void Delete(TreeViewState& s, std::size_t h) {
    for (std::size_t c : s.children[h]) Delete(s, c);
    s.children.erase(h);
    if (Node* n = Find(s, h)) {
        n->alive = false;
        auto& siblings = s.children[n->parent];
        siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    }
    if (s.caret == h) s.caret = 0;
}

// The items in display order (every item counts as expanded).
void Flatten(TreeViewState& s, std::size_t parent, std::vector<std::size_t>& out) {
    for (std::size_t c : s.children[parent]) {
        out.push_back(c);
        Flatten(s, c, out);
    }
}

// The caret moves after TVN_SELCHANGINGA allowed it; FALSE when the owner refused.
BOOL Select(HWND window, TreeViewState& s, std::size_t h, UINT action) {
    if (h && !Find(s, h)) return FALSE;
    // Selecting the current caret item again succeeds without any notification.
    if (h == s.caret) return TRUE;
    NMTREEVIEWA nm{};
    nm.action = action;
    FillItem(s, s.caret, nm.itemOld);
    FillItem(s, h, nm.itemNew);
    if (NotifyParent(window, nm.hdr, TVN_SELCHANGINGA)) return FALSE;
    // The owner may have deleted the item while it handled TVN_SELCHANGINGA; the caret then
    // becomes 0.
    s.caret = Find(s, h) ? h : 0;
    NotifyControlChanged(window);
    NMTREEVIEWA done{};
    done.action = action;
    // Filled after the caret has moved, so itemNew now carries TVIS_SELECTED, which it lacked in
    // TVN_SELCHANGINGA. itemOld stays zeroed here.
    FillItem(s, s.caret, done.itemNew);
    NotifyParent(window, done.hdr, TVN_SELCHANGEDA);
    return TRUE;
}

bool HasCheckBoxes(HWND window) { return (GetWindowLongPtrA(window, GWL_STYLE) & TVS_CHECKBOXES) != 0; }

// The check box flips between state images 1 and 2.
void ToggleCheck(HWND window, Node& n) {
    // The image number sits in bits 12 to 15: state 0x1000 is image 1 and turns into 0x2000. An
    // item with image 0 also goes to 2.
    const UINT image = (n.state & TVIS_STATEIMAGEMASK) >> 12;
    n.state = (n.state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
    NotifyControlChanged(window);
}

}  // namespace

bool ClickTreeCheckBox(HWND tree, HTREEITEM item) {
    if (!IsWindow(tree) || !HasCheckBoxes(tree) || !Find(StateOf<TreeViewState>(tree), IndexOf(item))) return false;
    NMHDR click{};
    NotifyParent(tree, click, NM_CLICK);
    // The parent may have changed the tree meanwhile.
    if (Node* n = Find(StateOf<TreeViewState>(tree), IndexOf(item))) ToggleCheck(tree, *n);
    return true;
}

LRESULT TreeViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& s = StateOf<TreeViewState>(window);
    switch (message) {
    case TVM_INSERTITEMA: {
        const auto* insert = reinterpret_cast<const TVINSERTSTRUCTA*>(lParam);
        if (!insert) return 0;
        const std::size_t parent =
            insert->hParent == TVI_ROOT || !insert->hParent ? 0 : IndexOf(insert->hParent);
        if (parent && !Find(s, parent)) return 0;
        Node n;
        n.parent = parent;
        if ((insert->item.mask & TVIF_TEXT) && insert->item.pszText) n.text = insert->item.pszText;
        if (insert->item.mask & TVIF_PARAM) n.data = insert->item.lParam;
        // Set before the caller's state is merged, so an item starts unchecked unless stateMask
        // covers the image bits.
        if (HasCheckBoxes(window)) n.state = INDEXTOSTATEIMAGEMASK(1);
        if (insert->item.mask & TVIF_STATE)
            n.state = (n.state & ~insert->item.stateMask) | (insert->item.state & insert->item.stateMask & ~TVIS_SELECTED);
        s.nodes.push_back(std::move(n));
        const std::size_t h = s.nodes.size();
        auto& siblings = s.children[parent];
        if (insert->hInsertAfter == TVI_FIRST) {
            siblings.insert(siblings.begin(), h);
        } else {
            // With siblings 1 and 3, inserting item 4 after 1 gives 1, 4, 3. TVI_LAST, null and
            // handles that are not among these siblings are not found, so the item goes to the
            // end.
            auto after = std::find(siblings.begin(), siblings.end(), IndexOf(insert->hInsertAfter));
            siblings.insert(after == siblings.end() ? siblings.end() : after + 1, h);
        }
        NotifyControlChanged(window);
        return reinterpret_cast<LRESULT>(HandleOf(h));
    }
    case TVM_DELETEITEM: {
        const auto item = reinterpret_cast<HTREEITEM>(lParam);
        if (item == TVI_ROOT || !item) {
            // The nodes themselves go here, so numbering starts again at 1 and handles from before
            // must not be kept.
            s.nodes.clear();
            s.children.clear();
            s.caret = 0;
        } else {
            if (!Find(s, IndexOf(item))) return FALSE;
            Delete(s, IndexOf(item));
        }
        NotifyControlChanged(window);
        return TRUE;
    }
    case TVM_SELECTITEM:
        if (wParam != TVGN_CARET) return FALSE;
        return Select(window, s, IndexOf(reinterpret_cast<HTREEITEM>(lParam)), TVC_UNKNOWN);
    case TVM_GETNEXTITEM: {
        const std::size_t h = IndexOf(reinterpret_cast<HTREEITEM>(lParam));
        switch (wParam) {
        case TVGN_ROOT: return s.children[0].empty() ? 0 : static_cast<LRESULT>(s.children[0].front());
        case TVGN_CARET: return static_cast<LRESULT>(s.caret);
        case TVGN_CHILD: {
            if (!Find(s, h)) return 0;
            auto& c = s.children[h];
            return c.empty() ? 0 : static_cast<LRESULT>(c.front());
        }
        // A top-level item has parent 0, so it gives the same answer as an unknown handle.
        case TVGN_PARENT: return Find(s, h) ? static_cast<LRESULT>(s.nodes[h - 1].parent) : 0;
        case TVGN_NEXT: {
            if (!Find(s, h)) return 0;
            auto& siblings = s.children[s.nodes[h - 1].parent];
            auto it = std::find(siblings.begin(), siblings.end(), h);
            return it == siblings.end() || it + 1 == siblings.end() ? 0 : static_cast<LRESULT>(*(it + 1));
        }
        default: return 0;
        }
    }
    case TVM_GETITEMA: {
        auto* item = reinterpret_cast<TVITEMA*>(lParam);
        Node* n = item ? Find(s, IndexOf(item->hItem)) : nullptr;
        if (!n) return FALSE;
        if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
            // Leaves room for the terminator: with cchTextMax 4, "Hello" comes back as "Hel". The
            // copy is cut by bytes.
            const std::size_t len = std::min(n->text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
            std::memcpy(item->pszText, n->text.data(), len);
            item->pszText[len] = 0;
        }
        if (item->mask & TVIF_PARAM) item->lParam = n->data;
        if (item->mask & TVIF_STATE) item->state = n->state | (IndexOf(item->hItem) == s.caret ? TVIS_SELECTED : 0);
        return TRUE;
    }
    case TVM_SETITEMA: {
        const auto* item = reinterpret_cast<const TVITEMA*>(lParam);
        Node* n = item ? Find(s, IndexOf(item->hItem)) : nullptr;
        if (!n) return FALSE;
        if ((item->mask & TVIF_TEXT) && item->pszText) n->text = item->pszText;
        if (item->mask & TVIF_PARAM) n->data = item->lParam;
        if (item->mask & TVIF_STATE) n->state = (n->state & ~item->stateMask) | (item->state & item->stateMask & ~TVIS_SELECTED);
        NotifyControlChanged(window);
        return TRUE;
    }
    case TVM_GETCOUNT: {
        LRESULT n = 0;
        // Deleted nodes stay in the vector, so its size would count too many.
        for (const Node& node : s.nodes) n += node.alive ? 1 : 0;
        return n;
    }
    case TVM_EXPAND: return TRUE;
    case WM_KEYDOWN: {
        if (wParam == VK_SPACE && HasCheckBoxes(window)) {
            NMTVKEYDOWN key{};
            key.wVKey = VK_SPACE;
            NotifyParent(window, key.hdr, TVN_KEYDOWN);
            // The caret and its item are read after the notification, as the handler may have
            // moved or deleted them.
            if (Node* n = Find(StateOf<TreeViewState>(window), s.caret)) ToggleCheck(window, *n);
            return 0;
        }
        std::vector<std::size_t> order;
        Flatten(s, 0, order);
        if (order.empty()) return 0;
        auto it = std::find(order.begin(), order.end(), s.caret);
        // For display order 1, 3, 2 with the caret on 3, at is 1, so Up goes to 1 and Down to 2.
        // With no caret at is 0, and Down then picks the first item rather than the second. Up on
        // the first item or Down on the last returns without a notification.
        std::size_t at = it == order.end() ? 0 : static_cast<std::size_t>(it - order.begin());
        if (wParam == VK_UP && at > 0) --at;
        else if (wParam == VK_DOWN && at + 1 < order.size()) at += it == order.end() ? 0 : 1;
        else if (wParam == VK_HOME) at = 0;
        else if (wParam == VK_END) at = order.size() - 1;
        else if (it != order.end()) return 0;
        Select(window, s, order[at], TVC_BYKEYBOARD);
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_NCDESTROY: ForgetState(window); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace tqwin
