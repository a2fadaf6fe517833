// The text field on a glyph rasteriser of fixed metrics (layout is then arithmetic), its cache
// and drawing on the software device, and one field of real glyphs with ruby, an indent, two
// colours and a vertical field, kept as a picture.
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextInfoBuffers.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "tests/Common/TextControl/FixedRasterizer.h"
#include "Lib/dx/SurfacePng.h"
#include "Platform/gdi/GdiObjects.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gfxtest::ResourceTest;
using texttest::CFixedRasterizer;

// Fields laid out with a rasteriser of fixed metrics, all attached to one cache. Tests get fields
// from Field() and texts from Param(), then compare cell positions with plain arithmetic.
class TextFieldTest : public ResourceTest {
protected:
    // The base class goes first, since the cache is created on its device. The rasteriser is
    // swapped for the whole program, so the earlier one is kept for TearDown.
    void SetUp() override {
        ResourceTest::SetUp();
        previous_ = SetGlyphRasterizer(&fixed_);
        SFontFace face;
        face.faceId = 0;
        std::strcpy(face.faceName, "ＭＳ ゴシック");
        face.charSet = SHIFTJIS_CHARSET;
        face.pitchAndFamily = FIXED_PITCH;
        g_FontTable.Faces()[0] = face;
        const std::int32_t sizes[] = {512};
        ASSERT_EQ(cache_.Create(&g_Graphics, 1, sizes), S_OK);
    }
    // Runs against the order of SetUp: the fields go before the cache they are attached to, and
    // the base class goes last because cache and fields use its device.
    void TearDown() override {
        fields_.clear();
        cache_.Release();
        g_FontTable.Faces().clear();
        SetGlyphRasterizer(previous_);
        ResourceTest::TearDown();
    }
    // The fixture owns each field through a pointer, so a returned reference stays valid when a
    // further field makes the vector grow. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    CTextField& Field(std::int32_t w, std::int32_t h, std::uint32_t layoutFlags = 0, std::int32_t pitch = 0) {
        fields_.push_back(std::make_unique<CTextField>());
        CTextField& f = *fields_.back();
        EXPECT_EQ(f.Create(&g_Graphics, nullptr, nullptr, 1, pitch), S_OK);
        EXPECT_EQ(f.SetSize(w, h), S_OK);
        f.SetLayoutFlags(layoutFlags);
        EXPECT_EQ(cache_.AttachField(&f), S_OK);
        return f;
    }
    // The text is handed on as a pointer, so the string must live until the field has taken it.
    // With the default height of 24, half-width characters advance 12 and full-width ones 24.
    static STextParam Param(const char* text, std::uint16_t height = 24, std::uint32_t align = kAlignDefault,
                            std::uint32_t color = 0xFFFFFF) {
        STextParam p;
        p.text = text;
        p.fontHeight = height;
        p.style.color = color;
        p.style.quality = 3;
        p.alignFlags = align;
        return p;
    }
    // Positions along the row, in text order. Line breaks have cells of their own and are left
    // out, so the list matches the visible characters.
    static std::vector<int> Xs(const CTextField& f) {
        std::vector<int> xs;
        for (const auto& c : f.Cells())
            if (c->GetCharCode() != 10) xs.push_back(c->m_x);
        return xs;
    }
    // Characters per visual line after wrapping; a line break is not counted in its row.
    static std::vector<std::uint32_t> LineCounts(const CTextField& f) {
        std::vector<std::uint32_t> n;
        for (const auto& v : f.VisualLines()) n.push_back(v.count);
        return n;
    }
    // Counts the glyphs it makes, which lets a test tell a new rasterisation from a mere change of
    // style.
    CFixedRasterizer fixed_;
    IGlyphRasterizer* previous_ = nullptr;
    CTextFieldCharTextureBuffer cache_;
    std::vector<std::unique_ptr<CTextField>> fields_;
};

TEST_F(TextFieldTest, EmptyTextAppendsAndLineBreaks) {
    CTextField& f = Field(400, 100);
    STextParam empty = Param("");
    ASSERT_EQ(f.SetText(&empty), S_OK);
    EXPECT_TRUE(f.Cells().empty());
    EXPECT_TRUE(f.LogicalLines().empty());
    ASSERT_EQ(f.Draw(255), S_OK);
    EXPECT_EQ(f.Renderer().CharCount(), 0u);
    // Filled with ones so that the zeros below must have been written. The four sides are joined
    // by OR, which gives 0 only when each of them is 0.
    RECT r{1, 1, 1, 1};
    ASSERT_EQ(f.GetLastCharRect(&r), S_OK);
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);

    STextParam ab = Param("AB"), cd = Param("CD"), brk = Param("\nCD");
    ASSERT_EQ(f.SetText(&ab), S_OK);
    // Appending goes on in the last logical line: two and two characters make one line of four.
    ASSERT_EQ(f.AppendText(&cd), S_OK);
    ASSERT_EQ(f.LogicalLines().size(), 1u);
    EXPECT_EQ(f.LogicalLines()[0].count, 4);
    ASSERT_EQ(f.SetText(&ab), S_OK);
    ASSERT_EQ(f.AppendText(&brk), S_OK);
    ASSERT_EQ(f.LogicalLines().size(), 2u);
    EXPECT_EQ(f.LogicalLines()[1].count, 2);
    // The cells are A, B, the break, C and D. The break takes index 2, so the second line starts
    // at 3 although its count is two.
    EXPECT_EQ(f.LogicalLines()[1].first, 3u);

    // A trailing line break: a final empty logical line at the end of the cells; the break cell
    // gives its line the font's height.
    STextParam trailing = Param("AB\n", 30);
    ASSERT_EQ(f.SetText(&trailing), S_OK);
    ASSERT_EQ(f.LogicalLines().size(), 2u);
    EXPECT_EQ(f.LogicalLines()[1].count, 0);
    EXPECT_EQ(f.LogicalLines()[1].first, f.Cells().size());
    ASSERT_EQ(f.UpdateGlyphs(false), S_OK);
    // The empty last line exists among the logical lines but gets no row of its own.
    ASSERT_EQ(f.GetVisualLineCount(), 1u);
    EXPECT_EQ(f.VisualLines()[0].extentY, 30);
    ASSERT_EQ(f.GetLastCharRect(&r), S_OK);
    EXPECT_EQ(r.left, 15);  // "B" at 15, advance 15, 30 high
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 30);

    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    EXPECT_EQ(f.SetSize(0, 10), E_INVALIDARG);
    EXPECT_EQ(f.AppendText(nullptr), E_INVALIDARG);
    CTextField loose;
    // A field that was never created has no device, and both calls report that instead of doing
    // nothing quietly.
    EXPECT_EQ(loose.UpdateGlyphs(false), kHrNoDevice);
    EXPECT_EQ(loose.Draw(255), kHrNoDevice);
    // The fixture's own hook goes back in, not null, so that trace lines are captured again for
    // the rest of the test run.
    SetTraceOutputHook(gfxtest::CaptureLine);
}

// Rows: breaking, hanging indent, pitch, alignment within the line and across it.
TEST_F(TextFieldTest, RowLayoutCases) {
    struct Case {
        const char* name;
        std::int32_t width;
        const char* text;
        std::uint16_t height;
        std::uint32_t align;
        std::vector<std::uint32_t> counts;
        std::vector<int> xs;
    } cases[] = {
        {"ten of 24 in 100", 100, "あいうえおかきくけこ", 24, 0x38, {4, 4, 2}, {0, 24, 48, 72, 0, 24, 48, 72, 0, 24}},
        {"wider than the field", 10, "あい", 24, 0x38, {1, 1}, {0, 0}},
        {"centred", 300, "AAAAAAAAAA", 20, 0x39, {10}, {100, 110, 120, 130, 140, 150, 160, 170, 180, 190}},
        {"end", 300, "AAAAAAAAAA", 20, 0x3A, {10}, {200, 210, 220, 230, 240, 250, 260, 270, 280, 290}},
        {"justified", 100, "AAA", 40, 0x3B, {3}, {0, 40, 80}},
        {"justified alone", 100, "A", 40, 0x3B, {1}, {0}},
    };
    for (const Case& c : cases) {
        // A fresh field for each case keeps text and layout of the case before out of the result.
        CTextField& f = Field(c.width, 400);
        STextParam p = Param(c.text, c.height, c.align);
        ASSERT_EQ(f.SetText(&p), S_OK);
        ASSERT_EQ(f.UpdateGlyphs(false), S_OK) << c.name;
        // Four characters of 24 take 96 of the 100, a fifth would need 120, so ten break into 4, 4
        // and 2. In a field of 10 no character fits, yet each row takes one, so the layout still
        // moves forward.
        EXPECT_EQ(LineCounts(f), c.counts) << c.name;
        // Ten characters of 10 leave 200 of the 300 free: centred starts at 100, end at 200.
        // Justified, three of 20 leave 40 of 100, shared by two gaps of 20: 0, 40, 80. A single
        // character has no gap to widen and stays at 0.
        EXPECT_EQ(Xs(f), c.xs) << c.name;
    }
}

TEST_F(TextFieldTest, IndentPitchAndCrossAlignment) {
    // Indent {line 0, 2}: wrapped lines start after the first two characters; line 1 at 0 again.
    CTextField& f = Field(100, 400);
    STextParam p = Param("あいうえおかきくけこ\nさしす");
    ASSERT_EQ(f.SetText(&p), S_OK);
    const SIndentEntry indent{0, 2};
    ASSERT_EQ(f.SetIndentEntry(&indent), S_OK);
    ASSERT_EQ(f.UpdateGlyphs(false), S_OK);
    // The indent is two characters, 48 pixels, so wrapped rows have 52 left and hold two
    // characters each. The row after the break is a new logical line without an entry and begins
    // at 0.
    EXPECT_EQ(LineCounts(f), (std::vector<std::uint32_t>{4, 2, 2, 2, 3}));
    EXPECT_EQ(Xs(f), (std::vector<int>{0, 24, 48, 72, 48, 72, 48, 72, 48, 72, 0, 24, 48}));

    // Pitch 30 with lines 24 thick, bottom-aligned: bottoms at 24, 54, 84.
    CTextField& g = Field(24, 400, 0, 30);
    STextParam three = Param("あいう");
    ASSERT_EQ(g.SetText(&three), S_OK);
    ASSERT_EQ(g.UpdateGlyphs(false), S_OK);
    std::vector<int> bottoms;
    for (const auto& c : g.Cells()) bottoms.push_back(c->m_y + c->LayoutHeight());
    EXPECT_EQ(bottoms, (std::vector<int>{24, 54, 84}));

    // A 16-high character in a line 24 thick: 0x38 bottom 8, 0x34 centre 4, 0x30 top 0.
    for (auto [align, y] : {std::pair{0x38u, 8}, std::pair{0x34u, 4}, std::pair{0x30u, 0}}) {
        CTextField& h = Field(400, 100);
        // Only the small character carries the alignment under test. The larger one sets the
        // line's thickness and fills it, so it stays at 0.
        STextParam big = Param("A", 24), small = Param("B", 16, align);
        ASSERT_EQ(h.SetText(&big), S_OK);
        ASSERT_EQ(h.AppendText(&small), S_OK);
        ASSERT_EQ(h.UpdateGlyphs(false), S_OK);
        EXPECT_EQ(h.Cells()[1]->m_y, y) << std::hex << align;
        EXPECT_EQ(h.Cells()[0]->m_y, 0);
    }

    // The block of lines: centred and at the end of the height.
    for (auto [flags, top] : {std::pair{1u, (100 - 48) / 2}, std::pair{2u, 100 - 48}}) {
        // Two rows of 24 make a block of 48 in a height of 100: centred it starts at 26, at the
        // end at 52. Rows keep their distance of 24 in both.
        CTextField& b = Field(24, 100, flags);
        STextParam two = Param("あい");
        ASSERT_EQ(b.SetText(&two), S_OK);
        ASSERT_EQ(b.UpdateGlyphs(false), S_OK);
        EXPECT_EQ(b.Cells()[0]->m_y, top);
        EXPECT_EQ(b.Cells()[1]->m_y, top + 24);
    }
}

TEST_F(TextFieldTest, ColumnsRunDownAndLeftwards) {
    // A height of 48 holds two characters of 24, so the third opens a second column.
    CTextField& f = Field(200, 48, kLayoutVertical);
    f.SetLineSpacing(4);
    STextParam p = Param("あいう");
    // The field's flag makes the lines run as columns; this one makes each character swap its
    // layout sizes. A vertical field needs both.
    p.style.flags = kGlyphVertical;
    ASSERT_EQ(f.SetText(&p), S_OK);
    ASSERT_EQ(f.UpdateGlyphs(false), S_OK);
    ASSERT_EQ(LineCounts(f), (std::vector<std::uint32_t>{2, 1}));
    const auto& c = f.Cells();
    EXPECT_EQ(c[0]->m_x, 0);
    EXPECT_EQ(c[0]->m_y, 0);
    EXPECT_EQ(c[1]->m_y, 24);
    // Cell positions are relative to the field's position, so every column after the first has a
    // negative x: spacing 4 plus thickness 24 gives -28.
    EXPECT_EQ(c[2]->m_x, -(4 + 24));  // the next column lies left of the first
    EXPECT_EQ(c[2]->m_y, 0);
    EXPECT_EQ(c[0]->LayoutWidth(), 24);  // vertical: the cell height across, the advance along
}

TEST_F(TextFieldTest, RubyOverItsBaseAndBeyondTheText) {
    CTextField& f = Field(400, 100);
    STextParam p = Param("Aあ");
    ASSERT_EQ(f.SetText(&p), S_OK);
    SRubyDesc ruby;
    ruby.line = 0;
    ruby.column = 1;
    ruby.baseCount = 1;
    ruby.rubyFlags = 1;
    ruby.text = "ab";
    ruby.fontHeight = 20;  // advance 10 each
    ASSERT_EQ(f.AddRuby(&ruby), S_OK);
    SRubyDesc lost = ruby;
    lost.line = 5;
    ASSERT_EQ(f.AddRuby(&lost), S_OK);
    ASSERT_EQ(f.UpdateGlyphs(false), S_OK);
    const auto& r = f.RubyCells();
    ASSERT_EQ(r.size(), 4u);
    const auto& base = *f.Cells()[1];
    EXPECT_EQ(base.m_x, 12);
    EXPECT_EQ(r[0]->m_base, &base);
    // Two ruby characters of 10 are 20 wide over a base of 24. The spare 4 is halved, so they
    // start 2 and 12 from the base's x, and they stand their own height of 20 above it.
    EXPECT_EQ(r[0]->m_x, base.m_x + 2);
    EXPECT_EQ(r[1]->m_x, base.m_x + 12);
    EXPECT_EQ(r[0]->m_y, base.m_y - 20);
    EXPECT_EQ(r[2]->m_base, nullptr);  // beyond the text: no base, never drawn
    EXPECT_EQ(f.RubyRecords()[0].extentX, 20);

    // The reveal: ruby comes with its base only.
    ASSERT_EQ(f.DrawLineChars(0, 1, 255), S_OK);
    EXPECT_EQ(f.Renderer().CharCount(), 1u);
    ASSERT_EQ(f.DrawLineChars(0, 99, 255), S_OK);
    EXPECT_EQ(f.Renderer().CharCount(), 4u);  // two characters and the two ruby of the second
    // A count beyond the line's length means the whole line.
    ASSERT_EQ(f.DrawLineChars(1, 5, 255), S_OK);  // index == line count: nothing, success
    // The call drew nothing, so the count is still that of the draw before.
    EXPECT_EQ(f.Renderer().CharCount(), 4u);
    ASSERT_EQ(f.Draw(255), S_OK);
    EXPECT_EQ(f.Renderer().CharCount(), 4u);
}

// Resolves index 5 to a colour and answers -1, no colour, for other indices. The context pointer
// is not used.
std::int32_t Blue(std::int32_t index, void*) { return index == 5 ? 0x00FF0000 : -1; }

TEST_F(TextFieldTest, ColourEntriesCarryOnAcrossLines) {
    CTextField& f = Field(400, 200);
    f.SetColorResolver(&Blue, nullptr);
    STextParam p = Param("AA\nBB\nCC\nDD", 24, kAlignDefault, 0x00FFFFFF);
    ASSERT_EQ(f.SetText(&p), S_OK);
    const SColorEntry entry{2, 0, 5};
    ASSERT_EQ(f.SetColorEntry(&entry), S_OK);
    ASSERT_EQ(f.UpdateGlyphs(false), S_OK);
    std::vector<std::uint32_t> colours;
    for (const auto& c : f.Cells())
        if (c->GetCharCode() != 10) colours.push_back(c->Style().color);
    const std::uint32_t w = 0xFFFFFF, b = 0xFF0000;
    EXPECT_EQ(colours, (std::vector<std::uint32_t>{w, w, w, w, b, b, b, b}));
}

TEST_F(TextFieldTest, StyleChangesRerenderOnlyForTheFont) {
    CTextField& f = Field(400, 100);
    STextParam p = Param("ABC");
    p.style.flags = kGlyphFixedHeight;
    p.style.fixedHeight = 24;
    ASSERT_EQ(f.SetText(&p), S_OK);
    // Read after SetText, which has already rendered the characters; from here on an increase
    // means that something was rasterised again.
    const int before = fixed_.glyphs;
    const BYTE* body = f.Cells()[1]->Body().GetData();
    SCharStyleChange colour;
    colour.line = 0;
    colour.column = 1;
    colour.count = 1;
    colour.style.color = 0x00123456;
    // The mask names the members of the style to take over. With the text colour alone, no glyph
    // is made and the pixel buffer stays the same one.
    colour.mask = kStyleTextColor;
    ASSERT_EQ(f.ApplyCharStyle(&colour), S_OK);
    EXPECT_EQ(fixed_.glyphs, before);
    EXPECT_EQ(f.Cells()[1]->Body().GetData(), body);
    EXPECT_EQ(f.Cells()[1]->Style().color, 0x123456u);
    EXPECT_EQ(f.Cells()[0]->Style().color, 0xFFFFFFu);

    SCharStyleChange height;
    height.line = 0;
    height.column = 0;
    height.count = 2;
    // A half-width character advances by half the font height, so 40 gives 20. The cell height
    // comes separately from the fixed height of 30.
    height.fontHeight = 40;
    height.style.fixedHeight = 30;
    height.mask = kStyleHeight;
    ASSERT_EQ(f.ApplyCharStyle(&height), S_OK);
    EXPECT_GT(fixed_.glyphs, before);
    EXPECT_EQ(f.Cells()[0]->Advance(), 20);  // rendered again at 40
    // The colour set before outlives the new rendering, because the mask of this change names only
    // the height.
    EXPECT_EQ(f.Cells()[1]->Style().color, 0x123456u);
    EXPECT_EQ(f.Cells()[0]->CellHeight(), 30);  // the style's fixed height comes with the height
    // The third character lies outside the count of 2 and keeps its advance of 12 and its cell of
    // 24.
    EXPECT_EQ(f.Cells()[2]->Advance(), 12);
    EXPECT_EQ(f.Cells()[2]->CellHeight(), 24);
    SCharStyleChange beyond = height;
    // A line beyond the text is accepted and changes nothing, so a caller need not check the line
    // count first.
    beyond.line = 3;
    EXPECT_EQ(f.ApplyCharStyle(&beyond), S_OK);
}

TEST_F(TextFieldTest, UnmappedUserDefinedCharacterUsesTheTextFont) {
    CTextField& f = Field(400, 100);
    // One double-byte character from the user-defined range of the Windows Shift-JIS code page.
    // Its second byte alone would be "@", so a single cell below shows that the pair was read
    // together. The cast is needed where char is signed.
    const char text[] = {static_cast<char>(0xF0), 0x40, 0};
    STextParam p = Param(text);
    p.faceId = 0;
    ASSERT_EQ(f.SetText(&p), S_OK);
    ASSERT_EQ(f.Cells().size(), 1u);
    EXPECT_EQ(f.Cells()[0]->GetCharCode(), 0xF040u);
    EXPECT_EQ(f.Cells()[0]->m_faceId, 0u);
    EXPECT_EQ(f.Cells()[0]->Advance(), 24);
}

// Two fields share a cache: a change in one re-places both; their planes never overlap.
TEST_F(TextFieldTest, FieldsShareTheCacheWithoutOverlap) {
    CTextField& a = Field(400, 100);
    CTextField& b = Field(400, 100);
    STextParam pa = Param("あいうえお"), pb = Param("かきくけこ", 30);
    ASSERT_EQ(a.SetText(&pa), S_OK);
    ASSERT_EQ(b.SetText(&pb), S_OK);
    // The dirty mark belongs to the cache, so updating one field places the glyphs of both and
    // clears it.
    ASSERT_EQ(a.UpdateGlyphs(false), S_OK);
    EXPECT_FALSE(cache_.IsDirty());
    EXPECT_EQ(a.UpdateGlyphs(false), S_FALSE);  // nothing changed
    STextParam more = Param("さし");
    ASSERT_EQ(a.AppendText(&more), S_OK);
    EXPECT_TRUE(cache_.IsDirty());
    // The text was added to the other field; the update through this one has to place that field's
    // new characters too.
    ASSERT_EQ(b.UpdateGlyphs(false), S_OK);
    std::vector<RECT> boxes;
    for (CTextField* f : {&a, &b})
        for (const auto& c : f->Cells()) {
            const SGlyphPlacement& g = c->m_placement;
            // The area a character takes in the texture: its planes side by side, from the placed
            // texel on. The fixture's cache has a single texture, so comparing these boxes is
            // enough.
            boxes.push_back({g.texelX, g.texelY, g.texelX + g.desc.width, g.texelY + g.desc.height});
        }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const RECT& p = boxes[i];
            const RECT& q = boxes[j];
            // Two boxes are apart when one ends before the other begins in either direction. Right
            // and bottom are exclusive, so boxes that touch do not overlap.
            const bool apart = p.right <= q.left || q.right <= p.left || p.bottom <= q.top || q.bottom <= p.top;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    // Attaching a field a second time is no error, but it must not enter it twice: the count stays
    // at two.
    EXPECT_EQ(cache_.AttachField(&a), S_FALSE);
    EXPECT_EQ(cache_.Fields().size(), 2u);
    CTextFieldCharTextureBuffer other;
    const std::int32_t sizes[] = {64};
    ASSERT_EQ(other.Create(&g_Graphics, 1, sizes), S_OK);
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    // A field belongs to one cache at a time. Another cache neither takes it over nor lets it go.
    EXPECT_EQ(other.AttachField(&a), E_FAIL);
    EXPECT_EQ(other.DetachField(&a), E_INVALIDARG);
    SetTraceOutputHook(gfxtest::CaptureLine);
    ASSERT_EQ(cache_.DetachField(&a), S_OK);
    // Detaching clears both ends of the link, the field's pointer and the cache's list.
    EXPECT_EQ(a.GetCharTextureBuffer(), nullptr);
    EXPECT_EQ(cache_.Fields().size(), 1u);
}

// A full cache fails the update with 0x80070103, and the next update tries again.
TEST_F(TextFieldTest, FullCacheFailsTheUpdate) {
    CTextFieldCharTextureBuffer small;
    // The body of a full-width character at height 24 is 22 wide, so no two of the five fit side
    // by side in 32.
    const std::int32_t sizes[] = {32};
    ASSERT_EQ(small.Create(&g_Graphics, 1, sizes), S_OK);
    CTextField f;
    ASSERT_EQ(f.Create(&g_Graphics, nullptr, nullptr, 1, 0), S_OK);
    ASSERT_EQ(f.SetSize(400, 100), S_OK);
    ASSERT_EQ(small.AttachField(&f), S_OK);
    STextParam p = Param("あいうえお");
    ASSERT_EQ(f.SetText(&p), S_OK);
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    EXPECT_EQ(f.UpdateGlyphs(false), kHrGlyphCacheFull);
    EXPECT_TRUE(small.IsDirty());
    // Draw updates the glyphs itself while the cache is dirty, so it meets the same failure and
    // passes the code on.
    EXPECT_EQ(f.Draw(255), kHrGlyphCacheFull);
    SetTraceOutputHook(gfxtest::CaptureLine);
    small.Release();
    // Releasing the cache lets go of its fields, so the field, which lives on here, is not left
    // with a pointer to it.
    EXPECT_EQ(f.GetCharTextureBuffer(), nullptr);
}

// The glyph export: one descriptor per character of the line, ruby of its bases in the second
// array; both counts report all characters visited, beyond the capacity too.
TEST_F(TextFieldTest, LineGlyphsExport) {
    CTextField& f = Field(400, 100);
    // Exported positions include the field's own position, so the character after the 12-wide "A"
    // is found at 5 + 12.
    ASSERT_EQ(f.SetPosition(5, 7), S_OK);
    STextParam p = Param("Aあい");
    p.style.edgeColor = 0x00ABCDEF;
    ASSERT_EQ(f.SetText(&p), S_OK);
    SRubyDesc ruby;
    ruby.column = 1;
    ruby.baseCount = 1;
    ruby.text = "x";
    ruby.fontHeight = 10;
    ASSERT_EQ(f.AddRuby(&ruby), S_OK);
    STextGlyphDesc glyphs[2], rubies[4];
    // The counts go in as capacities and come back as the number visited: the line has three
    // characters, the array takes two and the count returns as 3.
    std::uint32_t count = 2, rubyCount = 4;
    ASSERT_EQ(f.GetLineGlyphs(0, &count, glyphs, &rubyCount, rubies), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(rubyCount, 1u);
    EXPECT_EQ(glyphs[1].code, 0x82A0u);
    EXPECT_EQ(glyphs[1].x, 5 + 12);
    EXPECT_EQ(glyphs[1].y, 7);
    EXPECT_EQ(glyphs[1].advance, 24);
    EXPECT_EQ(glyphs[1].ascent, 18);
    EXPECT_EQ(glyphs[1].body.x, 5 + 12 + 1);  // the black box one pixel from the pen
    EXPECT_EQ(glyphs[1].body.width, 22);
    EXPECT_EQ(glyphs[1].body.color, 0xFFFFFFu);
    // An edge colour was given, but without the edge flag there is no edge plane and its quad
    // stays empty.
    EXPECT_EQ(glyphs[1].edge.width, 0);
    EXPECT_EQ(rubies[0].code, static_cast<std::uint32_t>('x'));
    // The last call left 3 in here; the capacity has to be set again before the array is passed
    // once more.
    count = 2;
    EXPECT_EQ(f.GetLineGlyphs(1, &count, glyphs, nullptr, nullptr), S_OK);  // no such line
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    // A character count is required whether or not an array comes with it; the ruby pair may be
    // left out, as the call above shows.
    EXPECT_EQ(f.GetLineGlyphs(0, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(f.GetLineGlyphs(0, nullptr, glyphs, nullptr, nullptr), E_INVALIDARG);
    SetTraceOutputHook(gfxtest::CaptureLine);
    EXPECT_EQ(cache_.BeginUpdate(), S_OK);
    EXPECT_EQ(cache_.EndUpdate(), S_OK);
    CTextFieldCharTextureBuffer none;
    EXPECT_EQ(none.BeginUpdate(), kHrNoDevice);
}

// The range tables hand the field only the entries at or after the start position.
TEST_F(TextFieldTest, RangeTablesApplyFromTheirStart) {
    CTextField& f = Field(400, 200);
    STextParam p = Param("AA\nBB\nCC");
    ASSERT_EQ(f.SetText(&p), S_OK);
    CTextFontInfoBuffer fonts;
    STextFontEntry entry;
    entry.line = 2;
    entry.column = 0;
    entry.count = 2;
    entry.colour = 0x000000FF;
    ASSERT_EQ(fonts.Add(&entry), S_OK);
    // Cells are counted across the lines, breaks included: "AA" is 0 and 1, "BB" 3 and 4, "CC" 6
    // and 7.
    auto colourOf = [&](size_t cell) { return f.Cells()[cell]->Style().color; };
    // The entry begins at (2, 0), before the start. It is skipped whole, although its second
    // character lies at (2, 1).
    ASSERT_EQ(fonts.Apply(&f, 2, 1, 24, 30, 3, 0xFFFFFF, 0xFFFFFF, 0, 0), S_OK);
    EXPECT_EQ(colourOf(6), 0xFFFFFFu);  // skipped from (2, 1)
    ASSERT_EQ(fonts.Apply(&f, 2, 0, 24, 30, 3, 0xFFFFFF, 0xFFFFFF, 0, 0), S_OK);
    EXPECT_EQ(colourOf(6), 0xFFu);
    EXPECT_EQ(colourOf(7), 0xFFu);
    EXPECT_EQ(colourOf(0), 0xFFFFFFu);
    STextFontEntry bigger = entry;
    bigger.line = 0;
    // This entry is to change the size alone: 150 % of 24 is 36, and a half-width character of
    // that height advances 18.
    bigger.colour = kFontColourUnchanged;
    bigger.sizeCode = 5;  // 150 %
    CTextFontInfoBuffer sizes;
    ASSERT_EQ(sizes.Add(&bigger), S_OK);
    ASSERT_EQ(sizes.Apply(&f, 0, 0, 24, 30, 3, 0, 0, 0, 0), S_OK);
    EXPECT_EQ(f.Cells()[0]->Advance(), 18);  // 36 high now
    STextFontEntry wrong = entry;
    // The table accepts any entry it is given here; a size code it cannot use is found when the
    // table is applied.
    wrong.sizeCode = 0;
    CTextFontInfoBuffer bad;
    ASSERT_EQ(bad.Add(&wrong), S_OK);
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    EXPECT_EQ(bad.Apply(&f, 0, 0, 24, 30, 3, 0, 0, 0, 0), E_FAIL);

    // Ruby: flags are the mode with the base style bit; a text over 1023 bytes is refused.
    CTextRubyInfoBuffer ruby;
    const std::vector<BYTE> ab = {0, 0, 2, 0, 'a', 'b'};
    ASSERT_EQ(ruby.Add(99, 1, 0, 2, 1, ab), S_OK);
    ASSERT_EQ(ruby.Add(99, 0, 1, 1, 0, ab), S_OK);  // before the start: not applied
    ASSERT_EQ(ruby.Add(4, 0, 0, 0, 0, {}), S_OK);    // a marker: never applied
    ASSERT_EQ(ruby.Apply(&f, 1, 0, 0, 12, 600, p.style), S_OK);
    ASSERT_EQ(f.RubyRecords().size(), 1u);
    EXPECT_EQ(f.RubyRecords()[0].desc.rubyFlags, 1u | kRubyTakesBaseStyle);
    EXPECT_EQ(f.RubyRecords()[0].desc.fontWeight, 600);
    EXPECT_EQ(f.RubyRecords()[0].count, 2u);
    std::vector<BYTE> longRuby = {0, 0, 0x00, 0x04};  // 1024 bytes
    // Four leading bytes, then 1024 of text, one more than is allowed. As with the size code, Add
    // succeeds and Apply refuses.
    longRuby.resize(4 + 1024, 'r');
    CTextRubyInfoBuffer tooLong;
    ASSERT_EQ(tooLong.Add(1, 2, 0, 1, 0, longRuby), S_OK);
    EXPECT_EQ(tooLong.Apply(&f, 0, 0, 0, 12, 600, p.style), E_FAIL);
    SetTraceOutputHook(gfxtest::CaptureLine);

    // Default colours and indents become the field's entries.
    CTextCharDefColorInfoBuffer colours;
    ASSERT_EQ(colours.Add(1, 1, 5), S_OK);
    ASSERT_EQ(colours.Add(0, 0, 6), S_OK);
    f.SetColorResolver(&Blue, nullptr);
    ASSERT_EQ(colours.Apply(&f, 1, 0), S_OK);
    ASSERT_EQ(f.UpdateGlyphs(false), S_OK);
    EXPECT_EQ(colourOf(3), 0xFFFFFFu);
    EXPECT_EQ(colourOf(4), 0xFF0000u);
    CTextIndentInfoBuffer indents;
    CTextHyperlinkInfoBuffer links;
    // Tables without entries apply with success and leave the field as it is.
    EXPECT_EQ(indents.Apply(&f, 0, 0), S_OK);
    EXPECT_EQ(links.Apply(&f, 0, 0), S_OK);
}

// The field's own "Item" covers its rectangle, follows it and leaves with it.
TEST_F(TextFieldTest, OwnItemInTheToolkit) {
    // Declared outside the inner block so that it outlives the field; the block's end destroys the
    // field and shows that its item leaves the root.
    GsUIF::CControl control;
    ASSERT_TRUE(control.BuildRootItem());
    GsUIF::CItem* root = control.GetRootItem();
    {
        CTextField f;
        // Position and size are set before there is an item, so Create has to hand them over to
        // the new one.
        ASSERT_EQ(f.SetPosition(10, 20), S_OK);
        ASSERT_EQ(f.SetSize(300, 40), S_OK);
        ASSERT_EQ(f.Create(&g_Graphics, &control, root, 7, 0), S_OK);
        GsUIF::CItem* item = f.Item();
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->GetType()->name, "Item");
        EXPECT_EQ(item->GetId(), 7);
        // The item leads back to its field through this pointer, so the field must not move in
        // memory while the item exists.
        EXPECT_EQ(item->GetUserData(), &f);
        EXPECT_EQ(item->GetLayer(), 0);
        EXPECT_EQ(item->GetWidth(), 300);
        ASSERT_EQ(f.SetPosition(50, 60), S_OK);
        EXPECT_EQ(item->GetX(), 50);
        ASSERT_EQ(f.SetSize(120, 30), S_OK);
        EXPECT_EQ(item->GetHeight(), 30);
        f.EnableItem(false);
        EXPECT_TRUE(item->IsDisabled());
        // Disabling does not take the item out of the tree; it can still be found by its id.
        EXPECT_EQ(root->FindChild(7), item);
        EXPECT_EQ(TextFieldItemProc(item, 9, nullptr, nullptr), 0);
    }
    EXPECT_EQ(root->FindChild(7), nullptr);
    EXPECT_EQ(CTextField().Create(nullptr, nullptr, nullptr, 1, 0), E_INVALIDARG);
}

// Real glyphs: a line with ruby, an indented wrap, two colours, and a vertical field.
class RealTextFieldTest : public ResourceTest {};

// Gives a colour for index 1 and -1 for other indices, which leaves a character its text's own
// colour.
std::int32_t Warm(std::int32_t index, void*) { return index == 1 ? 0x0060C0FF : -1; }

TEST_F(RealTextFieldTest, RubyIndentColoursAndVerticalFieldDrawn) {
    SFontFace face;
    face.faceId = 2;
    std::strcpy(face.faceName, "ＭＳ 明朝");
    face.charSet = SHIFTJIS_CHARSET;
    face.pitchAndFamily = FIXED_PITCH;
    g_FontTable.Faces()[2] = face;
    CTextFieldCharTextureBuffer cache;
    const std::int32_t sizes[] = {512, 512};
    ASSERT_EQ(cache.Create(&g_Graphics, 2, sizes), S_OK);

    CTextField row, column;
    // The pitch of 40 leaves 16 between lines of 24, room for the ruby of 12.
    ASSERT_EQ(row.Create(&g_Graphics, nullptr, nullptr, 1, 40), S_OK);
    ASSERT_EQ(row.SetSize(480, 200), S_OK);
    ASSERT_EQ(row.SetPosition(40, 40), S_OK);
    ASSERT_EQ(column.Create(&g_Graphics, nullptr, nullptr, 2, 0), S_OK);
    ASSERT_EQ(column.SetSize(200, 360), S_OK);
    // Columns run leftwards from the field's position, so x lies near the right border of the
    // picture.
    ASSERT_EQ(column.SetPosition(740, 40), S_OK);
    column.SetLayoutFlags(kLayoutVertical);
    column.SetLineSpacing(12);
    ASSERT_EQ(cache.AttachField(&row), S_OK);
    ASSERT_EQ(cache.AttachField(&column), S_OK);

    STextParam p;
    p.text = "「漢字」には振り仮名が付く。字下げのある行は、折り返すと二文字目の後ろから続きます。\n色の変わる行";
    p.faceId = 2;
    p.fontHeight = 24;
    p.style.color = 0x00FFFFFF;
    p.style.quality = 6;
    p.style.flags = kGlyphShadow;
    p.style.shadowX = p.style.shadowY = 2;
    p.style.shadowAlpha = 140;
    ASSERT_EQ(row.SetText(&p), S_OK);
    SRubyDesc ruby;
    // The base is the two characters after the opening bracket, in columns 1 and 2.
    ruby.line = 0;
    ruby.column = 1;
    ruby.baseCount = 2;
    ruby.rubyFlags = 3 | kRubyTakesBaseStyle;
    ruby.text = "かんじ";
    ruby.faceId = 2;
    ruby.fontHeight = 12;
    ruby.fontWeight = 600;
    ruby.style = p.style;
    ASSERT_EQ(row.AddRuby(&ruby), S_OK);
    const SIndentEntry indent{0, 1};
    ASSERT_EQ(row.SetIndentEntry(&indent), S_OK);
    row.SetColorResolver(&Warm, nullptr);
    const SColorEntry warm{1, 0, 1}, plain{1, 3, -1};
    ASSERT_EQ(row.SetColorEntry(&warm), S_OK);
    ASSERT_EQ(row.SetColorEntry(&plain), S_OK);

    // A copy, so that vertical and edge flags replace the shadow here without touching the row's
    // parameters.
    STextParam v = p;
    v.text = "縦書きの欄、ルビも右に。\n二行目はＡＢＣー";
    v.style.flags = kGlyphVertical | kGlyphEdge;
    v.style.edgeX = v.style.edgeY = 1;
    v.style.edgeColor = 0x00303060;
    v.style.edgeAlpha = 255;
    ASSERT_EQ(column.SetText(&v), S_OK);
    SRubyDesc vr = ruby;
    vr.line = 0;
    vr.column = 0;
    vr.baseCount = 3;
    vr.text = "たてがき";
    vr.style = v.style;
    ASSERT_EQ(column.AddRuby(&vr), S_OK);

    ASSERT_EQ(g_Graphics.BeginScene(), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF283848u, 1.0f, 0), S_OK);
    // No update was asked for before: the first draw places the glyphs and lays out the text, and
    // the position checks below rely on that.
    ASSERT_EQ(row.Draw(255), S_OK);
    ASSERT_EQ(column.Draw(255), S_OK);
    ASSERT_EQ(g_Graphics.EndScene(), S_OK);
    IDirect3DSurface9* back = BackBuffer();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(SaveRenderTargetAsPng("text_field.png", back), S_OK);
    // The pixels are copied out before the surface is released; the counting further down works on
    // this copy.
    const auto px = tqd3d::ReadPixels(back);
    back->Release();

    // The pieces sit where the layout says: the ruby above its base, the wrapped line indented,
    // the second logical line in the warm colour, the vertical field's first column at its right.
    ASSERT_GE(row.GetVisualLineCount(), 3u);
    const auto& rc = row.Cells();
    const auto& rr = row.RubyCells();
    ASSERT_EQ(rr.size(), 3u);
    for (const auto& r : rr) {
        ASSERT_NE(r->m_base, nullptr);
        EXPECT_LT(r->m_y, r->m_base->m_y);
    }
    const auto& second = row.VisualLines()[1];
    EXPECT_EQ(rc[second.first]->m_x, rc[1]->m_x);  // indent of one: after the first character
    const auto& warmLine = row.LogicalLines()[1];
    EXPECT_EQ(rc[warmLine.first]->Style().color, 0x0060C0FFu);
    EXPECT_EQ(rc[warmLine.first + 3]->Style().color, 0x00FFFFFFu);
    EXPECT_EQ(column.Cells()[0]->m_x, 0);
    EXPECT_GT(column.Cells()[1]->m_y, column.Cells()[0]->m_y);
    // Columns lie left of the field's x; their ruby right of its base.
    for (const auto& c : column.Cells()) {
        if (c->GetCharCode() == 10) continue;
        RECT box;
        c->GetLayoutBox(&box);
        // The layout box is relative to its cell. Its right side plus the cell's x may not pass 0,
        // the field's own position.
        EXPECT_LE(c->m_x + box.right, 0);
    }
    for (const auto& r : column.RubyCells()) {
        ASSERT_NE(r->m_base, nullptr);
        EXPECT_GT(r->m_x, r->m_base->m_x);
    }
    RECT bounds;
    ASSERT_EQ(column.GetTextBounds(&bounds, true), S_OK);
    // These bounds are in screen coordinates. Two columns of 24 with spacing between them must
    // reach further left than 740 - 48 = 692.
    EXPECT_LT(bounds.left, 740 - 2 * 24);
    int ink = 0;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = std::max<int>(0, bounds.left); x < bounds.right; ++x) ink += (px[y * 800 + x] & 0xFFFFFF) != 0x283848;
    EXPECT_GT(ink, 500);
    // The table is shared by all tests and this fixture has no TearDown of its own, so the face is
    // removed here.
    g_FontTable.Faces().clear();
}

}  // namespace
