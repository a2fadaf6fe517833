// The adventure's system menu: the tray's codes read by the waiting commands, auto and skip mode
// from the tray's messages, the sequences that open the save, load, back-log and settings screens,
// hide the windows or ask before leaving, and the popup menu with its commands. Every sequence
// pauses the interpreter while the other screen runs and brings the waiting command back through
// the interpreter's command callbacks.
#include <cstdio>

#include "Common/BackLogControl/BackLogScreen.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/Initial/AppIdentity.h"
#include "Common/Menu/PartMenuRows.h"
#include "Common/Menu/PopupMenuTask.h"
#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/SaveControl/SaveMode/SaveLoadScreen.h"
#include "Common/SaveControl/SaveMode/SaveThumbnail.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/TextUtil.h"
#include "Common/UserInterface/QueryDialog.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/WindowControl/Dest/Dest.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Common/Utilitys/PngImageHelpers.h"

namespace AdvPart {

namespace {

// Tested against the held keys, not fresh presses; while it is down the fade before a load takes
// no time.
constexpr DWORD kFastKey = 0x1000;
// Left button, right button, decide, cancel, show/hide windows.
constexpr DWORD kShowWindowsKeys = 0x10183;
constexpr DWORD kTopDrawPriority = 0xFFFFFFFFu;
constexpr DWORD kPopupDrawPriority = 0xFE00273Bu;
// List numbers for GetPartMenuList: FillPopupMenu takes the second one when the start kind is 1.
constexpr int kPopupList = 2, kReplayPopupList = 3;
// The same number as kCmdAutoSave2, handed to AddPartMenuRows when the menu is built.
constexpr DWORD kThirdAutoSaveId = 5;
// A number space of its own, apart from the command ids below: these tell QueryDialogInter_Create
// which confirmation is being asked.
constexpr DWORD kConfirmTitle = 7, kConfirmSceneSelect = 11, kConfirmAutoSave = 5;

// Popup command ids.
enum : LONG {
    kCmdSave = 1,
    kCmdLoad = 2,
    // Ids 3 to 5 must stay consecutive, because StepPopupCommand subtracts kCmdAutoSave0 to get
    // the entry index: id 4 is entry 1.
    kCmdAutoSave0 = 3,
    kCmdAutoSave2 = 5,
    // The four sound switches must stay consecutive as well and in this order: subtracting kCmdBgm
    // turns 6 to 9 into the switch numbers 0 to 3.
    kCmdBgm = 6,
    kCmdSe = 7,
    kCmdVoice = 8,
    kCmdSystemSe = 9,
    kCmdSettings = 10,
    kCmdTitle = 11,
    kCmdScreenMode = 12,
    kCmdHideWindows = 13,
    kCmdBackLog = 14,
};

// Ends a step on an error that the sequence cannot go on from: the failure is reported as fatal
// and the step returns kStepError.
StepResult Fail(const CSrcPos* where, HRESULT hr) {
    ReportFatalHResult(where, hr);
    return kStepError;
}

bool FastKeyHeld() { return (GetScenarioFrameInput().press & kFastKey) != 0; }

// Every step of a sequence: the frame after it counts no time.
void NoTimeNextFrame() { SkipNextEffectFrame(); }

// The title question passes 289 and the auto-save question 273; with default focus switched off
// both fall back to 257.
DWORD QueryStyle(DWORD focused) { return g_GameSystemInf.IsDefaultFocusOn() ? focused : 257; }

}  // namespace

// ---- the waiting commands' check ----

bool CTWork_Adventure::OnSystemMenuCommand(HRESULT* out, bool* again, BYTE trayClick,
                                           ScenarioCommandHandler continuation, LONG value) {
    if (!out || !again) {
        if (out) *out = E_INVALIDARG;
        Trace(TQ_HERE, kLogError, "error");
        return true;
    }
    if (value != 0) {
        ReportError(TQ_HERE, nullptr, 0, nullptr, "fnMenuAfter2 を使用する項目はまだ実装してません");
        *out = E_INVALIDARG;
        return true;
    }
    *out = S_OK;
    // Read ahead of ReadTrayCode, so the code is judged by the visibility the tray had before that
    // call.
    const bool trayVisible = SystemTray_IsVisible(trayTask);
    DWORD code = 0;
    if (HRESULT hr = ReadTrayCode(&code, trayClick); FAILED(hr)) {
        *out = hr;
        return true;
    }
    if (code == kTrayConsumed) return true;
    // Auto mode holds the command while the tray's countdown runs or a voice is still playing, so
    // a long voice line is not cut off by a short countdown.
    const bool autoHold = GetAutoModeFlag() && ((trayTask && SystemTray_IsCounting(trayTask)) || IsVoicePlaying());
    // With the tray hidden, a code that was not already consumed counts as no input, the menu key
    // and right click included.
    if (!trayVisible || code == kTrayPin) code = kTrayNothing;
    // OnTrayButton has already switched these modes when the tray's message came in, so there is
    // nothing left to do but take the code.
    if (code == kTrayAuto || code == kTraySkip) return true;

    TaskProc head = nullptr;
    bool allowed = true;
    switch (code) {
    case kTrayNothing: break;
    case kTrayHideWindows: head = StepHideWindows; break;
    case kTraySettingsKey:
    case kTraySettingsClick: head = StepConfig; break;
    case kTraySaveKey:
    case kTraySaveClick:
        // Bit 1 of the mask permits saving and bit 2 loading: a mask of 2 lets the load screen
        // open and not the save screen.
        allowed = (AdvSaveLoadMask(startKind) & 1) != 0;
        head = StepSaveMenu;
        break;
    case kTrayLoadKey:
    case kTrayLoadClick:
        allowed = (AdvSaveLoadMask(startKind) & 2) != 0;
        head = StepLoadMenu;
        break;
    case kTrayBackLogKey:
    case kTrayBackLogClick: head = StepBackLog; break;
    case kTrayMenuKey:
    case kTrayRightClick: break;
    default: return true;
    }
    if (code != kTrayNothing) {
        // Remembers whether the mouse or a key chose the command: 1 for the click codes, 0 for the
        // rest. The screens and questions opened later receive it.
        pointerFlag = (code == kTraySaveClick || code == kTrayLoadClick || code == kTrayBackLogClick ||
                       code == kTrayRightClick || code == kTraySettingsClick)
                          ? 1
                          : 0;
        // The popup runs as a child task and answers through OnChildMessage, so no step is set
        // here.
        if (code == kTrayMenuKey || code == kTrayRightClick) {
            if (HRESULT hr = OpenPopupMenu(code == kTrayMenuKey, continuation, value); FAILED(hr)) {
                *out = hr;
                return true;
            }
            ConsumeSkipFlags();
            return true;
        }
        // Save and load where the start kind does not allow them: the code is taken, nothing opens.
        if (allowed) {
            // Parks the command: its handler is kept for ResumeWithContinuation, this task goes
            // over to the chosen sequence, and the interpreter and tray stand still until that
            // sequence ends.
            deferredContinuation = continuation;
            continuationValue = value;
            SetTaskProc(ownTask, head, nullptr);
            SuspendTask(interpreterTask);
            DeactivateTray();
        }
        ConsumeSkipFlags();
        return true;
    }
    SetTaskControllerFlag(1);
    if (!autoHold) return false;
    // A skip request breaks the hold at once, even in the middle of a voice or countdown.
    return !IsSkipRequested();
}

// Acts on the tray's messages as they arrive. Auto and skip are switched here; the buttons that
// open something only make their sound, and OnSystemMenuCommand opens the screen when it reads the
// code. Replies go back to the tray inside the block.
void CTWork_Adventure::OnTrayButton(SChildMessageBlock* block) {
    switch (block->code) {
    case kTrayAuto: {
        HRESULT hr = S_OK;
        if (GetAutoModeFlag()) {
            SetAutoModeFlag(0);
            hr = SystemTray_SetAutoWait(trayTask, 0);
        } else {
            // The wait is worked out from the length of the text on screen, so turning auto on in
            // the middle of a text gives that text its own reading time.
            SetAutoModeFlag(1);
            hr = SystemTray_SetAutoWait(
                trayTask, static_cast<DWORD>(GetAutoModeWait(static_cast<std::int32_t>(GetCurrentTextLength()))));
        }
        // The result travels back to the sender in the block. On failure neither skip mode nor the
        // sound is touched.
        block->argument = hr;
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return;
        }
        SetSkipModeFlag(0);
        RequestSystemSe(1);
        return;
    }
    case kTraySkip:
        // Auto and skip exclude each other: switching either one clears the other.
        SetSkipModeFlag(GetSkipModeFlag() ? 0 : 1);
        SetAutoModeFlag(0);
        RequestSystemSe(1);
        return;
    case kTrayHideWindows:
    case kTrayPin:
    case kTraySaveKey:
    case kTraySaveClick:
    case kTrayLoadKey:
    case kTrayLoadClick:
    case kTrayBackLogKey:
    case kTrayBackLogClick:
    case kTraySettingsKey:
    case kTraySettingsClick: RequestSystemSe(1); return;
    case kTrayFocusLeaves:
        // Focus moves from the tray into the choice window by handing back that window's item.
        // OnChildMessage does the reverse. Without a live choice window the item stays as the tray
        // sent it.
        if (block->argument != 0 && IsTaskAlive(choiceTask)) block->item = Dest_GetItem(choiceTask, 1);
        return;
    default: return;
    }
}

// Sorts messages by sender. Each test also asks that the task pointer be set, since a null sender
// would otherwise match a child that does not exist.
HRESULT CTWork_Adventure::OnChildMessage(const STaskResultBlock* block) {
    if (block->sender == trayTask && trayTask) {
        OnTrayButton(static_cast<SChildMessageBlock*>(const_cast<STaskResultBlock*>(block)));
        return S_OK;
    }
    if (block->sender == choiceTask && choiceTask && block->code == 0) {
        // From the choice window's edge on to the tray's first button.
        auto* link = static_cast<SChildMessageBlock*>(const_cast<STaskResultBlock*>(block));
        if (link->argument != 0 && IsTaskAlive(trayTask)) link->item = SystemTray_GetItem(trayTask, 1);
        return S_OK;
    }
    if (block->sender == popupTask && popupTask && block->code == 0) {
        // The argument is the chosen command id. It is stored, not acted on, and StepPopupCommand
        // carries it out as this task's next step.
        subScreenResult = static_cast<LONG>(block->argument);
        SetTaskProc(ownTask, StepPopupCommand, nullptr);
    }
    return S_OK;
}

// The common way back for the sequences here, undoing what OnSystemMenuCommand or OpenPopupMenu
// paused. The callback is set while the interpreter is still suspended, so the parked handler is
// in place before the interpreter runs again. This task then returns to StepMain by way of
// AdvanceToStoredStep.
void CTWork_Adventure::ResumeWithContinuation() {
    SetScenarioCommandCallback(interpreterTask, ReturnToSecondaryHandler, deferredContinuation);
    deferredContinuation = nullptr;
    continuationValue = 0;
    ResumeTask(interpreterTask);
    ActivateTray();
    SetTaskProc(ownTask, AdvanceToStoredStep, StepMain);
}

// ---- the popup menu ----

HRESULT FillPopupMenu(GsMenu::CMenu* menu, CTexture* image, BYTE startKind) {
    if (!menu || !image) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    menu->Clear();
    const SPartMenuRow* rows = GetPartMenuList(startKind == 1 ? kReplayPopupList : kPopupList);
    if (HRESULT hr = AddPartMenuRows(menu, rows, image, kThirdAutoSaveId); FAILED(hr)) return hr;
    menu->CheckItem(kCmdBgm, g_GameSystemInf.IsBgmOn());
    menu->CheckItem(kCmdSe, g_GameSystemInf.IsSeOn());
    menu->CheckItem(kCmdVoice, g_GameSystemInf.IsVoiceOn());
    menu->CheckItem(kCmdSystemSe, g_GameSystemInf.IsSystemSeOn());
    menu->EnableItem(kCmdScreenMode, !g_App.forceFullScreen);
    // The list for start kind 1 is finished here; the auto-save submenu is filled for the other
    // start kinds only.
    if (startKind == 1) return S_OK;
    const SMenuItem* owner = menu->At(static_cast<std::size_t>(GetAutoSaveEntryPosition()));
    GsMenu::CMenu* sub = owner ? owner->submenu : nullptr;
    // A missing submenu is logged but not treated as a failure, so the rest of the menu still
    // opens.
    if (!sub) {
        Trace(TQ_HERE, kLogError, "error");
        return S_OK;
    }
    const DWORD n = AutoSave_Count();
    for (DWORD i = 0; i < n; ++i) {
        SAutoSaveEntry entry;
        SMenuItem item;
        // An entry that cannot be read keeps its row as the list defined it, and the loop goes on
        // with the next.
        if (FAILED(AutoSave_GetEntry(i, &entry)) || FAILED(sub->GetItem(i, &item))) continue;
        item.flags &= ~kMenuItemDisabled;
        // The start entry has its own label picture. The others count from 1 while the pictures
        // count from 0, so ordinal 2 takes label 1.
        const POINT at = entry.situation == kAutoSaveStart
                             ? GetAutoSaveLabel()
                             : GetAutoSaveLabel2(static_cast<int>(entry.ordinal) - 1);
        PlaceMenuItemRects(item.labelSources, at.x, at.y);
        if (HRESULT hr = sub->SetItem(i, &item); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    // Removes at n and not at i, because the rows behind move up after each removal. With one
    // auto-save, row 1 is removed twice, which takes out the former rows 1 and 2.
    for (DWORD i = n; i < 3; ++i) sub->RemoveItem(n);
    return S_OK;
}

// Loads the menu's picture and builds the menu for the first time. It can be called again: the
// earlier image is detached from its surface and deleted before the surface itself is released.
HRESULT CTWork_Adventure::PreparePopupMenu() {
    if (popupImage) {
        popupImage->DetachSurface();
        g_Graphics.DeleteVTexture(popupImage);
        popupImage = nullptr;
    }
    popupImageSet.reset();
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, "wnd.arc", "MenuItemAdv.png");
    auto set = std::make_unique<CSTexture>();
    SIZE size{};
    if (SUCCEEDED(hr))
        hr = LoadPngToTexture(set.get(), &size, reader.Handle(), static_cast<D3DFORMAT>(0), true, nullptr, nullptr);
    reader.Close();
    if (SUCCEEDED(hr))
        hr = g_Graphics.CreateVTexture(&popupImage, set->GetWidth(), 1, static_cast<D3DFORMAT>(0), false,
                                       "MenuItemAdv.png");
    if (SUCCEEDED(hr)) hr = popupImage->AttachSurface(set.get());
    if (SUCCEEDED(hr)) hr = popupImage->UpdateFromSurface(true);
    if (FAILED(hr)) {
        if (popupImage) g_Graphics.DeleteVTexture(popupImage);
        popupImage = nullptr;
        return ReportHResult(TQ_HERE, hr);
    }
    // popupImage was attached through a bare pointer, so the work takes ownership of the surface
    // to keep it alive as long as the image uses it.
    popupImageSet = std::move(set);
    return FillPopupMenu(&popupMenu, popupImage, startKind);
}

// Fills the menu again on each opening, since the sound switches and the auto-saves may have
// changed since the last time.
HRESULT CTWork_Adventure::OpenPopupMenu(bool byKey, ScenarioCommandHandler continuation, LONG value) {
    deferredContinuation = continuation;
    continuationValue = value;
    HRESULT hr = FillPopupMenu(&popupMenu, popupImage, startKind);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    POINT at{};
    GetStartCursorPosition(&at);
    SPopupMenuParams p;
    p.x = at.x;
    p.y = at.y;
    p.control = &g_UIControl;
    p.rootId = 100;
    p.movePriority = 0;
    p.drawPriority = kPopupDrawPriority;
    // Opened by key, the menu starts with a focused row; opened by right click it does not.
    p.defaultFocus = byKey;
    p.menu = &popupMenu;
    if (FAILED(hr = PopupMenu_Create(&popupTask, ownTask, &p))) return ReportHResult(TQ_HERE, hr);
    // Paused only once the popup exists, so a failed creation leaves the interpreter and the tray
    // running.
    SuspendTask(interpreterTask);
    DeactivateTray();
    return S_OK;
}

// Turns the popup's answer into the next sequence. The interpreter is still suspended from
// OpenPopupMenu, so each branch either starts a sequence that ends in a resume or a leave, or
// falls through to the resume at the bottom. Ids without a case take that resume as well.
StepResult CTWork_Adventure::StepPopupCommand(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    const LONG id = w->subScreenResult;
    switch (id) {
    case kCmdSave: SetTaskProc(task, StepSaveMenu, nullptr); return kStepDone;
    case kCmdLoad: SetTaskProc(task, StepLoadMenu, nullptr); return kStepDone;
    case kCmdSettings: SetTaskProc(task, StepConfig, nullptr); return kStepDone;
    case kCmdTitle: SetTaskProc(task, StepTitleQuery, nullptr); return kStepDone;
    case kCmdHideWindows: SetTaskProc(task, StepHideWindows, nullptr); return kStepDone;
    case kCmdBackLog: SetTaskProc(task, StepBackLog, nullptr); return kStepAgain;
    case kCmdBgm:
    case kCmdSe:
    case kCmdVoice:
    case kCmdSystemSe: ToggleMenuSoundSwitch(static_cast<DWORD>(id - kCmdBgm)); break;
    // The message is only posted, so the mode change waits for the window's message handling and
    // does not happen inside this step.
    case kCmdScreenMode: PostMessageA(g_MainWindow, WM_APP, 0, 0); break;
    default:
        if (id >= kCmdAutoSave0 && id <= kCmdAutoSave2) {
            w->autoSaveEntry = id - kCmdAutoSave0;
            SetTaskProc(task, StepAutoSaveQuery, nullptr);
            return kStepDone;
        }
        break;
    }
    w->ResumeWithContinuation();
    return kStepDone;
}

// ---- hide the windows ----

StepResult CTWork_Adventure::StepHideWindows(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    NoTimeNextFrame();
    if (HRESULT hr = w->HideAllWindows(false); FAILED(hr)) return Fail(TQ_HERE, hr);
    SetTaskProc(task, StepHideWait, nullptr);
    return kStepDone;
}

// Stays in this step until one of the keys is freshly pressed. It looks at trigger and not press,
// so a button still held from choosing the command does not bring the windows straight back.
StepResult CTWork_Adventure::StepHideWait(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    if (!(GetScenarioFrameInput().trigger & kShowWindowsKeys)) return kStepDone;
    NoTimeNextFrame();
    if (HRESULT hr = w->HideAllWindows(true); FAILED(hr)) return Fail(TQ_HERE, hr);
    SetTaskProc(task, StepHideResume, nullptr);
    return kStepDone;
}

// A step of its own, so the waiting command resumes after the press that showed the windows and
// not within the same step.
StepResult CTWork_Adventure::StepHideResume(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    NoTimeNextFrame();
    w->ResumeWithContinuation();
    return kStepDone;
}

// ---- settings, back log and save: a screen over the adventure, then back ----

namespace {

// The step that opens the screen: the adventure's images are released while it runs.
StepResult OpenOver(CTWork_Adventure* w, CTaskInfo* task, HRESULT opened, TaskProc next) {
    if (FAILED(opened)) return Fail(TQ_HERE, opened);
    if (HRESULT hr = w->ReleaseImages(false); FAILED(hr)) return Fail(TQ_HERE, hr);
    NoTimeNextFrame();
    SetTaskProc(task, next, nullptr);
    return kStepDone;
}

// The step after the screen has closed.
StepResult RestoreAndResume(CTWork_Adventure* w) {
    if (HRESULT hr = w->RestoreImages(false); FAILED(hr)) return Fail(TQ_HERE, hr);
    NoTimeNextFrame();
    w->ResumeWithContinuation();
    return kStepDone;
}

StepResult Then(CTaskInfo* task, TaskProc next) {
    NoTimeNextFrame();
    SetTaskProc(task, next, nullptr);
    return kStepDone;
}

}  // namespace

// Lets one step pass before the screen opens. StepBackLog and StepSaveMenu begin the same way.
StepResult CTWork_Adventure::StepConfig(CTaskInfo* task) { return Then(task, StepConfigOpen); }

StepResult CTWork_Adventure::StepConfigOpen(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    return OpenOver(w, task, StartConfigMode(&w->pointerFlag), StepConfigRestore);
}

StepResult CTWork_Adventure::StepConfigRestore(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    return RestoreAndResume(w);
}

StepResult CTWork_Adventure::StepBackLog(CTaskInfo* task) { return Then(task, StepBackLogOpen); }

StepResult CTWork_Adventure::StepBackLogOpen(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    return OpenOver(w, task, OpenBackLog(nullptr, w->pointerFlag), StepBackLogRestore);
}

StepResult CTWork_Adventure::StepBackLogRestore(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    return RestoreAndResume(w);
}

StepResult CTWork_Adventure::StepSaveMenu(CTaskInfo* task) { return Then(task, StepSaveCapture); }

// Must stay apart from StepSaveOpen: a draw pass has to come between the request and the opening,
// and after the opening the adventure's images are released.
StepResult CTWork_Adventure::StepSaveCapture(CTaskInfo* task) {
    // This frame's draw pass captures the screen for the thumbnails.
    if (HRESULT hr = PrepareSaveCapture(); FAILED(hr)) return Fail(TQ_HERE, hr);
    return Then(task, StepSaveOpen);
}

StepResult CTWork_Adventure::StepSaveOpen(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    return OpenOver(w, task, StartSaveLoadScreenEx(nullptr, w->pointerFlag, false), StepSaveRestore);
}

StepResult CTWork_Adventure::StepSaveRestore(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    return RestoreAndResume(w);
}

// ---- load ----

StepResult CTWork_Adventure::StepLoadMenu(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    if (IsTaskAlive(w->choiceTask)) Dest_SetMode(w->choiceTask, false);
    return Then(task, StepLoadOpen);
}

StepResult CTWork_Adventure::StepLoadOpen(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    // The screen puts its answer in subScreenResult: -1 for leaving without a choice, otherwise
    // the slot to load.
    return OpenOver(w, task, StartSaveLoadScreen(nullptr, &w->subScreenResult, w->pointerFlag), StepLoadRestore);
}

StepResult CTWork_Adventure::StepLoadRestore(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    if (HRESULT hr = w->RestoreImages(false); FAILED(hr)) return Fail(TQ_HERE, hr);
    return Then(task, StepLoadDecide);
}

// Shared by the load screen and the auto-save question, which both leave a slot number in
// subScreenResult. With -1 play goes on; otherwise the screen fades out first.
StepResult CTWork_Adventure::StepLoadDecide(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    NoTimeNextFrame();
    if (w->subScreenResult == -1) {
        w->ResumeWithContinuation();
        if (IsTaskAlive(w->choiceTask)) Dest_SetMode(w->choiceTask, true);
        return kStepDone;
    }
    // The fade lasts 300 ms, or 0 when interface animation is off or the fast key is held.
    const DWORD ms = g_GameSystemInf.IsUiAnimationOn() && !FastKeyHeld() ? 300 : 0;
    if (HRESULT hr = StartFade(&w->fadeTask, task, ms, 0, 0, 0, 0, kTopDrawPriority); FAILED(hr))
        return Fail(TQ_HERE, hr);
    SetTaskProc(task, StepLoadLeave, nullptr);
    return kStepDone;
}

// Repeats until the fade is over; the skip key ends it early. Then the screen is released and the
// parent is told the slot.
StepResult CTWork_Adventure::StepLoadLeave(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    if (IsSkipKeyDown()) DeactivateTaskIfAny(w->fadeTask);
    if (IsTaskActive(w->fadeTask) && IsFadeRunning(w->fadeTask)) return kStepDone;
    w->ReleaseScreen();
    // The block lives on this stack, so the parent has to take the slot out of it during the
    // NotifyParent call.
    STaskResultBlock block{task, 0, static_cast<LONG_PTR>(w->subScreenResult)};
    task->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
    SuspendTask(w->interpreterTask);
    w->DeactivateTray();
    // Nothing is left to do in this task, so it idles in an empty step.
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

// ---- questions before leaving: the title, an auto-save ----

StepResult CTWork_Adventure::StepTitleQuery(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    NoTimeNextFrame();
    const bool replay = w->startKind == 1;
    // Cleared before the dialog opens, so that no yes left over from an earlier question can be
    // taken for an answer.
    w->subScreenResult = 0;
    const HRESULT hr = QueryDialogInter_Create(
        nullptr, &w->subScreenResult, &w->pointerFlag,
        replay ? "シーン選択へ戻ります。よろしいですか？" : "タイトルへ戻ります。よろしいですか？", "はい", "キャンセル",
        QueryStyle(289), replay ? kConfirmSceneSelect : kConfirmTitle);
    if (FAILED(hr)) return Fail(TQ_HERE, hr);
    // That confirmation switched off in the settings: yes at once.
    if (hr == 1) w->subScreenResult = 1;
    SetTaskProc(task, StepTitleDecide, nullptr);
    return kStepDone;
}

// Yes goes on to StepLeave; no gives the parked command back to the interpreter.
StepResult CTWork_Adventure::StepTitleDecide(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    NoTimeNextFrame();
    if (w->subScreenResult) {
        SetTaskProc(task, StepLeave, nullptr);
        return kStepDone;
    }
    w->ResumeWithContinuation();
    return kStepDone;
}

// Asks with the name of the situation the auto-save was made in. For entries other than the start
// one the text also says how many back it lies, so ordinal 2 puts a full-width 2 in front.
StepResult CTWork_Adventure::StepAutoSaveQuery(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    NoTimeNextFrame();
    SAutoSaveEntry entry;
    if (HRESULT hr = AutoSave_GetEntry(static_cast<DWORD>(w->autoSaveEntry), &entry); FAILED(hr))
        return Fail(TQ_HERE, hr);
    // snprintf cuts a longer text at 99 bytes and still terminates it.
    char message[100];
    const char* name = AutoSave_SituationName(entry.situation);
    if (entry.situation == kAutoSaveStart)
        std::snprintf(message, sizeof message, "%sに戻ります。よろしいですか？", name);
    else
        std::snprintf(message, sizeof message, "%sつ前の%sに戻ります。よろしいですか？", GetFullWidthDigit(entry.ordinal),
                      name);
    w->subScreenResult = 0;
    const HRESULT hr = QueryDialogInter_Create(nullptr, &w->subScreenResult, &w->pointerFlag, message, "はい",
                                               "キャンセル", QueryStyle(273), kConfirmAutoSave);
    if (FAILED(hr)) return Fail(TQ_HERE, hr);
    if (hr == 1) w->subScreenResult = 1;
    SetTaskProc(task, StepAutoSaveDecide, nullptr);
    return kStepDone;
}

// Looks the entry up again, because only its index was kept while the question was open. The slot
// is verified before the running game is given up.
StepResult CTWork_Adventure::StepAutoSaveDecide(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    NoTimeNextFrame();
    if (!w->subScreenResult) {
        w->ResumeWithContinuation();
        return kStepDone;
    }
    SAutoSaveEntry entry;
    if (HRESULT hr = AutoSave_GetEntry(static_cast<DWORD>(w->autoSaveEntry), &entry); FAILED(hr))
        return Fail(TQ_HERE, hr);
    if (entry.slot == 0) Trace(TQ_HERE, kLogError, "error");
    // Slot 0 is treated like a failed check, and testing it first keeps it from reaching
    // SaveSlot_Verify.
    if (entry.slot == 0 || FAILED(SaveSlot_Verify(entry.slot))) {
        // A damaged auto-save is not worth ending the game for: say so and go on playing.
        SaveLoad_ShowReadFailure(entry.slot);
        w->ResumeWithContinuation();
        return kStepDone;
    }
    // The field held the yes until now; from here it carries the slot number, which StepLoadDecide
    // and StepLoadLeave read as if the load screen had set it.
    w->subScreenResult = static_cast<LONG>(entry.slot);
    // On as a load from the load screen: the restore, the fade-out, the restart with the slot.
    SetTaskProc(task, StepLoadRestore, nullptr);
    return kStepDone;
}

}  // namespace AdvPart
