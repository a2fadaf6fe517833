/*
 * Carries out the scenario's text, window and text-state commands. A text command runs as a chain
 * of callbacks over several frames: open the window, decode the command into a work object, wait
 * for an earlier voice, show the page, wait for its reveal, then wait at the page end for a click,
 * auto mode or skipping. The window and state commands mostly change the current text pack or the
 * adventure's windows and complete at once. They share the skip latch, skip and auto modes, the
 * read flags and the pack, whose overrides and ruby are set by earlier commands and used when the
 * next text is shown.
 */
#include "Game/AdvPart/ScriptHandlers/TextCommands.h"

#include <cstring>
#include <new>
#include <string>

#include "Common/BackLogControl/TextRecord.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/BitSwitchDynamic.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/VoiceFade.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/UserInterface/MessageDialog.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/WindowControl/AdvWindow/AdvWindowApi.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/AdvPart/VeskWork.h"
#include "Game/Text5829/Text5829History.h"
#include "Game/Text5829/Text5829Task.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/VbtsStream.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

constexpr DWORD kVoiceFadeMs = 400;
// Read and unread differ in bit 1 alone: 3 against 1, and 511 against 509, which is 511 less 2.
// The page-end masks add bits 2 to 8.
constexpr DWORD kTrayReadMask = 3, kTrayUnreadMask = 1, kTrayPageEndRead = 511, kTrayPageEndUnread = 509;
// What the wait icon is told: nothing to wait for, text still coming out, or a finished page
// waiting for the player.
constexpr LONG kWaitTypeNone = 0, kWaitTypeText = 2, kWaitTypePageEnd = 4;

constexpr const char* kAutoBreakWarning =
    "自動改行が有効になっているので何もせず通過します。\n※自動改行が有効になっている時は使用しないようにしてください。";
constexpr const char* kNoWindow = "現在のウインドウが設定されていません。";
constexpr const char* kOneWindowOnly =
    "現状では個別に操作することはできません。\n強制的に全てのウインドウを対象とします。";

// Refuse is for failures found here. Pass takes the result of a call and reports only a failing
// one, so a call can be returned straight through it.
HRESULT Refuse(const CSrcPos* pos, HRESULT hr) { return TraceHr(hr, pos, kLogError, "error"); }
HRESULT Pass(const CSrcPos* pos, HRESULT hr) { return FAILED(hr) ? ReportHResult(pos, hr) : hr; }

CAdvTextInfoPack* CurrentPack() {
    CAdvTextInfoPack* pack = GetCurrentTextInfoPack();
    if (!pack) Trace(TQ_HERE, kLogError, "error");
    return pack;
}

// Three separate reasons to hurry. The commands clear the latch themselves at fixed points, skip
// mode stays on until something ends it, and the key counts only while it is held.
bool Fast() { return GetSkipLatch() || GetSkipModeFlag() != 0 || IsFastKeyHeld(); }

// Read flags are kept by scenario name and text number, so the same number in two scenarios does
// not clash.
bool IsRead(DWORD textNumber) { return ReadTextFlags().Test(LocalSceneParam_GetName(), textNumber); }
bool MayPass(bool read) { return read || g_GameSystemInf.IsSkipUnreadAllowed(); }

// The tray's buttons; without a tray there is nothing to set.
void SetTrayMask(CTWork_Adventure* adv, DWORD mask) { SystemTray_SetButtonEnables(adv->trayTask, mask); }
void SetTraySkipButton(CTWork_Adventure* adv, bool on) { SystemTray_SetButton1(adv->trayTask, on); }

HRESULT WaitIconFor(CTWork_Adventure* adv, LONG waitType, bool waiting) {
    // The fallback flag and the wait type go in before the update, so that the icon is worked out
    // from the new values.
    adv->SetWaitIconFallback(waiting);
    if (HRESULT hr = adv->SetTextWaitType(waitType); FAILED(hr)) return hr;
    return adv->UpdateWaitIcon(GetAutoModeFlag() != 0, GetSkipModeFlag() != 0, IsFastKeyHeld());
}

// The positions of the ruby and font commands count from 1 and from the pack's end position; the
// column only on the first line.
void PackPosition(const CAdvTextInfoPack& pack, LONG line, LONG column, WORD* outLine, WORD* outColumn) {
    *outLine = static_cast<WORD>(line + pack.EndLine() - 1);
    *outColumn = static_cast<WORD>(line < 2 ? column + pack.EndColumns() - 1 : column - 1);
}

// The text work of the current command, or of the page break.
DWORD WaitTextNumber(CTWork_Scenario* work, DWORD* units) {
    // Only a text has units; a page break gives its number with 0 units, and any other work gives
    // 0 for both.
    IScriptCommandWork* w = work->GetWaitObject();
    if (auto* text = dynamic_cast<CVeskWork_Text*>(w)) {
        if (units) *units = static_cast<DWORD>(text->unitCount);
        return text->textNumber;
    }
    if (units) *units = 0;
    if (auto* page = dynamic_cast<CVeskWork_TextBreak*>(w)) return static_cast<DWORD>(page->textNumber);
    return 0;
}

CVeskWork_Text* TextWork(CTWork_Scenario* work) {
    // The cast gives null for a missing work object as well as for one of another kind, so both
    // end in the same logged error.
    auto* text = dynamic_cast<CVeskWork_Text*>(work->GetWaitObject());
    if (!text) Trace(TQ_HERE, kLogError, "error");
    return text;
}

// Empties the text work, hands the command to the text task and takes back what the page carries:
// its units, text number, voice, name flag and ruby.
HRESULT DecodeTextCommand(CTWork_Scenario* work, CTaskInfo* textTask, CAdvTextInfoPack* pack, CVeskWork_Text* text) {
    text->Reset();
    if (HRESULT hr = SetText5829Lines(textTask, work->Reader(), &pack->CommandRuby()); FAILED(hr))
        return Pass(TQ_HERE, hr);
    const S5829Block* block = GetText5829Text(textTask);
    if (!block) return Refuse(TQ_HERE, E_FAIL);
    text->unitCount = block->argCount;
    text->textNumber = block->textId;
    text->voiceId = block->voiceId;
    if (block->nameFlag & 1) text->flags |= CVeskWork_Text::kFlagNameLine;
    // Each ruby text gets a record of its own. A text longer than kRubyTextBytes is refused rather
    // than cut, with the same code as a lack of memory, and one failing entry fails the whole
    // command.
    for (std::size_t i = 0; i < block->ruby.size(); ++i) {
        const S5829BlockRuby& r = block->ruby[i];
        CVbtsStream record;
        HRESULT hr = r.text.size() > CVeskWork_Text::kRubyTextBytes ? E_OUTOFMEMORY : record.AddText(r.text.c_str());
        if (SUCCEEDED(hr))
            hr = text->ruby.Add(kRubyIdOfTextCommand, r.line, r.column, r.baseCount, 3, record.FirstRecord());
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(i), static_cast<int>(i));
            return E_OUTOFMEMORY;
        }
    }
    // Set only after the last ruby entry went in, so the flag stands for a complete decode.
    text->flags |= CVeskWork_Text::kFlagRubyVoiceDecoded;
    return S_OK;
}

// The page's name goes to the name window, and the text task leaves its line out; a page without
// a name hides the name window.
HRESULT ShowPageName(CTWork_Adventure* adv, CTaskInfo* window, const CAdvTextInfoPack& pack, bool hasName) {
    std::string name;
    // S_FALSE stands for a page without a name. The stream then stays empty, and the window still
    // gets its call, with 0 lines and a false flag, so that an earlier name does not stay up.
    HRESULT hr = hasName ? TakeText5829NameLine(adv->textTask, &name) : S_FALSE;
    if (FAILED(hr)) return Pass(TQ_HERE, hr);
    CVbtsStream line;
    if (hr == S_OK && !name.empty() && FAILED(hr = line.AddText(name.c_str()))) return Pass(TQ_HERE, hr);
    const DWORD lines = line.LineCount();
    return Pass(TQ_HERE, AdvWindow_SetText(window, pack.TextId(), 0, 0, lines > 0, lines, line.FirstRecord(), nullptr,
                                           nullptr, nullptr, nullptr, nullptr, pack.GetMode()));
}

// The name window's name goes with the page it belongs to, once the text task has let that page go.
HRESULT DropPageName(CTWork_Adventure* adv) {
    CTaskInfo* window = adv->GetCurrentWindow();
    // While the text task still holds a name line, the name belongs to a page on screen and stays.
    // Without a text task there is no such page, and the window is cleared.
    if (!window || (adv->textTask && HasText5829NameLine(adv->textTask))) return S_OK;
    return Pass(TQ_HERE, AdvWindow_ClearText(window));
}

// Page breaks 80 and 81 wait for their click, then end the game: they were never finished.
HRESULT NotAfterClick(CTaskInfo*, CTWork_Scenario*, bool*) {
    SetSkipLatch(false);
    if (!IsSkipRequested()) return S_OK;
    return Refuse(TQ_HERE, E_NOTIMPL);
}

// Asked again each frame until the windows stand still; skip mode finishes their motion at once.
// Completing in the same frame means that a command whose windows do not move costs no extra
// frame.
HRESULT MotionWait(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    UpdateSkipMode();
    if (adv->IsWindowMoving()) {
        if (!IsSkipMode()) return S_OK;
        if (HRESULT hr = adv->FinishWindowMotions(); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    return CompleteSameFrame(task, again);
}

// Unlike MotionWait, skip mode ends this wait only when the script marked it as skippable, and the
// command completes on the next frame. A missing work object counts as not skippable.
HRESULT AnimWait(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    const auto* wait = dynamic_cast<CVeskWork_TextWndAnimWait*>(work->GetWaitObject());
    if (adv->IsWindowMoving()) {
        if (!wait || !wait->skippable || !IsSkipMode()) return S_OK;
        if (HRESULT hr = adv->FinishWindowMotions(); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    return CompleteNextFrame(task);
}

HRESULT CloseAndWait(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipMode();
    if (HRESULT hr = adv->CloseWindows(true); FAILED(hr)) return Pass(TQ_HERE, hr);
    if (HRESULT hr = WaitIconFor(adv, kWaitTypeNone, false); FAILED(hr)) return Pass(TQ_HERE, hr);
    // The command is not complete yet: MotionWait takes over in this same frame and completes it
    // as soon as nothing moves.
    work->SetCommandCallback(MotionWait, nullptr);
    *again = true;
    return S_OK;
}

// Common body of the two page breaks. They differ in `afterClick`, stored as the secondary
// callback, to which APS_TextClickWait hands over once the text has come to rest.
HRESULT PageBreak(CTaskInfo* task, CTWork_Scenario* work, bool* again, ScenarioCommandHandler afterClick) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    const LONG window = a.GetInt(0);
    const LONG number = a.GetInt(1);
    SetSkipLatch(false);
    CAdvTextInfoPack* pack = CurrentPack();
    if (!pack) return E_FAIL;
    const bool read = IsRead(static_cast<DWORD>(number));
    // In page-wait mode the text command already waits at the end of its page, so a break as well
    // would make the player click twice.
    if (pack->IsPageWaitMode()) {
        REPORT("%s", kAutoBreakWarning);
        return CompleteSameFrame(task, again);
    }
    if (HRESULT hr = pack->SetSource(static_cast<DWORD>(number), LocalSceneParam_GetName()); FAILED(hr)) return hr;
    SetTrayMask(adv, kTrayReadMask);
    ShowTaskIfAny(adv->waitIcon);
    if (window < 0 || window > 1) return Refuse(TQ_HERE, E_FAIL);
    // Window 1 is the message window's pack, 0 every pack: the adventure has the one.
    if (CAdvTextInfoPack* p = GetAdvTextInfoPack(0)) p->SetNewText(true);
    // The test here is the read flag alone, not MayPass: a break with an unread number ends skip
    // mode even when the option lets unread text be skipped.
    if (GetSkipModeFlag() && (IsSkipKeyDown() || !read)) SetSkipModeFlag(0);
    auto* wait = new (std::nothrow) CVeskWork_TextBreak();
    if (!wait) return Refuse(TQ_HERE, E_OUTOFMEMORY);
    wait->window = window;
    wait->textNumber = number;
    // The work goes in before the callbacks run, because APS_TextPageEnd takes the text number
    // from it.
    work->SetWaitObject(wait);
    work->SetCommandCallback(APS_TextClickWait, afterClick);
    return S_OK;
}

// The commands that take the pack and give "error" without one.
template <class F>
HRESULT WithPack(F&& f) {
    CAdvTextInfoPack* pack = CurrentPack();
    return pack ? f(*pack) : E_FAIL;
}

}  // namespace

// ---- the text command ----

HRESULT APS_Text(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CTaskInfo* window = adv->GetCurrentWindow();
    if (!window) return Refuse(TQ_HERE, E_FAIL);
    // An open window goes straight on to the text. A closed one is opened first, and the command
    // waits over the following frames for its motion. APS_TextPageEnd also comes back here for the
    // next portion of a text.
    if (AdvWindow_IsOpen(window)) return APS_TextBegin(task, work, again);
    if (HRESULT hr = AdvWindow_Open(window, true); FAILED(hr)) return Pass(TQ_HERE, hr);
    work->SetCommandCallback(APS_TextWindowOpenWait, nullptr);
    return S_OK;
}

HRESULT APS_TextWindowOpenWait(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    if (adv->IsWindowMoving()) {
        // A press of the skip key is enough to finish the opening here, whereas MotionWait asks
        // for skip mode.
        if (!IsSkipMode() && !IsSkipKeyDown()) return S_OK;
        if (HRESULT hr = adv->FinishWindowMotions(); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    return APS_TextBegin(task, work, again);
}

HRESULT APS_TextBegin(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    // The text task is made when a text first needs it and is then kept in the adventure for later
    // commands; the history is connected at that moment.
    if (!adv->textTask) {
        if (HRESULT hr = CreateText5829Task(&adv->textTask, adv->ownTask); FAILED(hr)) return Pass(TQ_HERE, hr);
        SetText5829History(&Text5829TextHistory());
    }
    // Until the task is ready, the command comes back here each frame. This has to be tested
    // before the work object is made, or each try would make another one.
    if (!IsText5829Ready(adv->textTask)) {
        work->SetCommandCallback(APS_TextBegin, nullptr);
        return S_OK;
    }
    UpdateSkipState();
    auto* text = new (std::nothrow) CVeskWork_Text();
    if (!text) return Refuse(TQ_HERE, E_OUTOFMEMORY);
    // Handed over before the steps below that can fail, so their early returns have nothing to
    // delete.
    work->SetWaitObject(text);
    SetSkipLatch(false);
    CAdvTextInfoPack* pack = CurrentPack();
    if (!pack) return E_FAIL;
    if (HRESULT hr = DecodeTextCommand(work, adv->textTask, pack, text); FAILED(hr)) return hr;
    const bool read = IsRead(text->textNumber);
    if (text->voiceId != 0) {
        // A voice left from earlier text is faded out over 400 ms. APS_TextWait then holds this
        // text back until it has ended.
        if (IsVoicePlaying()) StopVoicesExcept(0, kVoiceFadeMs);
        // Registered only when the player is not skipping. APS_TextShow takes the registration
        // back if the voice is not played after all.
        if (!GetSkipLatch() && !GetSkipModeFlag()) RegisterVoiceForFade(text->voiceId);
    }
    work->SetCommandCallback(APS_TextWait, nullptr);
    SetTrayMask(adv, MayPass(read) ? kTrayReadMask : kTrayUnreadMask);
    // When hurrying, APS_TextWait runs in this same frame with the windows in text mode 1.
    // Otherwise the mode is 0 and the wait starts with a later call.
    if (Fast()) {
        adv->SetWindowTextMode(1);
        *again = true;
    } else {
        adv->SetWindowTextMode(0);
    }
    return S_OK;
}

HRESULT APS_TextWait(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CheckSkipKey(false);
    CVeskWork_Text* text = TextWork(work);
    if (!text) return E_FAIL;
    // The voice playing here is an earlier one, since this text's own starts only in APS_TextShow.
    // A text without a voice does not wait for it. The skip latch cuts it off with a fade time of
    // 0.
    if (text->voiceId != 0 && IsVoicePlaying()) {
        if (!GetSkipLatch()) return S_OK;
        StopVoicesExcept(0, 0);
    }
    if (g_GameSystemInf.IsBgmDuckOn() && g_GameSystemInf.IsWaitFadeBeforeVoice()) {
        // Only state 2 holds the text back. When hurrying, or with no music playing, the state is
        // taken as 3, so the text does not wait for a fade that has no use.
        const int state = Fast() || !IsBgmPlaying() ? 3 : GetVoiceFadeState();
        if (state == 2) return S_OK;
    }
    return APS_TextShow(task, work, again);
}

// Gathers the start position, name, speaker, ruby and faces, and commits them to the text task in
// one call. After that it decides on the voice, opens the window, sets the next callback or
// completes, and starts the voice last. The start position is taken before the pack is changed,
// because the colours, the ruby and the commit all use it as their base.
HRESULT APS_TextShow(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    if (adv->GetCurrentWindowIndex() < 0) return Refuse(TQ_HERE, E_FAIL);
    CAdvTextInfoPack* pack = CurrentPack();
    if (!pack) return E_FAIL;
    CVeskWork_Text* text = TextWork(work);
    if (!text) return E_FAIL;
    LONG line0 = pack->EndLine();
    const LONG col0 = pack->EndColumns();
    if (pack->HasText() && pack->HasNameLine() && line0 > 0) --line0;

    // A name that cannot be shown is dropped and reported, and the text goes on without it. The
    // pack has to allow names and must still be empty, as the name belongs to the first text of a
    // page.
    bool hasName = (text->flags & CVeskWork_Text::kFlagNameLine) != 0;
    if (hasName && !pack->IsNameAllowed()) {
        REPORT("現在のテキストモードではネームの表示はできません。\nネームを強制解除します。\nfile=%s, line=%u",
                    LocalSceneParam_GetName(), static_cast<unsigned>(LocalSceneParam_GetLine()));
        hasName = false;
    } else if (hasName && pack->HasText()) {
        REPORT("テキストクリア直後でなければネームを表示することはできません。\nネームを強制解除します。\nfile=%s, line=%u",
                    LocalSceneParam_GetName(), static_cast<unsigned>(LocalSceneParam_GetLine()));
        hasName = false;
    }

    const bool voice = text->voiceId != 0;
    // A speaker set by APS_TextCharacter comes first, then the high part of the voice id. With
    // neither, the speaker stays -1.
    LONG character = pack->SpeakerOverride();
    if (character == -1) character = voice ? static_cast<LONG>(SoundIdHigh(text->voiceId)) : -1;
    HRESULT hr = pack->Colors().Add(static_cast<WORD>(line0), static_cast<WORD>(col0), character);
    if (FAILED(hr)) return Pass(TQ_HERE, hr);
    // Only the pack gets the id rebuilt for the chosen speaker. The commit and the playback below
    // use the id as the script gave it.
    pack->SetVoiceId(character != -1 && voice ? MakeSoundId(text->voiceId, static_cast<DWORD>(character))
                                              : text->voiceId);
    if (FAILED(hr = pack->SetSource(text->textNumber, work->GetFileName()))) return hr;
    pack->SetNewText(true);

    // The page's ruby: the text's own moved to where the text starts, kept in the pack, then the
    // ruby the ruby commands placed.
    CTextRubyInfoBuffer ruby;
    // A copy is shifted, so the ruby in the work keeps its positions relative to the text.
    if (FAILED(hr = ruby.Assign(text->ruby))) return Pass(TQ_HERE, hr);
    ruby.Shift(line0, col0);
    for (const STextRubyEntry& e : ruby.Entries())
        if (FAILED(hr = pack->TextRuby().AddEntry(e))) return Pass(TQ_HERE, hr);
    // These entries are not shifted: PackPosition already placed them against the pack's end when
    // their command ran.
    for (const STextRubyEntry& e : pack->CommandRuby().Entries())
        if (FAILED(hr = ruby.AddEntry(e))) return Pass(TQ_HERE, hr);

    CTaskInfo* window = adv->GetCurrentWindow();
    if (!window) return Refuse(TQ_HERE, E_FAIL);
    // -1 means that no face command is in force, and the window's own face is taken. The name's
    // face always comes from the window, so APS_FontFace changes the message alone.
    int messageFace = pack->FaceOverride();
    int nameFace = -1;
    if (messageFace == -1 && FAILED(hr = AdvWindow_GetTextHandleB(window, &messageFace))) return Pass(TQ_HERE, hr);
    if (FAILED(hr = AdvWindow_GetTextHandleA(window, &nameFace))) return Pass(TQ_HERE, hr);
    S5829PageCommit commit;
    commit.voiceId = static_cast<LONG>(text->voiceId);
    commit.character = character;
    commit.messageFace = messageFace;
    commit.nameFace = nameFace;
    commit.nameFlag = hasName ? 1 : 0;
    commit.ruby = &ruby;
    commit.baseLine = line0;
    commit.baseColumn = col0;
    if (FAILED(hr = CommitText5829Page(adv->textTask, commit))) return Pass(TQ_HERE, hr);
    // The flag is set for the character in the voice id itself, not for `character`, so a speaker
    // override does not change whose flag it is.
    if (voice) GlobalSave_SetCharacterFlag(SoundIdHigh(text->voiceId));

    const bool read = IsRead(text->textNumber);
    const bool skippable = MayPass(read);
    bool playVoice = true;
    if (GetSkipModeFlag()) {
        // Ending skip mode here does not bring this text's voice back: if the text may be passed
        // it stays silent, and the change counts from the next check on.
        if (IsSkipKeyDown() && g_GameSystemInf.IsClickCancelsSkip()) SetSkipModeFlag(0);
        if (skippable) {
            playVoice = false;
        } else {
            // Unread text the player may not skip ends skip mode.
            // Shown only while confirmation 0 is on.
            if (FAILED(hr = MessageDialogInter_Create(nullptr, &adv->pointerFlag,
                                                      "未読テキストをスキップすることはできません。", 0)))
                return Pass(TQ_HERE, hr);
            adv->SetWindowTextMode(0);
            SetSkipModeFlag(0);
        }
    } else if (IsFastKeyHeld() || IsSkipMode()) {
        // Outside skip mode, the fast key or a skip silences the voice whether or not the text has
        // been read; the unread check above belongs to skip mode.
        playVoice = false;
    }

    // Only the first text of a page sets this. For a later text `hasName` has been forced to
    // false, and storing that would lose the name line that the start position above allows for.
    if (!pack->HasText()) pack->SetNameLine(hasName);
    // The text task holds the lines: the pack's stream takes the work's store, which is empty.
    pack->Stream().Reset();
    if (text->lines.LineCount() > 0 &&
        FAILED(hr = pack->Stream().AddRecord(text->lines.LineCount(), text->lines.FirstRecord())))
        return Pass(TQ_HERE, hr);

    pack->ReadPosition();
    if (FAILED(hr = AdvWindow_Open(window, true))) return Pass(TQ_HERE, hr);
    if (FAILED(hr = ShowPageName(adv, window, *pack, hasName))) return hr;
    adv->SetTrayShown();
    ShowTaskIfAny(adv->trayTask);

    // Kept in a local because completing the command below releases the work, while the voice is
    // started only after that.
    const DWORD voiceId = text->voiceId;
    // A waiting page gets its read flag in APS_TextPageEnd, when the player leaves it. The other
    // branch has no page end of its own, so it sets the flag here and completes with the text's
    // unit count.
    if (pack->IsPageWaitMode()) {
        work->SetCommandCallback(APS_TextClickWait, APS_TextPageEndEnter);
        if (Fast()) *again = true;
    } else {
        // Without automatic breaks the text does not wait; the script places its own breaks.
        if (FAILED(hr = ReadTextFlags().Set(LocalSceneParam_GetName(), pack->TextId()))) return Pass(TQ_HERE, hr);
        if (FAILED(hr = pack->Rewind())) return Pass(TQ_HERE, hr);
        TextHistory().RewindRead();
        if (FAILED(hr = CompleteSameFrame(task, again, static_cast<DWORD>(text->unitCount)))) return hr;
        text = nullptr;  // the command's work went with it
    }

    if (FAILED(hr = WaitIconFor(adv, kWaitTypeText, false))) return Pass(TQ_HERE, hr);
    SetTraySkipButton(adv, skippable);
    // The low part has to be above 0, so an id that carries only a character plays nothing. A
    // voice that is not played loses its registration instead.
    if (SoundIdLow(voiceId) > 0 && playVoice) {
        PlayVoiceById(voiceId);
        SetVoiceFadeValue(voiceId, 2);
    } else if (pack->VoiceId() != 0) {
        UnregisterVoiceForFade(pack->VoiceId());
    }
    return S_OK;
}

HRESULT APS_TextClickWait(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CheckSkipKey(false);
    if (adv->IsWindowMoving()) {
        // Skip mode, the latch or the skip key finishes the window's motion; otherwise the text
        // does not start to come out in a window that still moves.
        if (!GetSkipModeFlag() && !GetSkipLatch() && !IsSkipKeyDown()) return S_OK;
        if (HRESULT hr = adv->FinishWindowMotions(); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    CTaskInfo* textTask = adv->textTask;
    if (textTask) {
        if (HRESULT hr = StartText5829Reveal(textTask); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    bool tray = false;
    // While the tray has a code waiting, the key press belongs to it: the press then neither ends
    // skip or auto mode nor hurries the text.
    adv->HasTrayCode(&tray);
    if (GetSkipModeFlag()) {
        if (IsSkipKeyDown() && g_GameSystemInf.IsClickCancelsSkip() && !tray) SetSkipModeFlag(0);
    } else if (GetAutoModeFlag()) {
        if (IsSkipKeyDown() && g_GameSystemInf.IsClickCancelsAuto() && !tray) SetAutoModeFlag(0);
    }
    // The text is pushed on by a skip request, the skip key, a text speed of 0 or skip mode. Auto
    // mode is not among them, so it lets the text come out at its own speed.
    if (textTask && ((IsSkipRequested() && !tray) || g_GameSystemInf.GetTextSpeed() == 0 ||
                     (IsSkipKeyDown() && !tray) || GetSkipModeFlag())) {
        if (HRESULT hr = AdvanceText5829(textTask); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    // The text is still coming out: the callback stays as it is, and the next frame comes through
    // here again.
    if (textTask && !IsText5829Waiting(textTask)) return Pass(TQ_HERE, WaitIconFor(adv, kWaitTypeText, false));
    if (textTask) ShowText5829Indicator(textTask);
    // The auto wait starts with the text at rest and before the secondary callback takes over, so
    // a long text does not use up its time while it is still appearing.
    if (GetAutoModeFlag()) adv->StartAutoWait();
    if (HRESULT hr = work->ReturnToSecondary(); FAILED(hr)) return Pass(TQ_HERE, hr);
    if (Fast()) *again = true;
    return S_OK;
}

// A step between the reveal and the page end. It does not ask to be run on in the same frame, so
// unless the player is hurrying, the page end looks at the input later than the press that
// completed the text.
HRESULT APS_TextPageEndEnter(CTaskInfo*, CTWork_Scenario* work, bool*) {
    work->SetCommandCallback(APS_TextPageEnd, nullptr);
    return S_OK;
}

HRESULT APS_TextPageEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    // Cleared before Fast() is asked, so only skip mode or the fast key counts as hurrying here. A
    // latch left from pushing the text on must not turn the page too.
    SetSkipLatch(false);
    const bool fast = Fast();
    DWORD units = 0;
    const bool read = IsRead(WaitTextNumber(work, &units));
    const bool pass = MayPass(read);
    if (HRESULT hr = WaitIconFor(adv, kWaitTypePageEnd, true); FAILED(hr)) return Pass(TQ_HERE, hr);
    // The wide page-end masks apply only while the player is not hurrying: a page that may be
    // passed gives 511, or 3 when fast, and any other gives 509, or 1 when fast.
    SetTrayMask(adv, pass ? (fast ? kTrayReadMask : kTrayPageEndRead) : (fast ? kTrayUnreadMask : kTrayPageEndUnread));
    // The system menu takes the frame for a tray button, key or popup command, and holds the wait
    // in auto mode while the tray counts down or the voice plays.
    HRESULT menu = S_OK;
    // APS_TextPageEndEnter is named as the way back, so the page is still waiting when the menu is
    // done.
    if (adv->OnSystemMenuCommand(&menu, again, 0, APS_TextPageEndEnter, 0)) {
        adv->SetWindowTextMode(0);
        return menu;
    }
    if (!IsSkipRequested() && !GetAutoModeFlag() && !fast) {
        adv->SetWindowTextMode(0);
        return S_OK;
    }
    if (HRESULT hr = WaitIconFor(adv, kWaitTypeNone, false); FAILED(hr)) return Pass(TQ_HERE, hr);
    SetTrayMask(adv, pass ? kTrayReadMask : kTrayUnreadMask);
    CAdvTextInfoPack* pack = CurrentPack();
    if (!pack) return E_FAIL;
    // Speaker and face overrides last for one page: whatever the scenario set before this text is
    // gone for the next one.
    pack->SetSpeakerOverride(-1);
    pack->SetFaceOverride(-1);
    if (IsVoicePlaying() && !g_GameSystemInf.IsKeepVoiceOnAdvance()) RequestVoice(0, 0, 0, false, kVoiceFadeMs);
    // The page counts as read only once it is left. Until then IsRead still gives the state from
    // before this showing, which the tray mask above depends on.
    if (HRESULT hr = ReadTextFlags().Set(LocalSceneParam_GetName(), pack->TextId()); FAILED(hr))
        return Pass(TQ_HERE, hr);
    if (CAdvTextInfoPack* p = GetAdvTextInfoPack(0)) p->SetNewText(false);
    ResetTextWindows(adv->GetCurrentWindowIndex());
    if (CTaskInfo* window = adv->GetCurrentWindow()) AdvWindow_RequestNewPage(window);
    if (fast) *again = true;
    // A text cut into portions at its click waits runs again for the next one.
    if (adv->textTask && NextText5829Page(adv->textTask)) {
        // The scenario has not moved on, so APS_Text decodes the same command again and shows its
        // next portion. NextCommand is reached only after the last one.
        work->SetCommandCallback(APS_Text, nullptr);
        return S_OK;
    }
    TextHistory().RewindRead();
    if (adv->textTask) {
        if (HRESULT hr = FinishText5829Command(adv->textTask); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    // This has to follow the finished text command: DropPageName leaves the name alone as long as
    // the text task still holds a name line.
    if (HRESULT hr = DropPageName(adv); FAILED(hr)) return hr;
    // The unit count was read from the work at the start of this function, because the work goes
    // with the command. A page break completes with 0.
    return Pass(TQ_HERE, NextCommand(task, nullptr, units));
}

HRESULT APS_TextBreak(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return PageBreak(task, work, again, NotAfterClick);
}
// Ends like a text page: after the click wait it runs the same page end, which finds its number in
// the break's work object.
HRESULT APS_TextBreakPage(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return PageBreak(task, work, again, APS_TextPageEndEnter);
}

HRESULT APS_TextNewLine(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 0); FAILED(hr)) return hr;
    CAdvTextInfoPack* pack = CurrentPack();
    if (!pack) return E_FAIL;
    if (pack->IsPageWaitMode()) {
        REPORT("%s", kAutoBreakWarning);
        return CompleteSameFrame(task, again);
    }
    // The line goes into the pack even when there is no window; only the call that shows it
    // depends on one.
    HRESULT hr = pack->Stream().AddEmptyLine();
    if (SUCCEEDED(hr)) hr = pack->Rewind();
    if (FAILED(hr)) return Pass(TQ_HERE, hr);
    TextHistory().RewindRead();
    if (CTaskInfo* window = adv->GetCurrentWindow()) {
        CVbtsStream& s = pack->Stream();
        if (FAILED(hr = AdvWindow_SetText(window, pack->TextId(), pack->EndLine(), pack->EndLength(), false,
                                          s.LineCount(), s.FirstRecord(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                          pack->GetMode())))
            return Pass(TQ_HERE, hr);
    }
    pack->ReadPosition();
    return CompleteSameFrame(task, again);
}

// ---- window commands ----

HRESULT APS_WindowOpen(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    UpdateSkipMode();
    // The old text is cleared before the windows open, so their motion does not bring the last
    // page back into view.
    ResetTextWindows(-1);
    if (HRESULT hr = adv->ClearWindowText(-1); FAILED(hr)) return Pass(TQ_HERE, hr);
    if (HRESULT hr = adv->OpenWindows(true); FAILED(hr)) return Pass(TQ_HERE, hr);
    SetTrayMask(adv, kTrayReadMask);
    ShowTaskIfAny(adv->waitIcon);
    work->SetCommandCallback(MotionWait, nullptr);
    *again = true;
    return S_OK;
}

HRESULT APS_WindowClose(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    return CloseAndWait(task, work, again);
}

// The same close as APS_WindowClose, but under a system option: with it off the windows stay as
// they are and the scenario goes on in the same frame.
HRESULT APS_ScriptWindowClose(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    if (!g_GameSystemInf.IsScriptWindowCloseOn()) return CompleteSameFrame(task, again);
    UpdateSkipState();
    return CloseAndWait(task, work, again);
}

HRESULT APS_WindowShow(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 3); FAILED(hr)) return hr;
    if (a.GetInt(0) != 0) REPORT("%s", kOneWindowOnly);
    // The arguments are the target, show or hide, and whether to fade. The motion is only started
    // here and the command completes at once; a script that needs its end uses APS_WindowAnimWait.
    const bool fade = a.GetInt(2) != 0;
    if (a.GetInt(1) != 0) {
        if (HRESULT hr = adv->OpenWindows(fade); FAILED(hr)) return Pass(TQ_HERE, hr);
    } else {
        if (HRESULT hr = adv->CloseWindows(fade); FAILED(hr)) return Pass(TQ_HERE, hr);
        // Only closing takes the wait icon away; opening leaves it to the text that follows.
        if (HRESULT hr = WaitIconFor(adv, kWaitTypeNone, false); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_WindowAnimWait(CTaskInfo*, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    auto* wait = new (std::nothrow) CVeskWork_TextWndAnimWait();
    if (!wait) return Refuse(TQ_HERE, E_OUTOFMEMORY);
    // Stored before the arguments are read, so a bad argument list leaves nothing to delete here.
    work->SetWaitObject(wait);
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    if (a.GetInt(0) != 0) REPORT("%s", kOneWindowOnly);
    wait->window = 0;
    wait->skippable = a.GetInt(1) != 0 ? 1 : 0;
    work->SetCommandCallback(AnimWait, nullptr);
    return S_OK;
}

HRESULT APS_WindowAnimFinish(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    if (a.GetInt(0) != 0) REPORT("%s", kOneWindowOnly);
    // Finishes the motion whether or not the player is skipping, where the waits above ask for
    // skip mode first.
    if (HRESULT hr = adv->FinishWindowMotions(); FAILED(hr)) return Pass(TQ_HERE, hr);
    return CompleteNextFrame(task);
}

HRESULT APS_TrayShow(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    // Both modes end whether the tray is being shown or hidden.
    SetAutoModeFlag(0);
    SetSkipModeFlag(0);
    if (a.GetInt(0) != 0)
        adv->SetTrayShown();
    else
        adv->HideTray();
    return CompleteNextFrame(task);
}

// ---- text-state commands ----

HRESULT APS_RubyAdd(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 6); FAILED(hr)) return hr;
    const LONG line = a.GetInt(0), column = a.GetInt(1), base = a.GetInt(2), kind = a.GetInt(3);
    const bool lineBad = line < 1 || line > 30000, columnBad = column < 1 || column > 30000,
               baseBad = base < 1 || base > 30000;
    // Each range is tested before the command is refused, so one run reports all bad values. The
    // limit of 30000 also leaves room in a 16-bit position for the pack's end to be added.
    if (lineBad) REPORT("開始行の範囲は 1 ～ 30000 の間にしてください。");
    if (columnBad) REPORT("開始列の範囲は 1 ～ 30000 の間にしてください。");
    if (baseBad) REPORT("ベース文字数は 1 ～ 30000 の間にしてください。");
    if (lineBad || columnBad || baseBad) return Refuse(TQ_HERE, E_FAIL);
    HRESULT hr = WithPack([&](CAdvTextInfoPack& pack) {
        WORD l = 0, c = 0;
        PackPosition(pack, line, column, &l, &c);
        CVbtsStream ruby;
        const char* text = a.GetString(4);
        HRESULT r = ruby.AddText(text ? text : "");
        // A kind outside 0 to 2 becomes 3, the kind DecodeTextCommand gives to ruby inside a text:
        // 1 stays 1, while 5 or -1 gives 3.
        if (SUCCEEDED(r))
            r = pack.CommandRuby().Add(static_cast<DWORD>(a.GetInt(5)), l, c, static_cast<WORD>(base),
                                       static_cast<WORD>(kind >= 0 && kind <= 2 ? kind : 3), ruby.FirstRecord());
        if (FAILED(r)) {
            REPORT("ルビ追加に失敗しました。");
            return r;
        }
        pack.CommandRuby().Commit();
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_RubyDelete(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    const DWORD id = static_cast<DWORD>(a.GetInt(0));
    HRESULT hr = WithPack([&](CAdvTextInfoPack& pack) {
        CTextRubyInfoBuffer& ruby = pack.CommandRuby();
        // An id of 0 empties the whole table; any other removes only the entries under that id.
        if (id != 0)
            ruby.DeleteById(id);
        else
            ruby.Release();
        // The deletion itself stays in the table: a text merged later drops what it names.
        if (HRESULT r = ruby.Add(id, 0, 0, 0, 0, {}); FAILED(r)) {
            REPORT("削除情報の追加に失敗しました。");
            return r;
        }
        ruby.Commit();
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_FontSet(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 3); FAILED(hr)) return hr;
    const DWORD sizeCode = static_cast<DWORD>(a.GetInt(0));
    std::int32_t size = 0, colour = -1, sub = -1;
    // The range is tested before the cast to 16 bits, or 0x10001 would pass as 1. A size of 0
    // leaves the scale as it is, and a bad code is reported without ending the command.
    if (sizeCode > 0xFFFF || !ResolveFontSize(&size, 100, 100, static_cast<std::uint16_t>(sizeCode)))
        REPORT("サイズの指定が不正です。");
    else if (size != 0)
        LocalSceneParam_SetFontScale(static_cast<DWORD>(size));
    // The result starts at -1, which leaves the colour unchanged. The three settings are
    // independent, so a bad value in one does not keep the others from being set.
    if (!ResolveFontColour(&colour, 0xFFFFFF, 0xFFFFFF, static_cast<std::uint32_t>(a.GetInt(1))))
        REPORT("フォントカラーの指定が不正です。");
    else if (colour != -1)
        LocalSceneParam_SetFontColor(static_cast<DWORD>(colour));
    if (!ResolveFontColour(&sub, 0, 0, static_cast<std::uint32_t>(a.GetInt(2)))) {
        REPORT("フォントサブカラーの指定が不正です。");
    } else if (sub != -1) {
        // One argument sets both sub-colours.
        LocalSceneParam_SetFontSubColor(static_cast<DWORD>(sub));
        LocalSceneParam_SetFontSubColor2(static_cast<DWORD>(sub));
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_FontFace(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    const DWORD face = static_cast<DWORD>(a.GetInt(0));
    // The unsigned type lets one test catch negative numbers too: -1 becomes 0xFFFFFFFF and is
    // refused.
    if (face > 1) {
        REPORT("フォントフェイスＩＤが不正です。");
        return E_FAIL;
    }
    HRESULT hr = WithPack([&](CAdvTextInfoPack& pack) {
        // APS_TextShow takes this in place of the window's face, and the page end sets it back to
        // -1.
        pack.SetFaceOverride(face == 0 ? 2 : 0x2000000);
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_FontEntry(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 6); FAILED(hr)) return hr;
    HRESULT hr = WithPack([&](CAdvTextInfoPack& pack) {
        STextFontEntry e;
        // Counted like the ruby positions, from the pack's end at this moment, so the command has
        // to stand before the text it is meant for.
        PackPosition(pack, a.GetInt(0), a.GetInt(1), &e.line, &e.column);
        e.count = static_cast<std::uint16_t>(a.GetInt(2));
        e.sizeCode = static_cast<std::uint16_t>(a.GetInt(3));
        e.colour = static_cast<std::uint32_t>(a.GetInt(4));
        e.subColour = static_cast<std::uint32_t>(a.GetInt(5));
        if (HRESULT r = pack.Fonts().Add(&e); FAILED(r)) {
            REPORT("フォント設定追加に失敗しました。");
            return r;
        }
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_TextTarget(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    // The script's only accepted target is 1, which stands for pack 0 and window 0. Both are
    // selected together because the text commands look up the current pack and the current window
    // separately.
    if (a.GetInt(0) != 1) {
        REPORT("出力先指定が不正です。");
        return E_FAIL;
    }
    if (HRESULT hr = LocalSceneParam_SetTextPack(0); FAILED(hr)) return Pass(TQ_HERE, hr);
    if (HRESULT hr = adv->SelectWindow(0); FAILED(hr)) return Pass(TQ_HERE, hr);
    return CompleteSameFrame(task, again);
}

HRESULT APS_WindowTextMode(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    const LONG mode = a.GetInt(0);
    // Only the low four bits are limited to 0 to 2: 0x12 passes because of its 2, and 3 is
    // refused. The higher bits go on to the window unchecked.
    if ((mode & 0xF) > 2) {
        REPORT("モード指定が不正です。");
        return E_FAIL;
    }
    CTaskInfo* window = adv->GetCurrentWindowIndex() < 0 ? nullptr : adv->GetCurrentWindow();
    if (!window) {
        REPORT("現在のウインドウがありません。");
        return CompleteSameFrame(task, again);
    }
    // The window keeps its text mode: the command ends the game, as it always did.
    return Pass(TQ_HERE, AdvWindow_SetTextModeByScript(window, mode));
}

// The two arguments are still set up, so a wrong argument list fails as it does for other
// commands, but their values have no effect.
HRESULT APS_TextIgnored2(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_TextIgnored1(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_TextNothing(CTaskInfo* task, CTWork_Scenario*, bool* again) { return CompleteSameFrame(task, again); }

HRESULT APS_WindowSkin(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    CAdvTextInfoPack* pack = adv->GetCurrentWindowIndex() < 0 ? nullptr : GetCurrentTextInfoPack();
    if (!pack) {
        REPORT("%s", kNoWindow);
        return E_FAIL;
    }
    const char* name = a.GetString(0);
    const AdvWindow::CSkinInfo* skin = name ? AdvWindow_FindSkin(name) : nullptr;
    // An unknown or missing name is refused before the pack is touched, so the old skin stays in
    // force.
    if (!skin) {
        REPORT("スキン \"%s\" は未定義のスキンです。\nスキン設定を確認してください。", name ? name : "");
        return E_FAIL;
    }
    // Naming the skin already in use changes nothing and leaves the window alone. `name` cannot be
    // null here, because a null name has no skin and has returned above.
    if (std::strcmp(pack->SkinName(), name) != 0) {
        if (HRESULT hr = pack->SetSkinName(name); FAILED(hr)) return Pass(TQ_HERE, hr);
        // The window takes the skin at once, at the placement the pack keeps.
        CTaskInfo* window = adv->GetCurrentWindow();
        AdvWindowSkinParams params;
        HRESULT hr = AdvWindow_GetSkinParams(skin, &params);
        // Without a window only the pack keeps the new name, and the command still succeeds.
        if (SUCCEEDED(hr) && window) hr = AdvWindow_SetSkin(window, AdvWindow_FindSkinIndex(name), &params);
        if (SUCCEEDED(hr) && window) {
            const POINT position = pack->MessagePosition(), size = pack->NamePosition();
            hr = AdvWindow_SetPositions(window, &position, &size);
        }
        if (FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_WindowPosition(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    CAdvTextInfoPack* pack = adv->GetCurrentWindowIndex() < 0 ? nullptr : GetCurrentTextInfoPack();
    if (!pack) {
        REPORT("%s", kNoWindow);
        return E_FAIL;
    }
    const POINT position{a.GetInt(0), a.GetInt(1)};
    // The pack keeps the position even when no window is alive, and APS_WindowSkin later places
    // the window by it.
    pack->SetMessagePosition(position);
    CTaskInfo* window = adv->GetCurrentWindow();
    if (IsTaskAlive(window)) {
        if (HRESULT hr = AdvWindow_SetPositions(window, &position, nullptr); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_TextClear(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    // The text goes first, since DropPageName keeps the name window as long as the text task holds
    // a name line.
    if (adv->textTask) {
        if (HRESULT hr = ClearText5829(adv->textTask); FAILED(hr)) return Pass(TQ_HERE, hr);
    }
    if (HRESULT hr = DropPageName(adv); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_TextCharacter(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    const LONG character = a.GetInt(0);
    HRESULT hr = WithPack([&](CAdvTextInfoPack& pack) {
        // All negative numbers become -1, the one value APS_TextShow takes as no override. A
        // speaker set here holds until the page end clears it.
        pack.SetSpeakerOverride(character < 0 ? -1 : character);
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

}  // namespace AdvPart
