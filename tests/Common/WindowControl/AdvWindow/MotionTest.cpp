/*
 * Drives the fade motion, the wait-icon animation and the anchor arithmetic with hand-fed times
 * and no real window. A fade gets its targets and duration once in Start, then moves them from 0
 * to 256 or back as Update receives elapsed milliseconds. Finish jumps to the end state, which a
 * following close fade relies on.
 */
#include "Common/WindowControl/AdvWindow/AdvWindowMotion.h"

#include <gtest/gtest.h>

#include "Common/WindowControl/AdvWindow/WaitIcon.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Common/WindowControl/AdvWindow/WindowRender.h"
#include "Lib/app/TraceLog.h"

namespace {

struct FakeText : IAdvWindowText {
    void SetAlpha(UINT a) override { alpha = a; }
    void EnableItem(bool on) override { enabled = on; }
    // Starts outside the 0 to 256 range, so a later reading of 256 proves that the fade called
    // SetAlpha.
    UINT alpha = 999;
    bool enabled = true;
};

struct Window {
    AdvWindow::CWindowRender name, message;
    FakeText nameText, messageText;
    // The result points into this Window. Update takes just a time yet changes these objects, so
    // the Window must outlive the fade.
    AdvWindowFadeParams Params(bool open, DWORD duration) {
        return {open, duration, &name, &message, &nameText, &messageText};
    }
};

TEST(FadeMotion, OpenRisesInSteps) {
    Window w;
    CAdvWindowMotion_Fade fade;
    const AdvWindowFadeParams p = w.Params(true, 400);
    ASSERT_EQ(fade.Start(&p), S_OK);
    EXPECT_EQ(w.message.GetOpacity(), 0u);
    EXPECT_FALSE(w.messageText.enabled);
    // 16 ms of 400: 10.24 a step, truncated.
    const int expected[] = {10, 20, 30, 40, 51};
    for (int v : expected) {
        ASSERT_EQ(fade.Update(16), S_OK);
        EXPECT_EQ(fade.GetOpacity(), v);
    }
    // After 24 steps 384 ms have passed: 384 * 256 / 400 = 245.76, truncated to 245. Summing
    // truncated steps of 10 would give 240, so the fraction must survive between updates.
    for (int step = 6; step < 25; ++step) fade.Update(16);
    EXPECT_EQ(fade.GetOpacity(), 245);
    EXPECT_FALSE(fade.IsFinished());
    fade.Update(16);  // the 25th step
    EXPECT_EQ(fade.GetOpacity(), 256);
    EXPECT_TRUE(fade.IsFinished());
    EXPECT_EQ(w.name.GetOpacity(), 256u);
    EXPECT_EQ(w.nameText.alpha, 256u);
    EXPECT_TRUE(w.messageText.enabled);
    EXPECT_TRUE(w.nameText.enabled);
}

TEST(FadeMotion, ZeroStepKeepsAndALongStepEnds) {
    Window w;
    CAdvWindowMotion_Fade fade;
    const AdvWindowFadeParams p = w.Params(false, 200);
    ASSERT_EQ(fade.Start(&p), S_OK);
    EXPECT_EQ(fade.GetOpacity(), 256);
    fade.Update(100);
    EXPECT_EQ(fade.GetOpacity(), 128);
    fade.Update(0);
    EXPECT_EQ(fade.GetOpacity(), 128);
    // Far past the 200 ms duration, so the value has to stop at 0 instead of going negative.
    fade.Update(1000);
    EXPECT_EQ(fade.GetOpacity(), 0);
    EXPECT_TRUE(fade.IsFinished());
    EXPECT_FALSE(w.messageText.enabled);  // a close leaves the items off
}

TEST(FadeMotion, CloseDuringTheOpenFadeStartsFromItsEnd) {
    Window w;
    CAdvWindowMotion_Fade open;
    AdvWindowFadeParams p = w.Params(true, 400);
    ASSERT_EQ(open.Start(&p), S_OK);
    open.Update(16);
    // Cut short: the same state as its natural end.
    ASSERT_EQ(open.Finish(), S_OK);
    EXPECT_EQ(w.message.GetOpacity(), 256u);
    EXPECT_TRUE(w.messageText.enabled);
    CAdvWindowMotion_Fade close;
    p = w.Params(false, 200);
    ASSERT_EQ(close.Start(&p), S_OK);
    EXPECT_EQ(w.message.GetOpacity(), 256u);
    close.Update(100);
    EXPECT_EQ(w.message.GetOpacity(), 128u);
    close.Update(100);
    EXPECT_EQ(w.message.GetOpacity(), 0u);
}

TEST(FadeMotion, ZeroDurationFinishesAtOnceAndNullsAreRefused) {
    InitLog();
    Window w;
    CAdvWindowMotion_Fade fade;
    AdvWindowFadeParams p = w.Params(true, 0);
    ASSERT_EQ(fade.Start(&p), S_OK);
    // With no duration, even a zero-length update must reach the end, whereas in a running fade it
    // changes nothing.
    fade.Update(0);
    EXPECT_EQ(fade.GetOpacity(), 256);
    EXPECT_TRUE(fade.IsFinished());
    p.nameText = nullptr;
    EXPECT_EQ(fade.Start(&p), E_INVALIDARG);
    EXPECT_EQ(fade.Start(nullptr), E_INVALIDARG);
}

TEST(WaitIconAnimation, OneCellAFrameWithTheRestCarried) {
    CTWork_WaitIcon work;
    work.icon.frameCount = 4;
    work.icon.interval = 50;
    work.Advance(100);
    EXPECT_EQ(work.frame, 1u);
    // 100 ms holds two 50 ms intervals, but one call moves one cell and carries the other 50 ms.
    // The next call has 150 ms, moves once and carries 100.
    EXPECT_EQ(work.elapsed, 50u);
    work.Advance(100);
    EXPECT_EQ(work.frame, 2u);
    EXPECT_EQ(work.elapsed, 100u);
    work.Advance(100);
    work.Advance(100);
    EXPECT_EQ(work.frame, 0u);  // wraps
    CTWork_WaitIcon none;
    none.Advance(500);
    EXPECT_EQ(none.frame, 0u);
    EXPECT_EQ(none.elapsed, 0u);
}

TEST(WaitIconAnimation, AnImageWithoutATextureKeepsThePreviousPicture) {
    InitLog();
    CTWork_WaitIcon work;
    work.icon.frameCount = 4;
    work.icon.image = 1;
    work.frame = 2;
    AdvWindow::CSkinVTextureList none;
    SkinWaitIcon other;
    other.frameCount = 8;
    other.interval = 10;
    // The list holds no texture, so the new definition must be refused before the old icon or its
    // current frame is touched.
    EXPECT_EQ(work.SetDefinition(&other, &none), static_cast<HRESULT>(0x80040203u));
    EXPECT_EQ(work.icon.frameCount, 4);
    EXPECT_EQ(work.frame, 2u);
}

TEST(WindowAnchors, ResolveAlongASpan) {
    InitLog();
    EXPECT_EQ(AdvWindow_ResolveAnchor(100, 301, SkinAnchor{0, 5}), 105);
    // The second argument is the end, not a length: (100 + 301) / 2 = 200.5, truncated to 200.
    EXPECT_EQ(AdvWindow_ResolveAnchor(100, 301, SkinAnchor{1, 0}), 200);
    EXPECT_EQ(AdvWindow_ResolveAnchor(100, 301, SkinAnchor{2, -4}), 297);
    // Kind 3 is none of begin, centre or end, and resolves from the begin: 100 + 7.
    EXPECT_EQ(AdvWindow_ResolveAnchor(100, 301, SkinAnchor{3, 7}), 107);
}

}  // namespace
