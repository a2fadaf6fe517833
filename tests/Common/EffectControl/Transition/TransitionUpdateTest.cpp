// The numbers of each kind's update and start: clamps, modes, the zoom's switch at t > 0.5,
// direction wrapping, the scroll cap, the mosaic curve, the dissolve level at the half and the
// cross-fade at 0; and the script table's choice of kind and parameters.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/Transition/Transitions.h"
#include "Common/TaskSystem/TaskInfo.h"

#include <cmath>
#include <numbers>

namespace {

// A loose task, so that the updates can deactivate something.
struct LooseTask {
    // The task starts active, so a later check that IsTaskActive is false can only pass if an
    // update deactivated it.
    LooseTask() {
        SetMainThread();
        task = CreateTask(TQ_HERE, nullptr, "t");
        ActivateTask(task);
    }
    // The task is never registered with a controller, so no frame releases it and the struct
    // deletes it itself.
    ~LooseTask() { DeleteTask(task, __FILE__, __LINE__); }
    CTaskInfo* task;
};

// One work record runs through the whole test, so elapsed adds up over the calls: 500, 500, 750,
// then the end. Each expected value depends on the calls before it.
TEST(TransitionUpdate, ZoomEasesAndEnds) {
    LooseTask t;
    CTWork_Trans_Zoom w;
    w.duration = 1000;
    w.factor = 50;
    w.easing = 0x1000;
    // Easing 0x1000 raises the time fraction to the fifth power: 0.5 gives 0.03125, so the scale
    // is 2.5625 and alpha is 7.97 cut to 7.
    UpdateTransZoom(t.task, w, 500, false, false);
    EXPECT_FLOAT_EQ(w.scale, 1 + 50 * std::pow(0.5f, 5.0f));
    EXPECT_EQ(w.alpha, static_cast<int>(std::pow(0.5f, 5.0f) * 255));
    w.easing = 0x2000;
    // A step of 0 ms recomputes at the same half with the new easing, whose exponent is 1/5. The
    // second scale ignores the easing and stays linear at 26.
    UpdateTransZoom(t.task, w, 0, true, true);
    EXPECT_FLOAT_EQ(w.scale, 1 + 50 * std::pow(0.5f, 0.2f));
    EXPECT_FLOAT_EQ(w.secondScale, 50 * 0.5f + 1);
    w.easing = 0;
    // At 750 of 1000 ms the reversed run works on 1 - t = 0.25, unlike at the half, where both
    // directions give the same number. Alpha 63.75 is cut to 63.
    UpdateTransZoom(t.task, w, 250, true, true);
    EXPECT_FLOAT_EQ(w.scale, 1 + 50 * 0.25f);
    EXPECT_EQ(w.alpha, 63);
    EXPECT_TRUE(IsTaskActive(t.task));
    // The sum of 1050 is clamped to the duration, which lands the scale exactly on 1 and
    // deactivates the task.
    UpdateTransZoom(t.task, w, 300, true, true);
    EXPECT_EQ(w.elapsed, 1000u);
    EXPECT_FLOAT_EQ(w.scale, 1);
    EXPECT_FALSE(IsTaskActive(t.task));
}

TEST(TransitionUpdate, ZoomOutAndInSwitchesJustPastTheHalf) {
    LooseTask t;
    CTWork_Trans_Zoom w;
    w.duration = 1000;
    w.factor = 50;
    UpdateTransZoomOutIn(t.task, w, 500);
    EXPECT_EQ(w.alpha, 255) << "t = 0.5 is still the old screen";
    EXPECT_FLOAT_EQ(w.scale, 51);
    // One millisecond more gives t = 0.501, so the new scene starts from 0.998 to the fifth power,
    // a scale of about 50.5, and shrinks from there.
    UpdateTransZoomOutIn(t.task, w, 1);
    EXPECT_EQ(w.alpha, 0);
    EXPECT_FLOAT_EQ(w.scale, std::pow(2 * (1 - 0.501f), 5.0f) * 50 + 1);
}

// The rectangle is centred on (400, 300) and its half sizes are 400 and 300 divided by the scale,
// rounded up; scale 3 gives a bottom of 300 + 100.
TEST(TransitionUpdate, ZoomSourceRectangleAndTheNegativeFactorClamp) {
    const RECT one = ZoomSourceRect(1);
    EXPECT_EQ(one.left, 0);
    EXPECT_EQ(one.right, 800);
    EXPECT_EQ(one.top, 0);
    EXPECT_EQ(one.bottom, 600);
    const RECT three = ZoomSourceRect(3);
    EXPECT_EQ(three.left, 400 - 134);  // ceil(400 / 3)
    EXPECT_EQ(three.bottom, 400);
    // A factor below -1 takes the scale through 0 and below: the rectangle stays bounded.
    for (float s : {0.0f, -0.5f, -49.0f}) {
        // The width equals that of a scale of 1/1024, so zero does not divide and a negative scale
        // does not turn the rectangle inside out.
        const RECT r = ZoomSourceRect(s);
        EXPECT_EQ(r.right - r.left, 2 * 400 * 1024) << s;
    }
}

class TransitionStarts : public transtest::World {};

// No frame runs between the starts and the checks, so the values read are those the start
// functions left, before any update touches them.
TEST_F(TransitionStarts, ClampsAndModes) {
    CTaskInfo* mode0 = nullptr;
    ASSERT_EQ(StartTransZoom(&mode0, nullptr, 5, 0x1000, 80, 1), S_OK);
    CTWork_Trans_Zoom* z = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_Trans_Zoom>(mode0, &z), S_OK);
    EXPECT_EQ(z->duration, 10u);
    EXPECT_FLOAT_EQ(z->factor, 50);
    EXPECT_EQ(z->easing, 0x1000u);
    EXPECT_FLOAT_EQ(z->scale, 51) << "mode 0 starts zoomed in (reversed)";
    CTaskInfo* mode4 = nullptr;
    ASSERT_EQ(StartTransZoom(&mode4, nullptr, 40000, 0x1004, -80, 1), S_OK);
    ASSERT_EQ(GetTaskWork<CTWork_Trans_Zoom>(mode4, &z), S_OK);
    EXPECT_EQ(z->duration, 30000u);
    EXPECT_FLOAT_EQ(z->factor, -50);
    EXPECT_EQ(mode4->GetNextMoveProc(), mode0->GetNextMoveProc()) << "mode 4 runs as mode 0";
    EXPECT_EQ(mode4->GetNextDrawProc(), mode0->GetNextDrawProc());

    CTaskInfo* wipe = nullptr;
    // At angle 0 the wipe runs left to right. The edge is clamped to 1000, so the start lies 1000
    // left of the screen, the travel is 800 + 1000, and the band spans the screen height of 600.
    ASSERT_EQ(StartTransWipe(&wipe, nullptr, 0, 0, 5000, 1), S_OK);
    CTWork_Trans_Wipe* wp = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_Trans_Wipe>(wipe, &wp), S_OK);
    EXPECT_EQ(wp->duration, 1u);
    EXPECT_FLOAT_EQ(wp->edgeWidth, 1000);
    EXPECT_FLOAT_EQ(wp->travel, 1800);
    EXPECT_FLOAT_EQ(wp->startX, -1000);
    EXPECT_FLOAT_EQ(wp->startY, 0);
    EXPECT_FLOAT_EQ(wp->bandLength, 600);

    CTaskInfo* roll = nullptr;
    ASSERT_EQ(StartTransRollFlip(&roll, nullptr, 40000, 7, 1), S_OK);
    CTWork_Trans_RollFlip* r = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_Trans_RollFlip>(roll, &r), S_OK);
    EXPECT_EQ(r->duration, 30000u);
    EXPECT_EQ(r->verticalAxis, 1);
    EXPECT_EQ(r->rollIn, 1) << "mode 7 runs as mode 0";

    CTaskInfo* slide = nullptr;
    ASSERT_EQ(StartTransSlideIn(&slide, nullptr, 0, 9, 1), S_OK);
    CTWork_Trans_Slide* sl = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_Trans_Slide>(slide, &sl), S_OK);
    EXPECT_EQ(sl->targetX, 800) << "direction 9 is 1, up-right";
    EXPECT_EQ(sl->targetY, -600);
    EXPECT_EQ(sl->duration, 1u);

    CTaskInfo* scroll = nullptr;
    // Direction 5 wraps modulo 4 to 1, which is horizontal, so the distance is capped at the width
    // of 800; direction 0 below is vertical and capped at 600.
    ASSERT_EQ(StartTransScroll(&scroll, nullptr, 100, 5, 0xFFFFFFFF, 1), S_OK);
    CTWork_Trans_Scroll* sc = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_Trans_Scroll>(scroll, &sc), S_OK);
    EXPECT_EQ(sc->direction, 1u);
    EXPECT_EQ(sc->distance, 800u);
    CTaskInfo* scroll0 = nullptr;
    ASSERT_EQ(StartTransScroll(&scroll0, nullptr, 100, 0, 1000, 1), S_OK);
    ASSERT_EQ(GetTaskWork<CTWork_Trans_Scroll>(scroll0, &sc), S_OK);
    EXPECT_EQ(sc->distance, 600u);

    CTaskInfo* mosaic = nullptr;
    ASSERT_EQ(StartTransMosaic(&mosaic, nullptr, 3, 1), S_OK);
    CTWork_Trans_Mosaic* m = nullptr;
    ASSERT_EQ(GetTaskWork<CTWork_Trans_Mosaic>(mosaic, &m), S_OK);
    EXPECT_EQ(m->duration, 10u);
    EXPECT_EQ(m->half, 5);
    EXPECT_EQ(m->block, 1);
    // The frame after the kills does the release while the local handles still exist, because a
    // release clears the handle it was given.
    for (CTaskInfo* task : {mode0, mode4, wipe, roll, slide, scroll, scroll0, mosaic}) KillTask(task);
    ASSERT_TRUE(Frame(16));
}

TEST(TransitionUpdate, SlideScrollMosaicDissolveAndCrossFade) {
    LooseTask t;
    CTWork_Trans_Slide sl;
    sl.duration = 1000;
    sl.targetX = -800;
    sl.targetY = 600;
    UpdateTransSlide(t.task, sl, 250);
    EXPECT_EQ(sl.offsetX, -200);
    EXPECT_EQ(sl.offsetY, 150);
    UpdateTransSlide(t.task, sl, 333);  // f = 583 x 65536 / 1000 = 38207
    // The shift rounds towards minus infinity: -466.4 becomes -467, where a division would give
    // -466.
    EXPECT_EQ(sl.offsetX, (38207 * -800) >> 16);
    // Only the fraction is clamped at the end, not elapsed, so the offset stops at the target; the
    // zoom clamps elapsed itself.
    UpdateTransSlide(t.task, sl, 1000);
    EXPECT_EQ(sl.elapsed, 1583u) << "the slide keeps the sum";
    EXPECT_EQ(sl.offsetX, -800);
    EXPECT_FALSE(IsTaskActive(t.task));

    CTWork_Trans_Scroll sc;
    sc.duration = 1000;
    sc.distance = 300;
    sc.elapsed = 500;
    POINT fresh{}, old{};
    for (DWORD d = 0; d < 4; ++d) {
        sc.direction = d;
        ScrollPositions(sc, &fresh, &old);
        // Halfway through a distance of 300 the shift is 150. The new picture sits one full screen
        // from the old one, not one distance: 600 - 150 = 450 and 150 - 800 = -650.
        const POINT wantFresh[4] = {{0, 450}, {-650, 0}, {0, -450}, {650, 0}};
        const POINT wantOld[4] = {{0, -150}, {150, 0}, {0, 150}, {-150, 0}};
        EXPECT_EQ(fresh.x, wantFresh[d].x) << d;
        EXPECT_EQ(fresh.y, wantFresh[d].y) << d;
        EXPECT_EQ(old.x, wantOld[d].x) << d;
        EXPECT_EQ(old.y, wantOld[d].y) << d;
    }

    LooseTask t2;
    CTWork_Trans_Mosaic m;
    m.duration = 1000;
    m.half = 500;
    const struct {
        DWORD to;
        int block;
    } curve[] = {{0, 1}, {100, 1}, {250, 12}, {400, 51}, {499, 99}, {500, 100}, {750, 12}, {1000, 1}};
    for (const auto& c : curve) {
        // The step is an unsigned difference, so the curve rows must stay in ascending time. Block
        // size is (2t) cubed x 100, mirrored after the half and at least 1: at 400 ms, 0.512 x 100
        // is cut to 51.
        UpdateTransMosaic(t2.task, m, c.to - m.elapsed);
        EXPECT_EQ(m.block, c.block) << c.to;
    }
    EXPECT_FALSE(IsTaskActive(t2.task));

    LooseTask t3;
    CTWork_Trans_Dissolve d;
    d.duration = 1000;
    d.half = 500;
    // The first half rises on a scale of 256: 250 x 256 / 500 = 128. The second falls from 255 on
    // a scale of 255, so 250 ms past the half takes off 127.
    UpdateTransDissolve(t3.task, d, 250);
    EXPECT_EQ(d.level, 128);
    EXPECT_EQ(d.firstHalf, 1);
    UpdateTransDissolve(t3.task, d, 250);
    EXPECT_EQ(d.firstHalf, 0) << "the half itself belongs to the second half";
    EXPECT_EQ(d.level, 255);
    UpdateTransDissolve(t3.task, d, 250);
    EXPECT_EQ(d.level, 255 - 127);
    CTWork_Trans_Dissolve one;  // 1 ms: no first half, divides by 1
    one.duration = 1;
    one.half = 0;
    LooseTask t4;
    UpdateTransDissolve(t4.task, one, 0);
    EXPECT_EQ(one.firstHalf, 0);
    EXPECT_EQ(one.level, 255);

    LooseTask t5;
    CTWork_Trans_CrossFade c;
    c.duration = 400;
    UpdateTransCrossFade(t5.task, c, 0);
    EXPECT_EQ(c.level, 0) << "drawn at 256 - 0, clamped to 255";
    UpdateTransCrossFade(t5.task, c, 100);
    EXPECT_EQ(c.level, 64);
    // The sum of 600 ms passes the duration of 400, so the level stops at 256 and the task is
    // deactivated.
    UpdateTransCrossFade(t5.task, c, 500);
    EXPECT_EQ(c.level, 256);
    EXPECT_FALSE(IsTaskActive(t5.task));
}

TEST_F(TransitionStarts, TheScriptTableChoosesKindAndParameters) {
    // The rows take the first and last effect of each kind's range, where an off-by-one in the
    // table would show.
    const struct {
        DWORD effect;
        const char* kind;
    } table[] = {{0, "CrossFade"}, {1, "Dissolve"},  {2, "RollFlip"},  {5, "RollFlip"}, {6, "Zoom"},
                 {9, "Zoom"},      {10, "Wipe"},     {17, "Wipe"},     {18, "SlideIn"}, {25, "SlideIn"},
                 {26, "SlideOut"}, {33, "SlideOut"}, {34, "Scroll"},   {37, "Scroll"},  {38, "Mosaic"}};
    for (const auto& row : table) {
        CTaskInfo* handle = nullptr;
        ASSERT_EQ(StartScriptTransition(&handle, nullptr, row.effect, 40000, 30, 7), S_OK) << row.effect;
        CTWork_TransitionBase* work = nullptr;
        ASSERT_EQ(GetTaskWork<CTWork_TransitionBase>(handle, &work), S_OK);
        EXPECT_STREQ(work->kindName_, row.kind) << row.effect;
        if (auto* z = dynamic_cast<CTWork_Trans_Zoom*>(work)) {
            EXPECT_FLOAT_EQ(z->factor, row.effect == 9 ? 2.2f : 50.0f);
            EXPECT_EQ(z->easing, 0x1000u);
        }
        if (auto* w = dynamic_cast<CTWork_Trans_Wipe*>(work)) {
            // Each effect number turns the wipe by 45 degrees: effect 10 gives -90 and effect 17
            // gives 225.
            EXPECT_FLOAT_EQ(w->angle, (static_cast<float>(row.effect) * 45 - 540) * std::numbers::pi_v<float> / 180);
            EXPECT_FLOAT_EQ(w->edgeWidth, 30);
            EXPECT_EQ(w->duration, 30000u);
        }
        if (auto* r = dynamic_cast<CTWork_Trans_RollFlip*>(work)) {
            EXPECT_EQ(r->rollIn, row.effect < 4);
            EXPECT_EQ(r->verticalAxis, row.effect % 2 == 0);
        }
        if (auto* s = dynamic_cast<CTWork_Trans_Slide*>(work)) {
            // Both slide kinds share one direction order, counted from the start of their own
            // range. Directions 0 and 4 are purely vertical, 1 to 3 go right and 5 to 7 left.
            const DWORD dir = row.effect <= 25 ? row.effect - 18 : row.effect - 26;
            EXPECT_EQ(s->targetX, dir == 0 || dir == 4 ? 0 : (dir < 4 ? 800 : -800)) << row.effect;
        }
        if (auto* s = dynamic_cast<CTWork_Trans_Scroll*>(work)) {
            EXPECT_EQ(s->direction, row.effect - 34);
        }
        // Each transition is killed and released before the next row starts, while its handle is
        // still in scope.
        KillTask(handle);
        ASSERT_TRUE(Frame(16));
    }
    // Effect 39 is one past the last; the start must fail and leave the handle null.
    CTaskInfo* handle = nullptr;
    EXPECT_EQ(StartScriptTransition(&handle, nullptr, 39, 100, 0, 7), E_INVALIDARG);
    EXPECT_EQ(handle, nullptr);
}

}  // namespace
