#include "Common/Tasks/WaitScreen.h"

#include <cmath>

#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/scenario-runner/ScenarioHarness.h"

#include <gtest/gtest.h>

namespace {

class WaitScreen : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        ASSERT_EQ(g_Graphics.CreateVTexture(&picture, 1024, 1, D3DFMT_UNKNOWN, false, "wait"), S_OK);
        ASSERT_EQ(picture->FillARGB(0xFF4080C0), S_OK);
    }
    void TearDown() override {
        g_Graphics.DeleteVTexture(picture);
        imagetest::DeviceTest::TearDown();
    }
    CTaskWork_WaitScreen* Work() const { return dynamic_cast<CTaskWork_WaitScreen*>(slot->GetWork()); }
    CVTexture* picture = nullptr;
    CTaskInfo* slot = nullptr;
};

TEST_F(WaitScreen, FadesInRunsItsProgressWaitsForDoneAndFadesOut) {
    CScenarioHarness harness;
    EXPECT_EQ(CreateWaitScreenTask(&slot, g_TaskController->GetRoot(), nullptr, 0), E_INVALIDARG);
    ASSERT_EQ(CreateWaitScreenTask(&slot, g_TaskController->GetRoot(), picture, 5), S_OK);
    harness.Step(0);
    CTaskWork_WaitScreen* w = Work();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, 0) << "idle until started";
    w->Start(slot);
    EXPECT_TRUE(IsTaskVisible(slot));
    harness.Step(100);
    EXPECT_EQ(w->state, 2);
    EXPECT_FLOAT_EQ(w->fade, 0.0f) << "the first state only resets the fade";
    harness.Step(250);
    EXPECT_NEAR(w->fade, 0.5f, 1e-5f);
    harness.Step(250);
    EXPECT_FLOAT_EQ(w->fade, 1.0f);
    EXPECT_EQ(w->state, 3);
    // The progress runs up to a second and stops there; without done the screen stays.
    for (int i = 0; i < 15; ++i) harness.Step(100);
    EXPECT_EQ(w->progress, CTaskWork_WaitScreen::kProgressFull);
    EXPECT_EQ(w->state, 3);
    w->SetDone(true);
    harness.Step(16);
    EXPECT_EQ(w->state, 4);
    harness.Step(16);
    EXPECT_EQ(w->state, 5);
    harness.Step(400);
    EXPECT_NEAR(w->fade, 0.2f, 1e-5f);
    EXPECT_TRUE(IsTaskVisible(slot));
    harness.Step(150);
    EXPECT_EQ(w->state, 0);
    EXPECT_FLOAT_EQ(w->fade, 0.0f);
    EXPECT_FALSE(IsTaskVisible(slot)) << "hidden at the end of the fade-out";
    KillTask(slot);
    harness.Step();
}

TEST_F(WaitScreen, PartsMoveAtTheirSpeedsAndWrap) {
    CScenarioHarness harness;
    ASSERT_EQ(CreateWaitScreenTask(&slot, g_TaskController->GetRoot(), picture, 5), S_OK);
    CTaskWork_WaitScreen* w = Work();
    ASSERT_NE(w, nullptr);
    harness.Step(0);
    w->spriteX[0] = 0;
    harness.Step(1000);
    EXPECT_NEAR(w->backgroundX, 5.0f, 1e-4f);
    EXPECT_NEAR(w->angle, 2.0943952f, 1e-5f);
    EXPECT_NEAR(w->stripX, 15.0f, 1e-4f);
    EXPECT_NEAR(w->spriteX[0], 20.0f, 1e-4f);
    // The angle wraps at a whole turn, the strip at the screen width + 402, a sprite at + 285.
    w->angle = 6.0f;
    w->stripX = 1200.0f;
    w->backgroundX = 799.0f;
    w->spriteX[1] = 1084.0f;
    harness.Step(200);
    EXPECT_NEAR(w->angle, 6.0f + 0.2f * 2.0943952f - 6.2831853f, 1e-4f);
    EXPECT_NEAR(w->stripX, 1.0f, 1e-3f);
    EXPECT_NEAR(w->backgroundX, 0.0f, 1e-3f);
    EXPECT_NEAR(w->spriteX[1], 3.0f, 1e-3f);
    EXPECT_GE(w->spriteY[1], 270.0f) << "a new height around the middle";
    EXPECT_LE(w->spriteY[1], 330.0f);
    KillTask(slot);
    harness.Step();
}

TEST_F(WaitScreen, DrawsItsPartsWithTheFade) {
    CScenarioHarness harness;
    ASSERT_EQ(CreateWaitScreenTask(&slot, g_TaskController->GetRoot(), picture, 5), S_OK);
    CTaskWork_WaitScreen* w = Work();
    ASSERT_NE(w, nullptr);
    auto pixel = [&](int x, int y) {
        IDirect3DSurface9* target = nullptr;
        g_Graphics.GetDevice()->GetRenderTarget(0, &target);
        const auto pixels = tqd3d::ReadPixels(target);
        target->Release();
        return pixels[static_cast<std::size_t>(y) * 800 + x] & 0xFFFFFF;
    };
    for (float fade : {1.0f, 0.5f}) {
        w->fade = fade;
        g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(WaitScreenDraw(slot), kStepDone);
        // The picture's colour over black, at the fade's strength.
        const std::uint32_t got = pixel(10, 10);
        EXPECT_NEAR(static_cast<int>(got & 0xFF), std::lround(0xC0 * fade), 2) << fade;
        EXPECT_NEAR(static_cast<int>(got >> 16 & 0xFF), std::lround(0x40 * fade), 2) << fade;
    }
    w->texture = nullptr;
    EXPECT_EQ(w->Draw(), kHrNoWorkOrBusy);
    KillTask(slot);
    harness.Step();
}

}  // namespace
