#include "tests/Game/AppendixPart/ExtrasWorld.h"

#include "Common/SaveControl/GlobalSave.h"

namespace {

using namespace extrastest;

class Extras : public World {};

// The tab row's middle points (tabs 1..4).
constexpr POINT kTabAt[5] = {{0, 0}, {221, 571}, {340, 571}, {459, 571}, {578, 571}};

TEST_F(Extras, TheTitlesChoicesOpenTheirModes) {
    const std::pair<DWORD, LONG> cases[] = {
        {kTitleCgGallery, kExtraCg}, {kTitleRecollection, kExtraMemory}, {kTitleMusicRoom, kExtraBgm}};
    WriteCgList({});
    for (const auto& [choice, mode] : cases) {
        auto* title = dynamic_cast<CTWork_TitlePart*>(
            AttachTaskWork(root_, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_TitlePart>()));
        ASSERT_TRUE(title);
        CTaskInfo* screen = CreateTask(TQ_HERE, &title->titleTask, "");
        SetTaskProc(screen, EmptyTaskStep, nullptr);
        RegisterTask(root_, screen);
        STaskResultBlock block{screen, choice, 0};
        TitlePart_OnMessage(root_, kTaskMsgResult, reinterpret_cast<LPARAM>(&block));
        ASSERT_TRUE(Frames(2));
        ASSERT_TRUE(Extra()) << choice;
        EXPECT_EQ(Extra()->mode, mode) << choice;
        EXPECT_EQ(GetAppPhase(), 3u);
        // Leave through tab 4: black, the music stopped, the title part next.
        ASSERT_TRUE(WaitForInput());
        ASSERT_TRUE(ClickAt(kTabAt[4].x, kTabAt[4].y));
        ASSERT_TRUE(Frames(40));
        EXPECT_FALSE(PartWork()) << choice;
        EXPECT_EQ(root_->GetMoveProc(), TitleMarker);
        EXPECT_EQ(GetAppPhase(), 0u);
        EXPECT_FALSE(SubScreen());
    }
}

TEST_F(Extras, TheFirstScreenFadesInFromBlackIn400msWithoutTheOverlay) {
    WriteCgList({});
    SetTaskProc(root_, AppendixPart_EnterBgm, nullptr);
    for (int i = 0; i < 3000 && !(SubScreen() && IsTaskVisible(SubScreen())); ++i) {
        ASSERT_TRUE(Step(0));
        Sleep(1);
    }
    auto* bgm = Sub<TWork_CExtraBGM>();
    ASSERT_TRUE(bgm);
    ASSERT_TRUE(bgm->fadeTask);
    auto* fade = dynamic_cast<CTWrok_Fade*>(bgm->fadeTask->GetWork());
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration, 400u);
    ASSERT_TRUE(Step(16));
    EXPECT_LT(ScreenAt(20, 20) & 0xFF0000, 0x080000u);  // nearly black at the start
    ASSERT_TRUE(Frames(25));                            // past 400 ms
    EXPECT_EQ(ScreenAt(20, 20), CodeOf(kBgmPic, 21, 21));
    EXPECT_FALSE(bgm->fadeTask);
    EXPECT_FALSE(IsTaskVisible(ExtrasTask()));  // the overlay ran hidden
    EXPECT_EQ(Extra()->overlayOpacity, 0u);
}

TEST_F(Extras, SwitchingTheGalleryToTheMusicRoomCrossFadesTheFrozenGallery) {
    WriteCgList({});
    ASSERT_TRUE(EnterExtras(kExtraCg));
    ASSERT_EQ(ScreenAt(700, 20), CodeOf(kCgAtlasPic, 701, 21));
    ASSERT_TRUE(HoverAt(kTabAt[3].x, kTabAt[3].y));
    ASSERT_TRUE(Step(16, {VK_LBUTTON}, kTabAt[3].x, kTabAt[3].y));
    // Frames until the music room has entered and the overlay fade has begun.
    int frames = 0;
    for (; frames < 3000 && !(Extra()->overlayDuration && IsTaskVisible(ExtrasTask()) && Sub<TWork_CExtraBGM>() &&
                              IsTaskVisible(SubScreen()));
         ++frames) {
        ASSERT_TRUE(Step(0, {}, kTabAt[3].x, kTabAt[3].y));
        Sleep(1);
    }
    auto* bgm = Sub<TWork_CExtraBGM>();
    ASSERT_TRUE(bgm);
    EXPECT_FALSE(bgm->fadeTask);  // no black on a switch
    EXPECT_EQ(Extra()->overlayDuration, 800u);
    EXPECT_EQ(Extra()->mode, kExtraBgm);
    ASSERT_TRUE(Step(0));
    EXPECT_EQ(ScreenAt(700, 20), CodeOf(kCgAtlasPic, 701, 21));  // the frozen gallery over it
    ASSERT_TRUE(Frames(4, 100));
    EXPECT_EQ(Extra()->overlayOpacity, 128u);
    ASSERT_TRUE(Frames(4, 100));
    EXPECT_EQ(Extra()->overlayOpacity, 0u);
    EXPECT_FALSE(IsTaskVisible(ExtrasTask()));
    ASSERT_TRUE(Step(16));
    EXPECT_EQ(ScreenAt(700, 20), CodeOf(kBgmPic, 701, 21));
    // The tab of the screen that is shown changes nothing.
    ASSERT_TRUE(ClickAt(kTabAt[3].x, kTabAt[3].y));
    EXPECT_EQ(Sub<TWork_CExtraBGM>(), bgm);
    EXPECT_FALSE(IsTaskVisible(ExtrasTask()));
}

// ---- the gallery ----

POINT SlotCentre(int slot) { return {262 + (slot % 4) * 124 + 55, 110 + (slot / 4) * 94 + 41}; }

TEST_F(Extras, ThirteenEntriesAtTwelveAPageHaveTwoPageButtonsTwelveHaveNone) {
    for (int count : {13, 12}) {
        WriteCgList(std::vector<SCgEntry>(static_cast<std::size_t>(count), SCgEntry{0, {{0, 3}}}));
        ASSERT_TRUE(EnterExtras(kExtraCg));
        auto* cg = Sub<TWork_CExtraCG>();
        ASSERT_TRUE(cg);
        ASSERT_TRUE(HoverAt(356 + 22 + 10, 503 + 15));  // page button 2
        EXPECT_EQ(cg->hoveredPageButton, count == 13 ? 2u : 0u) << count;
        EXPECT_EQ(ScreenAt(356 + 22 + 10, 503 + 15),
                  count == 13 ? CodeOf(kCgAtlasPic, 574 + 10, 899 + 15) : CodeOf(kCgAtlasPic, 1 + 388, 1 + 518))
            << count;
        // The wheel from anywhere turns the page only when there are two.
        ASSERT_TRUE(HoverAt(10, 10));
        SetScenarioFrameInput({0, 0, -1});
        ASSERT_TRUE(HoverAt(10, 10));
        SetScenarioFrameInput({});
        EXPECT_EQ(cg->currentPage, count == 13 ? 2u : 1u) << count;
        EXPECT_EQ(cg->PageEntries().size(), count == 13 ? 1u : 12u);
        SetTaskProc(root_, EmptyTaskStep, nullptr);
        ReleaseTaskWork(root_);
        ASSERT_TRUE(Frames(2));
    }
}

TEST_F(Extras, AnEntryWhoseOnlySeenVariantIsItsLastOpensOnIt) {
    WriteCgList({{0, {{0, 5}, {0, 6}}}, {0, {{0, 5}, {0, 6}, {0, 3}}}, {0, {{0, 0}}}});
    GlobalSave_SetSceneFlag(3 - 1);
    GlobalSave_SetSceneFlag(0xFFFFFFFF);  // what a CG number 0 would ask: out of the table
    ASSERT_TRUE(EnterExtras(kExtraCg));
    // The first and the third are placeholders; the number 0 never counts as seen.
    EXPECT_EQ(ScreenAt(SlotCentre(0).x, SlotCentre(0).y), CodeOf(kCgAtlasPic, 550 + 55, 603 + 41));
    EXPECT_EQ(ScreenAt(SlotCentre(2).x, SlotCentre(2).y), CodeOf(kCgAtlasPic, 550 + 55, 603 + 41));
    EXPECT_FALSE(IsExtraCgSeen(0));
    auto* cg = Sub<TWork_CExtraCG>();
    ASSERT_TRUE(ClickAt(SlotCentre(0).x, SlotCentre(0).y));
    EXPECT_FALSE(cg->entry);  // a closed entry does not open
    ASSERT_TRUE(ClickAt(SlotCentre(1).x, SlotCentre(1).y));
    ASSERT_TRUE(cg->entry);
    EXPECT_EQ(cg->currentVariant, 2);
    ASSERT_TRUE(Frames(30));
    EXPECT_EQ(ScreenAt(300, 300), CodeOf(kCgPic + 3, 300, 300));
    // Previous and next skip what is not seen: both stay on the one seen variant.
    EXPECT_EQ(ExtraCgNextVariant(*cg->entry, 2, -1), 2);
    EXPECT_EQ(ExtraCgNextVariant(*cg->entry, 2, 1), 2);
    // The right button closes the viewer back to the list.
    ASSERT_TRUE(Step(16, {VK_RBUTTON}, 300, 300));
    ASSERT_TRUE(Frames(30));
    EXPECT_EQ(ScreenAt(SlotCentre(0).x, SlotCentre(0).y), CodeOf(kCgAtlasPic, 550 + 55, 603 + 41));
}

TEST_F(Extras, AKindOneVariantShowsItsBottomHalfAndOneClickScrollsItToTheTopIn4s) {
    WriteCgList({{0, {{1, 1}, {0, 3}}}});
    GlobalSave_SetSceneFlag(0);
    GlobalSave_SetSceneFlag(2);
    ASSERT_TRUE(EnterExtras(kExtraCg));
    auto* cg = Sub<TWork_CExtraCG>();
    ASSERT_TRUE(ClickAt(SlotCentre(0).x, SlotCentre(0).y));
    ASSERT_TRUE(Frames(30));
    EXPECT_FLOAT_EQ(cg->scrollOffset, -600.0f);
    // The bottom half's left piece comes from (403, 1).
    EXPECT_EQ(ScreenAt(100, 100), CodeOf(kCgPic + 1, 403 + 100, 1 + 100));
    ASSERT_TRUE(ClickAt(300, 300));
    ASSERT_TRUE(Frames(19, 100));
    ASSERT_TRUE(Step(84));
    EXPECT_FLOAT_EQ(cg->scrollOffset, -300.0f);
    ASSERT_TRUE(Frames(20, 100));
    EXPECT_FLOAT_EQ(cg->scrollOffset, 0.0f);
    ASSERT_TRUE(Step(16));
    EXPECT_EQ(ScreenAt(100, 100), CodeOf(kCgPic + 1, 1 + 100, 1 + 100));  // the top half
    // The next click shows the next seen variant.
    ASSERT_TRUE(ClickAt(300, 300));
    ASSERT_TRUE(Frames(30));
    EXPECT_EQ(cg->currentVariant, 1);
    EXPECT_EQ(ScreenAt(100, 100), CodeOf(kCgPic + 3, 100, 100));
}

// ---- the recollection and the music room ----

TEST_F(Extras, WithNothingUnlockedAllSixScenesAreLockedAndDoNothing) {
    WriteCgList({});
    ASSERT_TRUE(EnterExtras(kExtraMemory));
    for (DWORD s = 1; s <= kExtraMemorySceneCount; ++s) {
        const SExtraMemoryScene& scene = GetExtraMemoryScene(s);
        EXPECT_EQ(ScreenAt(scene.screenX + 80, scene.screenY + 60), CodeOf(kMemoryPic, 163 + 80, 847 + 60)) << s;
    }
    auto* memory = Sub<TWork_CExtraMemory>();
    const SExtraMemoryScene& first = GetExtraMemoryScene(1);
    ASSERT_TRUE(ClickAt(first.screenX + 80, first.screenY + 60));
    EXPECT_EQ(memory->hoveredScene, 1u);  // hovered all the same
    ASSERT_TRUE(Frames(5));
    EXPECT_FALSE(memory->adventureTask);
    EXPECT_TRUE(IsTaskVisible(SubScreen()));
    // Unlocked, the scene shows its picture.
    GlobalSave_SetFlag2(0);
    ASSERT_TRUE(HoverAt(5, 5));
    EXPECT_EQ(memory->hoveredScene, 0u);
    EXPECT_EQ(ScreenAt(first.screenX + 80, first.screenY + 60), CodeOf(kMemoryPic, 1 + 80, 603 + 60));
}

TEST_F(Extras, PageTwoRowThreePlaysTrack23AndMakesItTheCurrentMusic) {
    WriteCgList({});
    ASSERT_TRUE(EnterExtras(kExtraBgm));
    EXPECT_EQ(Extra()->currentBgm, static_cast<LONG>(GetConfigTitleMusic()));
    auto* bgm = Sub<TWork_CExtraBGM>();
    ASSERT_TRUE(ClickAt(375 + 25, 495 + 14));
    EXPECT_EQ(bgm->page, 1u);
    EXPECT_EQ(bgm->buttonState, 2u);  // pressed until the pointer leaves
    const SExtraBgmRow& row = GetExtraBgmRow(1, 3);
    ASSERT_TRUE(ClickAt(row.x + 100, row.y + 12));
    ASSERT_TRUE(Frames(3));
    EXPECT_EQ(bgm->buttonState, 0u);
    EXPECT_EQ(Extra()->currentBgm, 23);
    EXPECT_EQ(GetExtraCurrentBgm(ExtrasTask()), 23);
}

TEST_F(Extras, TheMusicRoomsKeysMoveAlongTheRowsAndOnToThePageButton) {
    WriteCgList({});
    ASSERT_TRUE(EnterExtras(kExtraBgm));
    auto* bgm = Sub<TWork_CExtraBGM>();
    g_PointerMode = false;
    ASSERT_TRUE(Press(VK_DOWN));  // nothing focused: row 1
    EXPECT_EQ(bgm->hoveredRow, 1u);
    ASSERT_TRUE(Press(VK_UP));  // up from row 1 wraps in its column to row 10
    EXPECT_EQ(bgm->hoveredRow, 10u);
    ASSERT_TRUE(Press(VK_RIGHT));
    EXPECT_EQ(bgm->hoveredRow, 20u);
    ASSERT_TRUE(Press(VK_TAB));  // the next group: the page button
    EXPECT_EQ(bgm->hoveredRow, 0u);
    EXPECT_EQ(bgm->buttonState, 1u);
    ASSERT_TRUE(Press(VK_RETURN));
    EXPECT_EQ(bgm->page, 1u);
    ASSERT_TRUE(Press(VK_TAB));  // then the tabs: tab 1
    EXPECT_EQ(Extra()->mode, kExtraBgm);
    EXPECT_EQ(bgm->nextMode, 1);
    ASSERT_TRUE(Press(VK_LEFT));  // left from tab 1 wraps to 4; right from 2 skips this screen's tab 3
    EXPECT_EQ(bgm->nextMode, 4);
    ASSERT_TRUE(Press(VK_RIGHT));
    ASSERT_TRUE(Press(VK_RIGHT));
    EXPECT_EQ(bgm->nextMode, 2);
    ASSERT_TRUE(Press(VK_RIGHT));
    EXPECT_EQ(bgm->nextMode, 4);
}

TEST(ExtraBgmRows, PlacesNumbersAndNavigation) {
    const SExtraBgmRow& r1 = GetExtraBgmRow(0, 1);
    EXPECT_EQ(r1.x, 107);
    EXPECT_EQ(r1.y, 83);
    EXPECT_EQ(GetExtraBgmRow(0, 11).x, 415);
    EXPECT_EQ(GetExtraBgmRow(0, 20).y, 83 + 40 * 9);
    EXPECT_EQ(GetExtraBgmRow(0, 20).numberY, 1 + 20 * 19);
    EXPECT_EQ(GetExtraBgmRow(1, 11).numberX, 827);  // track 31
    EXPECT_EQ(GetExtraBgmRow(1, 11).numberY, 1);
    EXPECT_EQ(GetExtraBgmRow(1, 16).titleWidth, 187);
    EXPECT_EQ(GetExtraBgmRow(1, 1).titleX, 190);
    EXPECT_EQ(ExtraBgmTrackOf(1, 3), 23);
    // From page 1, row 8, left and right stay; down from 10 to 1; up from 11 to 16.
    EXPECT_EQ(GetExtraBgmRow(1, 8).left, 8);
    EXPECT_EQ(GetExtraBgmRow(1, 8).right, 8);
    EXPECT_EQ(GetExtraBgmRow(1, 10).down, 1);
    EXPECT_EQ(GetExtraBgmRow(1, 11).up, 16);
    EXPECT_EQ(GetExtraBgmRow(0, 3).right, 13);
    EXPECT_EQ(GetExtraBgmRow(0, 13).left, 3);
}

TEST(ExtraCgGrid, MovesWithinTheThumbnailPage) {
    struct Case {
        EGridMove move;
        LONG from, last, to;
    } cases[] = {
        {EGridMove::Left, 4, 11, 7},  {EGridMove::Left, 5, 11, 4},   {EGridMove::Left, 4, 5, 5},
        {EGridMove::Right, 3, 11, 0}, {EGridMove::Right, 5, 5, 4},   {EGridMove::Right, 1, 11, 2},
        {EGridMove::Down, 9, 11, 1},  {EGridMove::Down, 1, 11, 5},   {EGridMove::Up, 1, 11, 9},
        {EGridMove::Up, 3, 9, 7},     {EGridMove::Up, 2, 9, 6},      {EGridMove::Up, 1, 9, 9},
        {EGridMove::Up, 0, 0, 0},     {EGridMove::Right, 0, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtraCgGridMove(c.move, c.from, c.last, 4), c.to)
            << static_cast<int>(c.move) << " from " << c.from << " last " << c.last;
    SExtraCGHeader h;
    h.pageColumns = 4;
    h.pageRows = 3;
    EXPECT_EQ(ExtraCgPageCount(h, 13), 2u);
    EXPECT_EQ(ExtraCgPageCount(h, 12), 1u);
    EXPECT_EQ(ExtraCgPageCount(h, 0), 0u);
}

// ---- focus tracking, on a fake screen of two groups of two items ----

struct FakeScreen {
    FocusItemId hit = 0;  // the item under the pointer
    bool pointer = true, decide = false, wheel = false, wheelUsed = false;
    FocusItemId first = 0, move = 0;
    std::vector<std::pair<int, FocusItemId>> calls;
};
FakeScreen* g_Fake = nullptr;

int FakeCallback(int op, FocusItemId item, const FocusOwner*) {
    FakeScreen& f = *g_Fake;
    static constexpr SFocusGroup tree[2] = {{1, 2}, {2, 2}};
    switch (op) {
    case kFocusPointerMode: return f.pointer;
    case kFocusDecideGiven: return f.decide;
    case kFocusWheelTurned: return f.wheel;
    case kFocusWheelOver: return f.wheelUsed;
    case kFocusFirstItem: return static_cast<int>(f.first);
    case kFocusMoveItem: return static_cast<int>(f.move);
    case kFocusHasHitArea: return FocusIndex(item) != 0;
    case kFocusPointerIn: return item == f.hit;
    case kFocusFirstChild: return static_cast<int>(FocusTreeFirstChild(tree, item));
    case kFocusNextSibling: return static_cast<int>(FocusTreeNextSibling(tree, item));
    case kFocusActivate:
    case kFocusLost:
    case kFocusGained: f.calls.push_back({op, item}); return 0;
    default: return 0;
    }
}

TEST(FocusTree, PointerKeysAndWheel) {
    FakeScreen f;
    g_Fake = &f;
    const FocusOwner owner{nullptr, FakeCallback};
    const FocusItemId a = MakeFocusItem(1, 2), b = MakeFocusItem(2, 1);
    FocusItemId focused = 0;
    f.hit = a;
    UpdateFocusTree(owner, &focused);
    EXPECT_EQ(focused, a);
    // The pointer leaves: the focus goes in the same frame.
    f.calls.clear();
    f.hit = 0;
    UpdateFocusTree(owner, &focused);
    EXPECT_EQ(focused, 0u);
    EXPECT_EQ(f.calls, (std::vector<std::pair<int, FocusItemId>>{{kFocusLost, a}}));
    // Onto b and decided there: lost, gained, then activated.
    f.hit = b;
    f.decide = true;
    f.calls.clear();
    UpdateFocusTree(owner, &focused);
    EXPECT_EQ(f.calls, (std::vector<std::pair<int, FocusItemId>>{{kFocusGained, b}, {kFocusActivate, b}}));
    f.decide = false;
    // A wheel turn that b uses drops the focus until the next frame.
    f.wheel = f.wheelUsed = true;
    UpdateFocusTree(owner, &focused);
    EXPECT_EQ(focused, 0u);
    f.wheel = f.wheelUsed = false;
    UpdateFocusTree(owner, &focused);
    EXPECT_EQ(focused, b);
    // Keys: with nothing focused operation 5 chooses, and an answer 0 of operation 6 keeps the focus.
    f.pointer = false;
    focused = 0;
    f.first = a;
    UpdateFocusTree(owner, &focused);
    EXPECT_EQ(focused, a);
    f.move = 0;
    UpdateFocusTree(owner, &focused);
    EXPECT_EQ(focused, a);
    f.move = b;
    UpdateFocusTree(owner, &focused);
    EXPECT_EQ(focused, b);
    g_Fake = nullptr;
}

}  // namespace
