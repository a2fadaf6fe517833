// The text of one window of the adventure (the message window's message and name texts, the
// quiz's question): a text field fed with the lines of a text stream and the window's range
// tables, revealed character by character at the player's text speed and drawn as far as revealed.
// The window supplies its layout, text style and colour resolver through callbacks.
#pragma once

#include <windows.h>

#include "Common/TextControl/TextField.h"
#include "Common/TextControl/TextInfoBuffers.h"
#include "Lib/app/DebugHierarchy.h"

#include <cstdint>
#include <span>
#include <vector>

// What the window's layout query gives: its layout and its current style.
struct SAdvTextLayout {
    std::uint32_t faceId = 0;
    std::uint16_t fontHeight = 0;
    std::uint32_t defaultTextColor = 0, defaultShadowColor = 0;
};
struct SAdvTextStyle {
    std::uint32_t faceId = 0;
    std::uint16_t fontHeight = 0, rubyFontHeight = 0, fontWeight = 0;
    std::int32_t charSpacing = 0, lineSpacing = 0;
    std::uint32_t flags = 0;  // 0x10: the style supplies the along-line alignment
    std::uint32_t textColor = 0, shadowColor = 0;
    std::uint8_t glyphQuality = 0;
};
using AdvTextLayoutQuery = HRESULT (*)(void* user, SAdvTextLayout* layout, SAdvTextStyle* style);
// The glyph style the windows give their texts: the style's colours, quality and height, a shadow
// (2, 2, alpha 200) when decorated, an edge carried but off.
SGlyphStyle AdvTextWindowGlyphStyle(const SAdvTextStyle& style, bool decorated);
using AdvTextStyleQuery = HRESULT (*)(void* user, SGlyphStyle* style);

// Flags.
inline constexpr std::uint32_t kAdvTextCreated = 0x01;
inline constexpr std::uint32_t kAdvTextRevealed = 0x02;
inline constexpr std::uint32_t kAdvTextVertical = 0x10;
inline constexpr std::uint32_t kAdvTextPlainRequested = 0x100;
inline constexpr std::uint32_t kAdvTextPlainApplied = 0x200;

// Reveal modes and handler states.
inline constexpr std::uint8_t kRevealLineByLine = 0, kRevealAtOnce = 1, kRevealAllLines = 2;
inline constexpr std::uint32_t kAdvTextIdle = 0, kAdvTextRevealing = 1, kAdvTextShown = 2;

class CAdvText : public virtual CDebugHierarchy {
public:
    CAdvText() = default;
    ~CAdvText() override { Release(); }
    CAdvText(const CAdvText&) = delete;
    CAdvText& operator=(const CAdvText&) = delete;

    HRESULT Create(std::uint32_t lineCapacity, bool vertical, GsUIF::CControl* control, GsUIF::CItem* parent,
                   std::uint16_t itemId, CTextFieldCharTextureBuffer* glyphCache, AdvTextLayoutQuery layoutQuery,
                   AdvTextStyleQuery textStyleQuery, TextColorResolver colourResolver, void* user);
    void Release();
    void Clear();
    HRESULT SetSize(std::int32_t width, std::int32_t height);
    void SetPosition(std::int32_t x, std::int32_t y) {
        m_x = x;
        m_y = y;
    }
    HRESULT SetAlignmentBits(std::uint16_t bits);
    HRESULT SetRevealMode(std::uint8_t mode);
    void SetAlpha(std::uint32_t alpha) { m_alpha = alpha < 256 ? alpha : 256; }
    void SetPlainGlyphs(bool on) { m_flags = on ? (m_flags | kAdvTextPlainRequested) : (m_flags & ~kAdvTextPlainRequested); }
    bool ArePlainGlyphsApplied() const { return (m_flags & kAdvTextPlainApplied) != 0; }
    void EnableItem(bool on);
    HRESULT SetItemEnabled(bool on);
    bool IsCreated() const { return (m_flags & kAdvTextCreated) != 0; }
    bool IsRevealing() const { return m_handler == kAdvTextRevealing; }
    std::uint32_t TotalChars() const { return m_total; }

    // Adds the lines of the stream from (startLine, startByte) and starts revealing them; the
    // records are the stream's from its first line. A line count above the capacity is refused.
    HRESULT AppendRecord(std::uint32_t recordTag, std::uint32_t lineCount, std::span<const BYTE> firstRecord,
                         std::uint32_t startLine, std::uint32_t startByte, std::uint32_t msPerChar,
                         const CTextFontInfoBuffer* font, const CTextRubyInfoBuffer* ruby,
                         const CTextHyperlinkInfoBuffer* link, const CTextIndentInfoBuffer* indent,
                         const CTextCharDefColorInfoBuffer* colour);
    HRESULT AddRecordText(const SAdvTextLayout* layout, const SAdvTextStyle* style, std::uint32_t lineCount,
                          std::span<const BYTE> firstRecord, std::uint32_t startLine, std::uint32_t startByte,
                          const CTextFontInfoBuffer* font, const CTextRubyInfoBuffer* ruby,
                          const CTextHyperlinkInfoBuffer* link, const CTextIndentInfoBuffer* indent,
                          const CTextCharDefColorInfoBuffer* colour, bool appending);
    HRESULT ApplyInfoRanges(const SAdvTextLayout& layout, const SAdvTextStyle& style, const SGlyphStyle& glyphs,
                            std::uint16_t startLine, std::uint16_t startColumn, const CTextFontInfoBuffer* font,
                            const CTextRubyInfoBuffer* ruby, const CTextHyperlinkInfoBuffer* link,
                            const CTextIndentInfoBuffer* indent, const CTextCharDefColorInfoBuffer* colour);
    HRESULT Layout(bool updateGlyphs);
    HRESULT CallModeHandler(std::uint32_t elapsedMs);
    int RevealAll();
    HRESULT DrawRevealed();
    HRESULT GetLastCharRect(RECT* rect);
    HRESULT QueryLayout(SAdvTextLayout* layout, SAdvTextStyle* style) const;
    HRESULT QueryTextStyle(SGlyphStyle* style) const;

    CTextField& Field() { return m_field; }
    std::uint32_t Flags() const { return m_flags; }
    std::uint32_t Handler() const { return m_handler; }
    std::uint32_t CurrentLine() const { return m_line; }
    std::uint32_t Revealed() const { return m_revealed; }
    std::uint32_t LineCount() const { return m_lineCount; }
    std::uint32_t RecordTag() const { return m_recordTag; }

private:
    HRESULT RevealTick(std::uint32_t elapsedMs);

    std::uint32_t m_flags = 0;
    std::int32_t m_x = 0, m_y = 0;
    std::vector<std::uint32_t> m_chars;  // per line, the capacity's entries
    std::uint32_t m_lineCount = 0;
    std::uint32_t m_line = 0, m_revealed = 0, m_carry = 0, m_msPerChar = 0, m_delay = 0;
    std::uint8_t m_mode = kRevealLineByLine;
    std::uint16_t m_alignBits = 0x38;
    std::uint32_t m_alpha = 256;
    std::uint32_t m_total = 0;
    std::uint32_t m_recordTag = 0xFFFFFFFFu;
    CTextField m_field;
    CTextFieldCharTextureBuffer* m_cache = nullptr;
    AdvTextLayoutQuery m_layoutQuery = nullptr;
    AdvTextStyleQuery m_styleQuery = nullptr;
    TextColorResolver m_resolver = nullptr;
    void* m_user = nullptr;
    std::uint32_t m_handler = kAdvTextIdle;
};
