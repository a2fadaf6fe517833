// The title part and screen on a coded atlas: the opening's phases, its skip, the menu's pages with
// and without the extras item, the cursor's fades, the choice message after the black fade, quit,
// and a start without its pictures.
#include "tests/Game/TitlePart/TitleWorld.h"

#include "Common/Tasks/InitialSteps.h"

namespace {

using titletest::CodedAt;

// Adds nothing to World; it only gives these tests a suite name of their own.
class TitleScreen : public titletest::World {};

TEST_F(TitleScreen, TheOpeningRunsItsPhasesThenTheMenuFadesIn) {
    WriteTitle();
    ASSERT_TRUE(EnterUntilOpening());
    // Each duration is a multiple of 8, so every phase can end exactly on a frame: 368 ms is 46
    // frames and 384 ms is 48.
    EXPECT_TRUE(IsTaskVisible(TitleTask()));
    // Phase by phase in 8 ms frames: 1000, 2000, 368, 384, 1600, 400 ms.
    const DWORD durations[] = {1000, 2000, 368, 384, 1600, 400};
    for (DWORD phase = 1; phase <= 6; ++phase) {
        ASSERT_EQ(Title()->phase, phase);
        EXPECT_EQ(Title()->phaseDuration, durations[phase - 1]);
        const DWORD start = GetEffectClock();
        // Halfway through the 2000 ms, the opacity is 255 * 1000 / 2000 = 127.5, cut to 127.
        if (phase == 2) {
            ASSERT_TRUE(Frames(125, 8));  // 1000 ms into the rise
            EXPECT_FLOAT_EQ(Title()->rise, 50.0f);
            EXPECT_EQ(Title()->opacity, 127u);
        }
        while (Title()->phase == phase) ASSERT_TRUE(Step(8));
        // Together the two limits allow no frame too few or too many: the 368 ms phase may measure
        // 368 to 375 ms.
        EXPECT_GE(GetEffectClock() - start, durations[phase - 1]) << phase;
        EXPECT_LT(GetEffectClock() - start, durations[phase - 1] + 8) << phase;
    }
    EXPECT_EQ(Title()->phase, kTitlePhaseDone);
    EXPECT_TRUE(Title()->grow.IsFinished() && Title()->wipe.IsFinished());
    ASSERT_NE(Menu(), nullptr);
    // 60 frames are 960 ms, enough for the menu's fade in of 800 ms.
    ASSERT_TRUE(Frames(60, 16));
    EXPECT_EQ(Menu()->opacity, 255u);
    EXPECT_EQ(Menu()->stateFlags & 2, 2u);
    // The background from (1, 1), the subtitle and the panel's top-left corner, all opaque.
    auto s = Screen();
    // Each expected value names the atlas pixel that should show at that screen position. The
    // background's source starts at (1, 1), so screen (10, 590) shows atlas (11, 591).
    EXPECT_EQ(At(s, 10, 590), CodedAt(11, 591));
    EXPECT_EQ(At(s, 560, 240), CodedAt(427 + 11, 831 + 6));
    EXPECT_EQ(At(s, 300, 340), CodedAt(803 + 6, 458 + 7));
}

TEST_F(TitleScreen, TheKeySequencersAdvanceByTheirTables) {
    CTitleKeySequencer grow;
    grow.Set(kTitleGrowTable, 5);
    // A key still holds at its end time and the next one starts a millisecond later: 16 gives key
    // 0, 17 gives key 1. For the same reason the sequence is unfinished at 368 and finished at
    // 369.
    const std::pair<int, int> cases[] = {{0, 0}, {16, 0}, {17, 1}, {32, 1}, {33, 2}, {80, 2}, {81, 3}, {160, 3}, {161, 4}, {368, 4}};
    for (const auto& [t, key] : cases) {
        grow.AdvanceTo(t);
        EXPECT_EQ(grow.GetCurrent(), key) << t;
    }
    EXPECT_FALSE(grow.IsFinished());
    grow.AdvanceTo(369);
    EXPECT_TRUE(grow.IsFinished());
    EXPECT_EQ(grow.Key().width, 96);
    CTitleKeySequencer wipe;
    wipe.Set(kTitleWipeTable, 17);
    // A single call has to pass over all 17 keys, as a long frame would, and the last key stays
    // readable afterwards.
    wipe.AdvanceTo(300);
    EXPECT_TRUE(wipe.IsFinished()) << "the keys last 264 ms of the 384";
    EXPECT_EQ(wipe.Key().width, 619);
}

TEST_F(TitleScreen, AClickEndsTheOpeningAndIsNotAMenuChoice) {
    WriteTitle();
    ASSERT_TRUE(EnterUntilOpening());
    ASSERT_TRUE(Frames(10));
    // The button goes down during the opening and comes up when the menu already exists. Since the
    // menu decides on a release, this one must not count as a choice.
    ASSERT_TRUE(Step(16, {VK_LBUTTON}));
    EXPECT_EQ(Title()->phase, kTitlePhaseDone);
    ASSERT_NE(Menu(), nullptr);
    ASSERT_TRUE(Step(16));  // the release: the menu is only being made
    ASSERT_TRUE(Frames(60));
    EXPECT_EQ(Menu()->cursor, 0u);
    EXPECT_FALSE(Menu()->decided);
    EXPECT_EQ(Title()->afterFade, nullptr) << "no choice was taken";
}

TEST_F(TitleScreen, WithUiAnimationOffTheOpeningEndsInItsFirstFrameAndChoicesFadeFor50Ms) {
    WriteTitle();
    g_GameSystemInf.SetUiAnimation(false);
    ASSERT_TRUE(EnterUntilOpening());
    EXPECT_EQ(Title()->phase, kTitlePhaseDone);
    ASSERT_TRUE(Frames(2));
    ASSERT_TRUE(Frames(50));  // the menu still fades in over 800 ms
    EXPECT_EQ(Menu()->stateFlags & 2, 2u);
    ASSERT_TRUE(Press(VK_DOWN));
    ASSERT_TRUE(Press(VK_RETURN));
    EXPECT_TRUE(Menu()->decided) << Menu()->cursor;
    // Three frames are 48 ms, just short of the 50 ms fade, so the part must still be there.
    ASSERT_TRUE(Frames(3, 16));
    EXPECT_NE(Part(), nullptr) << "48 ms into the fade";
    // The fade's last 16 ms, then the post and the part's leave step: not 400 ms.
    int frames = 0;
    while (root_->GetMoveProc() != ResetForNewGame && frames < 30) {
        ASSERT_TRUE(Step(16));
        ++frames;
    }
    // A fade of 400 ms would need 25 frames in all, so this small limit tells the two lengths
    // apart.
    EXPECT_LE(frames, 4) << "after a fade of 50 ms";
    // The step that would start the new game is replaced before another frame can run it; the test
    // only checks that it was set.
    SetTaskProc(root_, EmptyTaskStep, nullptr);
}

// Main page while the game is not cleared: the keys skip item 3, the pointer cannot reach it, and
// it is not drawn.
TEST_F(TitleScreen, TheMainPageWithoutTheExtrasItem) {
    WriteTitle();
    ASSERT_TRUE(EnterUntilMenu());
    struct SCase {
        UINT key;
        DWORD from, to;
    };
    // Cursor 0 means that no item is selected. From there Up goes to the last item and Down to the
    // first, and wrapping goes straight between 4 and 1 without passing through 0.
    const SCase cases[] = {{VK_UP, 0, 4}, {VK_DOWN, 0, 1}, {VK_DOWN, 1, 2}, {VK_DOWN, 2, 4},
                           {VK_UP, 4, 2}, {VK_DOWN, 4, 1}, {VK_UP, 1, 4}};
    for (const SCase& c : cases) {
        // Setting the cursor directly keeps each case independent of the one before.
        Menu()->cursor = c.from;
        ASSERT_TRUE(Press(c.key));
        EXPECT_EQ(Menu()->cursor, c.to) << c.from << " " << c.key;
    }
    g_PointerMode = true;
    // The last key case left the cursor on item 4, so this also shows that pointing at the gap
    // clears the selection instead of keeping it.
    ASSERT_TRUE(Step(16, {}, 400, 470));  // over item 3
    EXPECT_EQ(Menu()->cursor, 0u);
    ASSERT_TRUE(Step(16, {}, 400, 380));
    EXPECT_EQ(Menu()->cursor, 1u);
    ASSERT_TRUE(Step(16, {}, 400, 520));
    EXPECT_EQ(Menu()->cursor, 4u);
    auto s = Screen();
    EXPECT_EQ(At(s, 335, 460), CodedAt(803 + 41, 512)) << "the panel where item 3 would be";
    // Items are sampled 5 pixels inside their left edge at x = 330. In the atlas the normal look
    // of this column starts at x = 1 and the selected look at x = 143.
    EXPECT_EQ(At(s, 335, 375), CodedAt(1 + 5, 831 + 5)) << "item 1, normal";
    EXPECT_EQ(At(s, 335, 505), CodedAt(143 + 5, 960 + 4)) << "item 4, selected";
}

TEST_F(TitleScreen, OnceClearedTheExtrasPageOpensAndBackReturns) {
    WriteTitle();
    // The flag is set before the part is entered, so the menu is built with item 3 available.
    GlobalSave_SetModeCleared(1);
    ASSERT_TRUE(EnterUntilMenu());
    // Down from item 2 now stops at 3, where the uncleared menu goes on to 4.
    Menu()->cursor = 2;
    ASSERT_TRUE(Press(VK_DOWN));
    EXPECT_EQ(Menu()->cursor, 3u);
    auto s = Screen();
    EXPECT_EQ(At(s, 335, 457), CodedAt(143 + 5, 917 + 5)) << "item 3 drawn, selected";
    ASSERT_TRUE(Press(VK_RETURN));
    EXPECT_EQ(Menu()->page, 1u);
    // Changing the page drops the selection in both directions, so the Up below starts from 0 and
    // lands on the back item.
    EXPECT_EQ(Menu()->cursor, 0u);
    ASSERT_TRUE(Press(VK_UP));
    EXPECT_EQ(Menu()->cursor, 4u);
    s = Screen();
    EXPECT_EQ(At(s, 335, 375), CodedAt(427 + 5, 874 + 5)) << "CG gallery, normal";
    EXPECT_EQ(At(s, 335, 505), CodedAt(853 + 5, 960 + 4)) << "back, selected";
    ASSERT_TRUE(Press(VK_RETURN));
    EXPECT_EQ(Menu()->page, 0u);
    EXPECT_EQ(Menu()->cursor, 0u);
}

TEST_F(TitleScreen, NewGamePostsItsChoiceAfterTheBlackFade) {
    WriteTitle();
    // A leftover slot number, which choosing a new game must reset to 0.
    g_RestartSlot = 7;
    ASSERT_TRUE(EnterUntilMenu());
    g_PointerMode = true;
    // The pointer first moves onto the item, then the button goes down and up there; the choice is
    // made on the release.
    ASSERT_TRUE(Step(16, {}, 400, 380));
    ASSERT_TRUE(Step(16, {VK_LBUTTON}, 400, 380));
    ASSERT_TRUE(Step(16, {}, 400, 380));  // released over item 1
    EXPECT_TRUE(Menu()->decided);
    ASSERT_NE(Title()->afterFade, nullptr);
    // 24 frames are 384 ms, still inside the 400 ms fade. The three frames after the loop leave
    // room for its end, the message and the part's leave step.
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(Step(16));
        ASSERT_NE(root_->GetMoveProc(), ResetForNewGame) << "not before 400 ms";
    }
    ASSERT_TRUE(Frames(3));
    EXPECT_EQ(root_->GetMoveProc(), ResetForNewGame);
    EXPECT_EQ(g_RestartSlot, 0u);
    EXPECT_EQ(root_->GetWork(), nullptr) << "the part released its work and the screen";
    SetTaskProc(root_, EmptyTaskStep, nullptr);
    EXPECT_FALSE(HasExitError());
}

TEST_F(TitleScreen, QuitEndsTheApplicationAfterItsFade) {
    WriteTitle();
    ASSERT_TRUE(EnterUntilMenu());
    ASSERT_TRUE(Press(VK_UP));
    ASSERT_TRUE(Step(16, {VK_RETURN}));
    bool ended = false;
    // Step returns false once the application ends, whether by a normal quit or by an error, so
    // the exit error has to be checked separately. 40 frames are 640 ms, which leaves room for the
    // fade.
    for (int i = 0; i < 40 && !ended; ++i) ended = !Step(16);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(HasExitError()) << "step result 1, not an error";
}

TEST_F(TitleScreen, TheLoadItemFailsUntilTheLoadScreenExists) {
    WriteTitle();
    ASSERT_TRUE(EnterUntilMenu());
    Menu()->cursor = 1;
    ASSERT_TRUE(Press(VK_DOWN));
    ASSERT_TRUE(Step(16, {VK_RETURN}));
    bool ended = false;
    // Five frames are only 80 ms, so the failure must come at once and not after a fade of 400 ms.
    for (int i = 0; i < 5 && !ended; ++i) ended = !Step(16);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(HasExitError());
}

TEST_F(TitleScreen, AMissingAtlasFailsTheStart) {
    WriteTitle(false);
    SetTaskProc(root_, TitlePart_Enter, nullptr);
    bool ended = false;
    // Each pass advances the game clock by 0 ms but sleeps for a real millisecond, giving the
    // loading time to fail without moving any animation on.
    for (int i = 0; i < 3000 && !ended; ++i) {
        ended = !Step(0);
        Sleep(1);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(HasExitError());
    bool named = false;
    // The log has to name the picture file that could not be loaded; any line will do.
    for (const std::string& l : gfxtest::LogLines()) named |= l.find("Title.4ag") != std::string::npos;
    EXPECT_TRUE(named);
}

TEST_F(TitleScreen, ChoiceMessagesFromOtherSendersOrWithOtherCodesAreIgnored) {
    WriteTitle();
    ASSERT_TRUE(EnterUntilOpening());
    STaskResultBlock stranger{scene_, 0, 0};
    root_->SendMessage(kTaskMsgResult, reinterpret_cast<LPARAM>(&stranger));
    STaskResultBlock unknown{TitleTask(), 9, 0};
    root_->SendMessage(kTaskMsgResult, reinterpret_cast<LPARAM>(&unknown));
    // The first block came from another task and the second carried an unknown code; neither may
    // choose a next step.
    EXPECT_EQ(Part()->nextStep, nullptr);
    STaskResultBlock load{TitleTask(), kTitleLoad, 12};
    root_->SendMessage(kTaskMsgResult, reinterpret_cast<LPARAM>(&load));
    // Load and new game leave through the same step; the slot tells them apart, here 12 for the
    // load and 0 for a new game.
    EXPECT_EQ(Part()->nextStep, ResetForNewGame);
    EXPECT_EQ(g_RestartSlot, 12u);
    g_RestartSlot = 0;
    // The message only notes the next step; the part's own frame then switches the task over to
    // it.
    ASSERT_TRUE(Step(16));
    EXPECT_EQ(root_->GetMoveProc(), ResetForNewGame);
    SetTaskProc(root_, EmptyTaskStep, nullptr);
}

// The highlight bar's fades, by the clock.
TEST(TitleCursor, FadesInAndOutAndReversesFromItsCurrentOpacity) {
    TWork_CTitle5829Cursor c;
    // UpdateFade returns 2 while hidden, 1 during a fade in up to the call that completes it, and
    // 0 during a fade out or once steadily shown.
    EXPECT_EQ(c.UpdateFade(1000), 2) << "hidden";
    c.requested = TWork_CTitle5829Cursor::kShow;
    EXPECT_EQ(c.UpdateFade(1000), 1);
    EXPECT_EQ(c.UpdateFade(1150), 1);
    // Half of the 300 ms fade: 255 * 150 / 300 = 127.5, cut to 127.
    EXPECT_EQ(c.current, 127);
    c.requested = TWork_CTitle5829Cursor::kHide;
    EXPECT_EQ(c.UpdateFade(1150), 0) << "reversed, fading out";
    EXPECT_EQ(c.current, 128) << "from where it was (127.5)";
    EXPECT_EQ(c.UpdateFade(1225), 0);
    // The fade out continues from the halfway point, so after 75 ms more it is three quarters
    // done: 255 - 191 = 64. It ends at 1300, 150 ms after the reversal, not 300.
    EXPECT_EQ(c.current, 64);
    EXPECT_EQ(c.UpdateFade(1300), 2);
    EXPECT_EQ(c.state, TWork_CTitle5829Cursor::kHidden);
    c.requested = TWork_CTitle5829Cursor::kShow;
    // The first update after a request starts the fade's clock, so the 300 ms run from 2000.
    c.UpdateFade(2000);
    EXPECT_EQ(c.UpdateFade(2300), 1);
    EXPECT_EQ(c.state, TWork_CTitle5829Cursor::kShown);
    EXPECT_EQ(c.UpdateFade(2400), 0);
    c.requested = TWork_CTitle5829Cursor::kHideAtOnce;
    // Hiding at once needs no time to pass: the clock is still at 2400.
    EXPECT_EQ(c.UpdateFade(2400), 2);
    EXPECT_EQ(c.state, TWork_CTitle5829Cursor::kHidden);
}

TEST(TitleCursor, TheBarLoopsItsLastTenFramesAtThreeTicksEach) {
    CTitleCursor sprite;
    int steps = 0;
    while (!(sprite.GetEntry() == 39 && sprite.GetTicks() == 2)) {
        sprite.Step();
        ++steps;
    }
    // Entries 0 to 9 last two ticks and 10 to 39 three, 110 in all. The loop stops on the last
    // tick of entry 39, one step before the wrap, hence 109.
    EXPECT_EQ(steps, 10 * 2 + 30 * 3 - 1);
    sprite.Step();
    // The wrap goes back to entry 30, not 0, so the first 30 entries play only once.
    EXPECT_EQ(sprite.GetEntry(), 30);
    EXPECT_EQ(sprite.CurrentFrame()->y, 603);
}

}  // namespace
