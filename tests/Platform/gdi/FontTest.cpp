/*
 * Creates fonts through the GDI calls, selects them into a memory DC and checks the file, face
 * name and sizes that result. The same steps recur: make the font, select it, measure through the
 * DC, put the former object back and delete the font. Measurements belong to the font selected at
 * that moment, so selection has to come first. Known Japanese system faces answer with the name
 * asked for, while an unknown face answers with the name of its substitute.
 */
#include <windows.h>

#include "Platform/gdi/GdiObjects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Deletes the memory DC on every way out of a test, a failed ASSERT included.
struct DcGuard {
    HDC dc = CreateCompatibleDC(nullptr);
    ~DcGuard() { DeleteDC(dc); }
};

HFONT MakeFont(int height, const char* face, int weight = FW_NORMAL) {
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN | FIXED_PITCH, face);
}

// Asks the DC, not the font, so it reports the face in effect after selection. LF_FACESIZE bytes
// hold the longest name a LOGFONTA can carry, with its terminator.
std::string Face(HDC dc) {
    char buf[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof(buf), buf);
    return buf;
}

TEST(GdiFont, JapaneseSystemFacesResolveToIpaFontsAndKeepTheirName) {
    struct Case { const char* face; const char* file; } cases[] = {
        {"ＭＳ ゴシック", "ipag.ttf"},
        {"ＭＳ Ｐゴシック", "ipagp.ttf"},
        {"ＭＳ 明朝", "ipam.ttf"},
        {"ＭＳ Ｐ明朝", "ipamp.ttf"},
    };
    DcGuard dc;
    for (const Case& c : cases) {
        HFONT font = MakeFont(24, c.face);
        ASSERT_NE(font, nullptr) << c.face;
        auto object = tqgdi::LookupFont(font);
        ASSERT_TRUE(object);
        // Debian may reach the IPA files through links of its own.
        std::string real = std::filesystem::canonical(object->file).string();
        EXPECT_NE(real.find(c.file), std::string::npos) << real;
        HGDIOBJ old = SelectObject(dc.dc, font);
        EXPECT_NE(old, nullptr);
        EXPECT_EQ(Face(dc.dc), c.face);
        // Selecting the former object back returns the font, which proves that it was the one in
        // use, and frees it for deletion.
        EXPECT_EQ(SelectObject(dc.dc, old), font);
        EXPECT_TRUE(DeleteObject(font));
        // The first deletion ends the handle; using it again must fail cleanly.
        EXPECT_FALSE(DeleteObject(font));
    }
}

// A face asked by its own name: the sign of the height says whether it is the cell or the em square.
TEST(GdiFont, HeightSignChoosesCellOrEm) {
    DcGuard dc;
    struct Case { int height; } cases[] = {{24}, {-24}, {8}, {0}};
    for (auto c : cases) {
        HFONT font = MakeFont(c.height, "IPAMincho");
        ASSERT_NE(font, nullptr);
        HGDIOBJ old = SelectObject(dc.dc, font);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc.dc, &tm));
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        // 24 asks for a cell 24 high, with internal leading included. -24 asks for an em of 24, so
        // the cell is 24 plus the internal leading. Zero leaves the choice to GDI, here a cell of
        // 16.
        if (c.height > 0) {
            EXPECT_EQ(tm.tmHeight, c.height);
        } else if (c.height < 0) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height);
        } else {
            EXPECT_EQ(tm.tmHeight, 16);
        }
        EXPECT_EQ(tm.tmWeight, FW_NORMAL);
        EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        SelectObject(dc.dc, old);
        DeleteObject(font);
    }
}

// Gives the horizontal advance of one character, in pixels. A two-byte Shift-JIS character is
// passed with its lead byte high, such as 0x82A0. Failure gives -1, which no expected width
// equals.
int Advance(HDC dc, UINT code) {
    // MAT2 entries are fixed-point pairs with the fraction first, so {0, 1} is 1.0 and the glyph
    // is measured untransformed.
    constexpr MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    return GetGlyphOutlineA(dc, code, GGO_METRICS, &gm, 0, nullptr, &identity) == GDI_ERROR ? -1 : gm.gmCellIncX;
}

// The "ＭＳ" faces are fixed-pitch Japanese faces whose cell is the em square: no internal leading,
// a negative height the same font as the positive one, a kanji as wide as the font is high and,
// in the faces that are not proportional, a letter half as wide.
TEST(GdiFont, SystemFacesCellIsTheirEmSquare) {
    struct Case { const char* face; bool proportional; } faces[] = {
        {"ＭＳ ゴシック", false}, {"ＭＳ Ｐゴシック", true}, {"ＭＳ 明朝", false}, {"ＭＳ Ｐ明朝", true}, {"@ＭＳ 明朝", false},
    };
    DcGuard dc;
    for (const Case& c : faces) {
        // All even, so half the height is exact: a letter in the 26-pixel font is 13 wide.
        for (int height : {8, 12, 16, 24, 26}) {
            TEXTMETRICA tm[2]{};
            // Index 0 holds the metrics for the positive height and index 1 those for the negative
            // one, kept for the comparison after the loop.
            for (int sign : {0, 1}) {
                HFONT font = MakeFont(sign ? -height : height, c.face);
                ASSERT_NE(font, nullptr) << c.face;
                HGDIOBJ old = SelectObject(dc.dc, font);
                ASSERT_TRUE(GetTextMetricsA(dc.dc, &tm[sign]));
                EXPECT_EQ(tm[sign].tmHeight, height) << c.face << " " << height << " " << sign;
                EXPECT_EQ(tm[sign].tmInternalLeading, 0) << c.face << " " << height;
                EXPECT_EQ(tm[sign].tmAscent + tm[sign].tmDescent, height) << c.face << " " << height;
                EXPECT_GT(tm[sign].tmAscent, tm[sign].tmDescent) << c.face << " " << height;
                EXPECT_EQ(Advance(dc.dc, 0x8E9A), height) << c.face << " " << height;  // 字
                EXPECT_EQ(Advance(dc.dc, 0x8140), height) << c.face << " " << height;  // full-width space
                if (!c.proportional) {
                    EXPECT_EQ(Advance(dc.dc, 0x82A0), height) << c.face << " " << height;  // あ
                    EXPECT_EQ(Advance(dc.dc, 'g'), height / 2) << c.face << " " << height;
                }
                SelectObject(dc.dc, old);
                DeleteObject(font);
            }
            // The heights already match, so an equal ascent means an equal descent and the same
            // baseline for either sign.
            EXPECT_EQ(tm[0].tmAscent, tm[1].tmAscent) << c.face << " " << height;
        }
    }
}

TEST(GdiFont, LogFontRoundTripsAndFaceTextIsCut) {
    HFONT font = MakeFont(-12, "ＭＳ Ｐゴシック", FW_BOLD);
    ASSERT_NE(font, nullptr);
    LOGFONTA lf{};
    EXPECT_EQ(GetObjectA(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, "ＭＳ Ｐゴシック");
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));

    DcGuard dc;
    SelectObject(dc.dc, font);
    // Room for four bytes and the terminator. The return value counts the terminator, hence 5 for
    // the cut name.
    char small[5];
    EXPECT_EQ(GetTextFaceA(dc.dc, sizeof(small), small), 5);
    EXPECT_EQ(std::string(small), std::string("ＭＳ Ｐゴシック").substr(0, 4));
    // Without a buffer the call returns the size needed: the full name plus one for the
    // terminator.
    EXPECT_EQ(GetTextFaceA(dc.dc, 0, nullptr), static_cast<int>(std::string("ＭＳ Ｐゴシック").size()) + 1);
    DeleteObject(font);
}

TEST(GdiFont, UnknownFaceAnswersTheFaceThatServesIt) {
    HFONT font = MakeFont(16, "No Such Face 123");
    ASSERT_NE(font, nullptr);
    DcGuard dc;
    SelectObject(dc.dc, font);
    std::string face = Face(dc.dc);
    EXPECT_FALSE(face.empty());
    EXPECT_NE(face, "No Such Face 123");
    DeleteObject(font);
}

TEST(GdiFont, BadHandles) {
    // Left unset because the call that receives it has to fail.
    TEXTMETRICA tm;
    EXPECT_FALSE(GetTextMetricsA(nullptr, &tm));
    EXPECT_EQ(SelectObject(nullptr, nullptr), nullptr);
    EXPECT_FALSE(DeleteDC(nullptr));
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
    // The refusal must also leave the DC alive, or the ReleaseDC below could not return 1.
    EXPECT_FALSE(DeleteObject(dc));  // a DC is not a GDI object to DeleteObject
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

}  // namespace
