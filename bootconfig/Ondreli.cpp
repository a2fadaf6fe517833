/*
 * Implements the exported functions on top of the dialog code. BootCfgDlg copies the caller's
 * parameter record into a private BootCfgState, obtains a Direct3D object, runs the dialog and
 * copies the settings back if the player started or the dialog was skipped. Failures go to the
 * caller's error callback. Both functions that need Direct3D use the caller's object when given
 * one, and otherwise create their own and release it.
 */
#include <cstdio>
#include <memory>
#include <new>

#include "Platform/x11/X11Desktop.h"
#include "bootconfig/BootCfgState.h"

namespace {

constexpr const char* kFile = "Ondreli";
constexpr DWORD kVersion = 0x10000;
// Zero and codes that already have the top bit set pass through unchanged; others get the Win32
// facility, so 5 becomes 0x80070005.
HRESULT HResultFromWin32(DWORD code) {
    return static_cast<LONG>(code) <= 0 ? static_cast<HRESULT>(code)
                                        : static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

}  // namespace

ONDREL_API DWORD DllVersion() { return kVersion; }

ONDREL_API int BootCfgDlg(LONG* result, BootCfgParam* param) {
    // These failures are only returned, as the callback itself may be the null pointer.
    if (!result || !param || !param->errorCallback || !param->mode) return E_POINTER;
    // The library's own copy of the platform layer reports the display's desktop, as the program's does.
    tqx11::UseX11Desktop();
    std::unique_ptr<BootCfgState> state(new (std::nothrow) BootCfgState());
    if (!state) return param->errorCallback(kFile, 708, E_OUTOFMEMORY, nullptr);
    BootCfgState& s = *state;
    if (param->caption) {
        char caption[1024];
        // Longer captions are cut to 1023 bytes.
        std::snprintf(caption, sizeof caption, "%s／%s", "起動設定", param->caption);
        s.caption = caption;
        s.hasCaption = true;
    }
    s.errorCallback = param->errorCallback;
    s.settingsCallback = param->settingsCallback;
    s.userWord = param->userWord;
    s.picture = param->picture;
    s.capabilities = param->capabilities;
    s.displayModeIndex = param->displayModeIndex;
    s.adapter = param->adapter;
    s.deviceType = param->deviceType;
    s.screenFormat = param->mode->Format;
    s.textureFilter = param->textureFilter;
    s.width = param->mode->Width;
    s.height = param->mode->Height;
    s.refreshRate = param->mode->RefreshRate;
    s.textureFormat = param->textureFormat;
    s.options = param->options;
    s.fallbackWidth1 = param->fallbackWidth1;
    s.fallbackHeight1 = param->fallbackHeight1;
    s.fallbackWidth2 = param->fallbackWidth2;
    s.fallbackHeight2 = param->fallbackHeight2;

    s.d3d = param->direct3D;
    if (!s.d3d) {
        s.d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!s.d3d) return param->errorCallback(kFile, 746, E_POINTER, nullptr);
        // Remembers that the reference belongs to this call; the caller's own object must not be
        // released.
        s.ownDirect3D = true;
    }

    *result = BootCfgRunDialog(s, param->owner);
    // A failed dialog is reported here, yet the function still returns 0, so the caller has to
    // look at *result as well.
    if (*result < 0) {
        param->errorCallback(kFile, 813, HResultFromWin32(GetLastError()), nullptr);
    } else if (*result == kBootResultStart || *result == kBootResultSkipped) {
        // Any other result, such as exit, leaves the caller's record and mode as they were.
        param->displayModeIndex = s.displayModeIndex;
        param->adapter = s.adapter;
        param->deviceType = s.deviceType;
        param->mode->Format = static_cast<D3DFORMAT>(s.screenFormat);
        param->textureFilter = s.textureFilter;
        param->mode->Width = s.width;
        param->mode->Height = s.height;
        param->mode->RefreshRate = s.refreshRate;
        param->textureFormat = s.textureFormat;
        param->options = s.options;
    }
    if (s.ownDirect3D) s.d3d->Release();
    return 0;
}

ONDREL_API HRESULT BootCfgDlg_GetAdapterDisplayMode(D3DDISPLAYMODE* mode, BootCfgErrorCallback errorCallback,
                                                    IDirect3D9* direct3D) {
    tqx11::UseX11Desktop();
    IDirect3D9* d3d = direct3D;
    if (!d3d) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return errorCallback ? errorCallback(kFile, 677, E_POINTER, nullptr) : E_POINTER;
    }
    // Queries adapter 0 only. A null mode takes the same path as a failed query, so it is reported
    // and an own Direct3D object is still released.
    const HRESULT hr = mode ? d3d->GetAdapterDisplayMode(0, mode) : E_POINTER;
    if (FAILED(hr) && errorCallback) errorCallback(kFile, 688, hr, nullptr);
    if (!direct3D) d3d->Release();
    return hr;
}
