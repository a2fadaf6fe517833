// The quiz's string renderer (one texture and quad per character, the shadow, edge and body
// passes) and its number renderer (glyph slots with sign, percent, leading zeros, pitch and
// alignment), on the software device.
#include "tests/Game/morviutility/QuadWorld.h"

#include "Game/morviutility/morviTextRender.h"

#include <vector>

namespace {

using quadtest::QuadWorld;

class TextRender : public QuadWorld {
protected:
    void SetUp() override {
        QuadWorld::SetUp();
        RegisterFaces();
    }
};

TEST_F(TextRender, OneTexturePerCharacterSizedForItsEdge) {
    CMrvTextRender r;
    r.SetText("\x82\xA0\x82\xA2", 16, 0);  // two double-byte characters
    ASSERT_EQ(r.GetLength(), 2u);
    CMrvStrTexResource* s = r.GetStringResource();
    ASSERT_NE(s, nullptr);
    // 16 + 16 + 1 = 33: the next power of two is 64.
    EXPECT_EQ(s->GetCharResource(0)->GetTextureEdge(), 64);
    ASSERT_NE(s->GetCharTexture(1), nullptr);
    EXPECT_EQ(s->GetCharTexture(1)->GetWidth(), 64u);
    EXPECT_NE(s->GetCharTexture(0), s->GetCharTexture(1));
    STextFieldDesc d = MrvDefaultTextDesc();
    d.text = "ab\x82\xA0";
    d.effects = kMrvTextShadow;
    r.SetFont(d);
    EXPECT_EQ(r.GetLength(), 3u);
    EXPECT_EQ(r.GetStringResource()->GetCharResource(2)->GetTextureEdge(), 16);
    const SIZE m = r.Measure();
    EXPECT_GT(m.cx, 16);
    EXPECT_GT(m.cy, 8);
    r.SetText("", 16, 0);
    EXPECT_EQ(r.GetLength(), 0u);
    EXPECT_EQ(r.Measure().cx, 0);
    EXPECT_EQ(r.Measure().cy, 0);
    EXPECT_EQ(r.Draw(), S_OK);
}

TEST_F(TextRender, DrawsEachCharacterAtItsAdvanceWithItsShadow) {
    CMrvTextRender r;
    STextFieldDesc d = MrvDefaultTextDesc();
    d.text = "\x81\xA1\x81\xA1";  // two black squares (full-width)
    d.size = 24;
    d.color = 0x0000FF;  // red as a GDI colour
    d.effects = kMrvTextShadow;
    d.shadowColor = 0xFF0000;  // blue
    d.shadowAlpha = 255;
    r.SetFont(d);
    ASSERT_EQ(r.GetLength(), 2u);
    const STextCellInfo& c = r.GetChar(0)->GetCellInfo();
    ASSERT_GT(c.cellWidth, 0);
    r.SetPosition(100, 100);
    Scene([&] { r.Draw(); });
    auto s = Screen();
    // The body of each square: red around its middle, the second one a cell width further.
    const int cx = 100 + c.bodyX + c.bodyWidth / 2, cy = 100 + c.bodyY + c.bodyHeight / 2;
    EXPECT_EQ(At(s, cx, cy), 0xFF0000u);
    EXPECT_EQ(At(s, cx + c.cellWidth, cy), 0xFF0000u);
    // The shadow two pixels right and down shows past the body's bottom-right corner.
    const int sx = 100 + c.bodyX + c.bodyWidth, sy = 100 + c.bodyY + c.bodyHeight;
    EXPECT_EQ(At(s, sx, sy), 0x0000FFu);
    // Half the renderer's alpha halves the shadow's (a faint blue) and the body's.
    r.SetAlpha(0x80);
    Scene([&] { r.Draw(); });
    s = Screen();
    EXPECT_NEAR(static_cast<int>(At(s, sx, sy)), 0x80, 2);
    EXPECT_NEAR(static_cast<int>(At(s, cx, cy) >> 16), 0x80, 2);
    SavePng("quiz-text-render.png");
}

// Digits from one strip: cell i at (24 i, 0) of 24 x 32, the visible glyph 10 x 20 at (2, 4),
// each cell its own grey.
class NumberRender : public QuadWorld {
protected:
    void SetUp() override {
        QuadWorld::SetUp();
        if (HasFatalFailure()) return;
        CVTexture* t = MakeTexture(512, [](int x, int) { return 0xFF000000u | (0x10 * (x / 24 + 1)) * 0x010101u; });
        std::vector<SMrvGlyphEntry> table;
        for (LONG i = 0; i < 17; ++i) table.push_back({24 * i, 0, 24 * i + 24, 32, 10, 20, 2, 4});
        ASSERT_EQ(glyphs_.Load(SystemOf(t), table.data(), 17), S_OK);
    }
    void TearDown() override {
        glyphs_.Release();
        QuadWorld::TearDown();
    }
    std::vector<DWORD> Glyphs(CMrvNumberRender& n) {
        std::vector<DWORD> g;
        for (int i = 0; i < n.GetSlotCount(); ++i) g.push_back(n.Slot(i).GetGlyphIndex());
        return g;
    }
    CMrvNumTexResouce glyphs_;
};

TEST_F(NumberRender, SlotsForSignsPercentAndLeadingZeros) {
    struct Case {
        LONG value;
        DWORD options, minimum;
        std::vector<DWORD> glyphs;
    } const cases[] = {
        {0, 0, 0, {0}},
        {-5, 0, 3, {11, 0, 0, 5}},
        {7, 1, 0, {10, 7}},
        {-7, 1, 0, {11, 7}},
        {42, 2, 0, {4, 2, 12}},
        {42, 3, 0, {10, 4, 2, 12}},
        {-2147483647 - 1, 0, 0, {11, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},
    };
    CMrvNumberRender n;
    n.SetResource(&glyphs_);
    for (const Case& c : cases) {
        n.options = c.options;
        n.SetValue(c.value, c.minimum, 0);
        EXPECT_EQ(Glyphs(n), c.glyphs) << c.value;
    }
    // The leading zeros are cut so that the slots never exceed 20.
    n.options = 3;
    n.SetValue(5, 1000, 0);
    EXPECT_EQ(n.GetSlotCount(), 20);
    EXPECT_EQ(n.Slot(0).GetGlyphIndex(), 10u);
    EXPECT_EQ(n.Slot(19).GetGlyphIndex(), 12u);
    EXPECT_EQ(n.Slot(18).GetGlyphIndex(), 5u);
    const SIZE m = n.Measure();
    EXPECT_EQ(m.cx, 200);
    EXPECT_EQ(m.cy, 20);
}

TEST_F(NumberRender, RightAlignedAtTheAnchorWithOrWithoutPitch) {
    CMrvNumberRender n;
    n.SetResource(&glyphs_);
    n.SetValue(123, 0, 0);
    n.param.x = 300;
    n.param.y = 100;
    n.param.pivotX = 0;
    Scene([&] { n.Draw(); });
    auto s = Screen();
    // Glyphs abut by their widths, the last one's right edge at x 300, tops at y 104.
    EXPECT_EQ(At(s, 295, 110), 0x404040u);  // the "3" cell
    EXPECT_EQ(At(s, 285, 110), 0x303030u);
    EXPECT_EQ(At(s, 275, 110), 0x202020u);
    EXPECT_EQ(At(s, 301, 110), 0u);
    EXPECT_EQ(At(s, 295, 102), 0u);
    n.SetValue(123, 0, 30);
    n.alignment = 0;
    Scene([&] { n.Draw(); });
    s = Screen();
    EXPECT_EQ(At(s, 295, 110), 0x404040u);
    EXPECT_EQ(At(s, 265, 110), 0x303030u);  // 30 further left each
    EXPECT_EQ(At(s, 235, 110), 0x202020u);
    EXPECT_EQ(At(s, 280, 110), 0u);
    n.alignment = 1;  // left-aligned from the anchor, no new layout
    Scene([&] { n.Draw(); });
    s = Screen();
    EXPECT_EQ(At(s, 305, 110), 0x202020u);
    EXPECT_EQ(At(s, 335, 110), 0x303030u);
    SavePng("quiz-number-render.png");
}

}  // namespace
