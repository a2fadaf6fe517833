// The interface of the boot-configuration library: the three exported functions, the parameter
// record the caller owns and its two callbacks.
#pragma once

#include <windows.h>

#include <d3d9.h>

#define ONDREL_API extern "C" __attribute__((visibility("default")))

// Receives every failure of the library: (source file, line, HRESULT, message or null, ...).
// The library always passes a null message; its result is passed on where the calls say so.
using BootCfgErrorCallback = int (*)(const char* file, int line, HRESULT hr, const char* format, ...);
// Called with message code 2 when the player asks for the program's settings over the dialog.
using BootCfgSettingsCallback = int (*)(HWND dialog, UINT code, LONG_PTR user, LONG_PTR, LONG_PTR);

// Capability flags: the option rows the dialog offers and the "do not show again" check box.
inline constexpr DWORD kBootCapIgnoreLimits = 0x1;
inline constexpr DWORD kBootCapVSync = 0x2;
inline constexpr DWORD kBootCapHardwareTnL = 0x4;
inline constexpr DWORD kBootCapMipMap = 0x8;
inline constexpr DWORD kBootCapVertexShader = 0x10;
inline constexpr DWORD kBootCapPixelShader = 0x20;
inline constexpr DWORD kBootCapHideCheckBox = 0x10000000;
// Options: the option bits as above, and the control bits.
inline constexpr DWORD kBootOptDontShowAgain = 0x10000000;
inline constexpr DWORD kBootOptAllFormats = 0x20000000;
inline constexpr DWORD kBootOptSkipDialog = 0x80000000;

// Results of BootCfgDlg's result word.
inline constexpr LONG kBootResultStart = 1;
inline constexpr LONG kBootResultSkipped = 2;
inline constexpr LONG kBootResultExit = 3;
inline constexpr LONG kBootResultFailed = -1;

struct BootCfgParam {
    BootCfgErrorCallback errorCallback;
    BootCfgSettingsCallback settingsCallback;
    LONG_PTR userWord;
    const char* caption;
    DWORD capabilities;
    DWORD options;             // in/out
    HBITMAP picture;
    HWND owner;
    IDirect3D9* direct3D;      // used, never released; null: the library makes its own
    UINT adapter;              // in/out
    DWORD deviceType;          // in/out: 1 HAL, 2 REF
    DWORD displayModeIndex;    // in/out: 0 full screen, 1 window
    D3DDISPLAYMODE* mode;      // in/out through the pointer
    DWORD textureFormat;       // in/out
    DWORD textureFilter;       // in/out: 0-5
    UINT fallbackWidth1, fallbackHeight1;
    UINT fallbackWidth2, fallbackHeight2;
};

ONDREL_API DWORD DllVersion();
ONDREL_API int BootCfgDlg(LONG* result, BootCfgParam* param);
ONDREL_API HRESULT BootCfgDlg_GetAdapterDisplayMode(D3DDISPLAYMODE* mode, BootCfgErrorCallback errorCallback,
                                                    IDirect3D9* direct3D);
