// The dialog view on this side of the module boundary: finds libtqgtk.so beside the program
// (never on a search path), loads it once, and opens views with this copy of the platform layer's
// host table. Neither the program nor the boot library links GTK: only the module does.
#include "Platform/gtk/GtkDialogView.h"

#include <commctrl.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/commctrl/MessageBoxDialog.h"
#include "Platform/gdi/GdiObjects.h"
#include "Platform/gtk/GtkViewModule.h"
#include "Platform/win32/PathMap.h"
#include "Platform/win32/ThreadState.h"
#include "Platform/win32/WinText.h"
#include "Platform/win32/WinSystem.h"
#include "Platform/win32/Window.h"

namespace tqgtk {
namespace {

int CopyOut(const std::string& text, char* out, int capacity) {
    if (out && capacity > 0) {
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(text.size());
}

// What the view needs of this copy of the platform layer (the module has none of its own).
const ViewHost kHost = {
    &SendMessageA,
    &PostMessageA,
    &IsWindow,
    &IsWindowEnabled,
    &GetParent,
    [](HWND w) { return static_cast<DWORD>(GetWindowLongPtrA(w, GWL_STYLE)); },
    &GetDlgCtrlID,
    [](HWND w, char* out, int capacity) {
        auto window = tqwin::LookupWindow(w);
        return CopyOut(window && window->windowClass ? tqwin::FoldAscii(window->windowClass->name) : std::string(), out, capacity);
    },
    [](HWND w, char* out, int capacity) {
        std::string text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthA(w))) + 1, '\0');
        GetWindowTextA(w, text.data(), static_cast<int>(text.size()));
        text.resize(std::strlen(text.c_str()));
        return CopyOut(text, out, capacity);
    },
    &SetWindowTextA,
    [](HWND parent, HWND* out, int capacity) {
        int n = 0;
        std::lock_guard guard(tqwin::KernelLock());
        for (const auto& w : tqwin::AllWindowsLocked())
            if (w->parent == parent && (w->style & WS_CHILD) && !w->destroying) {
                if (n < capacity) out[n] = w->handle;
                ++n;
            }
        return n;
    },
    [](HWND w, RECT* place) -> BOOL {
        auto window = tqwin::LookupWindow(w);
        if (!window) return FALSE;
        *place = window->rect;
        return TRUE;
    },
    &GetClientRect,
    &ClientToScreen,
    [](HWND w) -> BOOL { return tqwin::IsOwnerDrawn(w); },
    [](HWND w, void* pixels, int pitch, int width, int height, BOOL focused) -> BOOL {
        HDC dc = tqgdi::CreateSurfaceDC(pixels, pitch, width, height, tqgdi::PixelLayout::Argb32);
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(w, WM_GETFONT, 0, 0));
        SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        const bool painted = tqwin::PaintOwnerDrawn(w, dc, width, height, focused != FALSE);
        tqgdi::DeleteSurfaceDC(dc);
        return painted;
    },
    [](HWND w, COLORREF* text, COLORREF* background) -> BOOL {
        const tqwin::ControlColours colours = tqwin::QueryControlColours(w);
        *text = colours.text;
        *background = colours.background;
        return colours.custom;
    },
    [](void (*each)(void*, HWND, const char*), void* context) {
        std::vector<HWND> tips;
        {
            std::lock_guard guard(tqwin::KernelLock());
            for (const auto& w : tqwin::AllWindowsLocked())
                if (!w->destroying && w->windowClass && tqwin::FoldAscii(w->windowClass->name) == tqwin::FoldAscii(TOOLTIPS_CLASSA))
                    tips.push_back(w->handle);
        }
        for (HWND tip : tips) {
            const auto state = tqwin::InspectToolTip(tip);
            if (!state || !state->active) continue;
            for (const tqwin::ToolTipTool& tool : state->tools) {
                HWND control = (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.window;
                if (!tool.textCallback && !tool.text.empty()) each(context, control, tool.text.c_str());
            }
        }
    },
    [](HWND tree, HTREEITEM item) { tqwin::ClickTreeCheckBox(tree, item); },
    [](POINT screen, HWND root) { tqwin::InputMouseMove(screen, root); },
    [](const char* cp932, char* out, int capacity) { return CopyOut(tqwin::Cp932ToUtf8(cp932), out, capacity); },
    [](const char* utf8, char* out, int capacity) { return CopyOut(tqwin::Utf8ToCp932(utf8), out, capacity); },
    &tqwin::NativeWindowId,
    [](HWND dialog) -> BOOL { return tqwin::IsModalDialog(dialog); },
    [](const char* cp932, char* out, int capacity) { return CopyOut(tqwin::ToHostPath(cp932), out, capacity); },
    [](const char* utf8, char* out, int capacity) { return CopyOut(tqwin::ToWindowsPath(utf8), out, capacity); },
};

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string s(path, static_cast<std::size_t>(n));
    const std::size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// The module, loaded with the first view and kept loaded (its widgets and GTK live until the end).
const ViewModule* Module() {
    static std::once_flag once;
    static const ViewModule* module = nullptr;
    std::call_once(once, [] {
        const std::string file = ProgramFolder() + kViewModuleFile;
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "dialogs cannot be shown: %s\n", dlerror());
            return;
        }
        auto entry = reinterpret_cast<PFN_ViewModule>(dlsym(handle, kViewModuleEntry));
        const ViewModule* found = entry ? entry() : nullptr;
        if (!found || found->version != kViewModuleVersion) {
            std::fprintf(stderr, "dialogs cannot be shown: %s is not this program's dialog view\n", file.c_str());
            return;
        }
        module = found;
    });
    return module;
}

// A view of the module over this copy's windows.
class CModuleDialogView final : public tqwin::DialogView {
public:
    explicit CModuleDialogView(const ViewModule& module) : module_(module), view_(module.open(&kHost)) {}
    CModuleDialogView(const CModuleDialogView&) = delete;
    CModuleDialogView& operator=(const CModuleDialogView&) = delete;
    ~CModuleDialogView() override { module_.close(view_); }
    void Shown(HWND dialog) override { module_.shown(view_, dialog); }
    void Destroyed(HWND dialog) override { module_.destroyed(view_, dialog); }
    void Changed(HWND control) override { module_.changed(view_, control); }
    void Pump() override { module_.pump(view_); }
    bool Snapshot(HWND dialog, const char* path) override { return module_.snapshot(view_, dialog, path); }

private:
    const ViewModule& module_;
    void* view_;
};

CModuleDialogView* g_view = nullptr;  // the installed view (owned below)
std::unique_ptr<tqwin::DialogView>& Owned() {
    static auto& owned = *new std::unique_ptr<tqwin::DialogView>;
    return owned;
}

// The headless drivers of the display layer mean no display for dialogs either.
bool Headless() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

}  // namespace

bool InstallDialogView() {
    if (g_view) return true;
    if (Headless()) return false;
    const ViewModule* module = Module();
    // GTK's start sets the process's locale, which SDL's video start (on a thread of its own, see
    // the display session) sets and restores too: setlocale is no call for two threads at once.
    tqwin::WaitForHostStart();
    if (!module || !module->start()) return false;
    auto view = std::make_unique<CModuleDialogView>(*module);
    g_view = view.get();
    Owned() = std::move(view);
    tqwin::SetDialogView(g_view);
    return true;
}

namespace {

// Stands in until the first dialog shows: loading GTK and starting it loads the desktop's GL stack
// (tens of MiB and a good part of the start-up time), which a run that never opens a dialog should
// not pay for.
class CLazyDialogView : public tqwin::DialogView {
public:
    void Shown(HWND dialog) override {
        if (tried_) return;
        tried_ = true;
        // Installing replaces this view with the real one, which then builds the dialog.
        if (InstallDialogView() && g_view) g_view->Shown(dialog);
    }

private:
    bool tried_ = false;
};

}  // namespace

void InstallDialogViewOnFirstUse() {
    if (g_view || Headless()) return;
    static CLazyDialogView lazy;
    tqwin::SetDialogView(&lazy);
}

void ShowMessageBoxesInTheView() {
    const DWORD thread = GetCurrentThreadId();
    tqwin::MessageBoxPresenter before = tqwin::CurrentMessageBoxPresenter();
    tqwin::SetMessageBoxPresenter([thread, before](HWND owner, const std::string& text, const std::string& caption,
                                                   UINT type) {
        // The view's widgets live on this thread; without a view the dialog would show nowhere.
        if (GetCurrentThreadId() == thread && InstallDialogView()) {
            const int answer = tqwin::RunMessageBoxDialog(owner, text, caption, type);
            if (answer > 0) return answer;
        }
        if (before) return before(owner, text, caption, type);
        return tqwin::MessageBoxButtons(type)[tqwin::MessageBoxDefaultIndex(type)].answer;
    });
}

void RemoveDialogView() {
    tqwin::SetDialogView(nullptr);
    Owned().reset();
    g_view = nullptr;
}

}  // namespace tqgtk
