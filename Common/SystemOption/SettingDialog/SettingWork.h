// Layer-private: the working state of one settings-dialog run, its page table and the helpers
// the pages share.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <commctrl.h>

#include "Common/SystemOption/KeyAssignInfo.h"
#include "Common/SystemOption/SettingDialog/SettingDialog.h"
#include "Lib/user/MixerHandy.h"

struct SettingHelpItem {
    int control;
    int label;  // 0 or less: none
    const char* text;
};

using SettingCallback = bool (*)(HWND dialog, LONG_PTR argument, void* user);

struct SettingPageDef {
    LONG id;
    LONG parent;
    const char* name;
    UINT templateId;
    DLGPROC procedure;
    DWORD reserved;
    DWORD flags;  // bit 0: resetting the current page is allowed
    const SettingHelpItem* help;
};

// What a page-shown callback receives.
struct SettingPageShown {
    LONG id;
    HWND window;
    const void* description;
    const SettingPageDef* row;
    UINT rowSize;
};

inline constexpr DWORD kSettingViewOnly = 1;
struct SettingListPropDesc {
    DWORD flags = 0;
    LONG initialPage = -1;
    const SettingPageDef* pages = nullptr;
    UINT rowSize = sizeof(SettingPageDef);
    SettingCallback init = nullptr, close = nullptr, ok = nullptr, cancel = nullptr, reset = nullptr;
    bool (*pageShown)(HWND dialog, const SettingPageShown* page, void* user) = nullptr;
    SettingCallback check = nullptr;
    void* user = nullptr;
};

// The text sample of the text page.
struct TextSample {
    int state = 0;
    int length = 30;
    int speed = 0;
    int waitBase = 0;
    int waitPerChar = 0;
    int shown = 0;
    int elapsed = 0;
};
void TextSample_Step(TextSample& sample, int milliseconds);

struct SettingDialogValues {
    CKeyAssignInfo keys;
    // Sound.
    LONG volumes[5] = {};
    BYTE bgmOn = 0, seOn = 0, voiceOn = 0, systemOn = 0, lowering = 0, waitFade = 0;
    LONG fadeTime = 500;
    BYTE bleep = 0, cgVoice = 0, stopVoiceOnAdvance = 0;
    // Text.
    LONG opacity = 0, textSpeed = 0, waitBase = 0, waitPerChar = 0;
    BYTE antialias = 0, decoration = 0, characterColour = 0, skipSimplified = 0;
    BYTE choiceSkip = 0, choiceAuto = 0, clickSkip = 0, clickAuto = 0, skipUnread = 0;
    // Other.
    LONG popupPos = 0;
    BYTE bootDialog = 0, thumbnail = 0, memo = 0, pause = 0, gamePad = 0, defaultFocus = 0, exportFolder = 0;
    BYTE hiddenB = 0, hiddenA = 0, hiddenChoice = 0;
    // Mouse.
    BYTE cursorStyle = 0, wheelAdvances = 0, wheelOpens = 0, wheelCloses = 0, cursorHide = 0;
    LONG hideDelay = 1000, wheel = 1;
    // Screen.
    BYTE effects = 0, heavyEffects = 0, effectAnimation = 0, uiAnimation = 0, frameRate = 5;
    // Groups without a page: carried through unchanged.
    BYTE group12Bits = 0, group12Mask = 0;
    BYTE group15[7] = {}, group16[4] = {}, group16Choice = 0;
    // Load-time copies of the sound switches and volumes (Cancel puts them back).
    BYTE originalSwitches[4] = {};
    LONG originalVolumes[5] = {};
    DWORD confirms = 0;
    BYTE chapterOverwrite = 0;
    // Per character (the record's tables as they are, written back unchanged).
    std::vector<DWORD> voiceBits;
    std::vector<SHORT> voiceVolumes;
    std::vector<DWORD> colours;
};

class CKeyEditBox;

class CSettingWork {
public:
    CSettingWork();
    virtual ~CSettingWork();
    CSettingWork(const CSettingWork&) = delete;
    CSettingWork& operator=(const CSettingWork&) = delete;

    HWND tip = nullptr;
    std::unique_ptr<CKeyEditBox> keyBox;
    // System mixer of the sound page: -1 lines before the first load.
    int waveLines = -1;
    std::vector<DWORD> waveVolumes;
    std::vector<std::unique_ptr<CMixerHandy>> waveHandles;
    TextSample sample;
    // Rows of the key list carry ids of these copies; an id is looked up again in the working
    // assignment whenever it is used.
    std::map<LPARAM, SKeyAssignEntry> keyRows;
    LPARAM nextKeyRow = 1;
    SettingDialogValues values;
    CGameSystemInf* record = nullptr;
    bool settingsOnly = false;
};

// Page procedures.
INT_PTR SettingsPage_SoundProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SettingsPage_TextProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SettingsPage_KeysProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SettingsPage_MouseProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SettingsPage_ScreenProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SettingsPage_ConfirmProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SettingsPage_OtherProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
bool SoundPage_InitMixer(CSettingWork* work);
void SoundPage_ReleaseMixer(CSettingWork* work);

// The page table (ended by a row with id -1).
extern const SettingPageDef kSettingPages[8];

// Group bits of SettingsDialog_LoadValues: 1 << page id.
bool SettingsDialog_LoadValues(SettingDialogValues* values, const CGameSystemInf* record, DWORD mask, bool keepOriginals);
bool SettingsDialog_StoreValues(HWND dialog, LONG_PTR, void* work);

// Shared slider and box helpers.
void InitSlider(HWND page, int id, LONG minimum, LONG maximum, LONG value, LONG steps);
void SetSliderPos(HWND slider, LONG minimum, LONG maximum, LONG value, LONG steps);
LONG GetSliderValue(HWND slider, LONG minimum, LONG maximum, LONG steps);
LONG GetDlgSliderValue(HWND page, int id, LONG minimum, LONG maximum, LONG steps);
void ReadCheckBox(BYTE& value, WPARAM wParam, HWND page, int id);
void ReadRadio(LONG& value, WPARAM wParam, LONG n);
CSettingWork* WorkOf(HWND page);
// The confirmation table: check box id and bit.
struct ConfirmRow {
    int control;
    int bit;
};
extern const ConfirmRow kConfirmRows[16];
