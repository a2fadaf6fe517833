// The boundary of the dialog view's module, libtqgtk.so: the GTK code lives there, so that neither
// the program nor the boot library links GTK. A platform layer that shows dialogs (the program's
// copy, or the boot library's own) loads the module and opens a view with a table of what the view
// needs of that layer; the module reaches nothing of either copy in any other way, so that each
// copy's views see that copy's windows.
#pragma once

#include <windows.h>

namespace tqgtk {

constexpr const char* kViewModuleFile = "libtqgtk.so";
constexpr const char* kViewModuleEntry = "tq_gtk_view_module";
constexpr unsigned kViewModuleVersion = 3;

// What a view calls on the layer that opened it. Texts are zero-terminated into `out`; each such
// function returns the full length, so a caller whose `capacity` was too small asks again.
struct ViewHost {
    LRESULT (*send)(HWND, UINT, WPARAM, LPARAM);
    BOOL (*post)(HWND, UINT, WPARAM, LPARAM);
    BOOL (*isWindow)(HWND);
    BOOL (*isEnabled)(HWND);
    HWND (*parent)(HWND);
    DWORD (*style)(HWND);
    int (*controlId)(HWND);
    int (*className)(HWND, char* out, int capacity);  // folded to lower case
    int (*text)(HWND, char* out, int capacity);       // CP932
    BOOL (*setText)(HWND, const char* cp932);
    // The child windows that are not being destroyed, in creation order; their count.
    int (*children)(HWND parent, HWND* out, int capacity);
    BOOL (*place)(HWND, RECT* inParent);
    BOOL (*clientRect)(HWND, RECT*);
    BOOL (*clientToScreen)(HWND, POINT*);
    BOOL (*isOwnerDrawn)(HWND);
    // The control painted into 32-bit pixels as its dialog draws it (WM_DRAWITEM, our GDI).
    BOOL (*paintOwnerDrawn)(HWND, void* pixels, int pitch, int width, int height, BOOL focused);
    // What the parent chose through WM_CTLCOLOR*: TRUE with the colours, FALSE for the scheme's.
    BOOL (*customColours)(HWND, COLORREF* text, COLORREF* background);
    // Every fixed text of an active tooltip tool, with the control it belongs to.
    void (*tooltips)(void (*each)(void* context, HWND control, const char* cp932), void* context);
    void (*clickTreeCheckBox)(HWND tree, HTREEITEM item);
    // The pointer moved to `screen` over the top-level window `root`.
    void (*mouseMove)(POINT screen, HWND root);
    int (*toUtf8)(const char* cp932, char* out, int capacity);
    int (*fromUtf8)(const char* utf8, char* out, int capacity);
    // The X window that shows a window of the layer (the game's), 0 for none.
    unsigned long (*nativeWindow)(HWND);
    BOOL (*isModal)(HWND dialog);
    // A folder of the layer (a Windows path, CP932) as a host path (UTF-8), and back.
    int (*toHostPath)(const char* cp932, char* out, int capacity);
    int (*fromHostPath)(const char* utf8, char* out, int capacity);
};

// The module's entry table. A view is the module's; the host it was opened with must outlive it.
struct ViewModule {
    unsigned version;
    // GTK on the display, started once per process; false when no display can be opened.
    bool (*start)();
    void* (*open)(const ViewHost* host);
    void (*close)(void* view);
    void (*shown)(void* view, HWND dialog);
    void (*destroyed)(void* view, HWND dialog);
    void (*changed)(void* view, HWND control);
    void (*pump)(void* view);
    bool (*snapshot)(void* view, HWND dialog, const char* pngPath);
};

using PFN_ViewModule = const ViewModule* (*)();

}  // namespace tqgtk
