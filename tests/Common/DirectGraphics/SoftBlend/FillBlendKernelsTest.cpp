/*
 * Checks the fill kernels, which blend one constant colour into an image, against the reference
 * arithmetic and against values worked by hand. The main test builds random images, computes the
 * expected result with ref::Plain, runs the kernel from g_FillBlendKernels[mode][bpp] on the same
 * input and compares whole buffers, padding included. The expected images are copied from the
 * result images before the kernel runs, so bytes that must stay untouched are checked as well. The
 * remaining tests cover shared table entries, the fourth byte of a pixel and the result alpha
 * plane.
 */
#include "Common/DirectGraphics/SoftBlend/FillBlendKernels.h"

#include <gtest/gtest.h>

#include <string>

#include "BlendReference.h"

namespace {

using ref::Image;

// Tells which optional alpha planes the context receives. A plane that is off is passed as a null
// pointer although its image still exists.
struct Planes {
    bool coverage, destination, result;
};

struct FillRun {
    Image dst, dstA, res, resA, cov;
    DWORD color;
};

FillRun MakeFillRun(int bpp, std::mt19937& rng) {
    const int w = 5, h = 3, size = std::max(bpp, 1);
    // The paddings differ from image to image, so using one image's pitch for another gives wrong
    // bytes. The elements of a braced list are evaluated left to right, which keeps the random
    // sequence repeatable.
    FillRun run{Image(w, h, size, 2, rng), Image(w, h, 1, 1, rng), Image(w, h, size, 3, rng),
                Image(w, h, 1, 4, rng),    Image(w, h, 1, 2, rng), static_cast<DWORD>(rng())};
    *run.cov.At(0, 0) = 255;
    *run.cov.At(1, 0) = 0;
    *run.dstA.At(1, 0) = 0;
    // Pixel (0, 0) now has full coverage. Pixel (1, 0) has neither coverage nor destination alpha,
    // so its composited alpha is 0 and its colour must stay.
    return run;
}

// The context only points into the buffers of run, so run must outlive it and its vectors must not
// be resized in between.
SFillBlendContext MakeFillContext(FillRun& run, int bpp, const Planes& pl, int opacity, const ref::Masks& masks) {
    SFillBlendContext c{};
    c.width = run.dst.width;
    c.height = run.dst.height;
    c.bytesPerPixel = bpp;
    c.result = run.res.bytes.data();
    c.resultPitch = run.res.pitch;
    c.resultAlpha = pl.result ? run.resA.bytes.data() : nullptr;
    c.resultAlphaPitch = run.resA.pitch;
    c.destination = run.dst.bytes.data();
    c.destinationPitch = run.dst.pitch;
    c.destinationAlpha = pl.destination ? run.dstA.bytes.data() : nullptr;
    c.destinationAlphaPitch = run.dstA.pitch;
    c.color = run.color;
    c.sourceAlpha = pl.coverage ? run.cov.bytes.data() : nullptr;
    c.sourceAlphaPitch = run.cov.pitch;
    c.opacity = opacity;
    std::memcpy(c.masks, masks.m, sizeof c.masks);
    return c;
}

TEST(FillBlendKernels, MatchTheReferenceForEveryModeSizeAndVariant) {
    // The last two sets are the partial ones: coverage without destination alpha must act as a
    // plain source-alpha blend, and alpha planes without coverage must be ignored.
    const Planes planeSets[] = {{false, false, false}, {true, false, false}, {true, true, true},
                                {true, false, true},   {false, true, true}};
    std::mt19937 rng(5);
    for (int mode = 0; mode < 21; ++mode)
        for (int bpp = 0; bpp <= 4; ++bpp)
            for (const ref::Masks& masks : ref::kMaskSets) {
                // Masks matter only to 2-byte pixels, so the other sizes run with the first set
                // alone.
                if (bpp != 2 && &masks != &ref::kMaskSets[0]) continue;
                for (const Planes& pl : planeSets)
                    for (int opacity : {0, 77, 128, 255, 256}) {
                        FillRun run = MakeFillRun(bpp, rng);
                        Image want = run.res, wantA = run.resA;
                        const BYTE color[4] = {static_cast<BYTE>(run.color), static_cast<BYTE>(run.color >> 8),
                                               static_cast<BYTE>(run.color >> 16), static_cast<BYTE>(run.color >> 24)};
                        // For sizes 0 and 1 no expectation is computed: want stays a copy of the
                        // result, so the kernel must change nothing.
                        if (bpp >= 2) {
                            // Mirrors the sharing of the kernel table. Besides the rows of mode 0,
                            // mode 11 on 2-byte pixels uses mode 17, which matters because Value16
                            // has no case 11.
                            const int effective =
                                ref::IsNormalRow(mode) || mode == 5 ? 0 : (mode == 11 && bpp == 2) ? 17 : mode;
                            const ref::Variant v = ref::ChooseVariant(pl.coverage, pl.destination && pl.result, opacity);
                            for (int y = 0; y < run.dst.height; ++y)
                                for (int x = 0; x < run.dst.width; ++x)
                                    ref::Plain(effective, bpp, v, masks, color, *run.cov.At(x, y), run.dst.At(x, y),
                                               *run.dstA.At(x, y), opacity, want.At(x, y), wantA.At(x, y));
                        }
                        SFillBlendContext c = MakeFillContext(run, bpp, pl, opacity, masks);
                        g_FillBlendKernels[mode][bpp](&c);
                        SCOPED_TRACE("mode " + std::to_string(mode) + " bpp " + std::to_string(bpp) + " planes " +
                                     std::to_string(pl.coverage) + std::to_string(pl.destination) +
                                     std::to_string(pl.result) + " opacity " + std::to_string(opacity));
                        ASSERT_EQ(ref::FirstDifference(run.res.bytes, want.bytes), "") << "pixels";
                        ASSERT_EQ(ref::FirstDifference(run.resA.bytes, wantA.bytes), "") << "result alpha";
                    }
            }
}

TEST(FillBlendKernels, RowsSharedAsTheTableSays) {
    for (int mode : {5, 10, 12, 13, 14, 15, 20}) EXPECT_EQ(g_FillBlendKernels[mode], g_FillBlendKernels[0]) << mode;
    // Mode 11 shares the kernel of mode 17 for 2-byte pixels only; with 3 bytes it has its own
    // formula.
    EXPECT_EQ(g_FillBlendKernels[11][2], g_FillBlendKernels[17][2]);
    EXPECT_NE(g_FillBlendKernels[11][3], g_FillBlendKernels[17][3]);
    for (const auto& row : g_FillBlendKernels) {
        EXPECT_EQ(row[0], &NullFillKernel);
        EXPECT_EQ(row[1], &NullFillKernel);
    }
}

TEST(FillBlendKernels, NormalFillStoresTheColourAndKeepsByte3) {
    struct Case {
        int bpp, opacity;
        // The fourth value is the byte already in the result, neither the colour's top byte nor
        // the destination's 6. At opacity 0 the first three come from the destination.
        BYTE want[4];
    } cases[] = {{3, 256, {0x11, 0x22, 0x33, 0x44}}, {4, 256, {0x11, 0x22, 0x33, 0x44}}, {4, 0, {9, 8, 7, 0x44}},
                 {2, 256, {0x11, 0x22, 0x33, 0x44}}};
    for (const Case& k : cases) {
        // Packs size and opacity into one number, so 3256 means 3 bytes at opacity 256.
        SCOPED_TRACE(k.bpp * 1000 + k.opacity);
        const BYTE before[4] = {0x55, 0x66, 0x77, 0x44};
        BYTE dst[4] = {9, 8, 7, 6}, res[4];
        std::memcpy(res, before, 4);
        SFillBlendContext c{};
        c.width = c.height = 1;
        c.bytesPerPixel = k.bpp;
        c.result = res;
        c.destination = dst;
        // The lowest byte is stored first, giving 0x11, 0x22, 0x33. The top byte 0xAA must not
        // appear in the result.
        c.color = 0xAA332211;
        c.opacity = k.opacity;
        c.masks[0] = 0xF800;
        c.masks[1] = 0x07E0;
        c.masks[2] = 0x001F;
        g_FillBlendKernels[0][k.bpp](&c);
        for (int i = 0; i < k.bpp; ++i) EXPECT_EQ(res[i], k.want[i]) << i;
        // Bytes past the pixel must keep their old values, which catches a kernel that stores four
        // bytes for a shorter pixel.
        for (int i = k.bpp; i < 4; ++i) EXPECT_EQ(res[i], before[i]) << i;
    }
}

TEST(FillBlendKernels, CoverageCompositesAlphaOnlyForNormal) {
    // Normal: a_o = ((256 - 128) * 64 >> 8) + 128 = 160; Add keeps the result alpha plane.
    for (int mode : {0, 1}) {
        BYTE dst[2] = {0x00, 0x00}, res[2] = {}, cov = 128, dstA = 64, resA = 3;
        SFillBlendContext c{};
        c.width = c.height = 1;
        c.bytesPerPixel = 2;
        c.result = res;
        c.resultAlpha = &resA;
        c.destination = dst;
        c.destinationAlpha = &dstA;
        c.color = 0x001F;
        c.sourceAlpha = &cov;
        c.opacity = 256;
        c.masks[0] = 0x7C00;
        c.masks[1] = 0x03E0;
        c.masks[2] = 0x001F;
        g_FillBlendKernels[mode][2](&c);
        EXPECT_EQ(resA, mode == 0 ? 160 : 3) << mode;
    }
}

}  // namespace
