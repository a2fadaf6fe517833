// The quiz window's work: its states, the open and close requests through the scroll motion or at
// once, and a draw step that draws nothing while its flags are clear.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/WindowControl/QuizWindow/QuizWindow.h"

namespace {

class QuizWindow : public transtest::World {};

TEST_F(QuizWindow, StatesAndRequests) {
    CQuizWindowWork w;
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    EXPECT_EQ(w.SetState(6), E_INVALIDARG);
    EXPECT_EQ(w.GetState(), 0u);
    EXPECT_EQ(w.Request(0, nullptr), E_INVALIDARG);
    SetTraceOutputHook(gfxtest::CaptureLine);
    EXPECT_EQ(w.ReleaseMotion(), 1);
    const DWORD time = 1000;
    ASSERT_EQ(w.Request(0, &time), S_OK);  // open with the motion
    EXPECT_TRUE(w.flags & kQuizWindowOpen);
    EXPECT_EQ(w.GetState(), 3u);
    ASSERT_NE(w.Motion(), nullptr);
    ASSERT_EQ(w.MoveStep(250), S_OK);  // state 3 goes to 5
    EXPECT_EQ(w.GetState(), 5u);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(w.MoveStep(250), S_OK);
    EXPECT_EQ(w.GetState(), 1u);
    EXPECT_EQ(w.Motion(), nullptr);
    EXPECT_EQ(w.frame.GetOpacity(), 256u);
    ASSERT_EQ(w.Request(3, nullptr), S_OK);  // close at once
    EXPECT_FALSE(w.flags & kQuizWindowOpen);
    EXPECT_EQ(w.GetState(), 4u);
    w.MoveStep(16);
    w.MoveStep(16);
    EXPECT_EQ(w.GetState(), 1u);  // no motion: shown
    EXPECT_EQ(w.Request(1, nullptr), S_OK);  // open at once answers success
    EXPECT_TRUE(w.flags & kQuizWindowOpen);
    ASSERT_EQ(w.Request(2, &time), S_OK);
    w.MoveStep(100);
    EXPECT_EQ(w.ReleaseMotion(), S_OK);  // a running motion is finished first
    EXPECT_EQ(w.frame.GetOpacity(), 0u);
    EXPECT_EQ(w.Motion(), nullptr);
    // With flags clear the draw step begins and ends its scene and draws nothing.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    w.DrawStep();
    auto s = Screen();
    EXPECT_EQ(At(s, 400, 300), 0u);
    EXPECT_EQ(g_Graphics.BeginScene(), S_OK);
    g_Graphics.EndScene();
}

}  // namespace
