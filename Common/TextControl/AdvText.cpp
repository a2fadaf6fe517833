/*
 * Places message records in a text field and reveals them by elapsed time. Create comes first, as
 * it supplies the glyph cache and the callbacks that later calls ask for layout and style.
 * AppendRecord sends a record through AddRecordText into the field, fills a table with one entry
 * per line and arms the reveal; CallModeHandler then advances a line and character position, and
 * DrawRevealed draws up to it. Layout restyles text that is already in the field and leaves the
 * reveal alone.
 */
#include "Common/TextControl/AdvText.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/TextControl/TextUtil.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/VbtsStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kPlainEffectBits = 0x70000;  // shadow, edge, hollow edge

HRESULT Fail(const CSrcPos* pos, HRESULT hr) { return TraceHr(hr, pos, kLogError, "error"); }

}  // namespace

HRESULT CAdvText::Create(std::uint32_t lineCapacity, bool vertical, GsUIF::CControl* control, GsUIF::CItem* parent,
                         std::uint16_t itemId, CTextFieldCharTextureBuffer* glyphCache, AdvTextLayoutQuery layoutQuery,
                         AdvTextStyleQuery textStyleQuery, TextColorResolver colourResolver, void* user) {
    if (lineCapacity == 0 || !layoutQuery || !textStyleQuery || !glyphCache) return Fail(TQ_HERE, E_INVALIDARG);
    // Drops the field and cache of an earlier Create, so the object can be created again with
    // other settings.
    Release();
    m_cache = glyphCache;
    if (HRESULT hr = m_field.Create(&g_Graphics, control, parent, itemId, 0); FAILED(hr)) return Fail(TQ_HERE, hr);
    if (HRESULT hr = glyphCache->AttachField(&m_field); FAILED(hr)) return Fail(TQ_HERE, hr);
    m_field.SetPosition(m_x, m_y);
    try {
        m_chars.assign(lineCapacity, 0);
    } catch (const std::bad_alloc&) {
        return Fail(TQ_HERE, E_OUTOFMEMORY);
    }
    m_flags = 0;
    m_delay = 0;
    m_total = 0;
    Clear();
    if (vertical) m_flags |= kAdvTextVertical;
    m_layoutQuery = layoutQuery;
    m_styleQuery = textStyleQuery;
    m_resolver = colourResolver;
    m_user = user;
    m_field.SetColorResolver(colourResolver, user);
    // Set last: Release cleared this flag above, so a Create that fails halfway leaves the object
    // without it.
    m_flags |= kAdvTextCreated;
    return S_OK;
}

void CAdvText::Release() {
    // The cache was given the field's address in Create, so it has to let go before the field is
    // released.
    if (m_cache) m_cache->DetachField(&m_field);
    m_cache = nullptr;
    m_field.Release();
    m_chars.clear();
    m_lineCount = 0;
    m_flags &= ~kAdvTextCreated;
}

// Empties the field and rewinds the reveal position, but leaves the line table, the line count and
// the handler as they are.
void CAdvText::Clear() {
    m_field.Clear();
    m_line = m_revealed = m_carry = m_total = 0;
}

HRESULT CAdvText::SetSize(std::int32_t width, std::int32_t height) {
    if (HRESULT hr = m_field.SetSize(width, height); FAILED(hr)) return Fail(TQ_HERE, hr);
    return S_OK;
}

HRESULT CAdvText::SetAlignmentBits(std::uint16_t bits) {
    // Only the low six bits are accepted: 0x3F passes, 0x40 is refused. The new value is used by
    // the next AddRecordText; text already placed is not realigned here.
    if (bits & 0xFFC0) return Fail(TQ_HERE, E_INVALIDARG);
    m_alignBits = bits;
    return S_OK;
}

HRESULT CAdvText::SetRevealMode(std::uint8_t mode) {
    if (mode > kRevealAllLines) return Fail(TQ_HERE, E_INVALIDARG);
    m_mode = mode;
    return S_OK;
}

void CAdvText::EnableItem(bool on) {
    if (m_field.Item()) m_field.EnableItem(on);
}

// Unlike EnableItem, which quietly does nothing without an item, this one reports the lack of an
// item as an error.
HRESULT CAdvText::SetItemEnabled(bool on) {
    if (!m_field.Item()) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    m_field.EnableItem(on);
    return S_OK;
}

HRESULT CAdvText::QueryLayout(SAdvTextLayout* layout, SAdvTextStyle* style) const {
    if (!m_layoutQuery) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    return m_layoutQuery(m_user, layout, style);
}

HRESULT CAdvText::QueryTextStyle(SGlyphStyle* style) const {
    if (!m_styleQuery) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    return m_styleQuery(m_user, style);
}

// Adds to the field without clearing it and does not rewind m_line or m_revealed; a message that
// is to be revealed from its beginning needs Clear first.
HRESULT CAdvText::AppendRecord(std::uint32_t recordTag, std::uint32_t lineCount, std::span<const BYTE> firstRecord,
                               std::uint32_t startLine, std::uint32_t startByte, std::uint32_t msPerChar,
                               const CTextFontInfoBuffer* font, const CTextRubyInfoBuffer* ruby,
                               const CTextHyperlinkInfoBuffer* link, const CTextIndentInfoBuffer* indent,
                               const CTextCharDefColorInfoBuffer* colour) {
    if (firstRecord.empty() || lineCount == 0) return Fail(TQ_HERE, E_INVALIDARG);
    if (!IsCreated()) return Fail(TQ_HERE, kHrNoWorkOrBusy);
    // The character table has the capacity's entries: more lines would overrun it.
    if (lineCount > m_chars.size()) return Fail(TQ_HERE, E_INVALIDARG);
    m_field.SetPosition(m_x, m_y);
    m_recordTag = recordTag;
    SAdvTextLayout layout;
    SAdvTextStyle style;
    if (HRESULT hr = QueryLayout(&layout, &style); FAILED(hr)) return Fail(TQ_HERE, hr);
    if (HRESULT hr = AddRecordText(&layout, &style, lineCount, firstRecord, startLine, startByte, font, ruby, link,
                                   indent, colour, true);
        FAILED(hr))
        return hr;
    m_lineCount = lineCount;
    std::span<const BYTE> record = firstRecord;
    for (std::uint32_t i = 0; i < lineCount; ++i) {
        // A line with a code stores the code itself in place of a character count, so the reveal
        // spends that many character times on it: a code of 5 lasts as long as five characters.
        const WORD code = VbtsLineCode(record);
        m_chars[i] = code ? code : static_cast<std::uint32_t>(VbtsCountChars(record));
        record = VbtsNextLine(record);
    }
    m_msPerChar = msPerChar;
    m_handler = kAdvTextRevealing;
    // A time of zero skips the reveal. In the line-by-line mode m_line one past the last line
    // makes DrawRevealed draw every line in full.
    if (msPerChar == 0) {
        m_line = lineCount;
        m_revealed = m_chars[lineCount - 1];
        m_flags |= kAdvTextRevealed;
        m_handler = kAdvTextShown;
    }
    // RevealTick uses up two calls on this delay before it counts any time, and the milliseconds
    // of those two calls are dropped.
    m_delay = 2;
    if (m_field.Item()) SetItemEnabled(false);
    return S_OK;
}

// startLine and startByte tell where in the record the new text begins: whole lines are stepped
// over first, then the bytes at the start of the first line taken.
HRESULT CAdvText::AddRecordText(const SAdvTextLayout* layout, const SAdvTextStyle* style, std::uint32_t lineCount,
                                std::span<const BYTE> firstRecord, std::uint32_t startLine, std::uint32_t startByte,
                                const CTextFontInfoBuffer* font, const CTextRubyInfoBuffer* ruby,
                                const CTextHyperlinkInfoBuffer* link, const CTextIndentInfoBuffer* indent,
                                const CTextCharDefColorInfoBuffer* colour, bool appending) {
    if (!layout || !style || lineCount == 0) return Fail(TQ_HERE, E_INVALIDARG);
    if (lineCount < startLine) {
        ReportErrorSimple(TQ_HERE, "追加オフセットが範囲外です。\n:line=%u, offset=%u\n", lineCount, startLine);
        return E_INVALIDARG;
    }
    // Text that follows a finished reveal starts a new total; text added while one is still
    // running is counted on top.
    if (m_flags & kAdvTextRevealed) {
        m_total = 0;
        m_flags &= ~kAdvTextRevealed;
    }
    m_field.SetCharSpacing(style->charSpacing);
    m_field.SetLineSpacing(style->lineSpacing);
    m_field.SetLayoutFlags((m_flags & kAdvTextVertical) ? kLayoutVertical : 0);
    STextParam param;
    // A style with its along-line part valid (0x10) gives that part (bits 0x13) in place of the bits'.
    param.alignFlags = (style->flags & 0x10) ? ((m_alignBits & ~0x13u) | (style->flags & 0x13u)) : m_alignBits;
    if (HRESULT hr = QueryTextStyle(&param.style); FAILED(hr)) return Fail(TQ_HERE, hr);
    param.faceId = style->faceId;
    param.fontHeight = style->fontHeight;
    param.fontWeight = style->fontWeight;
    // Requested holds the wish, Applied what the text in the field was last styled with; Layout
    // keeps the pair in the same way.
    if (m_flags & kAdvTextPlainRequested) {
        param.style.flags &= ~kPlainEffectBits;
        m_flags |= kAdvTextPlainApplied;
    } else {
        m_flags &= ~kAdvTextPlainApplied;
    }
    // The field is cleared only after the arguments and the style queries have passed, so a
    // failure up to here leaves the old text in place.
    if (!appending) {
        m_field.Clear();
        m_total = 0;
    }
    std::span<const BYTE> record = firstRecord;
    for (std::uint32_t i = 0; i < startLine; ++i) record = VbtsNextLine(record);
    std::uint32_t sum = 0;
    int startColumn = 0;
    bool first = true;
    char text[kNameMarkBufferSize + 1];
    for (std::uint32_t i = startLine; i < lineCount && !record.empty(); ++i, record = VbtsNextLine(record)) {
        const WORD code = VbtsLineCode(record);
        // A marker line goes to the field without adding to the character sum. It also uses up the
        // first-line case, so startByte is not applied to a later text line.
        if (code != 0) {
            m_field.AddMarkerLine(code);
            first = false;
            continue;
        }
        std::span<const BYTE> bytes = VbtsLineText(record);
        if (first) {
            first = false;
            // An offset equal to the length is allowed and leaves an empty rest: ten bytes accept
            // a startByte of 10 but not 11.
            if (bytes.size() < startByte) {
                ReportErrorSimple(TQ_HERE, "追加オフセットが範囲外です。\n:char=%u, offset=%u\n",
                                  static_cast<unsigned>(bytes.size()), startByte);
                return E_FAIL;
            }
            // The info ranges are placed by line and column, so the byte offset is turned into the
            // display width of the skipped part.
            startColumn = VbtsDisplayWidth(bytes.data(), static_cast<int>(startByte));
            bytes = bytes.subspan(startByte);
        }
        SubstituteNameMarks(text, reinterpret_cast<const char*>(bytes.data()),
                            static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), kNameMarkBufferSize - 1)));
        // Every line but the record's last gets a newline. The buffer is one byte larger than
        // kNameMarkBufferSize, so a text of kNameMarkBufferSize - 1 bytes still has room for it
        // and the terminator.
        if (i + 1 != lineCount) {
            const std::size_t n = std::strlen(text);
            if (n + 1 < sizeof text) {
                text[n] = '\n';
                text[n + 1] = 0;
            }
        }
        param.text = text;
        if (HRESULT hr = m_field.AppendText(&param); FAILED(hr)) return Fail(TQ_HERE, hr);
        // Counted from the text as it was appended, after the name marks have been replaced.
        sum += static_cast<std::uint32_t>(CountDbcsChars(text, static_cast<std::int32_t>(std::strlen(text))));
    }
    SGlyphStyle glyphs = param.style;
    if (HRESULT hr = ApplyInfoRanges(*layout, *style, glyphs, static_cast<std::uint16_t>(startLine),
                                     static_cast<std::uint16_t>(startColumn < 0 ? 0 : startColumn), font, ruby, link,
                                     indent, colour);
        FAILED(hr))
        return hr;
    m_total += sum;
    return S_OK;
}

HRESULT CAdvText::ApplyInfoRanges(const SAdvTextLayout& layout, const SAdvTextStyle& style, const SGlyphStyle& glyphs,
                                  std::uint16_t startLine, std::uint16_t startColumn, const CTextFontInfoBuffer* font,
                                  const CTextRubyInfoBuffer* ruby, const CTextHyperlinkInfoBuffer* link,
                                  const CTextIndentInfoBuffer* indent, const CTextCharDefColorInfoBuffer* colour) {
    HRESULT first = S_OK;
    // Remembers the first failure but lets the rest go on: if the ruby fails, links, indents,
    // colours and the glyph update are still applied, and the ruby's error is returned.
    auto keep = [&](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    };
    if (font)
        keep(font->Apply(&m_field, startLine, startColumn, style.fontHeight, layout.fontHeight, style.glyphQuality,
                         style.textColor, layout.defaultTextColor, style.shadowColor, layout.defaultShadowColor));
    if (ruby) keep(ruby->Apply(&m_field, startLine, startColumn, style.faceId, style.rubyFontHeight, 600, glyphs));
    if (link) keep(link->Apply(&m_field, startLine, startColumn));
    if (indent) keep(indent->Apply(&m_field, startLine, startColumn));
    if (colour) keep(colour->Apply(&m_field, startLine, startColumn));
    // Comes after the ranges, so that the update works on the styles they have set.
    keep(m_field.UpdateGlyphs(false));
    if (FAILED(first)) return Fail(TQ_HERE, first);
    return S_OK;
}

HRESULT CAdvText::Layout(bool updateGlyphs) {
    m_field.SetPosition(m_x, m_y);
    if (m_field.LogicalLines().empty()) return S_OK;
    SAdvTextLayout layout;
    SAdvTextStyle style;
    if (HRESULT hr = QueryLayout(&layout, &style); FAILED(hr)) return Fail(TQ_HERE, hr);
    SCharStyleChange change;
    change.line = 0;
    change.column = 0;
    change.count = 0xFFFFFFFFu;
    change.mask = kStyleFlags | kStyleQuality;
    if (HRESULT hr = QueryTextStyle(&change.style); FAILED(hr)) return Fail(TQ_HERE, hr);
    change.style.quality = style.glyphQuality;
    if (m_flags & kAdvTextPlainRequested) {
        change.style.flags &= ~kPlainEffectBits;
        m_flags |= kAdvTextPlainApplied;
    } else {
        m_flags &= ~kAdvTextPlainApplied;
    }
    if (HRESULT hr = m_field.ApplyCharStyle(&change); FAILED(hr)) return Fail(TQ_HERE, hr);
    if (updateGlyphs)
        if (HRESULT hr = m_field.UpdateGlyphs(true); FAILED(hr)) return Fail(TQ_HERE, hr);
    return S_OK;
}

HRESULT CAdvText::CallModeHandler(std::uint32_t elapsedMs) {
    // Time counts only while a reveal is running; in any other handler state the call succeeds
    // without effect.
    if (m_handler != kAdvTextRevealing) return S_OK;
    if (HRESULT hr = RevealTick(elapsedMs); FAILED(hr)) return Fail(TQ_HERE, hr);
    return S_OK;
}

HRESULT CAdvText::RevealTick(std::uint32_t elapsedMs) {
    if (m_mode == kRevealAtOnce) {
        RevealAll();
        return S_OK;
    }
    if (m_delay > 0) {
        --m_delay;
        return S_OK;
    }
    // Time left over from the last call is carried on: at 30 ms per character, a carry of 10 and a
    // frame of 33 ms reveal one character and leave 13.
    std::uint32_t t = elapsedMs + m_carry;
    // All lines grow together, with m_revealed as their common limit. The reveal ends when it
    // exceeds the largest table entry: lines of 3 and 5 characters finish at 6.
    if (m_mode == kRevealAllLines) {
        while (t >= m_msPerChar) {
            t -= m_msPerChar;
            ++m_revealed;
            bool all = true;
            for (std::uint32_t i = 0; i < m_lineCount; ++i) all = all && m_chars[i] < m_revealed;
            if (all) {
                RevealAll();
                break;
            }
        }
    } else {
        while (t >= m_msPerChar) {
            t -= m_msPerChar;
            ++m_revealed;
            // The step that passes the end of a line already shows the first character of the next
            // one, hence the 1. With lines of 2 and 3 characters the sixth step runs past the last
            // line and finishes the reveal.
            if (m_line < m_lineCount && m_revealed > m_chars[m_line]) {
                ++m_line;
                m_revealed = 1;
                if (m_line >= m_lineCount) {
                    RevealAll();
                    break;
                }
            }
        }
    }
    m_carry = t;
    return S_OK;
}

int CAdvText::RevealAll() {
    // Enabled before the handler is tested, so text shown at once by AppendRecord also gets its
    // item back, even though the call then returns 1 for nothing left to reveal.
    if (m_field.Item()) SetItemEnabled(true);
    if (m_handler != kAdvTextRevealing) return 1;
    if (m_lineCount == 0) {
        m_line = m_revealed = 0;
    } else {
        m_line = m_lineCount - 1;
        // In the all-lines mode the limit applies to each line, so the last line's count would not
        // do: with lines of 5 and 3 characters it would cut the first to 3.
        m_revealed = m_mode == kRevealAllLines ? 0xFFFFFFFFu : m_chars[m_line];
    }
    m_handler = kAdvTextShown;
    m_flags |= kAdvTextRevealed;
    return 0;
}

HRESULT CAdvText::DrawRevealed() {
    // A position equal to the line count is valid and means that every line is complete; only one
    // beyond it is an error.
    if (m_line > m_lineCount) return Fail(TQ_HERE, E_FAIL);
    const std::uint16_t alpha = static_cast<std::uint16_t>(m_alpha);
    if (m_mode == kRevealAllLines) {
        if (m_revealed == 0) return S_OK;
        for (std::uint32_t i = 0; i < m_lineCount; ++i)
            if (HRESULT hr = m_field.DrawLineChars(i, m_revealed, alpha); FAILED(hr)) return Fail(TQ_HERE, hr);
        return S_OK;
    }
    // Lines before the current one are drawn without a character limit; the current one follows
    // with just its revealed part, and later lines are not drawn.
    for (std::uint32_t i = 0; i < m_line && i < m_lineCount; ++i)
        if (HRESULT hr = m_field.DrawLineChars(i, 0xFFFFFFFFu, alpha); FAILED(hr)) return Fail(TQ_HERE, hr);
    if (m_line < m_lineCount && m_revealed > 0)
        if (HRESULT hr = m_field.DrawLineChars(m_line, m_revealed, alpha); FAILED(hr)) return Fail(TQ_HERE, hr);
    return S_OK;
}

HRESULT CAdvText::GetLastCharRect(RECT* rect) {
    if (!rect) return Fail(TQ_HERE, E_INVALIDARG);
    if (HRESULT hr = m_field.GetLastCharRect(rect); FAILED(hr)) return Fail(TQ_HERE, hr);
    // The field's own position is added to all four edges, which turns a rectangle relative to the
    // field into the coordinates the field is placed in.
    rect->left += m_field.GetX();
    rect->right += m_field.GetX();
    rect->top += m_field.GetY();
    rect->bottom += m_field.GetY();
    return S_OK;
}

SGlyphStyle AdvTextWindowGlyphStyle(const SAdvTextStyle& style, bool decorated) {
    SGlyphStyle g;
    g.color = style.textColor;
    // Only the shadow can be switched on here. The edge values are filled in regardless, in the
    // shadow's colour, but no edge flag is set with them.
    g.flags = decorated ? kGlyphShadow : 0;
    g.quality = style.glyphQuality;
    g.shadowX = g.shadowY = 2;
    g.shadowColor = style.shadowColor;
    g.shadowAlpha = 200;
    g.edgeX = g.edgeY = 1;
    g.edgeColor = style.shadowColor;
    g.edgeAlpha = 256;
    g.fixedHeight = static_cast<std::int16_t>(style.fontHeight);
    return g;
}
