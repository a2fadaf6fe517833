// The shell's folder browser: SHBrowseForFolderA runs a modal dialog of the dialog manager with
// the browser's title, a folder chooser control (class FOLDERCHOOSER_CLASSA, its text the chosen
// folder as a Windows path) and OK / Cancel; the item list it returns holds that path and is freed
// through the shell's allocator (SHGetMalloc). Dialog scripts choose a folder by typing into the
// chooser (tqwin::driver::Type with kFolderChooserId) and clicking IDOK.
#pragma once

#include <windows.h>

#include "Platform/win32/WinCom.h"

struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;

typedef int(CALLBACK* BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPSTR pszDisplayName;  // MAX_PATH bytes: the chosen folder's own name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
using LPBROWSEINFOA = BROWSEINFOA*;

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_EDITBOX 0x00000010u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSELECTIONA (WM_USER + 102)

#define FOLDERCHOOSER_CLASSA "tqFolderChooser"

struct IMalloc : IUnknown {
    virtual void* Alloc(SIZE_T size) = 0;
    virtual void* Realloc(void* block, SIZE_T size) = 0;
    virtual void Free(void* block) = 0;
    virtual SIZE_T GetSize(void* block) = 0;
    virtual int DidAlloc(void* block) = 0;
    virtual void HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;

// Null when cancelled (or when the dialog cannot be made).
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info);
// The list's folder into path (MAX_PATH bytes); FALSE for a null list or a null path.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
// The shell's allocator (one for the process), with a reference for the caller.
HRESULT SHGetMalloc(LPMALLOC* out);

namespace tqwin {
constexpr int kFolderBrowserTemplate = 0x7F11;
constexpr int kFolderBrowserTitleId = 0x3742;
constexpr int kFolderChooserId = 0x3744;
}  // namespace tqwin
