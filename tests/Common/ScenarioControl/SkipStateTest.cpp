/*
 * Checks how clicks, keys, the wheel and the settings drive skipping and auto mode, and the length
 * limit of CVeskString. Input, settings, the latch and the two mode flags are shared state behind
 * free functions. A test sets them, lets UpdateSkipState, CheckSkipKey or ConsumeAutoSkipFlags act
 * on them, then reads the flags and the latch back. The fixture resets that state on both sides of
 * a test so that nothing leaks into the next one.
 */
#include "Common/ScenarioControl/SkipState.h"

#include <gtest/gtest.h>

#include <string>

#include "Lib/app/InputPlus.h"

namespace {

class Skip : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        SetScenarioFrameInput({});
        SetSkipSettings({});
        SetSkipLatch(false);
        SetSkipModeFlag(0);
        SetAutoModeFlag(0);
    }
    // A button counts differently by argument: 0x1 in trigger is a new click, 0x1 in press is a
    // button merely held.
    static void Input(DWORD press, DWORD trigger, LONG wheel) { SetScenarioFrameInput({press, trigger, wheel}); }
};

TEST_F(Skip, InputTests) {
    struct Case { DWORD press, trigger; LONG wheel; bool wheelSetting; bool skipKey, advance, requested; };
    const Case cases[] = {
        {0, 0, 0, true, false, false, false},
        {0, 0x1, 0, true, true, true, true},             // left click
        {0, 0x2, 0, true, true, true, false},            // right click: interrupts, no skip request
        {0x1000, 0, 0, true, true, true, true},          // fast-forward through all text, held
        {0x1, 0, 0, true, false, false, false},          // a held button is not a new press
        {0, 0, 1, true, true, true, false},              // wheel away from the player
        {0, 0, -1, true, true, true, true},              // wheel toward the player
        {0, 0, -1, false, false, false, false},          // wheel setting off
        {0, 0x8, 0, true, false, true, false},           // selection up: advances, does not interrupt
        {0, 0x80000, 0, true, false, true, false},       // settings key
        {0, 0x2000, 0, true, true, true, false},         // fast-forward key
        {0, 0x20000, 0, true, false, false, false},      // next group: neither
    };
    for (const Case& c : cases) {
        // Starting from default settings in each round leaves the wheel switch as the one setting
        // that varies.
        SSkipSettings s;
        s.wheelAdvancesText = c.wheelSetting;
        SetSkipSettings(s);
        Input(c.press, c.trigger, c.wheel);
        const std::string what = std::to_string(c.press) + "/" + std::to_string(c.trigger) + "/" + std::to_string(c.wheel);
        EXPECT_EQ(IsSkipKeyDown(), c.skipKey) << what;
        EXPECT_EQ(IsAdvanceKeyDown(), c.advance) << what;
        EXPECT_EQ(IsSkipRequested(), c.requested) << what;
    }
}

TEST_F(Skip, AClickInAutoModeEndsItAndCutsTheWaitShort) {
    SetAutoModeFlag(1);
    Input(0, 0x1, 0);
    UpdateSkipState();
    EXPECT_EQ(GetAutoModeFlag(), 0);
    EXPECT_TRUE(GetSkipLatch());
}

TEST_F(Skip, SettingsDecideWhatAClickEnds) {
    SSkipSettings s;
    s.clickCancelsAuto = false;
    SetSkipSettings(s);
    SetAutoModeFlag(1);
    SetSkipModeFlag(1);
    // Both modes are on, but the click may end only skip mode. The latch is set all the same.
    Input(0, 0x80, 0);
    UpdateSkipState();
    EXPECT_EQ(GetAutoModeFlag(), 1);
    EXPECT_EQ(GetSkipModeFlag(), 0);
    EXPECT_TRUE(GetSkipLatch());
    // A choice uses its own two settings.
    s.choiceCancelsAuto = false;
    SetSkipSettings(s);
    // The click above cleared this flag, so it is raised again. The first ConsumeAutoSkipFlags
    // ends skip mode and returns true; the second finds just auto mode, which a choice may not end
    // here, and returns false.
    SetSkipModeFlag(1);
    EXPECT_TRUE(ConsumeAutoSkipFlags());
    EXPECT_EQ(GetAutoModeFlag(), 1);
    EXPECT_EQ(GetSkipModeFlag(), 0);
    EXPECT_FALSE(ConsumeAutoSkipFlags());
}

TEST_F(Skip, HoldingFastForwardSetsTheLatchEveryFrame) {
    Input(0x1000, 0, 0);
    for (int frame = 0; frame < 3; ++frame) {
        // Clearing the latch first proves that this frame's UpdateSkipState set it, not an earlier
        // one.
        SetSkipLatch(false);
        UpdateSkipState();
        EXPECT_TRUE(GetSkipLatch()) << frame;
    }
    Input(0, 0, 0);
    SetSkipLatch(false);
    UpdateSkipState();
    EXPECT_FALSE(GetSkipLatch());
    EXPECT_FALSE(IsSkipMode());
    SetSkipModeFlag(1);
    EXPECT_TRUE(IsSkipMode());
}

TEST_F(Skip, CheckSkipKeyLatchesOnlyWhenNothingWasEnded) {
    Input(0, 0x1, 0);
    SetAutoModeFlag(1);
    // The click is used up by ending auto mode, so the latch stays off, whereas UpdateSkipState
    // does both for the same click. With false nothing is latched; the next call with true has no
    // mode left to end and sets the latch.
    CheckSkipKey(true);
    EXPECT_EQ(GetAutoModeFlag(), 0);
    EXPECT_FALSE(GetSkipLatch());
    CheckSkipKey(false);
    EXPECT_FALSE(GetSkipLatch());
    CheckSkipKey(true);
    EXPECT_TRUE(GetSkipLatch());
}

SSkipSettings NoWheel() {
    SSkipSettings s;
    s.wheelAdvancesText = false;
    return s;
}
LONG OneNotchToward() { return -1; }

TEST_F(Skip, FrameSourcesAndSettingsSourceTakeOver) {
    CInputPlus input;
    // The skip request comes from the wheel function's -1 alone, as no button is down.
    SetScenarioFrameSources(nullptr, &input, OneNotchToward);
    EXPECT_TRUE(IsSkipRequested());
    SetSkipSettingsSource(NoWheel);
    EXPECT_FALSE(IsSkipRequested());
    // Reset does not touch these sources, so the test takes them back itself, and before the local
    // input object they point to is destroyed. The last check is false because the wheel function
    // is gone, although the settings would let the wheel count again.
    SetSkipSettingsSource(nullptr);
    SetScenarioFrameSources(nullptr, nullptr, nullptr);
    EXPECT_FALSE(IsSkipRequested());
}

TEST(VeskString, BoundedCopies) {
    CVeskString s;
    EXPECT_TRUE(s.Assign(std::string(1024, 'x').c_str(), 1024));
    EXPECT_EQ(s.Length(), 1024);
    // A text over 1024 characters is refused whole rather than cut.
    EXPECT_FALSE(s.Assign(std::string(1025, 'y').c_str(), 1025));
    EXPECT_EQ(s.Length(), 1024);  // the old text stays
    EXPECT_EQ(s.Text()[0], 'x');
    EXPECT_FALSE(s.AssignCStr(std::string(1025, 'y').c_str()));
    EXPECT_FALSE(s.Assign(nullptr, 0));
    EXPECT_FALSE(s.Assign("a", -1));
    EXPECT_TRUE(s.AssignCStr("ab"));
    EXPECT_STREQ(s.Text(), "ab");
    s.Free();
    // After Free the text is null, not an empty string, so callers have to check before reading
    // it.
    EXPECT_EQ(s.Text(), nullptr);
    EXPECT_EQ(s.Length(), 0);
}

}  // namespace
