// Video textures and surfaces across device loss, reset retries and window/full-screen switches.
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/DirectGraphics/Surface.h"

namespace {

using gfxtest::CountLines;
using gfxtest::ResourceTest;

// The colour changes with x and y, so shifted or swapped pixels are noticed: (40, 17) gives
// 0xFF781121. x * 3 must stay within the red byte; at 64 texels it reaches 63 * 3 = 189.
constexpr std::uint32_t Pattern(int x, int y) {
    return 0xFF000000u | (static_cast<std::uint32_t>(x * 3) << 16) | (static_cast<std::uint32_t>(y) << 8) | 0x21;
}

class DeviceLossTest : public ResourceTest {
protected:
    // Full screen gets R5G6B5 while the window's back buffer is X8R8G8B8, so a mode switch changes
    // the format and shows which resources follow it. Set in the constructor because SetUp reads
    // it.
    DeviceLossTest() { displayFormat_ = D3DFMT_R5G6B5; }

    // A video texture with an attached copy holding the pattern, one without, and a render-target
    // surface filled with a colour.
    void MakeResources() {
        ASSERT_EQ(sys_.Create(&g_Graphics, 64, D3DFMT_A8R8G8B8), S_OK);
        // The copy is filled before it is attached and uploaded, so the video texture starts out
        // with the pattern.
        FillTexture(sys_, Pattern);
        ASSERT_EQ(g_Graphics.CreateVTexture(&withCopy_, 64, 1, D3DFMT_A8R8G8B8, false, "copy"), S_OK);
        ASSERT_EQ(withCopy_->AttachSurface(&sys_), S_OK);
        ASSERT_EQ(withCopy_->UpdateFromSurface(true), S_OK);
        ASSERT_EQ(g_Graphics.CreateVSurface(&surface_, 32, 16, kSurfaceFormatBackBuffer, true, false, "rt"), S_OK);
        // Green here and red in bare_ are not black, so the zeros ExpectRestored looks for cannot
        // be left over from the fill.
        ASSERT_EQ(surface_->Fill(0xFF00FF00u), S_OK);
        ASSERT_EQ(g_Graphics.CreateVTexture(&bare_, 32, 1, kFormatBackBuffer, true, "bare"), S_OK);
        ASSERT_EQ(bare_->FillARGB(0xFFFF0000u), S_OK);
    }

    void ExpectRestored(D3DFORMAT backBufferFormat) {
        ASSERT_NE(withCopy_->GetD3DObject(), nullptr);
        const auto pixels = TexturePixels(withCopy_->GetD3DObject());
        ASSERT_EQ(pixels.size(), 64u * 64u);
        EXPECT_EQ(pixels[0], Pattern(0, 0));
        // Rows are 64 texels long, so 17 * 64 + 40 is the texel (40, 17).
        EXPECT_EQ(pixels[17 * 64 + 40], Pattern(40, 17));
        EXPECT_EQ(pixels[63 * 64 + 63], Pattern(63, 63));
        // Without a copy: transparent black; the surface: cleared.
        ASSERT_NE(bare_->GetD3DObject(), nullptr);
        EXPECT_EQ(bare_->GetFormat(), backBufferFormat);
        // The mask drops alpha, which the back-buffer formats used here do not store.
        for (std::uint32_t p : TexturePixels(bare_->GetD3DObject())) ASSERT_EQ(p & 0x00FFFFFFu, 0u);
        ASSERT_NE(surface_->GetD3DObject(), nullptr);
        EXPECT_EQ(surface_->GetFormat(), backBufferFormat);
        EXPECT_EQ(surface_->GetWidth(), 32u);
        EXPECT_EQ(SurfacePixel(surface_->GetD3DObject(), 5, 5) & 0x00FFFFFFu, 0u);
    }

    // withCopy_ gets its pixels back from here after a reset, so this has to live as long as the
    // test.
    CSTexture sys_;
    CVTexture* withCopy_ = nullptr;
    CVTexture* bare_ = nullptr;
    CVSurface* surface_ = nullptr;
};

TEST_F(DeviceLossTest, InjectedLossRestoresEveryResource) {
    MakeResources();
    int lost = 0, reset = 0;
    // Hooks are lambdas without captures and reach the counters through this static array. The
    // comma expression adds one and then returns true, which lets the reset go on.
    static int* counters[2];
    counters[0] = &lost;
    counters[1] = &reset;
    g_Graphics.SetDeviceHooks([](CGraphics*, UINT_PTR) { return ++*counters[0], true; },
                              [](CGraphics*, UINT_PTR) { return ++*counters[1], true; }, 0);
    // Two checks still find the device lost; the third finds it ready for a reset.
    tqd3d::LoseDevice(device_, 2);
    // Lost: no reset yet.
    for (int i = 0; i < 2; ++i) {
        // A device that stays lost is no error: the result is S_OK, and the caller learns of it
        // from IsDeviceLost. The hooks have not run yet.
        EXPECT_EQ(g_Graphics.CheckAndRestoreDevice(true), S_OK);
        EXPECT_TRUE(g_Graphics.IsDeviceLost());
        EXPECT_EQ(lost, 0);
    }
    // Not reset: reset and restore.
    EXPECT_EQ(g_Graphics.CheckAndRestoreDevice(true), S_OK);
    EXPECT_FALSE(g_Graphics.IsDeviceLost());
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(device_->TestCooperativeLevel(), S_OK);
    ExpectRestored(D3DFMT_X8R8G8B8);
    // The static array points at this test's locals, so the hooks must be off before those go
    // away.
    g_Graphics.SetDeviceHooks(nullptr, nullptr, 0);
}

TEST_F(DeviceLossTest, WindowAndFullScreenSwitchesKeepEveryResource) {
    MakeResources();
    // Mode 1 takes the full-screen size given to Create, 1920 wide; mode 0 goes back to the
    // 800-wide window, and the resources have to follow both ways.
    ASSERT_EQ(g_Graphics.Reset(1, false), S_OK);
    EXPECT_EQ(g_Graphics.GetScreenMode(), 1);
    EXPECT_EQ(g_Graphics.GetPresentParameters().BackBufferWidth, 1920u);
    EXPECT_EQ(g_Graphics.GetPresentParameters().Windowed, FALSE);
    // Resources made with -1 follow the new back-buffer format.
    ExpectRestored(D3DFMT_R5G6B5);
    ASSERT_EQ(g_Graphics.Reset(0, false), S_OK);
    EXPECT_EQ(g_Graphics.GetPresentParameters().BackBufferWidth, 800u);
    ExpectRestored(D3DFMT_X8R8G8B8);
}

TEST_F(DeviceLossTest, RestoreWalksResourcesInCreationOrder) {
    // Texture, surface, texture: the surface's failure stops the walk before the second texture.
    ASSERT_EQ(g_Graphics.CreateVTexture(&bare_, 16, 1, D3DFMT_A8R8G8B8, false, "first"), S_OK);
    ASSERT_EQ(g_Graphics.CreateVSurface(&surface_, 16, 16, D3DFMT_X8R8G8B8, true, false, "second"), S_OK);
    ASSERT_EQ(g_Graphics.CreateVTexture(&withCopy_, 16, 1, D3DFMT_A8R8G8B8, false, "third"), S_OK);
    // The textures are not made through this call, so the failure hits the surface, the second of
    // the three.
    tqd3d::InjectFailure(tqd3d::Call::CreateRenderTarget, D3DERR_OUTOFVIDEOMEMORY);
    gfxtest::LogLines().clear();
    EXPECT_EQ(g_Graphics.Reset(0, true), E_FAIL);
    EXPECT_NE(bare_->GetD3DObject(), nullptr);
    EXPECT_EQ(surface_->GetD3DObject(), nullptr);
    EXPECT_EQ(withCopy_->GetD3DObject(), nullptr);
    EXPECT_GE(CountLines("w=16, h=16, f=22(32 bit (X8R8G8B8)), lock=no"), 1);
}

TEST_F(DeviceLossTest, ResetGivesUpAfterTenLostTries) {
    MakeResources();
    // Ten failures match the ten tries of one Reset and are used up by it. The next call succeeds
    // at once, which takes the difference from 10 to 11.
    tqd3d::InjectFailure(tqd3d::Call::Reset, D3DERR_DEVICELOST, 10);
    const auto before = tqd3d::GetCallCount(tqd3d::Call::Reset);
    EXPECT_EQ(g_Graphics.Reset(0, true), D3DERR_DEVICELOST);
    EXPECT_EQ(tqd3d::GetCallCount(tqd3d::Call::Reset) - before, 10u);
    // The reset is no longer in progress: the next one really resets.
    EXPECT_EQ(g_Graphics.Reset(0, true), S_OK);
    EXPECT_EQ(tqd3d::GetCallCount(tqd3d::Call::Reset) - before, 11u);
    ExpectRestored(D3DFMT_X8R8G8B8);
}

TEST_F(DeviceLossTest, WindowModeIsOnlyCheckedWhenForced) {
    tqd3d::LoseDevice(device_);
    // Unforced in window mode, the loss goes unnoticed: S_OK, and the device is not marked as
    // lost.
    EXPECT_EQ(g_Graphics.CheckAndRestoreDevice(false), S_OK);
    EXPECT_FALSE(g_Graphics.IsDeviceLost());
    EXPECT_EQ(g_Graphics.Reset(2, false), E_INVALIDARG);
}

TEST_F(DeviceLossTest, LostHookRefusalFailsTheReset) {
    // A lost hook that returns false stops the reset with E_FAIL.
    g_Graphics.SetDeviceHooks([](CGraphics*, UINT_PTR) { return false; }, nullptr, 0);
    gfxtest::LogLines().clear();
    EXPECT_EQ(g_Graphics.Reset(0, true), E_FAIL);
    EXPECT_GE(CountLines("error"), 2);
    g_Graphics.SetDeviceHooks(nullptr, nullptr, 0);
}

}  // namespace
