/*
 * Checks that a task showing a captured picture refuses missing pictures, takes the expected
 * priorities and size, and covers the screen. The draw step is called directly on a target cleared
 * to black, and the result is read back from the render target.
 */
#include "Common/Tasks/InterruptBg.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/scenario-runner/ScenarioHarness.h"

#include <gtest/gtest.h>

namespace {

class InterruptBackground : public imagetest::DeviceTest {
protected:
    // GetRenderTarget adds a reference, which is released once the pixels are copied. A failure
    // gives an empty vector, which the size check in the test catches.
    std::vector<std::uint32_t> Screen() {
        IDirect3DSurface9* target = nullptr;
        if (g_Graphics.GetDevice()->GetRenderTarget(0, &target) != D3D_OK) return {};
        auto pixels = tqd3d::ReadPixels(target);
        target->Release();
        return pixels;
    }
};

TEST_F(InterruptBackground, DrawsThePictureOverTheWholeScreenFirst) {
    CScenarioHarness harness;
    CTaskInfo* root = g_TaskController->GetRoot();
    CTaskInfo* slot = nullptr;
    EXPECT_EQ(CreateInterruptBgTask(&slot, root, nullptr), E_INVALIDARG);
    CVTexture empty;  // holds no texture
    EXPECT_EQ(CreateInterruptBgTask(&slot, root, &empty), E_INVALIDARG);
    EXPECT_EQ(slot, nullptr);

    CVTexture* picture = nullptr;
    ASSERT_EQ(g_Graphics.CreateVTexture(&picture, 1024, 1, D3DFMT_UNKNOWN, false, "capture"), S_OK);
    ASSERT_EQ(picture->FillARGB(0xFF336699), S_OK);
    ASSERT_EQ(CreateInterruptBgTask(&slot, root, picture), S_OK);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(IsTaskVisible(slot));
    EXPECT_EQ(GetTaskDrawPriority(slot), 0u);
    EXPECT_EQ(GetTaskMovePriority(slot), 10u);
    auto* work = dynamic_cast<CTWork_InterruptBg*>(slot->GetWork());
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->width, 800);
    EXPECT_EQ(work->height, 600);

    g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    EXPECT_EQ(InterruptBgDraw(slot), kStepDone);
    const auto pixels = Screen();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    // The four corners of the 800 by 600 screen; 599 * 800 is the first pixel of the last row.
    for (std::size_t at : {std::size_t{0}, std::size_t{799}, std::size_t{599 * 800}, std::size_t{800 * 600 - 1}})
        EXPECT_EQ(pixels[at] & 0xFFFFFF, 0x336699u) << at;

    // The kill and one more frame come before the picture is deleted, because the task draws from
    // it.
    KillTask(slot);
    harness.Step();
    g_Graphics.DeleteVTexture(picture);
}

}  // namespace
