#include "Common/Utilitys/CountDown.h"

#include <gtest/gtest.h>

#include "Common/MainWindow/MainWindow.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/InputPlus.h"

#include <vector>

namespace {

// Start (steps, from, to), then steps of n: the values after each step and whether it still runs.
TEST(CountDown, StepsSnapToTheEnd) {
    struct Case {
        LONG steps;
        SHORT from, to;
        LONG n;
        std::vector<LONG> values;
        bool runsAfter;
    } const cases[] = {
        {3, 0, 10, 1, {3, 6, 10}, false},      // the step size 10 x 65536 / 3 truncated, the last snaps
        {0, 5, 9, 1, {9}, false},               // no steps: the end at once
        {10, 7, 7, 1, {7}, false},              // equal ends: finished at once
        {3, 0, 30, 5, {30}, false},             // a step beyond the end stops on it
        {4, 100, 0, 1, {75, 50, 25, 0}, false}, // falling
        {4, 0, 100, 1, {25, 50}, true},
    };
    for (const Case& c : cases) {
        CCountDown d;
        d.Start(c.steps, c.from, c.to);
        if (c.steps <= 0 || c.from == c.to) {
            EXPECT_EQ(d.GetValue(), c.to);
        }
        bool running = true;
        for (LONG v : c.values) {
            running = d.Step(c.n);
            EXPECT_EQ(d.GetValue(), v) << c.steps << " " << c.from << " " << c.to;
        }
        EXPECT_EQ(running, c.runsAfter) << c.steps << " " << c.from << " " << c.to;
    }
}

TEST(CountDown, ClearAndFinish) {
    CCountDown d;
    d.Start(1000, -50, 50);
    EXPECT_EQ(d.GetValue(), -50);
    EXPECT_TRUE(d.IsRunning());
    d.Finish();
    EXPECT_EQ(d.GetValue(), 50);
    EXPECT_FALSE(d.Step(1));
    d.Clear();
    EXPECT_EQ(d.GetValue(), 0);
    EXPECT_EQ(d.GetEnd(), 0);
}

class CountDownSkip : public ::testing::Test {
protected:
    void SetUp() override {
        uiAnimation_ = g_GameSystemInf.IsUiAnimationOn();
        MainInput().ClearAssignments();
        MainInput().Assign(0x1000, 0, VK_CONTROL);
    }
    void TearDown() override {
        MainInput().ClearKeys();
        MainInput().ClearAssignments();
        g_GameSystemInf.SetUiAnimation(uiAnimation_);
    }
    bool uiAnimation_ = true;
};

TEST_F(CountDownSkip, FastForwardOrUiAnimationOffFinishesInTheSameUpdate) {
    g_GameSystemInf.SetUiAnimation(true);
    CCountDown d;
    d.Start(1000, 0, 255);
    EXPECT_TRUE(d.Update(16));
    MainInput().LatchKey(VK_CONTROL);
    MainInput().UpdateKeys(false, false, 16);
    EXPECT_FALSE(d.Update(16));
    EXPECT_EQ(d.GetValue(), 255);
    d.Start(1000, 0, 255);
    EXPECT_TRUE(d.Step(16));  // the plain step ignores the key
    MainInput().ClearKeys();
    MainInput().UpdateKeys(false, false, 16);
    g_GameSystemInf.SetUiAnimation(false);
    EXPECT_FALSE(d.Update(16));
    EXPECT_EQ(d.GetValue(), 255);
}

}  // namespace
