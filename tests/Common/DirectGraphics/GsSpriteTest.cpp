// Quad draws and sprite batches on the software device: corners, blend modes, batches.
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/DirectGraphics/GsSprite.h"
#include "Lib/app/HResult.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

using gfxtest::CountLines;
using gfxtest::ResourceTest;

// Runs each test inside an open scene and holds one back buffer reference for pixel reads.
// Texture() hands out video textures, while copies_ keeps the system copies they were attached to
// alive until TearDown.
class SpriteTest : public ResourceTest {
protected:
    // The base class goes first, because the back buffer and the scene need its device. A failed
    // ASSERT here makes googletest skip the test body but still run TearDown, hence the null check
    // there.
    void SetUp() override {
        ResourceTest::SetUp();
        backBuffer_ = BackBuffer();
        ASSERT_EQ(g_Graphics.BeginScene(), S_OK);
    }
    void TearDown() override {
        g_Graphics.EndScene();
        if (backBuffer_) backBuffer_->Release();
        copies_.clear();
        ResourceTest::TearDown();
    }

    // A video texture uploaded from a system copy holding f(x, y).
    CVTexture* Texture(UINT edge, std::function<std::uint32_t(int, int)> f) {
        auto sys = std::make_unique<CSTexture>();
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so does
        // not compile in a function that returns a pointer.
        EXPECT_EQ(sys->Create(&g_Graphics, edge, D3DFMT_A8R8G8B8), S_OK);
        FillTexture(*sys, f);
        CVTexture* video = nullptr;
        EXPECT_EQ(g_Graphics.CreateVTexture(&video, edge, 1, D3DFMT_A8R8G8B8, false, "sprite"), S_OK);
        EXPECT_EQ(video->AttachSurface(sys.get()), S_OK);
        EXPECT_EQ(video->UpdateFromSurface(true), S_OK);
        // The video texture was given a raw pointer, so the copy must not die with this function.
        // Moving the unique_ptr leaves the object at the same address.
        copies_.push_back(std::move(sys));
        return video;
    }
    CVTexture* Solid(UINT edge, std::uint32_t argb) {
        return Texture(edge, [argb](int, int) { return argb; });
    }

    // The ASSERT in this helper leaves only the helper; a test that calls it carries on after a
    // failed clear.
    void ClearTo(D3DCOLOR c) { ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0), S_OK); }
    // Masks off the alpha byte, so expected values are written as 0xRRGGBB, unlike the COLORREF
    // arguments, which hold red in the low byte.
    std::uint32_t Pixel(int x, int y) { return SurfacePixel(backBuffer_, x, y) & 0x00FFFFFFu; }

    IDirect3DSurface9* backBuffer_ = nullptr;
    std::vector<std::unique_ptr<CSTexture>> copies_;
};

// Compares blue, green and red separately, so a difference cannot carry into the next channel; the
// loop stops before the alpha bits. With tolerance 2, 0x808080 matches 0x7F7F7F but not 0x808083.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)) > tolerance) return false;
    return true;
}

TEST_F(SpriteTest, SnappedAndFreeCornersCoverTheirPixels) {
    CVTexture* white = Solid(4, 0xFFFFFFFFu);
    ClearTo(0);
    // Free: the left edge at 10.7 - 0.5 = 10.2, so pixel centres 11 to 14.
    ASSERT_EQ(DrawTextureEx(&g_Graphics, nullptr, 10.7f, 0.0f, white, nullptr, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0), S_OK);
    // Direct3D 9 puts pixel centres at whole coordinates. The quad is 4 wide and spans 10.2 to
    // 14.2, so column 10 falls outside and column 14 inside.
    EXPECT_EQ(Pixel(10, 1), 0u);
    EXPECT_EQ(Pixel(11, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(14, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(15, 1), 0u);
    // Snapped: floor(10.7) - 0.5 = 9.5, pixels 10 to 13.
    ClearTo(0);
    ASSERT_EQ(DrawTexture(&g_Graphics, nullptr, 10, 20, white, nullptr, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0), S_OK);
    // The same rule holds for y: 20 - 0.5 = 19.5 to 23.5 covers rows 20 to 23.
    EXPECT_EQ(Pixel(9, 21), 0u);
    EXPECT_EQ(Pixel(10, 20), 0xFFFFFFu);
    EXPECT_EQ(Pixel(13, 23), 0xFFFFFFu);
    EXPECT_EQ(Pixel(14, 23), 0u);
    EXPECT_EQ(Pixel(13, 24), 0u);
    // Pivot 0.3 at x 10: floor(9.7) = 9.
    ClearTo(0);
    ASSERT_EQ(DrawTexture(&g_Graphics, nullptr, 10, 0, white, nullptr, 0.3f, 0, 1, 1, 0, 0xFFFFFF, 255, 0), S_OK);
    // The pivot is subtracted before the floor, so the left edge lies at 8.5 and columns 9 to 12
    // are covered. Rounding 9.7 to the nearest whole number would start one column later.
    EXPECT_EQ(Pixel(8, 1), 0u);
    EXPECT_EQ(Pixel(9, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(12, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(13, 1), 0u);
}

TEST_F(SpriteTest, BatchVerticesFollowTheCornerRule) {
    CVTexture* t = Solid(64, 0xFFFFFFFFu);
    CGsSprite sprite;
    ASSERT_EQ(sprite.Reserve(4), S_OK);
    sprite.SetTexture(t);
    const RECT src{0, 0, 64, 32};
    // Each quad takes six vertices, so the three quads start at v[0], v[6] and v[12]. COLORREF
    // 0x302010 means red 0x10, green 0x20, blue 0x30, which reads 0x102030 once red and blue are
    // swapped.
    ASSERT_EQ(sprite.AddQuad(100, 50, &src, 0, 0, 1, 1, 0, 0x302010, 300), S_OK);
    ASSERT_EQ(sprite.AddQuad(10, 0, &src, 0.3f, 0, 1, 1, 0, 0xFFFFFF, 255), S_OK);
    // Scale doubles the distances from the pivot: left is 99.5 - 32 * 2 = 35.5 and right is 99.5 +
    // (64 - 32) * 2 = 163.5. Top and bottom follow in the same way from 49.5 and 16.
    ASSERT_EQ(sprite.AddQuad(100, 50, &src, 32, 16, 2, 2, 0, 0xFFFFFF, 255), S_OK);
    const CTransformVertex* v = sprite.GetVertices();
    // Top-left, top-right, bottom-left, top-right, bottom-right, bottom-left.
    EXPECT_FLOAT_EQ(v[0].x, 99.5f);
    EXPECT_FLOAT_EQ(v[0].y, 49.5f);
    // The source is 64 x 32 in a 64 texture: 99.5 + 64 = 163.5 and 49.5 + 32 = 81.5, with u = 64 /
    // 64 and v = 32 / 64.
    EXPECT_FLOAT_EQ(v[4].x, 163.5f);
    EXPECT_FLOAT_EQ(v[4].y, 81.5f);
    EXPECT_FLOAT_EQ(v[4].u, 1.0f);
    EXPECT_FLOAT_EQ(v[4].v, 0.5f);
    EXPECT_EQ(v[0].diffuse, 0xFF102030u);  // alpha 300 clamped, COLORREF to D3DCOLOR
    EXPECT_FLOAT_EQ(v[6].x, 8.5f);
    // Scale 2 about the pivot, at (99.5, 49.5) after the half-pixel move, which is not scaled here.
    EXPECT_FLOAT_EQ(v[12].x, 35.5f);
    EXPECT_FLOAT_EQ(v[12].y, 17.5f);
    EXPECT_FLOAT_EQ(v[16].x, 163.5f);
    EXPECT_FLOAT_EQ(v[16].y, 81.5f);
    // Rotation by a quarter turn about the pivot.
    sprite.Clear();
    // v is not fetched again, so the checks below rely on Clear keeping the vertex buffer and on
    // the next quad being written at its start.
    ASSERT_EQ(sprite.AddQuad(100, 50, &src, 0, 0, 1, 1, static_cast<float>(M_PI / 2), 0xFFFFFF, 255), S_OK);
    // A float quarter turn has a cosine that is not quite zero, so these two need a tolerance.
    EXPECT_NEAR(v[4].x, 99.5f - 32.0f, 1e-4);  // (64, 32) from the pivot turns to (-32, 64)
    EXPECT_NEAR(v[4].y, 49.5f + 64.0f, 1e-4);
}

TEST_F(SpriteTest, BatchLimitsAndModes) {
    CGsSprite sprite;
    // Capacity must lie between 1 and 1000. Until a Reserve succeeds and a texture is set, adding
    // reports kHrNoWorkOrBusy.
    EXPECT_EQ(sprite.Reserve(0), E_INVALIDARG);
    EXPECT_EQ(sprite.Reserve(1001), E_INVALIDARG);
    EXPECT_EQ(sprite.AddRect(0, 0, nullptr, 255), kHrNoWorkOrBusy);
    ASSERT_EQ(sprite.Reserve(1000), S_OK);
    EXPECT_EQ(sprite.GetCapacity(), 1000u);
    EXPECT_EQ(sprite.AddRect(0, 0, nullptr, 255), kHrNoWorkOrBusy);  // no texture yet
    EXPECT_EQ(sprite.SetBlendMode(1), S_OK);
    // Two kinds of refusal: 4 and 5 are recognised but not offered by batches, while 7 is no valid
    // index. Neither may disturb the mode set before, which is still 1 below.
    EXPECT_EQ(sprite.SetBlendMode(4), E_NOTIMPL);
    EXPECT_EQ(sprite.SetBlendMode(5), E_NOTIMPL);
    EXPECT_EQ(sprite.SetBlendMode(7), E_INVALIDARG);
    EXPECT_EQ(sprite.GetBlendMode(), 1u);
    sprite.SetTexture(Solid(8, 0xFFFFFFFFu));
    // A scale this close to zero on either axis, whatever its sign, adds no quad. S_FALSE is still
    // a success code, so SUCCEEDED() alone does not tell that the quad was left out.
    EXPECT_EQ(sprite.AddQuad(0, 0, nullptr, 0, 0, 0.00005f, 1, 0, 0, 255), S_FALSE);
    EXPECT_EQ(sprite.AddQuad(0, 0, nullptr, 0, 0, 1, -0.00005f, 0, 0, 255), S_FALSE);
    EXPECT_EQ(sprite.GetCount(), 0u);
    EXPECT_EQ(sprite.DrawOnDevice(device_, nullptr), S_FALSE);  // empty: auto-clear drops the texture
    EXPECT_EQ(sprite.GetTexture(), nullptr);
    // The draw above dropped the texture, so a new one is set. copies_ already holds the copy from
    // the first Solid call, so the second branch is taken.
    sprite.SetTexture(copies_.empty() ? nullptr : Solid(8, 0xFFFFFFFFu));
    EXPECT_EQ(sprite.Draw(&g_Graphics, nullptr), S_OK);  // empty, yet a success for the caller
    EXPECT_EQ(sprite.Draw(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(SpriteTest, ThousandQuadsGoOutInOneDraw) {
    // Only the top-left 8 x 8 texels are green. Sampling past the source rectangle would bring in
    // red and fail the pixel checks.
    CVTexture* t = Texture(16, [](int x, int y) { return x < 8 && y < 8 ? 0xFF00FF00u : 0xFFFF0000u; });
    CGsSprite sprite;
    ASSERT_EQ(sprite.Reserve(1000), S_OK);
    ASSERT_EQ(sprite.SetBlendMode(0), S_OK);
    sprite.SetTexture(t);
    const RECT green{0, 0, 8, 8};
    // Lays out 40 columns by 25 rows, 10 pixels apart. The quads are 8 wide and high, which leaves
    // 2 black pixels between neighbours.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(sprite.AddRect((i % 40) * 10, (i / 40) * 10, &green, 255), S_OK) << i;
    EXPECT_EQ(sprite.AddRect(0, 0, &green, 255), E_FAIL);
    EXPECT_EQ(sprite.GetCount(), 1000u);
    ClearTo(0);
    // The counter is cumulative, so only the difference across the call shows that one draw
    // carried all the quads.
    const auto draws = tqd3d::GetCallCount(tqd3d::Call::Draw);
    ASSERT_EQ(sprite.Draw(&g_Graphics, nullptr), S_OK);
    EXPECT_EQ(tqd3d::GetCallCount(tqd3d::Call::Draw) - draws, 1u);
    // Drawing also empties the batch and drops its texture; a caller must set the texture again
    // before adding more.
    EXPECT_EQ(sprite.GetCount(), 0u);
    EXPECT_EQ(sprite.GetTexture(), nullptr);
    // Takes both ends of the first row, the start of the second, a middle quad and the last. Quad
    // 999 lies at x = 39 * 10 = 390, y = 24 * 10 = 240.
    for (int i : {0, 1, 39, 40, 500, 999}) {
        const int x = (i % 40) * 10, y = (i / 40) * 10;
        EXPECT_EQ(Pixel(x, y), 0x00FF00u) << i;
        EXPECT_EQ(Pixel(x + 7, y + 7), 0x00FF00u) << i;
        EXPECT_EQ(Pixel(x + 8, y + 8), 0u) << i;
    }
    EXPECT_EQ(Pixel(0, 250), 0u);  // below the last row
}

TEST_F(SpriteTest, DispatchersAcceptTheirBlendIndices) {
    CVTexture* t = Solid(8, 0xFFFFFFFFu);
    struct Case {
        DWORD index;
        HRESULT snapped, free, color;
    };
    // The three entry points differ only at index 5, which the snapped DrawTexture accepts and the
    // other two turn down.
    const Case cases[] = {{0, S_OK, S_OK, S_OK},
                          {3, S_OK, S_OK, S_OK},
                          {4, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL},
                          {5, S_OK, E_NOTIMPL, E_NOTIMPL},
                          {6, S_OK, S_OK, S_OK},
                          {7, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG}};
    for (const auto& c : cases) {
        EXPECT_EQ(DrawTexture(&g_Graphics, nullptr, 0, 0, t, nullptr, 0, 0, 1, 1, 0, 0, 255, c.index), c.snapped);
        EXPECT_EQ(DrawTextureEx(&g_Graphics, nullptr, 0, 0, t, nullptr, 0, 0, 1, 1, 0, 0, 255, c.index), c.free);
        EXPECT_EQ(DrawColorRect(&g_Graphics, nullptr, 0, 0, 1, 1, 0, 0, 255, c.index), c.color);
    }
    // Read after the loop, so that its draws do not count. A tiny scale makes DrawTexture return
    // before any device draw, while DrawColorRect submits even a zero-sized quad.
    const auto draws = tqd3d::GetCallCount(tqd3d::Call::Draw);
    EXPECT_EQ(DrawTexture(&g_Graphics, nullptr, 0, 0, t, nullptr, 0, 0, 0.00005f, 1, 0, 0, 255, 0), S_FALSE);
    EXPECT_EQ(tqd3d::GetCallCount(tqd3d::Call::Draw), draws);
    EXPECT_EQ(DrawColorRect(&g_Graphics, nullptr, 0, 0, 0, 0, 0, 0, 255, 0), S_OK);  // submitted all the same
    EXPECT_EQ(tqd3d::GetCallCount(tqd3d::Call::Draw), draws + 1);
    EXPECT_EQ(DrawTexture(nullptr, nullptr, 0, 0, t, nullptr, 0, 0, 1, 1, 0, 0, 255, 0), E_INVALIDARG);
    EXPECT_EQ(DrawTexture(&g_Graphics, nullptr, 0, 0, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 255, 0), E_INVALIDARG);
}

TEST_F(SpriteTest, ColourRulesOnThePixels) {
    struct Case {
        const char* what;
        D3DCOLOR background;
        std::uint32_t texel;
        COLORREF color;
        WORD alpha;
        DWORD index;
        std::uint32_t expected;
    };
    // Worked values: "sub" gives C8 - 64 = 64, C8 - 32 = 96, C8 - 00 = C8. "negative" gives FF -
    // 40 = BF, FF - 80 = 7F, FF - C0 = 3F and ignores the colour. "multi" keeps only red of the
    // background, and alpha 0 fades its factor to white, leaving the background as it was.
    const Case cases[] = {
        {"normal", 0x000000, 0xFFFFFFFF, 0xFFFFFF, 300, 0, 0xFFFFFF},  // alpha 300 draws as 255
        {"normal half", 0x000000, 0xFFFFFFFF, 0xFFFFFF, 128, 0, 0x808080},
        {"add", 0x404040, 0xFF202020, 0xFFFFFF, 255, 1, 0x606060},
        {"sub", 0xC8C8C8, 0xFF643200, 0xFFFFFF, 255, 2, 0x6496C8},  // destination minus source
        {"multi", 0x808080, 0xFFFFFFFF, 0x0000FF, 255, 3, 0x800000},
        {"multi faded to white", 0x808080, 0xFFFFFFFF, 0x0000FF, 0, 3, 0x808080},
        {"negative", 0x000000, 0xFF4080C0, 0x123456, 255, 5, 0xBF7F3F},
        {"alpha key", 0x000000, 0x80FFFFFF, 0x00FF00, 128, 6, 0x00FF00},  // texel alpha 128 reaches 128: opaque
        {"alpha key refused", 0x000000, 0x7FFFFFFF, 0x00FF00, 128, 6, 0x000000},
    };
    for (const auto& c : cases) {
        CVTexture* t = Solid(8, c.texel);
        ClearTo(0xFF000000u | c.background);
        ASSERT_EQ(DrawTexture(&g_Graphics, nullptr, 100, 100, t, nullptr, 0, 0, 1, 1, 0, c.color, c.alpha, c.index), S_OK)
            << c.what;
        // Blended values may be off by rounding, so the inside pixel is compared with a tolerance.
        // The pixel just left of the quad must hold the exact background.
        EXPECT_TRUE(Near(Pixel(103, 103), c.expected)) << c.what << ": 0x" << std::hex << Pixel(103, 103);
        EXPECT_EQ(Pixel(99, 103), c.background) << c.what;
    }
}

TEST_F(SpriteTest, AlphaKeyBatchDrawsOnlyOpaqueTexels) {
    // Texel alpha by column: 0x00, 0x80, 0xFE, 0xFF.
    const std::uint32_t alphas[4] = {0x00, 0x80, 0xFE, 0xFF};
    CVTexture* t = Texture(4, [&](int x, int) { return (alphas[x] << 24) | 0x0000FF; });
    CGsSprite sprite;
    ASSERT_EQ(sprite.Reserve(1), S_OK);
    ASSERT_EQ(sprite.SetBlendMode(6), S_OK);
    sprite.SetTexture(t);
    // The alpha passed here is the key's threshold. At 255 even texel alpha 0xFE is refused, so of
    // the four columns only the last one is drawn.
    ASSERT_EQ(sprite.AddRect(10, 10, nullptr, 255), S_OK);
    ClearTo(0xFF000000u);
    ASSERT_EQ(sprite.Draw(&g_Graphics, nullptr), S_OK);
    EXPECT_EQ(Pixel(10, 10), 0u);
    EXPECT_EQ(Pixel(11, 10), 0u);
    EXPECT_EQ(Pixel(12, 10), 0u);
    EXPECT_EQ(Pixel(13, 10), 0x0000FFu);
}

TEST_F(SpriteTest, ColourRectanglesScaleAndTurnAboutThePivot) {
    ClearTo(0xFF000000u);
    // With no rectangle the whole 800 x 600 target is filled. COLORREF 0x0000FF is red and reads
    // back as 0xFF0000.
    ASSERT_EQ(DrawColorRect(&g_Graphics, nullptr, 0, 0, 1, 1, 0, 0x0000FF, 255, 0), S_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(799, 599), 0xFF0000u);
    ClearTo(0xFF000000u);
    // 100 x 50 with its pivot (50, 25) landing on (100, 100), turned a quarter: 50 wide, 100 high.
    const RECT r{100, 100, 200, 150};
    ASSERT_EQ(DrawColorRect(&g_Graphics, &r, 50, 25, 1, 1, static_cast<float>(M_PI / 2), 0x00FF00, 255, 0), S_OK);
    // The turned rectangle spans about x 75 to 125 and y 50 to 150. Rows 55 and 145 would be
    // missed without the turn, and columns 70 and 140 would be hit.
    EXPECT_EQ(Pixel(99, 99), 0x00FF00u);
    EXPECT_EQ(Pixel(99, 55), 0x00FF00u);
    EXPECT_EQ(Pixel(99, 145), 0x00FF00u);
    EXPECT_EQ(Pixel(70, 99), 0u);
    EXPECT_EQ(Pixel(99, 155), 0u);
    EXPECT_EQ(Pixel(140, 99), 0u);
}

TEST_F(SpriteTest, TwoScreenPicturesComeFromTheirTiles) {
    // Colour each tile's texture rectangle after the tile and the picture it belongs to.
    struct STileRect {
        int x, y, w, h;
        std::uint32_t color;
    };
    // The first four tiles make up picture A, the last four picture B. B's colours are A's shifted
    // left by 8 bits, so one probe table serves both.
    const STileRect tiles[8] = {{1, 1, 400, 600, 0xFF000010},     {1, 603, 400, 420, 0xFF000020},
                                {805, 1, 200, 180, 0xFF000030},   {805, 183, 200, 180, 0xFF000040},
                                {403, 1, 400, 600, 0xFF001000},   {403, 603, 400, 420, 0xFF002000},
                                {805, 365, 200, 180, 0xFF003000}, {805, 547, 200, 180, 0xFF004000}};
    CVTexture* t = Texture(1024, [&](int x, int y) {
        for (const auto& r : tiles)
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return r.color;
        // Texels outside the tiles are white, so sampling the gaps between tiles shows up as a
        // wrong colour.
        return 0xFFFFFFFFu;
    });
    struct Probe {
        int x, y;
        std::uint32_t color;
    };
    // Tiles land at (0, 0), (400, 0), (400, 420) and (600, 420). Probes such as (399, 599), (400,
    // 419) and (599, 420) sit right at the seams.
    const Probe onA[] = {{200, 300, 0x10}, {600, 200, 0x20}, {500, 500, 0x30}, {700, 500, 0x40}, {0, 0, 0x10},
                         {799, 599, 0x40}, {399, 599, 0x10}, {400, 419, 0x20}, {599, 420, 0x30}};
    ClearTo(0xFF000000u);
    ASSERT_EQ(DrawDoubleWidthPicture(device_, nullptr, 0, 0, t->GetD3DObject(), nullptr, 1024, 0, 0, 1, 1, 0, 0xFFFFFF,
                                     255, 0),
              S_OK);
    for (const auto& p : onA) EXPECT_EQ(Pixel(p.x, p.y), p.color) << p.x << "," << p.y;
    // Picture B lies 800 to the right, or 600 below.
    ClearTo(0xFF000000u);
    ASSERT_EQ(DrawDoubleWidthPicture(device_, nullptr, -800, 0, t->GetD3DObject(), nullptr, 1024, 0, 0, 1, 1, 0,
                                     0xFFFFFF, 255, 0),
              S_OK);
    for (const auto& p : onA) EXPECT_EQ(Pixel(p.x, p.y), p.color << 8) << p.x << "," << p.y;
    ClearTo(0xFF000000u);
    ASSERT_EQ(DrawDoubleHeightPicture(device_, nullptr, 0, -600, t->GetD3DObject(), nullptr, 1024, 0, 0, 1, 1, 0,
                                      0xFFFFFF, 255, 0),
              S_OK);
    for (const auto& p : onA) EXPECT_EQ(Pixel(p.x, p.y), p.color << 8) << p.x << "," << p.y;
    EXPECT_EQ(DrawDoubleHeightPicture(device_, nullptr, 0, 0, t->GetD3DObject(), nullptr, 1024, 0, 0, 1, 1, 0, 0, 255,
                                      4),
              E_NOTIMPL);
}

}  // namespace
