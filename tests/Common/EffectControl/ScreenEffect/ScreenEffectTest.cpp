// The screen effects on a real task controller over the software device: the vibration's hold and
// endless table, its path and decay; the shake's half swings, directions and decay; the flash's
// phases and repetitions; the surprise's copies and wave; the smoothing's opacities and refusals;
// and what each draws over the scene.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/ScreenEffect/ScreenFlash.h"
#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/TaskSystem/TaskInfo.h"

#include <cmath>

namespace {

using transtest::PictureA;

// Runs screen effects on a task controller, starting them through their Start functions, stepping
// time with Frame and reading the state of the work object behind the handle or the pixels on the
// screen. The first Frame after a start registers the task without moving it, so the timing sums
// begin with the Frame after it. A task that ends empties the caller's handle, which is how the
// tests see the end and why the handle must outlive the task. Arithmetic that needs no controller
// is checked on bare work objects whose Advance is called directly.
class ScreenEffects : public transtest::World {
protected:
    template <class W>
    W* Work(CTaskInfo* task) {
        // A gtest ASSERT cannot be used in a function that returns a value, so a failed lookup is
        // recorded by EXPECT and the test runs on.
        W* w = nullptr;
        EXPECT_EQ(GetTaskWork<W>(task, &w), S_OK);
        return w;
    }
    SVibrateParam Vibration(DWORD hold, DWORD swings) {
        SVibrateParam p{};
        // Ranges are 16.16 fixed point: 10 << 16 is 10 pixels, and 0x1999 is 6553 / 65536, about a
        // tenth of scale.
        p.xRange = 10 << 16;
        p.yRange = 8 << 16;
        p.xScaleRange = 0x1999;
        p.yScaleRange = 0x1999;
        p.angleRange = 0x10000 / 36;
        // The decays use the same fixed point and count per second, so 50 << 16 takes 5 pixels off
        // a range in a 100 ms frame.
        p.xDecay = p.yDecay = p.xScaleDecay = p.yScaleDecay = p.angleDecay = 50 << 16;
        p.speed = 0x10000;  // one swing a second
        p.holdTime = hold;
        p.swingCount = swings;
        return p;
    }
};

TEST_F(ScreenEffects, VibrationHoldAndEndlessTable) {
    // A hold of 0 makes any swing count endless, and an endless count drops the hold, so the two
    // never stay in conflict. A hold of 0x200000 is capped to 0xFFFFF, while 700 with 4 swings
    // passes unchanged.
    const struct {
        DWORD hold, swings, wantHold, wantSwings;
    } table[] = {{0, 5, 0, kEndlessSwings},
                 {500, kEndlessSwings, 0, kEndlessSwings},
                 {0x200000, 4, 0xFFFFF, 4},
                 {700, 4, 700, 4}};
    for (const auto& row : table) {
        CTaskInfo* handle = nullptr;
        const SVibrateParam p = Vibration(row.hold, row.swings);
        ASSERT_EQ(StartVibrate(&handle, nullptr, &p, 10, 50, 1), S_OK);
        auto* w = Work<CTaskWork_VibrateB>(handle);
        EXPECT_EQ(w->param.holdTime, row.wantHold) << row.hold;
        EXPECT_EQ(w->param.swingCount, row.wantSwings) << row.hold;
        // The first target of the path is (-1, 0.5) in fixed point, whatever the hold and count.
        // The ranges scale it to pixels later.
        EXPECT_EQ(w->xTo, -0x10000);
        EXPECT_EQ(w->yTo, 0x8000);
        EXPECT_EQ(handle->GetMovePriority(), 10u);
        KillTask(handle);
        // The kill takes effect in this frame, which empties the handle; it has to run before the
        // handle goes out of scope at the end of the pass.
        ASSERT_TRUE(Frame(16));
    }
    CTaskInfo* handle = nullptr;
    EXPECT_EQ(StartVibrate(&handle, nullptr, nullptr, 10, 50, 1), E_INVALIDARG);
    // The scene's task carries no vibration, so the stop is refused by the kind of work it finds.
    EXPECT_EQ(StopVibrate(scene_), kHrNoWorkOrBusy);
}

TEST_F(ScreenEffects, TheScriptCommandsBlocks) {
    const SVibrateParam slow = MakeScriptVibrateParam(10, 4, 10, 20, 90, 150, 700);
    EXPECT_EQ(slow.xRange, 10u << 16);
    EXPECT_EQ(slow.yRange, 4u << 16);
    // Scale arguments are percentages: 10 * 65536 / 100 is 6553 (0x1999), and 20 gives 13107
    // (0x3333).
    EXPECT_EQ(slow.xScaleRange, 0x1999u);
    EXPECT_EQ(slow.yScaleRange, 0x3333u);
    // The angle argument counts 3600 to 0x10000, so 90 becomes 1638 after the integer division.
    EXPECT_EQ(slow.angleRange, 90u * 0x10000 / 3600);
    EXPECT_EQ(slow.xDecay, 50u << 16) << "a rate below 200 decays by 50";
    EXPECT_EQ(slow.angleDecay, 50u << 16);
    EXPECT_EQ(slow.speed, 150u << 16);
    EXPECT_EQ(slow.holdTime, 700u);
    EXPECT_EQ(slow.swingCount, 4u);
    EXPECT_EQ(MakeScriptVibrateParam(1, 1, 0, 0, 0, 400, 0).yScaleDecay, 100u << 16);
    const SShakeParam shake = MakeScriptShakeParam(6, -2, 250, 3, true, false);
    // Three full swings are 6 half swings. The flags true, false add one more for 7, while false,
    // true below leave it at 6.
    EXPECT_EQ(shake.halfSwings, 7u);
    EXPECT_EQ(shake.mode, 1u);
    EXPECT_EQ(shake.decay, 0);
    EXPECT_EQ(MakeScriptShakeParam(6, -2, 250, 3, false, true).halfSwings, 6u);
}

TEST_F(ScreenEffects, VibrationPathPulseAndTilt) {
    CTaskWork_VibrateB w;
    // No task or Setup is involved here, so the first target that a start would set is filled in
    // by hand below.
    w.param = Vibration(0, kEndlessSwings);
    w.xTo = -0x10000;
    w.yTo = 0x8000;
    w.Advance(VibrateFrameTime(250));  // a quarter swing towards (-1, 0.5)
    // At one swing a second, 250 ms is a quarter of 65536.
    EXPECT_EQ(w.swing, 16384);
    EXPECT_EQ(w.offsetX, -3) << "-0.25 x 10 px, arithmetic shift";
    EXPECT_EQ(w.offsetY, 1) << "0.125 x 8 px";
    // 0x10000 is scale 1. A quarter of 0x1999 is 1638, so the scale stands at 67174 on its way up
    // through the even phase.
    EXPECT_EQ(w.xScale, 0x10000 + ((16384 * 0x1999) >> 16));
    EXPECT_EQ(w.angle, -((16384 * (0x10000 / 36)) >> 16)) << "first half of a swing tilts the other way";
    w.Advance(VibrateFrameTime(500));
    // Three quarters through the swing the tilt has changed sign, so the angle crosses zero within
    // each swing while the offset keeps heading for its target.
    EXPECT_GT(w.angle, 0);
    w.Advance(VibrateFrameTime(250));  // the swing completes: next point, pulse back down
    EXPECT_EQ(w.phase, 1u);
    EXPECT_EQ(w.swing, 0);
    // The old target becomes the new start, so the path continues without a jump.
    EXPECT_EQ(w.xFrom, -0x10000);
    EXPECT_EQ(w.xTo, 0x10000);
    EXPECT_EQ(w.xScale, 0x10000 + 0x1999) << "odd phase: the pulse is at its top at the swing's start";
    // An endless count is not reduced when a swing completes; a counted one would run down to the
    // decay.
    EXPECT_EQ(w.param.swingCount, kEndlessSwings);
}

TEST_F(ScreenEffects, VibrationDrawsTheScreenMovedAlongItsPath) {
    CTaskInfo* handle = nullptr;
    SVibrateParam p{};
    p.xRange = 20 << 16;
    // Hold and swing count stay 0, which makes this vibration endless, and the zero scale and
    // angle ranges leave a pure shift that can be compared pixel by pixel.
    p.speed = 0x10000;
    ASSERT_EQ(StartVibrate(&handle, nullptr, &p, 10, 50, 1), S_OK);
    ASSERT_TRUE(Frame(16));
    ASSERT_TRUE(Frame(100));  // a tenth of the way to (-1, 0.5): -1.99997 px, down to -2
    auto* w = Work<CTaskWork_VibrateB>(handle);
    ASSERT_EQ(w->offsetX, -2);
    ASSERT_EQ(w->offsetY, 0);
    auto s = Screen();
    // An offset of -2 moves the picture left, so screen pixel 300 shows what was at 302. The mask
    // drops the top byte, leaving the colour alone.
    EXPECT_EQ(At(s, 300, 200), PictureA(302, 200) & 0xFFFFFF);
    EXPECT_EQ(At(s, 0, 599), PictureA(2, 599) & 0xFFFFFF);
    g_GameSystemInf.SetEffectsEnabled(0);
    ASSERT_TRUE(Frame(16));
    EXPECT_EQ(At(Screen(), 300, 200), PictureA(300, 200) & 0xFFFFFF) << "switched off in the settings";
    KillTask(handle);
    ASSERT_TRUE(Frame(16));
}

TEST_F(ScreenEffects, EndlessVibrationOnlyStopsWhenToldThenDecays) {
    CTaskInfo* handle = nullptr;
    // The count of 5 is discarded because the hold is 0, so the swings below must not use it up.
    const SVibrateParam p = Vibration(0, 5);
    ASSERT_EQ(StartVibrate(&handle, nullptr, &p, 10, 50, 1), S_OK);
    ASSERT_TRUE(Frame(16));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(Frame(100));
    EXPECT_EQ(handle->GetMoveProc(), &VibrateHoldStep);
    auto* w = Work<CTaskWork_VibrateB>(handle);
    // The phase number changes when a swing completes, which lets the loop below wait for the end
    // of the swing in progress.
    const DWORD phase = w->phase;
    ASSERT_EQ(StopVibrate(handle), S_OK);
    while (w->phase == phase) {
        EXPECT_EQ(handle->GetMoveProc(), &VibrateHoldStep) << "the current swing finishes first";
        ASSERT_TRUE(Frame(100));
    }
    // The stop shows as a count of 0 once the swing is over. The step itself is exchanged in the
    // following frame, hence one more Frame before the decay step is expected.
    EXPECT_EQ(w->param.swingCount, 0u);
    ASSERT_TRUE(Frame(100));
    EXPECT_EQ(handle->GetMoveProc(), &VibrateDecayStep);
    // 50 px a second off 10 px: gone within a fifth of a second of decay.
    for (int i = 0; i < 4 && handle; ++i) ASSERT_TRUE(Frame(100));
    // At 5 pixels a frame the largest range, 10 pixels, is used up in two decay frames; the loop
    // allows four and stops early once the handle is empty.
    EXPECT_EQ(handle, nullptr);

    // The hold must not be 0 here, since that would make the count endless and the decay would
    // never be reached.
    SVibrateParam zero = Vibration(100, 0);
    zero.xRange = zero.yRange = zero.xScaleRange = zero.yScaleRange = zero.angleRange = 0;
    ASSERT_EQ(StartVibrate(&handle, nullptr, &zero, 10, 50, 1), S_OK);
    ASSERT_TRUE(Frame(16));
    ASSERT_TRUE(Frame(100));  // the hold of 100 ms passes
    EXPECT_EQ(handle->GetMoveProc(), &VibrateDecayStep);
    ASSERT_TRUE(Frame(16));  // ranges already 0: ends in its first decay frame
    EXPECT_EQ(handle, nullptr);
}

TEST_F(ScreenEffects, ShakeOfThreeDecayingHalfSwings) {
    CTaskInfo* handle = nullptr;
    SShakeParam p;
    p.xRange = 100;
    p.period = 400;
    p.halfSwings = 3;
    p.mode = 1;
    p.decay = 1;
    ASSERT_EQ(StartShake(&handle, nullptr, &p, 0, 50, 1), S_OK);
    auto* w = Work<CTaskWork_Shake>(handle);
    // Half of the 400 ms period; the peak of each half swing therefore lies at 100 ms.
    EXPECT_EQ(w->halfPeriod, 200u);
    ASSERT_TRUE(Frame(16));
    // The peak of each half swing: sine, negative first, amplitude 1 - sqrt(n / 3).
    const int peaks[3] = {-100, static_cast<int>(100 * static_cast<float>(1 - std::sqrt(1.0 / 3))),
                          static_cast<int>(-100 * static_cast<float>(1 - std::sqrt(2.0 / 3)))};
    for (int n = 0; n < 3; ++n) {
        // The first 100 ms reach the peak and the second 100 ms complete the half swing. The
        // expected peaks are -100, 42 and -18, cut towards zero.
        ASSERT_TRUE(Frame(100));
        EXPECT_EQ(w->offsetX, peaks[n]) << n;
        // The counter holds the completed half swings, so it still equals n at the peak.
        EXPECT_EQ(w->counter, static_cast<DWORD>(n));
        ASSERT_TRUE(Frame(100));
        // The last half swing ends the task and empties the handle, so activity is asked about
        // after the first two alone.
        if (n < 2) {
            EXPECT_TRUE(IsTaskActive(handle));
        }
    }
    EXPECT_EQ(handle, nullptr) << "ended after three half swings";
}

TEST_F(ScreenEffects, ShakeDirectionsLongFramesAndEndless) {
    CTaskWork_Shake tri, sine;
    CTaskInfo* task = scene_;
    // The scene's task stands in as the owner and no shake is started, so Advance can be called
    // with exact times. Half swings of 0 mean endless; the next argument is the mode, 0 for the
    // triangle and 1 for the sine.
    ASSERT_EQ(tri.Setup(task, pictureA_, 40, 20, 400, 0, 0, false, 0), S_OK);
    ASSERT_EQ(sine.Setup(task, pictureA_, 40, 20, 400, 0, 1, false, 0), S_OK);
    tri.Advance(50);
    sine.Advance(50);
    EXPECT_GT(tri.offsetX, 0) << "triangle starts positive";
    EXPECT_LT(sine.offsetX, 0) << "sine starts negative";
    EXPECT_EQ(tri.offsetX, 20);  // 2 x 50/200 x 40
    EXPECT_EQ(tri.offsetY, 10);
    // A frame past the quarter snaps back to the peak, so that the extreme is never skipped.
    CTaskWork_Shake longFrame;
    ASSERT_EQ(longFrame.Setup(task, pictureA_, 40, 0, 400, 0, 0, false, 0), S_OK);
    longFrame.Advance(180);
    // The time is set back to the middle of the 200 ms half swing. Taken as it is, 180 ms would
    // lie far down the falling side and the peak of 40 would never be shown.
    EXPECT_EQ(longFrame.time, 100u);
    EXPECT_EQ(longFrame.offsetX, 40);
    // Endless: the counter stays 0 or 1.
    for (int i = 0; i < 50; ++i) tri.Advance(70);
    // Fifty frames of 70 ms cover many half swings, so a counter that simply grew would be well
    // past 2.
    EXPECT_LT(tri.counter, 2u);
    EXPECT_TRUE(IsTaskActive(task));
    // A period below 2 ms is raised to 2.
    CTaskWork_Shake tiny;
    ASSERT_EQ(tiny.Setup(task, pictureA_, 5, 5, 1, 0, 1, false, 0), S_OK);
    // Half of a 1 ms period would be 0 in integers, leaving a half swing without length.
    EXPECT_EQ(tiny.halfPeriod, 1u);
    // This one step is many times longer than the half period and still has to return.
    tiny.Advance(16);
    // Mode 2 does not exist, and the two calls below lack the texture and the task.
    EXPECT_EQ(tiny.Setup(task, pictureA_, 5, 5, 10, 0, 2, false, 0), E_INVALIDARG);
    EXPECT_EQ(tiny.Setup(task, nullptr, 5, 5, 10, 0, 0, false, 0), E_INVALIDARG);
    EXPECT_EQ(tiny.Setup(nullptr, pictureA_, 5, 5, 10, 0, 0, false, 0), E_INVALIDARG);

    CTaskInfo* handle = nullptr;
    SShakeParam bad;
    bad.mode = 2;
    EXPECT_EQ(StartShake(&handle, nullptr, &bad, 0, 50, 1), E_INVALIDARG);
    // The task exists before its setup refuses the mode, so a failed start has to remove it again
    // and leave the caller an empty handle.
    EXPECT_EQ(handle, nullptr) << "the refused task was deleted";
    EXPECT_EQ(StartShake(&handle, nullptr, nullptr, 0, 50, 1), E_INVALIDARG);
}

TEST_F(ScreenEffects, ShakeDrawsTheScreenDisplacedUnlessSwitchedOff) {
    CTaskInfo* handle = nullptr;
    SShakeParam p;
    p.xRange = 40;
    p.period = 400;
    p.mode = 0;
    ASSERT_EQ(StartShake(&handle, nullptr, &p, 0, 50, 1), S_OK);
    ASSERT_TRUE(Frame(16));
    ASSERT_TRUE(Frame(50));  // triangle at a quarter of its half swing: +20
    auto* w = Work<CTaskWork_Shake>(handle);
    // 2 * 50 / 200 * 40 is 20. The positive offset moves the picture right, so pixel 300 shows
    // what was at 280.
    ASSERT_EQ(w->offsetX, 20);
    auto s = Screen();
    EXPECT_EQ(At(s, 300, 200), PictureA(280, 200) & 0xFFFFFF);
    EXPECT_EQ(At(s, 799, 599), PictureA(779, 599) & 0xFFFFFF);
    // Later half swings end; an endless one gets a count and decay.
    ASSERT_EQ(SetShakeParam(handle, 4), S_OK);
    EXPECT_EQ(w->halfSwings, 4u);
    EXPECT_EQ(w->decay, 1);
    g_GameSystemInf.SetEffectsEnabled(0);
    ASSERT_TRUE(Frame(50));
    s = Screen();
    EXPECT_EQ(At(s, 300, 200), PictureA(300, 200) & 0xFFFFFF) << "runs but is not drawn";
    EXPECT_TRUE(IsTaskActive(handle));
    // As with the vibration, a task that carries other work is refused.
    EXPECT_EQ(SetShakeParam(scene_, 1), kHrNoWorkOrBusy);
    KillTask(handle);
    ASSERT_TRUE(Frame(16));
}

TEST_F(ScreenEffects, FlashPhaseSetsAndRepetitions) {
    // A phase of length 0 is left out, except that a flash without a fade-in starts with a hold
    // even when its hold is 0: 0, 0, 300 gives hold and fade-out. This keeps at least one phase
    // showing the peak.
    const struct {
        DWORD in, hold, out, count;
        FlashPhaseHandler first, second;
    } sets[] = {{0, 0, 0, 1, FlashHold, FlashEnd},
                {200, 0, 300, 2, FlashFadeIn, FlashFadeOut},
                {0, 100, 0, 1, FlashHold, FlashEnd},
                {0, 0, 300, 2, FlashHold, FlashFadeOut},
                {200, 100, 300, 3, FlashFadeIn, FlashHold}};
    for (const auto& set : sets) {
        CTaskWork_Flash w;
        w.SetPhases(set.in, set.hold, set.out);
        EXPECT_EQ(w.phaseCount, set.count) << set.in << " " << set.hold << " " << set.out;
        EXPECT_EQ(w.handlers[0], set.first);
        EXPECT_EQ(w.handlers[1], set.second);
        // The entry after the last phase is the end handler, so stepping through the list finishes
        // without a separate length check.
        EXPECT_EQ(w.handlers[set.count], FlashEnd);
    }

    // Two repetitions of fade-in 200 and fade-out 300 at peak 200, frames of 100 ms.
    CTaskInfo* handle = nullptr;
    ASSERT_EQ(StartFlash(&handle, nullptr, 0xFF0000, 200, 0, 200, 0, 300, 2, 10, 60), S_OK);
    auto* w = Work<CTaskWork_Flash>(handle);
    ASSERT_TRUE(Frame(16));
    std::vector<DWORD> seen;
    // The size limit keeps a flash that fails to end from hanging the test.
    while (handle && seen.size() < 20) {
        ASSERT_TRUE(Frame(100));
        // Once the handle is empty the task has ended, so its work object is no longer read.
        if (handle) seen.push_back(w->opacity);
    }
    // Between the repetitions the fade-out shows its end (0); the last one ends before it would.
    const std::vector<DWORD> want = {100, 200, 134, 67, 0, 100, 200, 134, 67};
    // The fade-out subtracts a truncated share: 200 - 200 * 100 / 300 is 200 - 66, or 134, and
    // after 200 ms 200 - 133, or 67.
    EXPECT_EQ(seen, want);
    EXPECT_EQ(handle, nullptr);

    // All phases 0: the peak for one frame per repetition.
    ASSERT_EQ(StartFlash(&handle, nullptr, 0xFF0000, 90, 0, 0, 0, 0, 3, 10, 60), S_OK);
    // This is a new task, so the work pointer of the ended flash must be replaced.
    w = Work<CTaskWork_Flash>(handle);
    ASSERT_TRUE(Frame(16));
    int frames = 0;
    while (handle && frames < 10) {
        ASSERT_TRUE(Frame(100));
        if (handle) {
            EXPECT_EQ(w->opacity, 90u);
            ++frames;
        }
    }
    EXPECT_EQ(frames, 3);
    // The ninth argument, the number of repetitions, is 0 and is refused.
    EXPECT_EQ(StartFlash(&handle, nullptr, 0, 1, 0, 1, 1, 1, 0, 0, 0), E_INVALIDARG);
}

TEST_F(ScreenEffects, FlashDrawsItsColourAndSkipsAFrameWithoutAScene) {
    CTaskInfo* handle = nullptr;
    // With no fades and a hold of 1000 ms the flash is at its full opacity of 255 when the pixel
    // is read, so no scene colour mixes in.
    ASSERT_EQ(StartFlash(&handle, nullptr, 0x0000FF, 255, 0, 0, 1000, 0, 1, 10, 60), S_OK);
    ASSERT_TRUE(Frame(16));
    ASSERT_TRUE(Frame(100));
    EXPECT_EQ(At(Screen(), 10, 10), 0x0000FFu) << "0xRRGGBB blue";
    ASSERT_EQ(device_->BeginScene(), S_OK);  // the flash's own begin fails now
    // A failed begin is reported as a completed step, so one missed frame does not end the flash
    // or raise an error.
    EXPECT_EQ(handle->Draw(), kStepDone);
    // The scene opened by hand must be closed, or the next Frame could not begin its own.
    ASSERT_EQ(device_->EndScene(), S_OK);
    KillTask(handle);
    ASSERT_TRUE(Frame(16));
}

TEST_F(ScreenEffects, SurpriseCopiesAndWave) {
    CTaskInfo* handle = nullptr;
    SSurpriseStart s;
    s.handle = &handle;
    s.duration = 400;
    s.drawPriority = 0x6000000;
    s.look = GetSurprisePreset(5);
    EXPECT_FLOAT_EQ(s.look.scaleStepX, 0.1f);
    EXPECT_EQ(s.look.layerCount, 5u);
    EXPECT_EQ(s.look.colour, 0x8080FFu);
    EXPECT_EQ(s.look.colourBlend, 3u);
    s.look.layerCount = 20;
    ASSERT_EQ(StartSurprise(s), S_OK);
    auto* w = Work<CTaskWork_Surprise>(handle);
    // The requested 20 copies are cut to 17.
    EXPECT_EQ(w->layers, 17u);
    // Opacity falls in equal shares from the first copy to the last: 100 - 100 / 17 is 95, and the
    // seventeenth copy reaches 0.
    EXPECT_EQ(w->LayerOpacity(0), 100 - 100 / 17);
    EXPECT_EQ(w->LayerOpacity(16), 0u);
    // The task starts in a step that merely moves on to the stored one, which is why the remaining
    // time is still 400 after the first moved frame.
    EXPECT_EQ(handle->GetMoveProc(), &AdvanceToStoredStep);
    ASSERT_TRUE(Frame(16));
    ASSERT_TRUE(Frame(100));  // the one-frame delay
    EXPECT_EQ(w->remaining, 400);
    ASSERT_TRUE(Frame(100));
    ASSERT_TRUE(Frame(100));  // half way
    EXPECT_EQ(w->remaining, 200);
    // The wave peaks at half of the duration, where the scale step reaches the full 0.1 of the
    // look.
    EXPECT_EQ(w->level, 100);
    EXPECT_FLOAT_EQ(w->currentStepX, 0.1f);
    ASSERT_TRUE(Frame(100));
    ASSERT_TRUE(Frame(100));
    EXPECT_EQ(handle, nullptr);

    s.look = GetSurprisePreset(0);
    s.look.layerCount = 0;
    s.duration = 0;
    ASSERT_EQ(StartSurprise(s), S_OK);
    w = Work<CTaskWork_Surprise>(handle);
    // A layer count of 0 is raised to 1, and 100 - 100 / 1 leaves that copy invisible. The
    // duration of 0 is likewise raised to 1 ms.
    EXPECT_EQ(w->layers, 1u);
    EXPECT_EQ(w->LayerOpacity(0), 0u) << "one copy at opacity 0";
    EXPECT_EQ(w->duration, 1u);
    ASSERT_TRUE(Frame(16));
    ASSERT_TRUE(Frame(16));
    ASSERT_TRUE(Frame(16));  // its first wave step ends it
    EXPECT_EQ(handle, nullptr);
    // Earlier log lines are dropped so that the single warning counted below comes from the
    // unknown preset number.
    gfxtest::LogLines().clear();
    const SSurpriseLook fallback = GetSurprisePreset(9);
    EXPECT_EQ(fallback.layerCount, 3u);
    EXPECT_EQ(gfxtest::CountLines("warning"), 1);
}

TEST_F(ScreenEffects, SmoothingOpacitiesStepsAndRefusals) {
    CSmooth smooth;
    // Drawing before a step count has been set is refused rather than ignored.
    EXPECT_EQ(smooth.Render(1, 255), kHrNoWorkOrBusy);
    ASSERT_EQ(smooth.SetSteps(5), S_OK);
    // Five steps need ten copies, and their opacities fall from one copy to the next.
    const DWORD want[10] = {115, 90, 73, 60, 49, 40, 31, 24, 18, 11};
    for (DWORD k = 0; k < 10; ++k) EXPECT_EQ(smooth.CopyOpacity(k, 255), want[k]) << k;
    EXPECT_EQ(smooth.SetSteps(11), E_INVALIDARG);
    EXPECT_EQ(smooth.SetSteps(0), E_INVALIDARG);
    EXPECT_EQ(smooth.GetSteps(), 5u) << "a refused count leaves the blur as it was";
    // The sprite holds two copies for each step, so the capacity follows the count: 10 for five
    // steps, 6 for three.
    EXPECT_EQ(smooth.GetSprite().GetCapacity(), 10u);
    ASSERT_EQ(smooth.SetSteps(3), S_OK);
    EXPECT_EQ(smooth.GetSprite().GetCapacity(), 6u);

    ASSERT_EQ(smooth.SetSteps(5), S_OK);
    // On a black target any spread of the white column shows up as a value above 0.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), S_OK);
    ASSERT_EQ(g_Graphics.BeginScene(), S_OK);
    // A white column at x 100: nothing may spread it while the blur is off or empty.
    const RECT column{100, 0, 101, 600};
    ASSERT_EQ(DrawColorRect(&g_Graphics, &column, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0), S_OK);
    // A step of 0 pixels, an opacity of 0 and the heavy effects switched off each count as success
    // with nothing to draw, so callers need no special case.
    EXPECT_EQ(smooth.Render(0, 255), S_OK);
    EXPECT_EQ(smooth.Render(3, 0), S_OK);
    g_GameSystemInf.SetHeavyEffectsEnabled(0);
    EXPECT_EQ(smooth.Render(3, 255), S_OK);
    EXPECT_EQ(At(Screen(), 103, 300), 0u) << "nothing drawn";
    g_GameSystemInf.SetHeavyEffectsEnabled(1);
    EXPECT_EQ(smooth.Render(3, 300), S_OK);
    // The first copy's alpha is the 115 listed above for 255, which shows that the excess opacity
    // was clamped.
    EXPECT_EQ(smooth.GetSprite().GetVertices()[0].diffuse >> 24, 115u) << "opacity 300 drawn as 255";
    ASSERT_EQ(g_Graphics.EndScene(), S_OK);
    const auto spread = Screen();
    // Pixels 97 and 103 are one step to either side of the column, and 115 is the fifth step to
    // the right.
    for (int x : {97, 103, 115}) EXPECT_GT(At(spread, x, 300) & 255, 0u) << "copies at 3 px steps: " << x;
    EXPECT_EQ(At(spread, 117, 300), 0u) << "five steps of 3 px reach 15 px";
    smooth.Release();
    EXPECT_EQ(smooth.GetSteps(), 0u);
}

TEST_F(ScreenEffects, SmoothEffectBlursTheSceneEveryFrame) {
    CTaskInfo* handle = nullptr;
    // Five steps of 2 pixels at full opacity, so the blur reaches 10 pixels each way.
    const SSmoothParam p{5, 2, 255};
    ASSERT_EQ(StartSmooth(&handle, nullptr, 0, 50, &p), S_OK);
    auto* w = Work<CTaskWork_Smooth>(handle);
    // The work keeps its task, unlike the bare CSmooth above, which runs without one.
    EXPECT_EQ(w->task, handle);
    EXPECT_EQ(w->smooth.GetSteps(), 5u);
    ASSERT_TRUE(Frame(16));
    const auto s = Screen();
    // Red runs with x: a symmetric spread keeps the middle of a row's run as it was (within the
    // rounding of ten blends), and green (y) likewise down a column.
    const std::uint32_t a = PictureA(100, 100) & 0xFFFFFF;
    EXPECT_NEAR(static_cast<int>((At(s, 100, 100) >> 16) & 255), static_cast<int>((a >> 16) & 255), 3);
    EXPECT_NEAR(static_cast<int>((At(s, 100, 100) >> 8) & 255), static_cast<int>((a >> 8) & 255), 3);
    // Across the 256-pixel seam the spread mixes both sides.
    EXPECT_NE(At(s, 256, 100), PictureA(256, 100) & 0xFFFFFF);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame(100));
    EXPECT_TRUE(IsTaskActive(handle)) << "never ends by itself";
    const SSmoothParam bad{11, 2, 255};
    CTaskInfo* other = nullptr;
    // Eleven steps are refused by the blur itself, and the failed start leaves the handle empty.
    EXPECT_EQ(StartSmooth(&other, nullptr, 0, 50, &bad), E_INVALIDARG);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(StartSmooth(&other, nullptr, 0, 50, nullptr), E_INVALIDARG);
    CTaskWork_Smooth loose;
    EXPECT_EQ(loose.Setup(nullptr, 5, 1, 1), E_INVALIDARG);
    KillTask(handle);
    ASSERT_TRUE(Frame(16));
}

}  // namespace
