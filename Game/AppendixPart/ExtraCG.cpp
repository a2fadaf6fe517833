/*
 * Shows picture thumbnails by group and page and opens a seen one in a full-screen viewer. The
 * task is a chain of small steps: loading ends in ListInput, opening goes through OpenFade to
 * ViewerInput, and ViewerInput returns to the list through CloseFade or resumes after ChangeFade,
 * Scroll or HideWait. The draw step is swapped along with them. The viewer has two image slots,
 * the current picture in imageA and the one before in imageB, and imageOpacity applies to a
 * different layer depending on the draw step. Flags in the global save decide what counts as seen.
 */
#include "Game/AppendixPart/ExtraCG.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"

namespace {

constexpr const char* kFile = "ExtraCG.4ag";
// List items.
constexpr DWORD kGroupThumbs = 1, kGroupPages = 2, kGroupGroups = 3, kGroupTabs = 4;
// Viewer items.
constexpr DWORD kGroupPrevious = 5, kGroupNext = 6, kGroupDots = 7, kGroupHide = 8, kGroupClose = 9, kGroupScreen = 10;
enum EButton { kButtonPrevious = 0, kButtonNext = 1, kButtonClose = 2, kButtonHide = 3 };
constexpr DWORD kScrollMs = 4000;

struct SBox {
    LONG x, y, w, h;
};
constexpr SBox kGroupButton{50, 65, 181, 64};  // group g: y + 72 (g - 1)
constexpr LONG kPageButtonX = 356, kPageButtonY = 503, kPageButtonWidth = 22, kPageButtonHeight = 30;
constexpr LONG kBarY = 554, kBarRight = 769;

// The pieces of a tall picture: where they go in a screen half, then their source in the top and
// the bottom half's packing.
struct SPiece {
    LONG x, y, w, h;
    POINT top, bottom;
};
// An 800 by 1200 picture does not fit a 1024 square texture as it is, so each 800 by 600 half is
// cut into four. Together the pieces cover the half exactly: 400 + 400 wide, and on the right 420
// + 180 high with the lower strip split into two of 200.
constexpr SPiece kPieces[4] = {{0, 0, 400, 600, {1, 1}, {403, 1}},
                               {400, 0, 400, 420, {1, 603}, {403, 603}},
                               {400, 420, 200, 180, {805, 1}, {805, 365}},
                               {600, 420, 200, 180, {805, 183}, {805, 547}}};

TWork_CExtraCG* WorkOf(CTaskInfo* task) { return ExtraWorkOf<TWork_CExtraCG>(task); }

DWORD Now() { return GetEffectClock(); }
// Without interface animation the fade is shortened to 50 ms, not dropped, so the steps that wait
// for its end run the same way.
DWORD ViewerFadeMs() { return g_GameSystemInf.IsUiAnimationOn() ? 400 : 50; }
const SExtraCGHeader& Header() { return GetExtraCGInfo().header; }

// Takes start and length together, so a change of the animation option does not bend a fade that
// is already running.
void RestartViewerFade(TWork_CExtraCG* w) {
    w->viewerFadeStart = Now();
    w->viewerFadeDuration = ViewerFadeMs();
}

// Elapsed time of the viewer fade, clamped; done when it has reached the duration.
DWORD ViewerFadeElapsed(TWork_CExtraCG* w, bool* done) {
    const DWORD e = std::min(Now() - w->viewerFadeStart, w->viewerFadeDuration);
    *done = e >= w->viewerFadeDuration;
    return w->viewerFadeDuration ? e : 0;
}

// Runs from 0 to 255 over the fade: 100 ms into 400 gives 100 * 255 / 400 = 63. A zero length
// answers 255 at once and avoids the division.
DWORD FadeUp(TWork_CExtraCG* w, bool* done) {
    const DWORD e = ViewerFadeElapsed(w, done);
    return w->viewerFadeDuration ? e * 255 / w->viewerFadeDuration : 255;
}

// Slots are 0-based and fill row by row: with four columns, slot 5 is column 1 of row 1.
// pageColumns must not be 0; PageEntries is empty in that case, so the thumbnail loop does not get
// here.
POINT SlotPosition(DWORD slot) {
    const SExtraCGHeader& h = Header();
    return {static_cast<LONG>((slot % h.pageColumns) * (h.thumbWidth + h.gridGapX) + h.gridOriginX),
            static_cast<LONG>((slot / h.pageColumns) * (h.thumbHeight + h.gridGapY) + h.gridOriginY)};
}

DWORD PageCountOf(const TWork_CExtraCG* w) {
    const SExtraCGGroup* g = w->Group();
    return g ? ExtraCgPageCount(Header(), g->entries.size()) : 0;
}

DWORD GroupCount() { return static_cast<DWORD>(GetExtraCGInfo().groups.size()); }

// ---- drawing ----

void DrawPicture(TWork_CExtraCG* w, int image, const SExtraCGVariant* v, WORD alpha) {
    CVTexture* t = w->viewerVideo[image];
    if (!t || !v) return;
    if (v->kind == 0) {
        DrawExtraPart(t, 0, 0, 800, 600, 0, 0, alpha);
        return;
    }
    // Both halves are drawn and scrollOffset picks the visible part: at -600 the bottom half lies
    // at y 0 and the top half is above the screen, at 0 the top half fills the screen and the
    // bottom half is below it.
    for (int half = 0; half < 2; ++half)
        for (const SPiece& p : kPieces) {
            const POINT& s = half ? p.bottom : p.top;
            DrawExtraPart(t, s.x, s.y, p.w, p.h, static_cast<float>(p.x),
                          w->scrollOffset + static_cast<float>(p.y + 600 * half), alpha);
        }
}

void DrawThumbnails(TWork_CExtraCG* w) {
    const SExtraCGHeader& h = Header();
    const auto entries = w->PageEntries();
    const DWORD cells = h.sheetColumns * h.sheetRows;
    for (DWORD i = 0; i < entries.size(); ++i) {
        const SExtraCGEntry& e = entries[i];
        const POINT at = SlotPosition(i);
        if (FirstSeenVariant(e) < 0) {
            DrawExtraPart(w->screenAtlas, 550, 603, 114, 86, static_cast<float>(at.x), static_cast<float>(at.y));
            continue;
        }
        const DWORD cell = static_cast<DWORD>(e.cell) % cells;
        CVTexture* sheet =
            e.sheet >= 0 && e.sheet < static_cast<std::int32_t>(kExtraCGMaxSheets) ? w->sheets[e.sheet] : nullptr;
        DrawExtraPart(sheet, static_cast<LONG>((cell % h.sheetColumns) * (h.thumbWidth + 2) + h.sheetOriginX),
                      static_cast<LONG>((cell / h.sheetColumns) * (h.thumbHeight + 2) + h.sheetOriginY),
                      static_cast<LONG>(h.thumbWidth), static_cast<LONG>(h.thumbHeight), static_cast<float>(at.x + 2),
                      static_cast<float>(at.y + 2));
    }
    if (w->hoveredSlot) {
        const POINT at = SlotPosition(w->hoveredSlot - 1);
        DrawExtraPart(w->screenAtlas, 550, 691, 114, 86, static_cast<float>(at.x), static_cast<float>(at.y));
    }
    const DWORD pages = PageCountOf(w);
    // The same test as in ListCallback's tree, so page buttons that are not drawn are not offered
    // to the pointer either.
    if (pages <= 1) return;
    for (DWORD k = 1; k <= pages; ++k) {
        const LONG sy = k == w->hoveredPageButton ? 899 : k == w->currentPage ? 931 : 867;
        DrawExtraPart(w->screenAtlas, static_cast<LONG>(550 + 24 * (k - 1)), sy, kPageButtonWidth, kPageButtonHeight,
                      static_cast<float>(kPageButtonX + 22 * (k - 1)), kPageButtonY);
    }
}

void DrawList(TWork_CExtraCG* w) {
    DrawExtraPart(w->screenAtlas, 1, 1, 800, 600, 0, 0);
    DrawGroupButtons(w->screenAtlas, static_cast<LONG>(w->hoveredGroup), static_cast<LONG>(w->currentGroup));
    DrawThumbnails(w);
    DrawExtraTabs(w->commonAtlas, kExtraCg, w->nextMode);
}

// The bar grows 20 to the left for each variant while its right end stays. With 3 variants left is
// 603 and the dots stand at 656, 676 and 696; the last dot ends at 716 for any count, just before
// the hide button at 721.
LONG BarLeft(const TWork_CExtraCG* w) { return 663 - 20 * static_cast<LONG>(w->entry ? w->entry->variants.size() : 0); }

void DrawBar(TWork_CExtraCG* w) {
    const LONG left = BarLeft(w);
    CVTexture* t = w->screenAtlas;
    // One strip over both caps: the columns between them stretched across the gap.
    DrawExtraPart(t, 676, 816, 25, 38, static_cast<float>(left), kBarY, 0x80);
    if (t && kBarRight > left + 25) {
        const RECT middle{701, 816, 705, 854};
        DrawTextureEx(&g_Graphics, nullptr, static_cast<float>(left + 25), kBarY, t, &middle, 0, 0,
                      static_cast<float>(kBarRight - left - 25) / 4.0f, 1, 0, 0xFFFFFF, 0x80, 0);
    }
    DrawExtraPart(t, 705, 816, 25, 38, kBarRight, kBarY, 0x80);
    const DWORD* s = w->buttonStates;
    DrawExtraPart(t, 703, static_cast<LONG>(699 + 24 * s[kButtonPrevious]), 20, 22, static_cast<float>(left + 13), 562);
    DrawExtraPart(t, 725, static_cast<LONG>(699 + 24 * s[kButtonNext]), 20, 22, static_cast<float>(left + 33), 562);
    for (LONG i = 0; w->entry && i < static_cast<LONG>(w->entry->variants.size()); ++i) {
        // Unseen comes first, so hovering does not change the look of a dot that cannot be opened.
        const LONG sx = !IsExtraCgSeen(w->entry->variants[i].cgNumber) ? 676
                        : i == w->currentVariant                       ? 740
                        : i == w->hoveredVariant                       ? 720
                                                                       : 698;
        DrawExtraPart(t, sx, 795, 20, 19, static_cast<float>(left + 53 + 20 * i), 563);
    }
    DrawExtraPart(t, 782, static_cast<LONG>(699 + 24 * s[kButtonHide]), 18, 22, 721, 562);
    DrawExtraPart(t, 747, static_cast<LONG>(699 + 24 * s[kButtonClose]), 33, 22, 744, 562);
}

// Body is a template argument so that each instance is a plain function that fits TaskProc. When
// drawing cannot begin, the frame is skipped and the step stays.
template <void (*Body)(TWork_CExtraCG*)>
StepResult DrawStep(CTaskInfo* task) {
    TWork_CExtraCG* w = WorkOf(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (!ExtraCommon_BeginDraw(guard)) return kStepDone;
    Body(w);
    return kStepDone;
}

void ListBody(TWork_CExtraCG* w) { DrawList(w); }
// Serves opening and closing alike: OpenFade raises imageOpacity from 0, CloseFade lowers it from
// 255, and the list shows through in between.
void ListWithImageBody(TWork_CExtraCG* w) {
    DrawList(w);
    DrawPicture(w, w->imageA, w->variantA, static_cast<WORD>(w->imageOpacity));
}
// Here imageOpacity belongs to the upper picture: the new one in imageA is fully opaque below and
// the old one in imageB fades away over it. At 0 the second draw is left out.
void ViewerBody(TWork_CExtraCG* w) {
    DrawPicture(w, w->imageA, w->variantA, 255);
    if (w->imageOpacity > 0) DrawPicture(w, w->imageB, w->variantB, static_cast<WORD>(w->imageOpacity));
    DrawBar(w);
}
void PictureBody(TWork_CExtraCG* w) { DrawPicture(w, w->imageA, w->variantA, 255); }

constexpr TaskProc DrawListStep = DrawStep<ListBody>;
constexpr TaskProc DrawListWithImageStep = DrawStep<ListWithImageBody>;
constexpr TaskProc DrawViewerStep = DrawStep<ViewerBody>;
constexpr TaskProc DrawPictureStep = DrawStep<PictureBody>;

// ---- the viewer ----

StepResult ListInput(CTaskInfo* task);
StepResult ViewerInput(CTaskInfo* task);

// Loads into the imageA slot and changes the variant, opacity and scroll only after both the load
// and the texture update have succeeded. Picture numbers start at 1 and 0 means none, while
// LoadBgImage is given the number less 1, the same shift as for the seen flags.
HRESULT LoadVariant(TWork_CExtraCG* w, const SExtraCGVariant* v, DWORD opacity) {
    if (!v || v->cgNumber == 0) return E_INVALIDARG;
    HRESULT hr = LoadBgImage(&w->viewerSystem[w->imageA], v->cgNumber - 1, false, nullptr, nullptr, nullptr);
    if (SUCCEEDED(hr)) hr = w->viewerVideo[w->imageA]->UpdateFromSurface(true);
    if (FAILED(hr)) return hr;
    // Kind 1 starts at the bottom of the tall picture and scrolls up to its top; kind 2 starts at
    // the top and scrolls down. A one-screen picture leaves the scroll values alone, as
    // DrawPicture does not use them for it.
    if (v->kind == 1) {
        w->scrollBegin = -600;
        w->scrollEnd = 0;
        w->scrollOffset = -600.0f;
    } else if (v->kind == 2) {
        w->scrollBegin = 0;
        w->scrollEnd = -600;
        w->scrollOffset = 0.0f;
    }
    w->variantA = v;
    w->imageOpacity = opacity;
    // Started last, so the time spent loading is not taken off the fade.
    RestartViewerFade(w);
    return S_OK;
}

StepResult CloseFade(CTaskInfo* task) {
    TWork_CExtraCG* w = WorkOf(task);
    if (!w) return kStepError;
    bool done = false;
    w->imageOpacity = 255 - FadeUp(w, &done);
    if (!done) return kStepDone;
    // The focus still names a viewer item, whose number means nothing to the list, so it is
    // cleared before ListInput takes over.
    w->focused = 0;
    w->hoveredSlot = 0;
    SetTaskDrawProc(task, DrawListStep, nullptr);
    SetTaskProc(task, ListInput, nullptr);
    return kStepDone;
}

void CloseViewer(CTaskInfo* task, TWork_CExtraCG* w) {
    // The viewer leaves imageOpacity at 0, so it is raised before the list-with-image step is
    // installed; otherwise a frame could show the bare list before the fade.
    w->imageOpacity = 255;
    RestartViewerFade(w);
    RequestVoice(0, 0, 0, false, 0);
    SetTaskDrawProc(task, DrawListWithImageStep, nullptr);
    SetTaskProc(task, CloseFade, nullptr);
}

StepResult OpenFade(CTaskInfo* task) {
    TWork_CExtraCG* w = WorkOf(task);
    if (!w) return kStepError;
    bool done = false;
    w->imageOpacity = FadeUp(w, &done);
    if (!done) return kStepDone;
    // The voice waits until the picture is fully shown; a voiceId of 0 or less means the entry has
    // none.
    if (w->entry && w->entry->voiceId > 0) PlayVoiceById(static_cast<DWORD>(w->entry->voiceId));
    // The field changes meaning with the draw step: in ViewerBody it is the opacity of imageB.
    // Left at 255, that slot, which may hold a picture of an entry opened earlier, would cover the
    // new one.
    w->imageOpacity = 0;
    w->focused = 0;
    w->hoveredVariant = -1;
    std::fill(std::begin(w->buttonStates), std::end(w->buttonStates), 1);
    SetTaskDrawProc(task, DrawViewerStep, nullptr);
    SetTaskProc(task, ViewerInput, nullptr);
    return kStepDone;
}

// The entry must have a seen variant, which ListCallback checks first, because FirstSeenVariant's
// -1 would be used as an index here. Only the address is kept, so the entry must stay in place
// while the viewer is open; it belongs to the lists of GetExtraCGInfo, not to the page span.
void OpenViewer(CTaskInfo* task, TWork_CExtraCG* w, const SExtraCGEntry& entry) {
    w->entry = &entry;
    w->currentVariant = FirstSeenVariant(entry);
    w->hoveredVariant = -1;
    if (FAILED(LoadVariant(w, &entry.variants[static_cast<std::size_t>(w->currentVariant)], 0))) {
        Trace(TQ_HERE, kLogError, "error");
        SetTaskProc(task, ExtraCommon_ErrorStep, nullptr);
        return;
    }
    SetTaskDrawProc(task, DrawListWithImageStep, nullptr);
    SetTaskProc(task, OpenFade, nullptr);
}

// Counts down where OpenFade counts up, because imageOpacity now fades the old picture out.
// ViewerInput stays off until the end, so a second change cannot start halfway.
StepResult ChangeFade(CTaskInfo* task) {
    TWork_CExtraCG* w = WorkOf(task);
    if (!w) return kStepError;
    bool done = false;
    w->imageOpacity = 255 - FadeUp(w, &done);
    if (done) SetTaskProc(task, ViewerInput, nullptr);
    return kStepDone;
}

void ChangeVariant(CTaskInfo* task, TWork_CExtraCG* w, LONG index) {
    // The shown picture moves to imageB and keeps its texture, and the new one is loaded into the
    // other slot, so the two textures take turns. The variants must be swapped with the slots, or
    // DrawPicture would unpack the old texture by the wrong kind.
    std::swap(w->imageA, w->imageB);
    std::swap(w->variantA, w->variantB);
    w->currentVariant = index;
    if (FAILED(LoadVariant(w, &w->entry->variants[static_cast<std::size_t>(index)], 255))) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(w->focused),
              static_cast<int>(w->focused));
        SetTaskProc(task, ExtraCommon_ErrorStep, nullptr);
        return;
    }
    SetTaskProc(task, ChangeFade, nullptr);
}

// Linear between the two ends: for kind 2, from 0 to -600 in 4000 ms, 1000 ms gives an offset of
// -150. The clamp makes the last value exactly scrollEnd. Clicks and keys are not handled until
// then, because ViewerInput is put back only at the end.
StepResult Scroll(CTaskInfo* task) {
    TWork_CExtraCG* w = WorkOf(task);
    if (!w) return kStepError;
    const DWORD e = std::min(Now() - w->scrollStart, w->scrollDuration);
    w->scrollOffset = static_cast<float>(e) * static_cast<float>(w->scrollEnd - w->scrollBegin) /
                          static_cast<float>(w->scrollDuration) +
                      static_cast<float>(w->scrollBegin);
    if (e >= w->scrollDuration) SetTaskProc(task, ViewerInput, nullptr);
    return kStepDone;
}

// While scrollPending is set, a click on a tall picture scrolls it and clears the flag; the
// following click moves on to the next seen variant. A picture of kind 0 moves on at once. If no
// other variant is seen, the same one is loaded again, which puts a tall picture back at its
// starting end.
void ScreenClick(CTaskInfo* task, TWork_CExtraCG* w) {
    if (w->scrollPending && w->variantA && w->variantA->kind != 0) {
        w->scrollPending = 0;
        w->scrollStart = Now();
        w->scrollDuration = kScrollMs;
        SetTaskProc(task, Scroll, nullptr);
        return;
    }
    w->scrollPending = 1;
    ChangeVariant(task, w, ExtraCgNextVariant(*w->entry, w->currentVariant, 1));
}

StepResult HideWait(CTaskInfo* task) {
    TWork_CExtraCG* w = WorkOf(task);
    if (!w) return kStepError;
    // Asks for the keys directly instead of through the focus code, so a press counts wherever the
    // pointer is.
    if (!MainInput().IsTrigger(kExtraKeyLeftButton | kExtraKeyRightButton | kExtraKeyDecide | kExtraKeyCancel))
        return kStepDone;
    w->buttonStates[kButtonHide] = 1;
    SetTaskDrawProc(task, DrawViewerStep, nullptr);
    SetTaskProc(task, ViewerInput, nullptr);
    return kStepDone;
}

// The viewer's item rectangle; false for the whole screen and unknown items.
bool ViewerBox(const TWork_CExtraCG* w, FocusItemId item, SBox* box) {
    // These boxes repeat the places DrawBar draws at, and both start from BarLeft; a change in one
    // must be made in the other.
    const LONG left = BarLeft(w);
    switch (FocusGroup(item)) {
    case kGroupPrevious: *box = {left + 13, 562, 20, 22}; return true;
    case kGroupNext: *box = {left + 33, 562, 20, 22}; return true;
    case kGroupDots: *box = {left + 53 + 20 * (static_cast<LONG>(FocusIndex(item)) - 1), 563, 20, 19}; return true;
    case kGroupHide: *box = {721, 562, 18, 22}; return true;
    case kGroupClose: *box = {744, 562, 33, 22}; return true;
    default: return false;
    }
}

int ButtonOf(DWORD group) {
    switch (group) {
    case kGroupPrevious: return kButtonPrevious;
    case kGroupNext: return kButtonNext;
    case kGroupHide: return kButtonHide;
    case kGroupClose: return kButtonClose;
    default: return -1;
    }
}

// Arrows walk one closed line: previous, next, the dots, hide, close and round again. With 3
// variants, forward from dot 3 reaches hide and backward from hide reaches dot 3. Group keys treat
// the dots as one stop and enter at the current variant's dot. For a focused item, the last
// alternative in each case serves the previous-group key.
FocusItemId ViewerKeyMove(const TWork_CExtraCG* w, FocusItemId item, DWORD key) {
    const DWORD n = w->entry ? static_cast<DWORD>(w->entry->variants.size()) : 0;
    const FocusItemId previous = MakeFocusItem(kGroupPrevious, 1), next = MakeFocusItem(kGroupNext, 1),
                      hide = MakeFocusItem(kGroupHide, 1), close = MakeFocusItem(kGroupClose, 1),
                      currentDot = MakeFocusItem(kGroupDots, static_cast<DWORD>(w->currentVariant) + 1);
    const bool backward = key == kExtraKeyUp || key == kExtraKeyLeft;
    const bool forward = key == kExtraKeyDown || key == kExtraKeyRight;
    const bool nextGroup = key == kExtraKeyNextGroup;
    switch (FocusGroup(item)) {
    case 0:
        if (key == kExtraKeyUp) return previous;
        if (key == kExtraKeyDown) return next;
        if (key == kExtraKeyLeft || key == kExtraKeyRight) return currentDot;
        return hide;
    case kGroupPrevious: return backward ? close : forward ? next : nextGroup ? currentDot : close;
    case kGroupNext:
        return backward ? previous : forward ? MakeFocusItem(kGroupDots, 1) : nextGroup ? currentDot : previous;
    case kGroupDots: {
        const DWORD d = FocusIndex(item);
        if (backward) return d <= 1 ? next : MakeFocusItem(kGroupDots, d - 1);
        if (forward) return d >= n ? hide : MakeFocusItem(kGroupDots, d + 1);
        return nextGroup ? hide : next;
    }
    case kGroupHide: return backward ? MakeFocusItem(kGroupDots, n) : forward || nextGroup ? close : currentDot;
    case kGroupClose: return backward ? hide : forward || nextGroup ? previous : hide;
    default: return 0;
    }
}

int ViewerCallback(int op, FocusItemId item, const FocusOwner* owner) {
    TWork_CExtraCG* w = WorkOf(owner->task);
    if (!w || !w->entry) return 0;
    const DWORD group = FocusGroup(item), index = FocusIndex(item);
    const SFocusGroup tree[6] = {
        {kGroupPrevious, 1}, {kGroupNext, 1},  {kGroupDots, static_cast<DWORD>(w->entry->variants.size())},
        {kGroupHide, 1},     {kGroupClose, 1}, {kGroupScreen, kFocusLeafGroup}};
    // Pointer mode and cancel are answered here, and the shared code is asked only in the default
    // case, the reverse of ListCallback: cancel in the viewer closes the picture and returns to
    // the list.
    switch (op) {
    case kFocusPointerMode: return g_PointerMode || GetScenarioFrameInput().wheel != 0 ? 1 : 0;
    case kFocusCancelGiven: return MainInput().IsTrigger(kExtraKeyCancel | kExtraKeyRightButton) ? 1 : 0;
    case kFocusCancel:
        RequestSystemSe(2);
        CloseViewer(owner->task, w);
        return 0;
    case kFocusGained:
        RequestSystemSe(0);
        if (ButtonOf(group) >= 0) w->buttonStates[ButtonOf(group)] = 2;
        if (group == kGroupDots) w->hoveredVariant = static_cast<LONG>(index) - 1;
        return 0;
    case kFocusLost:
        if (ButtonOf(group) >= 0) w->buttonStates[ButtonOf(group)] = 1;
        if (group == kGroupDots) w->hoveredVariant = -1;
        return 0;
    case kFocusActivate:
        switch (group) {
        case kGroupPrevious:
        case kGroupNext:
            RequestSystemSe(1);
            ChangeVariant(owner->task, w,
                          ExtraCgNextVariant(*w->entry, w->currentVariant, group == kGroupNext ? 1 : -1));
            return 0;
        case kGroupDots:
            if (index >= 1 && index <= w->entry->variants.size() &&
                IsExtraCgSeen(w->entry->variants[index - 1].cgNumber)) {
                RequestSystemSe(1);
                ChangeVariant(owner->task, w, static_cast<LONG>(index) - 1);
            }
            return 0;
        case kGroupHide:
            SetTaskDrawProc(owner->task, DrawPictureStep, nullptr);
            SetTaskProc(owner->task, HideWait, nullptr);
            return 0;
        case kGroupClose:
            RequestSystemSe(1);
            CloseViewer(owner->task, w);
            return 0;
        case kGroupScreen:
            RequestSystemSe(1);
            ScreenClick(owner->task, w);
            return 0;
        default: return 0;
        }
    case kFocusFirstItem:
    case kFocusMoveItem: {
        const DWORD key = ExtraRepeatedMoveKey();
        return key ? static_cast<int>(ViewerKeyMove(w, op == kFocusFirstItem ? 0 : item, key)) : 0;
    }
    case kFocusHasHitArea: return index != 0 || group == kGroupScreen ? 1 : 0;
    case kFocusPointerIn: {
        SBox b{};
        if (group == kGroupScreen) return 1;
        return ViewerBox(w, item, &b) && ExtraPointerIn(b.x, b.y, b.w, b.h) ? 1 : 0;
    }
    case kFocusFirstChild: return static_cast<int>(FocusTreeFirstChild(tree, item));
    case kFocusNextSibling: return static_cast<int>(FocusTreeNextSibling(tree, item));
    default: return ExtraCommonFocusAnswer(op) > 0 ? 1 : 0;
    }
}

StepResult ViewerInput(CTaskInfo* task) { return ExtraFocusStep<TWork_CExtraCG, ViewerCallback>(task); }

// ---- the list ----

LONG Wrap(LONG v, LONG count) { return count <= 0 ? 1 : (v - 1 + count) % count + 1; }

// Group keys go round thumbnails, pages, tabs and groups, one way or the other. Arrows stay inside
// a group and wrap: with 3 pages, left from page 1 gives (0 - 1 + 3) % 3 + 1 = 3. A result of 0
// means no move.
FocusItemId ListKeyMove(const TWork_CExtraCG* w, FocusItemId item, DWORD key) {
    const DWORD group = FocusGroup(item), index = FocusIndex(item);
    const LONG pages = std::max<LONG>(1, static_cast<LONG>(PageCountOf(w)));
    const LONG groups = static_cast<LONG>(GroupCount());
    const bool nextGroup = key == kExtraKeyNextGroup, previousGroup = key == kExtraKeyPrevGroup;
    const bool left = key == kExtraKeyLeft, right = key == kExtraKeyRight, up = key == kExtraKeyUp,
               down = key == kExtraKeyDown;
    const FocusItemId thumb1 = MakeFocusItem(kGroupThumbs, 1), tab1 = MakeFocusItem(kGroupTabs, 1);
    switch (group) {
    case 0: return nextGroup || previousGroup ? tab1 : thumb1;
    case kGroupThumbs: {
        if (nextGroup) return MakeFocusItem(kGroupPages, w->currentPage);
        if (previousGroup) return MakeFocusItem(kGroupGroups, w->currentGroup);
        const EGridMove move = up ? EGridMove::Up : down ? EGridMove::Down : left ? EGridMove::Left : EGridMove::Right;
        const LONG last = static_cast<LONG>(w->PageEntries().size()) - 1;
        const LONG to =
            ExtraCgGridMove(move, static_cast<LONG>(index) - 1, last, static_cast<LONG>(Header().pageColumns));
        return to < 0 ? 0 : MakeFocusItem(kGroupThumbs, static_cast<DWORD>(to) + 1);
    }
    case kGroupPages:
        if (nextGroup) return tab1;
        if (previousGroup) return thumb1;
        if (left || right)
            return MakeFocusItem(kGroupPages,
                                 static_cast<DWORD>(Wrap(static_cast<LONG>(index) + (left ? -1 : 1), pages)));
        return 0;
    case kGroupGroups:
        if (nextGroup) return thumb1;
        if (previousGroup) return tab1;
        if (up || down)
            return MakeFocusItem(kGroupGroups,
                                 static_cast<DWORD>(Wrap(static_cast<LONG>(index) + (up ? -1 : 1), groups)));
        return 0;
    case kGroupTabs:
        if (nextGroup) return MakeFocusItem(kGroupGroups, 1);
        if (previousGroup) return MakeFocusItem(kGroupPages, 1);
        if (left || right)
            return MakeFocusItem(kGroupTabs,
                                 static_cast<DWORD>(StepExtraTab(static_cast<LONG>(index), left ? -1 : 1, kExtraCg)));
        return 0;
    default: return 0;
    }
}

int ListCallback(int op, FocusItemId item, const FocusOwner* owner) {
    TWork_CExtraCG* w = WorkOf(owner->task);
    if (!w) return 0;
    const DWORD group = FocusGroup(item), index = FocusIndex(item);
    // Read anew on each call, so the tree follows a change of group or page without being rebuilt
    // elsewhere.
    const auto entries = w->PageEntries();
    const DWORD pages = PageCountOf(w);
    // Page buttons are items only when there are pages to choose.
    const SFocusGroup treeSpan[4] = {{kGroupThumbs, static_cast<DWORD>(entries.size())},
                                     {kGroupPages, pages > 1 ? pages : 0},
                                     {kGroupGroups, GroupCount()},
                                     {kGroupTabs, 4}};
    if (const int common = ExtraCommonFocusAnswer(op); common >= 0) return common;
    switch (op) {
    case kFocusGained:
        RequestSystemSe(0);
        if (group == kGroupThumbs) w->hoveredSlot = index;
        if (group == kGroupPages) w->hoveredPageButton = index;
        if (group == kGroupGroups) w->hoveredGroup = index;
        if (group == kGroupTabs) w->nextMode = static_cast<LONG>(index);
        return 0;
    case kFocusLost:
        if (group == kGroupThumbs) w->hoveredSlot = 0;
        if (group == kGroupPages) w->hoveredPageButton = 0;
        if (group == kGroupGroups) w->hoveredGroup = 0;
        if (group == kGroupTabs) w->nextMode = 0;
        return 0;
    case kFocusActivate:
        if (group == kGroupThumbs) {
            if (index >= 1 && index <= entries.size() && FirstSeenVariant(entries[index - 1]) >= 0) {
                RequestSystemSe(1);
                OpenViewer(owner->task, w, entries[index - 1]);
            }
        } else if (group == kGroupPages) {
            RequestSystemSe(1);
            w->currentPage = std::max<DWORD>(1, w->hoveredPageButton);
        } else if (group == kGroupGroups) {
            RequestSystemSe(1);
            if (w->hoveredGroup >= 1 && w->hoveredGroup <= GroupCount()) w->currentGroup = w->hoveredGroup;
            // The new group may have fewer pages, and a page past its end would show no
            // thumbnails.
            w->currentPage = 1;
        } else if (group == kGroupTabs) {
            RequestSystemSe(1);
            SetTaskProc(owner->task, ExtraCommon_LeaveStep, nullptr);
        }
        return 0;
    case kFocusWheelOver: {
        if (pages <= 1) return 0;
        const LONG wheel = GetScenarioFrameInput().wheel;
        // A turn towards the user (a negative delta) is the next page.
        w->currentPage = static_cast<DWORD>(
            Wrap(static_cast<LONG>(w->currentPage) + (wheel < 0 ? 1 : -1), static_cast<LONG>(pages)));
        w->hoveredPageButton = w->currentPage;
        return 1;
    }
    case kFocusFirstItem:
    case kFocusMoveItem: {
        const DWORD key = ExtraRepeatedMoveKey();
        return key ? static_cast<int>(ListKeyMove(w, op == kFocusFirstItem ? 0 : item, key)) : 0;
    }
    case kFocusSkipItem: return item == MakeFocusItem(kGroupTabs, kExtraCg) ? 1 : 0;
    case kFocusHasHitArea: return index != 0 ? 1 : 0;
    case kFocusPointerIn: {
        const CInputPlus& input = MainInput();
        switch (group) {
        case kGroupThumbs: {
            const POINT at = SlotPosition(index - 1);
            return ExtraPointerIn(at.x, at.y, static_cast<LONG>(Header().thumbWidth),
                                  static_cast<LONG>(Header().thumbHeight))
                       ? 1
                       : 0;
        }
        case kGroupPages:
            return ExtraPointerIn(kPageButtonX + 22 * (static_cast<LONG>(index) - 1), kPageButtonY, kPageButtonWidth,
                                  kPageButtonHeight)
                       ? 1
                       : 0;
        case kGroupGroups:
            return HitGroupButton(input.GetMouseX(), input.GetMouseY(), static_cast<int>(index) - 1) ? 1 : 0;
        default: return ExtraPointerOnTab(static_cast<int>(index) - 1) ? 1 : 0;
        }
    }
    case kFocusFirstChild: return static_cast<int>(FocusTreeFirstChild(treeSpan, item));
    case kFocusNextSibling: return static_cast<int>(FocusTreeNextSibling(treeSpan, item));
    default: return 0;
    }
}

StepResult ListInput(CTaskInfo* task) { return ExtraFocusStep<TWork_CExtraCG, ListCallback>(task); }

// ---- loading ----

StepResult WaitLoads(CTaskInfo* task) {
    TWork_CExtraCG* w = WorkOf(task);
    if (!w) return kStepError;
    if (!ExtraCommon_LoadsFinished(w)) return kStepDone;
    try {
        ExtraCommon_TakeAtlases(w, kFile);
        // Sheets are images 1 onwards of the file, in loader slots from 10, which is why Load
        // queues one image more than there are sheets.
        for (DWORD i = 0; i < Header().sheetCount; ++i)
            w->sheets[i] = GetLoadedTextureOrThrow(static_cast<int>(10 + i), w->loader.get(), kFile, i + 1);
    } catch (int code) {
        return ExtraCommon_MissingImage(code);
    }
    for (int i = 0; i < 2; ++i) {
        // Each viewer slot is a surface that LoadBgImage fills and a texture attached to it,
        // refreshed by UpdateFromSurface. Both slots are made before input starts, so a change of
        // picture only refills them. The error codes are 0 and 1 for the first slot, 2 and 3 for
        // the second.
        if (FAILED(w->viewerSystem[i].Create(&g_Graphics, 1024, D3DFMT_A8R8G8B8)))
            return ExtraCommon_MissingImage(2 * i);
        if (FAILED(g_Graphics.CreateVTexture(&w->viewerVideo[i], 1024, 1, D3DFMT_A8R8G8B8, false, "ExtraCG")) ||
            FAILED(w->viewerVideo[i]->AttachSurface(&w->viewerSystem[i])))
            return ExtraCommon_MissingImage(2 * i + 1);
    }
    if (FAILED(ExtraCommon_Enter(task, ListInput))) return ExtraCommon_Fail(TQ_HERE);
    return kStepDone;
}

StepResult Load(CTaskInfo* task) {
    TWork_CExtraCG* w = WorkOf(task);
    if (!w) return kStepError;
    if (FAILED(ExtraCommon_QueueImages(w, kFile, 1 + Header().sheetCount))) return ExtraCommon_Fail(TQ_HERE);
    SetTaskProc(task, WaitLoads, nullptr);
    return kStepDone;
}

}  // namespace

// Number 0 means no picture and is tested first, because taking 1 from it would wrap to a huge
// flag index. Number 1 uses flag 0.
bool IsExtraCgSeen(std::uint32_t cgNumber) { return cgNumber != 0 && GlobalSave_IsSceneFlagSet(cgNumber - 1); }

int FirstSeenVariant(const SExtraCGEntry& entry) {
    for (std::size_t i = 0; i < entry.variants.size(); ++i)
        if (IsExtraCgSeen(entry.variants[i].cgNumber)) return static_cast<int>(i);
    return -1;
}

DWORD ExtraCgPerPage(const SExtraCGHeader& h) { return h.pageColumns * h.pageRows; }

// Rounds up: 13 entries at 12 to a page give (13 + 11) / 12 = 2 pages, no entries give 0. A page
// size of 0 gives 0 pages instead of a division by zero.
DWORD ExtraCgPageCount(const SExtraCGHeader& h, std::size_t entries) {
    const DWORD per = ExtraCgPerPage(h);
    return per ? static_cast<DWORD>((entries + per - 1) / per) : 0;
}

// Here a is the current cell, c the last one and b the number of columns; -1 means an invalid
// position. Moves wrap within the row or column, and a short last row is allowed for. With 4
// columns and last cell 9, left from 8 gives 9, right from 9 gives 8, right from 7 gives 4, down
// from 6 gives 2.
LONG ExtraCgGridMove(EGridMove move, LONG a, LONG c, LONG b) {
    if (c < 0 || b <= 0 || a < 0 || a > c) return -1;
    switch (move) {
    case EGridMove::Left: return a % b != 0 ? a - 1 : std::min(c, a + b - 1);
    case EGridMove::Right:
        if (a + 1 > c) return a - a % b;
        return (a + 1) % b != 0 ? a + 1 : a + 1 - b;
    case EGridMove::Down: return a + b <= c ? a + b : a % b;
    case EGridMove::Up: {
        if (a >= b) return a - b;
        // Wraps from the first row to the lowest row that has this column. With 4 columns and last
        // cell 9, cell 2 gives 8 + 2 = 10, past the end, so one row less: 6; cell 1 gives 9.
        const LONG below = c / b * b + a % b;
        return below > c ? below - b : below;
    }
    }
    return -1;
}

// Searches in the direction of step, round the ends, for a seen variant. With 4 variants of which
// 0 and 2 are seen, going forward from 2 passes 3 and gives 0. Adding n keeps the sum from going
// negative when step is -1. The current index must be valid, because the search stops when it
// meets it again.
LONG ExtraCgNextVariant(const SExtraCGEntry& entry, LONG current, int step) {
    const LONG n = static_cast<LONG>(entry.variants.size());
    if (n == 0 || step == 0) return current;
    LONG i = current;
    do {
        i = (i + step + n) % n;
        if (IsExtraCgSeen(entry.variants[static_cast<std::size_t>(i)].cgNumber)) return i;
    } while (i != current);
    return current;
}

const SExtraCGGroup* TWork_CExtraCG::Group() const {
    const auto& groups = GetExtraCGInfo().groups;
    return currentGroup >= 1 && currentGroup <= groups.size() ? &groups[currentGroup - 1] : nullptr;
}

// Pages count from 1. On page 2 with 12 to a page and 15 entries, first is 12 and the span holds
// the last 3. The span looks into the group's own storage, so nothing is copied and references
// into it stay good after the span is gone.
std::span<const SExtraCGEntry> TWork_CExtraCG::PageEntries() const {
    const SExtraCGGroup* g = Group();
    const DWORD per = ExtraCgPerPage(GetExtraCGInfo().header);
    if (!g || per == 0) return {};
    const std::size_t first = static_cast<std::size_t>(currentPage - 1) * per;
    if (first >= g->entries.size()) return {};
    return std::span<const SExtraCGEntry>(g->entries)
        .subspan(first, std::min<std::size_t>(per, g->entries.size() - first));
}

TWork_CExtraCG::~TWork_CExtraCG() {
    for (CVTexture*& t : viewerVideo)
        if (t) {
            // The texture is still tied to its surface, so it is detached and deleted before the
            // surfaces are released below.
            t->DetachSurface();
            g_Graphics.DeleteVTexture(t);
            t = nullptr;
        }
    for (CSTexture& s : viewerSystem) s.Release();
}

void DrawGroupButtons(CVTexture* atlas, LONG hovered, LONG current) {
    for (LONG g = 1; g <= 5; ++g) {
        // Hovered wins over current. The sources stand 66 apart, the buttons on screen 72, so
        // group 3 is cut from y 735 and drawn at y 209.
        const LONG state = g == hovered ? 2 : g == current ? 3 : 1;
        DrawExtraPart(atlas,
                      state == 1   ? 1
                      : state == 2 ? 184
                                   : 367,
                      603 + 66 * (g - 1), kGroupButton.w, kGroupButton.h, static_cast<float>(kGroupButton.x),
                      static_cast<float>(kGroupButton.y + 72 * (g - 1)));
    }
}

// Takes a 0-based index, while DrawGroupButtons counts from 1; both cover the same five buttons
// with the same spacing.
bool HitGroupButton(LONG x, LONG y, int index) {
    if (index < 0 || index > 4) return false;
    return HitTestScaledPoint(g_ScreenViewport, x, y, kGroupButton.x, kGroupButton.y + 72 * index, kGroupButton.w,
                              kGroupButton.h);
}

HRESULT CreateExtraCGTask(CTaskInfo** ownerSlot, CTaskInfo* extrasTask, LONG fadeIn) {
    return CreateExtraSubScreen<TWork_CExtraCG>(ownerSlot, extrasTask, fadeIn, Load, DrawListStep);
}
