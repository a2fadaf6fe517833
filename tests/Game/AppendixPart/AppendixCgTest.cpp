// The appendix CG list and viewer, and the hub over them, on the sample's pictures.
#include "tests/Game/AppendixPart/AppendixWorld.h"

#include "Common/SaveControl/GlobalSave.h"
#include "Game/AppendixPart/Appendix.h"
#include "Game/AppendixPart/AppendixCg.h"

namespace {

using namespace appendixtest;

// Copies the numbers to the front of the slots; the slots after them keep the entry's defaults.
// std::copy checks no bound, so a list may hold at most the twenty numbers an entry has room for.
SAppendixCgEntry MakeEntry(int type, std::initializer_list<DWORD> cgs) {
    SAppendixCgEntry e;
    e.type = type;
    std::copy(cgs.begin(), cgs.end(), e.cgs.begin());
    return e;
}

// The counts are tested without a task or a screen. A zero slot ends the numbers, so {4, 0, 5} has
// one picture although 5 follows. With all twenty slots filled there is no zero, and the count has
// to stop at the array's end. Type 1 takes two numbers for each picture, which turns the twenty
// into ten.
TEST(AppendixCgData, PicturesPartsAndTheTwentySlotsWithoutAnEnd) {
    SAppendixCgEntry full;
    for (DWORD& cg : full.cgs) cg = 3;
    EXPECT_EQ(AppendixCgNumberCount(full), 20);
    EXPECT_EQ(AppendixCgPictureCount(full), 20);
    full.type = 1;
    EXPECT_EQ(AppendixCgPictureCount(full), 10);
    EXPECT_EQ(AppendixCgParts(MakeEntry(2, {4, 5})), 2);
    EXPECT_EQ(AppendixCgPictureCount(MakeEntry(0, {4, 0, 5})), 1);
    GlobalSave_Reset();
    // Type 1, so CG 3 and CG 4 are the two parts of picture 0. The first scene flag means unlocked
    // and the second one means seen.
    const SAppendixCgEntry tall = MakeEntry(1, {3, 4});
    GlobalSave_SetSceneFlag(3);
    EXPECT_FALSE(AppendixCgPictureUnlocked(tall, 0));  // both parts are needed
    GlobalSave_SetSceneFlag(4);
    EXPECT_TRUE(AppendixCgPictureUnlocked(tall, 0));
    EXPECT_TRUE(AppendixCgPictureNew(tall, 0));
    GlobalSave_SetSceneFlag2(3);
    EXPECT_TRUE(AppendixCgPictureNew(tall, 0));  // one unlocked part not yet seen
    GlobalSave_SetSceneFlag2(4);
    EXPECT_FALSE(AppendixCgPictureNew(tall, 0));
    GlobalSave_Reset();
}

// Starts with CG 3, 4 and 5 unlocked and only CG 5 seen. The expected new marks and locked entries
// in the tests below follow from these flags.
class AppendixCgList : public World {
protected:
    void SetUp() override {
        World::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be checked here before going on.
        if (HasFatalFailure()) return;
        for (DWORD cg : {3u, 4u, 5u}) GlobalSave_SetSceneFlag(cg);
        GlobalSave_SetSceneFlag2(5);
    }
    bool OpenList() {
        // The task goes into screen_, because Screen and Open look there and the base TearDown
        // resets it. State 5 is the one in which the list takes input.
        if (CreateAppendixCgTask(&screen_, hub_, &res_) != S_OK) return false;
        list_ = Screen<CTWork_AppendixCg>();
        return list_ && Open(5);
    }
    // A point inside thumbnail j of a grid four wide, with steps of 132 and 102 pixels. For j = 5,
    // column 1 and row 1, it is (450, 259).
    POINT ThumbAt(int j) const { return {258 + 132 * (j % 4) + 60, 111 + 102 * (j / 4) + 46}; }
    // Null while no viewer is open. It reads list_, so OpenList must have succeeded first.
    CTWork_AppendixCgViewer* Viewer() const {
        return list_->viewerTask ? dynamic_cast<CTWork_AppendixCgViewer*>(list_->viewerTask->GetWork()) : nullptr;
    }
    CTWork_AppendixCg* list_ = nullptr;
};

TEST_F(AppendixCgList, ThreeTabsTheFirstPageAndAnEntryWithoutAnUnlockedPictureOpensNothing) {
    ASSERT_TRUE(OpenList());
    EXPECT_EQ(list_->tabCount, 3);
    EXPECT_EQ(list_->thumbCount, 4);
    // The three tabs have the ids 6 to 8, so the thumbnails start at 9.
    EXPECT_EQ(list_->FirstThumbId(), 9);
    EXPECT_EQ(list_->pageCount, 2);
    EXPECT_EQ(list_->bar.GetPageCount(), 2);
    EXPECT_EQ(g_UIControl.GetFocusItem()->GetId(), 6);  // the first tab
    EXPECT_TRUE(list_->thumbs[0].available);
    EXPECT_TRUE(list_->thumbs[0].isNew);
    EXPECT_TRUE(list_->thumbs[2].available);
    EXPECT_FALSE(list_->thumbs[3].available);  // CG 1 is locked
    // Links: the outer columns lead to the current tab, the tabs to the thumbnails.
    EXPECT_EQ(list_->thumbs[0].item->GetLink(2), 6u);
    EXPECT_EQ(list_->thumbs[0].item->GetLink(0), 1u);
    // Left from a tab wraps round to the end of a thumbnail row: 12 is 9 + 3, the fourth
    // thumbnail.
    EXPECT_EQ(list_->tabs[1].item->GetLink(2), 12u);
    EXPECT_EQ(list_->tabs[2].item->GetLink(1), 3u);  // the bar's first item with pages
    ASSERT_TRUE(Frames(1));
    SavePng("AppendixCg.png");
    const POINT locked = ThumbAt(3);
    // Step clears the keys after its frame, so the button counts as released in the next Step.
    // That release is the frame whose sound is read below.
    ASSERT_TRUE(Step(16, {}, locked.x, locked.y) && Step(16, {VK_LBUTTON}, locked.x, locked.y));
    EXPECT_EQ(SoundOf([&] { return Step(16, {}, locked.x, locked.y); }), 0);
    ASSERT_TRUE(Frames(3));
    EXPECT_EQ(list_->GetState(), 5);
    EXPECT_FALSE(list_->viewerTask);
    EXPECT_FALSE(list_->focus.IsLocked());
}

TEST_F(AppendixCgList, TheViewerShowsThePictureMarksItSeenAndTheNewMarkIsGoneAfter) {
    ASSERT_TRUE(OpenList());
    ASSERT_TRUE(list_->thumbs[1].isNew);
    ASSERT_TRUE(ClickAt(ThumbAt(1).x, ThumbAt(1).y));
    ASSERT_TRUE(Frames(3));
    ASSERT_TRUE(Viewer());
    CTWork_AppendixCgViewer* v = Viewer();
    // The list stays in state 10 while its viewer is open.
    EXPECT_EQ(list_->GetState(), 10);
    EXPECT_EQ(v->pictureCount, 2);
    EXPECT_TRUE(v->severalUnlocked);
    // Showing the picture is enough to mark it seen; no key has been pressed in the viewer yet.
    EXPECT_TRUE(GlobalSave_IsSceneFlag2Set(3));
    EXPECT_EQ(GetTaskDrawPriority(list_->viewerTask), GetTaskDrawPriority(screen_) + 10);
    ASSERT_TRUE(Frames(20));
    EXPECT_EQ(v->GetState(), 4);
    SavePng("AppendixCgViewer.png");
    // The next page key: the second picture (CG 4), seen too.
    EXPECT_EQ(SoundOf([&] { return Press(VK_NEXT); }), 1);
    ASSERT_TRUE(Frames(3));
    EXPECT_EQ(v->picture, 1);
    EXPECT_TRUE(GlobalSave_IsSceneFlag2Set(4));
    // Cancel leaves with sound 4; the list comes back with the entry no longer new.
    EXPECT_EQ(SoundOf([&] { return Press(VK_ESCAPE); }), 4);
    ASSERT_TRUE(Frames(30));
    EXPECT_FALSE(list_->viewerTask);
    EXPECT_EQ(list_->GetState(), 5);
    EXPECT_FALSE(list_->thumbs[1].isNew);
    EXPECT_FALSE(list_->root->IsDisabled());
}

TEST_F(AppendixCgList, WithOneUnlockedPicturePreviousAndNextDoNothing) {
    // Only CG 3 of the three numbers is unlocked, so the entry opens but has no other picture to
    // turn to. All three tables are the same, so the choice of table makes no difference.
    const SAppendixCgData table{{{0, {MakeEntry(0, {3, 1, 2})}}}};
    const SAppendixCgData tables[3] = {table, table, table};
    SetAppendixCgTables(tables);
    ASSERT_TRUE(OpenList());
    ASSERT_TRUE(ClickAt(ThumbAt(0).x, ThumbAt(0).y));
    ASSERT_TRUE(Frames(20));
    CTWork_AppendixCgViewer* v = Viewer();
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->severalUnlocked);
    EXPECT_TRUE(v->panel[1].disabled && v->panel[2].disabled);
    for (UINT key : {VK_NEXT, VK_PRIOR}) {
        ASSERT_TRUE(Press(key) && Frames(3));
        EXPECT_EQ(v->picture, 0);
        EXPECT_EQ(v->GetState(), 4);
    }
    // The tables are set outside the fixture, so they are emptied again here and do not stay for
    // later tests.
    SetAppendixCgTables({});
}

TEST_F(AppendixCgList, ATallPictureScrollsDownAndBackOnceByItself) {
    ASSERT_TRUE(OpenList());
    ASSERT_TRUE(ClickAt(ThumbAt(2).x, ThumbAt(2).y));
    ASSERT_TRUE(Frames(4));
    CTWork_AppendixCgViewer* v = Viewer();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->parts, 2);
    float lowest = 0;
    int frames = 0;
    // The viewer reaches state 4 when the scroll is over. The limit of 1000 steps keeps a scroll
    // that never ends from hanging the test.
    for (; frames < 1000 && v->GetState() != 4; ++frames) {
        ASSERT_TRUE(Step(50));
        lowest = std::min(lowest, v->y);
    }
    EXPECT_EQ(lowest, -600.0f);
    EXPECT_EQ(v->y, 0.0f);
    // 600 pixels at 100 a second take 6 seconds each way, 12 in all or about 240 steps of 50 ms.
    // The bound leaves a second of slack.
    EXPECT_GE(frames * 50, 11000);  // 600 pixels down and up at 100 a second
}

// ---- the hub ----

class AppendixHub : public AppendixCgList {
protected:
    CTWork_Appendix* Hub() const { return hubTask_ ? dynamic_cast<CTWork_Appendix*>(hubTask_->GetWork()) : nullptr; }
    CTaskInfo* hubTask_ = nullptr;
};

TEST_F(AppendixHub, ItsCreatorFailsWithoutTheCommonPicture) {
    char saved[sizeof g_DataFolder];
    std::strcpy(saved, g_DataFolder);
    // Points the data folder at a directory without the common picture. The folder is a global, so
    // the saved path is put back at the end.
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s\\", tqwin::ToWindowsPath(host_.string()).c_str());
    EXPECT_TRUE(FAILED(CreateAppendixTask(&hubTask_, hub_, kAppendixBgm)));
    EXPECT_FALSE(hubTask_);
    std::strcpy(g_DataFolder, saved);
}

TEST_F(AppendixHub, ACodeZeroFromATaskThatIsNotTheSubScreenIsIgnored) {
    ASSERT_EQ(CreateAppendixTask(&hubTask_, hub_, kAppendixBgm), S_OK);
    ASSERT_TRUE(Frames(2));
    ASSERT_TRUE(Hub());
    CTaskInfo* room = Hub()->subScreen;
    ASSERT_TRUE(room);
    STaskResultBlock stranger{hub_, kAppendixMsgSelect, kAppendixCg};
    // The answer is 0 for the ignored message and for the accepted one below, so only the
    // sub-screen and the move procedure tell them apart.
    EXPECT_EQ(hubTask_->SendMessage(kTaskMsgResult, reinterpret_cast<LPARAM>(&stranger)), 0);
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(Hub()->subScreen, room);
    EXPECT_EQ(hubTask_->GetMoveProc(), Appendix_Wait);
    // From the sub-screen it switches.
    STaskResultBlock own{room, kAppendixMsgSelect, kAppendixCg};
    EXPECT_EQ(hubTask_->SendMessage(kTaskMsgResult, reinterpret_cast<LPARAM>(&own)), 0);
    ASSERT_TRUE(Frames(2));
    ASSERT_TRUE(Hub()->subScreen);
    EXPECT_TRUE(dynamic_cast<CTWork_AppendixCg*>(Hub()->subScreen->GetWork()));
}

TEST_F(AppendixHub, WithUiAnimationOffCodeOneStartsNoFadeAndCodeTwoAnswersZero) {
    for (bool animation : {true, false}) {
        g_GameSystemInf.SetUiAnimation(animation);
        ASSERT_EQ(CreateAppendixTask(&hubTask_, hub_, kAppendixBgm), S_OK);
        ASSERT_TRUE(Frames(2));
        CTaskInfo* room = Hub()->subScreen;
        STaskResultBlock fade{room, kAppendixMsgFade, 0};
        EXPECT_EQ(hubTask_->SendMessage(kTaskMsgResult, reinterpret_cast<LPARAM>(&fade)), 0);
        // One expectation serves both passes: the transition task lives exactly when animation is
        // on, and the busy answer follows it.
        EXPECT_EQ(IsTaskAlive(Hub()->transition), animation);
        STaskResultBlock busy{room, kAppendixMsgFadeBusy, 0};
        EXPECT_EQ(hubTask_->SendMessage(kTaskMsgResult, reinterpret_cast<LPARAM>(&busy)), animation ? 1 : 0);
        // The frames after the kill let the hub go before the next pass creates another into the
        // same pointer.
        KillTask(hubTask_);
        ASSERT_TRUE(Frames(2));
    }
}

TEST_F(AppendixHub, TheMusicRoomsBackButtonLeavesAfterTheCrossFade) {
    ASSERT_EQ(CreateAppendixTask(&hubTask_, hub_, kAppendixBgm), S_OK);
    ASSERT_TRUE(Frames(40));
    ASSERT_TRUE(ClickAt(301 + 50, 525 + 15));
    ASSERT_TRUE(Frames(3));
    EXPECT_FALSE(IsTaskVisible(hubTask_));
    ASSERT_TRUE(Frames(40));
    // The hub has ended by itself, which also cleared the pointer it was created into.
    EXPECT_FALSE(hubTask_);
}

TEST_F(AppendixHub, ASelectionOfThreeIsLoggedAndEndsTheRun) {
    ASSERT_EQ(CreateAppendixTask(&hubTask_, hub_, kAppendixBgm), S_OK);
    ASSERT_TRUE(Frames(2));
    // 3 is not a screen the hub can switch to, so it raises the exit error.
    STaskResultBlock bad{Hub()->subScreen, kAppendixMsgSelect, 3};
    hubTask_->SendMessage(kTaskMsgResult, reinterpret_cast<LPARAM>(&bad));
    // The result is not asserted, because a frame may report failure once the exit error is set.
    Frames(2);
    EXPECT_TRUE(HasExitError());
    // The error is global and would otherwise carry over into the teardown and later tests.
    ClearExitError();
}

}  // namespace
