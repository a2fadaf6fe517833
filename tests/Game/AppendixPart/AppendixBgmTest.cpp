// The appendix bar and the music room on the sample's pictures and music, under a stand-in hub.
#include "tests/Game/AppendixPart/AppendixWorld.h"

#include "Game/AppendixPart/AppendixBgm.h"
#include "Game/AppendixPart/ExtraCommon.h"

namespace {

using namespace appendixtest;
using GsUIF::CItem;

class AppendixBar : public World {
protected:
    // Nothing is passed on to the bar here, so in these tests the bar sees only the events that a
    // test hands to it directly.
    static int Proc(CItem* item, int event, void* data, void* param) {
        return GsUIF::DefaultItemProc(item, event, data, param);
    }
    // Sends one notification for the item with this id and returns the system sound it asked for,
    // or -1 for none. The sound still pending from before is played first, since it would
    // otherwise be taken for this event's. The result starts at -1 to show that the bar really
    // sets it to 0.
    int Notify(CAppendixCommonItems& bar, CItem* root, WORD id, DWORD code) {
        GsUIF::SNotify n{code, root->FindChild(id), nullptr, 0, 0};
        int result = -1;
        PlayPendingSystemSe();
        EXPECT_TRUE(bar.EventProc(&g_UIControl, GsUIF::kEventNotify, &n, root, &result));
        EXPECT_EQ(result, 0);
        return PendingSystemSe();
    }
};

TEST_F(AppendixBar, TheTabsLeadToTheTwoOtherScreensInAscendingOrder) {
    // A screen's own number is left out of its row: screen 1 has tabs to 0 and 2.
    const int targets[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int screen = 0; screen < 3; ++screen) {
        CItem* root = nullptr;
        int work = 0;
        ASSERT_EQ(AppendixAddRootItem(&g_UIControl, &root, Proc, &work), S_OK);
        EXPECT_EQ(root->GetId(), kAppendixRootId);
        EXPECT_TRUE(root->IsDisabled());
        EXPECT_EQ(root->GetWidth(), 800);
        {
            // The inner block ends the bar while the root still exists, so its destructor can
            // remove its items and the child count can be checked afterwards.
            CAppendixCommonItems bar;
            ASSERT_EQ(bar.Setup(&g_UIControl, &res_, screen, root), S_OK);
            EXPECT_EQ(bar.TargetOf(0), targets[screen][0]);
            EXPECT_EQ(bar.TargetOf(1), targets[screen][1]);
            const CItem* back = root->FindChild(0);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->GetX(), 301);
            EXPECT_EQ(back->GetY(), 525);
            EXPECT_EQ(root->FindChild(1)->GetX(), 72);
            EXPECT_EQ(root->FindChild(2)->GetX(), 184);
            // The row wraps: tab 1's left and tab 2's right neighbour is the back button.
            EXPECT_EQ(root->FindChild(1)->GetLink(2), 0u);
            EXPECT_EQ(root->FindChild(2)->GetLink(3), 0u);
            // Link 0 is up and link 1 is down. Without pages the back button's up link goes
            // straight to item 9. Once there are pages, the first bar item changes from 1 to 3,
            // and the back button's up link leads there instead, while down goes to item 6.
            bar.SetLinks(9, 6);
            EXPECT_EQ(bar.FirstBarItem(), 1);
            EXPECT_EQ(back->GetLink(0), 9u);
            bar.SetPageCount(2);
            bar.SetLinks(9, 6);
            EXPECT_EQ(bar.FirstBarItem(), 3);
            EXPECT_EQ(back->GetLink(0), 3u);
            EXPECT_EQ(back->GetLink(1), 6u);
            // With a count of 2 the valid pages are 0 and 1. A refused number leaves the current
            // page as it was.
            EXPECT_EQ(bar.SetPage(1), S_OK);
            EXPECT_EQ(bar.SetPage(2), E_INVALIDARG);
            EXPECT_EQ(bar.GetPage(), 1);
        }
        // The bar's end removed its items.
        EXPECT_EQ(root->GetChildCount(), 0u);
        g_UIControl.RemoveItem(root);
    }
}

TEST_F(AppendixBar, RefusesNullArgumentsAndScreensAboveTwo) {
    CItem* root = nullptr;
    int work = 0;
    EXPECT_EQ(AppendixAddRootItem(&g_UIControl, nullptr, Proc, &work), E_INVALIDARG);
    EXPECT_EQ(AppendixAddRootItem(nullptr, &root, Proc, &work), E_INVALIDARG);
    ASSERT_EQ(AppendixAddRootItem(&g_UIControl, &root, Proc, &work), S_OK);
    CAppendixCommonItems bar;
    EXPECT_EQ(bar.Setup(&g_UIControl, &res_, 3, root), E_INVALIDARG);
    EXPECT_EQ(bar.Setup(&g_UIControl, nullptr, 0, root), E_INVALIDARG);
    EXPECT_EQ(bar.Setup(&g_UIControl, &res_, 0, nullptr), E_INVALIDARG);
    // All the refused calls leave the bar without a screen, which reads as 4, a value outside the
    // valid 0 to 2.
    EXPECT_EQ(bar.GetScreen(), 4);
    g_UIControl.RemoveItem(root);
}

TEST_F(AppendixBar, EventsSetTheItemStateTheMouseFlagAndThePendingSelection) {
    CItem* root = nullptr;
    int work = 0;
    ASSERT_EQ(AppendixAddRootItem(&g_UIControl, &root, Proc, &work), S_OK);
    CAppendixCommonItems bar;
    ASSERT_EQ(bar.Setup(&g_UIControl, &res_, 1, root), S_OK);
    // Taking the focus asks for sound 0 by pointer and by key alike, and only the mouse flag
    // differs. Pressing and leaving are silent, and none of these events makes a selection.
    EXPECT_EQ(Notify(bar, root, 2, GsUIF::kNotifyFocusByPointer), 0);
    EXPECT_EQ(bar.Entry(2).state, kAppendixFocused);
    EXPECT_EQ(res_.byMouse, 1);
    EXPECT_EQ(Notify(bar, root, 2, GsUIF::kNotifyPressed), -1);
    EXPECT_EQ(bar.Entry(2).state, kAppendixPressed);
    EXPECT_EQ(Notify(bar, root, 2, GsUIF::kNotifyPointerLeft), -1);
    EXPECT_EQ(bar.Entry(2).state, kAppendixNormal);
    EXPECT_EQ(Notify(bar, root, 1, GsUIF::kNotifyFocusByKey), 0);
    EXPECT_EQ(res_.byMouse, 0);
    EXPECT_EQ(bar.TakePendingSelection(), -1);
    // Decided: back gives 0, a tab its screen + 1 (tab 2 of the replay list leads to the music room).
    const std::pair<WORD, int> decided[] = {{0, 0}, {1, 1}, {2, 3}};
    // Screen 1 has the targets 0 and 2, so its tabs give 1 and 3; the added 1 keeps 0 free for the
    // back button. Taking the selection empties it, hence -1 the second time.
    for (auto [id, pending] : decided) {
        EXPECT_EQ(Notify(bar, root, id, GsUIF::kNotifyConfirmed), 1) << id;
        EXPECT_EQ(bar.Entry(id).state, kAppendixFocused);
        EXPECT_EQ(bar.TakePendingSelection(), pending) << id;
        EXPECT_EQ(bar.TakePendingSelection(), -1);
    }
    // Not the bar's: another event, an item of the screen, an item of another parent.
    GsUIF::SItemDesc d{};
    // This item sits under the same root as the bar's own, so sharing the parent is not enough for
    // the bar to accept an event.
    d.id = 6;
    d.width = d.height = 10;
    CItem* own = g_UIControl.CreateItem(root, "Button", &d, nullptr);
    int result = 0;
    GsUIF::SNotify n{GsUIF::kNotifyConfirmed, own, nullptr, 0, 0};
    EXPECT_FALSE(bar.EventProc(&g_UIControl, GsUIF::kEventNotify, &n, root, &result));
    n.item = root->FindChild(0);
    EXPECT_FALSE(bar.EventProc(&g_UIControl, GsUIF::kEventFocusGained, &n, root, &result));
    EXPECT_FALSE(bar.EventProc(&g_UIControl, GsUIF::kEventNotify, &n, own, &result));
    // The bar outlives the root in this scope, so it is released by hand first. Otherwise its
    // destructor would run after the root had been removed.
    bar.Release();
    g_UIControl.RemoveItem(root);
}

// ---- the music room ----

class AppendixBgmRoom : public World {
protected:
    void SetUp() override {
        World::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the room is built on a world that is not complete.
        if (HasFatalFailure()) return;
        ASSERT_EQ(CreateAppendixBgmTask(&screen_, hub_, &res_), S_OK);
        // State 5 is the one in which the room takes input.
        ASSERT_TRUE(Open(5));
        room_ = Screen<CTWork_AppendixBgm>();
        ASSERT_TRUE(room_);
    }
    // A point inside button i of the grid of two columns, 386 apart, and rows 60 apart. Button 13
    // is in the right column of row 6: x = 32 + 386 + 100 = 518, y = 64 + 360 + 19 = 443.
    POINT ButtonAt(int i) const { return {32 + 386 * (i % 2) + 100, 64 + 60 * (i / 2) + 19}; }
    // Clicks track button i and runs frames until the room takes input again.
    bool Choose(int i) {
        const POINT p = ButtonAt(i);
        return ClickAt(p.x, p.y) && Open(5, 60);
    }
    CTWork_AppendixBgm* room_ = nullptr;
};

TEST_F(AppendixBgmRoom, OpensOnPageZeroWithTheFocusOnTheFirstTrack) {
    EXPECT_EQ(room_->buttonCount, 14);
    // On page 0 the track is the button's index plus one.
    EXPECT_EQ(room_->buttons[13].track, 14);
    EXPECT_EQ(room_->buttons[13].item->GetX(), 32 + 386);
    EXPECT_EQ(room_->buttons[13].item->GetY(), 64 + 60 * 6);
    EXPECT_EQ(room_->buttons[3].title.left, 351);
    EXPECT_EQ(room_->buttons[3].title.top, 741);
    ASSERT_TRUE(g_UIControl.GetFocusItem());
    EXPECT_EQ(g_UIControl.GetFocusItem()->GetId(), 6);
    // Grid links: up from the top row to the bar's tab, down from the bottom row to the first bar item (3: pages).
    EXPECT_EQ(room_->buttons[0].item->GetLink(0), 1u);
    EXPECT_EQ(room_->buttons[12].item->GetLink(1), 3u);
    // Button ids start at 6, so button 1, at the right end of its row, leads back to button 0 on
    // its left.
    EXPECT_EQ(room_->buttons[1].item->GetLink(3), 6u);
    EXPECT_EQ(room_->bar.Entry(0).item->GetLink(0), 3u);
}

TEST_F(AppendixBgmRoom, ChoosingATrackStopsTheOthersAndPlaysItLoopedChoosingItAgainPlaysOnlySoundZero) {
    // Another track is started first, so that choosing one has something to stop.
    ASSERT_TRUE(PlayBgmTrack(20, 1) == S_OK);
    ASSERT_TRUE(Frames(3));
    ASSERT_TRUE(IsBgmChannelPlaying(20));
    const POINT p2 = ButtonAt(2);
    ASSERT_TRUE(ClickAt(p2.x, p2.y));
    // The change of track runs in state 6, and the room returns to state 5 when it is done.
    EXPECT_EQ(room_->GetState(), 6);
    ASSERT_TRUE(Open(5, 20));
    EXPECT_FALSE(IsBgmChannelPlaying(20));
    EXPECT_TRUE(IsBgmChannelPlaying(3));
    EXPECT_EQ(room_->chosenTrack, 3);
    ASSERT_TRUE(Frames(2));
    SavePng("AppendixBgm.png");
    // Again: the focus is already there, only sound 0; nothing stops, the state stays.
    const POINT p = ButtonAt(2);
    // The click is taken apart into moving, pressing and releasing, because the sound belongs to
    // the release and has to be read around that step alone. The frame after it must ask for no
    // further sound.
    ASSERT_TRUE(Step(16, {}, p.x, p.y));
    ASSERT_TRUE(Step(16, {VK_LBUTTON}, p.x, p.y));
    EXPECT_EQ(SoundOf([&] { return Step(16, {}, p.x, p.y); }), 0);  // the click
    EXPECT_EQ(SoundOf([&] { return Step(16, {}, p.x, p.y); }), -1);
    EXPECT_EQ(room_->GetState(), 5);
    EXPECT_FALSE(room_->focus.IsLocked());
    EXPECT_TRUE(IsBgmChannelPlaying(3));
}

TEST_F(AppendixBgmRoom, PageTwosNinthButtonPlaysTheEighthsTrackAndCountsAsPlaying) {
    EXPECT_EQ(SoundOf([&] { return Press(VK_PRIOR); }), -1);  // no page before the first
    EXPECT_EQ(room_->page, 0);
    // After each page key the test waits for state 5 again before it sends the next one.
    ASSERT_TRUE(Press(VK_NEXT) && Open(5) && Press(VK_NEXT) && Open(5));
    EXPECT_EQ(room_->page, 2);
    EXPECT_EQ(room_->bar.GetPage(), 2);
    EXPECT_EQ(room_->buttonCount, 9);
    EXPECT_EQ(SoundOf([&] { return Press(VK_NEXT); }), -1);  // nor after the last
    EXPECT_EQ(room_->page, 2);
    // Button 7 of page 2 plays 2 * 14 + 7 + 1 = 36. Button 8 carries the same track, so clicking
    // it afterwards counts as choosing the playing one: sound 0 and no change of state.
    ASSERT_TRUE(Choose(7));
    EXPECT_TRUE(IsBgmChannelPlaying(36));
    const POINT p = ButtonAt(8);
    ASSERT_TRUE(Step(16, {}, p.x, p.y));
    EXPECT_EQ(SoundOf([&] { return Step(16, {VK_LBUTTON}, p.x, p.y) && Step(16, {}, p.x, p.y); }), 0);
    EXPECT_EQ(room_->GetState(), 5);
}

TEST_F(AppendixBgmRoom, CancelClosesThroughTheHubsFadeUnlessFastForwardIsHeld) {
    for (bool fast : {false, true}) {
        if (fast) {
            // The first pass has closed its room, so the second needs a new one. The old task is
            // ended before screen_ is used again.
            ResetTask(screen_);
            HubMessages().clear();
            ASSERT_EQ(CreateAppendixBgmTask(&screen_, hub_, &res_), S_OK);
            ASSERT_TRUE(Open(5));
            room_ = Screen<CTWork_AppendixBgm>();
        }
        HubMessages().clear();
        // Shift serves as a held key without effect, so both passes go through the same steps and
        // differ only in the key.
        const UINT held = fast ? VK_CONTROL : VK_SHIFT;
        EXPECT_EQ(SoundOf([&] { return Step(16, {VK_ESCAPE, held}) && Step(16, {held}); }), 2) << fast;
        EXPECT_EQ(room_->result, kAppendixLeave);
        ASSERT_TRUE(Step(16, {held}));
        EXPECT_EQ(room_->GetState(), 0);
        // Normally the hub is asked for a fade before it gets the selection. With Control held the
        // selection is sent alone.
        const std::vector<DWORD> expected =
            fast ? std::vector<DWORD>{kAppendixMsgSelect} : std::vector<DWORD>{kAppendixMsgFade, kAppendixMsgSelect};
        EXPECT_EQ(Codes(), expected) << fast;
        ASSERT_FALSE(HubMessages().empty());
        EXPECT_EQ(HubMessages().back().argument, kAppendixLeave);
        EXPECT_EQ(HubMessages().back().sender, screen_);
    }
}

TEST_F(AppendixBgmRoom, ATabSendsItsScreenAndTheOpeningWaitsForTheHubsFade) {
    // The tab's left edge is at 72 and the bar's row at 525; the offsets move the click inside the
    // tab.
    ASSERT_TRUE(ClickAt(72 + 50, 525 + 15));  // tab 1 of the music room: the CG list
    ASSERT_TRUE(Frames(3));
    ASSERT_FALSE(HubMessages().empty());
    EXPECT_EQ(HubMessages().back().code, kAppendixMsgSelect);
    EXPECT_EQ(HubMessages().back().argument, kAppendixCg);
    // A new room while the hub's fade runs stays closed.
    ResetTask(screen_);
    // The flag is set before the room is created, so the room finds the fade already running. It
    // then stays in state 4 with its root disabled, and once the flag is cleared it opens within
    // two frames.
    HubFadeBusy() = 1;
    ASSERT_EQ(CreateAppendixBgmTask(&screen_, hub_, &res_), S_OK);
    ASSERT_FALSE(Open(5, 10));
    EXPECT_EQ(Screen<CTWork_AppendixBgm>()->GetState(), 4);
    EXPECT_TRUE(Screen<CTWork_AppendixBgm>()->root->IsDisabled());
    HubFadeBusy() = 0;
    EXPECT_TRUE(Open(5, 2));
}

}  // namespace
