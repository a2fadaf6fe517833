/*
 * Loads pictures of the appendix archive into texture pairs, runs the button bar and drives the
 * life of each appendix screen from creation to its result. `FinishAppendixScreenTask` registers a
 * task and calls `Setup`, which installs the move, draw, message and item procedures; from then on
 * `Move` hands the frame time to the screen's `RunState`. Item events pass through
 * `AppendixApplyNotify`, which updates the button state and the shared mouse flag, and a decided
 * bar button waits in the bar until `TakeBarChoice` collects it. A closing screen calls `CloseA`
 * for the fade, then `CloseB` to send `result` to its parent. The mouse flag in
 * `CAppendixCommonRes` also decides whether the next screen places a keyboard focus.
 */
#include "Game/AppendixPart/AppendixCommon.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Game/AppendixPart/ExtraCommon.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

using GsUIF::CItem;

namespace {

// Positions inside the 800 x 600 root. With a width of 108 the items span 72..180, 184..292 and
// 301..409, so their hit areas do not overlap.
constexpr POINT kBackAt{301, 525}, kTabAt[2] = {{72, 525}, {184, 525}};
constexpr LONG kBarItemWidth = 108, kBarItemHeight = 30;

// Sources follow the state order: normal at y 60, focused at 30, pressed at 0, disabled at 90. The
// order matters because the state value is the index into the table.
constexpr AppendixImageTable kBackTable = MakeAppendixImageTable(108, 30, {{321, 60}, {321, 30}, {321, 0}, {321, 90}});
// The tabs by the screen they lead to. The music tab's column stands beside the replay tab's, which
// would otherwise cover it (the two are drawn together on the CG list).
constexpr AppendixImageTable kTabTables[3] = {
    MakeAppendixImageTable(105, 36, {{0, 72}, {0, 36}, {0, 0}, {0, 108}}),
    MakeAppendixImageTable(108, 30, {{105, 61}, {105, 31}, {105, 1}, {105, 91}}),
    MakeAppendixImageTable(54, 36, {{213, 42}, {213, 80}, {213, 118}, {213, 4}}),
};

}  // namespace

// ---- resources ----

CAppendixCommonRes::~CAppendixCommonRes() {
    // The video texture goes first because it is attached to the surface of `system`.
    AppendixDeleteVideo(&video);
    system.Release();
}

HRESULT CAppendixCommonRes::Load() { return AppendixLoadImage(&system, &video, kAppendixCommonFile, 0, true); }

// The system texture receives the image and the video texture is refreshed from it. A failure
// after the video texture was made leaves `*video` set, so the owner still has to call
// `AppendixDeleteVideo`.
HRESULT AppendixLoadImage(CSTexture* system, CVTexture** video, const char* fileName, DWORD index, bool create,
                          LONG x, LONG y) {
    if (!system || !video || !fileName) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CArchiveReader reader;
    SIZE size{};
    HRESULT hr = OpenArchiveContent(&reader, kAppendixArchive, fileName);
    if (SUCCEEDED(hr))
        hr = Load4agToTextureEx(system, &size, reader.Handle(), index, create, x, y, static_cast<D3DFORMAT>(0),
                                fileName, nullptr, 0);
    // Closed before the result is tested, so the failure path releases the archive too.
    reader.Close();
    if (FAILED(hr)) return TraceFileFailure(hr, TQ_HERE, fileName);
    // An existing video texture is reused while its width matches, which lets a later load at (x,
    // y) refresh the same one. A new width drops it, and the next block makes and attaches
    // another.
    if (*video && (*video)->GetWidth() != system->GetWidth()) AppendixDeleteVideo(video);
    if (!*video) {
        hr = g_Graphics.CreateVTexture(video, system->GetWidth(), 1, static_cast<D3DFORMAT>(0), false, fileName);
        if (SUCCEEDED(hr)) hr = (*video)->AttachSurface(system);
    }
    if (SUCCEEDED(hr)) hr = (*video)->UpdateFromSurface(true);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

// A pointer already cleared is ignored, so repeated calls do no harm; the surface is detached
// before the texture is deleted.
void AppendixDeleteVideo(CVTexture** video) {
    if (!video || !*video) return;
    (*video)->DetachSurface();
    g_Graphics.DeleteVTexture(*video);
    *video = nullptr;
}

// ---- the bar ----

CAppendixCommonItems::~CAppendixCommonItems() { Release(); }

// Also run at the start of `Setup`, so a bar can be set up again. The page count and page are left
// as they were.
void CAppendixCommonItems::Release() {
    for (SEntry& e : entries_) {
        if (e.item && control_) control_->RemoveItem(e.item);
        e = SEntry{};
    }
    screen_ = 4;
    pending_ = -1;
}

HRESULT CAppendixCommonItems::Setup(GsUIF::CControl* control, CAppendixCommonRes* res, int screen, CItem* root) {
    if (!control || !res || !root) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (screen < 0 || screen > 2) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Release();
    control_ = control;
    res_ = res;
    root_ = root;
    screen_ = screen;
    // The two tabs lead to the screens other than this one, in rising order: screen 0 gives 1 and
    // 2, screen 1 gives 0 and 2, screen 2 gives 0 and 1.
    for (int k = 0; k < 2; ++k) targets_[static_cast<std::size_t>(k)] = k < screen ? k : k + 1;
    // Left to right: tab 1, tab 2, back; the row wraps.
    const POINT at[3] = {kBackAt, kTabAt[0], kTabAt[1]};
    // Indexed by id, where 0 is back and stands rightmost. Right from tab 2 therefore reaches 0,
    // and right from 0 wraps to tab 1.
    const DWORD left[3] = {2, 0, 1}, right[3] = {1, 2, 0};
    for (WORD id = 0; id < 3; ++id) {
        GsUIF::SItemDesc d{};
        d.id = id;
        d.flags = GsUIF::kItemFocusable;
        d.x = at[id].x;
        d.y = at[id].y;
        d.width = kBarItemWidth;
        d.height = kBarItemHeight;
        // Up and down stay put until the screen calls `SetLinks`.
        d.link[0] = d.link[1] = GsUIF::kLinkStay;
        d.link[2] = left[id];
        d.link[3] = right[id];
        d.owner = this;
        SEntry& e = entries_[id];
        e.item = control->CreateItem(root, "Button", &d, nullptr);
        // Items made before the failure are already in `entries_`, so `Release` still removes
        // them.
        if (!e.item) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        e.table = id == 0 ? &kBackTable : &kTabTables[targets_[id - 1u]];
    }
    return S_OK;
}

// Call it after `Setup` and `SetPageCount`: entries without an item are skipped, and the page
// count is read now, not when the focus moves. With pages present, `up` is ignored in favour of id
// 3.
void CAppendixCommonItems::SetLinks(DWORD up, DWORD down) {
    for (SEntry& e : entries_) {
        if (!e.item) continue;
        e.item->SetLink0(pageCount_ > 0 ? 3 : up);
        e.item->SetLink1(down);
    }
}

// With a page count of 0 every index is refused.
HRESULT CAppendixCommonItems::SetPage(int i) {
    if (i < 0 || i >= pageCount_) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    page_ = i;
    return S_OK;
}

void CAppendixCommonItems::FocusItem(int id) {
    // Ids 3..5 are page buttons, which nothing creates.
    if (id >= 0 && id < 3 && entries_[static_cast<std::size_t>(id)].item)
        entries_[static_cast<std::size_t>(id)].item->SetFocus(false);
}

// Reading clears the value, so one decision is acted on once; -1 means none is waiting.
int CAppendixCommonItems::TakePendingSelection() {
    const int value = pending_;
    pending_ = -1;
    return value;
}

bool CAppendixCommonItems::EventProc(GsUIF::CControl*, int event, void* data, CItem* screen, int* result) {
    if (event != GsUIF::kEventNotify || !data) return false;
    const auto* n = static_cast<const GsUIF::SNotify*>(data);
    // Only direct children of the screen's root with ids up to 5 belong to the bar; false leaves
    // the others to the screen.
    if (!n->item || n->item->GetParent() != screen || n->item->GetId() > 5) return false;
    const int id = n->item->GetId();
    SEntry* e = id < 3 ? &entries_[static_cast<std::size_t>(id)] : nullptr;
    int unused = 0;
    const int kind = AppendixApplyNotify(n->code, e ? &e->state : &unused, res_ ? &res_->byMouse : nullptr);
    if (kind == kAppendixFocusEvent) RequestSystemSe(0);
    if (kind == kAppendixDecideEvent) {
        // Deciding the page already shown only plays the focus sound and leaves no selection.
        if (id >= 3 && id - 3 == page_) {
            RequestSystemSe(0);
        } else {
            // Coded so that 0 can mean back: tabs give target + 1 and page ids 3..5 give 5..7. On
            // screen 1, tab id 2 targets screen 2 and stores 3, which `TakeBarChoice` turns back
            // into 2.
            pending_ = id == 0 ? 0 : id < 3 ? TargetOf(id - 1) + 1 : id + 2;
            RequestSystemSe(1);
        }
    }
    if (result) *result = 0;
    return true;
}

void CAppendixCommonItems::Draw() {
    if (!res_ || !res_->video) return;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    for (const SEntry& e : entries_)
        if (e.item && e.table) AppendixDrawItem(res_->video, e.item, *e.table, e.state);
}

// A decision returns the state to focused, not pressed. A press leaves the mouse flag alone, and
// an unknown code changes nothing.
int AppendixApplyNotify(DWORD code, int* state, BYTE* byMouse) {
    switch (code) {
    case 1:
    case GsUIF::kNotifyPointerLeft:
    case GsUIF::kNotifyFocusLost: *state = kAppendixNormal; return 0;
    case GsUIF::kNotifyFocusByPointer:
    case GsUIF::kNotifyFocusByKey:
        if (byMouse) *byMouse = code == GsUIF::kNotifyFocusByPointer ? 1 : 0;
        *state = kAppendixFocused;
        return kAppendixFocusEvent;
    case GsUIF::kNotifyPressed: *state = kAppendixPressed; return 0;
    case GsUIF::kNotifyClicked:
    case GsUIF::kNotifyConfirmed:
        if (byMouse) *byMouse = code == GsUIF::kNotifyClicked ? 1 : 0;
        *state = kAppendixFocused;
        return kAppendixDecideEvent;
    default: return 0;
    }
}

// ---- items and drawing ----

HRESULT AppendixAddRootItem(GsUIF::CControl* control, CItem** out, GsUIF::ItemProc proc, void* work, WORD id) {
    if (!control || !out || !proc || !work) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    GsUIF::SItemDesc d{};
    d.id = id;
    d.width = 800;
    d.height = 600;
    CItem* item = control->CreateItem(nullptr, "Item", &d, nullptr);
    if (!item) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    item->SetHandler(proc);
    item->SetHandlerParam(work);
    item->SetLayer(control->GetLayer());
    // Stays disabled until `OpenWhenFadeEnded` enables it, so it opens only after the cross-fade.
    item->Enable(false);
    *out = item;
    return S_OK;
}

HRESULT AppendixDrawImage(CGraphics* graphics, LONG x, LONG y, CTexture* texture, const RECT* source, WORD alpha,
                          DWORD blend) {
    return DrawTexture(graphics, nullptr, x, y, texture, source, 0, 0, 1, 1, 0, 0xFFFFFF, alpha, blend);
}

void AppendixDrawPart(CTexture* texture, LONG sx, LONG sy, LONG w, LONG h, LONG x, LONG y, WORD alpha) {
    if (!texture || w <= 0 || h <= 0) return;
    // The rectangle holds edges, not sizes: source (321, 60) of 108 x 30 becomes 321, 60, 429, 90.
    const RECT source{sx, sy, sx + w, sy + h};
    AppendixDrawImage(&g_Graphics, x, y, texture, &source, alpha, 0);
}

void AppendixDrawItem(CTexture* texture, const CItem* item, const AppendixImageTable& table, int state, WORD alpha) {
    // A state outside the table draws nothing and is not reported.
    if (!item || state < 0 || state > 3) return;
    const SAppendixImageState& r = table[static_cast<std::size_t>(state)];
    AppendixDrawPart(texture, r.sourceX, r.sourceY, r.width, r.height, item->GetAbsX() + r.offsetX,
                     item->GetAbsY() + r.offsetY, alpha);
}

// ---- the messages to the hub ----

namespace {

HRESULT NotifyHub(CTaskInfo* task, DWORD code, LONG argument) {
    if (!task) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The block lives on this stack frame, so the receiver must copy what it needs before the call
    // returns.
    STaskResultBlock block{task, code, argument};
    return task->NotifyParent(kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
}

}  // namespace

HRESULT AppendixNotifySelect(CTaskInfo* task, int selection) { return NotifyHub(task, kAppendixMsgSelect, selection); }
HRESULT AppendixNotifyFade(CTaskInfo* task) { return NotifyHub(task, kAppendixMsgFade, 0); }
// Only an answer of exactly 1 counts as busy; a failure code reads as not busy, so a screen does
// not wait on it.
int AppendixIsFadeBusy(CTaskInfo* task) { return NotifyHub(task, kAppendixMsgFadeBusy, 0) == 1 ? 1 : 0; }

// ---- the screen skeleton ----

CTWork_AppendixScreen::~CTWork_AppendixScreen() {
    // The screen's procedure is gone by now; the bar's items first: they live under the root.
    if (root) root->SetHandler(nullptr);
    bar.Release();
    if (root && control) control->RemoveItem(root);
    root = nullptr;
}

// The members are filled before the root item exists, since its events arrive with `this`. The bar
// precedes `SetupScreen`, so a screen can set the bar's links there. On failure the task is not
// shown, and the destructor removes the items already made.
HRESULT CTWork_AppendixScreen::Setup(CTaskInfo* self, CAppendixCommonRes* common) {
    if (!self || !common) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SetTaskProc(self, MoveProc, nullptr);
    SetTaskDrawProc(self, DrawProc, nullptr);
    self->SetMessageHook(MessageProc);
    task = self;
    res = common;
    control = &g_UIControl;
    HRESULT hr = AppendixAddRootItem(control, &root, ItemProcOf, this, RootId());
    if (SUCCEEDED(hr) && ScreenIndex() >= 0) hr = bar.Setup(control, res, ScreenIndex(), root);
    if (SUCCEEDED(hr)) hr = SetupScreen();
    if (SUCCEEDED(hr)) hr = sprites.Reserve(1000);
    if (SUCCEEDED(hr)) hr = SetState(1);
    if (FAILED(hr)) return hr;
    ShowTask(task);
    return S_OK;
}

HRESULT CTWork_AppendixScreen::SetState(int s) {
    if (s < 0 || s >= StateCount()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    state = s;
    return S_OK;
}

StepResult CTWork_AppendixScreen::Move() {
    // State 0 is idle: it holds before set-up has finished and again after `CloseB`.
    const HRESULT hr = state == 0 ? S_OK : RunState(GetEffectFrameElapsed());
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

StepResult CTWork_AppendixScreen::DrawStep() {
    CSceneGuard guard(&g_Graphics);
    // A frame whose scene cannot begin draws nothing.
    if (!ExtraCommon_BeginDraw(guard)) return kStepDone;
    const HRESULT hr = DrawScreen();
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

// Meant to be called each frame until it returns true; nothing is enabled while the fade runs.
bool CTWork_AppendixScreen::OpenWhenFadeEnded(int defaultId) {
    if (AppendixIsFadeBusy(task)) return false;
    root->Enable(true);
    PlaceFocus(defaultId);
    return true;
}

void CTWork_AppendixScreen::PlaceFocus(int defaultId) {
    if (!g_GameSystemInf.IsDefaultFocusOn() || res->byMouse) return;
    // A remembered item wins over the default. Ids below 6 go to the bar, the rest are looked up
    // under the root, and an id not found places no focus.
    const int id = focus.IsValid() ? static_cast<int>(focus.GetIndex()) : defaultId;
    if (id < 6) {
        bar.FocusItem(id);
        return;
    }
    if (CItem* item = root->FindChild(static_cast<WORD>(id))) item->SetFocus(false);
}

bool CTWork_AppendixScreen::TakeCancel() {
    if (!MainInput().IsTrigger(kAppendixKeyCancel)) return false;
    // The cancel mask 0x102 joins two inputs, and bit 0x2 alone tells that the mouse gave it. With
    // the flag set, `PlaceFocus` leaves the next screen without a focus.
    res->byMouse = MainInput().IsTrigger(0x2) ? 1 : 0;
    root->Enable(false);
    result = kAppendixLeave;
    RequestSystemSe(2);
    return true;
}

int CTWork_AppendixScreen::TakeBarChoice() {
    const int pending = bar.TakePendingSelection();
    if (pending < 0) return -1;
    // Undoes the bar's coding: 0 becomes 4 (leave), 1..3 become screens 0..2, and 5..7 pass
    // through unchanged.
    return pending == 0 ? kAppendixLeave : pending <= 3 ? pending - 1 : pending;
}

void CTWork_AppendixScreen::CloseA() {
    root->Enable(false);
    if (!MainInput().IsPress(kAppendixKeyFast)) AppendixNotifyFade(task);
}

void CTWork_AppendixScreen::CloseB() {
    AppendixNotifySelect(task, result);
    // Stops `Move` from running the closing state again, which would send the result a second
    // time.
    state = 0;
}

// Use ids from 6 up, because the bar's `EventProc` claims 0..5. A failure is logged and returns
// null, which the caller has to check.
CItem* CTWork_AppendixScreen::CreateButton(WORD id, LONG x, LONG y, LONG w, LONG h, const DWORD (&links)[4]) {
    GsUIF::SItemDesc d{};
    d.id = id;
    d.flags = GsUIF::kItemFocusable;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = h;
    for (int i = 0; i < 4; ++i) d.link[i] = links[i];
    d.owner = this;
    CItem* item = control->CreateItem(root, "Button", &d, nullptr);
    if (!item) TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return item;
}

int CTWork_AppendixScreen::ItemProcOf(CItem* item, int event, void* data, void* param) {
    // `param` must have been stored as a `CTWork_AppendixScreen*`, as `Setup` does; a cast from
    // `void*` does not adjust a pointer of another type.
    auto* w = static_cast<CTWork_AppendixScreen*>(param);
    return w ? w->OnItemEvent(item, event, data) : GsUIF::DefaultItemProc(item, event, data, param);
}

namespace {
// A step of the screen's work; a task without one is fatal.
template <StepResult (CTWork_AppendixScreen::*Step)()>
StepResult RunScreenStep(CTaskInfo* t) {
    CTWork_AppendixScreen* w = nullptr;
    const HRESULT hr = GetTaskWork(t, &w);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return (w->*Step)();
}
}  // namespace

StepResult CTWork_AppendixScreen::MoveProc(CTaskInfo* t) { return RunScreenStep<&CTWork_AppendixScreen::Move>(t); }
StepResult CTWork_AppendixScreen::DrawProc(CTaskInfo* t) { return RunScreenStep<&CTWork_AppendixScreen::DrawStep>(t); }

HRESULT CTWork_AppendixScreen::MessageProc(CTaskInfo* t, DWORD code, LPARAM parameter) {
    CTWork_AppendixScreen* w = nullptr;
    const HRESULT hr = GetTaskWork(t, &w);
    // The failure is reported, but the sender gets 0, not the error code.
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr), 0;
    return w->OnMessage(code, parameter);
}

namespace {
// Fills the step slots between registration and `Setup`, which replaces them with the real
// procedures.
StepResult Idle(CTaskInfo*) { return kStepDone; }
}  // namespace

HRESULT FinishAppendixScreenTask(CTaskInfo* task, CTWork_AppendixScreen* work, CTaskInfo* parent,
                                 CAppendixCommonRes* res, DWORD drawPriority) {
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (!work) {
        // Not registered yet, so the task is deleted outright; once it is registered, a failed
        // set-up only deactivates it.
        DeleteTask(task, __FILE__, __LINE__);
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    SetTaskProc(task, Idle, nullptr);
    SetTaskDrawProc(task, Idle, nullptr);
    SetTaskMovePriority(task, 10);
    SetTaskDrawPriority(task, drawPriority);
    RegisterTask(parent, task, 1);
    const HRESULT hr = work->Setup(task, res);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeactivateTask(task);
        return hr;
    }
    return S_OK;
}

// Needs `columns` above 0 and `index` in 0..count - 1. Left and right wrap within the row, also in
// a short last row.
void AppendixGridLinks(DWORD (&links)[4], int index, int count, int columns, DWORD firstId, DWORD upOut,
                       DWORD downOut) {
    const int row = index / columns, rowStart = row * columns;
    // With 6 items in 4 columns, index 5 has row start 4 and row end 5, so with first id 6 both
    // left and right lead to id 10.
    const int rowEnd = std::min(count, rowStart + columns) - 1;
    const auto id = [firstId](int i) { return firstId + static_cast<DWORD>(i); };
    links[0] = index - columns >= 0 ? id(index - columns) : upOut;
    // An item above a gap in a short last row leaves the grid too: with 6 items in 4 columns,
    // index 2 would need index 6, so it takes `downOut`.
    links[1] = index + columns < count ? id(index + columns) : downOut;
    links[2] = id(index > rowStart ? index - 1 : rowEnd);
    links[3] = id(index < rowEnd ? index + 1 : rowStart);
}
