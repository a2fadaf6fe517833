/*
 * Checks the arithmetic behind the frame loop: how long a frame sleeps, whether a frame may run,
 * and how wheel deltas become whole notches. The pacing functions take plain values, so tables of
 * cases cover them. The wheel accumulator keeps state between calls, so its tests depend on the
 * order of deltas, time steps and settings.
 */
#include <gtest/gtest.h>

#include "Common/main/FramePacing.h"
#include "Common/main/WheelAccumulator.h"

namespace {

TEST(FramePacing, SleepsTheRestOfThePeriodAtLeastFourMilliseconds) {
    // The sleep is the period minus the frame time, but at least 4: 16 - 5 = 11, while 16 - 14 = 2
    // gives 4. A busy worker raises a shorter period to 33, so 33 - 5 = 28. It outranks the
    // fast-forward key, and a synchronised present outranks it.
    const struct {
        const char* what;
        SFramePacingInput in;
        DWORD sleep;
    } cases[] = {
        {"20 ms frame", {20, 16, 0, false, false, false, false, false}, 4},
        {"5 ms frame", {5, 16, 0, false, false, false, false, false}, 11},
        {"worker busy, 5 ms frame", {5, 16, 0, false, false, false, false, true}, 28},
        {"14 ms frame: never below 4", {14, 16, 0, false, false, false, false, false}, 4},
        {"fast-forward held", {5, 16, 0, false, true, false, false, false}, 4},
        {"skip mode", {5, 16, 0, true, false, false, false, false}, 4},
        {"synchronised present", {5, 16, 0, false, false, true, false, false}, 4},
        {"timer skip pending", {5, 16, 0, false, false, false, true, false}, 4},
        {"busy worker ignores the fast-forward key", {5, 16, 0, false, true, false, false, true}, 28},
        {"busy worker with a synchronised present", {5, 16, 0, false, false, true, false, true}, 4},
        {"period override", {5, 16, 40, false, false, false, false, false}, 35},
        {"busy worker raises a short override", {5, 16, 20, false, false, false, false, true}, 28},
    };
    for (const auto& c : cases) EXPECT_EQ(FrameSleepMs(c.in), c.sleep) << c.what;
}

TEST(FramePacing, FramesRunOnlyWithEveryRunFlag) {
    const struct {
        DWORD flags;
        bool inactive, pause;
        // 1 lets an inactive window run despite the pause; 2 also stands in for flag 8, but not
        // for flag 4.
        LONG anyway;
        bool runnable;
    } cases[] = {
        {0xF, false, true, 0, true},   {0x7, false, true, 0, false},  {0xF, true, true, 0, false},
        {0xF, true, false, 0, true},   {0xF, true, true, 1, true},    {0x7, false, false, 1, false},
        {0x7, true, true, 2, true},    {0xB, false, false, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRunnableState(c.flags, c.inactive, c.pause, c.anyway), c.runnable)
            << std::hex << c.flags << " " << c.inactive << c.pause << c.anyway;
}

TEST(WheelAccumulator, WholeNotchesPerFrameAndQuietRemainderDropped) {
    CWheelAccumulator w;
    const LONG deltas[] = {60, 60, 120};
    const LONG notches[] = {0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        w.AddDelta(deltas[i]);
        EXPECT_EQ(w.Notches(), notches[i]) << i;
        // Advance uses up the whole notches but keeps the remainder, which is how 60 and 60 make
        // one notch across two frames.
        w.Advance(16);
        EXPECT_EQ(w.Notches(), 0);
    }
    w.SetResetDelay(1000);
    w.AddDelta(60);
    w.Advance(999);
    EXPECT_EQ(w.Remainder(), 60);
    w.Advance(1);
    EXPECT_EQ(w.Remainder(), 0);
    // The division goes toward zero and the remainder keeps its sign: -130 is one notch of -120
    // with -10 left.
    w.AddDelta(-130);
    EXPECT_EQ(w.Notches(), -1);
    EXPECT_EQ(w.Remainder(), -10);
}

TEST(WheelAccumulator, StepAndDelayLimits) {
    CWheelAccumulator w;
    const struct {
        LONG step, size;
    } steps[] = {{0, 120}, {1, 120}, {3, 360}, {10, 1200}, {11, 1200}};
    // The step is held within 1 and 10, and each step is worth 120.
    for (const auto& s : steps) {
        w.SetStep(s.step);
        EXPECT_EQ(w.NotchSize(), s.size) << s.step;
    }
    EXPECT_TRUE(w.SetResetDelay(10000));
    EXPECT_FALSE(w.SetResetDelay(10001));
    // A step of 2 makes a notch 240, so the first 120 is not yet a whole one.
    w.SetStep(2);
    w.AddDelta(120);
    EXPECT_EQ(w.Notches(), 0);
    w.AddDelta(120);
    EXPECT_EQ(w.Notches(), 1);
}

}  // namespace
