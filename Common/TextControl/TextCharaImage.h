// The image of one character: its glyph as an 8-bit body plane, an edge plane grown from it and a
// hollow plane (edge minus body), the font metrics layout needs, and the glyph style that says
// how it is coloured, edged and shadowed.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Surface.h"

#include <cstdint>

// Style flags of a glyph.
inline constexpr std::uint32_t kGlyphVertical = 0x1;
inline constexpr std::uint32_t kGlyphShadow = 0x10000;
inline constexpr std::uint32_t kGlyphEdge = 0x20000;
inline constexpr std::uint32_t kGlyphHollowEdge = 0x40000;    // the edge quad takes the hollow plane, no body
inline constexpr std::uint32_t kGlyphShadowEdge = 0x80000;    // with edge and shadow: the shadow is the edge
inline constexpr std::uint32_t kGlyphShadowHollow = 0x100000; // with edge and shadow: the shadow is the hollow
inline constexpr std::uint32_t kGlyphFixedHeight = 0x200000;

// Copied as a whole wherever text parameters travel.
struct SGlyphStyle {
    std::uint32_t color = 0;  // COLORREF
    std::uint32_t flags = 0;
    std::uint8_t quality = 0;  // 0-6
    std::int16_t shadowX = 0, shadowY = 0;
    std::uint32_t shadowColor = 0;
    std::uint16_t shadowAlpha = 0;
    std::int16_t edgeX = 0, edgeY = 0;
    std::uint32_t edgeColor = 0;
    std::uint16_t edgeAlpha = 0;
    std::int16_t fixedHeight = 0;
};

// One quad's rectangle: position relative to the cell, slot within the combined rectangle, size.
struct SGlyphQuad {
    std::int32_t x = 0, y = 0, slotX = 0, slotY = 0, width = 0, height = 0;
};

// The planes of a glyph side by side (body, edge, hollow) and the quads that draw them.
struct SGlyphPlaneDesc {
    std::int32_t width = 0, height = 0;
    const CAlphaSurface* planes[3] = {};
    std::uint32_t planeCount = 0;
    SGlyphQuad body, shadow, edge;
};

// Where character images get their glyphs: GDI (RenderGlyph, GetTextMetricsA, GetCharABCWidthsA)
// unless a rasteriser is put in its place (tests use one of fixed metrics).
class IGlyphRasterizer {
public:
    virtual bool TextMetrics(HDC dc, TEXTMETRICA* metrics) = 0;
    virtual bool Glyph(std::uint8_t* buffer, std::uint32_t pitch, HDC dc, std::uint32_t code, std::uint32_t quality,
                       std::uint32_t flags, GLYPHMETRICS* metrics) = 0;
    virtual bool AbcWidths(HDC dc, std::uint32_t code, ABC* abc) = 0;

protected:
    ~IGlyphRasterizer() = default;
};
// Returns the previous one; null restores GDI.
IGlyphRasterizer* SetGlyphRasterizer(IGlyphRasterizer* rasterizer);
// GDI's glyphs are kept for every field and page; fonts registered or removed may change them.
void ForgetCachedGlyphs();
IGlyphRasterizer* GetGlyphRasterizer();

// A device context of the main window with a font selected (none for a null font), for one scope.
class CSelectedFontDc {
public:
    explicit CSelectedFontDc(HFONT font);
    ~CSelectedFontDc();
    CSelectedFontDc(const CSelectedFontDc&) = delete;
    CSelectedFontDc& operator=(const CSelectedFontDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

struct SCachedGlyph;

class CTextCharaImage {
public:
    CTextCharaImage() = default;
    virtual ~CTextCharaImage() = default;
    CTextCharaImage(const CTextCharaImage&) = delete;
    CTextCharaImage& operator=(const CTextCharaImage&) = delete;

    bool Create(std::uint32_t code, HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style);
    bool Render(HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style);
    // Rebuilds the planes only when the flags, or the edge size of an edged style, change.
    bool SetStyle(const SGlyphStyle* style, bool* rebuilt);
    bool DescribePlanes(SGlyphPlaneDesc* desc) const;
    bool GetImageBox(RECT* box) const;
    bool GetLayoutBox(RECT* box) const;

    bool GetCellHeight(std::int16_t* out) const;
    bool GetAdvance(std::int16_t* out) const;
    bool GetLayoutHeight(std::int16_t* out) const;
    bool GetLayoutWidth(std::int16_t* out) const;
    bool GetAscentLeading(std::int16_t* out) const;
    bool GetCellIncrement(std::int16_t* x, std::int16_t* y) const;
    bool GetEdgeSize(std::int16_t* x, std::int16_t* y) const;
    bool GetCaretOffset(std::int16_t* x, std::int16_t* y) const;
    bool GetGlyphStyle(SGlyphStyle* out) const;
    void SetLayoutHeight(std::int16_t v) { m_layoutHeight = v; }
    void SetLayoutWidth(std::int16_t v) { m_layoutWidth = v; }
    void SetCharCode(std::uint32_t code) { m_code = code; }

    std::uint32_t GetCharCode() const { return m_code; }
    const SGlyphStyle& Style() const { return m_style; }
    std::int16_t LayoutWidth() const { return m_layoutWidth; }
    std::int16_t LayoutHeight() const { return m_layoutHeight; }
    std::int16_t Advance() const { return m_advance; }
    std::int16_t CellHeight() const { return m_cellHeight; }
    std::int16_t CellIncX() const { return m_cellIncX; }
    std::int16_t CellIncY() const { return m_cellIncY; }
    std::int16_t AscentLeading() const { return static_cast<std::int16_t>(m_ascent + m_internalLeading); }
    std::int16_t CaretX() const { return m_caretX; }
    std::int16_t CaretY() const { return m_caretY; }
    const CAlphaSurface& Body() const { return m_body; }
    const CAlphaSurface& EdgePlane() const { return m_edge; }
    const CAlphaSurface& HollowPlane() const { return m_hollow; }
    std::int32_t BodyX() const { return m_bodyX; }
    std::int32_t BodyY() const { return m_bodyY; }
    std::int32_t OriginX() const { return m_originX; }
    std::int32_t OriginY() const { return m_originY; }

protected:
    struct SGeometry {
        std::int32_t bodyX = 0, bodyY = 0, width = 0, height = 0;
    };
    bool BuildPlanes(const SGlyphStyle& style, SGeometry* geometry);
    // The glyph's metrics, body plane and widths from the rasteriser.
    bool RasterizeBody(HDC dc, std::uint32_t quality, std::uint32_t glyphFlags, SCachedGlyph* out);
    void SetGeometry(const SGeometry& geometry, const SGlyphStyle& style);
    void FreePlanes();

    std::int32_t m_originX = 0, m_originY = 0;
    std::uint32_t m_code = 0;
    CAlphaSurface m_body, m_edge, m_hollow;
    RECT m_image{};
    std::int32_t m_abcA = 0, m_abcB = 0, m_abcC = 0;
    std::int16_t m_cellHeight = 0, m_advance = 0, m_layoutHeight = 0, m_layoutWidth = 0;
    std::int16_t m_ascent = 0, m_internalLeading = 0, m_cellIncX = 0, m_cellIncY = 0;
    SGlyphStyle m_style;
    std::int16_t m_bodyX = 0, m_bodyY = 0, m_caretX = 0, m_caretY = 0, m_glyphOriginX = 0, m_glyphOriginY = 0;
};
