/*
 * Implements the shell's folder picker on top of the dialog manager. SHBrowseForFolderA registers
 * a template, runs it modally and turns the folder that the dialog procedure stored in a
 * BrowseState into an item list, which here is just a copied path string. SHGetPathFromIDListA
 * reads such a block back, and SHGetMalloc hands out the allocator that frees it. While the dialog
 * is open the path lives in the chooser control's window text, and the dialog procedure sets and
 * reads it there.
 */
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <string>

#include "Platform/commctrl/CommonControls.h"
#include "Platform/win32/WinText.h"

namespace tqwin {
namespace {

// An item list here is a block of the shell's allocator holding the folder's Windows path, zero-terminated.
const char* PathOf(LPCITEMIDLIST list) { return reinterpret_cast<const char*>(list); }

// The shell's allocator: the C heap, one object for the process that is never deleted.
class ShellMalloc final : public IMalloc {
public:
    // The interface id is not looked at: a request for any interface gets this same object.
    HRESULT QueryInterface(REFIID, void** object) override {
        if (!object) return E_POINTER;
        *object = this;
        return S_OK;
    }
    // The counts are constants, so an unbalanced Release by a caller does no harm to the shared
    // object.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // A size of 0 is raised to 1, because malloc(0) may return null and would then look like a
    // failed allocation.
    void* Alloc(SIZE_T size) override { return std::malloc(size ? size : 1); }
    void* Realloc(void* block, SIZE_T size) override { return std::realloc(block, size ? size : 1); }
    void Free(void* block) override { std::free(block); }
    SIZE_T GetSize(void*) override { return static_cast<SIZE_T>(-1); }
    int DidAlloc(void*) override { return -1; }
    void HeapMinimize() override {}
};
// Created on first use and left alive, so the pointer from SHGetMalloc stays valid even while
// static objects are torn down at exit.
ShellMalloc& Malloc() {
    static ShellMalloc* m = new ShellMalloc;
    return *m;
}

// The path without the backslashes that end it (a root keeps its one); trail bytes 0x5C are no separators.
std::string Trimmed(std::string path) {
    for (;;) {
        std::size_t last = std::string::npos;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '\\') last = i;
            if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) ++i;
        }
        const bool root = path.size() == 1 || (path.size() == 3 && path[1] == ':');
        // The empty path needs its own test: there size() - 1 wraps round to npos, the very value
        // last still has, and pop_back on an empty string is undefined.
        if (path.empty() || last != path.size() - 1 || root) return path;
        path.pop_back();
    }
}

// The last component of a trimmed path.
std::string OwnName(const std::string& path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 1 < path.size()) start = i + 1;
        if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) ++i;
    }
    return path.substr(start);
}

std::string ChooserText(HWND dialog) {
    HWND chooser = GetDlgItem(dialog, kFolderChooserId);
    // The extra byte is room for the terminator that GetWindowTextA writes; the second resize then
    // cuts the string to the bytes really copied.
    std::string text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthA(chooser))) + 1, '\0');
    text.resize(static_cast<std::size_t>(std::max(0, GetWindowTextA(chooser, text.data(), static_cast<int>(text.size())))));
    return text;
}

// info is borrowed from the caller of SHBrowseForFolderA; chosen stays empty until OK accepts a
// folder.
struct BrowseState {
    BROWSEINFOA* info;
    std::string chosen;
};

INT_PTR CALLBACK BrowseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer, hence the test
    // under WM_COMMAND.
    auto* state = reinterpret_cast<BrowseState*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        state = reinterpret_cast<BrowseState*>(lParam);
        char documents[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents)))
            SetDlgItemTextA(dialog, kFolderChooserId, documents);
        // The callback runs after the documents folder is set, so a BFFM_SETSELECTIONA it sends
        // from here replaces that default.
        if (state->info->lpfn) state->info->lpfn(dialog, BFFM_INITIALIZED, 0, state->info->lParam);
        return TRUE;
    }
    case BFFM_SETSELECTIONA:
        // wParam TRUE: lParam is a path; FALSE: an item list.
        if (lParam) {
            const char* path = wParam ? reinterpret_cast<const char*>(lParam)
                                      : PathOf(reinterpret_cast<LPCITEMIDLIST>(lParam));
            SetDlgItemTextA(dialog, kFolderChooserId, Trimmed(path).c_str());
        }
        return TRUE;
    case WM_COMMAND:
        if (!state || HIWORD(wParam) != BN_CLICKED) return FALSE;
        if (LOWORD(wParam) == IDOK) {
            const std::string folder = Trimmed(ChooserText(dialog));
            const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(folder.c_str());
            const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
            // A file-system folder only: anything else leaves the browser open.
            if (folder.empty() || ((state->info->ulFlags & BIF_RETURNONLYFSDIRS) && !isFolder)) return TRUE;
            state->chosen = folder;
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    default: return FALSE;
    }
}

void RegisterBrowserTemplate(const char* title) {
    // Static because the template item gets only text.c_str(), and the dialog is built from it
    // after this function has returned. The next call overwrites it.
    static std::string text;
    text = title ? title : "";
    // Wide enough for the toolkit's chooser on a display (about 530 pixels at its narrowest).
    DialogTemplate t{kFolderBrowserTemplate, "フォルダーの参照", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                     372, 230, {}};
    // The items share one right edge in dialog units: 8 + 356 = 364, and the last button ends at
    // 310 + 54 = 364, which leaves a margin of 8 in the width of 372.
    t.items.push_back({WC_STATICA, text.c_str(), kFolderBrowserTitleId, WS_VISIBLE | SS_LEFT, 8, 6, 356, 22});
    t.items.push_back({FOLDERCHOOSER_CLASSA, "", kFolderChooserId, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 8, 30, 356, 172});
    t.items.push_back({WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 250, 210, 54, 14});
    t.items.push_back({WC_BUTTONA, "キャンセル", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 310, 210, 54, 14});
    RegisterDialogTemplate(t);
}

}  // namespace

// The chooser keeps its folder as its window text; the display view shows it as the toolkit's
// folder chooser.
LRESULT FolderChooserProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETTEXT: {
        // The text is stored before the change is announced, so that the new folder can already be
        // read back.
        const LRESULT r = DefWindowProcA(window, message, wParam, lParam);
        NotifyControlChanged(window);
        return r;
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace tqwin

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
    if (!info) return nullptr;
    tqwin::RegisterBrowserTemplate(info->lpszTitle);
    tqwin::BrowseState state{info, {}};
    const INT_PTR answer = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(tqwin::kFolderBrowserTemplate), info->hwndOwner,
                                           &tqwin::BrowseProc, reinterpret_cast<LPARAM>(&state));
    // IDCANCEL and the result of a dialog that could not be made both end here as null.
    if (answer != IDOK || state.chosen.empty()) return nullptr;
    if (info->pszDisplayName) {
        const std::string name = tqwin::OwnName(state.chosen);
        std::snprintf(info->pszDisplayName, MAX_PATH, "%s", name.c_str());
    }
    // The block includes the terminator, on which SHGetPathFromIDListA relies. It belongs to the
    // caller, who frees it through the allocator of SHGetMalloc.
    void* list = tqwin::Malloc().Alloc(state.chosen.size() + 1);
    if (!list) return nullptr;
    std::memcpy(list, state.chosen.c_str(), state.chosen.size() + 1);
    return static_cast<LPITEMIDLIST>(list);
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
    if (!path) return FALSE;
    // The caller's buffer is taken to hold MAX_PATH (260) bytes, so 259 bytes and a terminator are
    // the longest path that fits. On failure the buffer holds an empty string.
    if (!list || std::strlen(tqwin::PathOf(list)) >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    std::strcpy(path, tqwin::PathOf(list));
    return TRUE;
}

HRESULT SHGetMalloc(LPMALLOC* out) {
    if (!out) return E_INVALIDARG;
    *out = &tqwin::Malloc();
    return S_OK;
}
