// The presenter: letterbox rectangle, mapping of window points, and a whole presented frame.
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include <cmath>

#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/HResult.h"

namespace {

using gfxtest::CountLines;
using gfxtest::ResourceTest;

TEST(Letterbox, LargestCentred4By3Rectangle) {
    struct Case {
        UINT w, h;
        SScreenViewport expected;
    };
    // The smaller ratio decides the scale. For 1920 x 1080 the height limits it: 1080 / 600 = 1.8,
    // width 800 * 1.8 = 1440, left bar (1920 - 1440) / 2 = 240. For 1280 x 1024 the width limits
    // it, and the bars of 32 lie above and below.
    const Case cases[] = {
        {800, 600, {0, 0, 800, 600, 1.0, 1.0}},
        {1920, 1080, {240, 0, 1440, 1080, 1.8, 1.8}},
        {1280, 1024, {0, 32, 1280, 960, 1.6, 1.6}},
        {1024, 768, {0, 0, 1024, 768, 1.28, 1.28}},
        {1281, 720, {160, 0, 960, 720, 1.2, 1.2}},  // odd remainder: the shift rounds down
    };
    for (const auto& c : cases) {
        SScreenViewport vp{};
        // The scales are delivered twice, through these pointers and inside the viewport, and both
        // must agree. Callers that need only the viewport pass null.
        double sx = 0, sy = 0;
        CalcLetterboxViewport(&vp, &sx, &sy, c.w, c.h);
        EXPECT_EQ(vp.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(vp.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(vp.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(vp.height, c.expected.height) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(sx, c.expected.scaleX);
        EXPECT_DOUBLE_EQ(sy, c.expected.scaleY);
        EXPECT_DOUBLE_EQ(vp.scaleX, sx);
    }
}

TEST(Letterbox, WindowPointsMapToTheScreen) {
    SScreenViewport vp{};
    CalcLetterboxViewport(&vp, nullptr, nullptr, 1920, 1080);
    struct Case {
        LONG x, y;
        LONG sx, sy;
        bool inside;
    };
    // With the 1.8 picture starting at x 240, the point (960, 540) becomes (720 / 1.8, 540 / 1.8)
    // = (400, 300). Fractions are cut off: 1439 / 1.8 is 799.4 and gives 799.
    const Case cases[] = {
        {240, 0, 0, 0, true},       {1679, 1079, 799, 599, true}, {960, 540, 400, 300, true},
        {100, 500, 0, 277, false},  // left bar: x clamps to 0
        {1700, 10, 799, 5, false},  // right bar: x clamps to 799
    };
    for (const auto& c : cases) {
        LONG x = c.x, y = c.y;
        MapWindowPointToScreen(vp, &x, &y, 800, 600);
        EXPECT_EQ(x, c.sx) << c.x << "," << c.y;
        EXPECT_EQ(y, c.sy) << c.x << "," << c.y;
        // Fresh copies for each function, because they treat a point over a bar differently: the
        // mapping above clamps it to the picture, while ScaledPointToGame returns false and leaves
        // the coordinates as they were.
        LONG gx = c.x, gy = c.y;
        EXPECT_EQ(ScaledPointToGame(vp, &gx, &gy, 800, 600), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(gx, c.inside ? c.sx : c.x);
        EXPECT_EQ(gy, c.inside ? c.sy : c.y);
        LONG nx = c.x, ny = c.y;
        // Clamps as well and reports nothing; a point at 100 in the left bar comes out as x 0.
        ScaledPointToGameNoClip(vp, &nx, &ny, 800, 600);
        EXPECT_EQ(nx, c.sx);
    }
}

TEST(Letterbox, HitTestInWindowMode) {
    SScreenViewport vp{};
    CalcLetterboxViewport(&vp, nullptr, nullptr, 800, 600);
    EXPECT_TRUE(HitTestScaledPoint(vp, 100, 100, 100, 100, 50, 20));
    // The right and bottom edges are exclusive: x runs from 100 to 149 and y from 100 to 119, so
    // 150 and 120 already miss.
    EXPECT_TRUE(HitTestScaledPoint(vp, 149, 119, 100, 100, 50, 20));
    EXPECT_FALSE(HitTestScaledPoint(vp, 150, 100, 100, 100, 50, 20));
    EXPECT_FALSE(HitTestScaledPoint(vp, 99, 100, 100, 100, 50, 20));
    EXPECT_FALSE(HitTestScaledPoint(vp, 100, 120, 100, 100, 50, 20));
    // The box covers the whole screen, yet -1 must miss. Clamping the point before the test would
    // turn it into 0 and report a hit.
    EXPECT_FALSE(HitTestScaledPoint(vp, -1, 100, 0, 0, 800, 600));
    // Scaled: a 1.8 picture, the button's screen rectangle in client pixels.
    CalcLetterboxViewport(&vp, nullptr, nullptr, 1920, 1080);
    // The left edge lies at 240 + 100 * 1.8 = 420 and the top at 180, so one pixel further left,
    // 419, is outside.
    EXPECT_TRUE(HitTestScaledPoint(vp, 240 + 180, 180, 100, 100, 50, 20));
    EXPECT_FALSE(HitTestScaledPoint(vp, 240 + 179, 180, 100, 100, 50, 20));
}

class PresenterTest : public ResourceTest {
protected:
    // Set in the constructor so that it holds before SetUp runs.
    PresenterTest() { presenter_ = true; }
};

TEST_F(PresenterTest, TargetSurfaceOnlyWithATarget) {
    IDirect3DSurface9* surface = nullptr;
    gfxtest::LogLines().clear();
    EXPECT_EQ(g_VFS.GetTargetSurface(&surface), kHrNotFound);
    EXPECT_EQ(CountLines("error"), 1);
    // Without a target, the frame calls do nothing and succeed.
    EXPECT_EQ(g_VFS.BeginTarget(), S_OK);
    EXPECT_EQ(g_VFS.EndTarget(), S_OK);
    EXPECT_EQ(g_VFS.Present(0, 0, 800, 600, D3DTEXF_POINT, D3DTEXF_POINT), S_OK);
    ASSERT_EQ(g_VFS.Create(device_, 800, 600), S_OK);
    ASSERT_EQ(g_VFS.GetTargetSurface(&surface), S_OK);
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Format, g_Graphics.GetBackBufferFormat());
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    // GetTargetSurface hands out a counted reference, which the caller has to give back.
    surface->Release();
}

TEST_F(PresenterTest, TheTargetHasItsOwnDepthBufferDuringTheFrame) {
    ASSERT_EQ(g_VFS.Create(device_, 800, 600), S_OK);
    IDirect3DSurface9* before = nullptr;
    // A device may have no depth buffer at all; the call then fails and the pointer stays null, so
    // the comparison at the end works in both situations. Holding this reference also keeps the
    // address from being reused by another surface before it is compared.
    const bool hadDepth = SUCCEEDED(device_->GetDepthStencilSurface(&before));
    ASSERT_EQ(g_VFS.BeginTarget(), S_OK);
    IDirect3DSurface9* during = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&during), S_OK);
    D3DSURFACE_DESC desc{};
    during->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u) << "as large as the target, whatever the back buffer";
    EXPECT_EQ(desc.Height, 600u);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_DEPTHSTENCIL));
    during->Release();
    ASSERT_EQ(g_VFS.EndTarget(), S_OK);
    IDirect3DSurface9* after = nullptr;
    EXPECT_EQ(SUCCEEDED(device_->GetDepthStencilSurface(&after)), hadDepth);
    EXPECT_EQ(after, before) << "the device's own depth buffer is back";
    if (after) after->Release();
    if (before) before->Release();
}

TEST_F(PresenterTest, FullScreenFrameIsLetterboxedWithBarsInTheClearColour) {
    ASSERT_EQ(g_Graphics.Reset(1, true), S_OK);  // 1920 x 1080 back buffer
    ASSERT_EQ(g_VFS.Create(device_, 800, 600), S_OK);
    SScreenViewport vp{};
    CalcLetterboxViewport(&vp, nullptr, nullptr, g_Graphics.GetFullScreenWidth(), g_Graphics.GetFullScreenHeight());

    // The frame: a 800 x 600 picture with a distinct left and right half.
    ASSERT_EQ(g_VFS.BeginTarget(), S_OK);
    // Right and bottom are exclusive, so the halves meet at x 400 without a gap or overlap.
    const D3DRECT left{0, 0, 400, 600}, right{400, 0, 800, 600};
    ASSERT_EQ(device_->Clear(1, &left, D3DCLEAR_TARGET, 0xFF2040C0u, 1.0f, 0), S_OK);
    ASSERT_EQ(device_->Clear(1, &right, D3DCLEAR_TARGET, 0xFFC08020u, 1.0f, 0), S_OK);
    ASSERT_EQ(g_VFS.EndTarget(), S_OK);
    // Comes after EndTarget, so that it reaches the back buffer and not the picture, and before
    // the presenter draws, because a later clear would wipe the picture out. What the picture
    // leaves uncovered keeps this colour as bars.
    ASSERT_EQ(g_Graphics.Clear(), S_OK);
    ASSERT_EQ(g_VFS.Present(vp.x, vp.y, vp.width, vp.height, D3DTEXF_POINT, D3DTEXF_POINT), S_OK);

    std::vector<std::uint32_t> shown;
    int width = 0, height = 0;
    // The sink copies the frame row by row, since the pitch may be larger than width * 4. It
    // refers to local variables, so it is removed as soon as the frame has been shown.
    tqd3d::SetPresentSink([&](const tqd3d::PresentFrame& f) {
        width = f.width;
        height = f.height;
        shown.resize(static_cast<std::size_t>(f.width) * f.height);
        for (int y = 0; y < f.height; ++y)
            std::memcpy(shown.data() + static_cast<std::size_t>(y) * f.width,
                        static_cast<const std::uint8_t*>(f.pixels) + static_cast<std::ptrdiff_t>(y) * f.pitch,
                        static_cast<std::size_t>(f.width) * 4);
    });
    // The presenter's own Present only drew the picture into the back buffer; this call shows the
    // buffer and feeds the sink.
    ASSERT_EQ(g_Graphics.Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    tqd3d::SetPresentSink({});
    ASSERT_EQ(width, 1920);
    ASSERT_EQ(height, 1080);
    auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y) * 1920 + x] & 0x00FFFFFFu; };
    const std::uint32_t bar = g_Graphics.GetClearColor() & 0x00FFFFFFu;
    // The columns sit on both sides of each boundary. The picture spans 240 to 1679, and its
    // halves meet at 240 + 400 * 1.8 = 960. Point filtering keeps the colours unmixed there.
    for (int y : {0, 539, 1079}) {
        EXPECT_EQ(at(0, y), bar);
        EXPECT_EQ(at(239, y), bar);
        EXPECT_EQ(at(240, y), 0x2040C0u) << y;
        EXPECT_EQ(at(959, y), 0x2040C0u) << y;
        EXPECT_EQ(at(960, y), 0xC08020u) << y;
        EXPECT_EQ(at(1679, y), 0xC08020u) << y;
        EXPECT_EQ(at(1680, y), bar) << y;
        EXPECT_EQ(at(1919, y), bar);
    }
    // The device lost hook of the engine releases the target; with it gone the reset goes through.
    g_VFS.ReleaseTarget();
    ASSERT_EQ(g_Graphics.Reset(0, true), S_OK);
}

}  // namespace

namespace {

TEST(Letterbox, PopupMenuAnchorFollowsTheSetting) {
    const BYTE saved = g_GameSystemInf.GetPopupMenuPos();
    const SScreenViewport savedViewport = g_ScreenViewport;
    // Starts outside every expected result, so a call that wrote nothing would be noticed.
    POINT p{-1, -1};
    g_GameSystemInf.SetPopupMenuPos(0);
    GetStartCursorPosition(&p);
    EXPECT_EQ(p.x, 800);
    EXPECT_EQ(p.y, 600);
    g_GameSystemInf.SetPopupMenuPos(1);
    GetStartCursorPosition(&p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // At the mouse: mapped into the picture; left as it is over a bar. No main window here, so
    // client and screen coordinates agree.
    g_GameSystemInf.SetPopupMenuPos(2);
    CalcLetterboxViewport(&g_ScreenViewport, nullptr, nullptr, 1920, 1080);
    ASSERT_TRUE(SetCursorPos(960, 540));
    GetStartCursorPosition(&p);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 300);
    ASSERT_TRUE(SetCursorPos(100, 500));
    GetStartCursorPosition(&p);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 500);
    // The setting and the viewport are global, so both go back to their earlier values for the
    // tests that follow.
    g_GameSystemInf.SetPopupMenuPos(saved);
    g_ScreenViewport = savedViewport;
}

}  // namespace
