// The colour fade: its opacity along the way (127 at the half both ways), the duration clamps, the
// hold, the end that keeps drawing, the refusals, and the colour drawn over the scene.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/TaskSystem/TaskInfo.h"

namespace {

// Checks a fade that blends one colour over the scene, first by its arithmetic alone and then as a
// running task. The opacity is computed from a start value, a signed range and the elapsed share
// of the duration, and Frame moves the elapsed time on. Starting, holding and querying go through
// the handle, while Work reaches the state behind it. Reaching the end does not release the task,
// so the tests kill it and run one more Frame to empty the handle.
class ColorFade : public transtest::World {
protected:
    CTWrok_Fade* Work(CTaskInfo* task) {
        CTWrok_Fade* w = nullptr;
        EXPECT_EQ(GetTaskWork<CTWrok_Fade>(task, &w), S_OK);
        return w;
    }
};

TEST_F(ColorFade, OpacityAlongTheFade) {
    // Results round down in both directions: 255 - 127.5 gives 127, and 1 ms of 3 gives 84 rather
    // than 85. At 29999 of 30000 ms a fade-in is already at 0.
    const struct {
        BYTE fadeIn;
        DWORD duration, elapsed;
        int want;
    } cases[] = {{0, 1000, 0, 0},    {0, 1000, 500, 127}, {0, 1000, 1000, 255}, {1, 1000, 0, 255},
                 {1, 1000, 500, 127}, {1, 1000, 1000, 0}, {0, 3, 1, 84},        {1, 30000, 29999, 0}};
    for (const auto& c : cases) {
        CTWrok_Fade w;
        w.from = c.fadeIn ? 255 : 0;
        // The sign of the range sets the direction, so the same formula serves both.
        w.range = c.fadeIn ? -255 : 255;
        w.duration = c.duration;
        w.Advance(c.elapsed);
        EXPECT_EQ(w.opacity, c.want) << int(c.fadeIn) << " " << c.duration << " " << c.elapsed;
    }
}

TEST_F(ColorFade, RunsHoldsEndsAndKeepsDrawing) {
    CTaskInfo* handle = nullptr;
    ASSERT_EQ(StartFade(&handle, nullptr, 1000, 0x00FF00, 0, 0, 11, 0xFE000000), S_OK);
    CTWrok_Fade* w = Work(handle);
    EXPECT_EQ(handle->GetMovePriority(), 11u);
    EXPECT_EQ(handle->GetDrawPriority(), 0xFE000000u);
    EXPECT_TRUE(IsTaskVisible(handle));
    EXPECT_STREQ(w->GetClassName(), "CTWork_Fade");
    EXPECT_TRUE(IsFadeRunning(handle));
    ASSERT_TRUE(Frame(16));  // registered: drawn, not moved
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame(100));
    EXPECT_EQ(w->elapsed, 500u);
    EXPECT_EQ(w->opacity, 127);
    // Green at 127 over picture A.
    const auto s = Screen();
    const std::uint32_t a = transtest::PictureA(200, 100);
    // The blend weighs the colour by 127 and the scene by 128 out of 255; one unit is allowed for
    // rounding.
    EXPECT_NEAR(static_cast<int>((At(s, 200, 100) >> 8) & 255), (((a >> 8) & 255) * 128 + 255 * 127) / 255, 1);
    EXPECT_NEAR(static_cast<int>(At(s, 200, 100) >> 16), ((a >> 16) & 255) * 128 / 255, 1);

    EXPECT_EQ(SetFadeHold(handle, 1), S_OK);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(100));
    // A held fade keeps its elapsed time and goes on from there when released, so the 300 ms spent
    // on hold are not caught up.
    EXPECT_EQ(w->elapsed, 500u);
    EXPECT_EQ(w->opacity, 127);
    EXPECT_EQ(SetFadeHold(handle, 0), S_OK);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Frame(100));
    // Five frames complete the second; the sixth shows that the elapsed time stops at the
    // duration.
    EXPECT_EQ(w->elapsed, 1000u);
    EXPECT_EQ(w->opacity, 255);
    EXPECT_FALSE(IsFadeRunning(handle));
    EXPECT_TRUE(IsTaskActive(handle)) << "a finished fade stays until its owner kills it";
    EXPECT_EQ(At(Screen(), 5, 5), 0x00FF00u);

    // A second start on the same handle restarts the same task as a fade-in.
    CTaskInfo* task = handle;
    ASSERT_EQ(StartFade(&handle, nullptr, 40000, 0, 1, 1, 0, 5), S_OK);
    EXPECT_EQ(handle, task);
    // The restart reuses the work object too, so pointers to it stay valid while duration and
    // opacity are set anew; 40000 ms is cut to 30000.
    EXPECT_EQ(Work(handle), w);
    EXPECT_EQ(w->duration, 30000u);
    EXPECT_EQ(w->opacity, 255);
    KillTask(handle);
    ASSERT_TRUE(Frame(16));
    EXPECT_EQ(handle, nullptr);
}

TEST_F(ColorFade, RefusalsAndTheEmptyHandle) {
    CTaskInfo* handle = nullptr;
    EXPECT_EQ(StartFade(&handle, nullptr, 100, 0, 0, 7, 0, 0), E_INVALIDARG);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(StartFade(&handle, nullptr, 0, 0, 0, 0, 0, 0), S_OK);
    // A duration of 0 is raised to 1 ms, so the elapsed share can be computed.
    EXPECT_EQ(Work(handle)->duration, 1u);
    EXPECT_FALSE(IsFadeRunning(nullptr));
    // An empty handle gives the mild S_FALSE, while a task with other work gives an error code.
    EXPECT_EQ(SetFadeHold(nullptr, 1), S_FALSE);
    EXPECT_FALSE(IsFadeRunning(scene_)) << "not a fade";
    EXPECT_EQ(SetFadeHold(scene_, 1), kHrNoWorkOrBusy);
    CTWrok_Fade w;
    EXPECT_EQ(w.Setup(nullptr, 1, 0, 0, 0, 0, 0), E_INVALIDARG);
    // Blend 4 is accepted and fails each time it is drawn.
    KillTask(handle);
    ASSERT_TRUE(Frame(16));
    ASSERT_EQ(StartFade(&handle, nullptr, 100, 0, 0, 4, 0, 0), S_OK);
    // Clearing the log ties the errors counted below to the frame that draws this fade.
    gfxtest::LogLines().clear();
    ASSERT_TRUE(Frame(16));
    EXPECT_GE(gfxtest::CountLines("error"), 1);
    KillTask(handle);
    ASSERT_TRUE(Frame(16));
}

}  // namespace
