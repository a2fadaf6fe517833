/*
 * Holds the parts of the settings record that need range checks, bit packing or table bounds, and
 * the allocation, copying and resetting of the per-character tables. SettingsDefaults has to be
 * filled first, since AllocCharacterTables takes the character count from it. ResetToDefaults
 * comes after that, because it fills only table entries that already exist. Bad arguments are
 * refused, clamped or ignored depending on the setter. GetUiFlag and ClearConfirmIfAsked consult
 * the global record, even when an editor is working on a copy.
 */
#include "Common/SystemOption/GameSystemInf.h"

#include <cstring>
#include <new>

#include "Lib/app/TraceLog.h"

CGameSystemInf g_GameSystemInf;

namespace {

bool g_ConfigMode = false;
bool g_MultiUser = false;

}  // namespace

SSettingsDefaults& SettingsDefaults() {
    static SSettingsDefaults defaults;
    return defaults;
}

CGameSystemInf::CGameSystemInf() = default;

CGameSystemInf::~CGameSystemInf() { FreeCharacterTables(); }

// Passing back the record's own block, as GetBootConfig returns it, counts as an error and not as
// a harmless no-op.
bool CGameSystemInf::SetBootConfig(const SBootConfig* block) {
    if (!block || block == &r_.Boot) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    r_.Boot = *block;
    return true;
}

bool CGameSystemInf::SetCursorStyle(BYTE style) {
    if (style >= 2) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    r_.CursorStyle = style;
    return true;
}

bool CGameSystemInf::SetUiFlag(DWORD n, bool on) {
    if (n > 3) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // For n = 2 and off, 0xFFFFFFFF becomes 0xFFFFFFFB; the other bits stay.
    r_.UiFlags = on ? (r_.UiFlags | 1u << n) : (r_.UiFlags & ~(1u << n));
    return true;
}

// With force the stored bit is returned as it is. Without it the flag reads as off while bit 0 of
// the global EffectsEnabled is clear, but the stored bit is kept.
bool CGameSystemInf::GetUiFlag(DWORD n, bool force) const {
    if (n > 3) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The global effects switch decides for working copies too.
    if (!force && g_GameSystemInf.GetEffectsEnabled(false) == 0) return false;
    return r_.UiFlags >> n & 1;
}

bool CGameSystemInf::SetConfirm(DWORD n, bool on) {
    if (n >= 18) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    r_.ConfirmFlags = on ? (r_.ConfirmFlags | 1u << n) : (r_.ConfirmFlags & ~(1u << n));
    return true;
}

bool CGameSystemInf::IsConfirmOn(DWORD n) const {
    // The two fixed numbers lie outside the stored range, so they must be answered before the
    // range check. 18 falls through to the error.
    if (n == 19) return false;
    if (n == 20) return true;
    if (n >= 18) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return r_.ConfirmFlags >> n & 1;
}

// Works on the global record. True means the number was acceptable, not that something changed; 19
// and 20 succeed without a write.
bool ClearConfirmIfAsked(DWORD n, bool dontAskAgain) {
    if (n == 19 || n == 20) return true;
    if (n >= 18) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (dontAskAgain && g_GameSystemInf.IsConfirmOn(n)) g_GameSystemInf.SetConfirm(n, false);
    return true;
}

// The index wraps, so 7 writes slot 2. The value is clamped: -4 is stored as 0 and 300 as 255.
void CGameSystemInf::SetVolume(DWORD i, LONG v) { r_.Volumes[i % 5] = v < 0 ? 0 : v > 255 ? 255 : v; }

void CGameSystemInf::SetSoundSwitch(DWORD n, bool on) {
    // Shifting a 32-bit value by 32 or more is undefined, so such numbers are dropped without a
    // log entry.
    if (n >= 32) return;
    r_.SoundSwitches = on ? (r_.SoundSwitches | 1u << n) : (r_.SoundSwitches & ~(1u << n));
}

void CGameSystemInf::SetVoiceFadeTime(DWORD ms) { r_.VoiceFadeTime = ms < 500 ? 500 : ms > 5000 ? 5000 : ms; }

// Unlike SetVolume, this refuses a value out of range and keeps the old one. The check also makes
// the cast to SHORT lossless.
bool CGameSystemInf::SetCharacterVoiceVolume(DWORD i, LONG v) {
    if (i >= count_) return false;
    if (v < 0 || v > 255) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    voiceVolumes_[i] = static_cast<SHORT>(v);
    return true;
}

bool CGameSystemInf::SetCharacterColorOn(DWORD i, bool on) {
    if (i >= count_) return false;
    // The top byte is the off mark and zero means on. The colour survives being switched off:
    // 0x00FF8040 becomes 0xFFFF8040 and back.
    colours_[i] = on ? (colours_[i] & 0x00FFFFFFu) : (colours_[i] | 0xFF000000u);
    return true;
}

bool CGameSystemInf::SetCharacterColor(DWORD i, DWORD rgb) {
    if (i >= count_) return false;
    colours_[i] = (colours_[i] & 0xFF000000u) | (rgb & 0x00FFFFFFu);
    return true;
}

// Without force, a switched-off colour and an index outside the table both give 0xFFFFFFFF. With
// force, a stored 0xFFFF8040 gives 0x00FF8040.
DWORD CGameSystemInf::GetCharacterColor(DWORD i, bool force) const {
    if (i >= count_) return 0xFFFFFFFFu;
    if (force) return colours_[i] & 0x00FFFFFFu;
    return (colours_[i] >> 24) ? 0xFFFFFFFFu : colours_[i];
}

HRESULT CGameSystemInf::AllocCharacterTables() {
    FreeCharacterTables();
    const DWORD n = SettingsDefaults().characterCount;
    // Number of the table being allocated, kept for the log entry if memory runs out.
    int table = 1;
    try {
        // Rounds up to whole words: 33 characters need 2, and none need 0.
        voiceBits_.assign((n + 31) / 32, 0);
        table = 2;
        voiceVolumes_.assign(n, 0);
        table = 3;
        colours_.assign(n, 0);
    } catch (const std::bad_alloc&) {
        FreeCharacterTables();
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", table, table);
        return E_OUTOFMEMORY;
    }
    // Set last, so the count becomes non-zero only once all three tables exist.
    count_ = n;
    return S_OK;
}

void CGameSystemInf::FreeCharacterTables() {
    voiceBits_.clear();
    voiceVolumes_.clear();
    colours_.clear();
    count_ = 0;
}

DWORD CGameSystemInf::GetCursorHideDelay(bool force) const {
    if (!IsCursorAutoHideOn() && !force) return 0xFFFFFFFFu;
    // Bit 24 is the auto-hide switch and is not part of the delay.
    return r_.CursorHide & ~(1u << 24);
}

void CGameSystemInf::SetCursorHideDelay(DWORD ms) {
    // The upper limit also keeps the delay below bit 24, so it cannot disturb the switch.
    ms = ms < 1000 ? 1000 : ms > 10000 ? 10000 : ms;
    r_.CursorHide = (r_.CursorHide & (1u << 24)) | ms;
}

bool CGameSystemInf::SetHiddenChoice(BYTE v) {
    if (v >= 4) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    r_.HiddenChoice = v;
    return true;
}

bool CGameSystemInf::CopyFrom(const CGameSystemInf* source) {
    if (!source) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (source == this) return true;
    if (count_ != source->count_) {
        // Sizes the tables before anything is copied. If memory runs out, this object's tables end
        // up empty while its fixed fields keep their old values.
        try {
            voiceBits_.assign(source->voiceBits_.size(), 0);
            voiceVolumes_.assign(source->voiceVolumes_.size(), 0);
            colours_.assign(source->colours_.size(), 0);
        } catch (const std::bad_alloc&) {
            FreeCharacterTables();
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
        count_ = source->count_;
    }
    r_ = source->r_;
    voiceBits_ = source->voiceBits_;
    voiceVolumes_ = source->voiceVolumes_;
    colours_ = source->colours_;
    return true;
}

void ResetToDefaults(CGameSystemInf* record) {
    if (!record) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    const SSettingsDefaults& d = SettingsDefaults();
    SGameSystemRecord& r = record->r_;
    // Clears the whole record first, so a field not set below, such as VSync or SkipUnreadAllowed,
    // becomes zero.
    r = SGameSystemRecord{};
    r.Boot.Width = d.desktopWidth;
    r.Boot.Height = d.desktopHeight;
    r.Boot.RefreshRate = d.desktopRefreshRate;
    r.Boot.DeviceType = 1;
    r.Boot.TextureFormat = 21;
    r.Boot.TextureFilter = 1;
    r.Boot.HardwareTnL = 1;
    r.Boot.PixelShader = 1;
    r.Boot.VertexShader = 1;
    r.CursorStyle = 0;
    r.Windowed = 1;
    r.Reserved1 = 1;
    r.WindowOpacity = 60;
    r.EffectsEnabled = 1;
    r.HeavyEffectsEnabled = 1;
    r.UiFlags = 0xFFFFFFFFu;
    r.ConfirmFlags = 0xFFFFFFFFu;
    // Bits 0 to 3: music, effects, voice and system sounds on. Bit 4, music ducking, stays off.
    r.SoundSwitches = 15;
    for (int i = 0; i < 5; ++i) r.Volumes[i] = d.volumes[i];
    r.VoiceFadeTime = 1000;
    r.VoiceBleep = 1;
    r.TextSpeed = 50;
    r.PageWaitBase = 2000;
    r.PageWaitPerChar = 80;
    r.GlyphFormat = 6;
    r.TextDecoration = 1;
    r.CharacterColorEnabled = 1;
    r.ChoiceCancelsSkip = r.ChoiceCancelsAuto = r.ClickCancelsSkip = r.ClickCancelsAuto = 1;
    r.Group12Bits = 7;
    r.Group12Mask = 1;
    r.LastSettingsPage = -1;
    r.LastSaveSlot = -1;
    r.SaveMemo = 1;
    r.Reserved2 = 1;
    r.Reserved4 = 500;
    r.WheelSensitivity = 1;
    r.WheelOpensBacklog = r.WheelClosesBacklog = r.WheelAdvancesText = 1;
    // Bit 24 is clear, so auto-hide starts off with a delay of 5000 ready for when it is switched
    // on.
    r.CursorHide = 5000;
    r.PauseWhenInactive = 1;
    r.GamePad = 1;
    r.OptionalWait = 1;
    r.CgVoiceAutoPlay = 1;
    r.SaveThumbnail = 1;
    const BYTE g15[7] = {1, 0, 0, 1, 1, 1, 0};
    std::memcpy(r.Group15Options, g15, sizeof g15);
    const BYTE g16[4] = {1, 1, 1, 0};
    std::memcpy(r.Group16Options, g16, sizeof g16);

    for (DWORD& w : record->voiceBits_) w = 0xFFFFFFFFu;
    for (SHORT& v : record->voiceVolumes_) v = 255;
    for (DWORD i = 0; i < record->count_; ++i) {
        DWORD c = i < d.colours.size() ? (d.colours[i] & 0x00FFFFFFu) : 0xFFFFFFu;
        // The first three characters start with their colour switched off but remembered: 0x336699
        // is stored as 0xFF336699.
        if (i < 3) c |= 0xFF000000u;
        record->colours_[i] = c;
    }
}

bool ConfigModeFlag_Get() { return g_ConfigMode; }
void ConfigModeFlag_Set() { g_ConfigMode = true; }
void ConfigModeFlag_Clear() { g_ConfigMode = false; }
bool IsMultiUserInstall() { return g_MultiUser; }
bool SetMultiUserInstall(bool on) {
    g_MultiUser = on;
    return true;
}
bool IsDebugOverride() { return false; }
DWORD GetRunMode() { return 0; }
