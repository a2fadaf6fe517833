// The save thumbnails from first principles: box averages of a patterned capture, mosaic circles
// pixelated again at thumbnail scale, the cut blocks at the edges.
#include "Common/SaveControl/SaveMode/SaveThumbnail.h"

#include <functional>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/Utilitys/MosaicArea.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks the thumbnail code against averages computed here with plain loops. A test prepares the
// capture, paints it with a pattern, may add a mosaic region, and has both thumbnails made; Read
// then copies the surfaces into plain arrays for comparison. The large picture is checked against
// the capture and the small one against the large, because that is the order in which they are
// derived. Comparisons are exact, so rounding counts as well as position.
struct SRgb {
    DWORD r, g, b;
    bool operator==(const SRgb&) const = default;
};

// X8R8G8B8 surfaces: the back buffer's format, which the thumbnails take.
class ThumbnailTest : public imagetest::DeviceTest {
protected:
    void TearDown() override {
        ReleaseSaveCapture();
        ReleaseSaveThumbnails();
        imagetest::DeviceTest::TearDown();
    }
    static void Paint(CSurface& s, const std::function<SRgb(LONG, LONG)>& f) {
        void* bits = nullptr;
        INT pitch = 0;
        ASSERT_EQ(s.LockRect(nullptr, 0, &bits, &pitch), S_OK);
        for (LONG y = 0; y < static_cast<LONG>(s.GetHeight()); ++y)
            for (LONG x = 0; x < static_cast<LONG>(s.GetWidth()); ++x) {
                const SRgb c = f(x, y);
                // The pitch is in bytes and may exceed the row's pixels, hence the division by 4
                // for a DWORD index. Colour parts must stay within 255, or they would spill into
                // the next channel.
                static_cast<DWORD*>(bits)[y * pitch / 4 + x] = 0xFF000000u | c.r << 16 | c.g << 8 | c.b;
            }
        s.UnlockRect();
    }
    // The result is packed row by row without the pitch's padding, so pixel (x, y) is at y * width
    // + x.
    static std::vector<SRgb> Read(CSurface& s) {
        std::vector<SRgb> out;
        void* bits = nullptr;
        INT pitch = 0;
        EXPECT_EQ(s.LockRect(nullptr, 0, &bits, &pitch), S_OK);
        for (LONG y = 0; y < static_cast<LONG>(s.GetHeight()); ++y)
            for (LONG x = 0; x < static_cast<LONG>(s.GetWidth()); ++x) {
                const DWORD p = static_cast<DWORD*>(bits)[y * pitch / 4 + x];
                out.push_back({p >> 16 & 255, p >> 8 & 255, p & 255});
            }
        s.UnlockRect();
        return out;
    }
    // The f x f box average at (x f, y f) of a w-wide picture.
    static SRgb Box(const std::vector<SRgb>& p, LONG w, LONG x, LONG y, LONG fw, LONG fh) {
        DWORD r = 0, g = 0, b = 0;
        for (LONG yy = y; yy < y + fh; ++yy)
            for (LONG xx = x; xx < x + fw; ++xx) {
                const SRgb& c = p[yy * w + xx];
                r += c.r;
                g += c.g;
                b += c.b;
            }
        // Integer division rounds down, as the tested code must: a 2 x 2 box summing to 7 gives 1.
        const DWORD n = static_cast<DWORD>(fw * fh);
        return {r / n, g / n, b / n};
    }
    // Each channel varies in its own way, so swapped channels or shifted boxes give wrong values.
    // At (3, 5) it is r 36, g 15, b 6.
    static SRgb Pattern(LONG x, LONG y) {
        return {static_cast<DWORD>((x * 7 + y * 3) & 255), static_cast<DWORD>((x * y) & 255),
                static_cast<DWORD>((x ^ y) & 255)};
    }
};

TEST_F(ThumbnailTest, WithoutMosaicBothThumbnailsAreExactBoxAverages) {
    // Must run before PrepareSaveCapture, while there is no capture to shrink.
    EXPECT_EQ(SaveMode_MakeThumbnails(), static_cast<HRESULT>(0x80040203)) << "no capture yet";
    ASSERT_EQ(PrepareSaveCapture(), S_OK);
    CSSurface* capture = GetSaveCapture();
    ASSERT_EQ(capture->GetWidth(), 800u);
    ASSERT_EQ(capture->GetHeight(), 600u);
    Paint(*capture, Pattern);
    ASSERT_EQ(SaveMode_MakeThumbnails(), S_OK);
    const auto screen = Read(*capture);
    const auto large = Read(*GetSaveThumbnail(true));
    const auto small = Read(*GetSaveThumbnail(false));
    ASSERT_EQ(large.size(), 400u * 300u);
    ASSERT_EQ(small.size(), 100u * 75u);
    for (LONG y = 0; y < 300; ++y)
        for (LONG x = 0; x < 400; ++x) ASSERT_EQ(large[y * 400 + x], Box(screen, 800, 2 * x, 2 * y, 2, 2)) << x << "," << y;
    // The small picture is averaged from the rounded large one, which can differ from a single 8 x
    // 8 average. If eight of the sixteen 2 x 2 boxes sum to 7 and eight to 9, they round to 1 and
    // 2, and 24 / 16 gives 1; straight from the screen, 128 / 64 gives 2.
    for (LONG y = 0; y < 75; ++y)
        for (LONG x = 0; x < 100; ++x) ASSERT_EQ(small[y * 100 + x], Box(large, 400, 4 * x, 4 * y, 4, 4)) << x << "," << y;
}

TEST_F(ThumbnailTest, AMosaicCircleStaysPixelatedAtBothScales) {
    ASSERT_EQ(PrepareSaveCapture(), S_OK);
    Paint(*GetSaveCapture(), Pattern);
    // Centre and radii are in screen pixels, so they halve for the large thumbnail and shrink by
    // eight for the small one.
    const SMosaicRegion circle{MOSAIC_ELLIPSE, 200, 200, 80, 80, 0.0f};
    ASSERT_EQ(GetSaveCaptureMosaic()->Add(&circle), 0u);
    const auto screen = Read(*GetSaveCapture());

    // The large one: the plain 2 x 2 shrink outside the circle (100, 100) r 40, 10-pixel blocks inside.
    CSSurface plainLarge;
    // With no mosaic list the shrink stays plain, which gives the picture from before pixelation
    // to compare with.
    ASSERT_EQ(CreateThumbnail(&plainLarge, 400, 300, GetSaveCapture(), nullptr, 10), S_OK);
    const auto plain = Read(plainLarge);
    ASSERT_EQ(SaveMode_MakeThumbnails(), S_OK);
    const auto large = Read(*GetSaveThumbnail(true));
    const auto small = Read(*GetSaveThumbnail(false));
    EXPECT_EQ(plain[10 * 400 + 10], Box(screen, 800, 20, 20, 2, 2));
    // Blocks are aligned to the picture, not to the circle: (72, 95) belongs to the block at (70,
    // 90). The points lie up to about 32 pixels from the centre, inside the radius of 40.
    for (auto [x, y] : {std::pair{100, 100}, {105, 108}, {72, 95}, {130, 110}})
        EXPECT_EQ(large[y * 400 + x], Box(plain, 400, x / 10 * 10, y / 10 * 10, 10, 10)) << x << "," << y;
    // The points (145, 100) and (100, 145) are 45 pixels from the centre, just past the radius, so
    // they must keep their plain values.
    for (auto [x, y] : {std::pair{50, 50}, {145, 100}, {100, 145}, {300, 200}})
        EXPECT_EQ(large[y * 400 + x], plain[y * 400 + x]) << x << "," << y;

    // The small one: shrunk from the large by 4, the circle (25, 25) r 10 in 6-pixel blocks.
    CSSurface plainSmall;
    // The reference is shrunk from the finished large thumbnail, so it already holds the large
    // blocks before the 6-pixel ones are laid over it.
    ASSERT_EQ(CreateThumbnail(&plainSmall, 100, 75, GetSaveThumbnail(true), nullptr, 6), S_OK);
    const auto shrunk = Read(plainSmall);
    // Here (20, 29) falls in the block at (18, 24) and (32, 22) in the one at (30, 18).
    for (auto [x, y] : {std::pair{25, 25}, {20, 29}, {32, 22}})
        EXPECT_EQ(small[y * 100 + x], Box(shrunk, 100, x / 6 * 6, y / 6 * 6, 6, 6)) << x << "," << y;
    for (auto [x, y] : {std::pair{5, 5}, {37, 25}, {60, 60}}) EXPECT_EQ(small[y * 100 + x], shrunk[y * 100 + x]);
}

TEST_F(ThumbnailTest, PixelateCutsTheEdgeBlocksAndRefusesBadSides) {
    CSSurface s;
    ASSERT_EQ(s.Create(&g_Graphics, 100, 75, static_cast<D3DFORMAT>(0)), S_OK);
    Paint(s, Pattern);
    const auto before = Read(s);
    // A null rectangle means the whole surface.
    ASSERT_EQ(PixelateSurface(&s, nullptr, 6, 6), S_OK);
    const auto after = Read(s);
    // Last column 96-99 (4 px), last row 72-74 (3 px), each averaged over its own pixels only.
    EXPECT_EQ(after[0], Box(before, 100, 0, 0, 6, 6));
    // Pixel (97, 10) lies in the block at (96, 6), which has 4 of its 6 columns left; dividing by
    // 36 instead of 24 would darken it.
    EXPECT_EQ(after[10 * 100 + 97], Box(before, 100, 96, 6, 4, 6));
    EXPECT_EQ(after[73 * 100 + 40], Box(before, 100, 36, 72, 6, 3));
    EXPECT_EQ(after[74 * 100 + 99], Box(before, 100, 96, 72, 4, 3));
    // Both pixels are in the 4 x 3 corner block, so they must share one colour.
    EXPECT_EQ(after[74 * 100 + 99], after[72 * 100 + 96]);

    // Block sides of 0 and 256 are refused on either axis.
    for (auto [w, h] : {std::pair{0u, 6u}, {256u, 6u}, {6u, 0u}, {6u, 256u}})
        EXPECT_EQ(PixelateSurface(&s, nullptr, w, h), E_INVALIDARG) << w << " x " << h;
    // Left equals right, so the area has no width; this reports E_FAIL, unlike the bad sides
    // above.
    const RECT empty{10, 10, 10, 20};
    EXPECT_EQ(PixelateSurface(&s, &empty, 6, 6), E_FAIL);
    EXPECT_EQ(ShrinkSurface(&s, &s, 0), E_INVALIDARG);
    CSSurface tiny;
    ASSERT_EQ(tiny.Create(&g_Graphics, 10, 10, static_cast<D3DFORMAT>(0)), S_OK);
    EXPECT_EQ(ShrinkSurface(&tiny, &s, 2), E_INVALIDARG) << "50 x 37 does not fit 10 x 10";
    CAlphaSurface mask;
    ASSERT_TRUE(mask.Create(100, 75, 0, false));
    // The mask has the surface's own size, so the refusal is not about a mismatch; source and
    // target are one surface here.
    EXPECT_EQ(BlendThroughMask(&s, &s, mask), E_INVALIDARG);
    EXPECT_EQ(CreateThumbnail(nullptr, 10, 10, &s, nullptr, 6), E_INVALIDARG);
}

}  // namespace
