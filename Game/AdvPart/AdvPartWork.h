// The adventure work: the work of the adventure task, which runs the scenario interpreter as its
// child with the adventure's command table, owns every screen task of the game mode (message
// window, wait icon, tray, popup menu, choice window, text task, fades, screen effects,
// environment effect, 3D object scene), keeps the state a save carries and runs the step
// sequences of starting, playing and leaving. Command handlers reach it with GetAdventureWork and
// change the screen only through the services below.
#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "Common/AdvObject/ImageBuffer.h"
#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/Menu/PopupMenu.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Game/AdvPart/AdvPartWedObjectWork.h"
#include "Game/AdvPart/VeskDestValues.h"
#include "Game/BootInter/BootInter.h"

class COV;
class CParamAccess3;
struct SChildMessageBlock;

namespace AdvPart {

// A scene of the scenario to start at instead of a new or saved game (the scene recollection).
struct SSceneEntry {
    const char* fileName;
    const char* label;
};

// The kind of the wait icon: 0..6 placed for the window, 7 has no placement, 8 none.
inline constexpr LONG kWaitIconNone = 8;
LONG AdvWaitIconKind(LONG textWaitType, bool autoMode, bool skipMode, bool fastKey);

// The placement of the wait icon from its record: the anchor word (bits 0-3 placement mode:
// 0 screen, 1 window, 2 text end; bits 4-7 vertical and 8-11 horizontal anchor: 0, 1, 2), the
// icon's own alignment per axis {mode 0 begin, 1 centre, 2 end; offset} and its size.
struct SWaitIconPlacement {
    DWORD anchor = 0;
    LONG alignX = 0, offsetX = 0;
    LONG alignY = 0, offsetY = 0;
    LONG width = 0, height = 0;
};
// What the placement needs of the window: its position and size, and the bounds of its laid-out
// message text.
struct SWaitIconFrame {
    POINT windowPos{0, 0};
    SIZE windowSize{0, 0};
    RECT textBounds{0, 0, 0, 0};
};
HRESULT ComputeWaitIconPosition(const SWaitIconPlacement& placement, const SWaitIconFrame& frame, POINT* out);

// The save and load permission of the tray by start kind: bit 0 save, bit 1 load.
DWORD AdvSaveLoadMask(BYTE startKind);

// The system menu's popup: the part-menu list of the start kind (2, or 3 in a scene replay), the
// sound switches checked by the settings, the screen-mode item disabled when the start forced full
// screen, and outside a replay one auto-save item per auto-save in the submenu at the layout's
// auto-save position.
HRESULT FillPopupMenu(GsMenu::CMenu* menu, CTexture* image, BYTE startKind);

// The full-width digit "０".."９" of n (10 and above give "９").
const char* GetFullWidthDigit(DWORD n);

class CTWork_Adventure;

// A continuous screen effect kept so that a loaded game starts it again.
template <class Param>
struct SKeptEffect {
    BYTE running = 0;
    DWORD drawPriority = 0;
    Param param{};
};

class CTWork_Adventure : public ITaskWork {
public:
    CTWork_Adventure();
    ~CTWork_Adventure() override;
    CTWork_Adventure(const CTWork_Adventure&) = delete;
    CTWork_Adventure& operator=(const CTWork_Adventure&) = delete;
    const char* GetClassName() const override { return "CTWork_Adventure"; }

    // Stops a sound instance, waits for its play thread, closes and deletes it.
    struct SSoundInstanceRelease {
        void operator()(COV* sound) const;
    };
    struct SSoundInstance {
        DWORD variableIndex = 0;
        DWORD soundId = 0;
        LONG savedVolume = 0;
        BYTE stop = 0;
        std::unique_ptr<COV, SSoundInstanceRelease> sound;  // none without a sound device
        // What the variable holds while it has the instance: a number, never the object's address.
        LONG token = 0;
        BYTE played = 0;
    };

    // Start: the scenario interpreter, the start position and the first step.
    HRESULT Setup(CTaskInfo* task, HANDLE saveStream, const SSceneEntry* scene);
    static HRESULT OnMessage(CTaskInfo* task, DWORD code, LPARAM parameter);
    // Messages 13 of the children: the tray's codes, the choice window's and the tray's focus
    // links to each other, the popup menu's choice.
    HRESULT OnChildMessage(const STaskResultBlock* block);
    static HRESULT OnSaveRequest(CTaskInfo* task, HANDLE stream);
    // The save body: every chunk of the running game, "ADVs" first (AdvSaveBody.cpp).
    HRESULT SaveAll(HANDLE stream);
    HRESULT LoadAll(HANDLE stream);
    HRESULT WriteStateChunk(HANDLE stream);
    // An automatic save of the situation (the start-up services' auto-save), when the start kind
    // allows saving.
    HRESULT TakeAutoSave(DWORD situation);
    HRESULT ReadStateChunk(HANDLE stream, DWORD* version);
    // What follows the other parts' chunks: the optional effect blocks that "ADVs" announced, the
    // pending choice and the sound-instance list.
    HRESULT SaveStateTail(HANDLE stream);
    HRESULT LoadStateTail(HANDLE stream);

    // Steps of the adventure task.
    static StepResult StepRestart(CTaskInfo* task);
    static StepResult StepStartTray(CTaskInfo* task);
    static StepResult StepStartSound(CTaskInfo* task);
    static StepResult StepStartScreen(CTaskInfo* task);
    static StepResult StepStartScene3D(CTaskInfo* task);
    static StepResult StepStartFadeIn(CTaskInfo* task);
    static StepResult StepMain(CTaskInfo* task);
    static StepResult StepStartB(CTaskInfo* task);
    static StepResult StepStopped(CTaskInfo* task);
    static StepResult StepLeave(CTaskInfo* task);
    static StepResult StepLeaveFade(CTaskInfo* task);
    static StepResult StepLeaveWait(CTaskInfo* task);
    // An interrupt: the pending boot object must be set. Busy until the screen is rebuilt.
    HRESULT BeginInterrupt();
    static StepResult StepInterruptFadeOut(CTaskInfo* task);
    static StepResult StepInterruptWaitFade(CTaskInfo* task);
    static StepResult StepInterruptBoot(CTaskInfo* task);
    static StepResult StepInterruptRebuild(CTaskInfo* task);
    static StepResult StepInterruptResume(CTaskInfo* task);
    void StopAdventure();
    // Sequences that no step or command of the game enters.
    static StepResult StepClose(CTaskInfo* task);
    static StepResult StepCloseWait(CTaskInfo* task);
    static StepResult StepOpen(CTaskInfo* task);
    static StepResult StepOpenWait(CTaskInfo* task);
    static StepResult StepRebuild(CTaskInfo* task);
    static StepResult StepClear(CTaskInfo* task);
    static StepResult StepClearResume(CTaskInfo* task);
    static StepResult StepPlainRestart(CTaskInfo* task);
    static StepResult StepPlainRestartBuild(CTaskInfo* task);
    static StepResult StepPlainRestartFirst(CTaskInfo* task);
    static StepResult StepReturn(CTaskInfo* task);
    static StepResult StepReturnRebuild(CTaskInfo* task);

    // Windows.
    HRESULT CreateWindows();
    CTaskInfo* GetWindow(LONG index);
    CTaskInfo* GetCurrentWindow() { return GetWindow(currentWindow); }
    LONG GetCurrentWindowIndex() const { return currentWindow; }
    HRESULT SelectWindow(LONG index);
    HRESULT OpenWindows(bool animate);
    HRESULT CloseWindows(bool animate);
    HRESULT HideAllWindows(bool restore);
    HRESULT ClearWindowText(LONG index);
    HRESULT ResetWindowTexts();
    void SetWindowTextMode(DWORD mode);
    HRESULT FinishWindowMotions();
    bool IsWindowMoving();
    HRESULT RelayoutWindows();
    DWORD GetCurrentTextLength();

    // Wait icon.
    HRESULT CreateWaitIcon();
    HRESULT SetTextWaitType(LONG type);
    void SetWaitIconFallback(bool waiting) { waitingFlag = waiting ? 1 : 0; }
    HRESULT UpdateWaitIcon(bool autoMode, bool skipMode, bool fastKey);
    HRESULT SetWaitIconKind(LONG kind, bool show) { return PlaceWaitIcon(currentWindow, kind, show); }
    HRESULT PlaceWaitIcon(LONG windowIndex, LONG kind, bool show);

    // Tray.
    HRESULT CreateTray();
    void SetTrayShown() { trayShown = 1; }
    void HideTray();
    // Deactivate and hide, or show and activate.
    void SuspendTray();
    void ResumeTray();
    // The tray's input alone.
    void DeactivateTray();
    void ActivateTray();
    HRESULT StartAutoWait();
    HRESULT ReadTrayCode(DWORD* code, BYTE trayClick);
    HRESULT HasTrayCode(bool* has);

    // The popup menu of the system menu.
    HRESULT PreparePopupMenu();

    // The system menu (AdvSystemMenu.cpp). Called each frame by a waiting command: true when the
    // wait must not advance this frame (a command was taken, or auto mode holds the wait), *out
    // then 0 or the failure. `again` is the command's run-again flag (not written); trayClick 1
    // makes a click on the tray's bar a consumed code; the continuation runs the waiting command
    // again once a sub-screen has closed, and its value must be 0.
    bool OnSystemMenuCommand(HRESULT* out, bool* again, BYTE trayClick, ScenarioCommandHandler continuation,
                             LONG value);
    void OnTrayButton(SChildMessageBlock* block);
    HRESULT OpenPopupMenu(bool byKey, ScenarioCommandHandler continuation, LONG value);
    // Back to the waiting command: the interpreter runs the stored continuation again.
    void ResumeWithContinuation();
    static StepResult StepHideWindows(CTaskInfo* task);
    static StepResult StepHideWait(CTaskInfo* task);
    static StepResult StepHideResume(CTaskInfo* task);
    static StepResult StepConfig(CTaskInfo* task);
    static StepResult StepConfigOpen(CTaskInfo* task);
    static StepResult StepConfigRestore(CTaskInfo* task);
    static StepResult StepSaveMenu(CTaskInfo* task);
    static StepResult StepSaveCapture(CTaskInfo* task);
    static StepResult StepSaveOpen(CTaskInfo* task);
    static StepResult StepSaveRestore(CTaskInfo* task);
    static StepResult StepLoadMenu(CTaskInfo* task);
    static StepResult StepLoadOpen(CTaskInfo* task);
    static StepResult StepLoadRestore(CTaskInfo* task);
    static StepResult StepLoadDecide(CTaskInfo* task);
    static StepResult StepLoadLeave(CTaskInfo* task);
    static StepResult StepBackLog(CTaskInfo* task);
    static StepResult StepBackLogOpen(CTaskInfo* task);
    static StepResult StepBackLogRestore(CTaskInfo* task);
    static StepResult StepTitleQuery(CTaskInfo* task);
    static StepResult StepTitleDecide(CTaskInfo* task);
    static StepResult StepAutoSaveQuery(CTaskInfo* task);
    static StepResult StepAutoSaveDecide(CTaskInfo* task);
    static StepResult StepPopupCommand(CTaskInfo* task);

    // Images and screen.
    HRESULT ReleaseImages(bool held);
    HRESULT RestoreImages(bool held);
    HRESULT RebuildObjects(DWORD pages);
    void ReleaseScreen();
    HRESULT RebuildScreen();
    void ResetScreen();

    // 3D object scene.
    HRESULT CreateObject3DScene(DWORD drawPriority, const char* sceneName);
    HRESULT StartObject3DAnimation(const char* animationName, bool loop);
    void StopObject3DAnimation();
    void DeleteObject3DScene();

    bool IsBusy() const { return busy != 0; }

    // Sound instances: a fresh one of the entry's sound id under a new token (a failed open logs
    // the id and leaves the entry without one); the entry of a local variable while the variable
    // still holds its token (null otherwise: the script wrote something else into it).
    HRESULT OpenSoundInstance(SSoundInstance* entry);
    SSoundInstance* FindSoundInstance(DWORD variableIndex, LONG value);
    // The environment kind a save keeps: none once its effect has been removed.
    LONG SavedEnvironmentKind() const { return environmentTask ? environmentKind : 0; }
    HRESULT RequestReturnToTitle();

    // Fields, in the order of the record.
    CTaskInfo* ownTask = nullptr;
    CTaskInfo* interpreterTask = nullptr;
    CTaskInfo* trayTask = nullptr;
    CTaskInfo* popupTask = nullptr;
    CTaskInfo* spareTasks[2] = {};  // never set by the game
    AdvObject::CImageBuffer objectImages;
    CTaskInfo* messageWindow = nullptr;
    LONG currentWindow = -1;
    CTaskInfo* waitIcon = nullptr;
    LONG waitIconWindow = -1;
    LONG waitIconKind = kWaitIconNone;
    LONG textWaitType = 0;
    BYTE imagesReleased = 0;
    BYTE imagesHeld = 0;
    ScenarioCommandHandler deferredContinuation = nullptr;
    LONG continuationValue = 0;
    LONG subScreenResult = 0;
    CVTexture* popupImage = nullptr;
    std::unique_ptr<CSTexture> popupImageSet;
    BYTE firstStart = 1;
    BYTE pointerFlag = 0;
    BYTE busy = 0;
    BYTE waitingFlag = 0;
    BYTE restartAtStartScene = 0;
    BYTE startKindB = 0;
    BYTE plainRebuild = 0;
    BYTE reserved = 0;
    AdvObject::CManager storedObjects;
    AdvSound::CSndManager storedSounds;
    BYTE windowsHidden = 0;
    BYTE remembered[5] = {};  // message window, tray, wait icon, choice window, text task
    LONG autoSaveEntry = 0;
    BYTE startKind = 0;
    BYTE trayShown = 0;
    CTaskInfo* vibrateTask = nullptr;
    CTaskInfo* flashTask = nullptr;
    CTaskInfo* surpriseTask = nullptr;
    CTaskInfo* shakeTask = nullptr;
    CTaskInfo* focusLineTask = nullptr;
    CTaskInfo* smoothTask = nullptr;
    CTaskInfo* transitionTask = nullptr;
    CTaskInfo* fadeTask = nullptr;
    CTaskInfo* choiceTask = nullptr;
    CTaskInfo* spareEffectTask = nullptr;  // never filled
    CTaskInfo* object3DTask = nullptr;
    CTaskInfo* spareTask = nullptr;
    CTaskInfo* textTask = nullptr;
    CTaskInfo* environmentTask = nullptr;
    LONG environmentKind = 0;
    CTaskInfo* overlayTask = nullptr;
    std::unique_ptr<CVeskDest_Values> pendingChoice;
    std::map<DWORD, SSoundInstance> soundInstances;
    LONG soundTokenSerial = 0;
    SKeptEffect<SVibrateParam> vibrate;
    SKeptEffect<SShakeParam> shake;
    SKeptEffect<FocusLineParams> focusLines;
    SKeptEffect<SSmoothParam> smoothing;
    BYTE object3DPresent = 0;
    DWORD object3DDrawPriority = 0;
    char object3DName[261] = {};
    BYTE object3DVisible = 0;
    char object3DAnimation[261] = {};
    BYTE object3DLoop = 0;
    SWedSceneParams object3DState;  // kept for saving
    std::unique_ptr<IBootInter> pendingBoot;  // set by an interrupt command
    LONG closeKind = 0;  // the close sequence's kind word; nothing sets it
    GsMenu::CMenu popupMenu;

private:
    static CTWork_Adventure* Of(CTaskInfo* task);
    HRESULT ChooseStart(HANDLE saveStream, const SSceneEntry* scene, bool* restarting);
    HRESULT RestoreWindowText();
    HRESULT RestartEffects();
};

// What every command handler resolves first.
struct SAdventureWorkRecord {
    CTWork_Scenario* scenario = nullptr;
    CParamAccess3* reader = nullptr;
    CTWork_Adventure* adventure = nullptr;
};
HRESULT GetAdventureWork(CTaskInfo* interpreterTask, SAdventureWorkRecord* out);
// The game was cleared: the next game begins at the start scene.
HRESULT CountGameClear(CTaskInfo* interpreterTask);

HRESULT CreateAdventureTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, HANDLE saveStream,
                            const SSceneEntry* scene);

}  // namespace AdvPart
