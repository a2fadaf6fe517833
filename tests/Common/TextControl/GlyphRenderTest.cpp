/*
 * Compares RenderGlyph with glyphs fetched straight from GDI, and LightenGlyph with a plain
 * two-step reference. Gdi fetches the raw coverage levels and Render the finished pixels, both
 * through the DC of one FontDc, so that they see the same font. The tests then put the raw levels
 * through the Lighten table themselves and expect equal pixels. Metrics have to be asked for first
 * each time, because the buffer size and the pitch follow from the black box.
 */
#include "Common/TextControl/GlyphRender.h"

#include <gtest/gtest.h>

#include <vector>

#include "Lib/app/TraceLog.h"

namespace {

// Each FIXED is {fraction, whole part}, so only whole factors can be given. Mat(2, 0, 0, 2)
// doubles the glyph and Mat(0, -1, 1, 0) turns it by a quarter.
constexpr MAT2 Mat(int a, int b, int c, int d) {
    return MAT2{{0, static_cast<short>(a)}, {0, static_cast<short>(b)}, {0, static_cast<short>(c)}, {0, static_cast<short>(d)}};
}

// The initialisers run in the order of declaration, so dc and font must stay above old, which uses
// both. The destructor puts the old font back first, because a font should not be deleted while it
// is selected.
struct FontDc {
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontA(24, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "ＭＳ 明朝");
    HGDIOBJ old = SelectObject(dc, font);
    ~FontDc() {
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
    }
};

struct Raw {
    GLYPHMETRICS gm{};
    std::vector<BYTE> bits;
    UINT pitch = 0;
};

// Asks twice: the first call, without a buffer, returns the size and fills the metrics. A blank
// glyph has size 0, so bits stays empty while gm still holds its increments.
Raw Gdi(HDC dc, UINT code, UINT format, const MAT2& m) {
    Raw r;
    const DWORD size = GetGlyphOutlineA(dc, code, format, &r.gm, 0, nullptr, &m);
    r.bits.resize(size);
    if (size) GetGlyphOutlineA(dc, code, format, &r.gm, size, r.bits.data(), &m);
    // GDI pads rows to four bytes. At one bit a pixel a width of 33 takes 8 bytes; at one byte a
    // pixel a width of 22 takes 24.
    r.pitch = format == GGO_BITMAP ? ((r.gm.gmBlackBoxX + 31) / 32) * 4 : (r.gm.gmBlackBoxX + 3) & ~3u;
    return r;
}

struct Out {
    GLYPHMETRICS gm{};
    std::vector<std::uint8_t> pixels;
    std::uint32_t pitch = 0;
};

// Calls RenderGlyph once for the metrics alone and once for the pixels alone, so both optional
// outputs are also exercised as null.
Out Render(HDC dc, std::uint32_t code, std::uint32_t quality, std::uint32_t flags = 0) {
    Out o;
    EXPECT_TRUE(RenderGlyph(nullptr, 0, nullptr, dc, code, quality, flags, &o.gm));
    o.pitch = (o.gm.gmBlackBoxX + 3) & ~3u;
    // The filler 0xEE shows which bytes were never written; the quality 0 test looks for it in the
    // row padding.
    o.pixels.assign(static_cast<size_t>(o.pitch) * o.gm.gmBlackBoxY, 0xEE);
    if (!o.pixels.empty()) {
        EXPECT_TRUE(RenderGlyph(o.pixels.data(), o.pitch, nullptr, dc, code, quality, flags, nullptr));
    }
    return o;
}

TEST(GlyphRender, LightenTableHasTheTellingEntries) {
    // Neighbouring entries such as 127 and 128 are listed so that a table shifted by one is
    // noticed. 211 is the first index that reaches 255.
    struct Case { int index, value; } cases[] = {{0, 0}, {1, 17}, {2, 24}, {16, 70}, {64, 140}, {127, 197},
                                                 {128, 198}, {210, 254}, {211, 255}, {254, 255}, {255, 255}};
    for (const Case& c : cases) EXPECT_EQ(Lighten[c.index], c.value) << c.index;
}

// The averaging as it was done first, in place (pitch unchanged): 2 x 2 averages; an odd last column,
// row or corner takes the lone pixels halved (the corner quartered).
void DownsampleInPlace(std::uint8_t* buffer, std::uint32_t width, std::uint32_t height, std::uint32_t pitch) {
    const std::uint32_t w2 = width / 2, h2 = height / 2;
    auto at = [&](std::uint32_t x, std::uint32_t y) -> std::uint8_t& { return buffer[y * pitch + x]; };
    // Halving in place works because each write at (x, y) lies at or before its sources from (2x,
    // 2y) on. Ascending order thus never overwrites a pixel that is still to be read.
    for (std::uint32_t y = 0; y < h2; ++y)
        for (std::uint32_t x = 0; x < w2; ++x)
            at(x, y) = static_cast<std::uint8_t>(
                (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >> 2);
    // For width 7 this fills column 3 from column 6, reading rows 0, 2, 4 and so on. The pixel in
    // row 2y + 1 does not count: a level of 64 at row 2y gives 32 whatever lies below it.
    if (width & 1)
        for (std::uint32_t y = 0; y < h2; ++y) at(w2, y) = static_cast<std::uint8_t>(at(width - 1, 2 * y) >> 1);
    if (height & 1)
        for (std::uint32_t x = 0; x < w2; ++x) at(x, h2) = static_cast<std::uint8_t>(at(2 * x, height - 1) >> 1);
    if ((width & 1) && (height & 1)) at(w2, h2) = static_cast<std::uint8_t>(at(width - 1, height - 1) >> 2);
}

// The one pass against the average then the curve pixel by pixel: every shift, halved or not, sizes
// of 1 and odd, any byte (levels past the shift's range too), clips, nothing written outside them.
TEST(GlyphRender, LightenGlyphEqualsTheAverageThenTheCurve) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    unsigned seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
    const std::uint32_t sizes[][2] = {{1, 1}, {1, 6}, {7, 1}, {2, 2}, {3, 3}, {52, 52}, {53, 51}, {25, 31}, {64, 9}};
    for (const auto& size : sizes)
        for (int shift : {2, 4, 6})
            for (bool halve : {false, true}) {
                const std::uint32_t w = size[0], h = size[1], levelPitch = (w + 3) & ~3u;
                std::vector<std::uint8_t> levels(levelPitch * h);
                // A second draw decides whether the value stays a full byte or is cut to the
                // shift's bits, which is 0 to 63 for shift 6.
                for (auto& v : levels) v = static_cast<std::uint8_t>(next() >> (next() & 1 ? 0 : 8 - shift));
                std::vector<std::uint8_t> expect = levels;
                // The output pitch is deliberately unlike levelPitch: width 7 halved gives ow 4
                // and pitch 9, against 8 for the levels. Mixing up the two pitches would show at
                // once.
                const std::uint32_t ow = halve ? (w + 1) / 2 : w, oh = halve ? (h + 1) / 2 : h, pitch = ow + 5;
                if (halve) DownsampleInPlace(expect.data(), w, h, levelPitch);
                // The whole box, the right half of the last row, and the last column down to just
                // past the middle. None is empty even for a 1 x 1 glyph.
                const RECT clips[] = {{0, 0, static_cast<LONG>(ow), static_cast<LONG>(oh)},
                                      {static_cast<LONG>(ow / 2), static_cast<LONG>(oh - 1), static_cast<LONG>(ow),
                                       static_cast<LONG>(oh)},
                                      {static_cast<LONG>(ow - 1), 0, static_cast<LONG>(ow), static_cast<LONG>(oh / 2 + 1)}};
                for (const RECT& r : clips) {
                    // One spare row below and five spare columns to the right, filled with 0x5A,
                    // catch writes beyond the box.
                    std::vector<std::uint8_t> out(pitch * (oh + 1), 0x5A);
                    LightenGlyph(levels.data(), levelPitch, w, h, halve, shift, r, out.data(), pitch);
                    for (std::uint32_t y = 0; y <= oh; ++y)
                        for (std::uint32_t x = 0; x < pitch; ++x) {
                            const bool inside = static_cast<LONG>(x) >= r.left && static_cast<LONG>(x) < r.right &&
                                                static_cast<LONG>(y) >= r.top && static_cast<LONG>(y) < r.bottom;
                            // The reference keeps levelPitch after halving, since it was halved in
                            // place. Level 32 at shift 6 gives 8160 >> 6 = 127, which the curve
                            // turns into 197. Levels past the range wrap through the mask: 200 at
                            // shift 2 gives 12750, and its low byte 206 is the index.
                            const int want = inside ? Lighten[(expect[y * levelPitch + x] * 255u) >> shift & 0xFF] : 0x5A;
                            ASSERT_EQ(out[y * pitch + x], want) << w << "x" << h << " shift " << shift << " halve "
                                                                << halve << " at " << x << "," << y;
                        }
                }
            }
}

// Direct qualities map GDI's levels through the curve pixel by pixel.
TEST(GlyphRender, DirectQualitiesMapLevelsThroughLighten) {
    FontDc f;
    // GDI's grey formats count from 0 to 4, 16 and 64 inclusive. The shift is the power of two of
    // that top level, so a fully covered pixel scales to exactly 255.
    struct Case { std::uint32_t quality; UINT format; int shift; } cases[] = {
        {1, GGO_GRAY2_BITMAP, 2}, {2, GGO_GRAY4_BITMAP, 4}, {3, GGO_GRAY8_BITMAP, 6}};
    for (const Case& c : cases) {
        for (std::uint32_t code : {0x8E9Au, 0x81A1u}) {  // 字, ■ (whose inside is level 64: 255)
            Raw raw = Gdi(f.dc, code, c.format, Mat(1, 0, 0, 1));
            Out out = Render(f.dc, code, c.quality);
            ASSERT_EQ(out.gm.gmBlackBoxX, raw.gm.gmBlackBoxX);
            ASSERT_EQ(out.gm.gmBlackBoxY, raw.gm.gmBlackBoxY);
            EXPECT_EQ(out.gm.gmCellIncX, raw.gm.gmCellIncX);
            bool full = false;
            for (UINT y = 0; y < raw.gm.gmBlackBoxY; ++y)
                for (UINT x = 0; x < raw.gm.gmBlackBoxX; ++x) {
                    const int level = raw.bits[y * raw.pitch + x];
                    ASSERT_EQ(out.pixels[y * out.pitch + x], Lighten[(level * 255) >> c.shift]);
                    full |= out.pixels[y * out.pitch + x] == 255;
                }
            // Only the solid square is sure to have fully covered pixels, so only there must the
            // top of the scale be reached.
            if (code == 0x81A1) {
                EXPECT_TRUE(full);
            }
        }
    }
    // Quality 0: set bits become 255, clear ones 0; the padding of the caller's rows is untouched.
    Raw raw = Gdi(f.dc, 0x8E9A, GGO_BITMAP, Mat(1, 0, 0, 1));
    Out out = Render(f.dc, 0x8E9A, 0);
    for (UINT y = 0; y < raw.gm.gmBlackBoxY; ++y) {
        for (UINT x = 0; x < raw.gm.gmBlackBoxX; ++x) {
            // The leftmost pixel is the highest bit of a byte: x = 10 is found in byte 1 under the
            // mask 0x20.
            const bool bit = raw.bits[y * raw.pitch + (x >> 3)] & (0x80 >> (x & 7));
            ASSERT_EQ(out.pixels[y * out.pitch + x], bit ? 255 : 0);
        }
        for (UINT x = raw.gm.gmBlackBoxX; x < out.pitch; ++x) ASSERT_EQ(out.pixels[y * out.pitch + x], 0xEE);
    }
}

// Quality 6 renders at twice the size and halves: the box rounds up, origins and increments shift.
TEST(GlyphRender, SupersampledQualityHalvesTheDoubleSizeGlyph) {
    FontDc f;
    // Counts the odd box sides met, so that the check after the loop can tell whether the edge
    // cases below were reached.
    int odd = 0;
    for (std::uint32_t code : {0x8E9Au, 0x82A0u, 0x8ABFu, 0x8354u, 0x4Au, 0x8141u}) {
        Raw raw = Gdi(f.dc, code, GGO_GRAY8_BITMAP, Mat(2, 0, 0, 2));
        const UINT w2 = raw.gm.gmBlackBoxX, h2 = raw.gm.gmBlackBoxY;
        Out out = Render(f.dc, code, 6);
        EXPECT_EQ(out.gm.gmBlackBoxX, (w2 + 1) / 2) << code;
        EXPECT_EQ(out.gm.gmBlackBoxY, (h2 + 1) / 2) << code;
        // The shift rounds down for negative origins too: -3 becomes -2, where a division by 2
        // would give -1.
        EXPECT_EQ(out.gm.gmptGlyphOrigin.x, raw.gm.gmptGlyphOrigin.x >> 1);
        EXPECT_EQ(out.gm.gmptGlyphOrigin.y, raw.gm.gmptGlyphOrigin.y >> 1);
        EXPECT_EQ(out.gm.gmCellIncX, raw.gm.gmCellIncX >> 1);
        odd += (w2 & 1) + (h2 & 1);
        auto in = [&](UINT x, UINT y) { return static_cast<int>(raw.bits[y * raw.pitch + x]); };
        for (UINT y = 0; y < out.gm.gmBlackBoxY; ++y)
            for (UINT x = 0; x < out.gm.gmBlackBoxX; ++x) {
                // True only for odd sizes: with w2 = 53 the last output column is 26, and its
                // right neighbour, column 53, does not exist.
                const bool lastCol = 2 * x + 1 == w2, lastRow = 2 * y + 1 == h2;
                int level;
                if (lastCol && lastRow) level = in(w2 - 1, h2 - 1) >> 2;
                else if (lastCol) level = in(w2 - 1, 2 * y) >> 1;
                else if (lastRow) level = in(2 * x, h2 - 1) >> 1;
                else level = (in(2 * x, 2 * y) + in(2 * x + 1, 2 * y) + in(2 * x, 2 * y + 1) + in(2 * x + 1, 2 * y + 1)) >> 2;
                // Halved edge levels go through the same curve: a lone pixel of level 64 in the
                // last column becomes 32, then index 127, then 197.
                ASSERT_EQ(out.pixels[y * out.pitch + x], Lighten[(level * 255) >> 6]) << code << " " << x << "," << y;
            }
    }
    // If a change of font made all the boxes even, the edge branches above would pass without
    // being tested, so that counts as a failure.
    EXPECT_GT(odd, 0) << "no glyph exercised the odd edges";
}

TEST(GlyphRender, SpaceClipVerticalAndTheHeartSign) {
    FontDc f;
    // A space: success, a 0 x 0 box, the increment kept, nothing written.
    std::uint8_t untouched[16];
    std::fill(std::begin(untouched), std::end(untouched), 0x55);
    GLYPHMETRICS gm{};
    EXPECT_TRUE(RenderGlyph(untouched, 4, nullptr, f.dc, 0x20, 6, 0, &gm));
    EXPECT_EQ(gm.gmBlackBoxX, 0u);
    EXPECT_EQ(gm.gmBlackBoxY, 0u);
    EXPECT_GT(gm.gmCellIncX, 0);
    for (std::uint8_t b : untouched) EXPECT_EQ(b, 0x55);
    // Neither a buffer nor metrics: nothing to do is a failure.
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    EXPECT_FALSE(RenderGlyph(nullptr, 0, nullptr, f.dc, 0x82A0, 3, 0, nullptr));
    EXPECT_FALSE(RenderGlyph(nullptr, 0, nullptr, nullptr, 0x82A0, 3, 0, &gm));
    SetTraceOutputHook(nullptr);

    // A clip writes only the part of the box inside it.
    Out full = Render(f.dc, 0x8E9A, 3);
    std::vector<std::uint8_t> clipped(full.pixels.size(), 0x77);
    const RECT clip{2, 3, 6, 5};
    // The clip is in pixels of the glyph box and excludes right and bottom, so columns 2 to 5 of
    // rows 3 and 4 are written. The buffer still stands for the whole box: the first pixel written
    // lies at row 3, column 2, not at the start of the buffer.
    ASSERT_TRUE(RenderGlyph(clipped.data(), full.pitch, &clip, f.dc, 0x8E9A, 3, 0, nullptr));
    for (UINT y = 0; y < full.gm.gmBlackBoxY; ++y)
        for (UINT x = 0; x < full.gm.gmBlackBoxX; ++x) {
            const bool inside = static_cast<LONG>(x) >= clip.left && static_cast<LONG>(x) < clip.right &&
                                static_cast<LONG>(y) >= clip.top && static_cast<LONG>(y) < clip.bottom;
            ASSERT_EQ(clipped[y * full.pitch + x], inside ? full.pixels[y * full.pitch + x] : 0x77);
        }

    // Vertical glyphs are asked with the quarter turn (doubled at the double size).
    Raw turned = Gdi(f.dc, 0x88EA, GGO_GRAY8_BITMAP, Mat(0, -1, 1, 0));
    Out vertical = Render(f.dc, 0x88EA, 3, kGlyphFlagVertical | 0x100);  // bits above bit 0 are ignored
    EXPECT_EQ(vertical.gm.gmBlackBoxX, turned.gm.gmBlackBoxX);
    EXPECT_EQ(vertical.gm.gmBlackBoxY, turned.gm.gmBlackBoxY);
    // A turned glyph moves the pen downwards, so the vertical increment is the one to compare
    // here.
    EXPECT_EQ(vertical.gm.gmCellIncY, turned.gm.gmCellIncY);
    Raw turned2 = Gdi(f.dc, 0x88EA, GGO_GRAY8_BITMAP, Mat(0, -2, 2, 0));
    Out vertical6 = Render(f.dc, 0x88EA, 6, kGlyphFlagVertical);
    EXPECT_EQ(vertical6.gm.gmBlackBoxY, (turned2.gm.gmBlackBoxY + 1) / 2);

    // 0x818F at the double size is drawn as U+2764; the direct qualities keep the font's own glyph.
    GLYPHMETRICS heart{}, own{};
    const MAT2 two = Mat(2, 0, 0, 2), one = Mat(1, 0, 0, 1);
    // The wide call is needed because 0x2764 is a UTF-16 code, while the other codes here are
    // double-byte ones. Without a buffer only the metrics come back, which is enough since just
    // the box widths are compared.
    GetGlyphOutlineW(f.dc, 0x2764, GGO_GRAY8_BITMAP, &heart, 0, nullptr, &two);
    GetGlyphOutlineA(f.dc, 0x818F, GGO_GRAY8_BITMAP, &own, 0, nullptr, &one);
    Out six = Render(f.dc, 0x818F, 6), three = Render(f.dc, 0x818F, 3);
    EXPECT_EQ(six.gm.gmBlackBoxX, (heart.gmBlackBoxX + 1) / 2);
    EXPECT_EQ(three.gm.gmBlackBoxX, own.gmBlackBoxX);
}

}  // namespace
