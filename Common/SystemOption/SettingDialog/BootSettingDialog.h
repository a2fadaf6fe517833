// The program's own start-up dialog (template 205): display adapter, device type, display mode,
// colour depth, texture filter and the 3D options chosen before the device is made, with a button
// into the settings dialog. The program starts through the boot-configuration library instead;
// this dialog and the capability check stand on their own.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include "Common/DirectGraphics/DeviceInfo.h"

// What the dialog starts from and writes its choice into.
struct BootSettingBlock {
    DWORD windowModeHidden = 0;  // non-zero: no window entry in the display modes
    DWORD enumWords[4] = {0, 0, 0, 0};  // handed to the device enumeration
    int adapter = 0;
    GUID deviceIdentifier{};
    int deviceType = 1;    // 1 HAL, 2 REF
    int displayMode = 0;   // 0 window, else a display format
    int colourDepth = 0;   // a back-buffer format
    int textureFilter = 0; // 0..6
    BYTE hardwareTnL = 0, vSync = 0, pixelShader = 0, vertexShader = 0, mipMap = 0;
};

// The dialog's state, given as its parameter.
struct CBootSetting {
    IDirect3D9* d3d = nullptr;
    BootSettingBlock* block = nullptr;
    CDeviceInfoList devices;
    DeviceCapsFilter capsFilter = nullptr;  // the two requirement words of the enumeration
    UINT_PTR capsUser = 0;
    int* windowCentre = nullptr;  // two ints: the dialog's centre at OK, or null
    HWND dialog = nullptr;
    HBITMAP picture = nullptr;
    HWND tip = nullptr;
    int adapter = 0;
    int deviceType = 1;
    int displayMode = 0;
    int colourDepth = 0;
    int textureFilter = 0;
    bool shown = false;
};

INT_PTR BootSettingDialog_Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Each unmet requirement of the device is logged; false when one of them is fatal.
bool BootSetting_CheckCaps(const D3DCAPS9& caps);

// Registers template 205 (done by Run).
void RegisterBootSettingTemplate();
// Runs the dialog modally over `owner`: IDOK with the block written, IDCANCEL, or -1.
INT_PTR BootSettingDialog_Run(HINSTANCE instance, HWND owner, CBootSetting* state);
