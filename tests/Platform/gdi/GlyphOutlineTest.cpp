#include <windows.h>

#include "Platform/gdi/GdiObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
constexpr MAT2 kTurn{{0, 0}, {0, -1}, {0, 1}, {0, 0}};  // the 90-degree matrix of vertical text

struct FontDc {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    FontDc(int height, const char* face, int weight = FW_NORMAL) {
        font = CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, face);
        old = SelectObject(dc, font);
    }
    ~FontDc() {
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
};

struct Glyph {
    DWORD size = 0;
    GLYPHMETRICS gm{};
    std::vector<BYTE> bits;
};

Glyph Get(HDC dc, UINT code, UINT format, const MAT2& m = kIdentity) {
    Glyph g;
    g.size = GetGlyphOutlineA(dc, code, format, &g.gm, 0, nullptr, &m);
    if (g.size != GDI_ERROR && g.size != 0) {
        g.bits.assign(g.size, 0xCD);
        EXPECT_EQ(GetGlyphOutlineA(dc, code, format, &g.gm, g.size, g.bits.data(), &m), g.size);
    }
    return g;
}

// The two rules from a GDI height to FreeType sizes, with IPAGothic's figures (folder README): the
// "ＭＳ" face's cell is its em square whatever the sign; asked by its own name, a positive height
// is the cell of the font's win metrics and a negative one the em square.
TEST(GdiGlyphs, HeightRulesGiveTheDocumentedFigures) {
    struct Case { const char* face; int height, tmHeight, ascent, descent, leading; } cases[] = {
        {"ＭＳ ゴシック", 16, 16, 14, 2, 0}, {"ＭＳ ゴシック", 24, 24, 21, 3, 0}, {"ＭＳ ゴシック", 26, 26, 23, 3, 0},
        {"ＭＳ ゴシック", -16, 16, 14, 2, 0}, {"ＭＳ ゴシック", -24, 24, 21, 3, 0}, {"ＭＳ ゴシック", -26, 26, 23, 3, 0},
        {"IPAGothic", 16, 16, 13, 3, 1}, {"IPAGothic", 24, 24, 20, 4, 2}, {"IPAGothic", 26, 26, 21, 5, 2},
        {"IPAGothic", -16, 17, 14, 3, 1}, {"IPAGothic", -24, 26, 21, 5, 2}, {"IPAGothic", -26, 28, 23, 5, 2},
    };
    for (const Case& c : cases) {
        FontDc f(c.height, c.face);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(f.dc, &tm));
        EXPECT_EQ(tm.tmHeight, c.tmHeight) << c.face << c.height;
        EXPECT_EQ(tm.tmAscent, c.ascent) << c.face << c.height;
        EXPECT_EQ(tm.tmDescent, c.descent) << c.face << c.height;
        EXPECT_EQ(tm.tmInternalLeading, c.leading) << c.face << c.height;
        // The em square is the height without the internal leading; a full-width glyph advances by it.
        Glyph a = Get(f.dc, 0x82A0, GGO_METRICS);  // あ
        EXPECT_EQ(a.gm.gmCellIncX, tm.tmHeight - tm.tmInternalLeading) << c.face << c.height;
        EXPECT_GT(tm.tmMaxCharWidth, 0);
        EXPECT_GT(tm.tmAveCharWidth, 0);
    }
}

TEST(GdiGlyphs, GreyRowsArePaddedToFourBytesWithTheFormatsLevels) {
    FontDc f(24, "ＭＳ ゴシック");
    struct Case { UINT format; int top; } cases[] = {{GGO_GRAY2_BITMAP, 4}, {GGO_GRAY4_BITMAP, 16}, {GGO_GRAY8_BITMAP, 64}};
    for (const Case& c : cases) {
        Glyph g = Get(f.dc, 0x81A1, c.format);  // ■: solid inside, so the top level shows
        ASSERT_NE(g.size, GDI_ERROR);
        const UINT pitch = (g.gm.gmBlackBoxX + 3) & ~3u;
        ASSERT_EQ(g.size, pitch * g.gm.gmBlackBoxY);
        int top = 0;
        for (UINT y = 0; y < g.gm.gmBlackBoxY; ++y) {
            for (UINT x = 0; x < pitch; ++x) {
                const BYTE v = g.bits[y * pitch + x];
                if (x >= g.gm.gmBlackBoxX) {
                    EXPECT_EQ(v, 0) << "padding";
                }
                top = std::max<int>(top, v);
            }
        }
        EXPECT_EQ(top, c.top) << c.format;
    }
}

TEST(GdiGlyphs, BitmapRowsAreMostSignificantBitFirstAndPaddedTo32Bits) {
    FontDc f(24, "ＭＳ ゴシック");
    Glyph g = Get(f.dc, 0x81A1, GGO_BITMAP);
    ASSERT_NE(g.size, GDI_ERROR);
    const UINT pitch = ((g.gm.gmBlackBoxX + 31) / 32) * 4;
    ASSERT_EQ(g.size, pitch * g.gm.gmBlackBoxY);
    // ■ fills its box: the first row's leftmost pixel is the top bit of the first byte; bits past
    // the box width stay clear.
    const UINT mid = g.gm.gmBlackBoxY / 2;
    const BYTE* row = &g.bits[mid * pitch];
    EXPECT_TRUE(row[0] & 0x80);
    for (UINT x = g.gm.gmBlackBoxX; x < pitch * 8; ++x) EXPECT_FALSE(row[x >> 3] & (0x80 >> (x & 7))) << x;
    const UINT last = g.gm.gmBlackBoxX - 1;
    EXPECT_TRUE(row[last >> 3] & (0x80 >> (last & 7)));
}

TEST(GdiGlyphs, SizeQueryAndRefusals) {
    FontDc f(24, "ＭＳ ゴシック");
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineA(f.dc, 0x82A0, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
    ASSERT_NE(size, GDI_ERROR);
    std::vector<BYTE> small(size - 1);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 0x82A0, GGO_GRAY8_BITMAP, &gm, size - 1, small.data(), &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 0x82A0, GGO_GRAY8_BITMAP, nullptr, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 0x82A0, GGO_GRAY8_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 0x82A0, 99, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(nullptr, 0x82A0, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    ABC abc{};
    EXPECT_FALSE(GetCharABCWidthsA(nullptr, 0x41, 0x41, &abc));
    EXPECT_FALSE(GetCharABCWidthsA(f.dc, 0x41, 0x41, nullptr));
}

TEST(GdiGlyphs, SpaceHasNoBitsButItsIncrement) {
    FontDc f(24, "ＭＳ ゴシック");
    for (UINT code : {0x20u, 0x8140u}) {  // half- and full-width space
        Glyph g = Get(f.dc, code, GGO_GRAY8_BITMAP);
        EXPECT_EQ(g.size, 0u);
        EXPECT_GT(g.gm.gmCellIncX, 0);
        ABC abc{};
        ASSERT_TRUE(GetCharABCWidthsA(f.dc, code, code, &abc));
        EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, g.gm.gmCellIncX);
    }
}

TEST(GdiGlyphs, AbcWidthsMatchTheGlyph) {
    FontDc f(24, "ＭＳ ゴシック");
    for (UINT code : {0x41u, 0x82A0u, 0x8ABFu}) {
        Glyph g = Get(f.dc, code, GGO_GRAY8_BITMAP);
        ABC abc{};
        ASSERT_TRUE(GetCharABCWidthsA(f.dc, code, code, &abc));
        EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, g.gm.gmCellIncX) << code;
        EXPECT_NEAR(abc.abcA, g.gm.gmptGlyphOrigin.x, 1) << code;
        EXPECT_NEAR(static_cast<int>(abc.abcB), static_cast<int>(g.gm.gmBlackBoxX), 1) << code;
    }
}

// 一 is one horizontal stroke: wide and flat upright, tall and thin when turned.
TEST(GdiGlyphs, TheQuarterTurnAndTheVerticalFace) {
    struct Case { const char* face; const MAT2* m; bool wide; short incX, incY; } cases[] = {
        {"ＭＳ ゴシック", &kIdentity, true, 24, 0},
        {"ＭＳ ゴシック", &kTurn, false, 0, 24},
        {"@ＭＳ ゴシック", &kIdentity, false, 24, 0},
        {"@ＭＳ ゴシック", &kTurn, true, 0, 24},  // the "@" face stands full-width glyphs up again
    };
    for (const Case& c : cases) {
        FontDc f(24, c.face);
        Glyph g = Get(f.dc, 0x88EA, GGO_GRAY8_BITMAP, *c.m);
        ASSERT_NE(g.size, GDI_ERROR);
        EXPECT_EQ(g.gm.gmBlackBoxX > g.gm.gmBlackBoxY, c.wide) << c.face;
        EXPECT_EQ(g.gm.gmCellIncX, c.incX) << c.face;
        EXPECT_EQ(g.gm.gmCellIncY, c.incY) << c.face;
    }
    // Half-width letters of the vertical face are not stood up: turned they lie on their side.
    FontDc h(24, "ＭＳ ゴシック"), v(24, "@ＭＳ ゴシック");
    Glyph a = Get(h.dc, 0x41, GGO_GRAY8_BITMAP, kTurn), b = Get(v.dc, 0x41, GGO_GRAY8_BITMAP, kTurn);
    EXPECT_EQ(a.bits, b.bits);
    // The vertical face draws the long vowel mark as an upright bar and the comma at the top right.
    Glyph dash = Get(v.dc, 0x815B, GGO_GRAY8_BITMAP, kTurn);
    EXPECT_LT(dash.gm.gmBlackBoxX, dash.gm.gmBlackBoxY);
    Glyph comma = Get(v.dc, 0x8141, GGO_GRAY8_BITMAP, kTurn);
    EXPECT_GT(comma.gm.gmptGlyphOrigin.x, 24 / 2);
    EXPECT_GT(comma.gm.gmptGlyphOrigin.y, -24 / 2);
}

TEST(GdiGlyphs, VerticalFaceKeepsItsNameAndMetrics) {
    FontDc h(24, "ＭＳ 明朝"), v(24, "@ＭＳ 明朝");
    char face[LF_FACESIZE] = {};
    GetTextFaceA(v.dc, sizeof face, face);
    EXPECT_STREQ(face, "@ＭＳ 明朝");
    TEXTMETRICA a{}, b{};
    ASSERT_TRUE(GetTextMetricsA(h.dc, &a));
    ASSERT_TRUE(GetTextMetricsA(v.dc, &b));
    EXPECT_EQ(a.tmHeight, b.tmHeight);
    EXPECT_EQ(a.tmAscent, b.tmAscent);
}

// A character's size query, bitmap and widths asked one after the other (which one render answers)
// are what each gives asked alone, after another character: every target, matrix, face and weight,
// and the same character in another target or matrix next.
TEST(GdiGlyphs, QueriesInARowAnswerAsEachAlone) {
    constexpr MAT2 kDouble{{0, 2}, {0, 0}, {0, 0}, {0, 2}}, kDoubleTurn{{0, 0}, {0, -2}, {0, 2}, {0, 0}};
    constexpr MAT2 kHalfAgain{{0x8000, 1}, {0, 0}, {0, 0}, {0x8000, 1}};
    struct Face { const char* name; int weight; } faces[] = {
        {"ＭＳ ゴシック", FW_NORMAL}, {"@ＭＳ ゴシック", FW_NORMAL}, {"ＭＳ 明朝", FW_BOLD}};
    auto alone = [](HDC dc, UINT code, UINT format, const MAT2& m) {
        Get(dc, 0x8ABF, format, m);
        return Get(dc, code, format, m);
    };
    auto same = [](const Glyph& a, const Glyph& b) {
        return a.size == b.size && std::memcmp(&a.gm, &b.gm, sizeof a.gm) == 0 && a.bits == b.bits;
    };
    auto widths = [](HDC dc, UINT code) {
        ABC abc{};
        EXPECT_TRUE(GetCharABCWidthsA(dc, code, code, &abc));
        return std::vector<int>{abc.abcA, static_cast<int>(abc.abcB), abc.abcC};
    };
    for (const Face& face : faces) {
        FontDc f(26, face.name, face.weight);
        for (UINT code : {0x41u, 0x82A0u, 0x8141u, 0x8140u}) {
            Get(f.dc, 0x8ABF, GGO_GRAY8_BITMAP);
            const std::vector<int> abc = widths(f.dc, code);
            const Glyph upright = alone(f.dc, code, GGO_GRAY8_BITMAP, kIdentity);
            for (const MAT2* m : {&kIdentity, &kTurn, &kDouble, &kDoubleTurn, &kHalfAgain}) {
                SCOPED_TRACE(testing::Message() << face.name << " " << std::hex << code << " " << m->eM11.value << ","
                                                << m->eM12.value);
                const Glyph grey = alone(f.dc, code, GGO_GRAY8_BITMAP, *m), bits = alone(f.dc, code, GGO_BITMAP, *m);
                Get(f.dc, 0x8ABF, GGO_GRAY8_BITMAP);
                EXPECT_TRUE(same(Get(f.dc, code, GGO_GRAY8_BITMAP, *m), grey));
                EXPECT_EQ(widths(f.dc, code), abc);
                EXPECT_TRUE(same(Get(f.dc, code, GGO_BITMAP, *m), bits));
                EXPECT_EQ(widths(f.dc, code), abc);
                EXPECT_TRUE(same(Get(f.dc, code, GGO_GRAY8_BITMAP, kIdentity), upright));
            }
        }
    }
}

TEST(GdiGlyphs, HeavyWeightThickensTheStrokes) {
    FontDc normal(24, "ＭＳ ゴシック"), heavy(24, "ＭＳ ゴシック", FW_SEMIBOLD);
    auto ink = [](const Glyph& g) {
        long sum = 0;
        for (BYTE b : g.bits) sum += b;
        return sum;
    };
    EXPECT_GT(ink(Get(heavy.dc, 0x8E9A, GGO_GRAY8_BITMAP)), ink(Get(normal.dc, 0x8E9A, GGO_GRAY8_BITMAP)));  // 字
}

}  // namespace

// Every size of a face reads the font file's one mapping: rendered at two sizes (and measured, which
// opens the file once more), the file is mapped into the process once.
TEST(GdiGlyphs, SizesOfOneFaceShareTheFilesMapping) {
    FontDc small(16, "ＭＳ 明朝"), large(24, "ＭＳ 明朝");
    EXPECT_GT(Get(small.dc, 0x82A0, GGO_GRAY8_BITMAP).size, 0u);
    EXPECT_GT(Get(large.dc, 0x82A0, GGO_GRAY8_BITMAP).size, 0u);
    const std::filesystem::path file = std::filesystem::canonical(tqgdi::LookupFont(large.font)->file);
    ASSERT_EQ(std::filesystem::canonical(tqgdi::LookupFont(small.font)->file), file);
    std::ifstream maps("/proc/self/maps");
    int mappings = 0;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode >> path;
        if (path == file) ++mappings;
    }
    EXPECT_EQ(mappings, 1) << file;
}
