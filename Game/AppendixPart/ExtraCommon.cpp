/*
 * Runs the extras task and supplies the steps, loading, drawing and focus handling that its
 * sub-screens share. To switch screens, the old sub-screen requests a mode; the extras task then
 * captures the picture, shows it as an overlay, creates the new sub-screen beneath it and idles.
 * The new screen calls ExtraCommon_Enter once it is ready, which makes the overlay fade away.
 * Leaving takes another path: the sub-screen fades itself out first and then has the extras task
 * end. The focus functions hold no state of their own and reach the items only through the owner's
 * callback.
 */
#include "Game/AppendixPart/ExtraCommon.h"

#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/CaptureTask.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AppendixPart/ExtraBGM.h"
#include "Game/AppendixPart/ExtraCG.h"
#include "Game/AppendixPart/ExtraMemory.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

// Indexed by mode. Slot 0 holds no creator, so callers check the mode's range before they call
// through the table.
const ExtraScreenCreator ExtraScreenTable[4] = {nullptr, CreateExtraCGTask, CreateExtraMemoryTask, CreateExtraBGMTask};

namespace {

constexpr const char* kCommonFile = "ExtraCommon.4ag";

// Every sub-screen started by a switch (not the first one) lives in this slot.
CTaskInfo* g_SwitchedSubScreen = nullptr;

struct STabState {
    LONG sx, sy;
};
struct STab {
    LONG x, y;
    STabState states[4];  // state 0 is kept and never drawn; 1 normal, 2 hovered, 3 current
};
constexpr LONG kTabWidth = 109, kTabHeight = 27;
constexpr STab kTabs[4] = {
    {167, 558, {{1, 88}, {1, 59}, {1, 30}, {1, 1}}},
    {286, 558, {{112, 88}, {112, 59}, {112, 30}, {112, 1}}},
    {405, 558, {{1, 204}, {1, 175}, {1, 146}, {1, 117}}},
    {524, 558, {{112, 204}, {112, 175}, {112, 146}, {112, 117}}},
};

TWork_CExtra* ExtraOf(CTaskInfo* task) { return ExtraWorkOf<TWork_CExtra>(task); }

StepResult Fail() { return ExtraCommon_Fail(TQ_HERE); }

DWORD ScreenFadeMs() { return g_GameSystemInf.IsUiAnimationOn() ? 400 : 50; }
DWORD OverlayFadeMs() { return g_GameSystemInf.IsUiAnimationOn() ? 800 : 50; }

StepResult Idle(CTaskInfo*) { return kStepDone; }

StepResult KillSelf(CTaskInfo* task) {
    KillTask(task);
    return kStepDone;
}

// ---- the extras task ----

StepResult OverlayFade(CTaskInfo* task) {
    TWork_CExtra* w = ExtraOf(task);
    if (!w) return kStepError;
    DWORD elapsed = GetEffectClock() - w->overlayStart;
    // The last step limits elapsed to the duration, so opacity ends at exactly 0; on a late frame
    // the unsigned subtraction would otherwise wrap. At 200 of 800 ms it is 255 - 63 = 192.
    if (elapsed >= w->overlayDuration) {
        HideTask(task);
        SetTaskProc(task, Idle, nullptr);
        elapsed = w->overlayDuration;
    }
    w->overlayOpacity = w->overlayDuration ? 255 - elapsed * 255 / w->overlayDuration : 0;
    return kStepDone;
}

// The clock is read when the task runs this step, not when the fade was requested, so the fade
// starts at full opacity.
StepResult OverlayFadeStart(CTaskInfo* task) {
    TWork_CExtra* w = ExtraOf(task);
    if (!w) return kStepError;
    w->overlayStart = GetEffectClock();
    w->overlayDuration = OverlayFadeMs();
    SetTaskProc(task, OverlayFade, nullptr);
    return kStepDone;
}

// Creates the new screen with its own fade-in turned off, as the overlay already covers the
// change. The mode is updated only after creation succeeds, and the overlay stays opaque until the
// new screen calls ExtraCommon_FadeOverlay.
StepResult SwitchMode(CTaskInfo* task) {
    TWork_CExtra* w = ExtraOf(task);
    if (!w) return kStepError;
    const LONG mode = w->pendingMode;
    if (mode < kExtraCg || mode > kExtraBgm || FAILED(ExtraScreenTable[mode](&g_SwitchedSubScreen, task, 0)))
        return Fail();
    w->mode = mode;
    w->pendingMode = 0;
    SetTaskProc(task, Idle, nullptr);
    return kStepDone;
}

// Takes over the captured picture and shows it at full opacity before SwitchMode runs, so that the
// time the new screen needs for loading stays hidden.
StepResult ShowCapture(CTaskInfo* task) {
    TWork_CExtra* w = ExtraOf(task);
    if (!w) return kStepError;
    ReleaseCaptureTarget(w->captureTask, task, &w->capturedTexture);
    w->overlayOpacity = 255;
    ShowTask(task);
    SetTaskProc(task, SwitchMode, nullptr);
    return kStepDone;
}

// Only names the target for the capture; the picture is collected one step later, in ShowCapture.
StepResult CaptureScreen(CTaskInfo* task) {
    TWork_CExtra* w = ExtraOf(task);
    if (!w) return kStepError;
    SetCaptureTarget(w->captureTask, task, &w->captureTexture);
    SetTaskProc(task, ShowCapture, nullptr);
    return kStepDone;
}

StepResult ExtraStart(CTaskInfo* task) {
    TWork_CExtra* w = ExtraOf(task);
    if (!w) return kStepError;
    // The capture task must exist before the first sub-screen does, because that screen may later
    // ask for a switch.
    if (FAILED(CreateCaptureTask(&w->captureTask, task))) return Fail();
    if (w->mode < kExtraCg || w->mode > kExtraBgm || FAILED(ExtraScreenTable[w->mode](&w->subScreen, task, 1)))
        return Fail();
    SetTaskProc(task, Idle, nullptr);
    return kStepDone;
}

StepResult DrawOverlay(CTaskInfo* task) {
    TWork_CExtra* w = ExtraOf(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (!ExtraCommon_BeginDraw(guard)) return kStepDone;
    if (w->capturedTexture)
        DrawExtraPart(w->capturedTexture, 0, 0, 800, 600, 0, 0, static_cast<WORD>(w->overlayOpacity));
    return kStepDone;
}

// ---- the common steps of the sub-screens ----

StepResult EnterFadeWait(CTaskInfo* task) {
    TWork_CExtraCommon* c = GetExtraCommon(task);
    if (!c) return kStepError;
    // Input stays off during the fade: the step saved in afterFade takes over only when the fade
    // has ended.
    if (IsFadeRunning(c->fadeTask)) return kStepDone;
    KillTask(c->fadeTask);
    ExtraCommon_FadeOverlay(c->extrasTask);
    SetTaskProc(task, c->afterFade, nullptr);
    return kStepDone;
}

StepResult LeaveFadeWait(CTaskInfo* task) {
    TWork_CExtraCommon* c = GetExtraCommon(task);
    if (!c) return kStepError;
    // The fade-out has to finish before the extras task is told to leave, since that task's end
    // also kills the sub-screens and would cut the fade short.
    if (IsFadeRunning(c->fadeTask)) return kStepDone;
    KillTask(c->fadeTask);
    ExtraCommon_RequestMode(c->extrasTask, kExtraLeave);
    KillTask(task);
    return kStepDone;
}

}  // namespace

// Kills both slots, because the first sub-screen lives in subScreen and later ones in the
// file-level slot. The captured texture gives up its surface before it is deleted, and
// captureTexture is released after that.
TWork_CExtra::~TWork_CExtra() {
    KillTask(captureTask);
    KillTask(subScreen);
    KillTask(g_SwitchedSubScreen);
    if (capturedTexture) {
        capturedTexture->DetachSurface();
        g_Graphics.DeleteVTexture(capturedTexture);
    }
    captureTexture.Release();
}

StepResult ExtraCommon_Fail(const CSrcPos* where) {
    Trace(where, kLogError, "error");
    return kStepError;
}

StepResult ExtraCommon_ErrorStep(CTaskInfo*) { return kStepError; }

TWork_CExtraCommon* GetExtraCommon(CTaskInfo* subScreen) {
    ITaskWork* work = subScreen ? subScreen->GetWork() : nullptr;
    // This is a cast across two unrelated bases of the same work object, which only dynamic_cast
    // can do. A task without work and a task with work of another kind are reported with different
    // codes, and both return null.
    auto* common = dynamic_cast<TWork_CExtraCommon*>(work);
    if (!common) ReportFatalHResult(TQ_HERE, work ? kHrBadCast : kHrNoWorkOrBusy);
    return common;
}

HRESULT CreateExtraTask(CTaskInfo** ownerSlot, CTaskInfo*, LONG mode) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* w = dynamic_cast<TWork_CExtra*>(AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<TWork_CExtra>()));
    if (!w) {
        DeleteTask(task, __FILE__, __LINE__);
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    // The mode is only stored here. ExtraStart checks it, so a bad value shows up as a failed step
    // and not as a failed creation.
    w->mode = mode;
    w->currentBgm = static_cast<LONG>(GetConfigTitleMusic());
    SetTaskMovePriority(task, kExtraOverlayPriority);
    SetTaskProc(task, ExtraStart, nullptr);
    SetTaskDrawPriority(task, kExtraOverlayPriority);
    SetTaskDrawProc(task, DrawOverlay, nullptr);
    RegisterTask(nullptr, task, 1);
    return S_OK;
}

int ExtraCommon_RequestMode(CTaskInfo* extrasTask, LONG mode) {
    TWork_CExtra* w = ExtraOf(extrasTask);
    // A request for the current mode is refused with 0, which ExtraCommon_LeaveStep uses to hand
    // control back to the input step.
    if (!w || mode == w->mode) return 0;
    if (mode == kExtraLeave) {
        KillTask(w->captureTask);
        SetTaskProc(extrasTask, KillSelf, nullptr);
        return 1;
    }
    // The request only sets the next step; the mode itself stays unchanged until SwitchMode has
    // created the screen.
    w->pendingMode = mode;
    SetTaskProc(extrasTask, CaptureScreen, nullptr);
    return 1;
}

void ExtraCommon_FadeOverlay(CTaskInfo* extrasTask) { SetTaskProc(extrasTask, OverlayFadeStart, nullptr); }

HRESULT ExtraCommon_StartFade(CTaskInfo* subScreen, BYTE fadeIn) {
    TWork_CExtraCommon* c = GetExtraCommon(subScreen);
    if (!c) return kHrNoWorkOrBusy;
    // An earlier fade is killed first, so a sub-screen holds at most one.
    KillTask(c->fadeTask);
    return StartFade(&c->fadeTask, subScreen, ScreenFadeMs(), 0, fadeIn, 0, 0, kExtraFadeDrawPriority);
}

HRESULT ExtraCommon_Enter(CTaskInfo* subScreen, TaskProc inputStep) {
    TWork_CExtraCommon* c = GetExtraCommon(subScreen);
    if (!c) return kHrNoWorkOrBusy;
    // Saved on both paths, not just for the fade: ExtraCommon_LeaveStep also returns to this step
    // when a mode request is refused.
    c->afterFade = inputStep;
    if (c->fadeIn) {
        const HRESULT hr = ExtraCommon_StartFade(subScreen, 1);
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
        SetTaskProc(subScreen, EnterFadeWait, nullptr);
    } else {
        // A screen reached by a switch takes input at once, while the captured picture of the old
        // screen is still fading out above it.
        ExtraCommon_FadeOverlay(c->extrasTask);
        SetTaskProc(subScreen, inputStep, nullptr);
    }
    ShowTask(subScreen);
    return S_OK;
}

// Expects nextMode to be set beforehand. Leaving fades this screen and waits in LeaveFadeWait; a
// switch needs no fade of its own, as the captured picture bridges the change, so this task just
// kills itself in its next step.
StepResult ExtraCommon_LeaveStep(CTaskInfo* subScreen) {
    TWork_CExtraCommon* c = GetExtraCommon(subScreen);
    if (!c) return kStepError;
    if (c->nextMode == kExtraLeave) {
        if (FAILED(ExtraCommon_StartFade(subScreen, 0))) return Fail();
        RequestBgm(0, 0, false, 0, 0);
        SetTaskProc(subScreen, LeaveFadeWait, nullptr);
        return kStepDone;
    }
    // The extras task captures in this same frame, which still shows this screen.
    if (ExtraCommon_RequestMode(c->extrasTask, c->nextMode))
        SetTaskProc(subScreen, KillSelf, nullptr);
    else
        SetTaskProc(subScreen, c->afterFade, nullptr);
    return kStepDone;
}

HRESULT ExtraCommon_OpenLoader(std::unique_ptr<CMrv4agMTTextureLoader>* slot) {
    // An existing loader is left alone, so the shared atlas is queued once per loader, ahead of
    // the screen's own images.
    if (*slot) return S_OK;
    slot->reset(new (std::nothrow) CMrv4agMTTextureLoader);
    if (!*slot) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    (*slot)->SetArchive("gd.arc");
    return (*slot)->AddRequest(kCommonFile, 0, true);
}

// Throws the int code when the request is absent, not yet loaded or has no video texture, so call
// it only after ExtraCommon_LoadsFinished returns true. The code tells which image failed: 1 for
// the shared atlas and 2 for the screen's own.
CVTexture* GetLoadedTextureOrThrow(int code, CMrv4agMTTextureLoader* loader, const char* fileName, DWORD index) {
    CLoadRequest* r = loader ? loader->Find(fileName, index) : nullptr;
    if (!r || !r->loaded || !r->pair.video) throw code;
    return r->pair.video;
}

HRESULT ExtraCommon_QueueImages(TWork_CExtraCommon* c, const char* fileName, DWORD count) {
    HRESULT hr = ExtraCommon_OpenLoader(&c->loader);
    // The first failed request ends the loop, and loading starts only if every request was
    // accepted. A count of 3 asks for indexes 0, 1 and 2.
    for (DWORD i = 0; SUCCEEDED(hr) && i < count; ++i) hr = c->loader->AddRequest(fileName, i, true);
    if (SUCCEEDED(hr)) hr = c->loader->Execute();
    return hr;
}

// Also false when no loader exists, so a screen has to queue its images before it waits on this.
bool ExtraCommon_LoadsFinished(TWork_CExtraCommon* c) { return c->loader && c->loader->Finish(); }

void ExtraCommon_TakeAtlases(TWork_CExtraCommon* c, const char* fileName) {
    c->commonAtlas = GetLoadedTextureOrThrow(1, c->loader.get(), kCommonFile, 0);
    c->screenAtlas = GetLoadedTextureOrThrow(2, c->loader.get(), fileName, 0);
}

bool ExtraCommon_BeginDraw(CSceneGuard& guard) {
    if (FAILED(SetSpriteRenderStates(guard))) return false;
    g_Graphics.ResetViewport();
    return true;
}

StepResult ExtraCommon_MissingImage(int code) {
    Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(code), code);
    return kStepError;
}

void DrawExtraPart(CVTexture* atlas, LONG sx, LONG sy, LONG w, LONG h, float x, float y, WORD alpha) {
    if (!atlas) return;
    // Right and bottom are exclusive edges: a tab at 1, 88 with size 109 by 27 gives the rectangle
    // 1, 88, 110, 115.
    const RECT source{sx, sy, sx + w, sy + h};
    DrawTextureEx(&g_Graphics, nullptr, x, y, atlas, &source, 0, 0, 1, 1, 0, 0xFFFFFF, alpha, 0);
}

bool ExtraPointerIn(LONG x, LONG y, LONG w, LONG h) {
    const CInputPlus& input = MainInput();
    return HitTestScaledPoint(g_ScreenViewport, input.GetMouseX(), input.GetMouseY(), x, y, w, h);
}

void DrawExtraTabs(CVTexture* commonAtlas, LONG current, LONG hovered) {
    for (LONG i = 1; i <= 4; ++i) {
        const STab& t = kTabs[i - 1];
        // The current tab keeps its look even under the pointer. Tabs count from 1, so a hovered
        // value of 0 marks none.
        const STabState& s = t.states[i == current ? 3 : i == hovered ? 2 : 1];
        DrawExtraPart(commonAtlas, s.sx, s.sy, kTabWidth, kTabHeight, static_cast<float>(t.x), static_cast<float>(t.y));
    }
}

bool HitExtraTab(LONG x, LONG y, int tabIndex) {
    // The index here is 0-based, while DrawExtraTabs and StepExtraTab count from 1: tab 1 is index
    // 0.
    if (tabIndex < 0 || tabIndex > 3) return false;
    const STab& t = kTabs[tabIndex];
    return HitTestScaledPoint(g_ScreenViewport, x, y, t.x, t.y, kTabWidth, kTabHeight);
}

bool ExtraPointerOnTab(int tabIndex) {
    const CInputPlus& input = MainInput();
    return HitExtraTab(input.GetMouseX(), input.GetMouseY(), tabIndex);
}

LONG StepExtraTab(LONG tab, int direction, LONG skip) {
    // Adding 4 keeps the remainder from going negative: from tab 1, direction -1 gives 3 % 4 + 1 =
    // 4. From tab 3, direction 1 with skip 4 lands on 4, goes round again and returns 1. The
    // direction must be 1 or -1, as 0 would never get off a skipped tab.
    do tab = (tab - 1 + direction + 4) % 4 + 1;
    while (tab == skip);
    return tab;
}

// The number is kept in the extras task so that it outlives the sub-screen that set it; without
// that work the answer is 0.
LONG GetExtraCurrentBgm(CTaskInfo* extrasTask) {
    TWork_CExtra* w = ExtraOf(extrasTask);
    return w ? w->currentBgm : 0;
}

void SetExtraCurrentBgm(CTaskInfo* extrasTask, LONG number) {
    if (TWork_CExtra* w = ExtraOf(extrasTask)) w->currentBgm = number;
}

HRESULT PlayBgmTrack(LONG number, LONG loop) { return RequestBgm(1, number, loop != 0, 0, 256); }

// ---- focus tracking ----

namespace {

// Searches depth first. An item with a hit area that misses the pointer rules out its whole
// subtree, and where siblings overlap the first one wins. An item with children is never the
// result itself: if no child is hit, the answer is 0.
FocusItemId PointerSearch(const FocusOwner& o, FocusItemId item) {
    if (o.callback(kFocusHasHitArea, item, &o) && !o.callback(kFocusPointerIn, item, &o)) return 0;
    FocusItemId child = static_cast<FocusItemId>(o.callback(kFocusFirstChild, item, &o));
    if (!child) return item;
    for (; child; child = static_cast<FocusItemId>(o.callback(kFocusNextSibling, child, &o))) {
        if (o.callback(kFocusSkipItem, child, &o)) continue;
        if (const FocusItemId hit = PointerSearch(o, child)) return hit;
    }
    return 0;
}

void MoveFocus(const FocusOwner& o, FocusItemId from, FocusItemId to) {
    // The old item hears of its loss before the new one gains the focus; 0 stands for no item and
    // gets no call.
    if (from) o.callback(kFocusLost, from, &o);
    if (to) o.callback(kFocusGained, to, &o);
}

}  // namespace

void UpdateFocusTree(const FocusOwner& o, FocusItemId* focused) {
    // Cancel goes before everything else in the frame and leaves the focus as it was.
    if (o.callback(kFocusCancelGiven, 0, &o)) {
        o.callback(kFocusCancel, 0, &o);
        return;
    }
    const bool decide = o.callback(kFocusDecideGiven, 0, &o) != 0;
    FocusItemId result = *focused;
    if (o.callback(kFocusPointerMode, 0, &o)) {
        // The pointer can clear the focus: over no item the hit is 0, and the old item loses it.
        // With keys, a candidate of 0 leaves the focus in place.
        const FocusItemId hit = PointerSearch(o, 0);
        if (hit != *focused) {
            MoveFocus(o, *focused, hit);
            result = hit;
        } else if (!decide && o.callback(kFocusWheelTurned, 0, &o) && o.callback(kFocusWheelOver, hit, &o)) {
            // The item used the wheel: the item under the pointer is found again next frame.
            if (*focused) o.callback(kFocusLost, *focused, &o);
            result = 0;
        }
    } else {
        const FocusItemId candidate = static_cast<FocusItemId>(*focused ? o.callback(kFocusMoveItem, *focused, &o)
                                                                        : o.callback(kFocusFirstItem, 0, &o));
        if (candidate && candidate != *focused) {
            MoveFocus(o, *focused, candidate);
            result = candidate;
        }
    }
    // Runs after the focus has moved, so a click in the same frame in which the pointer reaches an
    // item activates that item. The result is stored after this call and overwrites anything the
    // callback wrote to *focused.
    if (result && decide) o.callback(kFocusActivate, result, &o);
    *focused = result;
}

namespace {

// The first group node from position i on that is part of the tree.
FocusItemId GroupNodeFrom(std::span<const SFocusGroup> groups, std::size_t i) {
    for (; i < groups.size(); ++i)
        if (groups[i].count != 0) return MakeFocusItem(groups[i].group, 0);
    return 0;
}

}  // namespace

// The tree has three levels: the root 0, group nodes with index 0, and items with indexes from 1
// to the group's count. Leaf groups and empty groups have no children, and neither do items.
FocusItemId FocusTreeFirstChild(std::span<const SFocusGroup> groups, FocusItemId item) {
    if (item == 0) return GroupNodeFrom(groups, 0);
    if (FocusIndex(item) != 0) return 0;
    for (const SFocusGroup& g : groups)
        if (g.group == FocusGroup(item)) return g.count != kFocusLeafGroup && g.count ? MakeFocusItem(g.group, 1) : 0;
    return 0;
}

FocusItemId FocusTreeNextSibling(std::span<const SFocusGroup> groups, FocusItemId item) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].group != FocusGroup(item)) continue;
        // A group node's sibling is the next group that is not empty. Within a group of 3, item 1
        // leads to 2 and 2 to 3, while 3 ends the row with 0.
        if (FocusIndex(item) == 0) return GroupNodeFrom(groups, i + 1);
        return groups[i].count != kFocusLeafGroup && FocusIndex(item) < groups[i].count ? item + 1 : 0;
    }
    return 0;
}

// Answers the questions that are the same for all sub-screens. -1 means the operation is not
// handled here and the screen's own callback has to answer it.
int ExtraCommonFocusAnswer(int operation) {
    switch (operation) {
    case kFocusPointerMode: return g_PointerMode ? 1 : 0;
    case kFocusDecideGiven: return MainInput().IsTrigger(kExtraKeyDecide | kExtraKeyLeftButton) ? 1 : 0;
    case kFocusWheelTurned: return GetScenarioFrameInput().wheel != 0 ? 1 : 0;
    default: return -1;
    }
}

DWORD ExtraRepeatedMoveKey() {
    const DWORD repeat = MainInput().GetRepeatWord();
    // Returns a single key per call, in the order of this list: with up and right both repeating,
    // up is reported.
    for (DWORD key :
         {kExtraKeyUp, kExtraKeyDown, kExtraKeyLeft, kExtraKeyRight, kExtraKeyNextGroup, kExtraKeyPrevGroup})
        if (repeat & key) return key;
    return 0;
}
