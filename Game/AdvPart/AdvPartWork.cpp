// The adventure work's life: set-up and the start position, the start sequence, the main step, the
// restart through a repair slot, the stop of start kind B and the leave to the title.
#include "Game/AdvPart/AdvPartWork.h"

#include <cstdio>
#include <cstring>

#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/Initial/AppIdentity.h"
#include "Common/SaveControl/LocalSave/AutoSave.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/OpcodeTable.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/ScenarioControl/StandardCommands.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/Tasks/InitialSteps.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Game/AdvPart/AdvCommandTable.h"
#include "Game/AdvPart/AdvPartWedObject.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvPart {

namespace {

// Tested against the held keys in FastKeyHeld, whereas kLeaveSkipKeys is tested against fresh
// presses in StepLeaveWait.
constexpr DWORD kFastKey = 0x1000;
// Left button, right button, decide, cancel.
constexpr DWORD kLeaveSkipKeys = 0x183;
// The largest DWORD, given to the fades started in this file so that no draw priority can be
// numerically above theirs.
constexpr DWORD kTopDrawPriority = 0xFFFFFFFFu;
// Length of the fade-out before an interrupt. Unlike the leave fade and ShortFadeMs, it does not
// depend on the UI animation setting or the fast key.
constexpr DWORD kInterruptFadeMs = 800;

// Reports the failure and hands back kStepError, so a step can end with a single return statement.
// The caller passes its own TQ_HERE, which keeps the reported position at the failing step and not
// in here.
StepResult Fatal(const CSrcPos* where, HRESULT hr) {
    ReportFatalHResult(where, hr);
    return kStepError;
}

// Query callback for the scenario task that answers 0 to whatever it is asked.
LONG NoQuery(DWORD, DWORD) { return 0; }

// Installed by StepStopped as the last step: the move after the clean-up ends with kStepError.
StepResult ErrorStep(CTaskInfo*) { return kStepError; }

// Switches the root of the UI items on or off and does nothing when there is no root. Setup turns
// it off; StepStartFadeIn or StepPlainRestartFirst turns it on again, and StepLeaveFade turns it
// off for the way out.
void EnableUiRoot(bool on) {
    if (GsUIF::CItem* root = g_UIControl.GetRootItem()) root->Enable(on);
}

// True for as long as the key is down, not just in the frame where it went down.
bool FastKeyHeld() { return (GetScenarioFrameInput().press & kFastKey) != 0; }

// The numbered saves 1..54. The repair slots 200 and 201 and the new game's 0 fall outside, which
// keeps them out of the changed-scenario check in ChooseStart.
bool IsSaveNumber(DWORD slot) { return slot >= 1 && slot <= 54; }

// The repair slot that belongs with a slot: 200 for 1..53, 201 for 54; 0 for a new game.
DWORD RepairSlotOf(DWORD slot) {
    // Slot 12 gives 200, slot 54 gives 201, and 0, 55 or 200 itself gives 0. StepRestart sends
    // this value to the parent, so 0 there asks for a game from the beginning.
    if (slot >= 1 && slot <= 53) return 200;
    if (slot == 54) return 201;
    return 0;
}

// A path that cannot be formed counts as no file, and so does a directory of that name. The file
// is not opened, so its contents may still turn out to be unreadable.
bool RepairFileExists(DWORD repair) {
    char path[MAX_PATH] = {};
    if (!StartupServices().formatSaveSlotPath(path, sizeof path, repair)) return false;
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

CTWork_Adventure::CTWork_Adventure() = default;

// Runs while all members still exist, since their own destructors follow this body. Effect and
// screen tasks go first, then the sound instances, whose deleter stops each one and waits for its
// play thread, then the interpreter and the screen. The presets and objects of the global sound
// manager are dropped after the instances.
CTWork_Adventure::~CTWork_Adventure() {
    pendingBoot.reset();
    for (CTaskInfo* task : {vibrateTask, flashTask, surpriseTask, shakeTask, focusLineTask, smoothTask, transitionTask,
                            fadeTask, choiceTask, spareEffectTask, object3DTask, spareTask, textTask, environmentTask,
                            overlayTask, spareTasks[0], spareTasks[1]})
        KillTask(task);
    pendingChoice.reset();
    soundInstances.clear();
    KillTask(interpreterTask);
    ReleaseScreen();
    AdvSound::g_SoundManager.ReleasePresets();
    AdvSound::g_SoundManager.DeleteAllObjects();
    SystemTray_ReleaseSharedImage();
}

// Gives null when the task has no work or a work of another type. The steps treat null as fatal,
// because without the work they can neither continue nor choose a next step.
CTWork_Adventure* CTWork_Adventure::Of(CTaskInfo* task) {
    CTWork_Adventure* work = nullptr;
    return SUCCEEDED(GetTaskWork<CTWork_Adventure>(task, &work)) ? work : nullptr;
}

// Builds the interpreter, lets ChooseStart open the scenario, dispatches the current command and
// installs the first step. The screen itself is built later by the steps. busy stays 1 on return,
// and on the normal path StepStartFadeIn clears it. A failure is returned with the task left as it
// is; CreateAdventureTask then deactivates it.
HRESULT CTWork_Adventure::Setup(CTaskInfo* task, HANDLE saveStream, const SSceneEntry* scene) {
    if (!task) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    ownTask = task;
    busy = 1;
    // No input reaches the items until the start has ended.
    EnableUiRoot(false);
    task->SetMessageHook(OnMessage);

    BindAdventureCommandTable();
    HRESULT hr = CreateScenarioTask(&interpreterTask, task, 100, &GlobalSave_Variables(), &LocalScenarioVariables(),
                                    kVariableSplit, GetAdventureOpcodeTable(), GetAdventureOpcodeCount(), Cmd_Default,
                                    NoQuery, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // The scenario must not advance while tray, sound and screen are still being built;
    // StepStartFadeIn resumes it.
    SuspendTask(interpreterTask);

    // Both stores are reset before ChooseStart, so that a start without a save stream hands a
    // fresh snapshot to StepStartSound, while a load comes after the reset and is not wiped by it.
    if (FAILED(hr = storedObjects.ResetStoredState())) return ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = storedSounds.InitSnapshot())) return ReportHResult(TQ_HERE, hr);
    imagesReleased = 0;

    bool restarting = false;
    if (FAILED(hr = ChooseStart(saveStream, scene, &restarting))) return hr;
    // ChooseStart has already killed the interpreter and installed StepRestart. Going on would
    // dispatch a command on the killed task and overwrite that step.
    if (restarting) return S_OK;

    // The request is spent once ChooseStart has picked the position. Left at 1, it would still
    // stand during the new game; CountGameClear raises it again when the game is cleared.
    restartAtStartScene = 0;
    if (FAILED(hr = DispatchCurrentCommand(interpreterTask))) return ReportHResult(TQ_HERE, hr);
    // Slot 54 and its repair slot 201 start with the tray marked as not shown; other starts mark
    // it as shown.
    trayShown = (g_RestartSlot == 201 || g_RestartSlot == 54) ? 0 : 1;
    // The variable is looked up by name, and a scenario set without it is left alone.
    if (g_App.cheat)
        if (LONG* cheat = FindScenarioVariable("nCheat")) *cheat = 1;
    // Start kind B skips the tray, screen and fade steps and goes through StepStartB instead.
    if (startKindB) {
        SetTaskProc(task, StepStartB, nullptr);
        return S_OK;
    }
    SetTaskProc(task, StepStartTray, nullptr);
    // A loaded game is built up behind a one-second fade-in that is held at its beginning.
    // StepStartScene3D lets it go once everything is in place and StepStartFadeIn waits for its
    // end. Without a save stream fadeTask stays null, which is why both steps test it first.
    if (saveStream) {
        if (FAILED(hr = StartFade(&fadeTask, task, 1000, 0, 1, 0, 0, kTopDrawPriority)))
            return ReportHResult(TQ_HERE, hr);
        if (FAILED(hr = SetFadeHold(fadeTask, 1))) return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

// Opens the scenario at one of three places: the label of a scene entry, the restore point's label
// for repair slots 200 and 201, or the command offset held in the local scene parameters. When a
// numbered save no longer matches its scenario file it sets *restarting and returns S_OK; the
// caller must then leave the interpreter alone.
HRESULT CTWork_Adventure::ChooseStart(HANDLE saveStream, const SSceneEntry* scene, bool* restarting) {
    HRESULT hr = S_OK;
    if (scene) {
        if (!scene->fileName || !scene->label) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        // Kind 1 marks a scene replay. TakeAutoSave derives the save permission from it and
        // StepLeave picks its trace text by it. This branch returns before the loading and the
        // digest check, so neither applies to a replay.
        startKind = 1;
        LocalSceneParam_SetName(scene->fileName);
        if (FAILED(hr = OpenScenarioAtLabel(interpreterTask, scene->fileName, scene->label, false))) {
            ReportErrorSimple(TQ_HERE, "シナリオファイルを開けませんでした。\nfile=\"%s\", label=\"%s\"", scene->fileName,
                              scene->label);
            return hr;
        }
        return S_OK;
    }

    // Bad data is turned into kHrSaveDataBroken, which tells the caller that the save itself is at
    // fault; other failures pass through unchanged.
    if (saveStream && FAILED(hr = LoadAll(saveStream))) return hr == kHrBadData ? kHrSaveDataBroken : hr;
    startKind = 0;
    char label[129] = {};
    // Tested after LoadAll, because the loaded save is what can ask for the start scene.
    if (restartAtStartScene) {
        // A clear-data save: the start scenario from its beginning, with the loaded variables.
        LocalSceneParam_SetName(StartScenarioName());
        // The file name and offset are read back from these parameters further down. With the
        // label still empty, the scenario is then opened at offset 0, its beginning.
        LocalSceneParam_SetCommandOffset(0);
        LocalSceneParam_SetLine(0);
        // Drops the picture, objects and sounds belonging to the saved position; otherwise
        // StepStartSound and StepStartScreen would bring them back over the first scene.
        ResetScreen();
        storedObjects.ResetStoredState();
        storedSounds.InitSnapshot();
    } else if (g_RestartSlot == 200 || g_RestartSlot == 201) {
        Trace(TQ_HERE, kLogInfo, "repair : file=%u, name=\"%s\"", static_cast<unsigned>(g_RestartSlot),
              LocalSceneParam_GetRestorePointName());
        // At most 128 characters are kept. An empty restore point name leaves the label empty, and
        // the start then falls back to the saved offset.
        std::snprintf(label, sizeof label, "%s", LocalSceneParam_GetRestorePointName());
    }
    char file[129] = {};
    std::snprintf(file, sizeof file, "%s", LocalSceneParam_GetName());
    const DWORD offset = LocalSceneParam_GetCommandOffset();
    // A label can still be found after the scenario was edited, but an offset fits just the file
    // it was taken from. That is why repair starts go by label and offset starts are checked
    // against the digest below.
    if (label[0]) {
        if (FAILED(hr = OpenScenarioAtLabel(interpreterTask, file, label, false))) {
            ReportErrorSimple(TQ_HERE, "シナリオファイルを開けませんでした。\nfile=\"%s\", label=\"%s\"", file, label);
            return hr;
        }
    } else if (FAILED(hr = OpenScenarioAtOffset(interpreterTask, file, offset))) {
        ReportErrorSimple(TQ_HERE, "シナリオファイルを開けませんでした。\nfile=\"%s\", offset=0x%08X", file,
                          static_cast<unsigned>(offset));
        return hr;
    }

    // The check covers numbered saves that have a restore point. Repair slots start by label and
    // need no matching offset, and a clear-data start uses offset 0. Example: slot 12 with a
    // changed scenario looks for the file of slot 200. If it exists, g_RestartSlot stays 12 and
    // StepRestart sends 200; if not, g_RestartSlot becomes 0 and StepRestart sends 0.
    if (!restartAtStartScene && IsSaveNumber(g_RestartSlot) && LocalSceneParam_GetRestorePointName()[0] &&
        ScenarioFileChanged(interpreterTask, LocalSceneParam_GetDigest())) {
        // The saved position no longer fits the scenario: back to the restore point, or anew.
        if (RepairFileExists(RepairSlotOf(g_RestartSlot))) {
            MsgBox(nullptr, MB_ICONINFORMATION, kFrameworkName,
                   "シナリオが更新されています。\n最後に通過した復帰ポイントからゲームを再開します。");
        } else {
            Trace(TQ_HERE, kLogError, "error");
            MsgBox(nullptr, MB_ICONERROR, kFrameworkName,
                   "シナリオが更新されていますが、復帰ポイントが存在しません。\n最初からゲームを開始します。");
            // RepairSlotOf(0) is 0, so StepRestart will ask the parent for a new game.
            g_RestartSlot = 0;
        }
        // This interpreter stands at an offset that no longer fits. The request to the parent
        // waits for the task's next step, since Setup is still on the call stack here.
        KillTask(interpreterTask);
        SetTaskProc(ownTask, StepRestart, nullptr);
        *restarting = true;
        return S_OK;
    }
    // Records the digest of the file as opened now, so a later save is compared with the scenario
    // it was really made in.
    LocalSceneParam_SetDigest(GetScenarioFileDigest(interpreterTask));
    return S_OK;
}

// Hook for messages to the adventure task. Codes other than the two handled here, and tasks whose
// work is of another type, are answered with S_OK and ignored.
HRESULT CTWork_Adventure::OnMessage(CTaskInfo* task, DWORD code, LPARAM parameter) {
    CTWork_Adventure* work = nullptr;
    if (code != kTaskMsgSettingsChanged && code != kTaskMsgResult) return S_OK;
    if (!task || !(work = dynamic_cast<CTWork_Adventure*>(task->GetWork()))) return S_OK;
    // Handled before the parameter is read, because it is taken as a pointer to a result block for
    // kTaskMsgResult alone.
    if (code == kTaskMsgSettingsChanged) return work->RelayoutWindows();
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    if (!block || !block->sender) return S_OK;
    return work->OnChildMessage(block);
}

HRESULT CTWork_Adventure::TakeAutoSave(DWORD situation) {
    // A replayed scene has no save permission: it leaves the ring alone.
    if (!(AdvSaveLoadMask(startKind) & 1)) return S_OK;
    return StartupServices().autoSave(situation);
}

// Static entry point for a save. A task without an adventure work is refused before anything is
// written to the stream.
HRESULT CTWork_Adventure::OnSaveRequest(CTaskInfo* task, HANDLE stream) {
    CTWork_Adventure* work = Of(task);
    if (!work) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    return work->SaveAll(stream);
}


// Asks the parent to start again from the repair slot. The block lives on this stack frame, so the
// parent has to read it during the call. The task must also outlive the call, as its step is
// changed right after.
StepResult CTWork_Adventure::StepRestart(CTaskInfo* task) {
    STaskResultBlock block{task, 0, static_cast<LONG_PTR>(RepairSlotOf(g_RestartSlot))};
    task->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
    // Replaces this step so that the request is sent once and not on every move.
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

// ---- the start sequence ----

StepResult CTWork_Adventure::StepStartTray(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    w->busy = 1;
    HRESULT hr = SystemTray_LoadSharedImage(g_DataFolder);
    if (SUCCEEDED(hr)) hr = w->CreateTray();
    if (SUCCEEDED(hr)) hr = w->PreparePopupMenu();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    SetTaskProc(task, StepStartSound, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepStartSound(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    // Copies the stored sound state into the live manager. ReopenAll follows in StepStartScene3D,
    // after the wait for the 3D scene, so the sounds do not run ahead of the picture.
    const HRESULT hr = AdvSound::g_SoundManager.CopyFrom(&w->storedSounds, nullptr, nullptr);
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    SetTaskProc(task, StepStartScreen, nullptr);
    return kStepDone;
}

// The windows must exist before RestoreWindowText can fill them, and the effects are restarted
// last, over the rebuilt objects. A plain rebuild passes 2 as the pages, as StepPlainRestartBuild
// does; the usual start passes 6.
StepResult CTWork_Adventure::StepStartScreen(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    HRESULT hr = w->CreateWaitIcon();
    if (SUCCEEDED(hr)) hr = w->CreateWindows();
    if (SUCCEEDED(hr)) hr = w->RestoreWindowText();
    if (SUCCEEDED(hr)) hr = w->RebuildObjects(w->plainRebuild ? 2 : 6);
    if (SUCCEEDED(hr)) hr = w->RestartEffects();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    SetTaskProc(task, StepStartScene3D, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepStartScene3D(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    HRESULT hr = S_OK;
    if (w->object3DPresent) {
        // The screen stays black under the held fade until the saved scene's textures are in.
        if (FAILED(hr = AdvWedObject_IsLoading(w->object3DTask))) return Fatal(TQ_HERE, hr);
        // S_FALSE means still loading. No new step is installed, so this one runs again on the
        // next move and asks once more.
        if (hr == S_FALSE) return kStepDone;
        // Visibility is set from the kept flag once loading is done, so a scene that was hidden in
        // the save stays hidden.
        AdvWedObject_SetVisible(w->object3DTask, w->object3DVisible != 0);
    }
    hr = AdvSound::g_SoundManager.ReopenAll();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    // Lets the held fade run from here; holding it longer would leave StepStartFadeIn waiting for
    // a fade that cannot end.
    if (w->fadeTask && FAILED(hr = SetFadeHold(w->fadeTask, 0))) return Fatal(TQ_HERE, hr);
    SetTaskProc(task, StepStartFadeIn, nullptr);
    return kStepDone;
}

// Waits for the fade, if there is one, and then hands control to the player. Everything Setup held
// back is released together: the interpreter, the tray, busy and the UI root. The automatic save
// of the start is taken here, when the start has succeeded.
StepResult CTWork_Adventure::StepStartFadeIn(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    if (w->fadeTask && IsFadeRunning(w->fadeTask)) return kStepDone;
    KillTask(w->fadeTask);
    ResumeTask(w->interpreterTask);
    w->ResumeTray();
    w->TakeAutoSave(kAutoSaveStart);
    w->firstStart = 0;
    w->busy = 0;
    EnableUiRoot(true);
    SetTaskProc(task, StepMain, nullptr);
    return kStepDone;
}

// Stays installed during play. The scenario runs in the interpreter's own task; this step just
// keeps the images and the wait icon up to date.
StepResult CTWork_Adventure::StepMain(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    // Images that were released are brought back by the next main step, unless imagesHeld says
    // that they are to stay out.
    if (w->imagesReleased && !w->imagesHeld) {
        const HRESULT hr = w->RestoreImages(false);
        if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    }
    // Start kind B has no icon to update until a plain rebuild has created one through
    // StepPlainRestartBuild.
    if (!w->startKindB || w->plainRebuild) w->UpdateWaitIcon(GetAutoModeFlag(), GetSkipModeFlag(), FastKeyHeld());
    return kStepDone;
}

// ---- start kind B: only a loaded save could carry it ----

StepResult CTWork_Adventure::StepStartB(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    w->busy = 1;
    w->firstStart = 1;
    HRESULT hr = SystemTray_LoadSharedImage(g_DataFolder);
    if (SUCCEEDED(hr)) hr = AdvSound::g_SoundManager.CopyFrom(&w->storedSounds, nullptr, nullptr);
    if (SUCCEEDED(hr)) hr = AdvSound::g_SoundManager.ReopenAll();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    // StopAdventure installs StepStopped, so no further SetTaskProc belongs here.
    w->StopAdventure();
    return kStepDone;
}

// Skip and auto mode are switched off first, so neither remains on after the adventure has
// stopped.
void CTWork_Adventure::StopAdventure() {
    SetSkipModeFlag(0);
    SetAutoModeFlag(0);
    SetSkipLatch(false);
    SetTaskProc(ownTask, StepStopped, nullptr);
}

StepResult CTWork_Adventure::StepStopped(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    w->busy = 1;
    // With an empty name, ChooseStart neither looks for a label nor runs its digest check.
    LocalSceneParam_SetRestorePointName("");
    w->ReleaseScreen();
    SuspendTask(w->interpreterTask);
    w->DeactivateTray();
    SetTaskProc(task, ErrorStep, nullptr);
    return kStepDone;
}

// ---- leaving to the title or the scene select ----

HRESULT CTWork_Adventure::RequestReturnToTitle() {
    busy = 1;
    SetTaskProc(ownTask, StepLeave, nullptr);
    return S_OK;
}

StepResult CTWork_Adventure::StepLeave(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    ScenarioTrace(w->startKind == 1 ? "ToSceneSelect" : "ToTitle");
    // Suspended before the fade begins, so that no scenario command changes the picture while it
    // darkens.
    SuspendTask(w->interpreterTask);
    w->DeactivateTray();
    SetTaskProc(task, StepLeaveFade, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepLeaveFade(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    EnableUiRoot(false);
    // The conditional takes in the whole && expression: 300 ms with UI animation on and the fast
    // key up, otherwise 0.
    const DWORD ms = g_GameSystemInf.IsUiAnimationOn() && !FastKeyHeld() ? 300 : 0;
    const HRESULT hr = StartFade(&w->fadeTask, task, ms, 0, 0, 0, 0, kTopDrawPriority);
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    SetTaskProc(task, StepLeaveWait, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepLeaveWait(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    // The fast key works while held, the other keys on a fresh press. Deactivating the fade makes
    // IsTaskActive false below, which ends the wait in this same move.
    if (FastKeyHeld() || (GetScenarioFrameInput().trigger & kLeaveSkipKeys)) DeactivateTaskIfAny(w->fadeTask);
    if (IsTaskActive(w->fadeTask) && IsFadeRunning(w->fadeTask)) return kStepDone;
    KillTask(w->fadeTask);
    w->ReleaseScreen();
    w->storedObjects.ResetStoredState();
    KillTask(w->choiceTask);
    KillTask(w->trayTask);
    STaskResultBlock block{task, 1, 0};
    // Sent after the screen, stored objects, choice window and tray are gone, so the parent can
    // put up its next mode at once. The second field is 1 here and 0 in StepRestart, which lets
    // the parent tell leaving from restarting.
    task->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

// ---- interrupts: another task tree has the screen for a while ----

HRESULT CTWork_Adventure::BeginInterrupt() {
    if (!pendingBoot) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    busy = 1;
    SetTaskProc(ownTask, StepInterruptFadeOut, nullptr);
    return S_OK;
}

StepResult CTWork_Adventure::StepInterruptFadeOut(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    const HRESULT hr = StartFade(&w->fadeTask, task, kInterruptFadeMs, 0, 0, 0, 0, kTopDrawPriority);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    // StepInterruptBoot is handed over as the third argument here and nowhere else in the
    // sequence; StepInterruptWaitFade leads on to it without naming it.
    SetTaskProc(task, StepInterruptWaitFade, StepInterruptBoot);
    return kStepDone;
}

StepResult CTWork_Adventure::StepInterruptWaitFade(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    if (IsFadeRunning(w->fadeTask)) return kStepDone;
    KillTask(w->fadeTask);
    SetTaskProc(task, nullptr, nullptr);
    // Moves the task again within the same move, so the sequence loses no frame after the fade;
    // the result of that inner move becomes this step's result.
    return task->Move();
}

// The adventure's screen is released before Boot, which gives the place to the other task tree. A
// missing boot object counts as E_FAIL.
StepResult CTWork_Adventure::StepInterruptBoot(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    w->ReleaseScreen();
    w->storedObjects.ResetStoredState();
    const HRESULT hr = w->pendingBoot ? w->pendingBoot->Boot() : E_FAIL;
    // A boot object serves one interrupt and is dropped even when Boot failed; the result was
    // saved before. The next BeginInterrupt needs a new one.
    w->pendingBoot.reset();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    SuspendTask(w->interpreterTask);
    w->DeactivateTray();
    SetTaskProc(task, StepInterruptRebuild, nullptr);
    return kStepDone;
}

// Builds the screen again and leaves the resuming to a step of its own, so play does not go on in
// the same move.
StepResult CTWork_Adventure::StepInterruptRebuild(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    const HRESULT hr = w->RebuildScreen();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    SetTaskProc(task, StepInterruptResume, nullptr);
    return kStepDone;
}

// ---- sequences that nothing enters ----

namespace {

// Follows the rule of the leave fade with 200 ms: 0 when UI animation is off or the fast key is
// held.
DWORD ShortFadeMs() { return g_GameSystemInf.IsUiAnimationOn() && !FastKeyHeld() ? 200 : 0; }

// Resumes play: the interpreter, the tray's input, busy cleared, the main step.
void ResumePlay(CTWork_Adventure* w, CTaskInfo* task) {
    ResumeTask(w->interpreterTask);
    w->ActivateTray();
    w->busy = 0;
    SetTaskProc(task, CTWork_Adventure::StepMain, nullptr);
}

// ResumePlay gives the tray its input back but does not decide its visibility. This puts the
// visibility in line with trayShown, so a tray that was hidden before a rebuild stays hidden.
void ShowTrayByFlag(CTWork_Adventure* w) {
    if (w->trayShown) ShowTaskIfAny(w->trayTask);
    else HideTaskIfAny(w->trayTask);
}

}  // namespace

StepResult CTWork_Adventure::StepClose(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    SuspendTask(w->interpreterTask);
    w->DeactivateTray();
    const HRESULT hr = StartFade(&w->fadeTask, task, ShortFadeMs(), 0, 0, 0, 0, kTopDrawPriority);
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    SetTaskProc(task, StepCloseWait, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepCloseWait(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    if (IsFadeRunning(w->fadeTask)) return kStepDone;
    w->ClearWindowText(-1);
    return Fatal(TQ_HERE, w->closeKind >= 0 && w->closeKind <= 2 ? E_NOTIMPL : E_FAIL);
}

StepResult CTWork_Adventure::StepOpen(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    // The images have to be back before the fade-in starts, or it would uncover a picture without
    // them.
    HRESULT hr = w->RestoreImages(false);
    if (SUCCEEDED(hr)) hr = StartFade(&w->fadeTask, task, ShortFadeMs(), 0, 1, 0, 0, kTopDrawPriority);
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    SetTaskProc(task, StepOpenWait, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepOpenWait(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    if (IsFadeRunning(w->fadeTask)) return kStepDone;
    KillTask(w->fadeTask);
    ResumePlay(w, task);
    return kStepDone;
}

// Rebuilds and resumes within one move, without a fade to cover the change.
StepResult CTWork_Adventure::StepRebuild(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    const HRESULT hr = w->RebuildScreen();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    ResumePlay(w, task);
    ShowTrayByFlag(w);
    return kStepDone;
}

StepResult CTWork_Adventure::StepInterruptResume(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    ResumePlay(w, task);
    ShowTrayByFlag(w);
    return kStepDone;
}

// Clears screen and stored objects with the scenario halted; StepClearResume lets it go on over
// the empty screen in the next move.
StepResult CTWork_Adventure::StepClear(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    w->busy = 1;
    w->ReleaseScreen();
    w->storedObjects.ResetStoredState();
    SuspendTask(w->interpreterTask);
    w->DeactivateTray();
    SetTaskProc(task, StepClearResume, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepClearResume(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    w->plainRebuild = 0;
    ResumePlay(w, task);
    // Switched off at the end of the clear, so the scenario does not continue in skip or auto
    // mode.
    SetSkipModeFlag(0);
    SetAutoModeFlag(0);
    SetSkipLatch(false);
    return kStepDone;
}

StepResult CTWork_Adventure::StepPlainRestart(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    w->busy = 1;
    LocalSceneParam_SetRestorePointName("");
    // Remembered beyond this sequence: StepMain reads it to update the wait icon even for start
    // kind B, and StepClearResume sets it back to 0.
    w->plainRebuild = 1;
    SuspendTask(w->interpreterTask);
    w->DeactivateTray();
    SetTaskProc(task, StepPlainRestartBuild, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepPlainRestartBuild(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    HRESULT hr = w->CreateTray();
    if (SUCCEEDED(hr)) hr = w->PreparePopupMenu();
    if (SUCCEEDED(hr)) hr = w->CreateWaitIcon();
    if (SUCCEEDED(hr)) hr = w->CreateWindows();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    // Live objects and preset sets are deleted before RebuildObjects, so nothing of the earlier
    // scene mixes with the new one. The stored objects are reset as well, except on the first
    // start, which keeps them as the start left them.
    AdvObject::GlobalManager().DeleteAllObjects();
    AdvObject::GlobalManager().DeleteAllPresetSets();
    if (!w->firstStart) w->storedObjects.ResetStoredState();
    if (FAILED(hr = w->RebuildObjects(2))) return Fatal(TQ_HERE, hr);
    ShowTaskIfAny(w->trayTask);
    if (w->firstStart) {
        SetTaskProc(task, StepPlainRestartFirst, nullptr);
        return kStepDone;
    }
    ResumeTask(w->interpreterTask);
    w->ActivateTray();
    SetTaskProc(task, StepMain, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepPlainRestartFirst(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    // On this path StepStartFadeIn did not run, so its remaining work is done here: the UI root
    // that Setup disabled is enabled, firstStart and busy are cleared, and the start's automatic
    // save is taken.
    EnableUiRoot(true);
    w->firstStart = 0;
    ResumePlay(w, task);
    w->TakeAutoSave(kAutoSaveStart);
    return kStepDone;
}

StepResult CTWork_Adventure::StepReturn(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    w->busy = 1;
    // Ends start kind B, after which StepMain updates the wait icon whatever plainRebuild holds.
    w->startKindB = 0;
    w->ReleaseScreen();
    w->storedObjects.ResetStoredState();
    SuspendTask(w->interpreterTask);
    w->DeactivateTray();
    SetTaskProc(task, StepReturnRebuild, nullptr);
    return kStepDone;
}

StepResult CTWork_Adventure::StepReturnRebuild(CTaskInfo* task) {
    CTWork_Adventure* w = Of(task);
    if (!w) return Fatal(TQ_HERE, kHrNoWorkOrBusy);
    KillTask(w->spareTasks[0]);
    const HRESULT hr = w->RebuildScreen();
    if (FAILED(hr)) return Fatal(TQ_HERE, hr);
    ShowTaskIfAny(w->trayTask);
    // Set along with showing the tray, so that a later ShowTrayByFlag does not hide it again.
    w->trayShown = 1;
    ResumePlay(w, task);
    return kStepDone;
}

// ---- handlers and the task ----

HRESULT GetAdventureWork(CTaskInfo* interpreterTask, SAdventureWorkRecord* out) {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    *out = {};
    HRESULT hr = GetTaskWork<CTWork_Scenario>(interpreterTask, &out->scenario);
    if (FAILED(hr)) return hr;
    // Points into the scenario work and is valid no longer than that work.
    out->reader = &out->scenario->Reader();
    // The interpreter is the adventure task's child: its parent's work is the adventure work.
    CTaskInfo* owner = GetTaskParent(interpreterTask);
    out->adventure = owner ? dynamic_cast<CTWork_Adventure*>(owner->GetWork()) : nullptr;
    if (!out->adventure) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

// Just raises a flag; the running scenario is not moved. ChooseStart reads the flag when a game
// starts and Setup then clears it.
HRESULT CountGameClear(CTaskInfo* interpreterTask) {
    SAdventureWorkRecord record;
    const HRESULT hr = GetAdventureWork(interpreterTask, &record);
    if (FAILED(hr)) return hr;
    // The clear count belongs to the saved game's summary, which comes with the slot files.
    record.adventure->restartAtStartScene = 1;
    return S_OK;
}

// Creates the task, attaches the work, registers the task under its parent and runs Setup. An S_OK
// result may also mean that StepRestart is installed and the parent will soon be asked to start
// again.
HRESULT CreateAdventureTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, HANDLE saveStream,
                            const SSceneEntry* scene) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    auto* work = task ? static_cast<CTWork_Adventure*>(
                            AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_Adventure>()))
                      : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        // Not registered with the parent yet, so the task is deleted directly. After RegisterTask
        // a failure deactivates it instead.
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    // A placeholder until Setup installs the first real step; it remains in place when Setup fails
    // before that.
    SetTaskProc(task, EmptyTaskStep, nullptr);
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, 0);
    RegisterTask(parent, task, 1);
    const HRESULT hr = work->Setup(task, saveStream, scene);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeactivateTask(task);
        return hr;
    }
    // Skip and auto mode are global, so a mode left on by an earlier game would otherwise carry
    // over into this one.
    SetSkipModeFlag(0);
    SetAutoModeFlag(0);
    return S_OK;
}

}  // namespace AdvPart
