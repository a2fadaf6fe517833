// The boot block between the settings, the boot-configuration library and the device set-up.
#pragma once

#include <windows.h>

#include "Common/SystemOption/GameSystemInf.h"
#include "bootconfig/Ondrel.h"

// Working form of the boot block while the program starts.
struct SBootBlock {
    BYTE forceFullScreen = 0;
    DWORD width = 0, height = 0, refreshRate = 0;
    DWORD pixelShaderLimit = 0xFFFF0100u;
    DWORD vertexShaderLimit = 0xFFFE0100u;
    DWORD adapter = 0;
    GUID deviceIdentifier{};
    DWORD deviceType = 1;
    DWORD screenFormat = 0;  // 0: window mode
    DWORD textureFormat = 0;
    DWORD textureFilter = 0;
    BYTE hardwareTnL = 0, vSync = 0, pixelShader = 0, vertexShader = 0, mipMap = 0;
};

void ReadBootSettings(const CGameSystemInf& settings, SBootBlock* block);
void StoreBootSettings(const SBootBlock& block, CGameSystemInf* settings);

// The library's error callback: an error line with its file, line and HRESULT; returns hr.
int BootDialogLogCallback(const char* file, int line, HRESULT hr, const char* format, ...);

// The parameter block for the library from the boot block; mode receives the display-mode record.
void FillBootParam(const SBootBlock& block, bool showDialog, HBITMAP picture, LONG_PTR instance, BootCfgParam* param,
                   D3DDISPLAYMODE* mode);
// Takes the library's choices back into the boot block; the full-screen format is returned apart.
// Returns true when the player asked not to show the dialog again.
bool ApplyBootResult(const BootCfgParam& param, const D3DDISPLAYMODE& mode, bool presenterEnabled, SBootBlock* block,
                     DWORD* fullScreenFormat);

// The whole exchange on the global settings: version check, the library call, the write-back.
// S_OK: go on with the device set-up; kHrCancelled: the player chose to end; other failures end too.
// The caller keeps the picture and deletes it afterwards.
// The library gets the program's instance as its user word.
HRESULT RunBootExchange(HINSTANCE instance, bool presenterEnabled, HBITMAP picture, SBootBlock* block,
                        DWORD* fullScreenFormat);
// The "BootSetting :" information lines of the chosen block.
void LogBootSetting(const SBootBlock& block);
