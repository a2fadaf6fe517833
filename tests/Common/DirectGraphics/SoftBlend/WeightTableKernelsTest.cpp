/*
 * Checks the kernels that take each pixel's weight from a 256-entry table indexed by source alpha
 * and scaled by opacity. Row 0 crossfades, row 1 adds the weighted source, and rows 2 and 3 mix in
 * the multiply and screen values. ExpectWeighted computes one pixel from the formulas; the random
 * test applies it to every pixel, runs the kernel on the same buffers and compares the whole
 * result. A second test uses single pixels with results worked by hand.
 */
#include "Common/DirectGraphics/SoftBlend/WeightTableKernels.h"

#include <gtest/gtest.h>

#include <string>

#include "BlendReference.h"

namespace {

using ref::FloorDiv;
using ref::i64;
using ref::Image;

// One pixel of a weight-table row, from the formulas.
void ExpectWeighted(int row, int bpp, const ref::Masks& masks, const BYTE* s, const BYTE* d, i64 w, BYTE* r) {
    if (bpp == 2) {
        const i64 S = s[0] | (s[1] << 8), D = d[0] | (d[1] << 8);
        i64 out = 0;
        // The largest weight is 255, since 255 * 256 / 256 is 255, so the formula alone would
        // never give the pure source: with s = 200 and d = 100 it yields 200 - 1 = 199. Both ends
        // are therefore copied whole, including any bits outside the masks.
        if (row == 0 && (w == 0 || w == 255)) {
            out = w == 0 ? D : S;
        } else {
            for (const DWORD mk : masks.m) {
                const ref::Channel c = ref::DescribeMask(mk);
                const i64 m = c.mask, sm = S & m, dm = D & m;
                // The mix starts at the source and moves towards the destination by 256 - w, so
                // rounding down acts on that step. S enters unmasked, and its lower bits can carry
                // into the channel before the mask is applied.
                if (row == 0) out |= m & (S + FloorDiv((dm - sm) * (256 - w), 256));
                else if (row == 1) out |= std::min(m, dm + (FloorDiv(w * sm, 256) & m));
                else {
                    // Rows 2 and 3 have the same numbers as the reference modes, so row can be
                    // passed on as the mode.
                    const i64 g = ref::Value16(row, S, D, c);  // multiply and screen are symmetric
                    out |= m & (g + FloorDiv((dm - g) * (256 - w), 256));
                }
            }
        }
        r[0] = static_cast<BYTE>(out);
        r[1] = static_cast<BYTE>(out >> 8);
        return;
    }
    for (int ch = 0; ch < 3; ++ch) {
        const i64 sv = s[ch], dv = d[ch];
        i64 out;
        if (row == 0) out = w == 0 ? dv : w == 255 ? sv : sv + FloorDiv((dv - sv) * (256 - w), 256);
        else if (row == 1) out = std::min<i64>(255, dv + FloorDiv(w * sv, 256));
        else {
            const i64 g = ref::Value8(row, sv, dv);
            out = g + FloorDiv((dv - g) * (256 - w), 256);
        }
        r[ch] = static_cast<BYTE>(out & 0xFF);
    }
}

struct WeightRun {
    Image src, srcA, dst, res;
    BYTE table[256];
};

// The context holds pointers into run and no copies, so run has to stay alive until the kernel
// returns. The table is not part of the context and goes to the kernel as a separate argument.
SBlendContext MakeWeightContext(WeightRun& run, int bpp, int opacity, const ref::Masks& masks) {
    SBlendContext c{};
    c.width = run.src.width;
    c.height = run.src.height;
    c.bytesPerPixel = bpp;
    c.source = run.src.bytes.data();
    c.sourcePitch = run.src.pitch;
    c.sourceAlpha = run.srcA.bytes.data();
    c.sourceAlphaPitch = run.srcA.pitch;
    c.destination = run.dst.bytes.data();
    c.destinationPitch = run.dst.pitch;
    c.result = run.res.bytes.data();
    c.resultPitch = run.res.pitch;
    c.opacity = opacity;
    std::memcpy(c.masks, masks.m, sizeof c.masks);
    return c;
}

WeightRun MakeWeightRun(int bpp, std::mt19937& rng) {
    WeightRun run{Image(6, 3, bpp, 2, rng), Image(6, 3, 1, 3, rng), Image(6, 3, bpp, 1, rng), Image(6, 3, bpp, 4, rng),
                  {}};
    for (BYTE& b : run.table) b = static_cast<BYTE>(rng());
    // The ends of the table are fixed, and two pixels get alpha 0 and 255, so every run reaches
    // weight 0, and runs at opacity 256 reach weight 255. Random bytes alone would not guarantee
    // that.
    run.table[0] = 0;
    run.table[255] = 255;
    *run.srcA.At(0, 0) = 0;
    *run.srcA.At(1, 0) = 255;
    return run;
}

TEST(WeightTableKernels, MatchTheFormulasForEveryRowAndSize) {
    std::mt19937 rng(17);
    for (int row = 0; row < 4; ++row)
        for (int bpp = 2; bpp <= 4; ++bpp)
            for (const ref::Masks& masks : ref::kMaskSets) {
                if (bpp != 2 && &masks != &ref::kMaskSets[0]) continue;
                for (int opacity : {0, 1, 128, 255, 256})
                    for (int repeat = 0; repeat < 4; ++repeat) {
                        WeightRun run = MakeWeightRun(bpp, rng);
                        // Starts from the old result so that padding and the fourth byte of 4-byte
                        // pixels are expected to stay unchanged.
                        Image want = run.res;
                        for (int y = 0; y < run.src.height; ++y)
                            for (int x = 0; x < run.src.width; ++x) {
                                // Opacity scales the table entry and the product is rounded down.
                                // At opacity 255 an entry of 255 gives 254, so the full-weight
                                // shortcut applies only at 256.
                                const i64 w = FloorDiv(run.table[*run.srcA.At(x, y)] * opacity, 256);
                                ExpectWeighted(row, bpp, masks, run.src.At(x, y), run.dst.At(x, y), w, want.At(x, y));
                            }
                        SBlendContext c = MakeWeightContext(run, bpp, opacity, masks);
                        g_WeightTableKernels[row][bpp](&c, run.table);
                        SCOPED_TRACE("row " + std::to_string(row) + " bpp " + std::to_string(bpp) + " opacity " +
                                     std::to_string(opacity));
                        ASSERT_EQ(ref::FirstDifference(run.res.bytes, want.bytes), "");
                    }
            }
    // Sizes 0 and 1 have null entries here, unlike the fill table with its null kernels, so a
    // caller must not call through them. Sizes 3 and 4 share one kernel, which has to take the
    // pixel step from the context.
    for (const auto& row : g_WeightTableKernels) {
        EXPECT_EQ(row[0], nullptr);
        EXPECT_EQ(row[1], nullptr);
        EXPECT_EQ(row[3], row[4]);
    }
}

struct WeightCase {
    const char* what;
    int row, bpp;
    BYTE weight;  // every table entry
    int opacity;
    BYTE s[4], d[4], want[4];
};

TEST(WeightTableKernels, HandWorkedValues) {
    // The half-weight rows show the rounding: 0 + 255 * 128 / 256 is 127.5, rounded down to 127.
    // Opacity 129 on an entry of 255 gives 128.49, so the weight is again 128.
    const WeightCase cases[] = {
        {"full weight crossfade gives the source", 0, 3, 255, 256, {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 2, 3, 7}},
        {"full weight crossfade, 2 bytes, whole source pixel", 0, 2, 255, 256, {0x34, 0x92}, {9, 9}, {0x34, 0x92}},
        {"zero weight crossfade gives the destination", 0, 4, 0, 256, {1, 2, 3, 4}, {9, 8, 7, 6}, {9, 8, 7, 7}},
        {"zero weight add gives the destination", 1, 3, 0, 256, {200, 2, 3}, {9, 8, 7}, {9, 8, 7}},
        {"zero weight multiply gives the destination", 2, 3, 0, 256, {200, 2, 3}, {9, 8, 7}, {9, 8, 7}},
        {"zero weight screen gives the destination", 3, 3, 0, 256, {200, 2, 3}, {9, 8, 7}, {9, 8, 7}},
        {"zero weight 2-byte add within the masks", 1, 2, 0, 256, {0xFF, 0xFF}, {0x34, 0x12}, {0x34, 0x12}},
        {"half weight crossfade of black over white", 0, 3, 128, 256, {0, 0, 0}, {255, 255, 255}, {127, 127, 127}},
        {"half weight from half opacity", 0, 3, 255, 129, {0, 0, 0}, {255, 255, 255}, {127, 127, 127}},
        {"add saturates", 1, 3, 255, 256, {255, 255, 255}, {10, 10, 10}, {255, 255, 255}},
    };
    for (const WeightCase& k : cases) {
        SCOPED_TRACE(k.what);
        BYTE s[4], d[4], r[4] = {7, 7, 7, 7}, alpha = 200, table[256];
        std::memcpy(s, k.s, 4);
        std::memcpy(d, k.d, 4);
        // Every entry gets the same weight, so the alpha of 200 above has no effect on the result.
        std::memset(table, k.weight, sizeof table);
        SBlendContext c{};
        c.width = c.height = 1;
        c.bytesPerPixel = k.bpp;
        c.source = s;
        c.sourceAlpha = &alpha;
        c.destination = d;
        c.result = r;
        c.opacity = k.opacity;
        c.masks[0] = 0xF800;
        c.masks[1] = 0x07E0;
        c.masks[2] = 0x001F;
        g_WeightTableKernels[k.row][k.bpp](&c, table);
        // At least three bytes are checked. For 2-byte pixels the third must still be the initial
        // 7, and for 4-byte pixels the fourth must be too; with 3 bytes the fourth is not
        // compared.
        for (int i = 0; i < std::max(k.bpp, 3); ++i) EXPECT_EQ(r[i], k.bpp == 2 && i >= 2 ? 7 : k.want[i]) << i;
    }
}

}  // namespace
