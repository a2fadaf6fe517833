/*
 * Runs the settings dialog as a modal frame with a tree of pages that edit a working copy of the
 * settings. SettingsDialog_Run fills a table of callbacks, and FrameProc calls them: init loads
 * the record into the working values, ok stores them back, cancel undoes the sound changes and
 * reset loads defaults. The pages share one CSettingWork through the user pointer. After the
 * dialog closes, ApplyAndSave makes the result live and writes it to disk, or Restore puts the
 * record's settings back into the game.
 */
#include "Common/SystemOption/SettingDialog/SettingDialog.h"

#include <algorithm>
#include <string>

#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/SoundControl/VoiceFade.h"
#include "Common/SystemOption/SettingDialog/KeyEditBox.h"
#include "Common/SystemOption/SettingDialog/SettingWork.h"
#include "Common/SystemOption/SystemFile.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/GdiFont.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/ListPropSheet.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

namespace {

// One host for the whole program. Its callbacks may be null, so users of it test them first.
SSettingsDialogHost g_host;

constexpr int kFrameTemplate = 170;
constexpr int kEmptyPageTemplate = 171;
constexpr int kTreeId = 1142, kPageAreaId = 1143, kTitleId = 1144, kResetAllId = 1118, kResetPageId = 1119;

// The frame object of one run.
struct CSettingListProp {
    HWND dialog = nullptr;
    CListPropSheet sheet;
    // Input to the dialog and also its way back: WM_DESTROY leaves the last open page in
    // initialPage.
    SettingListPropDesc desc;
    CGdiFont titleFont;
    bool active = false;
};

// No is the default button, so a stray Enter doesn't confirm.
bool Ask(HWND dialog, const char* text) {
    return MsgBox(dialog, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, nullptr, "%s", text) == IDYES;
}

CSettingWork* Work(void* user) { return static_cast<CSettingWork*>(user); }

// The table ends at id -1, so -1 itself, meaning no page, finds nothing.
const SettingPageDef* RowOf(LONG id) {
    for (const SettingPageDef* row = kSettingPages; row->id != -1; ++row)
        if (row->id == id) return row;
    return nullptr;
}

// The page's path: the names from the top-level page down, joined by " > ".
std::string PathOf(const SettingPageDef* row) {
    std::string path;
    // The limit of 16 levels ends the walk even if parent ids form a loop. Going up from C through
    // B to A builds "C", "B > C", "A > B > C".
    for (int depth = 0; row && depth < 16; ++depth) {
        path = path.empty() ? std::string(row->name) : std::string(row->name) + " > " + path;
        row = row->parent == -1 ? nullptr : RowOf(row->parent);
    }
    return path;
}

bool Reload(HWND, LONG_PTR, void* user) {
    CSettingWork* w = Work(user);
    // Loads all groups and also keeps the sound switches and volumes as originals for Cancel.
    SettingsDialog_LoadValues(&w->values, w->record, 0xFFFFFFFFu, true);
    // LoadValues doesn't cover the key assignment, so it's copied separately.
    w->values.keys.CopyFrom(&g_KeyAssignInfo);
    SoundPage_InitMixer(w);
    return true;
}

// Called from WM_DESTROY, so it runs after OK and Cancel alike. The game's volumes are refreshed
// unless the dialog was opened for settings alone or sound isn't ready.
bool OnClose(HWND, LONG_PTR, void* user) {
    CSettingWork* w = Work(user);
    SoundPage_ReleaseMixer(w);
    if (!w->settingsOnly && IsSoundReady()) AdvSound::g_SoundManager.UpdateVolumes();
    return true;
}

// Returning false keeps the dialog open. Bit 10 of the confirmations decides whether the player is
// asked before changes are dropped.
bool Cancel(HWND dialog, LONG_PTR, void* user) {
    CSettingWork* w = Work(user);
    if ((w->values.confirms >> 10 & 1) && !Ask(dialog, "変更した設定を破棄しますか？")) return false;
    // The switches are numbered as LoadValues stored them: 0 music, 1 effects, 2 voice, 3 system
    // sounds.
    for (int i = 0; i < 4; ++i) w->record->SetSoundSwitch(static_cast<DWORD>(i), w->values.originalSwitches[i] != 0);
    for (int i = 0; i < 5; ++i) w->record->SetVolume(static_cast<DWORD>(i), w->values.originalVolumes[i]);
    // waveHandles and waveVolumes run in parallel: entry i of one belongs to entry i of the other.
    for (std::size_t i = 0; i < w->waveHandles.size(); ++i)
        if (w->waveHandles[i] && w->waveHandles[i]->HasVolume()) w->waveHandles[i]->SetVolume(w->waveVolumes[i]);
    return true;
}

bool ResetPage(HWND dialog, LONG_PTR argument, void* user) {
    CSettingWork* w = Work(user);
    const bool all = argument == -1;
    if (!Ask(dialog, all ? "すべての設定を初期状態に戻しますか？" : "このページの設定を初期状態に戻しますか？")) return false;
    // A page's id is also its bit number: page 1 gives 0x2, page 5 gives 0x20, and -1 selects all.
    // An id outside 0 to 31 gives an empty mask, so no group is loaded.
    const DWORD mask = all ? 0xFFFFFFFFu : (argument >= 0 && argument < 32 ? 1u << argument : 0);
    CGameSystemInf defaults;
    defaults.AllocCharacterTables();
    ResetToDefaults(&defaults);
    // The originals are left alone, so Cancel after a reset still returns to the sound settings
    // from when the dialog opened.
    SettingsDialog_LoadValues(&w->values, &defaults, mask, false);
    // Bit 0x20 is the key assignment, which LoadValues has no branch for.
    if (mask & 0x20) ResetKeyAssignment(&w->values.keys);
    if (mask & 0x2) {
        // The sound page's reset is heard at once.
        g_GameSystemInf.SetBgmOn(w->values.bgmOn);
        g_GameSystemInf.SetSeOn(w->values.seOn);
        g_GameSystemInf.SetVoiceOn(w->values.voiceOn);
        g_GameSystemInf.SetSystemSeOn(w->values.systemOn);
        for (DWORD i = 0; i < 4; ++i) g_GameSystemInf.SetVolume(i, w->values.volumes[i]);
        SoundPage_ReleaseMixer(w);
        SoundPage_InitMixer(w);
        AdvSound::g_SoundManager.UpdateVolumes();
        AdvSound::g_SoundManager.UpdateObjects();
    }
    return true;
}

// The tooltip window belongs to one page, so the previous one is destroyed before a new one is
// made. With no page shown, the old one is just removed.
bool OnPageShown(HWND, const SettingPageShown* page, void* user) {
    CSettingWork* w = Work(user);
    if (w->tip) DestroyWindow(w->tip);
    w->tip = nullptr;
    if (!page || !page->window || !page->row) return true;
    w->tip = CreateToolTipWindow(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(page->window, GWLP_HINSTANCE)), page->window);
    if (!w->tip) return true;
    // The help table ends at an entry without text. A positive label id gives the control's label
    // the same tip.
    for (const SettingHelpItem* h = page->row->help; h && h->text; ++h) {
        AddToolTip(w->tip, GetDlgItem(page->window, h->control), h->text);
        if (h->label > 0) AddToolTip(w->tip, GetDlgItem(page->window, h->label), h->text);
    }
    return true;
}

bool Check(HWND, LONG_PTR, void* user) {
    if (user) return true;
    Trace(TQ_HERE, kLogError, "error");
    return false;
}


// The frame pointer arrives with WM_INITDIALOG and is kept in the user data. Messages sent before
// that find null and are left to the dialog manager.
INT_PTR FrameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* frame = reinterpret_cast<CSettingListProp*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    if (message == WM_INITDIALOG) {
        frame = reinterpret_cast<CSettingListProp*>(lParam);
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        frame->dialog = dialog;
        CenterWindowOnParent(dialog);
        if (frame->titleFont.Create(16, "ＭＳ ゴシック", FW_BOLD))
            SendDlgItemMessageA(dialog, kTitleId, WM_SETFONT, reinterpret_cast<WPARAM>(frame->titleFont.GetFont()), TRUE);
        const SettingListPropDesc& d = frame->desc;
        if (!frame->sheet.Create(dialog, kTreeId, kPageAreaId, kEmptyPageTemplate, WM_APP)) {
            Trace(TQ_HERE, kLogError, "error");
            return TRUE;
        }
        // Rows are stepped through by rowSize bytes, not by the size of SettingPageDef, so the
        // descriptor decides the stride. Id -1 ends the table.
        for (const SettingPageDef* row = d.pages; row->id != -1;
             row = reinterpret_cast<const SettingPageDef*>(reinterpret_cast<const BYTE*>(row) + d.rowSize)) {
            // The shared user pointer travels with each page as its parameter.
            SListPropPage page{row->id, row->parent, row->name, static_cast<LONG>(std::char_traits<char>::length(row->name)),
                               row->templateId, row->procedure, reinterpret_cast<LONG_PTR>(d.user), 0};
            if (!frame->sheet.AddPage(&page)) Trace(TQ_HERE, kLogError, "error");
        }
        // With OK hidden, the cancel button is the way out and is relabelled "Close".
        if (d.flags & kSettingViewOnly) {
            ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
            SetDlgItemTextA(dialog, IDCANCEL, "閉じる");
        }
        // The working values are loaded before the first page is selected, since a page reads them
        // when it is initialised, as the key page does with its list.
        d.init(dialog, 0, d.user);
        // If the remembered page can't be selected, no page is selected instead; a remembered -1
        // needs no second try.
        if (!frame->sheet.SelectPage(d.initialPage) && d.initialPage != -1) frame->sheet.SelectPage(-1);
        SetFocus(frame->sheet.GetTreeWindow());
        // FALSE because the focus has just been set by hand; TRUE would let the dialog manager
        // move it.
        return FALSE;
    }
    if (!frame) return FALSE;
    const SettingListPropDesc& d = frame->desc;
    switch (message) {
    case WM_ACTIVATE: {
        frame->active = LOWORD(wParam) != WA_INACTIVE;
        LRESULT r = 0;
        frame->sheet.ForwardNotify(dialog, message, wParam, lParam, &r);
        return FALSE;
    }
    case WM_NOTIFY: {
        LRESULT r = 0;
        if (!frame->sheet.ForwardNotify(dialog, message, wParam, lParam, &r)) return FALSE;
        // A dialog procedure's return value says only whether a message was handled; the actual
        // answer to the notification goes through DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, r);
        return TRUE;
    }
    case WM_APP: {
        const auto* n = reinterpret_cast<const SListPropNotify*>(lParam);
        // WM_APP is the message number given to the sheet at creation. Anything not coming from
        // this frame's own sheet is ignored.
        if (!n || n->sheet != &frame->sheet) return FALSE;
        if (n->code == kListPropChanging) {
            d.check(dialog, 0, d.user);
            // The answer is 0 whatever the check returned.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        if (n->code == kListPropChanged) {
            const SettingPageDef* row = RowOf(n->newId);
            SetDlgItemTextA(dialog, kTitleId, row ? PathOf(row).c_str() : "");
            // Flag bit 0 of a page's row says that it can be reset on its own; with no row the
            // button is disabled.
            EnableWindow(GetDlgItem(dialog, kResetPageId), row && (row->flags & 1));
            SettingPageShown shown{n->newId, frame->sheet.GetPageWindow(), n->newPage, row, sizeof(SettingPageDef)};
            d.pageShown(dialog, &shown, d.user);
        }
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // A false result, such as No at the save question, leaves the dialog open with the
            // edits intact.
            if (d.ok(dialog, 0, d.user)) EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            // In view-only mode this button stores the values and skips the discard question. The
            // dialog still ends with 0, so SettingsDialog_Run returns false.
            if ((d.flags & kSettingViewOnly) ? d.ok(dialog, 0, d.user) : d.cancel(dialog, 0, d.user)) EndDialog(dialog, 0);
            return TRUE;
        case kResetAllId:
            // The sheet is applied only after the player has agreed to the reset.
            if (d.reset(dialog, -1, d.user)) frame->sheet.Apply();
            return TRUE;
        case kResetPageId:
            if (d.reset(dialog, frame->sheet.GetActivePage(), d.user)) frame->sheet.Apply();
            return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY:
        // Read while the sheet still exists; Run then stores it as the page to open next time.
        frame->desc.initialPage = frame->sheet.GetActivePage();
        d.check(dialog, 0, d.user);
        // The mixer is released here, before the sheet is destroyed.
        d.close(dialog, 0, d.user);
        frame->sheet.Destroy();
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

void SetSettingsDialogHost(const SSettingsDialogHost& host) { g_host = host; }
const SSettingsDialogHost& SettingsDialogHost() { return g_host; }

CSettingWork::CSettingWork() = default;
CSettingWork::~CSettingWork() {
    // The tip may already have gone with the page that owned it, so the handle is tested first.
    if (tip && IsWindow(tip)) DestroyWindow(tip);
}

// Each bit of the mask selects one group of settings, and groups without their bit keep their
// present values. That lets one function serve both the full load at opening and the reset of a
// single page: mask 0x2 touches the sound values alone. The originals depend on keepOriginals, not
// on the mask.
bool SettingsDialog_LoadValues(SettingDialogValues* v, const CGameSystemInf* r, DWORD mask, bool keepOriginals) {
    if (!v || !r) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (mask & 0x2) {
        for (DWORD i = 0; i < 5; ++i) v->volumes[i] = r->GetVolume(i);
        v->bgmOn = r->IsBgmOn();
        v->seOn = r->IsSeOn();
        v->voiceOn = r->IsVoiceOn();
        v->systemOn = r->IsSystemSeOn();
        v->lowering = r->IsBgmDuckOn();
        v->waitFade = r->IsWaitFadeBeforeVoice();
        v->fadeTime = static_cast<LONG>(r->GetVoiceFadeTime());
        v->bleep = r->IsVoiceBleepOn();
        v->cgVoice = r->IsCgVoiceAutoPlay();
        // The meaning is turned round: a stored 1 loads as false, other values as true.
        // StoreValues turns it back.
        v->stopVoiceOnAdvance = r->IsKeepVoiceOnAdvance() != 1;
    }
    if (mask & 0x4) {
        v->opacity = r->GetWindowOpacity();
        v->textSpeed = static_cast<LONG>(r->GetTextSpeed());
        v->waitBase = static_cast<LONG>(r->GetPageWaitBase());
        v->waitPerChar = static_cast<LONG>(r->GetPageWaitPerChar());
        // Any non-zero format counts as on. StoreValues writes 6 for on, so another non-zero
        // format doesn't survive an OK.
        v->antialias = r->GetGlyphFormat() != 0;
        v->decoration = r->IsTextDecorationOn();
        v->characterColour = r->IsCharacterColorEnabled();
        v->skipSimplified = r->IsSkipTextSimplified();
        v->choiceSkip = r->IsChoiceCancelsSkip();
        v->choiceAuto = r->IsChoiceCancelsAuto();
        v->clickSkip = r->IsClickCancelsSkip();
        v->clickAuto = r->IsClickCancelsAuto();
        v->skipUnread = r->IsSkipUnreadAllowed();
    }
    if (mask & 0x8) {
        v->popupPos = r->GetPopupMenuPos();
        v->bootDialog = r->IsBootDialogOn();
        v->thumbnail = r->IsSaveThumbnailOn();
        v->memo = r->IsSaveMemoOn();
        v->pause = r->IsPauseWhenInactive();
        v->gamePad = r->IsGamePadOn();
        v->defaultFocus = r->IsDefaultFocusOn();
        v->exportFolder = r->IsVoiceExportFolderChoice();
        v->hiddenB = r->IsHiddenOptionB();
        v->hiddenA = r->IsHiddenOptionA();
        v->hiddenChoice = r->GetHiddenChoice();
    }
    if (mask & 0x40) {
        v->confirms = 0;
        // Packs 18 confirmations into one word, number n at bit n. StoreValues reads bit 9 and
        // Cancel bit 10 to decide whether to ask.
        for (DWORD n = 0; n < 18; ++n)
            if (r->IsConfirmOn(n)) v->confirms |= 1u << n;
        v->chapterOverwrite = r->IsChapterOverwriteAuto();
    }
    if (mask & 0x100) {
        v->cursorStyle = r->GetCursorStyle();
        v->wheelAdvances = r->IsWheelAdvancesText();
        v->wheelOpens = r->IsWheelOpensBacklog();
        v->wheelCloses = r->IsWheelClosesBacklog();
        v->cursorHide = r->IsCursorAutoHideOn();
        v->hideDelay = static_cast<LONG>(r->GetCursorHideDelay(true));
        // The slider runs opposite to the sensitivity: 3 is held as 8, and storing computes 11 - 8
        // = 3 again.
        v->wheel = 11 - r->GetWheelSensitivity();
    }
    if (mask & 0x1000) {
        v->group12Bits = r->GetGroup12Bits();
        v->group12Mask = r->GetGroup12Mask();
    }
    if (mask & 0x2000) {
        // The accessors aren't const, hence the cast; the lists are only copied from here.
        auto& rr = const_cast<CGameSystemInf&>(*r);
        v->voiceBits = rr.VoiceBits();
        v->voiceVolumes = rr.VoiceVolumes();
        v->colours = rr.CharacterColors();
    }
    if (mask & 0x4000) {
        v->effects = r->GetEffectsEnabled(true) & 1;
        v->heavyEffects = r->GetHeavyEffectsEnabled(true) & 1;
        v->effectAnimation = r->GetUiFlag(2, true);
        v->uiAnimation = r->IsUiAnimationOn();
        v->frameRate = static_cast<BYTE>(r->GetFrameRateLimit());
    }
    if (mask & 0x8000)
        for (DWORD i = 0; i < 7; ++i) v->group15[i] = r->Record().Group15Options[i];
    if (mask & 0x10000) {
        for (DWORD i = 0; i < 4; ++i) v->group16[i] = r->IsGroup16Option(i);
        v->group16Choice = r->GetGroup16Choice();
    }
    // Taken when the dialog opens and not on a reset, so the originals stay those of the opening.
    if (keepOriginals) {
        v->originalSwitches[0] = r->IsBgmOn();
        v->originalSwitches[1] = r->IsSeOn();
        v->originalSwitches[2] = r->IsVoiceOn();
        v->originalSwitches[3] = r->IsSystemSeOn();
        for (DWORD i = 0; i < 5; ++i) v->originalVolumes[i] = r->GetVolume(i);
    }
    return true;
}

// Writes the working values to the record when OK is pressed, or on closing in view-only mode.
// False keeps the dialog open. The save question is asked only if bit 9 is set and the config mode
// flag is not.
bool SettingsDialog_StoreValues(HWND dialog, LONG_PTR, void* user) {
    CSettingWork* w = Work(user);
    const SettingDialogValues& v = w->values;
    CGameSystemInf& r = *w->record;
    if ((v.confirms >> 9 & 1) && !ConfigModeFlag_Get() && !Ask(dialog, "設定を保存しますか？")) return false;
    for (DWORD i = 0; i < 5; ++i) r.SetVolume(i, v.volumes[i]);
    r.SetBgmOn(v.bgmOn);
    r.SetSeOn(v.seOn);
    r.SetVoiceOn(v.voiceOn);
    r.SetSystemSeOn(v.systemOn);
    r.SetBgmDuckOn(v.lowering);
    r.SetWaitFadeBeforeVoice(v.waitFade);
    // Out-of-range input is pulled to the nearest limit: 100 becomes 500 and 9000 becomes 5000.
    r.SetVoiceFadeTime(static_cast<DWORD>(std::clamp<LONG>(v.fadeTime, 500, 5000)));
    r.SetVoiceBleepOn(v.bleep);
    r.SetCgVoiceAutoPlay(v.cgVoice);
    r.SetKeepVoiceOnAdvance(v.stopVoiceOnAdvance ? 0 : 1);
    r.SetWindowOpacity(static_cast<DWORD>(std::clamp<LONG>(v.opacity, 0, 255)));
    // A negative number would turn into a huge one in the cast to DWORD, so it's raised to 0
    // first.
    r.SetTextSpeed(static_cast<DWORD>(std::max<LONG>(v.textSpeed, 0)));
    r.SetPageWaitBase(static_cast<DWORD>(std::max<LONG>(v.waitBase, 0)));
    r.SetPageWaitPerChar(static_cast<DWORD>(std::max<LONG>(v.waitPerChar, 0)));
    r.SetGlyphFormat(v.antialias ? 6 : 0);
    r.SetTextDecorationOn(v.decoration);
    r.SetCharacterColorEnabled(v.characterColour);
    r.SetSkipTextSimplified(v.skipSimplified);
    r.SetChoiceCancelsSkip(v.choiceSkip);
    r.SetChoiceCancelsAuto(v.choiceAuto);
    r.SetClickCancelsSkip(v.clickSkip);
    r.SetClickCancelsAuto(v.clickAuto);
    r.SetSkipUnreadAllowed(v.skipUnread);
    r.SetPopupMenuPos(static_cast<BYTE>(v.popupPos));
    r.SetBootDialogOn(v.bootDialog);
    r.SetSaveThumbnailOn(v.thumbnail);
    r.SetSaveMemoOn(v.memo);
    r.SetPauseWhenInactive(v.pause);
    r.SetGamePadOn(v.gamePad);
    r.SetDefaultFocusOn(v.defaultFocus);
    r.SetVoiceExportFolderChoice(v.exportFolder);
    r.SetHiddenOptionB(v.hiddenB);
    r.SetHiddenOptionA(v.hiddenA);
    r.SetHiddenChoice(v.hiddenChoice);
    r.SetCursorStyle(v.cursorStyle);
    r.SetWheelAdvancesText(v.wheelAdvances);
    r.SetWheelOpensBacklog(v.wheelOpens);
    r.SetWheelClosesBacklog(v.wheelCloses);
    r.SetCursorAutoHideOn(v.cursorHide);
    r.SetCursorHideDelay(static_cast<DWORD>(std::clamp<LONG>(v.hideDelay, 1000, 10000)));
    // Reverses the slider and keeps the sensitivity within 1 to 10: a slider value of 0 would give
    // 11 and is stored as 10.
    r.SetWheelSensitivity(std::clamp<LONG>(11 - v.wheel, 1, 10));
    r.SetEffectsEnabled(v.effects ? 1 : 0);
    r.SetHeavyEffectsEnabled(v.heavyEffects ? 1 : 0);
    r.SetUiFlag(2, v.effectAnimation);
    r.SetUiAnimation(v.uiAnimation);
    r.SetFrameRateLimit(v.frameRate);
    // The keys go straight into the live assignment, not into the record.
    if (!g_KeyAssignInfo.CopyFrom(&v.keys)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    for (const ConfirmRow& row : kConfirmRows) r.SetConfirm(static_cast<DWORD>(row.bit), v.confirms >> row.bit & 1);
    // Confirmations 9 and 10 are written to the live settings even when the record is a separate
    // one.
    g_GameSystemInf.SetConfirm(9, v.confirms >> 9 & 1);
    g_GameSystemInf.SetConfirm(10, v.confirms >> 10 & 1);
    r.SetChapterOverwriteAuto(v.chapterOverwrite);
    r.SetGroup12Bits(v.group12Bits);
    // The low eight bits are switched off before the chosen ones are switched on, so that a bit
    // dropped in the dialog doesn't linger.
    r.SetGroup12Mask(0xFF, false);
    r.SetGroup12Mask(v.group12Mask, true);
    for (DWORD i = 0; i < 7; ++i) r.Record().Group15Options[i] = v.group15[i];
    for (DWORD i = 0; i < 4; ++i) r.SetGroup16Option(i, v.group16[i]);
    r.SetGroup16Choice(v.group16Choice);
    // A list is taken over only if its length matches the record's; otherwise the record keeps its
    // own. The same holds for the two lists below.
    if (r.VoiceBits().size() == v.voiceBits.size()) r.VoiceBits() = v.voiceBits;
    if (r.VoiceVolumes().size() == v.voiceVolumes.size()) r.VoiceVolumes() = v.voiceVolumes;
    if (r.CharacterColors().size() == v.colours.size()) r.CharacterColors() = v.colours;
    return true;
}

// Works in a fixed order: settings and keys become live, then input, cursor, power state and tasks
// follow, and the file is written last. The first failing step ends it with false, and what was
// already applied stays. A null record or null keys means that the live ones are used as they are.
bool SettingsDialog_ApplyAndSave(CGameSystemInf* record, const CKeyAssignInfo* keys) {
    if (record && record != &g_GameSystemInf && !g_GameSystemInf.CopyFrom(record)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (keys && keys != &g_KeyAssignInfo && !g_KeyAssignInfo.CopyFrom(keys)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (g_host.input && !ApplyKeyAssignment(g_host.input, &g_KeyAssignInfo)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const CGameSystemInf& live = record ? *record : g_GameSystemInf;
    if (g_MainWindow && g_host.cursorOfStyle)
        SetClassLongPtrA(g_MainWindow, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(g_host.cursorOfStyle(live.GetCursorStyle())));
    // ES_CONTINUOUS without the display flag withdraws an earlier request, so switching the option
    // off takes effect too.
    SetThreadExecutionState(ES_CONTINUOUS | (live.IsDisplayKeptOn() ? ES_DISPLAY_REQUIRED : 0));
    if (g_TaskController) {
        // Sent after the settings are live, so that a task reading them now sees the new values. A
        // failure returns before the file is saved.
        const HRESULT hr = g_TaskController->Broadcast(7, 0);
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "error : hr=0x%08X", static_cast<unsigned>(hr));
            return false;
        }
    }
    UpdateVoiceFadeTime();
    // The config mode flag is off while the file is saved and is put back before the result is
    // tested, so a failed save restores it too.
    const bool configMode = ConfigModeFlag_Get();
    ConfigModeFlag_Clear();
    const HRESULT saved = SaveSystemSettings();
    if (configMode) ConfigModeFlag_Set();
    // A settings file that could not be written is reported, not passed off as applied.
    if (FAILED(saved)) {
        Trace(TQ_HERE, kLogError, "error : hr=0x%08X", static_cast<unsigned>(saved));
        return false;
    }
    return true;
}

bool SettingsDialog_Restore(CGameSystemInf* record) {
    if (!record) return false;
    // Compared before the copy, since afterwards both sides would be equal. If the record is the
    // live one, neither differs and only the volumes are refreshed.
    const bool bgm = g_GameSystemInf.IsBgmOn() != record->IsBgmOn();
    const bool se = g_GameSystemInf.IsSeOn() != record->IsSeOn();
    if (record != &g_GameSystemInf && !g_GameSystemInf.CopyFrom(record)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (bgm) g_GameSystemInf.SetBgmOn(record->IsBgmOn());
    if (se) g_GameSystemInf.SetSeOn(record->IsSeOn());
    if (bgm || se) AdvSound::g_SoundManager.UpdateObjects();
    AdvSound::g_SoundManager.UpdateVolumes();
    return true;
}

bool SettingsDialog_Run(HINSTANCE instance, HWND owner, CGameSystemInf* record, CKeyAssignInfo* keys, bool settingsOnly,
                        bool apply) {
    // Record and keys come as a pair or not at all; null for both means the live settings.
    if ((record == nullptr) != (keys == nullptr)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    RegisterSettingsTemplates();
    // Frame and work live on this stack. The dialog is modal, so they outlast it, and the
    // callbacks can hold plain pointers to them.
    CSettingListProp frame;
    CSettingWork work;
    work.settingsOnly = settingsOnly;
    SettingListPropDesc& d = frame.desc;
    d.pages = kSettingPages;
    d.init = Reload;
    d.close = OnClose;
    d.ok = SettingsDialog_StoreValues;
    d.cancel = Cancel;
    d.reset = ResetPage;
    d.pageShown = OnPageShown;
    d.check = Check;
    d.user = &work;
    // View-only applies when the caller brings its own record and doesn't want the result applied.
    if (!apply && record) d.flags |= kSettingViewOnly;
    work.record = record ? record : &g_GameSystemInf;
    if (keys) work.values.keys.CopyFrom(keys);
    d.initialPage = work.record->GetLastSettingsPage();
    const INT_PTR result =
        DialogBoxParamA(instance, MAKEINTRESOURCEA(kFrameTemplate), owner, FrameProc, reinterpret_cast<LPARAM>(&frame));
    if (result == -1) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Remembered after Cancel as well, and set before ApplyAndSave so that it reaches the file
    // with the rest.
    work.record->SetLastSettingsPage(frame.desc.initialPage);
    const bool ok = result == IDOK;
    bool success = ok;
    if (apply) {
        if (ok && !SettingsDialog_ApplyAndSave(work.record, &work.values.keys)) {
            Trace(TQ_HERE, kLogError, "error");
            success = false;
        }
        // After Cancel a failed restore is only logged, because the result is false already.
        if (!ok && !SettingsDialog_Restore(work.record)) Trace(TQ_HERE, kLogError, "error");
    }
    return success;
}

// Takes the module instance from the owner window; without an owner both are null.
bool SettingsDialog_RunFromWindow(HWND owner, CGameSystemInf* record, CKeyAssignInfo* keys, bool settingsOnly, bool apply) {
    HINSTANCE instance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
    return SettingsDialog_Run(instance, owner, record, keys, settingsOnly, apply);
}

// Message 2 opens the dialog on the live settings, applies the result and, being settings-only,
// leaves the volumes alone on closing. Other messages are ignored, and the dialog's outcome isn't
// passed back.
int SettingsDialog_BootCallback(HWND dialog, UINT message, LONG_PTR user, LONG_PTR, LONG_PTR) {
    if (message == 2) SettingsDialog_Run(reinterpret_cast<HINSTANCE>(user), dialog, nullptr, nullptr, true, true);
    return 0;
}
