/*
 * Checks the plain and MMX tables of affine blend kernels, which step through a source image in
 * 16.16 fixed point while filling a rectangle of the result. For the table checks, random images
 * are built, a slow reference walk writes the expected pixels into a copy of the result, and then
 * the kernel runs on the original and the two buffers are compared. The copy must be taken before
 * the kernel runs, because the kernel writes into the image that the copy starts from. Further
 * tests use hand-picked mappings and values that do not depend on the reference arithmetic.
 */
#include "Common/DirectGraphics/SoftBlend/AffineBlendKernels.h"

#include <gtest/gtest.h>

#include <string>

#include "BlendReference.h"

namespace {

using ref::Image;

// Owns the pixel memory that a context points into, so it must outlive the context and its buffers
// must not be resized while a kernel uses them.
struct AffineRun {
    Image src, srcA, dst, res;
};

AffineRun MakeAffineRun(int bpp, std::mt19937& rng) {
    // A pixel size of 0 is a valid table index, but the images still need at least one byte per
    // pixel to have something to compare.
    const int size = std::max(bpp, 1);
    AffineRun run{Image(7, 5, size, 3, rng), Image(7, 5, 1, 2, rng), Image(10, 8, size, 1, rng),
                  Image(10, 8, size, 6, rng)};
    *run.srcA.At(0, 0) = 255;
    *run.srcA.At(1, 0) = 0;
    // Source alpha was forced to 255 at (0,0) and 0 at (1,0), so the opaque and clear cases are
    // present whatever the generator yields.
    return run;
}

SAffineBlendContext MakeAffineContext(AffineRun& run, int bpp, bool sourceAlpha, int opacity,
                                      const ref::Masks& masks) {
    SAffineBlendContext c{};
    c.bytesPerPixel = bpp;
    c.sourceWidth = run.src.width;
    c.sourceHeight = run.src.height;
    c.source = run.src.bytes.data();
    c.sourcePitch = run.src.pitch;
    // A null alpha pointer is what selects blending without source alpha; the pitch may stay set.
    c.sourceAlpha = sourceAlpha ? run.srcA.bytes.data() : nullptr;
    c.sourceAlphaPitch = run.srcA.pitch;
    c.destination = run.dst.bytes.data();
    c.destinationPitch = run.dst.pitch;
    c.result = run.res.bytes.data();
    c.resultPitch = run.res.pitch;
    c.opacity = opacity;
    std::memcpy(c.masks, masks.m, sizeof c.masks);
    return c;
}

// What one sample does through the tables, from the reference arithmetic.
void ExpectSample(bool mmx, int mode, int bpp, bool sourceAlpha, int opacity, const ref::Masks& masks,
                  const BYTE* s, int as, const BYTE* d, BYTE* r) {
    // Kernels for 0-byte pixels write nothing, and 1-byte pixels are written by copy mode 5 alone.
    if (bpp == 0 || (bpp == 1 && mode != 5)) return;
    if (mode == 5) {
        // At most three bytes are copied, so byte 3 of a 4-byte pixel keeps its old value.
        std::memcpy(r, s, std::min(bpp, 3));
        return;
    }
    // Normal mode at full strength bypasses the mixing. A 2-byte pixel is taken whole, including a
    // bit outside the channel masks.
    if (ref::IsNormalRow(mode) && !sourceAlpha && opacity == 256) {
        std::memcpy(r, s, bpp == 2 ? 2 : 3);
        return;
    }
    // The affine context is given no destination or result alpha, hence the false here and the
    // dummy that receives the reference's alpha output.
    const ref::Variant v = ref::ChooseVariant(sourceAlpha, false, opacity);
    BYTE unusedAlpha = 0;
    // MMX arithmetic of its own exists for modes 0, 1 and 4 at 3 and 4 bytes. The modes that share
    // the normal row use the plain row even in the MMX table, so the test is for mode 0 and not
    // for IsNormalRow.
    if (mmx && bpp >= 3 && (mode == 0 || mode == 1 || mode == 4)) {
        ref::Mmx(mode, bpp, v, s, as, d, 0, opacity, r, &unusedAlpha);
        return;
    }
    const int effective = ref::IsNormalRow(mode) ? 0 : (mode == 11 && bpp == 2) ? 17 : mode;
    ref::Plain(effective, bpp, v, masks, s, as, d, 0, opacity, r, &unusedAlpha);
}

// The walk, with positions computed afresh for every pixel instead of stepped.
template <class Fn>
void ReferenceWalk(const RECT& rect, std::int64_t u, std::int64_t v, const SAffineStep& st, int sw, int sh, Fn fn) {
    // The kernels test their limits after a pixel, so an empty rectangle still covers one column
    // and one row: {5,5,5,6} visits (5,5).
    const int right = std::max(rect.right, rect.left + 1), bottom = std::max(rect.bottom, rect.top + 1);
    for (int y = rect.top; y < bottom; ++y)
        for (int x = rect.left; x < right; ++x) {
            const std::int64_t i = x - rect.left, j = y - rect.top;
            // The division must round down. A position of -32768, half a pixel left of the source,
            // belongs to column -1 and is skipped; truncation would give column 0 and draw it.
            const std::int64_t sx = ref::FloorDiv(u + i * st.uPerPixel + j * st.uPerRow, 65536);
            const std::int64_t sy = ref::FloorDiv(v + i * st.vPerPixel + j * st.vPerRow, 65536);
            // Samples outside the source leave the result pixel as it was.
            if (sx >= 0 && sx < sw && sy >= 0 && sy < sh) fn(x, y, static_cast<int>(sx), static_cast<int>(sy));
        }
}

void CheckAffineTable(bool mmx) {
    const auto& table = mmx ? g_AffineBlendKernelsMmx : g_AffineBlendKernels;
    // Fixed seeds make a failure repeatable with the same images and mappings.
    std::mt19937 rng(mmx ? 23 : 29);
    // Steps reach about 1.5 source pixels either way, and starts run from -3 to 9, so walks enter
    // and leave the 7 by 5 source on different sides.
    std::uniform_int_distribution<int> step(-100000, 100000), pos(-3 * 65536, 9 * 65536), edge(0, 10);
    for (int mode = 0; mode < 21; ++mode)
        for (int bpp = 0; bpp <= 4; ++bpp)
            for (const ref::Masks& masks : ref::kMaskSets) {
                // Channel masks matter for 2-byte pixels only, so the other sizes run once, with
                // the first set. Comparing addresses identifies that set.
                if (bpp != 2 && &masks != &ref::kMaskSets[0]) continue;
                for (bool sourceAlpha : {false, true})
                    for (int opacity : {0, 100, 255, 256}) {
                        AffineRun run = MakeAffineRun(bpp, rng);
                        const Image srcABefore = run.srcA;
                        RECT rect{edge(rng), edge(rng), edge(rng), edge(rng)};
                        if (rect.left > rect.right) std::swap(rect.left, rect.right);
                        if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
                        // Right stops at 9 and bottom at 7, and left and top are pulled back to
                        // them. The extra pixel of an empty rectangle then still falls inside the
                        // 10 by 8 images.
                        rect.right = std::min<LONG>(rect.right, 9);
                        rect.bottom = std::min<LONG>(rect.bottom, 7);
                        rect.left = std::min(rect.left, rect.right);
                        rect.top = std::min(rect.top, rect.bottom);
                        const SAffineStep st{step(rng), step(rng), step(rng), step(rng)};
                        const std::int64_t u = pos(rng), v = pos(rng);
                        Image want = run.res;
                        ReferenceWalk(rect, u, v, st, run.src.width, run.src.height, [&](int x, int y, int sx, int sy) {
                            ExpectSample(mmx, mode, bpp, sourceAlpha, opacity, masks, run.src.At(sx, sy),
                                         *run.srcA.At(sx, sy), run.dst.At(x, y), want.At(x, y));
                        });
                        SAffineBlendContext c = MakeAffineContext(run, bpp, sourceAlpha, opacity, masks);
                        table[mode][bpp](&c, &rect, u, v, &st);
                        SCOPED_TRACE("mode " + std::to_string(mode) + " bpp " + std::to_string(bpp) + " alpha " +
                                     std::to_string(sourceAlpha) + " opacity " + std::to_string(opacity));
                        // The whole buffers are compared, so a write outside the rectangle fails
                        // too.
                        ASSERT_EQ(ref::FirstDifference(run.res.bytes, want.bytes), "");
                        ASSERT_EQ(run.srcA.bytes, srcABefore.bytes);
                    }
            }
}

TEST(AffineBlendKernels, PlainTableMatchesTheReferenceWalk) { CheckAffineTable(false); }
TEST(AffineBlendKernels, MmxTableMatchesTheReferenceWalk) { CheckAffineTable(true); }

TEST(AffineBlendKernels, RowsSharedAsTheTablesSay) {
    for (const auto* table : {&g_AffineBlendKernels, &g_AffineBlendKernelsMmx}) {
        // Both tables are held against row 0 of the plain table, so these modes have no MMX
        // version even in the MMX table.
        for (int mode : {10, 12, 13, 14, 15, 20}) EXPECT_EQ((*table)[mode], g_AffineBlendKernels[0]) << mode;
        const AffineBlendKernelRow copyRow{NullAffineKernel, AffineCopyKernel<1>, AffineCopyKernel<2>,
                                           AffineCopyKernel<3>, AffineCopyKernel<3>};
        EXPECT_EQ((*table)[5], copyRow);
        EXPECT_EQ((*table)[11][2], (*table)[17][2]);
    }
}

// Source pixel (x, y) of a 3-byte image holds x, y, 77.
Image CoordinateImage(int w, int h, int bpp) {
    std::mt19937 rng(1);
    Image img(w, h, bpp, 2, rng);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The first three bytes are overwritten, so the pixel size must be at least 3. A
            // fourth byte keeps its random value.
            img.At(x, y)[0] = static_cast<BYTE>(x);
            img.At(x, y)[1] = static_cast<BYTE>(y);
            img.At(x, y)[2] = 77;
        }
    return img;
}

// A mapping with its expected samples. The start u, v belongs to the top left pixel of the
// rectangle, and the expectations cover up to four pixels of its first row.
struct WalkCase {
    const char* what;
    RECT rect;
    std::int64_t u, v;
    SAffineStep step;
    // Expected source column and row of result pixels (x, y) in the rectangle; -1: left as it was.
    int sx[4], sy[4];
};

TEST(AffineBlendKernels, WalksOfHandPickedMappings) {
    // With half steps the positions are 0, 0.5, 1 and 1.5, which round down to columns 0, 0, 1, 1.
    // Starting at column 4 of a source 6 wide, the third and fourth samples fall on 6 and 7, so
    // those pixels stay as they were.
    const WalkCase cases[] = {
        {"identity", {2, 1, 6, 2}, 2 * 65536, 1 * 65536, {65536, 0, 0, 65536}, {2, 3, 4, 5}, {1, 1, 1, 1}},
        {"negative start rounds down: first sample outside", {0, 0, 4, 1}, -32768, 0, {65536, 0, 0, 65536},
         {-1, 0, 1, 2}, {0, 0, 0, 0}},
        {"half steps enlarge twice", {0, 0, 4, 1}, 0, 0, {32768, 0, 0, 32768}, {0, 0, 1, 1}, {0, 0, 0, 0}},
        {"negative step mirrors", {0, 0, 4, 1}, 3 * 65536, 0, {-65536, 0, 0, 65536}, {3, 2, 1, 0}, {0, 0, 0, 0}},
        {"beyond the source width", {0, 0, 4, 1}, 4 * 65536, 0, {65536, 0, 0, 65536}, {4, 5, -1, -1}, {0, 0, 0, 0}},
        {"empty rectangle still visits its first pixel", {5, 5, 5, 6}, 1 * 65536, 2 * 65536, {65536, 0, 0, 65536},
         {1, -1, -1, -1}, {2, 0, 0, 0}},
    };
    for (const auto* table : {&g_AffineBlendKernels, &g_AffineBlendKernelsMmx})
        for (int bpp : {3, 4})
            for (const WalkCase& k : cases) {
                SCOPED_TRACE(std::string(k.what) + " bpp " + std::to_string(bpp));
                Image src = CoordinateImage(6, 4, bpp);
                std::mt19937 rng(3);
                Image dst(10, 8, bpp, 0, rng), res(10, 8, bpp, 5, rng);
                const Image before = res;
                AffineRun run{src, Image(6, 4, 1, 0, rng), dst, res};
                // Normal mode at opacity 256 without alpha is a pure copy, so the result bytes
                // name the source pixel that was read.
                SAffineBlendContext c = MakeAffineContext(run, bpp, false, 256, ref::kMaskSets[0]);
                (*table)[0][bpp](&c, &k.rect, k.u, k.v, &k.step);
                // Repeats the rule of at least one column, so that the empty rectangle has its
                // first pixel checked.
                for (int i = 0; i < 4 && k.rect.left + i < std::max(k.rect.right, k.rect.left + 1); ++i) {
                    const BYTE* got = run.res.At(k.rect.left + i, k.rect.top);
                    const BYTE* was = before.At(k.rect.left + i, k.rect.top);
                    if (k.sx[i] < 0) {
                        EXPECT_EQ(std::memcmp(got, was, bpp), 0) << "pixel " << i << " changed";
                        continue;
                    }
                    EXPECT_EQ(got[0], k.sx[i]) << "pixel " << i;
                    EXPECT_EQ(got[1], k.sy[i]) << "pixel " << i;
                    EXPECT_EQ(got[2], 77);
                    if (bpp == 4) {
                        EXPECT_EQ(got[3], was[3]) << "byte 3 kept";
                    }
                }
            }
}

TEST(AffineBlendKernels, ValuesFromEachImageUseItsOwnPitch) {
    // Add at 3 bytes: result = source + destination; images of three different pitches.
    std::mt19937 rng(9);
    Image src(3, 3, 3, 7, rng), dst(4, 4, 3, 1, rng), res(4, 4, 3, 11, rng);
    for (Image* img : {&src, &dst})
        for (BYTE& b : img->bytes) b &= 0x3F;
    AffineRun run{src, Image(3, 3, 1, 0, rng), dst, res};
    SAffineBlendContext c = MakeAffineContext(run, 3, false, 256, ref::kMaskSets[0]);
    const RECT rect{1, 1, 4, 4};
    const SAffineStep st{65536, 0, 0, 65536};
    g_AffineBlendKernels[1][3](&c, &rect, 0, 0, &st);
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(run.res.At(x, y)[ch], src.At(x - 1, y - 1)[ch] + dst.At(x, y)[ch]) << x << "," << y;
}

}  // namespace
