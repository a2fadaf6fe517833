/*
 * Script commands for scene titles and values, click waits, settings, scene and clear flags,
 * movies, the save screen, dialogs and restore points. A handler sets up its arguments from the
 * work's reader, acts, and either completes in the same frame or installs a step callback that
 * finishes the command later. Waiting commands that need state hand a wait object to the
 * interpreter, and their step fetches it back by type. Results for the script go into the variable
 * "rv". The clear-save prompt keeps its answer in a file-level variable instead of a wait object.
 * Commands that open another screen first leave auto and skip mode.
 */
#include "Game/AdvPart/ScriptHandlers/GenericCommands.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/SaveControl/SaveMode/SaveLoadScreen.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/Tasks/MovieTask.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/MessageDialog.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/AdvPart/ScriptHandlers/ScriptText.h"
#include "Game/AdvPart/VeskWork.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

constexpr std::size_t kTitleLimit = 136;
constexpr std::size_t kRestorePointBytes = 128;
constexpr DWORD kRestoreSlot = 200;
constexpr DWORD kDialogDrawPriority = 0xFE00C738u;
constexpr DWORD kConfirmAlways = 20;
// Used in two ways: as the kind passed for APS_QueryConfirm's dialog and as the confirmation
// number that APS_GetSetting looks up. A change here moves both together.
constexpr DWORD kConfirmQuery = 17;
// Equals the number of bits in the type mask of APS_MessageFormat, so a value index below it is
// always a valid shift for that 32-bit mask.
constexpr DWORD kMaxFormatValues = 32;
constexpr DWORD kMovieFullVolume = 256;
constexpr DWORD kTrayButtonsOfWait = 3;

// The save prompt's requests: the query answers into the first; the second would let the save
// screen open without a capture, and these commands always clear it.
int g_SaveRequest = 0;
BYTE g_CaptureSuppressed = 0;

bool IsSceneReplay(const CTWork_Adventure* adv) { return adv->startKind == 1 || adv->startKind == 2; }

void EndAutoAndSkip() {
    SetAutoModeFlag(0);
    SetSkipModeFlag(0);
}

// What the commands that open another screen do first.
void LeaveSkipForScreen() {
    SetSkipLatch(false);
    EndAutoAndSkip();
}

// Stores a command's result where the script reads it. If the variable "rv" can't be found, the
// caller gets E_FAIL and passes it on, so the command isn't completed.
HRESULT SetRv(LONG value) {
    LONG* rv = FindScenarioVariable("rv");
    if (!rv) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    *rv = value;
    return S_OK;
}

DWORD DefaultFocusStyle() { return g_GameSystemInf.IsDefaultFocusOn() ? 16 : 0; }

// The longest start of text within limit bytes that ends on a character.
std::size_t CharacterCut(const char* text, std::size_t limit) {
    std::size_t n = 0;
    while (text[n]) {
        // A lead byte counts as two bytes only if another byte follows it. A stray lead byte at
        // the very end therefore counts as one, and the loop can't step over the terminator.
        const std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && text[n + 1] ? 2 : 1;
        // The test comes before the step, so a double-byte character that would straddle the limit
        // is left out whole. With two double-byte characters and a limit of 3, n reaches 2, 2 + 2
        // exceeds 3, and the cut is 2.
        if (n + step > limit) break;
        n += step;
    }
    return n;
}

// A new wait work on the interpreter (which owns it from here).
template <class T>
HRESULT HandOver(CTWork_Scenario* work, T** out) {
    // The non-throwing form gives null when memory runs out, which becomes an HRESULT like other
    // failures here. *out is written on success only, so callers start with a null pointer and
    // test the result first.
    T* made = new (std::nothrow) T;
    if (!made) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    work->SetWaitObject(made);
    *out = made;
    return S_OK;
}

// Shared by the start of the click wait and each run of its step. The auto, skip and fast-key
// states are read afresh on each call, so the icon follows a mode change made during the wait. The
// fallback set here stays on until ClickWaitStep clears it when the wait passes.
HRESULT RefreshWaitIcon(CTWork_Adventure* adv) {
    adv->SetWaitIconFallback(true);
    if (HRESULT hr = adv->SetTextWaitType(0); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return adv->UpdateWaitIcon(GetAutoModeFlag() != 0, GetSkipModeFlag() != 0, IsFastKeyHeld());
}

// ---- dialogs ----

// Waits while the task the wait work holds is alive, then completes (next frame).
template <class T, CTaskInfo* T::*slot>
HRESULT TaskWaitStep(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    HRESULT hr = S_OK;
    T* waiting = GetVeskWork<T>(work, &hr);
    if (!waiting) return hr;
    // Returning S_OK without completing leaves the command pending with this step still installed,
    // so the test is made again on the next run.
    if (IsTaskAlive(waiting->*slot)) return S_OK;
    return CompleteNextFrame(task);
}
constexpr ScenarioCommandHandler DialogWaitStep = TaskWaitStep<CVeskWork_Dialog, &CVeskWork_Dialog::dialogTask>;
constexpr ScenarioCommandHandler MovieWaitStep = TaskWaitStep<CVeskWork_Movie, &CVeskWork_Movie::movieTask>;

// Like TaskWaitStep, but copies the answer into "rv" before completing, so the script finds it
// there when it goes on. The answer is read only once the dialog task is gone.
HRESULT QueryWaitStep(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    HRESULT hr = S_OK;
    CVeskWork_Dialog* dialog = GetVeskWork<CVeskWork_Dialog>(work, &hr);
    if (!dialog) return hr;
    if (IsTaskAlive(dialog->dialogTask)) return S_OK;
    if (HRESULT set = SetRv(static_cast<LONG>(dialog->answer)); FAILED(set)) return set;
    return CompleteNextFrame(task);
}

const char* TextOr(const char* text, const char* fallback) { return text ? text : fallback; }

// Shared by both query commands, which differ only in the kind passed on. The argument count comes
// from the command's header, because the button captions may be left out: a null string falls back
// to the default caption, and a null message to empty text.
HRESULT QueryCommon(CTaskInfo* task, CTWork_Scenario* work, DWORD kind) {
    LeaveSkipForScreen();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, work->Reader().GetHeaderWord(1)); FAILED(hr)) return hr;
    // Copied into strings because the arguments are freed before the dialog is created; pointers
    // into them must not be used after that.
    const std::string message = TextOr(a.GetString(0), "");
    const std::string yes = TextOr(a.GetString(1), "はい");
    const std::string no = TextOr(a.GetString(2), "いいえ");
    a.Free();
    CVeskWork_Dialog* dialog = nullptr;
    // The wait object comes before the dialog because the dialog task writes its handle, answer
    // and result into the object's fields. Those must outlive this function, which locals would
    // not.
    if (HRESULT hr = HandOver(work, &dialog); FAILED(hr)) return hr;
    char text[kScriptTextBytes] = {};
    UnescapeScriptText(message.c_str(), text);
    const HRESULT hr = QueryDialogEs_Create(&dialog->dialogTask, task, 0, kDialogDrawPriority,
                                            reinterpret_cast<int*>(&dialog->answer),
                                            reinterpret_cast<BYTE*>(&dialog->result), text, yes.c_str(), no.c_str(),
                                            DefaultFocusStyle(), kind);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // A return of 1 is S_FALSE, which passes the FAILED test. The answer is then set to 0 here,
    // and that is what QueryWaitStep puts into "rv".
    if (hr == 1) dialog->answer = 0;
    work->SetCommandCallback(QueryWaitStep, nullptr);
    return S_OK;
}

// Common end of the two message commands: the caller supplies finished text and a style. No answer
// goes to the script, so the plain DialogWaitStep is enough to wait for the dialog task to go.
HRESULT MessageCommon(CTaskInfo* task, CTWork_Scenario* work, const char* text, DWORD style) {
    CVeskWork_Dialog* dialog = nullptr;
    if (HRESULT hr = HandOver(work, &dialog); FAILED(hr)) return hr;
    const HRESULT hr = MessageDialogEs_Create(&dialog->dialogTask, task, 0, kDialogDrawPriority,
                                              reinterpret_cast<BYTE*>(&dialog->result), text, kConfirmAlways, style, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    work->SetCommandCallback(DialogWaitStep, nullptr);
    return S_OK;
}

// ---- save screen, save prompt, movie ----

HRESULT OpenSaveScreen() {
    const HRESULT hr = StartSaveLoadScreenEx(nullptr, 0, true);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

// Has no wait of its own: it completes the command on its first run and takes g_SaveRequest as the
// answer at that moment. Zero means the save screen isn't opened.
HRESULT ClearSavePromptStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    if (HRESULT hr = CompleteNextFrame(task); FAILED(hr)) return hr;
    return g_SaveRequest ? OpenSaveScreen() : S_OK;
}

// Completes the command first, then opens the save screen, and releases the adventure's images
// last. If opening fails, the function returns before the images are touched.
HRESULT SaveScreenStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    if (HRESULT hr = CompleteNextFrame(task); FAILED(hr)) return hr;
    if (HRESULT hr = OpenSaveScreen(); FAILED(hr)) return hr;
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    const HRESULT hr = adv->ReleaseImages(false);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

}  // namespace

// ---- scene title and values ----

HRESULT APS_SceneTitle(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    const char* title = TextOr(a.GetString(0), "");
    const std::size_t length = std::strlen(title);
    // The limit excludes the terminator's place: 135 bytes are accepted, 136 are refused. The
    // length is in bytes, so a double-byte character counts twice. A refused title fails the
    // command and leaves the current title as it was.
    if (length >= kTitleLimit) return TraceHr(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), TQ_HERE, kLogError, "error");
    if (HRESULT hr = LocalSceneParam_SetTitle(title, length); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return CompleteSameFrame(task, again);
}

HRESULT APS_SceneTitlePush(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    UpdateSkipState();
    // A failed push is only logged and the script goes on, unlike a failed title change, which
    // fails the command. Popping behaves the same way.
    if (FAILED(LocalSceneParam_PushTitle())) Trace(TQ_HERE, kLogError, "error");
    return CompleteSameFrame(task, again);
}

HRESULT APS_SceneTitlePop(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    UpdateSkipState();
    if (FAILED(LocalSceneParam_PopTitle())) Trace(TQ_HERE, kLogError, "error");
    return CompleteSameFrame(task, again);
}

HRESULT APS_SceneTitleStackClear(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    UpdateSkipState();
    LocalSceneParam_ClearTitleStack();
    return CompleteSameFrame(task, again);
}

HRESULT APS_SceneValueSet(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    LocalSceneParam_SetValue1(U(a, 0));
    return CompleteSameFrame(task, again);
}

// ---- the click wait ----

HRESULT APS_ClickWait(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CVeskWork_Button* button = nullptr;
    if (HRESULT hr = HandOver(work, &button); FAILED(hr)) return hr;
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    button->skipAllowed = a.GetInt(0) != 0 ? 1 : 0;
    // Must come before the auto mode test below: with the mode already switched off, no auto wait
    // is started for a click that can't be skipped.
    if (!button->skipAllowed) EndAutoAndSkip();
    SetSkipLatch(false);
    if (GetAutoModeFlag() != 0) {
        if (HRESULT hr = adv->StartAutoWait(); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    ShowTaskIfAny(adv->waitIcon);
    if (HRESULT hr = RefreshWaitIcon(adv); FAILED(hr)) return hr;
    work->SetCommandCallback(ClickWaitStep, nullptr);
    return S_OK;
}

// Runs repeatedly until the wait passes. Each run sets the wait type, tray buttons and icon again,
// then offers the input to the system menu, and only then looks for a reason to pass. It is also
// handed to the menu as the step to resume.
HRESULT ClickWaitStep(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportFatalHResult(TQ_HERE, hr);
    if (HRESULT hr = adv->SetTextWaitType(0); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (HRESULT hr = SystemTray_SetButtonEnables(adv->trayTask, kTrayButtonsOfWait); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    if (HRESULT hr = RefreshWaitIcon(adv); FAILED(hr)) return hr;
    // The system menu's tray buttons, keys and popup; after a sub-screen this step runs again.
    HRESULT menu = S_OK;
    // When the menu takes the input, its result is returned at once, so the same input can't also
    // pass the click wait.
    if (adv->OnSystemMenuCommand(&menu, again, 0, ClickWaitStep, 0)) return menu;
    HRESULT hr = S_OK;
    CVeskWork_Button* button = GetVeskWork<CVeskWork_Button>(work, &hr);
    if (!button) return hr;
    // Any one of the three is enough to pass. When skipping is not allowed, APS_ClickWait has
    // switched auto and skip mode off, so these flags count only if a mode was turned on again
    // during the wait.
    bool passed = IsSkipRequested() || GetAutoModeFlag() != 0 || GetSkipModeFlag() != 0;
    // Without skipping allowed, a fast key held since before does not pass it; a new press does.
    if (!button->skipAllowed && IsFastKeyHeld() && (GetScenarioFrameInput().trigger & kFastKey) == 0) passed = false;
    if (!passed) return S_OK;
    adv->SetWaitIconFallback(false);
    return CompleteNextFrame(task);
}

// ---- settings, scenes and flags ----

HRESULT APS_GetSetting(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    LONG value = 0;
    switch (const DWORD n = U(a, 0)) {
    case 0: value = EffectsOn() ? 1 : 0; break;
    case 1: value = g_GameSystemInf.IsConfirmOn(kConfirmQuery) ? 1 : 0; break;
    // An unknown number is reported but not fatal: value is still 0, so "rv" gets 0 and the script
    // continues.
    default: REPORT("設定番号が不正です。: val=%u", static_cast<unsigned>(n)); break;
    }
    if (HRESULT hr = SetRv(value); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

// Counts the clear, replaces the scene title with the clear-data title, then asks whether to save.
// The title is set before the question, so it is already in place if ClearSavePromptStep goes on
// to open the save screen.
HRESULT APS_ClearSavePrompt(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    if (HRESULT hr = CountGameClear(task); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    g_CaptureSuppressed = 0;
    static const char kClearTitle[] = "クリアデータ";
    // The size is that of the array less its terminator, so the length is right in bytes even
    // though the text is double-byte.
    LocalSceneParam_SetTitle(kClearTitle, sizeof kClearTitle - 1);
    g_SaveRequest = 1;
    const HRESULT hr = QueryDialogInter_Create(nullptr, &g_SaveRequest, nullptr, "いままでのプレイ内容をセーブしますか？",
                                               "はい", "いいえ", DefaultFocusStyle(), kConfirmAlways);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    work->SetCommandCallback(ClearSavePromptStep, nullptr);
    return S_OK;
}

HRESULT APS_SceneUnlock(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    const LONG n = a.GetInt(0);
    // Scene numbers in scripts start at 1, flags at 0: scene 1 sets flag 0 and scene 26 sets flag
    // 25. Other numbers set nothing, are reported, and the command still completes.
    if (n >= 1 && n <= 26) GlobalSave_SetFlag2(static_cast<DWORD>(n - 1));
    else REPORT("シーン番号が不正です。");
    return CompleteSameFrame(task, again);
}

HRESULT APS_SceneEnd(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    // Ends the run only in a scene replay, where the return to the title is requested instead of
    // completing the command. In normal play the command does nothing and the script continues.
    if (IsSceneReplay(adv)) return adv->RequestReturnToTitle();
    return CompleteSameFrame(task, again);
}

HRESULT APS_IsSceneReplay(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    if (HRESULT hr = SetRv(IsSceneReplay(adv) ? 1 : 0); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_ReturnToTitle(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    return adv->RequestReturnToTitle();
}

HRESULT APS_SetClearFlag(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    // The mask keeps the shift within the 32 bits of the word, since a larger shift would be
    // undefined. Numbers wrap: 33 gives 33 & 31 = 1, so the bit set is 2.
    GlobalSave_SetModeCleared(1u << (U(a, 0) & 31));
    return CompleteSameFrame(task, again);
}

// ---- movie, save screen ----

HRESULT APS_Movie(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    LeaveSkipForScreen();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    // The windows are closed before the arguments are read and the movie task is made; if closing
    // fails, no movie starts.
    if (HRESULT hr = adv->CloseWindows(false); FAILED(hr)) return hr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 3); FAILED(hr)) return hr;
    const DWORD number = U(a, 0);
    const bool skippable = a.GetInt(1) != 0;
    // Only an upper bound is needed because the value is unsigned: 300 becomes 256, while 100
    // stays as it is.
    const DWORD volume = std::min(U(a, 2), kMovieFullVolume);
    a.Free();
    CVeskWork_Movie* movie = nullptr;
    if (HRESULT hr = HandOver(work, &movie); FAILED(hr)) return hr;
    if (HRESULT hr = CreateMovieTask(&movie->movieTask, task, number, volume, skippable); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    work->SetCommandCallback(MovieWaitStep, nullptr);
    return S_OK;
}

// Only prepares: the screen itself is opened by SaveScreenStep when the callback runs.
HRESULT APS_SaveScreen(CTaskInfo*, CTWork_Scenario* work, bool*) {
    LeaveSkipForScreen();
    g_SaveRequest = 1;
    g_CaptureSuppressed = 0;
    work->SetCommandCallback(SaveScreenStep, nullptr);
    return S_OK;
}

// ---- queries and messages ----

HRESULT APS_Query(CTaskInfo* task, CTWork_Scenario* work, bool*) { return QueryCommon(task, work, kConfirmAlways); }

HRESULT APS_QueryConfirm(CTaskInfo* task, CTWork_Scenario* work, bool*) { return QueryCommon(task, work, kConfirmQuery); }

HRESULT APS_Message(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    LeaveSkipForScreen();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    char text[kScriptTextBytes] = {};
    UnescapeScriptText(TextOr(a.GetString(0), ""), text);
    a.Free();
    return MessageCommon(task, work, text, 0);
}

// Argument 0 is the style, argument 1 the format, and the rest are its values. Header word 1 gives
// the argument count, and words 2 and 3 form the low and high halves of a mask telling which
// values are numbers.
HRESULT APS_MessageFormat(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    LeaveSkipForScreen();
    const CParamAccess3& reader = work->Reader();
    const DWORD count = reader.GetHeaderWord(1);
    const DWORD mask = static_cast<DWORD>(reader.GetHeaderWord(2)) | static_cast<DWORD>(reader.GetHeaderWord(3)) << 16;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, count); FAILED(hr)) return hr;
    DWORD style = U(a, 0);
    if (style > 4) {
        REPORT("第１引数の値が不正です。");
        style = 0;
    }
    // The guard stops the unsigned subtraction from wrapping when there are two arguments or
    // fewer; the format is then used with no values.
    DWORD values = count > 2 ? count - 2 : 0;
    if (values > kMaxFormatValues) {
        Trace(TQ_HERE, kLogError, "error");
        values = kMaxFormatValues;
    }
    SFormatValue slots[kMaxFormatValues];
    for (DWORD i = 0; i < values; ++i) {
        // Bit i belongs to value i, which is argument i + 2. With five arguments and a mask of 5
        // (binary 101), arguments 2 and 4 are read as numbers and argument 3 as text.
        slots[i].isNumber = (mask >> i & 1) != 0;
        if (slots[i].isNumber) slots[i].number = a.GetInt(i + 2);
        else slots[i].text = a.GetString(i + 2);
    }
    char format[kScriptTextBytes] = {};
    UnescapeScriptText(TextOr(a.GetString(1), ""), format);
    char text[kScriptTextBytes] = {};
    // Must run before the arguments are freed, because the text slots were filled straight from
    // them. The result lies in a local buffer, so the message can be shown afterwards.
    FormatScriptMessage(format, std::span(slots, values), text);
    a.Free();
    return MessageCommon(task, work, text, style);
}

// ---- restore point ----

HRESULT APS_RestorePoint(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    // Here the restore point is refused with a report, but the command completes, so the script
    // runs on with neither name nor slot changed.
    if (adv->startKindB && !adv->plainRebuild) {
        REPORT("adv / sub adv 以外では復旧ポイントを設定できません。");
        return CompleteSameFrame(task, again);
    }
    const char* name = TextOr(a.GetString(0), "");
    if (std::strlen(name) >= kRestorePointBytes)
        REPORT("名前が長すぎます。%u 文字（半角換算）以内にしてください。", static_cast<unsigned>(kRestorePointBytes));
    // A name that is too long is shortened, not refused. The cut falls between characters, so a
    // double-byte character is never split.
    const std::string kept(name, CharacterCut(name, kRestorePointBytes));
    // The name is set before the slot is written. A failure in either step is only logged, and a
    // failed name doesn't stop the save.
    if (FAILED(LocalSceneParam_SetRestorePointName(kept.c_str()))) Trace(TQ_HERE, kLogError, "error");
    // A scene replay writes no slots.
    if (adv->startKind != 1 && FAILED(SaveSlot_SaveWithRetry(kRestoreSlot))) Trace(TQ_HERE, kLogError, "error");
    return CompleteSameFrame(task, again);
}

}  // namespace AdvPart
