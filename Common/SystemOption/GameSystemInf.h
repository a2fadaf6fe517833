// The settings record: every user setting and the bit of play state that survives a restart.
// One global instance lives for the whole run; editors work on copies made with CopyFrom.
#pragma once

#include <vector>

#include <windows.h>

// Boot block: the display and 3D choices exchanged with the boot-configuration library (52 bytes).
struct SBootConfig {
    DWORD Width;
    DWORD Height;
    DWORD RefreshRate;
    GUID DeviceIdentifier;
    DWORD DeviceType;     // 1 HAL, 2 REF, 3 SW
    DWORD ScreenFormat;   // Direct3D format number, 0 none chosen
    DWORD TextureFormat;
    DWORD TextureFilter;  // 0 point, 1 linear, 2.. anisotropic
    BYTE HardwareTnL;
    BYTE VSync;
    BYTE PixelShader;
    BYTE VertexShader;
    BYTE MipMap;
    // Fills the last four bytes, together with MipMap, so that the block has no hidden padding.
    BYTE Reserved[3];
};
// 12 bytes of display mode, 16 of GUID, 16 of number choices and 8 single bytes make 52. The block
// is exchanged with a library, so a new field must not change the size or move the others.
static_assert(sizeof(SBootConfig) == 52);

// The fixed-width fields of the record, in record order (the file order differs).
struct SGameSystemRecord {
    SBootConfig Boot;
    LONG WindowX, WindowY;
    BYTE CursorStyle, Windowed, Reserved1;
    // SetWindowOpacity limits this to 0..255, although the field could hold more.
    WORD WindowOpacity;
    // These are bit sets. Bit 0 of the two effects fields is their switch, and the accessors use
    // bits 0 to 3 of UiFlags, 0 to 17 of ConfirmFlags and 0 to 31 of SoundSwitches.
    DWORD EffectsEnabled, HeavyEffectsEnabled, UiFlags, ConfirmFlags, SoundSwitches;
    LONG Volumes[5];
    // Milliseconds, kept within 500..5000 by the setter.
    DWORD VoiceFadeTime;
    BYTE WaitFadeBeforeVoice, VoiceBleep;
    DWORD TextSpeed, PageWaitBase, PageWaitPerChar;
    BYTE GlyphFormat, TextDecoration, CharacterColorEnabled, SkipTextSimplified;
    BYTE ChoiceCancelsSkip, ChoiceCancelsAuto, ClickCancelsSkip, ClickCancelsAuto, SkipUnreadAllowed;
    BYTE Group12Bits, Group12Mask;
    // Signed because the defaults use -1 for LastSettingsPage and LastSaveSlot, while SavePage
    // starts at 0.
    LONG LastSettingsPage, SavePage, LastSaveSlot;
    BYTE SaveMemo, Reserved2, PopupMenuPos, Reserved3;
    DWORD Reserved4;
    BYTE WheelSensitivity, WheelOpensBacklog, WheelClosesBacklog, WheelAdvancesText;
    // Two values in one: the delay in milliseconds in the low bits and the auto-hide switch in bit
    // 24. Code that writes the field directly has to preserve both.
    DWORD CursorHide;
    BYTE PauseWhenInactive, DefaultFocus, Reserved5, KeepDisplayOn, DenyStandby, HiddenOptionA, GamePad, BootDialog;
    // The accessors use bit 0 only and leave the other bits as they are.
    DWORD OptionalWait;
    BYTE CgVoiceAutoPlay, VoiceExportFolderChoice, KeepVoiceOnAdvance, HiddenChoice, SaveThumbnail, HiddenOptionB,
        TrayState, ChapterOverwriteAuto;
    // Slots 0 to 5 hold 0 or 1 when written through the setter; slot 6 holds a full byte.
    BYTE Group15Options[7];
    BYTE Group16Options[4];
    BYTE Group16Choice;
};

// What the defaults are made of: the desktop's display mode (asked of Direct3D at start-up), and
// from the application configuration the character count, the five default volumes (already
// scaled to 0..255) and the characters' default text colours.
struct SSettingsDefaults {
    // These three values are copied into the boot block by ResetToDefaults, so they stay zero
    // there if they were not filled before the reset.
    DWORD desktopWidth = 0;
    DWORD desktopHeight = 0;
    DWORD desktopRefreshRate = 0;
    DWORD characterCount = 0;
    // 153 is 60 percent of 255 and stands until another value is stored here.
    LONG volumes[5] = {153, 153, 153, 153, 153};
    std::vector<DWORD> colours;  // 0xRRGGBB per character; missing ones are 0xFFFFFF
};
// Filled at start-up before the settings file is read.
SSettingsDefaults& SettingsDefaults();

// A fixed-width record plus three tables indexed by character. The character count and the tables
// belong together: they are made, copied and freed as a set, and most table accessors rely on the
// count as their bound. A new object is zeroed and has no tables, which differs from the default
// settings that ResetToDefaults writes.
class CGameSystemInf {
public:
    CGameSystemInf();
    virtual ~CGameSystemInf();
    // Copying has to go through CopyFrom, which can report running out of memory with its result
    // instead of throwing.
    CGameSystemInf(const CGameSystemInf&) = delete;
    CGameSystemInf& operator=(const CGameSystemInf&) = delete;

    // Writing through this reference bypasses every clamp and check of the setters, so the writer
    // has to keep the ranges and packed bits intact.
    SGameSystemRecord& Record() { return r_; }
    const SGameSystemRecord& Record() const { return r_; }

    // Boot block and window.
    const SBootConfig* GetBootConfig() const { return &r_.Boot; }
    bool SetBootConfig(const SBootConfig* block);
    // Stored as given; the position is not checked against any screen here.
    void SetWindowPos(LONG x, LONG y) { r_.WindowX = x, r_.WindowY = y; }
    LONG GetWindowX() const { return r_.WindowX; }
    LONG GetWindowY() const { return r_.WindowY; }
    bool GetWindowedFlag() const { return r_.Windowed != 0; }
    void SetWindowedFlag(bool on) { r_.Windowed = on; }
    BYTE GetCursorStyle() const { return r_.CursorStyle; }
    bool SetCursorStyle(BYTE style);

    // Effects and interface animation.
    void SetEffectsEnabled(DWORD v) { r_.EffectsEnabled = v; }
    void SetHeavyEffectsEnabled(DWORD v) { r_.HeavyEffectsEnabled = v; }
    // Bit 0 is the switch and the whole value is the answer. A stored 6 reads as 0, or as 6 with
    // force; a stored 7 reads as 7 both ways. Callers should test for non-zero, not for 1.
    DWORD GetEffectsEnabled(bool force) const { return (r_.EffectsEnabled & 1) || force ? r_.EffectsEnabled : 0; }
    DWORD GetHeavyEffectsEnabled(bool force) const {
        return (r_.HeavyEffectsEnabled & 1) || force ? r_.HeavyEffectsEnabled : 0;
    }
    // On if either of bits 0 and 1 is set, so clearing just one with SetUiFlag does not turn this
    // off. Unlike GetUiFlag, it ignores the effects switch.
    bool IsUiAnimationOn() const { return (r_.UiFlags & 3) != 0; }
    // Lets the windows take text mode 1 (instant display); no setting turns it off.
    bool IsTextModeSwitchOn() const { return true; }
    // Lets the script's window-close command close the message window; no setting turns it off.
    bool IsScriptWindowCloseOn() const { return true; }
    // Writes both bits at once, leaving bits 2 and 3 to SetUiFlag.
    void SetUiAnimation(bool on) { r_.UiFlags = on ? (r_.UiFlags | 3) : (r_.UiFlags & ~3u); }
    bool SetUiFlag(DWORD n, bool on);
    bool GetUiFlag(DWORD n, bool force) const;

    // Confirmations 0..17; 19 never asks, 20 always asks.
    bool SetConfirm(DWORD n, bool on);
    // Numbers without a stored flag that are not 19 or 20 are logged and read as off.
    bool IsConfirmOn(DWORD n) const;

    // Sound.
    void SetVolume(DWORD i, LONG v);
    // The index wraps in the same way as in SetVolume, so both reach the same slot for the same
    // number.
    LONG GetVolume(DWORD i) const { return r_.Volumes[i % 5]; }
    void SetSoundSwitch(DWORD n, bool on);
    // The range test comes first and stops evaluation, so the shift is defined for any n.
    bool GetSoundSwitch(DWORD n) const { return n < 32 && (r_.SoundSwitches >> n & 1); }
    // The named pairs below are fixed bit numbers 0 to 4 in SoundSwitches. Changing one would give
    // saved settings a different meaning.
    void SetBgmOn(bool on) { SetSoundSwitch(0, on); }
    bool IsBgmOn() const { return GetSoundSwitch(0); }
    void SetSeOn(bool on) { SetSoundSwitch(1, on); }
    bool IsSeOn() const { return GetSoundSwitch(1); }
    void SetVoiceOn(bool on) { SetSoundSwitch(2, on); }
    bool IsVoiceOn() const { return GetSoundSwitch(2); }
    void SetSystemSeOn(bool on) { SetSoundSwitch(3, on); }
    bool IsSystemSeOn() const { return GetSoundSwitch(3); }
    void SetBgmDuckOn(bool on) { SetSoundSwitch(4, on); }
    bool IsBgmDuckOn() const { return GetSoundSwitch(4); }
    DWORD GetVoiceFadeTime() const { return r_.VoiceFadeTime; }
    void SetVoiceFadeTime(DWORD ms);
    bool IsWaitFadeBeforeVoice() const { return r_.WaitFadeBeforeVoice != 0; }
    void SetWaitFadeBeforeVoice(bool on) { r_.WaitFadeBeforeVoice = on; }
    // Returns the stored byte without reducing it to 0 or 1, matching a setter that takes a byte.
    BYTE IsKeepVoiceOnAdvance() const { return r_.KeepVoiceOnAdvance; }
    void SetKeepVoiceOnAdvance(BYTE v) { r_.KeepVoiceOnAdvance = v; }
    bool IsVoiceBleepOn() const { return r_.VoiceBleep != 0; }
    void SetVoiceBleepOn(bool on) { r_.VoiceBleep = on; }
    bool IsCgVoiceAutoPlay() const { return false; }
    void SetCgVoiceAutoPlay(bool on) { r_.CgVoiceAutoPlay = on; }
    bool IsVoiceExportFolderChoice() const { return r_.VoiceExportFolderChoice != 0; }
    void SetVoiceExportFolderChoice(bool on) { r_.VoiceExportFolderChoice = on; }

    // Per-character tables (index below the character count; see the Set* results).
    // Characters outside the table count as switched off and cannot be switched on.
    bool IsCharacterVoiceOn(DWORD i) const { return i / 32 < voiceBits_.size() && (voiceBits_[i / 32] >> (i % 32) & 1); }
    // Each character has one bit, 32 to a word: character 33 is bit 1 of word 1. Both branches
    // ignore an index whose word does not exist.
    void SetCharacterVoiceOn(DWORD i, bool on) { on ? EnableCharacterVoice(i) : DisableCharacterVoice(i); }
    void EnableCharacterVoice(DWORD i) {
        if (i / 32 < voiceBits_.size()) voiceBits_[i / 32] |= 1u << (i % 32);
    }
    void DisableCharacterVoice(DWORD i) {
        if (i / 32 < voiceBits_.size()) voiceBits_[i / 32] &= ~(1u << (i % 32));
    }
    // An index outside the table gives 0, which cannot be told apart from a stored volume of 0.
    LONG GetCharacterVoiceVolume(DWORD i) const { return i < count_ ? voiceVolumes_[i] : 0; }
    bool SetCharacterVoiceVolume(DWORD i, LONG v);
    // A zero top byte means on. An index outside the table reads as off.
    bool IsCharacterColorOn(DWORD i) const { return i < count_ && (colours_[i] >> 24) == 0; }
    bool SetCharacterColorOn(DWORD i, bool on);
    // Changes the colour only; whether it is switched on stays as it was.
    bool SetCharacterColor(DWORD i, DWORD rgb);
    DWORD GetCharacterColor(DWORD i, bool force) const;
    // Needs the character count in SettingsDefaults. Existing tables are dropped first, and the
    // new ones are all zero: voices off, volumes 0, colours black and switched on. They need a
    // reset, a copy or loaded values before use.
    HRESULT AllocCharacterTables();
    void FreeCharacterTables();
    DWORD CharacterCount() const { return count_; }
    // These references allow the contents to be filled directly. The sizes must not be changed
    // through them, because the count would no longer match and the index checks depend on it.
    std::vector<DWORD>& VoiceBits() { return voiceBits_; }
    std::vector<SHORT>& VoiceVolumes() { return voiceVolumes_; }
    std::vector<DWORD>& CharacterColors() { return colours_; }

    // Text and skip.
    DWORD GetTextSpeed() const { return r_.TextSpeed; }
    // Stored without a range check, as are the two page wait values below, so limits are up to the
    // caller.
    void SetTextSpeed(DWORD v) { r_.TextSpeed = v; }
    DWORD GetPageWaitBase() const { return r_.PageWaitBase; }
    void SetPageWaitBase(DWORD v) { r_.PageWaitBase = v; }
    DWORD GetPageWaitPerChar() const { return r_.PageWaitPerChar; }
    void SetPageWaitPerChar(DWORD v) { r_.PageWaitPerChar = v; }
    WORD GetWindowOpacity() const { return r_.WindowOpacity; }
    // The limit is applied before the value is narrowed. 70000 becomes 255, whereas the cast alone
    // would leave 4464.
    void SetWindowOpacity(DWORD v) { r_.WindowOpacity = static_cast<WORD>(v > 255 ? 255 : v); }
    BYTE GetGlyphFormat() const { return 6; }
    void SetGlyphFormat(BYTE v) { r_.GlyphFormat = v; }
    bool IsTextDecorationOn() const { return r_.TextDecoration != 0; }
    void SetTextDecorationOn(bool on) { r_.TextDecoration = on; }
    bool IsCharacterColorEnabled() const { return r_.CharacterColorEnabled != 0; }
    void SetCharacterColorEnabled(bool on) { r_.CharacterColorEnabled = on; }
    bool IsSkipTextSimplified() const { return r_.SkipTextSimplified != 0; }
    void SetSkipTextSimplified(bool on) { r_.SkipTextSimplified = on; }
    bool IsChoiceCancelsSkip() const { return r_.ChoiceCancelsSkip != 0; }
    void SetChoiceCancelsSkip(bool on) { r_.ChoiceCancelsSkip = on; }
    bool IsChoiceCancelsAuto() const { return r_.ChoiceCancelsAuto != 0; }
    void SetChoiceCancelsAuto(bool on) { r_.ChoiceCancelsAuto = on; }
    bool IsClickCancelsSkip() const { return r_.ClickCancelsSkip != 0; }
    void SetClickCancelsSkip(bool on) { r_.ClickCancelsSkip = on; }
    bool IsClickCancelsAuto() const { return r_.ClickCancelsAuto != 0; }
    void SetClickCancelsAuto(bool on) { r_.ClickCancelsAuto = on; }
    bool IsSkipUnreadAllowed() const { return r_.SkipUnreadAllowed != 0; }
    void SetSkipUnreadAllowed(bool on) { r_.SkipUnreadAllowed = on; }
    bool IsOptionalWaitOn() const { return r_.OptionalWait & 1; }
    // Only bit 0 changes, so other bits that were loaded or set in the field survive.
    void SetOptionalWaitOn(bool on) { r_.OptionalWait = on ? (r_.OptionalWait | 1) : (r_.OptionalWait & ~1u); }

    // Mouse, window and system.
    BYTE GetWheelSensitivity() const { return r_.WheelSensitivity; }
    // Takes a signed long so that negative input is seen before narrowing to a byte. -3 gives 1
    // and 300 gives 10, where a bare cast would give 44.
    void SetWheelSensitivity(LONG v) { r_.WheelSensitivity = static_cast<BYTE>(v < 1 ? 1 : v > 10 ? 10 : v); }
    bool IsWheelOpensBacklog() const { return r_.WheelOpensBacklog != 0; }
    void SetWheelOpensBacklog(bool on) { r_.WheelOpensBacklog = on; }
    bool IsWheelClosesBacklog() const { return r_.WheelClosesBacklog != 0; }
    void SetWheelClosesBacklog(bool on) { r_.WheelClosesBacklog = on; }
    bool IsWheelAdvancesText() const { return r_.WheelAdvancesText != 0; }
    void SetWheelAdvancesText(bool on) { r_.WheelAdvancesText = on; }
    // Gives 0xFFFFFFFF while auto-hide is off, unless force asks for the stored delay. Callers
    // have to treat that value as no delay at all.
    DWORD GetCursorHideDelay(bool force) const;
    void SetCursorHideDelay(DWORD ms);
    bool IsCursorAutoHideOn() const { return r_.CursorHide >> 24 & 1; }
    // Touches bit 24 only, so the delay is remembered while auto-hide is off.
    void SetCursorAutoHideOn(bool on) { r_.CursorHide = on ? (r_.CursorHide | 1u << 24) : (r_.CursorHide & ~(1u << 24)); }
    BYTE GetPopupMenuPos() const { return r_.PopupMenuPos; }
    void SetPopupMenuPos(BYTE v) { r_.PopupMenuPos = v; }
    bool IsPauseWhenInactive() const { return r_.PauseWhenInactive != 0; }
    void SetPauseWhenInactive(bool on) { r_.PauseWhenInactive = on; }
    bool IsDefaultFocusOn() const { return r_.DefaultFocus != 0; }
    void SetDefaultFocusOn(bool on) { r_.DefaultFocus = on; }
    bool IsGamePadOn() const { return r_.GamePad != 0; }
    void SetGamePadOn(bool on) { r_.GamePad = on; }
    bool IsBootDialogOn() const { return r_.BootDialog != 0; }
    void SetBootDialogOn(bool on) { r_.BootDialog = on; }
    bool IsSaveMemoOn() const { return r_.SaveMemo != 0; }
    void SetSaveMemoOn(bool on) { r_.SaveMemo = on; }
    bool IsSaveThumbnailOn() const { return r_.SaveThumbnail != 0; }
    void SetSaveThumbnailOn(bool on) { r_.SaveThumbnail = on; }
    bool IsDisplayKeptOn() const { return r_.KeepDisplayOn != 0; }
    bool IsStandbyDenied() const { return r_.DenyStandby != 0; }
    bool GetTrayState() const { return r_.TrayState != 0; }
    void SetTrayState(bool on) { r_.TrayState = on; }
    LONG GetSavePage() const { return r_.SavePage; }
    void SetSavePage(LONG v) { r_.SavePage = v; }
    LONG GetLastSaveSlot() const { return r_.LastSaveSlot; }
    void SetLastSaveSlot(LONG v) { r_.LastSaveSlot = v; }
    LONG GetLastSettingsPage() const { return r_.LastSettingsPage; }
    void SetLastSettingsPage(LONG v) { r_.LastSettingsPage = v; }
    bool IsChapterOverwriteAuto() const { return r_.ChapterOverwriteAuto != 0; }
    void SetChapterOverwriteAuto(bool on) { r_.ChapterOverwriteAuto = on; }
    DWORD GetFrameRateLimit() const { return 5; }
    bool SetFrameRateLimit(DWORD) { return true; }
    bool IsMemoPrefillOn() const { return true; }
    DWORD GetFramePeriod() const { return 16; }

    // Options carried for the settings dialog only.
    bool IsHiddenOptionA() const { return false; }
    void SetHiddenOptionA(bool on) { r_.HiddenOptionA = on; }
    BYTE GetHiddenChoice() const { return r_.HiddenChoice; }
    // Accepts 0 to 3; anything higher is logged and refused, and the old choice stays.
    bool SetHiddenChoice(BYTE v);
    bool IsHiddenOptionB() const { return r_.HiddenOptionB != 0; }
    void SetHiddenOptionB(bool on) { r_.HiddenOptionB = on; }
    BYTE GetGroup12Bits() const { return r_.Group12Bits; }
    void SetGroup12Bits(BYTE v) { r_.Group12Bits = v; }
    BYTE GetGroup12Mask() const { return r_.Group12Mask; }
    // The first argument is a mask, not a bit number. From 1, switching on 6 gives 7; switching 6
    // off again gives 1.
    void SetGroup12Mask(BYTE bits, bool on) { r_.Group12Mask = on ? (r_.Group12Mask | bits) : (r_.Group12Mask & ~bits); }
    bool IsGroup15Option(DWORD i) const { return i < 7 && r_.Group15Options[i] != 0; }
    void SetGroup15Option(DWORD i, BYTE v) {
        // A value of 5 is stored as 1 in slot 2 but as 5 in slot 6. An index of 7 or more is
        // ignored.
        if (i < 7) r_.Group15Options[i] = i == 6 ? v : (v != 0);
    }
    BYTE IsGroup16Option(DWORD i) const { return i < 4 ? r_.Group16Options[i] : 0; }
    // Keeps the byte as given, unlike the first six slots of group 15.
    void SetGroup16Option(DWORD i, BYTE v) {
        if (i < 4) r_.Group16Options[i] = v;
    }
    BYTE GetGroup16Choice() const { return r_.Group16Choice; }
    // A value of 3 or more falls back to choice 0 and is not limited to 2.
    void SetGroup16Choice(BYTE v) { r_.Group16Choice = v >= 3 ? 0 : v; }

    // Copies the whole record and the contents of the tables, keeping this object's tables.
    bool CopyFrom(const CGameSystemInf* source);

private:
    // The reset writes the record and tables directly, including the off mark in the colours' top
    // byte.
    friend void ResetToDefaults(CGameSystemInf* record);
    SGameSystemRecord r_{};
    DWORD count_ = 0;  // characters the tables were made for
    // One bit per character, rounded up to whole words.
    std::vector<DWORD> voiceBits_;
    // Volumes 0..255, one per character.
    std::vector<SHORT> voiceVolumes_;
    // Colour in the low 24 bits. A non-zero top byte marks it as switched off without losing it.
    std::vector<DWORD> colours_;
};

// Keeps the tables' sizes and overwrites their contents. Null is logged and ignored.
void ResetToDefaults(CGameSystemInf* record);
// Changes the live record and not a working copy, so an editor that later copies its own record
// back would overwrite the change.
bool ClearConfirmIfAsked(DWORD n, bool dontAskAgain);

// The one live record.
extern CGameSystemInf g_GameSystemInf;

// Global flags of the settings unit (main thread only).
bool ConfigModeFlag_Get();
void ConfigModeFlag_Set();
void ConfigModeFlag_Clear();
bool IsMultiUserInstall();
bool SetMultiUserInstall(bool on);
bool IsDebugOverride();
DWORD GetRunMode();
