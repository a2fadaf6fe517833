// The basin: the light's path along its four arcs, its frame sequence, the ripples, the darkening
// and the light going out, tick by tick on the work; then a whole run on the task controller with
// its sheet loaded from an archive made here, and the step that fails without a background.
#include "tests/Game/SceneEffect/EffectDataWorld.h"

#include "Common/TaskSystem/ExitError.h"
#include "Game/SceneEffect/Basin.h"
#include "Game/SceneEffect/EffectAnimation.h"

#include <cmath>
#include <numbers>

namespace {

TEST(BasinPath, TheLightFallsAlongFourArcsIntoTheBasin) {
    TWork_CEffectBasin b;
    b.Update();  // the first tick starts the first arc
    const float a0 = std::numbers::pi_v<float> - 0.058177641f;
    EXPECT_FLOAT_EQ(b.lightX, std::cos(a0) * 113.125f + 428.75f);
    EXPECT_FLOAT_EQ(b.lightY, std::sin(a0) * 15.0f + 68.75f + 0.81018519f);
    EXPECT_EQ(b.segment, 0);
    for (int i = 1; i < 54; ++i) b.Update();
    EXPECT_NEAR(b.lightX, 541.875f, 0.01f);  // the end of the first arc, half a turn later
    EXPECT_NEAR(b.baseY, 112.5f, 0.01f);
    EXPECT_EQ(b.segmentTicks, 0);
    for (int i = 54; i < 276; ++i) b.Update();
    EXPECT_EQ(b.segment, 3);
    EXPECT_NEAR(b.baseY, 382.5f, 0.01f);  // after the four arcs
    for (const auto& r : b.ripples) EXPECT_FALSE(r.active);
    b.Update();  // the 277th move enters the basin: the ripples count down from 30, 20, 10, 0
    EXPECT_EQ(b.segment, 4);
    EXPECT_EQ(b.ripples[0].value, 30);
    EXPECT_EQ(b.ripples[3].value, 0);
    EXPECT_EQ(b.darkness, 0);
    b.Update();
    EXPECT_TRUE(b.ripples[3].active);
    EXPECT_FALSE(b.ripples[2].active);
    EXPECT_EQ(b.darkness, 2);  // the finale darkens while the light still falls
    EXPECT_EQ(b.lightFade, 1);
    EXPECT_FLOAT_EQ(b.lightX, 400.0f);
    EXPECT_FLOAT_EQ(b.lightY, 382.5f);
    for (int i = 0; i < 10; ++i) b.Update();
    EXPECT_TRUE(b.ripples[2].active);
    EXPECT_EQ(b.ripples[3].value, 19);  // active at -1, growing by 2 a tick
}

TEST(BasinPath, TheFrameSequenceEndsOnItsLastFrameAndTheLightGoesOut) {
    TWork_CEffectBasin b;
    b.Update();
    EXPECT_EQ(b.Frame(), 0);
    for (int i = 0; i < 10; ++i) b.Update();
    EXPECT_EQ(b.Frame(), 1);  // frames 0-4 show for 10 ticks
    // 5 x 10 + 8 + 38 x 6 + (7 + ... + 15) + 100 = 485 ticks of falling after the first.
    int ticks = 11;
    while (b.state != &TWork_CEffectBasin::Darken && ticks < 1000) {
        b.Update();
        ++ticks;
    }
    EXPECT_EQ(ticks, 486);
    EXPECT_EQ(b.Frame(), 53);
    EXPECT_EQ(b.lightFade, 486 - 277);  // darkening since the basin was reached
    EXPECT_EQ(b.darkness, 255);
    while (b.lightFade < 255) {
        b.Update();
        ++ticks;
    }
    EXPECT_EQ(ticks, 532);
    EXPECT_EQ(b.Frame(), 53);
}

class Basin : public effecttest::DataWorld {
protected:
    void SetUp() override {
        DataWorld::SetUp();
        if (HasFatalFailure()) return;
        CQarcWriter pics;
        ASSERT_TRUE(pics.Add("g_sp03.png", effecttest::SolidPng(640, 420, 255, 255, 255)));
        ASSERT_TRUE(WriteHostFile((host_ / "tq5829.bin").string(), pics.BuildSingle()));
    }
    // The fetch step without a scene object: the sheet alone.
    static StepResult FetchLight(CTaskInfo* task) {
        auto* w = dynamic_cast<TWork_CEffectBasin*>(task->GetWork());
        w->light = LoadedVideo(w->loader.Find("tq5829.bin", "g_sp03.png"));
        SetTaskProc(task, EffectBeginWaitStep, nullptr);
        return kStepDone;
    }
};

TEST_F(Basin, RunsHiddenUntilBegunThenDarkensAndReportsTheLightGone) {
    ASSERT_EQ(StartEffectBasin(&slot_, scene_), S_OK);
    EXPECT_EQ(slot_->GetDrawPriority(), 0x06002705u);
    Frame(17);
    Frame(17);
    SetTaskProc(slot_, slot_->GetMoveProc(), FetchLight);
    ASSERT_TRUE(FramesUntilTrue([&] { return slot_->GetMoveProc() == &EffectBeginWaitStep; }));
    auto* w = dynamic_cast<TWork_CEffectBasin*>(slot_->GetWork());
    ASSERT_NE(w->light, nullptr);
    Ticks(10);
    EXPECT_FALSE(IsTaskVisible(slot_));
    EXPECT_EQ(w->segment, -1);
    BeginEffect(slot_);
    Frame(17);
    EXPECT_TRUE(IsTaskVisible(slot_));
    // The white light at its place, its pivot (32, 24) in the cell.
    auto s = Screen();
    const int x = static_cast<int>(w->lightX), y = static_cast<int>(w->lightY);
    EXPECT_EQ(At(s, x + 10, y + 10), 0xFFFFFFu);
    Ticks(300);
    EXPECT_FALSE(IsEffectFullyShown(slot_));
    EXPECT_GT(w->darkness, 0);
    s = Screen();
    const std::uint32_t dark = At(s, 20, 20), scene = transtest::PictureA(20, 20) & 0xFFFFFF;
    EXPECT_LT(dark >> 8 & 255, (scene >> 8 & 255) + 1);
    Ticks(231);
    EXPECT_TRUE(IsEffectFullyShown(slot_));
    s = Screen();
    EXPECT_EQ(At(s, 20, 20), 0u);  // black over the scene
    EXPECT_EQ(At(s, 400 + 10, 382 + 10), 0u);  // the light gone out
}

TEST_F(Basin, WithoutABackgroundObjectTheStepFails) {
    ClearExitError();
    ASSERT_EQ(StartEffectBasin(&slot_, scene_), S_OK);
    Frame(17);
    Frame(17);
    ASSERT_TRUE(FramesUntilTrue([&] { return slot_->GetMoveProc() != slot_->GetMoveProc() || HasExitError(); }));
    EXPECT_EQ(GetExitError().code, static_cast<DWORD>(E_FAIL));
    ClearExitError();
}

}  // namespace
