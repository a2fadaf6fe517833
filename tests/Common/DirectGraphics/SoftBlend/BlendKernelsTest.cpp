/*
 * Checks the plain and MMX tables of blend kernels, indexed by mode and bytes per pixel, which
 * combine a source and a destination image into a result with optional alpha planes. The table
 * tests build random images, work out each expected pixel with reference arithmetic, run the
 * kernel through a context pointing at the same images, and compare both pixels and result alpha.
 * Expectations have to be complete before the kernel runs, since it overwrites the result in
 * place. Separate single-pixel cases hold values worked out by hand, so an error in the reference
 * cannot hide an equal one in the kernels.
 */
#include "Common/DirectGraphics/SoftBlend/BlendKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BlendReference.h"

namespace {

using ref::Image;

// Says which alpha planes the context receives; an absent one is passed as a null pointer.
struct Planes {
    bool source, destination, result;
};
// The sets include a destination plane without a result plane and the reverse, because destination
// alpha takes part only when both are present.
const Planes kPlaneSets[] = {{false, false, false}, {true, false, false}, {true, true, true},
                             {true, true, false},   {true, false, true},  {false, true, true}};
// 256 is full strength and 255 is not: the neighbours 254, 255 and 256 can take different paths
// through a kernel, as the 2-byte multiply cases below show.
const int kOpacities[] = {0, 1, 100, 128, 254, 255, 256};

// What a context kernel of the tables does to one pixel, from the reference arithmetic.
void ExpectPixel(bool mmx, int mode, int bpp, const Planes& pl, int opacity, const ref::Masks& masks, const BYTE* s,
                 int as, const BYTE* d, int ad, BYTE* r, BYTE* ra) {
    // Apart from copy mode 5, pixels of 0 or 1 byte are left alone, and so is their result alpha.
    if (bpp == 0 || (bpp == 1 && mode != 5)) return;
    if (mode == 5 || (ref::IsNormalRow(mode) && !pl.source && opacity == 256)) {
        // All bytes of the pixel are copied here, byte 3 included, unlike the affine copy, which
        // stops after three.
        std::memcpy(r, s, bpp);
        // Alpha is copied only when there is a plane to read and one to write. In practice this
        // concerns mode 5, since the normal shortcut requires that there is no source plane.
        if (pl.source && pl.result) *ra = static_cast<BYTE>(as);
        return;
    }
    // Destination alpha without a result plane has no effect on the variant, so such a call blends
    // as if the destination were opaque.
    const ref::Variant v = ref::ChooseVariant(pl.source, pl.destination && pl.result, opacity);
    if (mmx && bpp >= 3 && (mode == 0 || mode == 1 || mode == 4)) {
        ref::Mmx(mode, bpp, v, s, as, d, ad, opacity, r, ra);
        return;
    }
    // Modes that share the normal row are worked out as mode 0, and mode 11 at 2 bytes as mode 17,
    // matching the entries the tables share.
    const int effective = ref::IsNormalRow(mode) ? 0 : (mode == 11 && bpp == 2) ? 17 : mode;
    ref::Plain(effective, bpp, v, masks, s, as, d, ad, opacity, r, ra);
}

// Owns the six buffers of one kernel call. All three alpha images exist even when the context
// leaves them out, so stray writes to them can be found.
struct Run {
    Image src, srcA, dst, dstA, res, resA;
};

SBlendContext MakeContext(Run& run, int bpp, const Planes& pl, int opacity, const ref::Masks& masks) {
    SBlendContext c{};
    c.width = run.src.width;
    c.height = run.src.height;
    c.bytesPerPixel = bpp;
    c.source = run.src.bytes.data();
    c.sourcePitch = run.src.pitch;
    c.sourceAlpha = pl.source ? run.srcA.bytes.data() : nullptr;
    c.sourceAlphaPitch = run.srcA.pitch;
    c.destination = run.dst.bytes.data();
    c.destinationPitch = run.dst.pitch;
    c.destinationAlpha = pl.destination ? run.dstA.bytes.data() : nullptr;
    c.destinationAlphaPitch = run.dstA.pitch;
    c.result = run.res.bytes.data();
    c.resultPitch = run.res.pitch;
    c.resultAlpha = pl.result ? run.resA.bytes.data() : nullptr;
    // Pitches are filled in for absent planes too; the null pointer alone marks a plane as
    // missing.
    c.resultAlphaPitch = run.resA.pitch;
    c.opacity = opacity;
    // A conspicuous value that the reference knows nothing about, so a kernel letting it influence
    // the pixels would fail the comparison.
    c.reserved = 0xDEADBEEF;
    std::memcpy(c.masks, masks.m, sizeof c.masks);
    return c;
}

Run MakeRun(int bpp, std::mt19937& rng) {
    // The size is at least 1 so that the 0-byte kernels also get real buffers, whose content they
    // must leave unchanged.
    const int w = 6, h = 3, size = std::max(bpp, 1);
    Run run{Image(w, h, size, 3, rng), Image(w, h, 1, 2, rng), Image(w, h, size, 1, rng),
            Image(w, h, 1, 5, rng),    Image(w, h, size, 4, rng), Image(w, h, 1, 3, rng)};
    // Extremes the formulas treat apart: opaque and clear alpha, white and black channels.
    *run.srcA.At(0, 0) = 255;
    *run.srcA.At(1, 0) = 0;
    *run.dstA.At(1, 0) = 0;
    *run.dstA.At(2, 0) = 0;
    // Row 1 gets a white source at column 2, a white destination at 3, a black source at 4 and a
    // black destination at 5. Each meets random values on the other side, which exercises the ends
    // of the channel range. Row 0 has both alphas clear at column 1 and a clear destination alpha
    // at column 2.
    std::memset(run.src.At(2, 1), 0xFF, size);
    std::memset(run.dst.At(3, 1), 0xFF, size);
    std::memset(run.src.At(4, 1), 0x00, size);
    std::memset(run.dst.At(5, 1), 0x00, size);
    return run;
}

// Runs each mode, pixel size, plane set and opacity of one table. With resultIsDestination the
// kernel reads the destination from the very memory it writes.
void CheckTable(bool mmx, bool resultIsDestination) {
    const auto& table = mmx ? g_BlendKernelsMmx : g_BlendKernels;
    std::mt19937 rng(mmx ? 11 : 7);
    for (int mode = 0; mode < 21; ++mode)
        for (int bpp = 0; bpp <= 4; ++bpp)
            for (const ref::Masks& masks : ref::kMaskSets) {
                if (bpp != 2 && &masks != &ref::kMaskSets[0]) continue;
                for (const Planes& pl : kPlaneSets)
                    for (int opacity : kOpacities) {
                        // The images are built anew for each combination, because the previous
                        // kernel call has changed the result.
                        Run run = MakeRun(bpp, rng);
                        if (resultIsDestination) {
                            // The result starts with the destination's pixels, while run.dst stays
                            // behind as an untouched copy for the reference to read.
                            run.res = run.dst;
                            run.resA = run.dstA;
                        }
                        // Taken after the copies above, so pixels that the kernel must not write
                        // are expected to keep the right starting value in either arrangement.
                        Image wantRes = run.res, wantResA = run.resA;
                        for (int y = 0; y < run.src.height; ++y)
                            for (int x = 0; x < run.src.width; ++x)
                                ExpectPixel(mmx, mode, bpp, pl, opacity, masks, run.src.At(x, y), *run.srcA.At(x, y),
                                            run.dst.At(x, y), *run.dstA.At(x, y), wantRes.At(x, y), wantResA.At(x, y));
                        SBlendContext c = MakeContext(run, bpp, pl, opacity, masks);
                        if (resultIsDestination) {
                            c.destination = c.result;
                            c.destinationPitch = c.resultPitch;
                            // Destination alpha moves along only if the plane set has one;
                            // otherwise the pointer must remain null to keep the variant. The
                            // pitches move too, since the result images may be laid out
                            // differently.
                            if (pl.destination) c.destinationAlpha = c.resultAlpha;
                            c.destinationAlphaPitch = c.resultAlphaPitch;
                        }
                        table[mode][bpp](&c);
                        SCOPED_TRACE("mode " + std::to_string(mode) + " bpp " + std::to_string(bpp) + " planes " +
                                     std::to_string(pl.source) + std::to_string(pl.destination) +
                                     std::to_string(pl.result) + " opacity " + std::to_string(opacity) + " mask " +
                                     std::to_string(masks.m[0]));
                        ASSERT_EQ(ref::FirstDifference(run.res.bytes, wantRes.bytes), "") << "pixels";
                        // Compared even when no result plane was passed, in which case the buffer
                        // must not have changed.
                        ASSERT_EQ(ref::FirstDifference(run.resA.bytes, wantResA.bytes), "") << "result alpha";
                    }
            }
}

TEST(BlendKernelTables, PlainKernelsMatchTheReferenceForEveryModeSizeAndVariant) { CheckTable(false, false); }
TEST(BlendKernelTables, MmxKernelsMatchTheReferenceForEveryModeSizeAndVariant) { CheckTable(true, false); }
// Aliasing is allowed for both tables, so a kernel must finish reading a destination pixel and its
// alpha before storing over them.
TEST(BlendKernelTables, ResultMayBeTheDestination) {
    CheckTable(false, true);
    CheckTable(true, true);
}

TEST(BlendKernelTables, RowsSharedAsTheTablesSay) {
    for (const auto* table : {&g_BlendKernels, &g_BlendKernelsMmx}) {
        for (int mode : {10, 12, 13, 14, 15, 20}) EXPECT_EQ((*table)[mode], g_BlendKernels[0]) << mode;
        for (int mode = 0; mode < 21; ++mode) {
            EXPECT_EQ((*table)[mode][0], &NullBlendKernel);
            if (mode != 5) {
                EXPECT_EQ((*table)[mode][1], &NullBlendKernel);
            }
        }
        // One copy function serves pixel sizes 1 to 4, so it depends on bytesPerPixel in the
        // context and not on its place in the table.
        for (int bpp = 1; bpp <= 4; ++bpp) EXPECT_EQ((*table)[5][bpp], &CopyBlendKernel);
        EXPECT_EQ((*table)[11][2], (*table)[17][2]);
    }
    // The plain normal kernel is shared by 3 and 4 bytes and has to step by the context's pixel
    // size, while the MMX table has a separate kernel for each.
    EXPECT_EQ(g_BlendKernels[0][3], g_BlendKernels[0][4]);
    EXPECT_NE(g_BlendKernelsMmx[0][3], g_BlendKernelsMmx[0][4]);
    // Together with the shared rows and the copy row, this leaves modes 0, 1 and 4 as the ones
    // where the MMX table may differ.
    for (int mode : {2, 3, 6, 7, 8, 9, 11, 16, 17, 18, 19})
        EXPECT_EQ(g_BlendKernelsMmx[mode], g_BlendKernels[mode]) << mode;
}

// Single pixels with values worked out by hand.
struct PixelCase {
    const char* what;
    bool mmx;
    int mode, bpp, opacity;
    Planes planes;
    // Pixels are given as bytes in memory order, so a 2-byte pixel has its low byte first: {0x34,
    // 0x92} is 0x9234.
    BYTE s[4], d[4], as, ad;
    // Starting content of the result and its alpha. Values such as 7 and 99 reveal whether the
    // kernel wrote at all.
    BYTE r0[4], ra0;
    // Only the first bpp bytes are compared, and wantAlpha counts only when the case has a result
    // plane.
    BYTE want[4], wantAlpha;
    ref::Masks masks;
};

// Red, green and blue masks in that order. The 555 set leaves bit 15 outside the channels, which
// the whole-pixel copies keep and the 2-byte add clears.
const ref::Masks k555{{0x7C00, 0x03E0, 0x001F}};
const ref::Masks k565{{0xF800, 0x07E0, 0x001F}};
const Planes kNone{false, false, false}, kSrc{true, false, false}, kAll{true, true, true};

// Mixing shifts by 8, so alpha 255 is not quite full: 255 * 255 >> 8 = 254. Add saturates before
// it mixes: 200 + 100 becomes 255, and 100 + (155 * 255 >> 8) = 254. Screen of 128 with 128 is 255
// - (127 * 127 >> 8) = 192. Plain signed add at half opacity saturates to 255 first and then gives
// 200 + (55 * 128 >> 8) = 227, whereas the MMX kernels yield 255 for the same input.
const PixelCase kPixelCases[] = {
    {"normal at full strength copies all four bytes", false, 0, 4, 256, kNone, {1, 2, 3, 4}, {9, 9, 9, 9}, 0, 0,
     {7, 7, 7, 7}, 0, {1, 2, 3, 4}, 0, k565},
    {"normal at opacity 0 gives the destination, byte 3 kept", false, 0, 4, 0, kNone, {1, 2, 3, 4}, {9, 9, 9, 9}, 0, 0,
     {7, 7, 7, 7}, 0, {9, 9, 9, 7}, 0, k565},
    {"2-byte normal, source alpha 255, stores the source whole", false, 0, 2, 256, kSrc, {0xFF, 0xFF}, {0, 0}, 255, 0,
     {0, 0}, 0, {0xFF, 0xFF}, 0, k555},
    {"3-byte normal, source alpha 255, mixes with 255", false, 0, 3, 256, kSrc, {255, 255, 255}, {0, 0, 0}, 255, 0,
     {7, 7, 7}, 0, {254, 254, 254}, 0, k565},
    {"alpha over alpha, both clear: alpha 0, pixel kept", false, 0, 3, 256, kAll, {50, 60, 70}, {1, 2, 3}, 0, 0,
     {7, 7, 7}, 99, {7, 7, 7}, 0, k565},
    {"alpha over alpha, clear destination: source colour", false, 0, 3, 256, kAll, {10, 20, 30}, {200, 100, 0}, 200, 0,
     {7, 7, 7}, 99, {10, 20, 30}, 200, k565},
    {"2-byte alpha over alpha, clear destination: whole source", false, 0, 2, 256, kAll, {0x34, 0x92}, {0x11, 0x22},
     200, 0, {7, 7}, 99, {0x34, 0x92}, 200, k555},
    {"add leaves the result alpha plane", false, 1, 3, 256, kAll, {100, 200, 0}, {100, 100, 5}, 255, 3, {7, 7, 7}, 77,
     {199, 254, 5}, 77, k565},
    {"2-byte multiply at opacity 255: pure product", false, 2, 2, 255, kNone, {0, 0}, {0xFF, 0xFF}, 0, 0, {7, 7}, 0,
     {0, 0}, 0, k565},
    {"2-byte multiply at opacity 254 mixes", false, 2, 2, 254, kNone, {0, 0}, {0xFF, 0xFF}, 0, 0, {7, 7}, 0,
     {0x20, 0x08}, 0, k565},
    {"screen at opacity 0 gives the destination", false, 3, 3, 0, kNone, {128, 0, 255}, {128, 255, 0}, 0, 0,
     {7, 7, 7}, 0, {128, 255, 0}, 0, k565},
    {"screen at full strength", false, 3, 3, 256, kNone, {128, 0, 255}, {128, 255, 0}, 0, 0, {7, 7, 7}, 0,
     {192, 255, 255}, 0, k565},
    {"signed add of 127 leaves the destination", false, 4, 3, 256, kNone, {127, 127, 127}, {0, 100, 255}, 0, 0,
     {7, 7, 7}, 0, {0, 100, 255}, 0, k565},
    {"signed add saturates", false, 4, 3, 256, kNone, {255, 255, 255}, {200, 200, 200}, 0, 0, {7, 7, 7}, 0,
     {255, 255, 255}, 0, k565},
    {"signed add at half opacity, plain", false, 4, 3, 128, kNone, {255, 255, 255}, {200, 200, 200}, 0, 0, {7, 7, 7},
     0, {227, 227, 227}, 0, k565},
    {"signed add at half opacity, mmx 3 bytes", true, 4, 3, 128, kNone, {255, 255, 255}, {200, 200, 200}, 0, 0,
     {7, 7, 7}, 0, {255, 255, 255}, 0, k565},
    {"signed add at half opacity, mmx 4 bytes", true, 4, 4, 128, kNone, {255, 255, 255, 255}, {200, 200, 200, 200}, 0,
     0, {7, 7, 7, 7}, 0, {255, 255, 255, 255}, 0, k565},
    // Blue channel of 5 bits: 15 lowers the destination by one, 16 raises it by one.
    {"2-byte signed add of 15", false, 4, 2, 256, kNone, {0x0F, 0x00}, {0x0A, 0x00}, 0, 0, {7, 7}, 0, {0x09, 0x00}, 0,
     k565},
    {"2-byte signed add of 16", false, 4, 2, 256, kNone, {0x10, 0x00}, {0x0A, 0x00}, 0, 0, {7, 7}, 0, {0x0B, 0x00}, 0,
     k565},
    {"exclusion", false, 19, 3, 256, kNone, {0, 255, 255}, {0, 0, 255}, 0, 0, {7, 7, 7}, 0, {1, 254, 1}, 0, k565},
    {"vivid light of white", false, 11, 3, 256, kNone, {255, 255, 255}, {0, 100, 255}, 0, 0, {7, 7, 7}, 0,
     {255, 255, 255}, 0, k565},
    {"vivid light of black", false, 11, 3, 256, kNone, {0, 0, 0}, {0, 100, 255}, 0, 0, {7, 7, 7}, 0, {0, 0, 0}, 0,
     k565},
    {"2-byte vivid light is lighten", false, 11, 2, 256, kNone, {0x1F, 0x00}, {0x00, 0xF8}, 0, 0, {7, 7}, 0,
     {0x1F, 0xF8}, 0, k565},
    {"dissolve at half opacity adds half the source", false, 6, 3, 128, kNone, {200, 100, 255}, {100, 250, 0}, 0, 0,
     {7, 7, 7}, 0, {200, 255, 127}, 0, k565},
    {"pin light blends as normal", false, 13, 3, 128, kNone, {200, 0, 0}, {0, 200, 0}, 0, 0, {7, 7, 7}, 0,
     {100, 100, 0}, 0, k565},
    {"copy ignores opacity and destination", false, 5, 3, 0, kSrc, {1, 2, 3}, {9, 9, 9}, 10, 0, {7, 7, 7}, 0,
     {1, 2, 3}, 0, k565},
    {"1-byte pixels: normal writes nothing", false, 0, 1, 256, kNone, {1}, {9}, 0, 0, {7}, 0, {7}, 0, k565},
    {"1-byte pixels: copy copies", false, 5, 1, 256, kNone, {1}, {9}, 0, 0, {7}, 0, {1}, 0, k565},
    {"2-byte add clears bits outside the masks", false, 1, 2, 256, kNone, {0x00, 0x80}, {0x01, 0x80}, 0, 0, {7, 7}, 0,
     {0x01, 0x00}, 0, k555},
};

TEST(BlendKernelPixels, HandWorkedValues) {
    for (const PixelCase& k : kPixelCases) {
        SCOPED_TRACE(k.what);
        // Working copies, because the table is const while the kernel writes the result and
        // possibly its alpha.
        BYTE s[4], d[4], r[4], sa = k.as, da = k.ad, ra = k.ra0;
        std::memcpy(s, k.s, 4);
        std::memcpy(d, k.d, 4);
        std::memcpy(r, k.r0, 4);
        // Pitches stay 0, which is enough for a single row of a single pixel.
        SBlendContext c{};
        c.width = c.height = 1;
        c.bytesPerPixel = k.bpp;
        c.source = s;
        c.sourceAlpha = k.planes.source ? &sa : nullptr;
        c.destination = d;
        c.destinationAlpha = k.planes.destination ? &da : nullptr;
        c.result = r;
        c.resultAlpha = k.planes.result ? &ra : nullptr;
        c.opacity = k.opacity;
        std::memcpy(c.masks, k.masks.m, sizeof c.masks);
        (k.mmx ? g_BlendKernelsMmx : g_BlendKernels)[k.mode][k.bpp](&c);
        for (int i = 0; i < std::max(k.bpp, 1); ++i) EXPECT_EQ(r[i], k.want[i]) << "byte " << i;
        if (k.planes.result) {
            EXPECT_EQ(ra, k.wantAlpha);
        }
    }
}

// Opacity is left at 0 and the destination is the result itself, and neither may affect a copy.
// The alpha bytes 10 and 20 must arrive one per pixel, not one per colour byte.
TEST(BlendKernelPixels, CopyCopiesAlphaOnlyIntoAResultPlane) {
    BYTE s[6] = {1, 2, 3, 4, 5, 6}, r[6] = {}, sa[2] = {10, 20}, ra[2] = {};
    SBlendContext c{};
    c.width = 2;
    c.height = 1;
    c.bytesPerPixel = 3;
    c.source = s;
    c.sourceAlpha = sa;
    c.destination = r;
    c.result = r;
    c.resultAlpha = ra;
    CopyBlendKernel(&c);
    EXPECT_EQ(std::memcmp(r, s, 6), 0);
    EXPECT_EQ(ra[0], 10);
    EXPECT_EQ(ra[1], 20);
    c.height = 0;  // tested before each row
    // Cleared first, so that a row copied in spite of the zero height would put s[0], a 1, back.
    // The affine walks differ: they visit a pixel even when the rectangle is empty.
    r[0] = 0;
    CopyBlendKernel(&c);
    EXPECT_EQ(r[0], 0);
}

TEST(BlendKernelPixels, NegativePitchWalksUpwards) {
    // Two rows stored bottom-up: row 0 is the second stored row.
    BYTE src[6] = {1, 1, 1, 2, 2, 2}, dst[6] = {}, res[6] = {};
    SBlendContext c{};
    c.width = 1;
    c.height = 2;
    c.bytesPerPixel = 3;
    // With a negative pitch the pointer must name the first row to be processed, here the last one
    // in memory. The source steps back by 3 bytes per row while destination and result step
    // forward.
    c.source = src + 3;
    c.sourcePitch = -3;
    c.destination = dst;
    c.destinationPitch = 3;
    c.result = res;
    c.resultPitch = 3;
    c.opacity = 256;
    g_BlendKernels[1][3](&c);  // add to zero: a copy
    // Row 0 comes from the second stored source row, so the twos appear first. A kernel that
    // treated the pitch as unsigned or took its absolute value would not produce this order.
    const BYTE want[6] = {2, 2, 2, 1, 1, 1};
    EXPECT_EQ(std::memcmp(res, want, 6), 0);
}

}  // namespace
