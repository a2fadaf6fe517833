// The settings dialog: a tree of pages (sound, text, keys, mouse, screen, confirmations, other)
// over working values; OK stores them into the settings record, applies it and saves the
// settings file, Cancel undoes what the sound page changed live.
#pragma once

#include <windows.h>

#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SystemOption/KeyAssignInfo.h"

class CInputPlus;
class IJoyStick;

// What the dialog needs of the program above it, given at start-up.
struct SSettingsDialogHost {
    CInputPlus* input = nullptr;                          // rebuilt from the key assignment at OK
    HCURSOR (*cursorOfStyle)(BYTE style) = nullptr;       // the program's cursors
    const char* (*keyFunctionName)(DWORD bit) = nullptr;  // short names of the key functions
    const char* (*keyFunctionDescription)(DWORD bit) = nullptr;
    IJoyStick* (*pad)(int index) = nullptr;  // the input system's pads 0..15 (null: none)
    bool gamePadAtStart = false;             // the game-pad setting as the program took it
};
void SetSettingsDialogHost(const SSettingsDialogHost& host);
const SSettingsDialogHost& SettingsDialogHost();

// Runs the dialog (templates registered on first use). Record and keys together or both null
// (null: the live ones). True when it ended with OK and, with `apply`, applying and saving worked.
bool SettingsDialog_Run(HINSTANCE instance, HWND owner, CGameSystemInf* record, CKeyAssignInfo* keys,
                        bool settingsOnly, bool apply);
bool SettingsDialog_RunFromWindow(HWND owner, CGameSystemInf* record, CKeyAssignInfo* keys, bool settingsOnly,
                                  bool apply);
// The boot library's settings button: message 2 runs the dialog over `dialog` (settings only, apply).
int SettingsDialog_BootCallback(HWND dialog, UINT message, LONG_PTR user, LONG_PTR, LONG_PTR);

// Copies the record and key assignment into the live ones, rebinds the input, sets the cursor,
// the execution state, broadcasts the change and saves the settings file. A failed save is a
// failure too.
bool SettingsDialog_ApplyAndSave(CGameSystemInf* record, const CKeyAssignInfo* keys);
// After Cancel: the edited record back into the live one, the sound re-applied.
bool SettingsDialog_Restore(CGameSystemInf* record);

// Registers the dialog templates of the settings dialog and its pages (done by Run).
void RegisterSettingsTemplates();
