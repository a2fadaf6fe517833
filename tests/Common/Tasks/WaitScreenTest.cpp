/*
 * Exercises the waiting screen's task: its state sequence, the movement and wrapping of its parts,
 * and its drawing. The first two tests pass frame times to the harness and read the work's fields
 * after each step. The drawing tests set those fields directly and call the draw step without
 * starting the sequence. The fixture owns the picture the tasks draw from, so each test kills its
 * task and steps once more before TearDown deletes it.
 */
#include "Common/Tasks/WaitScreen.h"

#include <cmath>

#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/dx/SurfacePng.h"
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
        // The picture goes before the base class's teardown, the reverse of the order in SetUp.
        g_Graphics.DeleteVTexture(picture);
        imagetest::DeviceTest::TearDown();
    }
    // Gives null when the work has another type; slot itself must not be null.
    CTaskWork_WaitScreen* Work() const { return dynamic_cast<CTaskWork_WaitScreen*>(slot->GetWork()); }
    CVTexture* picture = nullptr;
    CTaskInfo* slot = nullptr;
};

TEST_F(WaitScreen, FadesInRunsItsProgressWaitsForDoneAndFadesOut) {
    CScenarioHarness harness;
    EXPECT_EQ(CreateWaitScreenTask(&slot, g_TaskController->GetRoot(), nullptr, 0), E_INVALIDARG);
    ASSERT_EQ(CreateWaitScreenTask(&slot, g_TaskController->GetRoot(), picture, 5), S_OK);
    // A frame of no time, to show that the task does not start its sequence by itself.
    harness.Step(0);
    CTaskWork_WaitScreen* w = Work();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, 0) << "idle until started";
    w->Start(slot);
    EXPECT_TRUE(IsTaskVisible(slot));
    harness.Step(100);
    EXPECT_EQ(w->state, 2);
    EXPECT_FLOAT_EQ(w->fade, 0.0f) << "the first state only resets the fade";
    // The fade rises by 1 in 500 ms, so 250 ms give one half. The 100 ms of the frame before do
    // not count.
    harness.Step(250);
    EXPECT_NEAR(w->fade, 0.5f, 1e-5f);
    harness.Step(250);
    EXPECT_FLOAT_EQ(w->fade, 1.0f);
    EXPECT_EQ(w->state, 3);
    // The progress runs up to a second and stops there; without done the screen stays.
    for (int i = 0; i < 15; ++i) harness.Step(100);
    // The frames add up to 1500 ms, so the value has been held at its limit.
    EXPECT_EQ(w->progress, CTaskWork_WaitScreen::kProgressFull);
    EXPECT_EQ(w->state, 3);
    // Done takes one frame to reach state 4 and another to reach state 5, and neither of them
    // lowers the fade.
    w->SetDone(true);
    harness.Step(16);
    EXPECT_EQ(w->state, 4);
    harness.Step(16);
    EXPECT_EQ(w->state, 5);
    // The fade falls at the same rate: 400 of 500 ms leave 0.2.
    harness.Step(400);
    EXPECT_NEAR(w->fade, 0.2f, 1e-5f);
    EXPECT_TRUE(IsTaskVisible(slot));
    // 150 ms are more than the 100 still needed, so the fade has to stop at 0 instead of going
    // below it.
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
    // A known start, so that the position below is the distance moved in one second.
    w->spriteX[0] = 0;
    harness.Step(1000);
    EXPECT_NEAR(w->backgroundX, 5.0f, 1e-4f);
    // A third of a whole turn in a second.
    EXPECT_NEAR(w->angle, 2.0943952f, 1e-5f);
    EXPECT_NEAR(w->stripX, 15.0f, 1e-4f);
    EXPECT_NEAR(w->spriteX[0], 20.0f, 1e-4f);
    // The angle wraps at a whole turn, the strip at the screen width + 402, a sprite at + 285.
    w->angle = 6.0f;
    w->stripX = 1200.0f;
    w->backgroundX = 799.0f;
    w->spriteX[1] = 1084.0f;
    // In 0.2 s the strip goes to 1203 and wraps by 1202 to 1, the background goes to 800 and wraps
    // to 0, and the sprite goes to 1088 and wraps by 1085 to 3. The remainder is kept, not dropped
    // to 0.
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
    // Reads the whole target back for one pixel and masks out the alpha, so that only the colour
    // is compared.
    auto pixel = [&](int x, int y) {
        IDirect3DSurface9* target = nullptr;
        g_Graphics.GetDevice()->GetRenderTarget(0, &target);
        const auto pixels = tqd3d::ReadPixels(target);
        target->Release();
        return pixels[static_cast<std::size_t>(y) * 800 + x] & 0xFFFFFF;
    };
    for (float fade : {1.0f, 0.5f}) {
        // At one half, blue 0xC0 should come out near 96 and red 0x40 near 32; the tolerance of 2
        // leaves room for rounding.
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

// The parts painted into one picture by region, drawn at full fade with the label at its
// brightest, and written as PNG.
TEST_F(WaitScreen, DrawnAsAPicture) {
    CSTexture source;
    ASSERT_EQ(source.Create(&g_Graphics, 1024, D3DFMT_A8R8G8B8), S_OK);
    void* bits = nullptr;
    INT pitch = 0;
    ASSERT_EQ(source.LockRect(0, nullptr, 0, &bits, &pitch), S_OK);
    const SWaitScreenParts parts;
    auto inside = [](const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    for (int y = 0; y < 1024; ++y) {
        // The pitch counts bytes, so the row is found on a byte pointer before the cast to pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(bits) + y * pitch);
        for (int x = 0; x < 1024; ++x) {
            std::uint32_t c = 0;
            // The regions are tested in this order and the first match wins. Pixels in none of
            // them stay fully transparent.
            if (inside(parts.background, x, y))
                c = 0xFF000000u | (0x20 + y / 8) << 8 | (0x40 + y / 5) | ((x / 40) % 2 ? 0x100000u : 0);
            else if (inside(parts.strip, x, y))
                c = 0xC0E08030u;
            else if (inside(parts.sprite, x, y)) {
                const int dx = x - (parts.sprite.left + parts.sprite.right) / 2, dy = y - (parts.sprite.top + parts.sprite.bottom) / 2;
                // An ellipse with half-axes of 120 and 30 pixels: at dx = 120, 14400 / 16 is 900
                // and already outside.
                c = dx * dx / 16 + dy * dy < 900 ? 0xFFFFFFFFu : 0;
            } else if (inside(parts.label, x, y))
                c = 0xFFFFE060u;
            row[x] = c;
        }
    }
    ASSERT_EQ(source.UnlockRect(0), S_OK);
    ASSERT_EQ(picture->AttachSurface(&source), S_OK);
    ASSERT_EQ(picture->UpdateFromSurface(true), S_OK);
    CScenarioHarness harness;
    ASSERT_EQ(CreateWaitScreenTask(&slot, g_TaskController->GetRoot(), picture, 5), S_OK);
    CTaskWork_WaitScreen* w = Work();
    w->fade = 1.0f;
    // A quarter turn, where the label check below expects the full colour.
    w->angle = 1.5707963f;
    w->backgroundX = 300;
    w->stripX = 700;
    const float xs[3] = {300, 600, 900};
    for (int i = 0; i < 3; ++i) w->spriteX[i] = xs[i];
    g_Graphics.GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(WaitScreenDraw(slot), kStepDone);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(g_Graphics.GetDevice()->GetRenderTarget(0, &target), D3D_OK);
    const std::string png = tqwin::ToWindowsPath(std::filesystem::absolute("WaitScreen.png").string());
    EXPECT_EQ(SaveRenderTargetAsPng(png.c_str(), target), S_OK);
    const auto pixels = tqd3d::ReadPixels(target);
    target->Release();
    // The label at its brightest over the background; the strip's right end at stripX.
    EXPECT_EQ(pixels[static_cast<std::size_t>(parts.labelY + 10) * 800 + parts.labelX + 10] & 0xFFFFFF, 0xFFE060u);
    // Ten pixels to either side of the strip's end at 700: one inside it, one past it.
    EXPECT_NE(pixels[static_cast<std::size_t>(parts.stripY + 30) * 800 + 690] & 0xFFFFFF,
              pixels[static_cast<std::size_t>(parts.stripY + 30) * 800 + 710] & 0xFFFFFF);
    // The source is local and is destroyed before the picture, which TearDown deletes, so the
    // picture must let go of it here.
    picture->DetachSurface();
    KillTask(slot);
    harness.Step();
}

}  // namespace
