// The extras screen and what its three sub-screens share: the extras task (`TWork_CExtra`), which
// hosts one sub-screen at a time and cross-fades a captured picture of the old one over the new
// one on a switch; the common record of every sub-screen work (`TWork_CExtraCommon`) with its
// loader, atlases and entry fade; the row of four tabs; the current music; and the focus tracker
// that turns pointer and key input into focus and activation of a screen's items.
#pragma once

#include <windows.h>

#include <memory>
#include <span>

#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Game/morviutility/TextureLoader.h"

class CVTexture;

// One number space for the part's entry, the sub-screen table, the tabs and the leave request.
enum EExtraMode : LONG { kExtraCg = 1, kExtraMemory = 2, kExtraBgm = 3, kExtraLeave = 4 };

inline constexpr DWORD kExtraScreenDrawPriority = 0x8000001;
inline constexpr DWORD kExtraOverlayPriority = 0xFFFFFFFE;
inline constexpr DWORD kExtraFadeDrawPriority = 0xFFFFFFFF;

// Logical input bits the extras read.
inline constexpr DWORD kExtraKeyLeftButton = 0x1, kExtraKeyRightButton = 0x2, kExtraKeyUp = 0x8, kExtraKeyDown = 0x10,
                       kExtraKeyLeft = 0x20, kExtraKeyRight = 0x40, kExtraKeyDecide = 0x80, kExtraKeyCancel = 0x100,
                       kExtraKeyNextGroup = 0x20000, kExtraKeyPrevGroup = 0x40000;
inline constexpr DWORD kExtraMoveKeys =
    kExtraKeyUp | kExtraKeyDown | kExtraKeyLeft | kExtraKeyRight | kExtraKeyNextGroup | kExtraKeyPrevGroup;

class TWork_CExtra : public ITaskWork {
public:
    ~TWork_CExtra() override;
    const char* GetClassName() const override { return "Extra"; }

    DWORD overlayStart = 0;     // game clock, ms
    DWORD overlayDuration = 0;  // ms
    DWORD overlayOpacity = 0;
    CTaskInfo* captureTask = nullptr;  // owner slot
    CSTexture captureTexture;
    CVTexture* capturedTexture = nullptr;  // owned, made on the first switch
    LONG mode = 0;
    LONG pendingMode = 0;
    CTaskInfo* subScreen = nullptr;  // owner slot of the first sub-screen
    LONG currentBgm = 0;
};

// The base of every sub-screen work.
class TWork_CExtraCommon {
public:
    virtual ~TWork_CExtraCommon() = default;

    CTaskInfo* extrasTask = nullptr;
    CTaskInfo* fadeTask = nullptr;  // owner slot of the running colour fade
    std::unique_ptr<CMrv4agMTTextureLoader> loader;
    CVTexture* commonAtlas = nullptr;  // "ExtraCommon.4ag" image 0: the tabs
    CVTexture* screenAtlas = nullptr;  // image 0 of the sub-screen's own file
    LONG fadeIn = 1;
    LONG nextMode = 0;  // the hovered tab, and the mode the leave step asks for
    TaskProc afterFade = nullptr;
};

// The common record of a sub-screen task; null (logged, a fatal report) for any other work.
TWork_CExtraCommon* GetExtraCommon(CTaskInfo* subScreen);

// The typed work of a task; null after a fatal report.
template <class W>
W* ExtraWorkOf(CTaskInfo* task);
// Logs "error" at where; the step result -1.
StepResult ExtraCommon_Fail(const CSrcPos* where);
// A step that answers -1 (the exit error), for failures found where no step result can be returned.
StepResult ExtraCommon_ErrorStep(CTaskInfo* task);

// Creates a sub-screen task into the owner slot with a new work W (an ITaskWork and a
// TWork_CExtraCommon): move priority 0, draw priority 0x8000001, registered at the top level, hidden.
template <class W>
HRESULT CreateExtraSubScreen(CTaskInfo** ownerSlot, CTaskInfo* extrasTask, LONG fadeIn, TaskProc firstStep,
                             TaskProc drawStep, W** out = nullptr);

// A sub-screen creator: (owner slot, extras task, fade-in flag).
using ExtraScreenCreator = HRESULT (*)(CTaskInfo** ownerSlot, CTaskInfo* extrasTask, LONG fadeIn);
// Indexed by mode; entry 0 is empty.
extern const ExtraScreenCreator ExtraScreenTable[4];

HRESULT CreateExtraTask(CTaskInfo** ownerSlot, CTaskInfo* callingTask, LONG mode);
// 0 when mode is the current one; else 1 (mode 4 ends the extras, 1..3 switch to that sub-screen).
int ExtraCommon_RequestMode(CTaskInfo* extrasTask, LONG mode);
// Called once by a sub-screen whose images are ready: its entry fade, then the input step.
HRESULT ExtraCommon_Enter(CTaskInfo* subScreen, TaskProc inputStep);
// Installed by a sub-screen when a tab is activated; the tab is the common record's next mode.
StepResult ExtraCommon_LeaveStep(CTaskInfo* subScreen);
// Makes the loader (when the slot has none), set to "gd.arc", with "ExtraCommon.4ag" image 0 queued.
HRESULT ExtraCommon_OpenLoader(std::unique_ptr<CMrv4agMTTextureLoader>* slot);
// The loaded video texture of a picture; throws code when it is missing.
CVTexture* GetLoadedTextureOrThrow(int code, CMrv4agMTTextureLoader* loader, const char* fileName, DWORD index);
// A screen's input step: one frame of focus tracking of W::focused with the callback.
template <class W, int (*Callback)(int, DWORD, const struct FocusOwner*)>
StepResult ExtraFocusStep(CTaskInfo* task);
// The load steps of a sub-screen whose own file W::kImageFile holds two pictures: image 0 the screen
// atlas, image 1 kept in W::*Image1 (code 3); then the entry with the input step.
template <class W, CVTexture* W::*Image1, TaskProc Input>
StepResult ExtraTwoImageLoad(CTaskInfo* task);

// Opens the loader and queues images 0..count-1 of the sub-screen's own file, then starts the loads.
HRESULT ExtraCommon_QueueImages(TWork_CExtraCommon* common, const char* fileName, DWORD count);
// True once every queued picture has loaded (or failed).
bool ExtraCommon_LoadsFinished(TWork_CExtraCommon* common);
// The two atlases of the common record: codes 1 (common) and 2 (screen); throws a missing one's code.
void ExtraCommon_TakeAtlases(TWork_CExtraCommon* common, const char* fileName);
// Logs a missing loader picture by its code; the step result -1.
StepResult ExtraCommon_MissingImage(int code);
// The overlay fade of the extras task over the sub-screen that has just entered.
void ExtraCommon_FadeOverlay(CTaskInfo* extrasTask);
// A 400 ms colour fade (50 ms with the UI animation off) under the sub-screen.
HRESULT ExtraCommon_StartFade(CTaskInfo* subScreen, BYTE fadeIn);

// The row of tabs: tab i (1..4) drawn current (3), hovered (2) or normal (1).
void DrawExtraTabs(CVTexture* commonAtlas, LONG current, LONG hovered);
bool HitExtraTab(LONG x, LONG y, int tabIndex);
// HitExtraTab at the input's pointer.
bool ExtraPointerOnTab(int tabIndex);
// The next tab from tab (1..4) one step in direction (-1, +1) with wrap, never skip.
LONG StepExtraTab(LONG tab, int direction, LONG skip);

LONG GetExtraCurrentBgm(CTaskInfo* extrasTask);
void SetExtraCurrentBgm(CTaskInfo* extrasTask, LONG number);
// Music number n on music channel n at full volume, without a fade.
HRESULT PlayBgmTrack(LONG number, LONG loop);

// Begins a draw step's scene on the sprite states; false (nothing is to be drawn) when it cannot begin.
class CSceneGuard;
bool ExtraCommon_BeginDraw(CSceneGuard& guard);
// Draws source {x, y, w, h} of an atlas at (x, y), with a vertex alpha.
void DrawExtraPart(CVTexture* atlas, LONG sx, LONG sy, LONG w, LONG h, float x, float y, WORD alpha = 255);
// The pointer (the input's mouse position) over a screen rectangle.
bool ExtraPointerIn(LONG x, LONG y, LONG w, LONG h);

// ---- focus tracking ----

// Group in the high 16 bits, 1-based index in the low 16 (0 the group node); 0 the root or nothing.
using FocusItemId = DWORD;
constexpr FocusItemId MakeFocusItem(DWORD group, DWORD index) { return group << 16 | (index & 0xFFFF); }
constexpr DWORD FocusGroup(FocusItemId item) { return item >> 16; }
constexpr DWORD FocusIndex(FocusItemId item) { return item & 0xFFFF; }

enum EFocusOperation : int {
    kFocusActivate = 1,
    kFocusCancel = 2,
    kFocusLost = 3,
    kFocusGained = 4,
    kFocusFirstItem = 5,
    kFocusMoveItem = 6,
    kFocusPointerMode = 7,
    kFocusDecideGiven = 8,
    kFocusCancelGiven = 9,
    kFocusSkipItem = 10,
    kFocusHasHitArea = 11,
    kFocusPointerIn = 12,
    kFocusFirstChild = 13,
    kFocusNextSibling = 14,
    kFocusWheelTurned = 15,
    kFocusWheelOver = 16,
};

struct FocusOwner;
using FocusCallback = int (*)(int operation, FocusItemId item, const FocusOwner* owner);
struct FocusOwner {
    CTaskInfo* task;
    FocusCallback callback;
};

// One frame of focus tracking with the owner's callback.
void UpdateFocusTree(const FocusOwner& owner, FocusItemId* focused);

// A screen's item tree as its groups in tree order, each with its item count: kFocusLeafGroup when
// the group node is itself the item; a group of 0 items is left out of the tree (a childless node
// would be hit everywhere). Answers operations 13 and 14 for it.
inline constexpr DWORD kFocusLeafGroup = 0xFFFFFFFF;
struct SFocusGroup {
    DWORD group;
    DWORD count;
};
FocusItemId FocusTreeFirstChild(std::span<const SFocusGroup> groups, FocusItemId item);
FocusItemId FocusTreeNextSibling(std::span<const SFocusGroup> groups, FocusItemId item);
// What every extras screen answers the same way (7 pointer mode, 8 decide, 15 wheel); -1 for others.
int ExtraCommonFocusAnswer(int operation);
// The key the repeat word holds this frame among the move keys, directions first; 0 none.
DWORD ExtraRepeatedMoveKey();

// ---- template bodies ----

#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

template <class W>
W* ExtraWorkOf(CTaskInfo* task) {
    W* w = nullptr;
    const HRESULT hr = GetTaskWork<W>(task, &w);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? w : nullptr;
}

template <class W>
HRESULT CreateExtraSubScreen(CTaskInfo** ownerSlot, CTaskInfo* extrasTask, LONG fadeIn, TaskProc firstStep,
                             TaskProc drawStep, W** out) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* w = dynamic_cast<W*>(AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<W>()));
    if (!w) {
        DeleteTask(task, __FILE__, __LINE__);
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    w->extrasTask = extrasTask;
    w->fadeIn = fadeIn;
    SetTaskMovePriority(task, 0);
    SetTaskProc(task, firstStep, nullptr);
    SetTaskDrawPriority(task, kExtraScreenDrawPriority);
    SetTaskDrawProc(task, drawStep, nullptr);
    RegisterTask(nullptr, task, 1);
    if (out) *out = w;
    return S_OK;
}

template <class W, int (*Callback)(int, DWORD, const FocusOwner*)>
StepResult ExtraFocusStep(CTaskInfo* task) {
    W* w = ExtraWorkOf<W>(task);
    if (!w) return kStepError;
    UpdateFocusTree(FocusOwner{task, Callback}, &w->focused);
    return kStepDone;
}

template <class W, CVTexture* W::*Image1, TaskProc Input>
StepResult ExtraTwoImageWait(CTaskInfo* task) {
    W* w = ExtraWorkOf<W>(task);
    if (!w) return kStepError;
    if (!ExtraCommon_LoadsFinished(w)) return kStepDone;
    try {
        ExtraCommon_TakeAtlases(w, W::kImageFile);
        w->*Image1 = GetLoadedTextureOrThrow(3, w->loader.get(), W::kImageFile, 1);
    } catch (int code) {
        return ExtraCommon_MissingImage(code);
    }
    if (FAILED(ExtraCommon_Enter(task, Input))) return ExtraCommon_Fail(TQ_HERE);
    return kStepDone;
}

template <class W, CVTexture* W::*Image1, TaskProc Input>
StepResult ExtraTwoImageLoad(CTaskInfo* task) {
    W* w = ExtraWorkOf<W>(task);
    if (!w) return kStepError;
    if (FAILED(ExtraCommon_QueueImages(w, W::kImageFile, 2))) return ExtraCommon_Fail(TQ_HERE);
    SetTaskProc(task, ExtraTwoImageWait<W, Image1, Input>, nullptr);
    return kStepDone;
}
