/*
 * Builds the picture of one character as up to three alpha planes (body, widened edge, and edge
 * with the body cut out) together with the measurements that place it. Render takes the body from
 * a shared cache or has the current rasteriser draw it, then BuildPlanes derives the other planes
 * and the surrounding box, and SetGeometry turns font metrics and box into offsets. SetStyle
 * repeats the last two steps on the body already held. DescribePlanes lays the planes side by side
 * and says which part of them to draw where.
 */
#include "Common/TextControl/TextCharaImage.h"

#include "Common/TextControl/GlyphRender.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

// What GDI gave for one character of one font: every field and every page showing it again takes
// this instead of rasterising it anew. Keyed by the font's description, not its handle: each page
// creates its fonts afresh.
struct SCachedGlyph {
    // Holds nothing of edge or shadow: those are derived from the body for each image, so styles
    // that differ only there can share an entry.
    GLYPHMETRICS metrics{};
    ABC abc{};
    std::vector<std::uint8_t> body;  // the body plane's rows at its own pitch
};

namespace {

// Forwards to GDI and RenderGlyph without a clip. GetCharABCWidthsA works for TrueType fonts only,
// so with another kind of font AbcWidths gives false and Render fails.
class CGdiRasterizer final : public IGlyphRasterizer {
public:
    bool TextMetrics(HDC dc, TEXTMETRICA* metrics) override { return GetTextMetricsA(dc, metrics) != FALSE; }
    bool Glyph(std::uint8_t* buffer, std::uint32_t pitch, HDC dc, std::uint32_t code, std::uint32_t quality,
               std::uint32_t flags, GLYPHMETRICS* metrics) override {
        return RenderGlyph(buffer, pitch, nullptr, dc, code, quality, flags, metrics);
    }
    bool AbcWidths(HDC dc, std::uint32_t code, ABC* abc) override {
        return GetCharABCWidthsA(dc, code, code, abc) != FALSE;
    }
};

CGdiRasterizer g_gdiRasterizer;
// Render compares this with &g_gdiRasterizer to decide whether the cache may be used.
IGlyphRasterizer* g_rasterizer = &g_gdiRasterizer;

// A glyph's description: the font's LOGFONTA (the name's tail zeroed), the character, quality and flags.
struct SGlyphKey {
    // 60 bytes of LOGFONTA and three 32-bit values. Neither part has padding, so comparing bytes
    // compares the fields.
    std::array<char, sizeof(LOGFONTA) + 3 * sizeof(std::uint32_t)> bytes{};
    bool operator==(const SGlyphKey& o) const { return bytes == o.bytes; }
};

struct SGlyphKeyHash {
    std::size_t operator()(const SGlyphKey& k) const {
        // The length is passed because the bytes contain zeros, at which a plain C string would
        // end.
        return std::hash<std::string_view>{}(std::string_view(k.bytes.data(), k.bytes.size()));
    }
};

class CGlyphCache {
public:
    // No key for a null font or one GDI does not describe in full; Render then rasterises without
    // the cache.
    static std::optional<SGlyphKey> Key(HFONT font, std::uint32_t code, std::uint32_t quality, std::uint32_t flags) {
        LOGFONTA lf{};
        if (!font || GetObjectA(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return std::nullopt;
        // Bytes after the name's end are not part of the description.
        const std::size_t name = strnlen(lf.lfFaceName, sizeof lf.lfFaceName);
        // GDI may leave other bytes behind the terminator; unless zeroed, they would give equal
        // fonts different keys.
        std::memset(lf.lfFaceName + name, 0, sizeof lf.lfFaceName - name);
        SGlyphKey key;
        std::memcpy(key.bytes.data(), &lf, sizeof lf);
        const std::uint32_t rest[3] = {code, quality, flags};
        std::memcpy(key.bytes.data() + sizeof lf, rest, sizeof rest);
        return key;
    }
    // Returns a shared pointer, so the glyph stays usable after the lock is released, even if Add
    // or Clear empties the map meanwhile.
    std::shared_ptr<const SCachedGlyph> Find(const SGlyphKey& key) {
        std::lock_guard<std::mutex> hold(lock_);
        const auto it = glyphs_.find(key);
        return it == glyphs_.end() ? nullptr : it->second;
    }
    // The lock covers the map and not the rasterising, so two callers may make the same glyph at
    // once; the later one replaces the earlier, which its holders keep.
    void Add(const SGlyphKey& key, std::shared_ptr<const SCachedGlyph> glyph) {
        std::lock_guard<std::mutex> hold(lock_);
        // A bound on memory: a few pages' worth of faces and sizes, started afresh when full.
        if (glyphs_.size() >= kMaxGlyphs) glyphs_.clear();
        glyphs_[key] = std::move(glyph);
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        glyphs_.clear();
    }

private:
    static constexpr std::size_t kMaxGlyphs = 4096;
    std::mutex lock_;
    std::unordered_map<SGlyphKey, std::shared_ptr<const SCachedGlyph>, SGlyphKeyHash> glyphs_;
};

CGlyphCache g_glyphCache;

// The result is false in each case, so a caller can log and leave with one return statement.
bool Fail(const CSrcPos* pos) {
    Trace(pos, kLogError, "error");
    return false;
}

// Each body pixel adds a third of its coverage to the (2ex + 1) x (2ey + 1) edge pixels from its own
// place down and right, saturating at 255. Saturating additions of non-negative terms end at the
// capped sum, so each edge pixel is its window's sum capped: the thirds summed along the rows, then
// running sums down the columns. `Sum` holds a whole window's sum.
template <class Sum>
void GrowEdgeIn(const BYTE* body, INT bodyPitch, std::int32_t w, std::int32_t h, std::int32_t ex, std::int32_t ey,
                BYTE* edge, INT edgePitch) {
    // A lone body pixel of 255 with ex = ey = 1 gives a 3 x 3 edge of 85. In the middle of a solid
    // 3 x 3 body nine thirds meet, 765, capped to 255.
    const std::int32_t ew = w + 2 * ex, eh = h + 2 * ey, spanX = 2 * ex + 1, spanY = 2 * ey + 1;
    // The row sums, a row of thirds with 2ex zeros on either side, the running column sums; in the
    // stack for the usual sizes.
    const std::size_t padded = static_cast<std::size_t>(ew) + 2 * ex;
    // One block holds the h row sums, then the padded row of thirds, then the column sums.
    const std::size_t need = static_cast<std::size_t>(ew) * h + padded + ew;
    Sum local[8192 / sizeof(Sum)];
    std::vector<Sum> heap;
    Sum* rows = local;
    if (need > std::size(local)) {
        heap.resize(need);
        rows = heap.data();
    }
    Sum* __restrict third = rows + static_cast<std::size_t>(ew) * h;
    Sum* __restrict column = third + padded;
    std::fill_n(third, padded, Sum{0});
    std::fill_n(column, ew, Sum{0});
    for (std::int32_t y = 0; y < h; ++y) {
        const BYTE* b = body + static_cast<std::size_t>(y) * bodyPitch;
        // The 2ex zeros on either side are written once, above, and stay, since each row
        // overwrites just the w places between them.
        for (std::int32_t x = 0; x < w; ++x) third[2 * ex + x] = static_cast<Sum>(b[x] / 3u);
        Sum* __restrict r = &rows[static_cast<std::size_t>(y) * ew];
        // r[x] is the sum of third[x - dx] over dx < spanX, the thirds being zero outside the body.
        for (std::int32_t x = 0; x < ew; ++x) r[x] = third[x];
        // One pass over the whole row per offset rather than one sum per pixel. The last read, x =
        // ew - 1 with k = 2ex, is the last element of the padded row.
        for (std::int32_t k = 1; k < spanX; ++k)
            for (std::int32_t x = 0; x < ew; ++x) r[x] = static_cast<Sum>(r[x] + third[x + k]);
    }
    for (std::int32_t y = 0; y < eh; ++y) {
        if (y < h) {
            const Sum* __restrict r = &rows[static_cast<std::size_t>(y) * ew];
            for (std::int32_t x = 0; x < ew; ++x) column[x] = static_cast<Sum>(column[x] + r[x]);
        }
        // Row y - spanY has just left the window, so column again holds rows y - spanY + 1 to y.
        // As the new row is added first, the sum may pass the range of Sum for a moment; unsigned
        // wrap-around lets the subtraction bring back the right value.
        if (y >= spanY && y - spanY < h) {
            const Sum* __restrict r = &rows[static_cast<std::size_t>(y - spanY) * ew];
            for (std::int32_t x = 0; x < ew; ++x) column[x] = static_cast<Sum>(column[x] - r[x]);
        }
        BYTE* __restrict out = edge + static_cast<std::size_t>(y) * edgePitch;
        for (std::int32_t x = 0; x < ew; ++x) out[x] = static_cast<BYTE>(std::min<Sum>(255, column[x]));
    }
}

// Picks the narrowest type that holds the largest window sum, 85 being a third of 255. With ex =
// ey = 13 it is 85 * 27 * 27 = 61965 and fits 16 bits; with 14 it is 85 * 29 * 29 = 71485 and
// needs 32. Both ex and ey must not be negative.
void GrowEdge(const BYTE* body, INT bodyPitch, std::int32_t w, std::int32_t h, std::int32_t ex, std::int32_t ey,
              BYTE* edge, INT edgePitch) {
    const std::uint64_t most = std::uint64_t{85} * static_cast<std::uint64_t>(2 * ex + 1) * (2 * ey + 1);
    if (most <= UINT16_MAX)
        GrowEdgeIn<std::uint16_t>(body, bodyPitch, w, h, ex, ey, edge, edgePitch);
    else if (most <= UINT32_MAX)
        GrowEdgeIn<std::uint32_t>(body, bodyPitch, w, h, ex, ey, edge, edgePitch);
    else
        GrowEdgeIn<std::uint64_t>(body, bodyPitch, w, h, ex, ey, edge, edgePitch);
}

}  // namespace

// Without a DC or a font nothing is selected and old_ stays unset; callers test Get() before use.
CSelectedFontDc::CSelectedFontDc(HFONT font) : dc_(GetDC(g_MainWindow)) {
    if (dc_ && font) old_ = SelectObject(dc_, font);
}

// The old font goes back before the DC is released, so the caller's font is no longer selected and
// can be deleted.
CSelectedFontDc::~CSelectedFontDc() {
    if (!dc_) return;
    if (old_) SelectObject(dc_, old_);
    ReleaseDC(g_MainWindow, dc_);
}

// Null brings GDI's rasteriser back. The previous one is returned so that the caller can restore
// it. The new one is not owned here and must live as long as it is set.
IGlyphRasterizer* SetGlyphRasterizer(IGlyphRasterizer* rasterizer) {
    IGlyphRasterizer* previous = g_rasterizer;
    g_rasterizer = rasterizer ? rasterizer : &g_gdiRasterizer;
    return previous;
}

// Images already built keep their own copy of the body, so this affects later renders only.
void ForgetCachedGlyphs() { g_glyphCache.Clear(); }

IGlyphRasterizer* GetGlyphRasterizer() { return g_rasterizer; }

void CTextCharaImage::FreePlanes() {
    m_body.Free();
    m_edge.Free();
    m_hollow.Free();
}

bool CTextCharaImage::Create(std::uint32_t code, HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style) {
    m_code = code;
    return Render(font, metrics, style);
}

// With `metrics` given and the glyph cached, no device context is opened. The old planes are freed
// early, so a later failure leaves the image without them.
bool CTextCharaImage::Render(HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style) {
    if (!style) return Fail(TQ_HERE);
    FreePlanes();
    // Code 0 makes an image without planes and returns before the font, the rasteriser or the
    // style is used.
    if (m_code == 0) {
        m_image = {};
        m_originX = m_originY = 0;
        m_abcA = m_abcB = m_abcC = 0;
        return true;
    }
    // The rasteriser sees only the low 16 flag bits. The key takes the same masked value, so
    // styles that differ in higher bits find the same glyph.
    const std::uint32_t glyphFlags = style->flags & 0xFFFF;
    // Only GDI's glyphs are kept: a rasteriser put in its place may answer differently each time.
    const bool cached = g_rasterizer == &g_gdiRasterizer;
    const std::optional<SGlyphKey> key =
        cached ? CGlyphCache::Key(font, m_code, style->quality, glyphFlags) : std::nullopt;
    std::shared_ptr<const SCachedGlyph> glyph = key ? g_glyphCache.Find(*key) : nullptr;
    std::optional<CSelectedFontDc> dc;
    TEXTMETRICA tm{};
    if (metrics) {
        tm = *metrics;
    } else {
        dc.emplace(font);
        if (!dc->Get()) return Fail(TQ_HERE);
        if (!g_rasterizer->TextMetrics(dc->Get(), &tm)) return Fail(TQ_HERE);
    }
    if (!glyph) {
        if (!dc) dc.emplace(font);
        if (!dc->Get()) return Fail(TQ_HERE);
        auto made = std::make_shared<SCachedGlyph>();
        // Fills m_body as well as the entry, so a miss needs no copy back. A failed glyph is not
        // added to the cache.
        if (!RasterizeBody(dc->Get(), style->quality, glyphFlags, made.get())) return false;
        glyph = made;
        if (key) g_glyphCache.Add(*key, std::move(made));
    } else if (!glyph->body.empty()) {
        if (!m_body.Create(glyph->metrics.gmBlackBoxX, glyph->metrics.gmBlackBoxY, 4, false)) return Fail(TQ_HERE);
        // The saved rows include their pitch. The copy fits because this plane is created with the
        // same size and arguments as the one they were saved from.
        std::memcpy(m_body.GetData(), glyph->body.data(), glyph->body.size());
    }
    const GLYPHMETRICS& gm = glyph->metrics;
    SGeometry geometry;
    // A blank glyph has no planes to build, but the measurements below are still set, so a space
    // advances like other characters.
    if (!glyph->body.empty() && !BuildPlanes(*style, &geometry)) return Fail(TQ_HERE);
    const ABC& abc = glyph->abc;
    m_cellHeight = static_cast<std::int16_t>((style->flags & kGlyphFixedHeight) ? style->fixedHeight : tm.tmHeight);
    m_abcA = abc.abcA;
    m_abcB = static_cast<std::int32_t>(abc.abcB);
    m_abcC = abc.abcC;
    // A and C may be negative where a glyph reaches past its cell: 1, 10 and -2 give an advance of
    // 9.
    m_advance = static_cast<std::int16_t>(m_abcA + m_abcB + m_abcC);
    m_ascent = static_cast<std::int16_t>(tm.tmAscent);
    m_internalLeading = static_cast<std::int16_t>(tm.tmInternalLeading);
    m_cellIncX = gm.gmCellIncX;
    m_cellIncY = gm.gmCellIncY;
    m_glyphOriginX = static_cast<std::int16_t>(gm.gmptGlyphOrigin.x);
    m_glyphOriginY = static_cast<std::int16_t>(gm.gmptGlyphOrigin.y);
    // Must come last: it reads the cell height, ascent, leading, advance and glyph origin assigned
    // above.
    SetGeometry(geometry, *style);
    return true;
}

// Calls the rasteriser twice, first without a buffer to learn the box, then to fill a plane of
// that size. A blank glyph skips the second call and leaves out->body empty, which Render takes as
// the sign for it; its widths are still fetched.
bool CTextCharaImage::RasterizeBody(HDC dc, std::uint32_t quality, std::uint32_t glyphFlags, SCachedGlyph* out) {
    GLYPHMETRICS& gm = out->metrics;
    if (!g_rasterizer->Glyph(nullptr, 0, dc, m_code, quality, glyphFlags, &gm)) return Fail(TQ_HERE);
    if (gm.gmBlackBoxX != 0 && gm.gmBlackBoxY != 0) {
        if (!m_body.Create(gm.gmBlackBoxX, gm.gmBlackBoxY, 4, false) || !m_body.Clear()) return Fail(TQ_HERE);
        if (!g_rasterizer->Glyph(m_body.GetData(), static_cast<std::uint32_t>(m_body.GetPitch()), dc, m_code, quality,
                                 glyphFlags, nullptr))
            return Fail(TQ_HERE);
        const std::size_t bytes = static_cast<std::size_t>(m_body.GetPitch()) * m_body.GetHeight();
        out->body.assign(m_body.GetData(), m_body.GetData() + bytes);
    }
    if (!g_rasterizer->AbcWidths(dc, m_code, &out->abc)) {
        TraceSystemError(GetLastError());
        return false;
    }
    return true;
}

// Works from m_body, which must be in place, and leaves it unchanged. The geometry tells where the
// body lies inside the box around body, edge and shadow.
bool CTextCharaImage::BuildPlanes(const SGlyphStyle& style, SGeometry* geometry) {
    m_edge.Free();
    m_hollow.Free();
    *geometry = {};
    m_style = style;
    const std::int32_t w = static_cast<std::int32_t>(m_body.GetWidth()), h = static_cast<std::int32_t>(m_body.GetHeight());
    if (w == 0 || h == 0) return true;
    const bool edge = (style.flags & kGlyphEdge) != 0;
    const bool shadow = (style.flags & kGlyphShadow) != 0;

    RECT u{0, 0, w, h};
    if (edge) u = {-style.edgeX, -style.edgeY, w + style.edgeX, h + style.edgeY};
    if (shadow) {
        // The shadow's box has the edge's size when the shadow is cast by the edge or its hollow
        // form, otherwise the body's.
        RECT s = edge && (style.flags & (kGlyphShadowEdge | kGlyphShadowHollow)) ? u : RECT{0, 0, w, h};
        s = {s.left + style.shadowX, s.top + style.shadowY, s.right + style.shadowX, s.bottom + style.shadowY};
        // A 20 x 20 body with an edge of 2 gives {-2, -2, 22, 22}. Its plain shadow moved by 3 is
        // {3, 3, 23, 23}, so the union is {-2, -2, 23, 23}: 25 pixels wide, with the body at 2.
        u = {std::min(u.left, s.left), std::min(u.top, s.top), std::max(u.right, s.right), std::max(u.bottom, s.bottom)};
    }
    geometry->bodyX = -u.left;
    geometry->bodyY = -u.top;
    geometry->width = u.right - u.left;
    geometry->height = u.bottom - u.top;
    if (!edge) return true;

    const std::int32_t ex = std::abs(style.edgeX), ey = std::abs(style.edgeY);
    const UINT ew = static_cast<UINT>(w + 2 * ex), eh = static_cast<UINT>(h + 2 * ey);
    if (!m_edge.Create(ew, eh, 4, false) || !m_edge.Clear()) return Fail(TQ_HERE);
    // The hollow plane serves a hollow edge and a hollow shadow alike, so either flag asks for it,
    // though not without an edge.
    const bool hollow = (style.flags & (kGlyphHollowEdge | kGlyphShadowHollow)) != 0;
    if (hollow && (!m_hollow.Create(ew, eh, 4, false) || !m_hollow.Clear())) return Fail(TQ_HERE);
    const BYTE* body = m_body.GetData();
    const INT bp = m_body.GetPitch(), ep = m_edge.GetPitch();
    BYTE* e = m_edge.GetData();
    GrowEdge(body, bp, w, h, ex, ey, e, ep);
    if (hollow) {
        BYTE* o = m_hollow.GetData();
        // The hollow plane has the size of the edge plane and is addressed with the same pitch.
        for (UINT y = 0; y < eh; ++y) std::memcpy(o + y * ep, e + y * ep, ew);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                BYTE& v = o[(y + ey) * ep + x + ex];
                // The body lies (ex, ey) inside the edge plane. Its coverage is taken away down to
                // 0: edge 255 over body 255 leaves 0, edge 200 over body 120 leaves 80, and
                // outside the body the edge stays.
                v = static_cast<BYTE>(std::max(0, v - body[y * bp + x]));
            }
    }
    return true;
}

// Subtracting the body's offset from the origin keeps the body itself in place however far edge or
// shadow stretch the image to the left or top.
void CTextCharaImage::SetGeometry(const SGeometry& g, const SGlyphStyle& style) {
    if (style.flags & kGlyphVertical) {
        // In vertical writing the cell lies to the left of the pen, and advance and cell height
        // change places in the layout size.
        m_caretX = static_cast<std::int16_t>(-(m_cellHeight + 1));
        m_caretY = 0;
        m_originX = m_glyphOriginX - (m_ascent + m_internalLeading) - g.bodyX - 1;
        m_originY = -m_glyphOriginY - g.bodyY;
        m_layoutHeight = m_advance;
        m_layoutWidth = m_cellHeight;
    } else {
        m_caretX = m_caretY = 0;
        m_originX = m_glyphOriginX - g.bodyX;
        // Measured from the top of the line down, while GDI's glyph origin counts up from the
        // baseline: ascent 20, leading 4, glyph origin 18 and body offset 2 give 20 + 4 - 18 - 2 =
        // 4.
        m_originY = m_ascent + m_internalLeading - m_glyphOriginY - g.bodyY;
        m_layoutHeight = m_cellHeight;
        m_layoutWidth = m_advance;
    }
    m_bodyX = static_cast<std::int16_t>(g.bodyX);
    m_bodyY = static_cast<std::int16_t>(g.bodyY);
    m_style = style;
    m_image = {0, 0, g.width, g.height};
}

// The flags and, with an edge, its size decide what the edge and hollow planes contain; other
// changes are just stored. The body is not drawn anew here, which takes a Render.
bool CTextCharaImage::SetStyle(const SGlyphStyle* style, bool* rebuilt) {
    if (!style) return Fail(TQ_HERE);
    const bool rebuild = style->flags != m_style.flags ||
                         ((style->flags & kGlyphEdge) && (style->edgeX != m_style.edgeX || style->edgeY != m_style.edgeY));
    if (rebuild) {
        SGeometry g;
        if (!BuildPlanes(*style, &g)) return Fail(TQ_HERE);
        SetGeometry(g, *style);
    } else {
        m_style = *style;
    }
    if (rebuilt) *rebuilt = rebuild;
    return true;
}

// Source positions assume the planes are placed side by side in the order body, edge, hollow.
// Widths of 20, 24 and 24 make a sheet 68 wide with the hollow plane at 44. A missing plane counts
// 0 and is left out of the list, so the other positions still hold.
bool CTextCharaImage::DescribePlanes(SGlyphPlaneDesc* d) const {
    if (!d) return Fail(TQ_HERE);
    *d = {};
    const std::int32_t bw = static_cast<std::int32_t>(m_body.GetWidth()), bh = static_cast<std::int32_t>(m_body.GetHeight());
    const std::int32_t ew = static_cast<std::int32_t>(m_edge.GetWidth()), eh = static_cast<std::int32_t>(m_edge.GetHeight());
    const std::int32_t hw = static_cast<std::int32_t>(m_hollow.GetWidth()), hh = static_cast<std::int32_t>(m_hollow.GetHeight());
    d->width = bw + ew + hw;
    d->height = std::max({bh, eh, hh});
    for (const CAlphaSurface* p : {&m_body, &m_edge, &m_hollow})
        if (p->GetWidth() != 0 && p->GetHeight() != 0) d->planes[d->planeCount++] = p;

    const std::uint32_t f = m_style.flags;
    const bool edge = (f & kGlyphEdge) != 0, shadow = (f & kGlyphShadow) != 0;
    // The body offset cancels the one taken off in SetGeometry: in horizontal writing, glyph
    // origin 1 and body offset 2 give m_originX = -1 and bx = 1.
    const std::int32_t bx = m_bodyX + m_originX, by = m_bodyY + m_originY;
    // With a hollow edge the body quad stays at its default, so the body is not drawn over the
    // gap.
    if (!(edge && (f & kGlyphHollowEdge))) d->body = {bx, by, 0, 0, bw, bh};
    if (shadow) {
        const std::int32_t sx = m_style.shadowX, sy = m_style.shadowY;
        // The edge wins when both shadow flags are set. Without an edge neither plane exists, so
        // the shadow falls back to the body.
        if (edge && (f & kGlyphShadowEdge))
            d->shadow = {sx + bx - m_style.edgeX, sy + by - m_style.edgeY, bw, 0, ew, eh};
        else if (edge && (f & kGlyphShadowHollow))
            d->shadow = {sx + bx - m_style.edgeX, sy + by - m_style.edgeY, bw + ew, 0, hw, hh};
        else
            d->shadow = {sx + bx, sy + by, 0, 0, bw, bh};
    }
    if (edge) {
        const std::int32_t x = bx - std::abs(m_style.edgeX), y = by - std::abs(m_style.edgeY);
        d->edge = (f & kGlyphHollowEdge) ? SGlyphQuad{x, y, bw + ew, 0, hw, hh} : SGlyphQuad{x, y, bw, 0, ew, eh};
    }
    return true;
}

// The box covers edge and shadow too, relative to the same point as the quads of DescribePlanes.
bool CTextCharaImage::GetImageBox(RECT* box) const {
    if (!box) return Fail(TQ_HERE);
    *box = {m_originX + m_image.left, m_originY + m_image.top, m_originX + m_image.right, m_originY + m_image.bottom};
    return true;
}

// Unlike the image box this has the size of the text cell, cell height by advance, and starts at
// the caret offset plus the body offset.
bool CTextCharaImage::GetLayoutBox(RECT* box) const {
    if (!box) return Fail(TQ_HERE);
    box->left = m_caretX + m_bodyX;
    box->top = m_caretY + m_bodyY;
    box->right = box->left + m_layoutWidth;
    box->bottom = box->top + m_layoutHeight;
    return true;
}

// Defines getters that log and return false on a null pointer. The cast is needed for expressions
// such as m_ascent + m_internalLeading, which are computed as int.
#define TQ_GETTER(name, expr)                              \
    bool CTextCharaImage::name(std::int16_t* out) const {  \
        if (!out) return Fail(TQ_HERE);                    \
        *out = static_cast<std::int16_t>(expr);            \
        return true;                                       \
    }
TQ_GETTER(GetCellHeight, m_cellHeight)
TQ_GETTER(GetAdvance, m_advance)
TQ_GETTER(GetLayoutHeight, m_layoutHeight)
TQ_GETTER(GetLayoutWidth, m_layoutWidth)
TQ_GETTER(GetAscentLeading, m_ascent + m_internalLeading)
#undef TQ_GETTER

bool CTextCharaImage::GetCellIncrement(std::int16_t* x, std::int16_t* y) const {
    // Both pointers are tested before either is written, so a failed call changes nothing.
    if (!x || !y) return Fail(TQ_HERE);
    *x = m_cellIncX;
    *y = m_cellIncY;
    return true;
}

bool CTextCharaImage::GetEdgeSize(std::int16_t* x, std::int16_t* y) const {
    if (!x || !y) return Fail(TQ_HERE);
    *x = m_style.edgeX;
    *y = m_style.edgeY;
    return true;
}

// Both are 0 in horizontal writing; in vertical writing x is -(cell height + 1), so a cell of 24
// gives -25.
bool CTextCharaImage::GetCaretOffset(std::int16_t* x, std::int16_t* y) const {
    if (!x || !y) return Fail(TQ_HERE);
    *x = m_caretX;
    *y = m_caretY;
    return true;
}

// Gives the style last stored by Render or SetStyle. A Render of code 0 returns before storing its
// style, so the earlier one is still reported.
bool CTextCharaImage::GetGlyphStyle(SGlyphStyle* out) const {
    if (!out) return Fail(TQ_HERE);
    *out = m_style;
    return true;
}
