// A property sheet whose page list is a tree view: the caller's dialog holds two placeholder
// controls; the first becomes the tree, the second the place where the selected page's dialog is
// shown. The sheet tells its parent of page changes with its notification message.
#pragma once

#include <map>
#include <string>

#include <commctrl.h>

class CListPropSheet;

// A page (copied into the sheet when it is added; the title is copied too).
struct SListPropPage {
    LONG id;          // below 0x10000
    LONG parentId;    // -1: top level
    const char* title;  // null: "item %u" with the id
    LONG titleLength;   // bytes of the title, cut to 64
    UINT templateId;
    DLGPROC procedure;
    LONG_PTR user;  // the page dialog's DWLP_USER
    DWORD reserved;
};

// Sent to the parent (wParam 0, lParam this record) with the sheet's notification message, and to
// the current page with code 1.
inline constexpr DWORD kListPropChanging = 1;
inline constexpr DWORD kListPropChanged = 2;
struct SListPropNotify {
    DWORD code;
    CListPropSheet* sheet;
    LONG newId;
    LONG oldId;
    const SListPropPage* newPage;
    const SListPropPage* oldPage;
};

class CListPropSheet {
public:
    CListPropSheet() = default;
    virtual ~CListPropSheet() { Destroy(); }
    CListPropSheet(const CListPropSheet&) = delete;
    CListPropSheet& operator=(const CListPropSheet&) = delete;

    bool Create(HWND parent, int treeId, int pageId, UINT defaultTemplate, UINT notifyMessage);
    bool AddPage(const SListPropPage* page);
    // -1: the first page in id order.
    bool SelectPage(LONG id);
    bool GetPage(SListPropPage* page) const;
    LONG GetActivePage() const { return active_; }
    HWND GetPageWindow() const { return pageWindow_; }
    HWND GetTreeWindow() const { return tree_; }
    // Shows the active page afresh, with both notifications.
    bool Apply();
    // The parent's procedure passes its messages through; true when the sheet handled one.
    bool ForwardNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void Destroy();

private:
    struct SPage {
        SListPropPage desc{};
        char title[65] = {};
        HTREEITEM item = nullptr;
    };
    static INT_PTR PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT TreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool SwitchTo(LONG id, bool force);

    HWND parent_ = nullptr;
    HWND tree_ = nullptr;
    HWND pageWindow_ = nullptr;
    UINT defaultTemplate_ = 0;
    UINT notifyMessage_ = 0;
    std::map<LONG, SPage> pages_;
    LONG active_ = -1;
    const SListPropPage* activeDesc_ = nullptr;
    WNDPROC treePrevious_ = nullptr;
};
