/*
 * Runs the sound, text, other, confirmation, mouse and screen pages of the settings dialog. The
 * page procedures share one CSettingWork: at WM_INITDIALOG they fill their controls from its
 * `values`, and clicks and slider moves are written back there. That pointer must be in the page's
 * DWLP_USER slot before WM_INITDIALOG arrives, or the controls stay unfilled. The sound page also
 * changes g_GameSystemInf and the sound manager at once, so some changes are heard while the
 * dialog is open. The text page feeds its values into a small timer-driven state machine that
 * plays a sample line.
 */
#include <cmath>
#include <cstdio>

#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SystemOption/SettingDialog/SettingDialog.h"
#include "Common/SystemOption/SettingDialog/SettingWork.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

// Pairs a checkbox with its bit number in `confirms`. Bits 11 and 12 have no row, so the page
// carries them through unchanged.
const ConfirmRow kConfirmRows[16] = {{1145, 0}, {1146, 1}, {1050, 2},  {1051, 3},  {1054, 4},  {1055, 5},
                                     {1060, 6}, {1058, 7}, {1059, 8},  {1056, 9},  {1057, 10}, {1061, 13},
                                     {1062, 14}, {1052, 15}, {1063, 16}, {1064, 17}};

// Null as long as nothing has been stored in the slot; the page procedures then answer FALSE,
// which leaves the message to the dialog manager.
CSettingWork* WorkOf(HWND page) { return reinterpret_cast<CSettingWork*>(GetWindowLongPtrA(page, DWLP_USER)); }

// Maps a value to the nearest slider step. With 500..5000 in 45 steps, 1200 gives 45 * 700 / 4500
// + 0.5 = 7.5, cut to position 7. Equal limits would divide by zero, so they are logged and the
// slider stays where it is.
void SetSliderPos(HWND slider, LONG minimum, LONG maximum, LONG value, LONG steps) {
    if (minimum == maximum) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    const double at = static_cast<double>(steps) * (value - minimum) / (maximum - minimum) + 0.5;
    SendMessageA(slider, TBM_SETPOS, TRUE, static_cast<LPARAM>(std::trunc(at)));
}

// The range is set before the position because a trackbar clamps its position to the current
// range. Whoever reads the slider later must pass the same minimum, maximum and steps.
void InitSlider(HWND page, int id, LONG minimum, LONG maximum, LONG value, LONG steps) {
    HWND slider = GetDlgItem(page, id);
    SendMessageA(slider, TBM_SETRANGEMAX, FALSE, steps);
    SendMessageA(slider, TBM_SETRANGEMIN, FALSE, 0);
    SetSliderPos(slider, minimum, maximum, value, steps);
}

// Inverse of SetSliderPos: position 7 of 45 over 500..5000 gives 500 + 4500 * 7 / 45 = 1200.
// Multiplying before dividing matters, since position / steps alone would be 0 in whole numbers
// for every position below the last.
LONG GetSliderValue(HWND slider, LONG minimum, LONG maximum, LONG steps) {
    if (steps <= 0) {
        Trace(TQ_HERE, kLogError, "error");
        return 0;
    }
    const LONG position = static_cast<LONG>(SendMessageA(slider, TBM_GETPOS, 0, 0));
    return minimum + (maximum - minimum) * position / steps;
}

LONG GetDlgSliderValue(HWND page, int id, LONG minimum, LONG maximum, LONG steps) {
    return GetSliderValue(GetDlgItem(page, id), minimum, maximum, steps);
}

// The high word of wParam holds the notification code, and BN_CLICKED is 0, so a value of 0x10000
// or more is not a click and leaves `value` untouched. Otherwise `value` becomes exactly 0 or 1.
void ReadCheckBox(BYTE& value, WPARAM wParam, HWND page, int id) {
    if (wParam >= 0x10000) return;
    value = IsDlgButtonChecked(page, id) == BST_CHECKED;
}

// Stores the index of the clicked radio button. The caller works out `n` from the control id;
// notifications other than a click are ignored, as in ReadCheckBox.
void ReadRadio(LONG& value, WPARAM wParam, LONG n) {
    if (wParam < 0x10000) value = n;
}

namespace {

void Enable(HWND page, std::initializer_list<int> ids, bool on) {
    for (int id : ids) EnableWindow(GetDlgItem(page, id), on);
}

// One decimal is enough for the sliders shown this way, which move in steps of 100 or 1000 ms:
// 1200 is shown as 1.2.
void SetSeconds(HWND page, int id, LONG ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f秒", ms / 1000.0);
    SetDlgItemTextA(page, id, text);
}

void SetNumber(HWND page, int id, LONG v) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    SetDlgItemTextA(page, id, text);
}

// Takes a volume of 0..255, so 255 reads 100.0% and 128 reads 50.2%.
void SetPercent(HWND page, int id, LONG v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", v * 100.0 / 255.0);
    SetDlgItemTextA(page, id, text);
}

// ---- sound ----
constexpr int kLowering[] = {1050, 1030, 1163, 1068, 1031, 1170, 1161};
// The index is the volume channel: it also selects the label, the entry in `volumes` and the
// channel passed to SetVolume, so the order must stay the same in each. Slider 1030 and label 1163
// of channel 4 belong to the kLowering group as well.
constexpr int kVolumeSliders[5] = {1026, 1027, 1028, 1029, 1030};
constexpr int kVolumeLabels[5] = {1164, 1165, 1166, 1167, 1163};

// Checkbox 1160, which switches this group, is not in the list; otherwise it would grey itself out
// and could not be ticked again.
void EnableLowering(HWND page, bool on) {
    for (int id : kLowering) EnableWindow(GetDlgItem(page, id), on);
}

// Channel 4 is shown as a percentage, the other channels as the raw 0..255 number.
void RefreshVolumeLabel(HWND page, int channel, LONG value) {
    if (channel == 4)
        SetPercent(page, kVolumeLabels[channel], value);
    else
        SetNumber(page, kVolumeLabels[channel], value);
}

// The slider runs backwards: full volume 255 sits at position 0, the top of a vertical trackbar,
// and silence at 255. The scroll handler must invert the same way: volume 200 is set as position
// 55 and read back as 255 - 55. A page step of 51 crosses the range in five.
void InitVolumeSlider(HWND slider, LONG value) {
    SendMessageA(slider, TBM_SETRANGEMAX, FALSE, 255);
    SendMessageA(slider, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageA(slider, TBM_SETPAGESIZE, 0, 51);
    SendMessageA(slider, TBM_SETTICFREQ, 43, 0);
    SendMessageA(slider, TBM_SETPOS, TRUE, 255 - value);
}

}  // namespace

// Returns true when there is nothing to read: no work object, settings-only mode, no sound or no
// mixer device. False means only that the probe could not open the mixer.
bool SoundPage_InitMixer(CSettingWork* w) {
    if (!w || w->settingsOnly || !IsSoundReady() || mixerGetNumDevs() == 0) return true;
    CMixerHandy probe;
    if (!probe.Init(0, 0)) {
        Trace(TQ_HERE, kLogError, "mixer information cannot be read");
        return false;
    }
    const int lines = CountMixerLines(0x1008);
    // A negative count is taken as no lines, which also keeps the cast to size_t in the next step
    // from becoming huge.
    w->waveLines = lines < 0 ? 0 : lines;
    w->waveHandles.clear();
    w->waveVolumes.assign(static_cast<std::size_t>(w->waveLines), 0);
    for (int i = 0; i < w->waveLines; ++i) {
        auto handle = std::make_unique<CMixerHandy>();
        // A line that cannot be opened or has no volume keeps 0, and its handle is stored all the
        // same. That way handle i and volume i always belong to the same line.
        if (handle->Init(0x1008, 0) && handle->HasVolume()) handle->GetVolume(&w->waveVolumes[i]);
        w->waveHandles.push_back(std::move(handle));
    }
    probe.Close();
    return true;
}

// May be called again or without a successful SoundPage_InitMixer: an empty list ends the loop at
// once.
void SoundPage_ReleaseMixer(CSettingWork* w) {
    if (!w) return;
    while (!w->waveHandles.empty()) w->waveHandles.pop_back();  // last first
    w->waveVolumes.clear();
}

INT_PTR SettingsPage_SoundProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    CSettingWork* w = WorkOf(page);
    if (!w) return FALSE;
    SettingDialogValues& v = w->values;
    switch (message) {
    case WM_INITDIALOG: {
        SetDlgItemCheck(page, 1160, v.lowering);
        EnableLowering(page, v.lowering);
        SetDlgItemCheck(page, 1161, v.waitFade);
        InitSlider(page, 1031, 500, 5000, v.fadeTime, 45);
        SetSeconds(page, 1170, v.fadeTime);
        SetDlgItemCheck(page, 1053, v.bleep);
        // In settings-only mode the sliders are set up even without sound, so volumes can be
        // chosen before the sound system runs.
        if (IsSoundReady() || w->settingsOnly) {
            for (int i = 0; i < 5; ++i) InitVolumeSlider(GetDlgItem(page, kVolumeSliders[i]), v.volumes[i]);
        } else {
            Enable(page, {1049, 1052, 1055, 1062, 1026, 1027, 1028, 1029, 1164, 1165, 1166, 1167, 1059, 1060, 1061, 1063, 1160}, false);
            // Has to come after the earlier EnableLowering call, which may have switched the group
            // on from the stored flag. As 1160 is disabled too, the user cannot bring the group
            // back.
            EnableLowering(page, false);
        }
        for (int i = 0; i < 5; ++i) RefreshVolumeLabel(page, i, v.volumes[i]);
        SetDlgItemCheck(page, 1059, v.bgmOn);
        SetDlgItemCheck(page, 1060, v.seOn);
        SetDlgItemCheck(page, 1061, v.voiceOn);
        SetDlgItemCheck(page, 1063, v.systemOn);
        SetDlgItemCheck(page, 1051, v.cgVoice);
        SetDlgItemCheck(page, 1273, v.stopVoiceOnAdvance);
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // Trackbars send their window handle in lParam, not an id, so the id is looked up to tell
        // the sliders apart.
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id == 1031) {
            v.fadeTime = GetDlgSliderValue(page, 1031, 500, 5000, 45);
            SetSeconds(page, 1170, v.fadeTime);
            return FALSE;
        }
        for (int i = 0; i < 5; ++i) {
            if (id != kVolumeSliders[i]) continue;
            const int code = LOWORD(wParam);
            // Codes 0 to 7 are movements, and 8 is TB_ENDTRACK. The end of a drag
            // (TB_THUMBPOSITION) is left out as well, because the TB_THUMBTRACK messages during
            // the drag have already delivered the volume.
            if (code != TB_THUMBPOSITION && code <= 7) {
                v.volumes[i] = 255 - static_cast<LONG>(SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
                // Goes into the live settings as well as the working values, and UpdateVolumes
                // then makes the sound manager take it up. Leaving the dialog with Cancel
                // therefore has to put the old volume back.
                g_GameSystemInf.SetVolume(static_cast<DWORD>(i), v.volumes[i]);
                AdvSound::g_SoundManager.UpdateVolumes();
            }
            RefreshVolumeLabel(page, i, v.volumes[i]);
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1059:
            // ReadCheckBox would ignore a non-click by itself, but the live setter and
            // UpdateObjects below would still run.
            if (wParam >= 0x10000) break;
            ReadCheckBox(v.bgmOn, wParam, page, 1059);
            g_GameSystemInf.SetBgmOn(v.bgmOn);
            AdvSound::g_SoundManager.UpdateObjects();
            break;
        case 1060:
            if (wParam >= 0x10000) break;
            ReadCheckBox(v.seOn, wParam, page, 1060);
            g_GameSystemInf.SetSeOn(v.seOn);
            AdvSound::g_SoundManager.UpdateObjects();
            break;
        // Unlike the two switches above, this one changes only the working value and touches no
        // live sound.
        case 1061: ReadCheckBox(v.voiceOn, wParam, page, 1061); break;
        case 1063: ReadCheckBox(v.systemOn, wParam, page, 1063); break;
        case 1160:
            ReadCheckBox(v.lowering, wParam, page, 1160);
            EnableLowering(page, v.lowering);
            break;
        case 1161: ReadCheckBox(v.waitFade, wParam, page, 1161); break;
        case 1273: ReadCheckBox(v.stopVoiceOnAdvance, wParam, page, 1273); break;
        case 1051: ReadCheckBox(v.cgVoice, wParam, page, 1051); break;
        case 1053: ReadCheckBox(v.bleep, wParam, page, 1053); break;
        default: break;
        }
        return FALSE;
    default: return FALSE;
    }
}

// ---- text ----
void TextSample_Step(TextSample& s, int d) {
    s.elapsed += d;
    switch (s.state) {
    case 0:
        if (s.elapsed >= 30) {
            s.elapsed = 0;
            s.state = 1;
        }
        break;
    case 1:
        // `speed` is milliseconds per character, so larger is slower. Zero or less shows the whole
        // line at once and would make the loop below never use up its time.
        if (s.speed <= 0) {
            s.shown = s.length;
        } else {
            while (s.elapsed >= s.speed && s.shown < s.length) {
                // Subtracting instead of zeroing keeps the remainder, so the average pace is right
                // even when the speed is no multiple of the step. At speed 40, three steps of 16
                // make 48: one character appears and 8 carries over.
                s.elapsed -= s.speed;
                ++s.shown;
            }
        }
        if (s.shown >= s.length) {
            s.shown = s.length;
            s.elapsed = 0;
            s.state = 2;
        }
        break;
    case 2:
        // The hold grows with the line: 20 per character, 30 characters and a base of 500 give
        // 1100 ms, reached on the 69th step of 16.
        if (s.elapsed >= s.waitPerChar * s.length + s.waitBase) {
            s.elapsed = 0;
            s.state = 3;
        }
        break;
    default:
        if (s.elapsed >= 30) {
            s.elapsed = 0;
            s.shown = 0;
            s.state = 0;
        }
        break;
    }
}

namespace {

// Ties a checkbox to its flag through a member pointer, so one table serves both filling the page
// and reading clicks. Control ids are unique only within a page: 1051 is a different setting on
// the sound, text and other pages, so a row must go into the table of its own page.
struct TextBox {
    int id;
    BYTE SettingDialogValues::*value;
};
constexpr TextBox kTextBoxes[9] = {
    {1043, &SettingDialogValues::antialias},   {1045, &SettingDialogValues::decoration},
    {1050, &SettingDialogValues::characterColour}, {1051, &SettingDialogValues::skipSimplified},
    {1046, &SettingDialogValues::choiceSkip}, {1047, &SettingDialogValues::choiceAuto},
    {1048, &SettingDialogValues::clickSkip},  {1049, &SettingDialogValues::clickAuto},
    {1095, &SettingDialogValues::skipUnread},
};
// Timer id, not an interval; SetTimer, the WM_TIMER check and KillTimer must agree on it.
constexpr int kSampleTimer = 100;

}  // namespace

INT_PTR SettingsPage_TextProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    CSettingWork* w = WorkOf(page);
    if (!w) return FALSE;
    SettingDialogValues& v = w->values;
    switch (message) {
    case WM_INITDIALOG:
        // The interval of 16 matches the step passed to TextSample_Step. The sample counts ticks
        // rather than measuring time, so late or merged WM_TIMER messages slow it down.
        SetTimer(page, kSampleTimer, 16, nullptr);
        InitSlider(page, 1032, 0, 256, v.opacity, 256);
        InitSlider(page, 1061, 0, 5000, v.waitBase, 10);
        InitSlider(page, 1060, 0, 200, v.waitPerChar, 10);
        InitSlider(page, 1034, 0, 100, v.textSpeed, 10);
        for (const TextBox& b : kTextBoxes) SetDlgItemCheck(page, b.id, v.*b.value);
        w->sample = TextSample{};
        w->sample.length = 30;
        SetDlgItemTextA(page, 1121, "");
        return TRUE;
    case WM_NOTIFY: {
        const auto* h = reinterpret_cast<const NMHDR*>(lParam);
        // The trackbars send NM_CUSTOMDRAW whenever they repaint, so a move by mouse or keyboard
        // is noticed here without a scroll handler.
        if (!h || h->code != NM_CUSTOMDRAW) return FALSE;
        LONG* target = nullptr;
        LONG value = 0;
        switch (h->idFrom) {
        case 1032: v.opacity = GetDlgSliderValue(page, 1032, 0, 256, 256); return FALSE;
        case 1061: target = &v.waitBase; value = GetDlgSliderValue(page, 1061, 0, 5000, 10); break;
        case 1060: target = &v.waitPerChar; value = GetDlgSliderValue(page, 1060, 0, 200, 10); break;
        case 1034: target = &v.textSpeed; value = GetDlgSliderValue(page, 1034, 0, 100, 10); break;
        default: return FALSE;
        }
        // Repaints also come without a move, for example when the page is uncovered. Without this
        // comparison each of them would restart the sample's characters and timing.
        if (*target != value) {
            *target = value;
            w->sample.shown = 0;
            w->sample.elapsed = 0;
        }
        return FALSE;
    }
    case WM_COMMAND:
        for (const TextBox& b : kTextBoxes)
            if (LOWORD(wParam) == b.id) ReadCheckBox(v.*b.value, wParam, page, b.id);
        return FALSE;
    case WM_TIMER: {
        if (wParam != kSampleTimer) return FALSE;
        TextSample& s = w->sample;
        // Copied on every tick, so a moved slider affects the running sample from the next tick
        // on.
        s.speed = v.textSpeed;
        s.waitBase = v.waitBase;
        s.waitPerChar = v.waitPerChar;
        const int before = s.shown;
        TextSample_Step(s, 16);
        // The control is rewritten only when the number of characters changes. A drop to 0 counts
        // as a change and clears the line.
        if (s.shown != before) {
            std::string line;
            for (int i = 0; i < s.shown; ++i) line += "■";
            SetDlgItemTextA(page, 1121, line.c_str());
        }
        return FALSE;
    }
    // Ends the ticks before the page window is gone; the timer was started in WM_INITDIALOG.
    case WM_DESTROY: KillTimer(page, kSampleTimer); return FALSE;
    default: return FALSE;
    }
}

// ---- other ----
namespace {
constexpr TextBox kOtherBoxes[9] = {
    {1117, &SettingDialogValues::bootDialog}, {1116, &SettingDialogValues::thumbnail},
    {1123, &SettingDialogValues::memo},       {1122, &SettingDialogValues::pause},
    {1289, &SettingDialogValues::gamePad},    {1052, &SettingDialogValues::defaultFocus},
    {1051, &SettingDialogValues::exportFolder}, {1121, &SettingDialogValues::hiddenB},
    {1054, &SettingDialogValues::hiddenA},
};
}  // namespace

INT_PTR SettingsPage_OtherProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    CSettingWork* w = WorkOf(page);
    if (!w) return FALSE;
    SettingDialogValues& v = w->values;
    switch (message) {
    case WM_INITDIALOG:
        // A stored position outside 0..2 leaves the three buttons unchecked and would otherwise
        // address a neighbouring control. `hiddenChoice` below is a BYTE and needs only the upper
        // limit.
        if (v.popupPos >= 0 && v.popupPos <= 2) CheckDlgButton(page, 1029 + v.popupPos, BST_CHECKED);
        for (const TextBox& b : kOtherBoxes) SetDlgItemCheck(page, b.id, v.*b.value);
        if (v.hiddenChoice <= 3) CheckDlgButton(page, 1112 + v.hiddenChoice, BST_CHECKED);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id >= 1029 && id <= 1031) ReadRadio(v.popupPos, wParam, id - 1029);
        // Done by hand because ReadRadio writes a LONG and this field is a BYTE.
        if (id >= 1112 && id <= 1115 && wParam < 0x10000) v.hiddenChoice = static_cast<BYTE>(id - 1112);
        for (const TextBox& b : kOtherBoxes)
            if (id == b.id) ReadCheckBox(v.*b.value, wParam, page, b.id);
        return FALSE;
    }
    default: return FALSE;
    }
}

// ---- confirmations ----
INT_PTR SettingsPage_ConfirmProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    CSettingWork* w = WorkOf(page);
    if (!w) return FALSE;
    SettingDialogValues& v = w->values;
    switch (message) {
    case WM_INITDIALOG: {
        for (const ConfirmRow& row : kConfirmRows) SetDlgItemCheck(page, row.control, v.confirms >> row.bit & 1);
        // Bit 13 belongs to checkbox 1061. While it is set, the overwrite choice (1152, 1153) and
        // checkbox 1062 are greyed out, but their stored values are kept.
        const bool free = !(v.confirms >> 13 & 1);
        Enable(page, {1152, 1153, 1062}, free);
        CheckDlgButton(page, v.chapterOverwrite ? 1152 : 1153, BST_CHECKED);
        // FALSE tells the dialog manager not to move the keyboard focus to the page's first
        // control.
        return FALSE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (wParam >= 0x10000) return FALSE;
        for (const ConfirmRow& row : kConfirmRows) {
            if (id != row.control) continue;
            BYTE on = 0;
            ReadCheckBox(on, wParam, page, id);
            // Changes this row's bit alone. Clearing bit 3 through control 1051 turns 0x0F into
            // 0x07, and bits without a row survive.
            v.confirms = on ? (v.confirms | 1u << row.bit) : (v.confirms & ~(1u << row.bit));
            // The same rule as in WM_INITDIALOG, applied again at the click: ticking 1061 locks
            // the three controls, clearing it frees them.
            if (id == 1061) Enable(page, {1152, 1153, 1062}, !on);
        }
        if (id == 1152) v.chapterOverwrite = 1;
        if (id == 1153) v.chapterOverwrite = 0;
        return FALSE;
    }
    default: return FALSE;
    }
}

// ---- mouse ----
namespace {
void EnableHideDelay(HWND page, bool on) { Enable(page, {1092, 1093, 1159}, on); }
constexpr TextBox kMouseBoxes[4] = {
    {1099, &SettingDialogValues::wheelAdvances}, {1056, &SettingDialogValues::wheelOpens},
    {1053, &SettingDialogValues::wheelCloses},   {1058, &SettingDialogValues::cursorHide},
};
}  // namespace

INT_PTR SettingsPage_MouseProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    CSettingWork* w = WorkOf(page);
    if (!w) return FALSE;
    SettingDialogValues& v = w->values;
    switch (message) {
    case WM_INITDIALOG:
        // Nine steps over 1..10 give one unit per step; the delay slider gets 1000 ms per step, so
        // 3000 sits at position 2.
        InitSlider(page, 1091, 1, 10, v.wheel, 9);
        InitSlider(page, 1093, 1000, 10000, v.hideDelay, 9);
        SetSeconds(page, 1159, v.hideDelay);
        for (const TextBox& b : kMouseBoxes) SetDlgItemCheck(page, b.id, v.*b.value);
        EnableHideDelay(page, v.cursorHide);
        if (v.cursorStyle <= 1) CheckDlgButton(page, 1276 + v.cursorStyle, BST_CHECKED);
        return FALSE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only the two owner-drawn cursor previews are painted here; FALSE reports other items as
        // not handled.
        if (!item || (item->CtlID != 1279 && item->CtlID != 1280)) return FALSE;
        // The cursor's cell outlined in the shadow colour, the cursor of the style on it.
        const RECT frame{item->rcItem.left, item->rcItem.top, item->rcItem.left + 32, item->rcItem.top + 32};
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ old = SelectObject(item->hDC, pen);
        DrawRectFrame(&frame, item->hDC);
        // A pen must not be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(item->hDC, old);
        DeleteObject(pen);
        // Previews 1279 and 1280 stand for styles 0 and 1, the same numbers the radio buttons 1276
        // and 1277 store.
        const UINT style = item->CtlID - 1279;
        if (style > 1) {
            Trace(TQ_HERE, kLogError, "error");
        } else if (SettingsDialogHost().cursorOfStyle) {
            // The host may supply no cursor function, or the function may return null; the cell
            // then shows just its outline.
            if (HCURSOR cursor = SettingsDialogHost().cursorOfStyle(static_cast<BYTE>(style)))
                DrawIcon(item->hDC, item->rcItem.left, item->rcItem.top, cursor);
        }
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        for (const TextBox& b : kMouseBoxes)
            if (id == b.id) ReadCheckBox(v.*b.value, wParam, page, b.id);
        // Must follow the loop, which has just updated `cursorHide`. A notification that is no
        // click merely sets the same state again.
        if (id == 1058) EnableHideDelay(page, v.cursorHide);
        if ((id == 1276 || id == 1277) && wParam < 0x10000) v.cursorStyle = static_cast<BYTE>(id - 1276);
        return FALSE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id == 1091) v.wheel = GetDlgSliderValue(page, 1091, 1, 10, 9);
        if (id == 1093) {
            v.hideDelay = GetDlgSliderValue(page, 1093, 1000, 10000, 9);
            SetSeconds(page, 1159, v.hideDelay);
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

// ---- screen ----
INT_PTR SettingsPage_ScreenProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    CSettingWork* w = WorkOf(page);
    if (!w) return FALSE;
    SettingDialogValues& v = w->values;
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemCheck(page, 1044, v.effects);
        // Checkbox 1094 can be used only while 1044 is ticked. Switching the effects off greys it
        // out but does not change `effectAnimation`.
        EnableWindow(GetDlgItem(page, 1094), v.effects);
        SetDlgItemCheck(page, 1045, v.heavyEffects);
        SetDlgItemCheck(page, 1094, v.effectAnimation);
        SetDlgItemCheck(page, 1053, v.uiAnimation);
        if (v.frameRate <= 3) CheckDlgButton(page, 1117 + v.frameRate, BST_CHECKED);
        // The four frame-rate buttons and control 1304 are kept off the page. With the buttons
        // hidden the user cannot click them, so the stored `frameRate` passes through the dialog
        // as it was.
        for (int id : {1117, 1118, 1119, 1120, 1304}) ShowWindow(GetDlgItem(page, id), SW_HIDE);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1044:
            ReadCheckBox(v.effects, wParam, page, 1044);
            EnableWindow(GetDlgItem(page, 1094), v.effects);
            break;
        case 1045: ReadCheckBox(v.heavyEffects, wParam, page, 1045); break;
        case 1053: ReadCheckBox(v.uiAnimation, wParam, page, 1053); break;
        case 1094: ReadCheckBox(v.effectAnimation, wParam, page, 1094); break;
        case 1117:
        case 1118:
        case 1119:
        case 1120:
            // Button 1117 stands for 0 and 1120 for 3, matching the check made at WM_INITDIALOG.
            if (wParam < 0x10000) v.frameRate = static_cast<BYTE>(LOWORD(wParam) - 1117);
            break;
        default: break;
        }
        return FALSE;
    default: return FALSE;
    }
}
