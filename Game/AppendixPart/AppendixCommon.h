// What the appendix screens share: the common picture and the mouse flag the hub lends to every
// screen (`CAppendixCommonRes`), the button bar each screen embeds (`CAppendixCommonItems`: back and
// two tabs to the other screens), the result messages to the hub, and the skeleton every screen is
// built on (`CTWork_AppendixScreen`: creator, set-up, state dispatcher, draw step, opening and
// closing states, focus placement).
#pragma once

#include <windows.h>

#include <array>

#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Common/UserInterface/Toolkit/ItemFocus.h"
#include "Common/UserInterface/Toolkit/UIControl.h"

class CGraphics;

// Selections of the hub: the three screens and the leave.
inline constexpr int kAppendixCg = 0, kAppendixRm = 1, kAppendixBgm = 2, kAppendixLeave = 4;

// Codes of the result block (message 13) a screen sends to the hub.
inline constexpr DWORD kAppendixMsgSelect = 0, kAppendixMsgFade = 1, kAppendixMsgFadeBusy = 2;

// Logical input bits the screens read.
inline constexpr DWORD kAppendixKeyCancel = 0x102;  // right button or the cancel key
inline constexpr DWORD kAppendixKeyPrevPage = 0x400, kAppendixKeyNextPage = 0x800;
inline constexpr DWORD kAppendixKeyFast = 0x1000;

inline constexpr WORD kAppendixRootId = 1200;
inline constexpr const char* kAppendixCommonFile = "ApxCommon.4ag";
inline constexpr const char* kAppendixArchive = "gd.arc";

// One record per item state: 0 normal, 1 focused, 2 pressed, 3 disabled or locked. The item is
// drawn at its position plus the offset, from the source rectangle.
struct SAppendixImageState {
    LONG offsetX, offsetY, sourceX, sourceY, width, height, reserved;
};
using AppendixImageTable = std::array<SAppendixImageState, 4>;
// A table whose four states share a size and an offset of 0.
constexpr AppendixImageTable MakeAppendixImageTable(LONG width, LONG height, const POINT (&sources)[4]) {
    AppendixImageTable t{};
    for (int s = 0; s < 4; ++s) t[s] = {0, 0, sources[s].x, sources[s].y, width, height, 0};
    return t;
}

// Item states of the screens' buttons.
inline constexpr int kAppendixNormal = 0, kAppendixFocused = 1, kAppendixPressed = 2, kAppendixDisabled = 3;

class CAppendixCommonRes : public CDebugHierarchy {
public:
    CAppendixCommonRes() = default;
    ~CAppendixCommonRes() override;
    CAppendixCommonRes(const CAppendixCommonRes&) = delete;
    CAppendixCommonRes& operator=(const CAppendixCommonRes&) = delete;

    // "ApxCommon.4ag" image 0 of "gd.arc" into the system texture and its video texture.
    HRESULT Load();

    CSTexture system;
    CVTexture* video = nullptr;
    BYTE byMouse = 0;  // the last input came from the mouse; shared by every screen of the set
    DWORD reserved = 0;
};

// Image n of a ".4ag" of "gd.arc": with create into a new texture (and a new video texture when
// *video is null), else into the system texture at (x, y); then the video texture is updated.
HRESULT AppendixLoadImage(CSTexture* system, CVTexture** video, const char* fileName, DWORD index, bool create,
                          LONG x = 0, LONG y = 0);
// Deletes a video texture made by AppendixLoadImage and clears the pointer.
void AppendixDeleteVideo(CVTexture** video);

class CAppendixCommonItems : public CDebugHierarchy {
public:
    struct SEntry {
        GsUIF::CItem* item = nullptr;
        int state = kAppendixNormal;
        const AppendixImageTable* table = nullptr;
    };

    CAppendixCommonItems() = default;
    ~CAppendixCommonItems() override;
    CAppendixCommonItems(const CAppendixCommonItems&) = delete;
    CAppendixCommonItems& operator=(const CAppendixCommonItems&) = delete;

    HRESULT Setup(GsUIF::CControl* control, CAppendixCommonRes* res, int screen, GsUIF::CItem* root);
    void SetLinks(DWORD up, DWORD down);
    void SetPageCount(int n) { pageCount_ = n; }
    HRESULT SetPage(int i);
    void FocusItem(int id);
    int TakePendingSelection();
    int FirstBarItem() const { return pageCount_ > 0 ? 3 : 1; }
    // Event 9 of items 0..5 of the screen's root; false for everything else.
    bool EventProc(GsUIF::CControl* control, int event, void* data, GsUIF::CItem* screen, int* result);
    void Draw();

    const SEntry& Entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }
    int TargetOf(int tab) const { return targets_[static_cast<std::size_t>(tab & 1)]; }
    int GetScreen() const { return screen_; }
    int GetPage() const { return page_; }
    int GetPageCount() const { return pageCount_; }

    // Removes the three items from the control.
    void Release();

private:
    std::array<SEntry, 3> entries_{};
    std::array<int, 2> targets_{4, 4};
    int screen_ = 4;
    CAppendixCommonRes* res_ = nullptr;
    GsUIF::CControl* control_ = nullptr;
    GsUIF::CItem* root_ = nullptr;
    int pending_ = -1;
    int pageCount_ = 0;
    int page_ = 0;
};

// The screen's root "Item" (id 1200, the whole screen) in the control, on its active layer, disabled,
// with the screen's event procedure and the work as its value.
HRESULT AppendixAddRootItem(GsUIF::CControl* control, GsUIF::CItem** out, GsUIF::ItemProc proc, void* work,
                            WORD id = kAppendixRootId);
// One unscaled, unrotated white quad.
HRESULT AppendixDrawImage(CGraphics* graphics, LONG x, LONG y, CTexture* texture, const RECT* source, WORD alpha,
                          DWORD blend);
// Source {x, y, w, h} of a texture at (x, y), full opacity unless given.
void AppendixDrawPart(CTexture* texture, LONG sx, LONG sy, LONG w, LONG h, LONG x, LONG y, WORD alpha = 255);
// An item from its table and its state.
void AppendixDrawItem(CTexture* texture, const GsUIF::CItem* item, const AppendixImageTable& table, int state,
                      WORD alpha = 255);

// What an event-9 code does to an item's state (the mouse flag follows the input when given):
// kAppendixFocusEvent, kAppendixDecideEvent or 0 for the others.
inline constexpr int kAppendixFocusEvent = 1, kAppendixDecideEvent = 2;
int AppendixApplyNotify(DWORD code, int* state, BYTE* byMouse);

// The result blocks to the hub (the task's parent).
HRESULT AppendixNotifySelect(CTaskInfo* task, int selection);
HRESULT AppendixNotifyFade(CTaskInfo* task);
// 1 while the hub's cross-fade runs, else 0.
int AppendixIsFadeBusy(CTaskInfo* task);

// The skeleton of every screen of the set. A screen supplies its set-up, its state handlers and
// its drawing; states 0 (nothing) and the two closing states are common.
class CTWork_AppendixScreen : public ITaskWork {
public:
    ~CTWork_AppendixScreen() override;

    // Common part of the set-up: the hooks, the root item, the bar; then the screen's own, the
    // sprites, state 1 and the task shown.
    HRESULT Setup(CTaskInfo* self, CAppendixCommonRes* res);
    StepResult Move();
    StepResult DrawStep();
    HRESULT SetState(int s);
    int GetState() const { return state; }

    CTaskInfo* task = nullptr;
    CAppendixCommonRes* res = nullptr;
    CAppendixCommonItems bar;
    GsUIF::CControl* control = nullptr;
    GsUIF::CItem* root = nullptr;
    int result = kAppendixLeave;
    int state = 0;
    GsUIF::CItemFocus focus;
    CGsSprite sprites;

protected:
    // The screen's index (0..2) for the bar; -1 for a screen without one.
    virtual int ScreenIndex() const = 0;
    virtual WORD RootId() const { return kAppendixRootId; }
    virtual int StateCount() const = 0;
    virtual HRESULT SetupScreen() = 0;
    virtual HRESULT RunState(DWORD ms) = 0;
    virtual HRESULT DrawScreen() = 0;
    virtual int OnItemEvent(GsUIF::CItem* item, int event, void* data) = 0;
    virtual HRESULT OnMessage(DWORD, LPARAM) { return 0; }

    // State 4 of the opening: once the hub's fade has ended, the root enabled, the focus placed.
    // True when done.
    bool OpenWhenFadeEnded(int defaultId);
    // The focus on the remembered item or the default id, when the default-focus setting is on and
    // the last input was not the mouse.
    void PlaceFocus(int defaultId);
    // The cancel input: root disabled, result 4, system sound 2. True when it was given.
    bool TakeCancel();
    // The bar's decided value after an event: -1 nothing, 0..2 screen, 4 leave, 5..7 a page + 5.
    int TakeBarChoice();
    // Closing states A (the fade request unless fast-forward is held) and B (the result to the hub).
    void CloseA();
    void CloseB();
    // Items of the screen (ids from 6): the item with that id under the root.
    GsUIF::CItem* CreateButton(WORD id, LONG x, LONG y, LONG w, LONG h, const DWORD (&links)[4]);

private:
    static int ItemProcOf(GsUIF::CItem* item, int event, void* data, void* param);
    static StepResult MoveProc(CTaskInfo* task);
    static StepResult DrawProc(CTaskInfo* task);
    static HRESULT MessageProc(CTaskInfo* task, DWORD code, LPARAM parameter);
};

// The end of every screen's creator: move and draw steps idle, priorities 10 (draw priority as
// given), the task registered under the parent, then the work's set-up; a failed set-up leaves
// the task deactivated and returns the failure. Null task or work: "error", E_FAIL.
HRESULT FinishAppendixScreenTask(CTaskInfo* task, CTWork_AppendixScreen* work, CTaskInfo* parent,
                                 CAppendixCommonRes* res, DWORD drawPriority);
// A task with an empty name in the owner slot with a new W (given to prepare before its set-up),
// finished as above.
template <class W, class Prepare = void (*)(W*)>
HRESULT CreateAppendixScreen(CTaskInfo** ownerSlot, CTaskInfo* parent, CAppendixCommonRes* res, DWORD drawPriority = 10,
                             Prepare prepare = [](W*) {}) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    W* work = task ? dynamic_cast<W*>(AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<W>())) : nullptr;
    if (work) prepare(work);
    return FinishAppendixScreenTask(task, work, parent, res, drawPriority);
}

// Focus links of a grid of `columns` x `rows` items with ids from first, with wrapping; the top
// row's up link and the bottom row's down link leave the grid to the given ids.
void AppendixGridLinks(DWORD (&links)[4], int index, int count, int columns, DWORD firstId, DWORD upOut,
                       DWORD downOut);
