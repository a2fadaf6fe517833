// The adventure text on a rasteriser of fixed metrics: the reveal tick against the frame time in
// its three modes, appends that reveal only the new characters, the offsets out of range, the
// limits of its setters and the line capacity.
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/TextControl/AdvText.h"
#include "Common/TextControl/FontTable.h"
#include "Lib/user/VbtsStream.h"
#include "tests/Common/TextControl/FixedRasterizer.h"

#include <cstring>
#include <vector>

namespace {

using gfxtest::ResourceTest;
using texttest::CFixedRasterizer;

HRESULT Layout(void*, SAdvTextLayout* layout, SAdvTextStyle* style) {
    layout->fontHeight = 24;
    style->fontHeight = 24;
    style->rubyFontHeight = 8;
    style->textColor = 0xFFFFFF;
    return S_OK;
}
HRESULT Style(void*, SGlyphStyle* style) {
    *style = SGlyphStyle{};
    style->color = 0xFFFFFF;
    style->quality = 3;
    return S_OK;
}
std::int32_t NoColour(std::int32_t, void*) { return -1; }

class AdvTextTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        previous_ = SetGlyphRasterizer(&fixed_);
        SFontFace face;
        std::strcpy(face.faceName, "ＭＳ ゴシック");
        face.charSet = SHIFTJIS_CHARSET;
        g_FontTable.Faces()[0] = face;
        const std::int32_t sizes[] = {512};
        ASSERT_EQ(cache_.Create(&g_Graphics, 1, sizes), S_OK);
        ASSERT_EQ(text_.Create(4, false, nullptr, nullptr, 100, &cache_, Layout, Style, NoColour, nullptr), S_OK);
        ASSERT_EQ(text_.SetSize(800, 600), S_OK);
    }
    void TearDown() override {
        text_.Release();
        cache_.Release();
        g_FontTable.Faces().clear();
        SetGlyphRasterizer(previous_);
        ResourceTest::TearDown();
    }
    HRESULT Append(const char* lines, std::uint32_t msPerChar, std::uint32_t startLine = 0, std::uint32_t startByte = 0) {
        stream_.Reset();
        EXPECT_EQ(stream_.AddText(lines), S_OK);
        return text_.AppendRecord(1, stream_.LineCount(), stream_.FirstRecord(), startLine, startByte, msPerChar, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
    }
    // (line, revealed) after each tick of ms.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Ticks(int n, std::uint32_t ms) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(text_.CallModeHandler(ms), S_OK);
            out.emplace_back(text_.CurrentLine(), text_.Revealed());
        }
        return out;
    }
    CFixedRasterizer fixed_;
    IGlyphRasterizer* previous_ = nullptr;
    CTextFieldCharTextureBuffer cache_;
    CAdvText text_;
    CVbtsStream stream_;
};

using Steps = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST_F(AdvTextTest, RevealAgainstTheFrameTime) {
    // 50 ms a character at 16 ms frames: two delay ticks, then 16, 32, 48 carried, then one.
    ASSERT_EQ(Append("abc", 50), S_OK);
    EXPECT_TRUE(text_.IsRevealing());
    EXPECT_EQ(Ticks(6, 16), (Steps{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}}));
    // Line by line: 1, 2, 3 of line 0, then 1, 2 of line 1, then shown.
    text_.Clear();
    ASSERT_EQ(Append("abc\nde", 10), S_OK);
    Ticks(2, 10);
    EXPECT_EQ(Ticks(5, 10), (Steps{{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}}));
    EXPECT_TRUE(text_.IsRevealing());
    Ticks(1, 10);
    EXPECT_EQ(text_.Handler(), kAdvTextShown);
    // All lines together: lines of 3 and 1 finish when 4 would be shown.
    text_.Clear();
    ASSERT_EQ(text_.SetRevealMode(kRevealAllLines), S_OK);
    ASSERT_EQ(Append("abc\nd", 10), S_OK);
    Ticks(2, 10);
    EXPECT_EQ(Ticks(3, 10), (Steps{{0, 1}, {0, 2}, {0, 3}}));
    Ticks(1, 10);
    EXPECT_EQ(text_.Handler(), kAdvTextShown);
    EXPECT_EQ(text_.Revealed(), 0xFFFFFFFFu);
    EXPECT_EQ(text_.DrawRevealed(), S_OK);
    // Speed 0 shows everything at once.
    text_.Clear();
    ASSERT_EQ(text_.SetRevealMode(kRevealLineByLine), S_OK);
    ASSERT_EQ(Append("ab\ncde", 0), S_OK);
    EXPECT_EQ(text_.Handler(), kAdvTextShown);
    EXPECT_EQ(text_.CurrentLine(), 2u);
    EXPECT_EQ(text_.Revealed(), 3u);
    EXPECT_TRUE(text_.Flags() & kAdvTextRevealed);
    EXPECT_EQ(text_.DrawRevealed(), S_OK);
}

TEST_F(AdvTextTest, AppendingRevealsOnlyTheNewCharacters) {
    ASSERT_EQ(Append("ab", 0), S_OK);
    EXPECT_EQ(text_.TotalChars(), 2u);
    // The stream now holds "ab" then "cd" on a new line: only line 1 is added.
    stream_.Reset();
    ASSERT_EQ(stream_.AddText("ab\ncd"), S_OK);
    ASSERT_EQ(text_.AppendRecord(2, 2, stream_.FirstRecord(), 1, 0, 10, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(text_.TotalChars(), 2u);  // the total restarts after a whole record was shown
    EXPECT_EQ(text_.Field().Cells().size(), 4u);
    EXPECT_EQ(text_.CurrentLine(), 1u);  // the cursor is not reset: what was shown stays shown
    EXPECT_TRUE(text_.IsRevealing());
}

TEST_F(AdvTextTest, OffsetsLimitsAndCapacity) {
    EXPECT_EQ(Append("ab", 0, 0, 5), E_FAIL);  // "char=" report
    EXPECT_EQ(Append("ab", 0, 2, 0), E_INVALIDARG);  // "line=" report
    EXPECT_EQ(text_.SetAlignmentBits(0x40), E_INVALIDARG);
    EXPECT_EQ(text_.SetAlignmentBits(0x3F), S_OK);
    EXPECT_EQ(text_.SetRevealMode(3), E_INVALIDARG);
    // Five lines do not fit the capacity of four.
    EXPECT_EQ(Append("a\nb\nc\nd\ne", 0), E_INVALIDARG);
    EXPECT_EQ(Append("a\nb\nc\nd", 0), S_OK);
    RECT r{};
    EXPECT_EQ(text_.GetLastCharRect(nullptr), E_INVALIDARG);
    EXPECT_EQ(text_.GetLastCharRect(&r), S_OK);
    CAdvText none;
    EXPECT_EQ(none.Create(0, false, nullptr, nullptr, 1, &cache_, Layout, Style, NoColour, nullptr), E_INVALIDARG);
    EXPECT_EQ(none.Create(1, false, nullptr, nullptr, 1, &cache_, nullptr, Style, NoColour, nullptr), E_INVALIDARG);
}

}  // namespace
