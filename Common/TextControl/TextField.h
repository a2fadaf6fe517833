// One laid-out text area: Shift-JIS text turned into character cells with their own glyph images,
// per-range attributes (font and colour changes, default colours, indents, ruby), lines (rows, or
// columns in vertical writing), glyphs placed in a shared glyph texture cache, drawn whole or one
// visual line at a time. Work is lazy: changes set status bits; updates and draws catch up.
#pragma once

#include <windows.h>

#include "Common/TextControl/TextCharaImage.h"
#include "Common/TextControl/TextFieldCharRender.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Lib/app/DebugHierarchy.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CGraphics;
namespace GsUIF {
class CControl;
class CItem;
}  // namespace GsUIF


// Status bits.
inline constexpr std::uint32_t kFieldLayout = 0x01;
inline constexpr std::uint32_t kFieldLinks = 0x02;
inline constexpr std::uint32_t kFieldColors = 0x04;
inline constexpr std::uint32_t kFieldPlacement = 0x08;
inline constexpr std::uint32_t kFieldPlaced = 0x10;
inline constexpr std::uint32_t kFieldBounds = 0x20;

// Layout flags.
inline constexpr std::uint32_t kLayoutBlockAlignMask = 0x3;  // 0 start, 1 centre, 2 end, 3 justify
inline constexpr std::uint32_t kLayoutVertical = 0x80;
inline constexpr std::uint32_t kLayoutEdgeCounts = 0x200;

// Alignment flags of a character: 0x10 with the line alignment in bits 0-1, 0x20 with the cross
// alignment 0x00 start, 0x04/0x0C centre, 0x08 end.
inline constexpr std::uint32_t kAlignLineValid = 0x10;
inline constexpr std::uint32_t kAlignCrossValid = 0x20;
// 0x38 is 0x10 | 0x20 | 0x08: both alignments are marked valid, with the line alignment at start
// (bits 0-1 are 0) and the cross alignment at end.
inline constexpr std::uint32_t kAlignDefault = 0x38;

// Mask bits of a character style change.
inline constexpr std::uint32_t kStyleFace = 0x1;
// Each property has its own bit, so one change can name several: 0x3 is face and height, and all
// twelve bits together make 0xFFF.
inline constexpr std::uint32_t kStyleHeight = 0x2;
inline constexpr std::uint32_t kStyleWeight = 0x4;
inline constexpr std::uint32_t kStyleTextColor = 0x8;
inline constexpr std::uint32_t kStyleShadowColor = 0x10;
inline constexpr std::uint32_t kStyleEdgeColor = 0x20;
inline constexpr std::uint32_t kStyleFlags = 0x40;
inline constexpr std::uint32_t kStyleShadowOffset = 0x80;
inline constexpr std::uint32_t kStyleEdgeSize = 0x100;
inline constexpr std::uint32_t kStyleShadowAlpha = 0x200;
inline constexpr std::uint32_t kStyleEdgeAlpha = 0x400;
inline constexpr std::uint32_t kStyleQuality = 0x800;

// Lies above the distribution value in bits 0-1 of rubyFlags, so the two combine: 0x12 is
// distribution 2 with the base character's style.
inline constexpr std::uint32_t kRubyTakesBaseStyle = 0x10;

// The text is a borrowed raw pointer, so the caller keeps that memory alive for as long as the
// parameter block is in use.
struct STextParam {
    const char* text = nullptr;
    std::uint32_t faceId = 0;
    std::uint16_t fontHeight = 0;
    std::uint16_t fontWeight = 0;
    SGlyphStyle style;
    std::uint32_t alignFlags = kAlignDefault;
};

// The mask says which style fields carry a value. A default-constructed change has mask 0 and so
// names no property at all.
struct SCharStyleChange {
    std::uint16_t line = 0, column = 0;
    std::uint32_t count = 0;
    std::uint32_t faceId = 0;
    std::uint16_t fontHeight = 0, fontWeight = 0;
    SGlyphStyle style;
    std::uint32_t reserved = 0;
    std::uint32_t mask = 0;
};

struct SRubyDesc {
    std::uint16_t line = 0, column = 0;
    std::uint16_t baseCount = 0;
    std::uint32_t rubyFlags = 0;  // bits 0-1 distribution, 0x10 the base character's style
    const char* text = nullptr;
    std::uint32_t faceId = 0;
    std::uint16_t fontHeight = 0, fontWeight = 0;
    SGlyphStyle style;
};

struct SColorEntry {
    std::uint16_t line = 0, column = 0;
    std::int32_t colorIndex = -1;
};

struct SIndentEntry {
    std::uint16_t line = 0, indentCount = 0;
};

struct SLinkEntry {
    std::uint16_t line = 0, column = 0;
    std::uint32_t length = 0;
};

// One character quad of the glyph export.
struct STextGlyphQuad {
    std::int32_t x = 0, y = 0, width = 0, height = 0, texelX = 0, texelY = 0;
    std::uint32_t color = 0;
    std::uint32_t alpha = 0;
};
// The body is listed first here, while the renderer draws in the opposite order: shadow, edge,
// body.
struct STextGlyphDesc {
    std::uint32_t code = 0;
    std::uint32_t texture = 0;
    std::int32_t x = 0, y = 0, advance = 0, height = 0, ascent = 0;
    STextGlyphQuad body, edge, shadow;
};

// Colour of a colour index, or -1 for the cell's default.
using TextColorResolver = std::int32_t (*)(std::int32_t colorIndex, void* user);

int TextFieldItemProc(GsUIF::CItem* item, int event, void* data, void* param);

class CTextField : public virtual CDebugHierarchy {
public:
    class CChar;
    class CRubyChar;

    // Refers to its cells by index and count rather than by pointer, so the record stays
    // meaningful when a cell vector grows. Inserting or removing cells ahead of them shifts the
    // indices, which then have to be corrected.
    struct SRubyRecord {
        SRubyDesc desc;  // without the text
        std::size_t baseStart = 0;
        std::size_t firstRubyCell = 0;
        std::uint32_t count = 0;
        std::int32_t extentX = 0, extentY = 0;
    };
    struct SVisualLine {
        std::size_t first = 0;
        std::uint32_t count = 0;
        std::int32_t extentX = 0, extentY = 0;
    };
    // The 16-bit count limits a logical line to 65535 cells; the line and column numbers in the
    // descriptors above are 16-bit as well.
    struct SLogicalLine {
        std::size_t first = 0;
        std::uint16_t count = 0;
        std::uint16_t marker = 0;
    };

    class CChar : public CTextCharaImage {
    public:
        // Takes the address of a field pointer, not the field itself, so each access goes through
        // two levels and that pointer must outlive the cell.
        explicit CChar(CTextField* const* field) : m_field(field) {}
        bool Render(HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style);
        bool Restyle(const SGlyphStyle* style, bool* rebuilt);
        bool GetStyle(SGlyphStyle* out) const;
        std::uint32_t ResolveColor() const;

        CTextField* const* m_field;
        // Positions are 16-bit, so a cell has to lie between -32768 and 32767.
        std::int16_t m_x = 0, m_y = 0;
        std::uint32_t m_faceId = 0;
        std::uint16_t m_fontHeight = 0, m_fontWeight = 0;
        std::uint32_t m_alignFlags = 0;
        std::int16_t m_xAdvance = 0, m_yAdvance = 0;
        // Not owned; null while the cell has no link. An entry stored in a vector moves when that
        // vector reallocates, so a pointer into one has to be set again afterwards.
        const SLinkEntry* m_link = nullptr;
        std::uint32_t m_linkItem = 0;
        std::int32_t m_colorIndex = -1;
        std::uint32_t m_defaultColor = 0;
        SGlyphPlacement m_placement;
        std::int32_t m_centre = 0;
        bool m_drawn = false;
    };

    class CRubyChar : public CTextCharaImage {
    public:
        std::int16_t m_x = 0, m_y = 0;
        // Not owned; destroying the base cell first would leave this pointer dangling.
        CChar* m_base = nullptr;
        std::size_t m_record = 0;
        SGlyphPlacement m_placement;
    };

    CTextField();
    // The glyph cache keeps raw pointers to its attached fields and calls Update on them, so a
    // field has to be detached before its memory goes away.
    ~CTextField() override;
    // A copy would carry a cache pointer without being in that cache's field list, and the cells
    // have a single owner, so a field is never duplicated.
    CTextField(const CTextField&) = delete;
    CTextField& operator=(const CTextField&) = delete;

    HRESULT Create(CGraphics* graphics, GsUIF::CControl* control, GsUIF::CItem* parent, std::uint16_t itemId,
                   std::int32_t linePitch);
    HRESULT SetPosition(std::int32_t x, std::int32_t y);
    HRESULT SetSize(std::int32_t width, std::int32_t height);
    // Stores the value without touching m_status, as the line spacing and layout flag setters do
    // too, so the call alone requests no new layout.
    HRESULT SetCharSpacing(std::int32_t v) { m_charSpacing = v; return S_OK; }
    HRESULT SetLineSpacing(std::int32_t v) { m_lineSpacing = v; return S_OK; }
    HRESULT SetLayoutFlags(std::uint32_t v) { m_layoutFlags = v; return S_OK; }
    void SetColorResolver(TextColorResolver resolver, void* user);
    void EnableItem(bool on);
    std::int32_t GetX() const { return m_x; }
    std::int32_t GetY() const { return m_y; }
    std::uint32_t GetVisualLineCount() const { return static_cast<std::uint32_t>(m_visualLines.size()); }

    HRESULT SetText(const STextParam* param);
    HRESULT AppendText(const STextParam* param);
    HRESULT SetTextN(const STextParam* param, std::uint32_t length);
    HRESULT AppendTextN(const STextParam* param, std::uint32_t length);
    void AddMarkerLine(std::uint16_t code);
    HRESULT ApplyCharStyle(const SCharStyleChange* change);
    HRESULT AddRuby(const SRubyDesc* desc);
    HRESULT SetIndentEntry(const SIndentEntry* entry);
    HRESULT SetColorEntry(const SColorEntry* entry);
    void ClearIndentEntries();
    void ClearColorEntries();
    HRESULT AddLink(const SLinkEntry* entry);
    void Clear();
    void Release();

    HRESULT UpdateGlyphs(bool force);
    // CTextFieldCharTextureBuffer::RebuildGlyphs calls this with force set on the attached fields
    // after resetting the packing, because texture positions handed out earlier may then be
    // overwritten by other glyphs.
    HRESULT Update(bool force);
    HRESULT Draw(std::uint16_t alpha);
    HRESULT DrawLineChars(std::uint32_t line, std::uint32_t count, std::uint16_t alpha);
    HRESULT GetTextBounds(RECT* rect, bool absolute);
    HRESULT GetImageBounds(RECT* rect, bool absolute);
    HRESULT GetLastCharRect(RECT* rect);
    HRESULT GetLineGlyphs(std::uint32_t line, std::uint32_t* count, STextGlyphDesc* glyphs, std::uint32_t* rubyCount,
                          STextGlyphDesc* rubyGlyphs);

    // The glyph cache binds itself here (CTextFieldCharTextureBuffer::AttachField / DetachField).
    CTextFieldCharTextureBuffer* GetCharTextureBuffer() const { return m_cache; }
    // Sets one side of the binding only. AttachField and DetachField also keep the cache's field
    // list in step; a bare call would leave the field out of rebuilds.
    void SetCharTextureBuffer(CTextFieldCharTextureBuffer* cache) { m_cache = cache; }

    // What layout and the tests read.
    std::uint32_t Status() const { return m_status; }
    const std::vector<std::unique_ptr<CChar>>& Cells() const { return m_cells; }
    const std::vector<std::unique_ptr<CRubyChar>>& RubyCells() const { return m_rubyCells; }
    const std::vector<SVisualLine>& VisualLines() const { return m_visualLines; }
    const std::vector<SLogicalLine>& LogicalLines() const { return m_lines; }
    const std::vector<SRubyRecord>& RubyRecords() const { return m_rubyRecords; }
    CTextFieldCharRender& Renderer() { return m_render; }
    GsUIF::CItem* Item() const { return m_item; }
    // The resolver is called without a null check, so m_resolver must hold a function by the time
    // any colour is looked up.
    std::int32_t ResolveColorIndex(std::int32_t index) const { return m_resolver(index, m_resolverUser); }

private:
    HRESULT AppendBytes(const STextParam* param, const char* text, std::size_t length);
    void MarkCacheDirty();
    void Layout();
    void LayoutRows(std::int32_t* total);
    void LayoutColumns(std::int32_t* total);
    void LayoutRuby();
    void ApplyColors();
    void RebuildLinks();
    void ComputeBounds();
    HRESULT PlaceGlyphs();
    HRESULT PushCell(const CTextCharaImage& cell, const SGlyphPlacement& place, std::int32_t x, std::int32_t y,
                     std::uint16_t alpha);
    std::size_t BaseStart(const SRubyRecord& r) const;
    std::size_t EndOfLine(std::size_t line) const;
    std::int32_t RawAlong(const CTextCharaImage& c) const;
    void CellSizes(const CChar& c, std::int32_t* w, std::int32_t* h) const;

    CGraphics* m_graphics = nullptr;
    // Cells are held by pointer so that their addresses survive growth of the vector;
    // CRubyChar::m_base depends on that.
    std::vector<std::unique_ptr<CChar>> m_cells;
    std::vector<std::unique_ptr<CRubyChar>> m_rubyCells;
    std::vector<SLinkEntry> m_linkRecords;
    struct SLinkItem {
        std::uint32_t index = 0;
        GsUIF::CItem* button = nullptr;
        std::size_t firstCell = 0, firstRubyCell = 0;
    };
    std::vector<SLinkItem> m_linkItems;
    std::vector<SRubyRecord> m_rubyRecords;
    std::map<std::uint16_t, SIndentEntry> m_indents;
    // Pairs compare the first number and then the second, so with line before column a walk
    // through the map follows the text: (1, 9) comes before (2, 0).
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::int32_t> m_colors;
    std::uint32_t m_status = 0;
    std::uint32_t m_layoutFlags = 0;
    std::int32_t m_linePitch = 0, m_lineSpacing = 0, m_lineBreakHeight = -1, m_charSpacing = 0;
    std::int32_t m_width = 0, m_height = 0, m_x = 0, m_y = 0;
    std::uint32_t m_defaultAlign = kAlignDefault;
    std::vector<SVisualLine> m_visualLines;
    std::vector<SLogicalLine> m_lines;
    GsUIF::CControl* m_control = nullptr;
    GsUIF::CItem* m_parent = nullptr;
    std::uint16_t m_itemId = 0;
    GsUIF::CItem* m_item = nullptr;
    std::int32_t m_selectedLink = -1, m_lastLinkResult = -1;
    RECT m_imageBounds{}, m_layoutBounds{};
    TextColorResolver m_resolver;
    void* m_resolverUser = nullptr;
    // Has the type whose address the CChar constructor takes. A cell holding the address of this
    // member stays valid only while the field remains at one place in memory.
    CTextField* m_self;
    // Not owned, and null while detached. A field belongs to one cache at a time: AttachField
    // returns S_FALSE for the same cache and fails for a different one, so switching needs
    // DetachField first.
    CTextFieldCharTextureBuffer* m_cache = nullptr;
    CTextFieldCharRender m_render;
};
