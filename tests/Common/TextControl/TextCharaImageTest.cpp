/*
 * Checks how a character image builds its planes, places them and answers for its size. One group
 * fills a body plane by hand through BodyImage, so that edge, shadow and hollow planes can be
 * worked out on paper; the body has to be set before Build, which derives the other planes from
 * it. The FontImage group hands real GDI fonts to Create and Render and compares boxes, advances
 * and kept glyphs. Both take their styles from the same helper, which gives the two axes equal
 * edge and shadow sizes.
 */
#include "Common/TextControl/TextCharaImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Lib/app/TraceLog.h"

namespace {

// A character image with a body plane of our own, so the plane rules are checked on known sizes.
class BodyImage : public CTextCharaImage {
public:
    // Stands in for the rasteriser: cell height and advance are 24 whatever the body's size. A
    // failed ASSERT leaves this helper but not the test that called it.
    void SetBody(UINT w, UINT h, BYTE value) {
        ASSERT_TRUE(m_body.Create(w, h, 4, false));
        m_body.Fill(value);
        m_cellHeight = 24;
        m_advance = 24;
    }
    // The planes come first because BuildPlanes works out the geometry that SetGeometry then
    // stores with the style. When it fails, the stored geometry is left alone and false goes back
    // to the test.
    bool Build(const SGlyphStyle& style) {
        SGeometry g;
        if (!BuildPlanes(style, &g)) return false;
        SetGeometry(g, style);
        return true;
    }
    RECT Image() const { return m_image; }
};

// Both alphas are opaque and both axes share one size. A test that needs unequal or negative sides
// overwrites edgeX and edgeY afterwards.
SGlyphStyle Style(std::uint32_t flags, int edge = 0, int shadow = 0) {
    SGlyphStyle s;
    s.color = 0xFFFFFF;
    s.flags = flags;
    s.quality = 3;
    s.edgeX = s.edgeY = static_cast<std::int16_t>(edge);
    s.shadowX = s.shadowY = static_cast<std::int16_t>(shadow);
    s.edgeAlpha = s.shadowAlpha = 255;
    return s;
}

TEST(TextCharaImage, EdgeAndShadowPlanesAndImageBox) {
    struct Case {
        std::uint32_t flags;
        int edge, shadow;
        LONG imageW, imageH;
        std::int32_t bodyX, bodyY;
        bool hollow;
    } cases[] = {
        {kGlyphEdge, 1, 0, 12, 14, 1, 1, false},
        {kGlyphEdge | kGlyphShadow, 1, 2, 13, 15, 1, 1, false},
        {kGlyphEdge | kGlyphShadow | kGlyphShadowEdge, 1, 2, 14, 16, 1, 1, false},
        {kGlyphShadow, 0, 2, 12, 14, 0, 0, false},
        {kGlyphEdge | kGlyphHollowEdge, 1, 0, 12, 14, 1, 1, true},
    };
    // The body is 10 x 12. An edge of 1 adds a pixel on every side: 12 x 14, body at (1, 1). A
    // shadow of the bare body, offset by 2, ends at 1 + 2 + 10 = 13; a shadow with its own edge is
    // 12 wide and ends at 2 + 12 = 14. Without an edge the body stays at (0, 0) and the shadow
    // ends at 2 + 10 = 12.
    for (const Case& c : cases) {
        BodyImage img;
        img.SetBody(10, 12, 255);
        ASSERT_TRUE(img.Build(Style(c.flags, c.edge, c.shadow)));
        EXPECT_EQ(img.Image().right, c.imageW) << std::hex << c.flags;
        EXPECT_EQ(img.Image().bottom, c.imageH) << std::hex << c.flags;
        EXPECT_EQ(img.BodyX(), c.bodyX);
        EXPECT_EQ(img.BodyY(), c.bodyY);
        if (c.flags & kGlyphEdge) {
            EXPECT_EQ(img.EdgePlane().GetWidth(), 12u);
            EXPECT_EQ(img.EdgePlane().GetHeight(), 14u);
        }
        // A plane that was not built has width 0, so the width tells whether the hollow plane
        // exists.
        EXPECT_EQ(img.HollowPlane().GetWidth() != 0, c.hollow);
    }
}

// Every body pixel adds a third of its coverage to the (2e+1)^2 pixels around it, saturating;
// the hollow plane is the edge minus the body.
TEST(TextCharaImage, EdgeGrowsFromTheBodyAndHollowSubtractsIt) {
    BodyImage img;
    // A third of 90 is 30, and the single pixel reaches all nine of the 3 x 3 edge. In the hollow
    // plane the centre is 30 - 90, held at 0; around it there is no body to subtract.
    img.SetBody(1, 1, 90);
    ASSERT_TRUE(img.Build(Style(kGlyphEdge | kGlyphHollowEdge, 1)));
    const CAlphaSurface& e = img.EdgePlane();
    const CAlphaSurface& h = img.HollowPlane();
    ASSERT_EQ(e.GetWidth(), 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(e.GetData()[y * e.GetPitch() + x], 30);
            EXPECT_EQ(h.GetData()[y * h.GetPitch() + x], x == 1 && y == 1 ? 0 : 30);
        }
    BodyImage solid;
    // The edge plane is 5 x 5 here, and (2, 2) is its centre, the one pixel that all nine body
    // pixels reach.
    solid.SetBody(3, 3, 255);
    ASSERT_TRUE(solid.Build(Style(kGlyphEdge, 1)));
    EXPECT_EQ(solid.EdgePlane().GetData()[2 * solid.EdgePlane().GetPitch() + 2], 255);  // 9 x 85 saturates
}

// The edge plane against the rule pixel by pixel (each body pixel adding a third of its coverage
// to its window one addition at a time, saturating) on noisy bodies: sizes down to 1, odd ones,
// edges of either sign and unequal sides, sums far past 255.
TEST(TextCharaImage, EdgeEqualsTheSaturatingAdditionsPixelByPixel) {
    struct Case { UINT w, h; int edgeX, edgeY; } cases[] = {
        {1, 1, 1, 1}, {1, 7, 2, 1}, {13, 1, 1, 3}, {26, 26, 1, 1}, {25, 27, -1, 2}, {9, 11, 0, 1}, {12, 5, 3, 0},
        {17, 19, 6, 5},
    };
    // A fixed seed gives the same bodies on every run, so a failing case can be repeated. The
    // unsigned arithmetic below wraps by definition.
    unsigned seed = 7;
    for (const Case& c : cases) {
        BodyImage img;
        img.SetBody(c.w, c.h, 0);
        BYTE* body = img.Body().GetData();
        const INT bp = img.Body().GetPitch();
        for (UINT y = 0; y < c.h; ++y)
            for (UINT x = 0; x < c.w; ++x) {
                seed = seed * 1103515245u + 12345u;
                // The low bits of such a generator repeat after short periods, so the upper half
                // is used.
                const unsigned r = seed >> 16;
                // Remainder 0 gives an empty pixel, 1 a full one and 2 a value of its own, so a
                // window mixes sums that stay below 255 with sums that saturate.
                body[y * bp + x] = static_cast<BYTE>(r % 3 == 0 ? 0 : r % 3 == 1 ? 255 : r & 0xFF);
            }
        SGlyphStyle style = Style(kGlyphEdge);
        style.edgeX = static_cast<std::int16_t>(c.edgeX);
        style.edgeY = static_cast<std::int16_t>(c.edgeY);
        ASSERT_TRUE(img.Build(style));
        // The sign of an edge size does not matter to the plane: -1 and 2 on a 25 x 27 body give
        // 25 + 2 = 27 by 27 + 4 = 31.
        const int ex = std::abs(c.edgeX), ey = std::abs(c.edgeY);
        const int ew = static_cast<int>(c.w) + 2 * ex, eh = static_cast<int>(c.h) + 2 * ey;
        std::vector<int> want(static_cast<std::size_t>(ew) * eh, 0);
        for (UINT y = 0; y < c.h; ++y)
            for (UINT x = 0; x < c.w; ++x)
                for (int dy = 0; dy <= 2 * ey; ++dy)
                    for (int dx = 0; dx <= 2 * ex; ++dx) {
                        // The enlarged plane starts ex, ey before the body, so a window starting
                        // at (x, y) here is centred on body pixel (x, y). The division comes
                        // before the sum and drops the remainder: a coverage of 2 adds nothing.
                        int& v = want[static_cast<std::size_t>(y + dy) * ew + x + dx];
                        v = std::min(255, v + body[y * bp + x] / 3);
                    }
        const CAlphaSurface& e = img.EdgePlane();
        ASSERT_EQ(e.GetWidth(), static_cast<UINT>(ew));
        ASSERT_EQ(e.GetHeight(), static_cast<UINT>(eh));
        // Mismatches are counted, so a broken case reports once with its sizes instead of once per
        // pixel.
        int wrong = 0;
        for (int y = 0; y < eh; ++y)
            for (int x = 0; x < ew; ++x) wrong += e.GetData()[y * e.GetPitch() + x] != want[y * ew + x];
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " edge " << c.edgeX << "," << c.edgeY;
    }
}

TEST(TextCharaImage, PlaneDescriptionsSideBySide) {
    BodyImage img;
    img.SetBody(10, 12, 200);
    ASSERT_TRUE(img.Build(Style(kGlyphEdge | kGlyphShadow | kGlyphShadowHollow, 1, 2)));
    SGlyphPlaneDesc d;
    ASSERT_TRUE(img.DescribePlanes(&d));
    // The planes stand in one row: body at 0, edge at 10, hollow at 10 + 12 = 22. The row is as
    // high as its tallest plane, 14.
    EXPECT_EQ(d.width, 10 + 12 + 12);
    EXPECT_EQ(d.height, 14);
    ASSERT_EQ(d.planeCount, 3u);
    // Quad positions include the glyph's origin as well as the body's place in the image, so both
    // are added before comparing.
    const std::int32_t bx = img.BodyX() + img.OriginX(), by = img.BodyY() + img.OriginY();
    EXPECT_EQ(d.body.x, bx);
    EXPECT_EQ(d.body.y, by);
    EXPECT_EQ(d.body.width, 10);
    EXPECT_EQ(d.edge.slotX, 10);
    EXPECT_EQ(d.edge.x, bx - 1);
    EXPECT_EQ(d.shadow.slotX, 22);  // the hollow plane, offset
    // The shadow's offset of 2 applies to the body; the hollow plane begins one edge pixel
    // earlier.
    EXPECT_EQ(d.shadow.x, bx + 2 - 1);

    // Outline only (0x60000): the body quad is empty, the edge quad takes the hollow plane.
    BodyImage outline;
    outline.SetBody(10, 12, 200);
    ASSERT_TRUE(outline.Build(Style(kGlyphEdge | kGlyphHollowEdge, 1)));
    ASSERT_TRUE(outline.DescribePlanes(&d));
    EXPECT_EQ(d.body.width, 0);
    // Body and edge keep their slots in the row although the body is not drawn, so the hollow
    // plane still starts at 22.
    EXPECT_EQ(d.edge.slotX, 22);
    EXPECT_EQ(d.edge.width, 12);
    EXPECT_EQ(d.shadow.width, 0);
}

TEST(TextCharaImage, RestyleRebuildsOnlyForFlagsOrEdgeSize) {
    BodyImage img;
    img.SetBody(10, 12, 200);
    SGlyphStyle s = Style(kGlyphEdge, 1);
    ASSERT_TRUE(img.Build(s));
    const BYTE* edgeBefore = img.EdgePlane().GetData();
    // Starts as true so that the false below must have been written by SetStyle.
    bool rebuilt = true;
    s.color = 0x0000FF;
    s.edgeColor = 0x00FF00;
    ASSERT_TRUE(img.SetStyle(&s, &rebuilt));
    EXPECT_FALSE(rebuilt);
    // The same buffer address shows that a change of colours left the plane in place.
    EXPECT_EQ(img.EdgePlane().GetData(), edgeBefore);
    EXPECT_EQ(img.Style().color, 0x0000FFu);
    // An edge of 2 adds four to the body's width of 10, in the plane as in the image box.
    s.edgeX = s.edgeY = 2;
    ASSERT_TRUE(img.SetStyle(&s, &rebuilt));
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(img.EdgePlane().GetWidth(), 14u);
    EXPECT_EQ(img.Image().right, 14);
    s.flags |= kGlyphShadow;
    ASSERT_TRUE(img.SetStyle(&s, &rebuilt));
    EXPECT_TRUE(rebuilt);
}

// Each test gets its own 24-high font and deletes it afterwards. Tests that need a second font
// make and delete it themselves.
class FontImage : public ::testing::Test {
protected:
    void SetUp() override { font = MakeFont("ＭＳ 明朝"); }
    void TearDown() override { DeleteObject(font); }
    static HFONT MakeFont(const char* face) {
        // A positive height asks GDI for a cell of that height, which is why the layout heights
        // below equal 24.
        return CreateFontA(24, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, face);
    }
    HFONT font = nullptr;
};

TEST_F(FontImage, SpaceTakesLayoutSpaceAndDrawsNothing) {
    CTextCharaImage img;
    // Edge and shadow are asked for on purpose: with no body to grow from they must not produce
    // planes either.
    SGlyphStyle s = Style(kGlyphEdge | kGlyphShadow, 1, 2);
    ASSERT_TRUE(img.Create(0x8140, font, nullptr, &s));
    SGlyphPlaneDesc d;
    ASSERT_TRUE(img.DescribePlanes(&d));
    EXPECT_EQ(d.planeCount, 0u);
    EXPECT_EQ(d.width, 0);
    RECT box;
    ASSERT_TRUE(img.GetImageBox(&box));
    EXPECT_EQ(box.right - box.left, 0);
    EXPECT_EQ(img.Advance(), 24);  // a full-width character of the face is as wide as the font is high
    EXPECT_EQ(img.LayoutWidth(), 24);
    EXPECT_EQ(img.LayoutHeight(), 24);
}

TEST_F(FontImage, GlyphSitsOnTheBaselineOfItsCell) {
    CTextCharaImage img;
    SGlyphStyle s = Style(0);
    ASSERT_TRUE(img.Create(0x82A0, font, nullptr, &s));  // あ
    RECT image, layout;
    ASSERT_TRUE(img.GetImageBox(&image));
    ASSERT_TRUE(img.GetLayoutBox(&layout));
    EXPECT_EQ(layout.left, 0);
    EXPECT_EQ(layout.top, 0);
    EXPECT_EQ(layout.right, img.Advance());
    EXPECT_EQ(layout.bottom, 24);
    EXPECT_GE(image.left, layout.left);
    EXPECT_LE(image.right, layout.right);
    EXPECT_GE(image.top, layout.top);
    EXPECT_LE(image.bottom, layout.bottom);
    EXPECT_GT(image.right - image.left, 10);

    SGlyphStyle fixed = Style(kGlyphFixedHeight);
    fixed.fixedHeight = 30;
    // Render takes no code and works on the character given to Create. The 24-high font now stands
    // in a cell of 30, so cell and layout height follow the style and not the font.
    ASSERT_TRUE(img.Render(font, nullptr, &fixed));
    EXPECT_EQ(img.CellHeight(), 30);
    EXPECT_EQ(img.LayoutHeight(), 30);
}

TEST_F(FontImage, VerticalGlyphSwapsItsLayoutSizes) {
    // The "@" before the face name selects the Windows variant whose full-width glyphs are turned
    // for vertical writing.
    HFONT vertical = MakeFont("@ＭＳ 明朝");
    CTextCharaImage img;
    SGlyphStyle s = Style(kGlyphVertical);
    ASSERT_TRUE(img.Create(0x82A0, vertical, nullptr, &s));
    // In a column the cell height runs across and the advance along, so the two sizes change
    // places.
    EXPECT_EQ(img.LayoutWidth(), img.CellHeight());
    EXPECT_EQ(img.LayoutHeight(), img.Advance());
    EXPECT_EQ(img.CaretX(), -(24 + 1));
    RECT image, layout;
    ASSERT_TRUE(img.GetImageBox(&image));
    ASSERT_TRUE(img.GetLayoutBox(&layout));
    EXPECT_GE(image.left, layout.left);
    EXPECT_LE(image.right, layout.right);
    EXPECT_GE(image.top, layout.top);
    EXPECT_LE(image.bottom, layout.bottom);
    DeleteObject(vertical);
}

// A character met again (another font handle of the same description, another style) takes the
// kept glyph; it must be what a fresh rasterisation gives, and other sizes or codes must not take it.
TEST_F(FontImage, KeptGlyphsEqualFreshOnes) {
    // Joins the rows of the three planes, taking only the width of each row, because the bytes up
    // to the pitch are not part of the picture.
    auto planes = [](const CTextCharaImage& img) {
        std::vector<BYTE> out;
        for (const CAlphaSurface* p : {&img.Body(), &img.EdgePlane(), &img.HollowPlane()})
            for (UINT y = 0; y < p->GetHeight(); ++y)
                out.insert(out.end(), p->GetData() + y * p->GetPitch(), p->GetData() + y * p->GetPitch() + p->GetWidth());
        return out;
    };
    const SGlyphStyle styles[] = {Style(0), Style(kGlyphEdge | kGlyphHollowEdge, 1, 2)};
    for (std::uint32_t code : {0x82A0u, 0x8ABFu, 0x41u}) {  // あ, 漢, A
        for (const SGlyphStyle& s : styles) {
            // With the cache emptied, the first image has to be rasterised and the second can take
            // what it left behind.
            ForgetCachedGlyphs();
            CTextCharaImage fresh, kept;
            ASSERT_TRUE(fresh.Create(code, font, nullptr, &s));
            // A new handle of the same description: a glyph must be found by what the font is, not
            // by its handle. It is deleted before the planes are compared, so the image has to
            // hold its pixels without the font.
            HFONT again = MakeFont("ＭＳ 明朝");
            ASSERT_TRUE(kept.Create(code, again, nullptr, &s));
            DeleteObject(again);
            EXPECT_GT(fresh.Body().GetWidth(), 0u);
            EXPECT_EQ(planes(kept), planes(fresh)) << std::hex << code;
            EXPECT_EQ(kept.Advance(), fresh.Advance());
            EXPECT_EQ(kept.OriginX(), fresh.OriginX());
            EXPECT_EQ(kept.OriginY(), fresh.OriginY());
        }
    }
    // The 12-high character and a different code at 24 come before the 24-high one. If size or
    // code were missing from the lookup, the last image would take one of those glyphs.
    CTextCharaImage small, other;
    HFONT smaller = CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "ＭＳ 明朝");
    const SGlyphStyle plain = Style(0);
    ASSERT_TRUE(small.Create(0x82A0, smaller, nullptr, &plain));
    ASSERT_TRUE(other.Create(0x82A2, font, nullptr, &plain));  // い
    CTextCharaImage big;
    ASSERT_TRUE(big.Create(0x82A0, font, nullptr, &plain));
    EXPECT_LT(small.Body().GetHeight(), big.Body().GetHeight());
    EXPECT_NE(planes(other), planes(big));
    DeleteObject(smaller);
}

TEST(TextCharaImage, NullArgumentsFail) {
    // The failures expected here may write trace lines, which this hook swallows. It is taken off
    // at the end so that later tests get their lines again.
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    CTextCharaImage img;
    EXPECT_FALSE(img.SetStyle(nullptr, nullptr));
    EXPECT_FALSE(img.DescribePlanes(nullptr));
    EXPECT_FALSE(img.GetImageBox(nullptr));
    EXPECT_FALSE(img.GetAdvance(nullptr));
    EXPECT_FALSE(img.Render(nullptr, nullptr, nullptr));
    SetTraceOutputHook(nullptr);
}

}  // namespace
