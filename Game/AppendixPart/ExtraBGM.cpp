/*
 * Draws one page of track rows with the shared tabs and a page button, and drives them through a
 * focus callback. Row positions, picture sources and neighbours come from tables computed at
 * compile time, so drawing, pointer tests and key moves read the same numbers. Picking a row
 * stores the track in the work object and hands the task from Input to StopMusic, then
 * WaitSilence, then back to Input. Drawing is a separate step that reads the fields the callback
 * sets.
 */
#include "Game/AppendixPart/ExtraBGM.h"

#include <array>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr WORD kGroupRows = 1, kGroupPageButton = 2, kGroupTabs = 3;
constexpr LONG kFrameWidth = 280, kFrameHeight = 25;
// Indexed by the state Draw works out for a row: 1 normal, 2 hovered, 3 playing.
constexpr POINT kFrames[4] = {{0, 0}, {1, 603}, {283, 603}, {565, 603}};
constexpr LONG kButtonX = 375, kButtonY = 495, kButtonWidth = 51, kButtonHeight = 29;
constexpr POINT kButtons[2][3] = {{{213, 630}, {266, 630}, {319, 630}}, {{1, 630}, {54, 630}, {107, 630}}};

constexpr BYTE kTitleWidths[2][20] = {
    {116, 83, 61, 132, 18, 64, 76, 37, 38, 37, 104, 176, 133, 44, 38, 38, 37, 76, 37, 37},
    {88, 47, 146, 37, 104, 92, 107, 187, 102, 76, 131, 105, 89, 119, 38, 187}};

// Works out a row from its 1-based number. Page 0, row 13 is the third of the right column: x 415,
// y 83 + 40 * 2 = 163, title source y 1 + 24 * 12 = 289, and left and right lead to row 3. On page
// 1, row 11 is track 31, the first in the second column of number pictures, and up wraps to row
// 16, the column's last.
constexpr SExtraBgmRow MakeRow(DWORD page, DWORD r) {
    const DWORD count = kExtraBgmPageRows[page];
    const DWORD track = (page ? kExtraBgmPageRows[0] : 0) + r;
    const bool left = r <= 10;
    const DWORD first = left ? 1 : 11, last = left ? 10 : count;
    const DWORD other = left ? r + 10 : r - 10;
    SExtraBgmRow row{};
    row.x = static_cast<short>(left ? 107 : 415);
    row.y = static_cast<short>(83 + 40 * ((r - 1) % 10));
    row.titleX = static_cast<short>(page ? 190 : 1);
    row.titleY = static_cast<short>(1 + 24 * (r - 1));
    row.titleWidth = kTitleWidths[page][r - 1];
    row.titleHeight = 22;
    row.numberX = static_cast<short>(track <= 30 ? 803 : 827);
    row.numberY = static_cast<short>(track <= 30 ? 1 + 20 * (track - 1) : 1 + 20 * (track - 31));
    // Left and right keep the height; a column without a row there keeps the row.
    row.left = row.right = static_cast<BYTE>(other <= count ? other : r);
    row.up = static_cast<BYTE>(r == first ? last : r - 1);
    row.down = static_cast<BYTE>(r == last ? first : r + 1);
    return row;
}

template <DWORD Page>
constexpr std::array<SExtraBgmRow, kExtraBgmPageRows[Page]> MakePage() {
    std::array<SExtraBgmRow, kExtraBgmPageRows[Page]> rows{};
    for (DWORD r = 1; r <= rows.size(); ++r) rows[r - 1] = MakeRow(Page, r);
    return rows;
}
constexpr auto kPage0 = MakePage<0>();
constexpr auto kPage1 = MakePage<1>();
constexpr const SExtraBgmRow* kPages[2] = {kPage0.data(), kPage1.data()};

TWork_CExtraBGM* WorkOf(CTaskInfo* task) { return ExtraWorkOf<TWork_CExtraBGM>(task); }

// Declared ahead because the steps form a ring: Input names Callback, Callback names StopMusic,
// and WaitSilence names Input again.
int Callback(int op, FocusItemId item, const FocusOwner* owner);
StepResult Input(CTaskInfo* task) { return ExtraFocusStep<TWork_CExtraBGM, Callback>(task); }

StepResult WaitSilence(CTaskInfo* task) {
    TWork_CExtraBGM* w = WorkOf(task);
    if (!w) return kStepError;
    // Leaves this step in place, so the test repeats until the old music is silent and only then
    // does the new track start.
    if (IsBgmPlaying()) return kStepDone;
    PlayBgmTrack(w->pendingTrack, 1);
    SetExtraCurrentBgm(w->extrasTask, w->pendingTrack);
    SetTaskProc(task, Input, nullptr);
    return kStepDone;
}

StepResult StopMusic(CTaskInfo* task) {
    RequestBgm(0, 0, false, 0, 0);
    SetTaskProc(task, WaitSilence, nullptr);
    return kStepDone;
}

int Callback(int op, FocusItemId item, const FocusOwner* owner) {
    TWork_CExtraBGM* w = WorkOf(owner->task);
    if (!w) return 0;
    const DWORD group = FocusGroup(item), index = FocusIndex(item);
    const DWORD rows = kExtraBgmPageRows[w->page];
    const SFocusGroup tree[3] = {{kGroupRows, rows}, {kGroupPageButton, kFocusLeafGroup}, {kGroupTabs, 4}};
    const FocusItemId button = MakeFocusItem(kGroupPageButton, 0), row1 = MakeFocusItem(kGroupRows, 1),
                      tab1 = MakeFocusItem(kGroupTabs, 1);
    // A negative result means the shared code has no answer for this op, and only then does the
    // screen's own switch decide.
    if (const int common = ExtraCommonFocusAnswer(op); common >= 0) return common;
    switch (op) {
    case kFocusGained:
        RequestSystemSe(0);
        if (group == kGroupRows) w->hoveredRow = index;
        if (group == kGroupPageButton) w->buttonState = 1;
        if (group == kGroupTabs) w->nextMode = static_cast<LONG>(index);
        return 0;
    case kFocusLost:
        w->hoveredRow = 0;
        w->buttonState = 0;
        w->nextMode = 0;
        return 0;
    case kFocusActivate:
        RequestSystemSe(1);
        if (group == kGroupRows) {
            // Kept in the work object because the track starts some steps later, in WaitSilence.
            // Page 1, row 5 gives track 20 + 5 = 25.
            w->pendingTrack = ExtraBgmTrackOf(w->page, index);
            SetTaskProc(owner->task, StopMusic, nullptr);
        } else if (group == kGroupPageButton) {
            w->buttonState = 2;
            w->page ^= 1;
        } else if (group == kGroupTabs) {
            SetTaskProc(owner->task, ExtraCommon_LeaveStep, nullptr);
        }
        return 0;
    case kFocusFirstItem:
    case kFocusMoveItem: {
        const DWORD key = ExtraRepeatedMoveKey();
        if (!key) return 0;
        // Group keys run in a ring: rows, page button, tabs, rows. With nothing focused, next
        // enters at the button, previous at the first tab and an arrow at row 1.
        const bool next = key == kExtraKeyNextGroup, previous = key == kExtraKeyPrevGroup;
        if (op == kFocusFirstItem) return static_cast<int>(next ? button : previous ? tab1 : row1);
        if (group == kGroupRows) {
            if (next) return static_cast<int>(button);
            if (previous) return static_cast<int>(tab1);
            const SExtraBgmRow& r = GetExtraBgmRow(w->page, index);
            const BYTE to = key == kExtraKeyUp     ? r.up
                            : key == kExtraKeyDown ? r.down
                            : key == kExtraKeyLeft ? r.left
                                                   : r.right;
            return static_cast<int>(MakeFocusItem(kGroupRows, to));
        }
        if (group == kGroupPageButton) return static_cast<int>(next ? tab1 : previous ? row1 : 0);
        if (next) return static_cast<int>(row1);
        if (previous) return static_cast<int>(button);
        if (key == kExtraKeyLeft || key == kExtraKeyRight)
            return static_cast<int>(MakeFocusItem(
                kGroupTabs, StepExtraTab(static_cast<LONG>(index), key == kExtraKeyLeft ? -1 : 1, kExtraBgm)));
        return 0;
    }
    case kFocusSkipItem: return item == MakeFocusItem(kGroupTabs, kExtraBgm) ? 1 : 0;
    // Index 0 stands for a group as a whole, which has no place on screen; the page button is a
    // leaf with index 0 and needs the exception.
    case kFocusHasHitArea: return index != 0 || group == kGroupPageButton ? 1 : 0;
    case kFocusPointerIn: {
        if (group == kGroupRows) {
            const SExtraBgmRow& r = GetExtraBgmRow(w->page, index);
            return ExtraPointerIn(r.x, r.y, kFrameWidth, kFrameHeight) ? 1 : 0;
        }
        if (group == kGroupPageButton) return ExtraPointerIn(kButtonX, kButtonY, kButtonWidth, kButtonHeight) ? 1 : 0;
        return ExtraPointerOnTab(static_cast<int>(index) - 1) ? 1 : 0;
    }
    case kFocusFirstChild: return static_cast<int>(FocusTreeFirstChild(tree, item));
    case kFocusNextSibling: return static_cast<int>(FocusTreeNextSibling(tree, item));
    default: return 0;
    }
}

constexpr TaskProc Load = ExtraTwoImageLoad<TWork_CExtraBGM, &TWork_CExtraBGM::titleImage, Input>;

StepResult Draw(CTaskInfo* task) {
    TWork_CExtraBGM* w = WorkOf(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (!ExtraCommon_BeginDraw(guard)) return kStepDone;
    DrawExtraPart(w->screenAtlas, 1, 1, 800, 600, 0, 0);
    for (DWORD r = 1; r <= kExtraBgmPageRows[w->page]; ++r) {
        const SExtraBgmRow& row = GetExtraBgmRow(w->page, r);
        // Playing wins over hovered. The sound system is asked for each row instead of comparing
        // with pendingTrack, so a picked track is not marked while WaitSilence still holds it
        // back.
        const int state = IsBgmChannelPlaying(ExtraBgmTrackOf(w->page, r)) ? 3 : r == w->hoveredRow ? 2 : 1;
        const float x = row.x, y = row.y;
        DrawExtraPart(w->screenAtlas, kFrames[state].x, kFrames[state].y, kFrameWidth, kFrameHeight, x, y);
        DrawExtraPart(w->titleImage, row.titleX, row.titleY, row.titleWidth, row.titleHeight, x + 4, y + 2);
        DrawExtraPart(w->screenAtlas, row.numberX, row.numberY, 22, 18, x + 256, y + 5);
    }
    DrawExtraTabs(w->commonAtlas, kExtraBgm, w->nextMode);
    const POINT& b = kButtons[w->page][w->buttonState];
    DrawExtraPart(w->screenAtlas, b.x, b.y, kButtonWidth, kButtonHeight, kButtonX, kButtonY);
    return kStepDone;
}

}  // namespace

const SExtraBgmRow& GetExtraBgmRow(DWORD page, DWORD row) {
    // Out-of-range input still gives a valid row: only the lowest bit of the page counts, and row
    // 0 or 21 falls back to the page's first.
    page &= 1;
    return kPages[page][row >= 1 && row <= kExtraBgmPageRows[page] ? row - 1 : 0];
}

// MakeRow uses the same sum for the number picture, so change both together or a row shows another
// number than the track it plays.
LONG ExtraBgmTrackOf(DWORD page, DWORD row) { return static_cast<LONG>((page ? kExtraBgmPageRows[0] : 0) + row); }

HRESULT CreateExtraBGMTask(CTaskInfo** ownerSlot, CTaskInfo* extrasTask, LONG fadeIn) {
    return CreateExtraSubScreen<TWork_CExtraBGM>(ownerSlot, extrasTask, fadeIn, Load, Draw);
}
