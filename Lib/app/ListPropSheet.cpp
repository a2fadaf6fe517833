/*
 * Shows one page dialog at a time beside a tree of pages, and lets both the current page and the
 * parent stop a change. Create swaps the two placeholders for the tree and a default dialog, and
 * AddPage then ties each tree item to its page record. A selection change travels from the tree to
 * the parent as WM_NOTIFY, which the parent must hand to ForwardNotify; from there SwitchTo asks
 * for consent, destroys the old dialog and creates the new one. PageProc relays dialog messages to
 * the active page's own procedure, so activeDesc_ has to match the dialog that is alive.
 */
#include "Lib/app/ListPropSheet.h"

#include <cstdio>
#include <cstring>

#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

namespace {

HINSTANCE InstanceOf(HWND window) { return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)); }

// The control's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND control) {
    // GetWindowRect answers in screen coordinates, while child windows are created and moved in
    // their parent's client coordinates, so both corners are converted.
    RECT r{};
    GetWindowRect(control, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    HWND parent = GetParent(control);
    ScreenToClient(parent, &a);
    ScreenToClient(parent, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

}  // namespace

bool CListPropSheet::Create(HWND parent, int treeId, int pageId, UINT defaultTemplate, UINT notifyMessage) {
    Destroy();
    HWND placeholder = GetDlgItem(parent, treeId);
    if (!placeholder) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The rectangle has to be read while the placeholder still exists. The tree then takes over
    // its control id, so GetDlgItem with treeId finds the tree from here on.
    const RECT treeRect = PlaceOf(placeholder);
    DestroyWindow(placeholder);
    tree_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP |
                                TVS_LINESATROOT | TVS_HASLINES | TVS_HASBUTTONS,
                            treeRect.left, treeRect.top, treeRect.right - treeRect.left, treeRect.bottom - treeRect.top,
                            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(treeId)), InstanceOf(parent), nullptr);
    if (!tree_) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The sheet pointer is stored before the procedure is replaced, because TreeProc looks there
    // to find the sheet and the previous procedure.
    SetWindowLongPtrA(tree_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    treePrevious_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(tree_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeProc)));
    HWND area = GetDlgItem(parent, pageId);
    if (!area) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const RECT pageRect = PlaceOf(area);
    DestroyWindow(area);
    parent_ = parent;
    notifyMessage_ = notifyMessage;
    defaultTemplate_ = defaultTemplate;
    // No page is active yet, so PageProc gets a null activeDesc_ and the default dialog runs
    // without a page procedure.
    pageWindow_ = CreateDialogParamA(InstanceOf(parent), MAKEINTRESOURCEA(defaultTemplate), parent, &PageProc,
                                     reinterpret_cast<LPARAM>(this));
    if (!pageWindow_) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    MoveWindow(pageWindow_, pageRect.left, pageRect.top, pageRect.right - pageRect.left, pageRect.bottom - pageRect.top, TRUE);
    ShowWindow(pageWindow_, SW_SHOWNORMAL);
    active_ = 0;
    activeDesc_ = nullptr;
    return true;
}

bool CListPropSheet::AddPage(const SListPropPage* page) {
    // A parent must be added before its children, and an id can be used once.
    if (!page || page->id < 0 || page->id >= 0x10000 || pages_.count(page->id) ||
        (page->parentId != -1 && !pages_.count(page->parentId))) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The tree item and activeDesc_ keep pointers into this map entry. They stay valid while other
    // pages are added because std::map does not move its elements.
    SPage& p = pages_[page->id];
    p.desc = *page;
    if (page->title) {
        // The length is bounded by the 64-byte limit and by the real string: 100 given for an
        // 80-character title copies 64 bytes, 10 given for "Sound" copies 5. The zeroed 65-byte
        // array supplies the terminator.
        const std::size_t n = std::min<std::size_t>(page->titleLength < 0 ? 0 : page->titleLength, 64);
        std::memcpy(p.title, page->title, std::min(n, std::strlen(page->title)));
    } else {
        std::snprintf(p.title, sizeof p.title, "item %u", static_cast<unsigned>(page->id));
    }
    p.desc.title = p.title;
    TVINSERTSTRUCTA insert{};
    insert.hParent = page->parentId == -1 ? TVI_ROOT : pages_[page->parentId].item;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = p.title;
    insert.item.lParam = reinterpret_cast<LPARAM>(&p.desc);
    p.item = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!p.item) {
        // Without a tree item the page could not be selected, so the entry goes and its id is free
        // again.
        pages_.erase(page->id);
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

bool CListPropSheet::SelectPage(LONG id) {
    auto it = id == -1 ? pages_.begin() : pages_.find(id);
    if (it == pages_.end()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // This just moves the tree's selection. The page changes when the resulting TVN_SELCHANGING
    // comes back through the parent and ForwardNotify.
    return SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(it->second.item)) != 0;
}

// The id field is the input; on success the whole record is overwritten, and its title points into
// the sheet's own copy, which lives until Destroy. An unknown id leaves the record untouched.
bool CListPropSheet::GetPage(SListPropPage* page) const {
    if (!page) return false;
    auto it = pages_.find(page->id);
    if (it == pages_.end()) return false;
    *page = it->second.desc;
    return true;
}

bool CListPropSheet::Apply() { return SwitchTo(active_, true); }

bool CListPropSheet::SwitchTo(LONG id, bool force) {
    if (!force && id == active_) return true;
    const SListPropPage* next = nullptr;
    if (id != -1) {
        auto it = pages_.find(id);
        if (it == pages_.end()) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
        next = &it->second.desc;
    }
    // Measured before the old dialog is destroyed, so that the new one can take exactly its place.
    RECT place{};
    if (pageWindow_) place = PlaceOf(pageWindow_);
    SListPropNotify notify{kListPropChanging, this, id, active_, next, activeDesc_};
    // The page is asked first, then the parent; a nonzero answer from either leaves the current
    // dialog standing.
    if (pageWindow_ && SendMessageA(pageWindow_, notifyMessage_, 0, reinterpret_cast<LPARAM>(&notify))) return true;
    if (SendMessageA(parent_, notifyMessage_, 0, reinterpret_cast<LPARAM>(&notify))) return true;
    // Saved now because destroying the dialog makes PageProc reset active_ and activeDesc_, and
    // the closing notification still needs both. Until then activeDesc_ must stay set, so that the
    // old page's procedure receives its WM_DESTROY.
    const LONG old = active_;
    const SListPropPage* oldDesc = activeDesc_;
    if (pageWindow_) DestroyWindow(pageWindow_);
    pageWindow_ = nullptr;
    active_ = -1;
    activeDesc_ = nullptr;
    const UINT templateId = next ? next->templateId : defaultTemplate_;
    // Set before the dialog is created, since WM_INITDIALOG arrives inside CreateDialogParamA and
    // PageProc reads activeDesc_ there.
    if (next) {
        active_ = id;
        activeDesc_ = next;
    }
    pageWindow_ = CreateDialogParamA(InstanceOf(parent_), MAKEINTRESOURCEA(templateId), parent_, &PageProc,
                                     reinterpret_cast<LPARAM>(this));
    if (!pageWindow_) {
        active_ = -1;
        activeDesc_ = nullptr;
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    MoveWindow(pageWindow_, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
    ShowWindow(pageWindow_, SW_SHOWNORMAL);
    SListPropNotify done{kListPropChanged, this, active_, old, activeDesc_, oldDesc};
    SendMessageA(parent_, notifyMessage_, 0, reinterpret_cast<LPARAM>(&done));
    return true;
}

INT_PTR CListPropSheet::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* sheet = reinterpret_cast<CListPropSheet*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_INITDIALOG) {
        sheet = reinterpret_cast<CListPropSheet*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        if (sheet && sheet->activeDesc_) {
            // The user value is in place before the page's procedure runs, so it can read
            // DWLP_USER during its own WM_INITDIALOG. It gets 0 as lParam, as the real one carries
            // the sheet.
            SetWindowLongPtrA(window, DWLP_USER, sheet->activeDesc_->user);
            if (sheet->activeDesc_->procedure) sheet->activeDesc_->procedure(window, WM_INITDIALOG, wParam, 0);
        }
        return TRUE;
    }
    // Messages can arrive before WM_INITDIALOG has stored the sheet, WM_SETFONT for one, or after
    // WM_DESTROY has cleared it.
    if (!sheet) return TRUE;
    if (message == WM_DESTROY) {
        if (sheet->activeDesc_ && sheet->activeDesc_->procedure) sheet->activeDesc_->procedure(window, message, wParam, lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        SetWindowLongPtrA(window, DWLP_USER, 0);
        if (sheet->pageWindow_ == window) {
            sheet->pageWindow_ = nullptr;
            sheet->active_ = -1;
            sheet->activeDesc_ = nullptr;
        }
        return 0;
    }
    if (!sheet->activeDesc_ || !sheet->activeDesc_->procedure) return 0;
    return sheet->activeDesc_->procedure(window, message, wParam, lParam);
}

LRESULT CListPropSheet::TreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* sheet = reinterpret_cast<CListPropSheet*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    WNDPROC previous = sheet ? sheet->treePrevious_ : nullptr;
    if (message == WM_DESTROY && sheet) {
        // The original procedure is put back before the window goes, and this last message is
        // still passed on to it.
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        sheet->tree_ = nullptr;
    }
    return CallPreviousWindowProc(previous, window, message, wParam, lParam);
}

bool CListPropSheet::ForwardNotify(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Activation goes straight to the page's procedure with the page window as its target; with no
    // page the result is 0.
    if (message == WM_ACTIVATE) {
        LRESULT r = 0;
        if (pageWindow_ && activeDesc_ && activeDesc_->procedure)
            r = activeDesc_->procedure(pageWindow_, message, wParam, lParam);
        if (result) *result = r;
        return true;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->hwndFrom != tree_ || !tree_) return false;
        if (header->code != TVN_SELCHANGINGA) return false;
        const auto* nm = reinterpret_cast<const NMTREEVIEWA*>(lParam);
        const auto* desc = reinterpret_cast<const SListPropPage*>(nm->itemNew.lParam);
        const bool ok = SwitchTo(desc ? desc->id : -1, false);
        // For TVN_SELCHANGING, 0 lets the selection move and 1 holds it back.
        if (result) *result = ok ? 0 : 1;
        return true;
    }
    return false;
}

// The windows go before the map is cleared, because the page's procedure is still reached through
// activeDesc_ during WM_DESTROY. IsWindow covers handles that were already destroyed along with
// the parent.
void CListPropSheet::Destroy() {
    if (pageWindow_ && IsWindow(pageWindow_)) DestroyWindow(pageWindow_);
    pageWindow_ = nullptr;
    if (tree_ && IsWindow(tree_)) DestroyWindow(tree_);
    tree_ = nullptr;
    pages_.clear();
    active_ = -1;
    activeDesc_ = nullptr;
    parent_ = nullptr;
}
