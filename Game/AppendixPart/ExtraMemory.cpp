/*
 * Runs a grid of six replayable scenes as a chain of task steps, each installing its successor.
 * Loading ends in the input step, where the focus tracker calls back into this code; picking an
 * unlocked scene fades, resets the game state, starts the adventure as a child and leaves the task
 * idle. The child's result message then starts the way back: kill the child, show the screen,
 * restart the music, wait for the fade, take input again. The steps share the work record, whose
 * hovered scene is also the scene to be replayed.
 */
#include "Game/AppendixPart/ExtraMemory.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/Tasks/InitialSteps.h"
#include "Game/AdvPart/AdvPartWork.h"

namespace {

constexpr DWORD kGroupScenes = 1, kGroupTabs = 2;
constexpr LONG kSceneWidth = 160, kSceneHeight = 120;
constexpr DWORD kReplayFadeMs = 800;

// Columns are source position, screen position, flag, label, then the neighbours left, right, up
// and down as 1-based scene numbers. The neighbours wrap within the three-by-two grid: from scene
// 3, right leads to 1, and both up and down lead to 6.
constexpr SExtraMemoryScene kScenes[kExtraMemorySceneCount] = {
    {1, 603, 110, 145, 1, "回想01", 3, 2, 4, 4},   {163, 603, 320, 145, 2, "回想02", 1, 3, 5, 5},
    {325, 603, 530, 145, 3, "回想03", 2, 1, 6, 6}, {487, 603, 110, 315, 4, "回想04", 6, 5, 1, 1},
    {1, 725, 320, 315, 5, "回想05", 4, 6, 2, 2},   {163, 725, 530, 315, 6, "回想06", 5, 4, 3, 3},
};

TWork_CExtraMemory* WorkOf(CTaskInfo* task) { return ExtraWorkOf<TWork_CExtraMemory>(task); }

// Bit 0 of the effects setting decides both replay fades, the one before the adventure and the one
// after it.
bool ReplayFadesOn() { return (g_GameSystemInf.GetEffectsEnabled(false) & 1) != 0; }

// Declared ahead because Input needs it as a template argument, and the return steps that
// reinstall Input come before its body.
int Callback(int op, FocusItemId item, const FocusOwner* owner);
StepResult Input(CTaskInfo* task) { return ExtraFocusStep<TWork_CExtraMemory, Callback>(task); }

// Holding the skip key cuts a replay fade short.
bool ReplayFadeRunning(TWork_CExtraMemory* w) {
    // Killing the fade first lets the check below report it as ended, so the waiting step goes on
    // in the same call.
    if (IsSkipKeyDown()) KillTask(w->fadeTask);
    return IsFadeRunning(w->fadeTask);
}

StepResult ReturnFadeWait(CTaskInfo* task) {
    TWork_CExtraMemory* w = WorkOf(task);
    if (!w) return kStepError;
    if (ReplayFadeRunning(w)) return kStepDone;
    KillTask(w->fadeTask);
    SetTaskProc(task, Input, nullptr);
    return kStepDone;
}

StepResult ReturnMusic(CTaskInfo* task) {
    TWork_CExtraMemory* w = WorkOf(task);
    if (!w) return kStepError;
    // The track number is kept by the extras task, not by this screen, so it is still known after
    // the replay.
    PlayBgmTrack(GetExtraCurrentBgm(w->extrasTask), 1);
    SetTaskProc(task, ReturnFadeWait, nullptr);
    return kStepDone;
}

StepResult ReturnStep(CTaskInfo* task) {
    TWork_CExtraMemory* w = WorkOf(task);
    if (!w) return kStepError;
    KillTask(w->adventureTask);
    if (ReplayFadesOn() && FAILED(StartFade(&w->fadeTask, task, kReplayFadeMs, 0, 1, 0, 0, kExtraFadeDrawPriority)))
        return ExtraCommon_Fail(TQ_HERE);
    ShowTask(task);
    SetTaskProc(task, ReturnMusic, nullptr);
    return kStepDone;
}

// Holds the task while the adventure runs; only OnMessage moves it on.
StepResult Idle(CTaskInfo*) { return kStepDone; }

// The adventure's request to go back (code 1) ends the replay.
HRESULT OnMessage(CTaskInfo* task, DWORD code, LPARAM parameter) {
    if (code != kTaskMsgResult || !parameter) return 0;
    auto* w = dynamic_cast<TWork_CExtraMemory*>(task->GetWork());
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    // The null test matters when no replay exists: an empty sender would otherwise equal an empty
    // adventureTask. The hook just swaps the step and leaves killing the adventure to ReturnStep,
    // so the sender is not destroyed inside its own message.
    if (w && block->sender && block->sender == w->adventureTask && block->code == 1)
        SetTaskProc(task, ReturnStep, nullptr);
    return 0;
}

int Callback(int op, FocusItemId item, const FocusOwner* owner) {
    TWork_CExtraMemory* w = WorkOf(owner->task);
    if (!w) return 0;
    const DWORD group = FocusGroup(item), index = FocusIndex(item);
    // Scene 3 is thus item 0x10003 and tab 4 is item 0x20004.
    const SFocusGroup tree[2] = {{kGroupScenes, kExtraMemorySceneCount}, {kGroupTabs, 4}};
    const FocusItemId scene1 = MakeFocusItem(kGroupScenes, 1), tab1 = MakeFocusItem(kGroupTabs, 1);
    if (const int common = ExtraCommonFocusAnswer(op); common >= 0) return common;
    switch (op) {
    case kFocusGained:
        RequestSystemSe(0);
        if (group == kGroupScenes) w->hoveredScene = index;
        if (group == kGroupTabs) w->nextMode = static_cast<LONG>(index);
        return 0;
    case kFocusLost:
        if (group == kGroupScenes) w->hoveredScene = 0;
        if (group == kGroupTabs) w->nextMode = 0;
        return 0;
    case kFocusActivate:
        // A locked scene can be hovered, but activating it does nothing, not even a sound.
        if (group == kGroupScenes && IsExtraMemorySceneUnlocked(index)) {
            RequestSystemSe(1);
            // StartReplay reads its scene from here. The value holds through the fade because
            // Input, and with it this callback, no longer runs.
            w->hoveredScene = index;
            if (ReplayFadesOn() &&
                FAILED(StartFade(&w->fadeTask, owner->task, kReplayFadeMs, 0, 0, 0, 0, kExtraFadeDrawPriority))) {
                Trace(TQ_HERE, kLogError, "error");
                SetTaskProc(owner->task, ExtraCommon_ErrorStep, nullptr);
                return 0;
            }
            SetTaskProc(owner->task, ExtraMemory_StartReplay, nullptr);
        } else if (group == kGroupTabs) {
            RequestSystemSe(1);
            // The leave step takes its target from nextMode, which kFocusGained sets, so nothing
            // is stored here.
            SetTaskProc(owner->task, ExtraCommon_LeaveStep, nullptr);
        }
        return 0;
    case kFocusFirstItem:
    case kFocusMoveItem: {
        const DWORD key = ExtraRepeatedMoveKey();
        if (!key) return 0;
        // The two group keys both jump between the first scene and the first tab, as there are
        // just two groups.
        const bool groupKey = key == kExtraKeyNextGroup || key == kExtraKeyPrevGroup;
        if (op == kFocusFirstItem) return static_cast<int>(groupKey ? tab1 : scene1);
        if (group == kGroupScenes) {
            if (groupKey) return static_cast<int>(tab1);
            const SExtraMemoryScene& s = GetExtraMemoryScene(index);
            const BYTE to = key == kExtraKeyUp     ? s.up
                            : key == kExtraKeyDown ? s.down
                            : key == kExtraKeyLeft ? s.left
                                                   : s.right;
            return static_cast<int>(MakeFocusItem(kGroupScenes, to));
        }
        if (groupKey) return static_cast<int>(scene1);
        // This screen's own tab is stepped over: right from tab 1 gives 3, and left from 3 gives
        // 1. Up and down find no item in the row.
        if (key == kExtraKeyLeft || key == kExtraKeyRight)
            return static_cast<int>(MakeFocusItem(
                kGroupTabs, StepExtraTab(static_cast<LONG>(index), key == kExtraKeyLeft ? -1 : 1, kExtraMemory)));
        return 0;
    }
    case kFocusSkipItem: return item == MakeFocusItem(kGroupTabs, kExtraMemory) ? 1 : 0;
    // Group nodes have index 0 and cannot be hit themselves, only their items.
    case kFocusHasHitArea: return index != 0 ? 1 : 0;
    case kFocusPointerIn:
        if (group == kGroupScenes) {
            const SExtraMemoryScene& s = GetExtraMemoryScene(index);
            return ExtraPointerIn(s.screenX, s.screenY, kSceneWidth, kSceneHeight) ? 1 : 0;
        }
        // Item indices count from 1, the tab hit test from 0.
        return ExtraPointerOnTab(static_cast<int>(index) - 1) ? 1 : 0;
    case kFocusFirstChild: return static_cast<int>(FocusTreeFirstChild(tree, item));
    case kFocusNextSibling: return static_cast<int>(FocusTreeNextSibling(tree, item));
    default: return 0;
    }
}

constexpr TaskProc Load = ExtraTwoImageLoad<TWork_CExtraMemory, &TWork_CExtraMemory::image1, Input>;

StepResult Draw(CTaskInfo* task) {
    TWork_CExtraMemory* w = WorkOf(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (!ExtraCommon_BeginDraw(guard)) return kStepDone;
    DrawExtraPart(w->screenAtlas, 1, 1, 800, 600, 0, 0);
    for (DWORD i = 1; i <= kExtraMemorySceneCount; ++i) {
        const SExtraMemoryScene& s = GetExtraMemoryScene(i);
        const bool open = IsExtraMemorySceneUnlocked(i);
        // Every locked scene shows the same picture, taken from (163, 847).
        DrawExtraPart(w->screenAtlas, open ? s.sourceX : 163, open ? s.sourceY : 847, kSceneWidth, kSceneHeight,
                      static_cast<float>(s.screenX), static_cast<float>(s.screenY));
    }
    if (w->hoveredScene) {
        const SExtraMemoryScene& s = GetExtraMemoryScene(w->hoveredScene);
        // The frame is 4 pixels larger than a picture and set 2 up and left, leaving a 2-pixel
        // border: for scene 1 it lies at (108, 143). It is drawn after the pictures so that none
        // covers it.
        DrawExtraPart(w->screenAtlas, 325, 847, kSceneWidth + 4, kSceneHeight + 4, static_cast<float>(s.screenX - 2),
                      static_cast<float>(s.screenY - 2));
    }
    DrawExtraTabs(w->commonAtlas, kExtraMemory, w->nextMode);
    return kStepDone;
}

}  // namespace

const SExtraMemoryScene& GetExtraMemoryScene(DWORD scene) {
    // A number outside 1..6 yields scene 1, so the table is never read out of bounds.
    return kScenes[scene >= 1 && scene <= kExtraMemorySceneCount ? scene - 1 : 0];
}

bool IsExtraMemorySceneUnlocked(DWORD scene) {
    // The range is tested first because the lookup would answer 0 or 7 with scene 1's flag.
    return scene >= 1 && scene <= kExtraMemorySceneCount &&
           GlobalSave_IsFlag2Set(static_cast<DWORD>(GetExtraMemoryScene(scene).flag - 1));
}

HRESULT CreateExtraMemoryTask(CTaskInfo** ownerSlot, CTaskInfo* extrasTask, LONG fadeIn) {
    TWork_CExtraMemory* w = nullptr;
    const HRESULT hr = CreateExtraSubScreen<TWork_CExtraMemory>(ownerSlot, extrasTask, fadeIn, Load, Draw, &w);
    if (SUCCEEDED(hr)) (*ownerSlot)->SetMessageHook(OnMessage);
    return hr;
}

StepResult ExtraMemory_StartReplay(CTaskInfo* task) {
    TWork_CExtraMemory* w = WorkOf(task);
    if (!w) return kStepError;
    // Repeats until the fade has ended; what follows runs once, since the step is then replaced by
    // Idle.
    if (ReplayFadeRunning(w)) return kStepDone;
    KillTask(w->fadeTask);
    const SExtraMemoryScene& scene = GetExtraMemoryScene(w->hoveredScene);
    GlobalSave_SetFlag(static_cast<DWORD>(scene.flag - 1));
    // A replay inherits nothing of a game played before: ring, history, objects, sounds, windows.
    StartupServices().resetGameState();
    StartupServices().deleteRepairSaveFile();
    ScenarioTrace("RecollectStart");
    const AdvPart::SSceneEntry entry{kExtraMemoryScenario, scene.label};
    if (FAILED(AdvPart::CreateAdventureTask(&w->adventureTask, task, 100, nullptr, &entry)))
        return ExtraCommon_Fail(TQ_HERE);
    HideTask(task);
    SetTaskProc(task, Idle, nullptr);
    return kStepDone;
}
