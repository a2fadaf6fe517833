/*
 * Checks that a tween moves a value from start to end over a duration, at constant, rising or
 * falling speed, and tells through each step's return value whether it is still running. Times are
 * in seconds unless the method name says milliseconds. The last test also drives the global input
 * and the UI animation setting, either of which ends a skippable step early, so its fixture
 * restores the setting and clears the keys.
 */
#include "Common/Utilitys/Tween.h"

#include <gtest/gtest.h>

#include "Common/MainWindow/MainWindow.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/InputPlus.h"

namespace {

TEST(Tween, ANewTweenIsFinishedAtZero) {
    CTween t;
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetValue(), 0.0f);
}

TEST(Tween, ConstantSpeedReachesTheEndOnTheLastStepAndKeepsTheOvershoot) {
    CTween t;
    t.Start(1.0f, 0.0f, 10.0f, 0);
    EXPECT_TRUE(t.IsRunning());
    const float expected[] = {2.5f, 5.0f, 7.5f};
    for (float v : expected) {
        EXPECT_EQ(t.Step(0.25f), 1);
        EXPECT_FLOAT_EQ(t.GetValue(), v);
        EXPECT_FLOAT_EQ(t.GetDelta(), 2.5f);
    }
    // The fourth quarter completes the full second: the step returns 0 and the value is exactly
    // the end.
    EXPECT_EQ(t.Step(0.25f), 0);
    EXPECT_EQ(t.GetValue(), 10.0f);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.Step(0.25f), 0);
    // Remaining time goes on below zero after the end, so a caller can carry the surplus into what
    // follows.
    EXPECT_FLOAT_EQ(t.GetRemaining(), -0.25f);
    EXPECT_EQ(t.GetValue(), 10.0f);
}

TEST(Tween, AcceleratingAndDeceleratingCurves) {
    struct Case {
        int direction;
        float half;  // value after half the duration
    } const cases[] = {{1, 0.25f}, {-1, 0.75f}, {0, 0.5f}};
    // At half time the expected values match t * t = 0.25 and 1 - (1 - t) * (1 - t) = 0.75.
    for (const Case& c : cases) {
        CTween t;
        t.Start(1.0f, 0.0f, 1.0f, c.direction);
        EXPECT_EQ(t.Step(0.5f), 1) << c.direction;
        EXPECT_NEAR(t.GetValue(), c.half, 1e-6) << c.direction;
        EXPECT_NEAR(t.GetRemaining(), 0.5f, 1e-6) << c.direction;
        EXPECT_EQ(t.Step(0.5f), 0) << c.direction;
        EXPECT_EQ(t.GetValue(), 1.0f) << c.direction;
    }
}

TEST(Tween, NoDurationOrNoDistanceIsFinishedAtOnce) {
    CTween zero;
    zero.Start(0.0f, 3.0f, 7.0f, 0);
    EXPECT_FALSE(zero.IsRunning());
    EXPECT_EQ(zero.GetValue(), 7.0f);
    EXPECT_EQ(zero.Step(0.1f), 0);
    EXPECT_FLOAT_EQ(zero.GetRemaining(), -0.1f);

    CTween same;
    same.StartMs(5000, 4.0f, 4.0f, -1);
    EXPECT_FALSE(same.IsRunning());
    EXPECT_EQ(same.GetValue(), 4.0f);
}

TEST(Tween, MillisecondsAndClamp) {
    CTween t;
    t.StartMs(400, 0.0f, 1.0f, 0);
    // 0.1 s out of 400 ms is a quarter of the way.
    EXPECT_EQ(t.Step(0.1f), 1);
    EXPECT_NEAR(t.GetValue(), 0.25f, 1e-6);
    t.Clamp();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetValue(), 1.0f);
}

class TweenSkip : public ::testing::Test {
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

TEST_F(TweenSkip, FastForwardOrUiAnimationOffFinishesInTheSameStep) {
    g_GameSystemInf.SetUiAnimation(true);
    CTween t;
    t.StartMs(1000, 0.0f, 1.0f, 0);
    EXPECT_EQ(t.StepSkippableMs(16), 1);

    MainInput().LatchKey(VK_CONTROL);
    MainInput().UpdateKeys(false, false, 16);
    EXPECT_EQ(t.StepSkippableMs(16), 0);
    EXPECT_EQ(t.GetValue(), 1.0f);
    // Lets go of the fast-forward key, so that the setting alone can end the next tween.
    MainInput().ClearKeys();
    MainInput().UpdateKeys(false, false, 16);

    g_GameSystemInf.SetUiAnimation(false);
    t.Start(1.0f, 0.0f, 1.0f, 1);
    EXPECT_EQ(t.StepSkippable(0.016f), 0);
    EXPECT_EQ(t.GetValue(), 1.0f);
    // The plain step ignores both.
    t.Start(1.0f, 0.0f, 1.0f, 1);
    EXPECT_EQ(t.Step(0.016f), 1);
}

}  // namespace
