/*
 * Lays out and draws a page of text and its ruby from one shared texture, the text glyphs in the
 * part above k5829RubyTop and the ruby glyphs below it. CSimpleTextEx turns bytes into pooled
 * glyph images, writes them to the system texture and uploads the changed area; the page and ruby
 * classes each own such a pool and refer to its images by index. Adding blocks fills the item
 * list, and the current item, shown count, line and column then say how far the page is revealed.
 * Drawing only reads that state, so it can be repeated every frame.
 */
#include "Game/Text5829/Text5829Page.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/MrvTexture.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <new>

const char k5829FaceName[] = "ＭＳ 明朝";

namespace {

// E_OUTOFMEMORY is the one code on which AddBlock and CRuby5829::Add give up at once, so a full
// pool or list must be reported with it.
HRESULT CapacityFailure(const CSrcPos* pos, std::size_t index) {
    return TraceHr(E_OUTOFMEMORY, pos, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(index),
                   static_cast<int>(index));
}

// Swaps red and blue and drops the alpha: 0x80112233 becomes 0x00332211. DrawPlane passes the
// alpha separately.
COLORREF ColorRefOf(DWORD argb) {
    return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

// Replaces the alpha instead of scaling it: 0xFF204060 with alpha 0x80 gives 0x80204060.
DWORD WithAlpha(DWORD argb, BYTE alpha) { return (argb & 0x00FFFFFFu) | static_cast<DWORD>(alpha) << 24; }

// One plane quad from the texture in the given colour; the texels are white, so the colour and the
// alpha (texture alpha times the colour's) come out as the solid-colour blend gives them.
HRESULT DrawPlane(IDirect3DTexture9* texture, LONG x, LONG y, LONG texX, LONG texY, LONG w, LONG h, DWORD argb) {
    if (w <= 0 || h <= 0 || (argb >> 24) == 0) return S_OK;
    const RECT source{texX, texY, texX + w, texY + h};
    return DrawTexturedQuad(g_Graphics.GetDevice(), nullptr, x, y, texture, &source, k5829TextureEdge, 0, 0, 1, 1, 0,
                            ColorRefOf(argb), static_cast<WORD>(argb >> 24), 0);
}

}  // namespace

SGlyphStyle Text5829PageStyle() {
    SGlyphStyle s;
    s.color = 0xFFFFFF;
    s.quality = 6;
    s.shadowAlpha = 128;
    s.edgeX = s.edgeY = 2;
    s.edgeColor = 0x00FF00;
    s.edgeAlpha = 192;
    return s;
}

// Differs from the page style only in its edge, which is opaque white here.
SGlyphStyle Text5829RubyStyle() {
    SGlyphStyle s;
    s.color = 0xFFFFFF;
    s.quality = 6;
    s.shadowAlpha = 128;
    s.edgeX = s.edgeY = 2;
    s.edgeColor = 0xFFFFFF;
    s.edgeAlpha = 255;
    return s;
}

// Counts 18 fixed bytes, then 5 plus the text length for a text item, 6 for a value item and 11
// plus the text length for a ruby. A 4-byte text, one value and a 2-byte ruby make 18 + 9 + 6 + 13
// = 46.
std::size_t S5829Block::TotalSize() const {
    std::size_t n = 18;
    for (const S5829BlockItem& i : items) n += i.kind == k5829TextItem ? 2 + 2 + i.text.size() + 1 : 2 + 2 + 2;
    for (const S5829BlockRuby& r : ruby) n += 10 + r.text.size() + 1;
    return n;
}

// ---- CSimpleTextEx ----

HRESULT CSimpleTextEx::Init(DWORD capacity) {
    Release();
    try {
        // The glyph helpers are all made up front; AddText takes them in order and never grows the
        // pool, so capacity is the limit on glyphs between two resets.
        m_pool.reserve(capacity);
        for (DWORD i = 0; i < capacity; ++i) m_pool.push_back(std::make_unique<CCharImageHelper>());
    } catch (const std::bad_alloc&) {
        m_pool.clear();
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

void CSimpleTextEx::Release() {
    m_pool.clear();
    m_used = 0;
}

// Takes pool images from m_used onwards, so a caller that needs the first index must read Used()
// before the call. size and count must not be null; after a failure part way they still describe
// the glyphs finished until then.
HRESULT CSimpleTextEx::AddText(STexturePair* texture, HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style,
                               LONG x, LONG y, const RECT& clip, SIZE* size, std::span<const BYTE> bytes,
                               DWORD* count) {
    if (!texture || !texture->system || !style) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    *size = SIZE{0, 0};
    *count = 0;
    void* bits = nullptr;
    INT pitch = 0;
    CSTexture& system = *texture->system;
    if (HRESULT hr = system.LockRect(0, nullptr, 0, &bits, &pitch); FAILED(hr))
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    HRESULT result = S_OK;
    LONG cx = x;
    // Starts empty at the cursor and grows only right and down, which is enough because the glyphs
    // run rightwards from x on a single y.
    RECT dirty{x, y, x, y};
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t code = bytes[i];
        // A lead byte joins the byte after it, 0x82 0xA0 giving 0x82A0; a lead byte at the very
        // end of the text is taken as a single-byte code.
        if (IsDBCSLeadByte(bytes[i]) && i + 1 < bytes.size()) {
            code = static_cast<std::uint32_t>(bytes[i]) << 8 | bytes[i + 1];
            i += 2;
        } else {
            ++i;
        }
        // Leaves the loop instead of returning, so that the texture is still unlocked and the
        // glyphs already written are still uploaded.
        if (m_used >= m_pool.size()) {
            result = CapacityFailure(TQ_HERE, m_used);
            break;
        }
        CCharImageHelper& image = *m_pool[m_used];
        if (!image.Create(code, font, metrics, style)) {
            result = TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
            break;
        }
        // Counted only after Create succeeds, so a failed glyph's helper is used again by the next
        // one.
        ++m_used;
        ++*count;
        const CAlphaSurface& body = image.Body();
        const LONG w = static_cast<LONG>(body.GetWidth()), h = static_cast<LONG>(body.GetHeight());
        image.texX = cx;
        image.texY = y;
        // Only images wholly inside their half of the texture are written.
        image.placed = cx >= clip.left && y >= clip.top && cx + w <= clip.right && y + h <= clip.bottom;
        // A glyph that does not fit keeps its pool slot and its width, so counts and later
        // positions stay in step; DrawImages merely leaves it out.
        if (image.placed && w > 0 && h > 0) {
            for (LONG row = 0; row < h; ++row) {
                const BYTE* src = body.GetData() + row * body.GetPitch();
                // The pitch is in bytes, so the row offset is added before the cast to DWORD
                // texels and the column after it.
                auto* dst = reinterpret_cast<DWORD*>(static_cast<BYTE*>(bits) + (y + row) * pitch) + cx;
                // Coverage goes into the alpha over white: 0x80 becomes 0x80FFFFFF, which lets one
                // texture serve every text colour.
                for (LONG col = 0; col < w; ++col) dst[col] = static_cast<DWORD>(src[col]) << 24 | 0x00FFFFFFu;
            }
            dirty.right = std::max(dirty.right, cx + w);
            dirty.bottom = std::max(dirty.bottom, y + h);
        }
        cx += w;
        size->cx += w;
        size->cy = std::max(size->cy, h);
    }
    system.UnlockRect(0);
    // Copies just the changed rectangle to the video texture, after the unlock because
    // UpdateSurface does not accept a locked source. Without a video texture the glyphs stay in
    // system memory only.
    if (dirty.right > dirty.left && dirty.bottom > dirty.top && texture->video && texture->video->GetD3DObject()) {
        IDirect3DSurface9* from = nullptr;
        IDirect3DSurface9* to = nullptr;
        HRESULT hr = system.GetD3DObject()->GetSurfaceLevel(0, &from);
        if (SUCCEEDED(hr)) hr = texture->video->GetD3DObject()->GetSurfaceLevel(0, &to);
        const POINT at{dirty.left, dirty.top};
        if (SUCCEEDED(hr)) hr = g_Graphics.GetDevice()->UpdateSurface(from, &dirty, to, &at);
        // GetSurfaceLevel adds a reference to each surface, which must be given back even when the
        // copy failed.
        if (from) from->Release();
        if (to) to->Release();
        if (FAILED(hr)) {
            TraceHr(hr, TQ_HERE, kLogError, "error");
            // An earlier glyph error takes precedence over the upload error.
            if (SUCCEEDED(result)) result = hr;
        }
    }
    return result;
}

// Draws count images from first, stopping at m_used, and moves right by each image's own width.
// The two unnamed parameters are the edge and shadow colours.
HRESULT CSimpleTextEx::DrawImages(IDirect3DTexture9* texture, LONG x, LONG y, DWORD first, DWORD count, DWORD body,
                                  DWORD, DWORD) const {
    for (DWORD i = first; i < first + count && i < m_used; ++i) {
        const CCharImageHelper& image = *m_pool[i];
        // The text task's styles have no edge or shadow flags: only the body plane exists.
        if (image.placed) {
            SGlyphPlaneDesc planes;
            image.DescribePlanes(&planes);
            if (HRESULT hr = DrawPlane(texture, x + planes.body.x, y + planes.body.y, image.texX, image.texY,
                                       planes.body.width, planes.body.height, body);
                FAILED(hr))
                return TraceHr(hr, TQ_HERE, kLogError, "error");
        }
        RECT box{}, layout{};
        image.GetImageBox(&box);
        image.GetLayoutBox(&layout);
        // Runs for glyphs without a place too, so a missing one leaves a gap and the rest of the
        // run does not shift.
        x += std::max(box.right, layout.right);
    }
    return S_OK;
}

// ---- CText5829 ----

HRESULT CText5829::Init(LONG pitch, DWORD itemCapacity, DWORD imageCapacity) {
    Release();
    try {
        m_items.reserve(itemCapacity);
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    if (HRESULT hr = m_pool.Init(imageCapacity); FAILED(hr)) return hr;
    m_pitch = pitch;
    // Set last: after a failed Init the capacity stays 0 and AddBlock refuses any block that has
    // items.
    m_capacity = itemCapacity;
    return S_OK;
}

void CText5829::Reset() {
    m_items.clear();
    m_current = m_shown = m_line = m_column = m_markLine = m_markColumn = 0;
    m_rowHeight = 0;
    m_pool.ResetPool();
}

void CText5829::Release() {
    Reset();
    m_items = {};
    m_pool.Release();
    m_capacity = 0;
}

// Appends a block's items to the page and its glyphs to the texture. The cursor is the texture
// position, owned by the caller and carried from block to block along with m_rowHeight, so a row
// may continue in the next block.
HRESULT CText5829::AddBlock(STexturePair* texture, HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style,
                            POINT* cursor, const S5829Block& block) {
    // The whole block is checked before anything is added. The item count never exceeds the
    // capacity here, so the unsigned subtraction cannot wrap.
    if (block.items.size() > m_capacity - m_items.size()) return CapacityFailure(TQ_HERE, m_items.size() + block.items.size());
    const RECT clip{0, 0, k5829TextureEdge, k5829RubyTop};
    for (const S5829BlockItem& b : block.items) {
        S5829PageItem item;
        if (b.kind == k5829ValueItem) {
            item.type = b.code;
            if (b.code == k5829NewLine) {
                cursor->x = 0;
                // Moves down by the tallest glyph of the row just ended. A second line break in a
                // row adds 0, since an empty row needs no texture space; on the screen DrawItems
                // still moves by a full line pitch.
                cursor->y += m_rowHeight;
                m_rowHeight = 0;
            } else if (b.code == k5829TimedWait || b.code == k5829TimedWait2) {
                item.first = b.param;
            }
        } else {
            item.type = k5829TextRun;
            // Read before AddText so that first and count together name the run's images in the
            // pool.
            item.first = m_pool.Used();
            item.texX = cursor->x;
            item.texY = cursor->y;
            SIZE size{};
            const HRESULT hr = m_pool.AddText(texture, font, metrics, style, cursor->x, cursor->y, clip, &size,
                                              std::span(reinterpret_cast<const BYTE*>(b.text.data()), b.text.size()),
                                              &item.count);
            cursor->x += size.cx;
            m_rowHeight = std::max(m_rowHeight, size.cy);
            // A full pool ends the block before this run is stored; after other failures the run
            // is kept with the images that were made.
            if (FAILED(hr) && hr == E_OUTOFMEMORY) return hr;
        }
        m_items.push_back(item);
    }
    return S_OK;
}

// Passes a range whose closing item has the same type as its opening one, and leaves m_current on
// the closing item, or at the end of the list if there is none. Text inside advances the column as
// if it had been shown.
void CText5829::SkipRange() {
    if (!HasItem()) return;
    const WORD type = m_items[m_current].type;
    // What is still hidden of the opening item counts too when it is a run (never: it is a code).
    for (++m_current; m_current < m_items.size(); ++m_current) {
        const S5829PageItem& item = m_items[m_current];
        if (item.type == type) break;
        if (item.type == k5829TextRun) {
            m_column += item.count;
            MarkPosition();
        } else if (item.type == k5829NewLine) {
            MarkPosition();
            NewLine();
        }
    }
    // m_shown counts characters of the current item, so it must not carry over once m_current has
    // moved.
    m_shown = 0;
}

DWORD CText5829::MeasureRange(DWORD* line, DWORD* column) const {
    if (!HasItem()) return 0;
    const WORD type = m_items[m_current].type;
    DWORD l = m_line, c = m_column;
    for (DWORD i = m_current + 1; i < m_items.size(); ++i) {
        const S5829PageItem& item = m_items[i];
        if (item.type == type) {
            *line = l;
            *column = c;
            return i - m_current;
        }
        if (item.type == k5829TextRun) {
            c += item.count;
        } else if (item.type == k5829NewLine) {
            ++l;
            c = 0;
        }
    }
    return 0;
}

// Moves to the next click stop, as if everything before it had been shown, and returns that stop's
// type with m_current still on it. Returns 1 when the page ends first.
WORD CText5829::SkipToStop() {
    while (HasItem()) {
        const S5829PageItem& item = m_items[m_current];
        switch (item.type) {
            case k5829TextRun:
                // Adds only the part not yet shown: a run of 5 with 2 shown adds 3. The min keeps
                // the unsigned difference from wrapping when m_shown exceeds the count.
                m_column += item.count - std::min(m_shown, item.count);
                MarkPosition();
                break;
            case k5829NewLine:
                MarkPosition();
                NewLine();
                break;
            case k5829FadeRange:
            case k5829ShowRange:
                // Ends on the closing item, and NextIndex below then steps past it; otherwise the
                // closer would be taken for the start of another range.
                SkipRange();
                break;
            case k5829ClickWait:
            case k5829ClickClear:
            case k5829ClickWait2:
                MarkPosition();
                return item.type;
            default:  // timed waits and codes without a meaning here are passed
                break;
        }
        m_shown = 0;
        NextIndex();
    }
    return 1;
}

// Walks the items from up to but not including to, and leaves x and y where the next item starts,
// so a second call can continue from there. Hidden items are not drawn but still move the
// position, which keeps the visible ones in place.
HRESULT CText5829::DrawItems(IDirect3DTexture9* texture, const S5829Draw& d, DWORD from, DWORD to, LONG* x, LONG* y,
                             DWORD body, DWORD edge, DWORD shadow) const {
    for (DWORD i = from; i < to && i < m_items.size(); ++i) {
        const S5829PageItem& item = m_items[i];
        if (item.type == k5829TextRun) {
            if (i >= d.hiddenItems)
                if (HRESULT hr = m_pool.DrawImages(texture, *x, *y, item.first, item.count, body, edge, shadow);
                    FAILED(hr))
                    return hr;
            *x += d.pitch * static_cast<LONG>(item.count);
        } else if (item.type == k5829NewLine) {
            *y += d.linePitch;
            *x = d.x0;
        }
    }
    return S_OK;
}

HRESULT CText5829::Draw(IDirect3DTexture9* texture, const S5829Draw& d) const {
    LONG x = d.x0, y = d.y0;
    if (HRESULT hr = DrawItems(texture, d, 0, m_current, &x, &y, d.body, d.edge, d.shadow); FAILED(hr)) return hr;
    // The items before m_current are complete; the current run adds just its first m_shown glyphs,
    // which makes the text appear character by character.
    if (HasItem() && m_items[m_current].type == k5829TextRun && m_shown > 0 && m_current >= d.hiddenItems) {
        const S5829PageItem& item = m_items[m_current];
        return m_pool.DrawImages(texture, x, y, item.first, std::min(m_shown, item.count), d.body, d.edge, d.shadow);
    }
    return S_OK;
}

// Draws the finished items in their own colours, then the range at m_current with the given alpha.
// With m_current 2 and rangeItems 4, the distance MeasureRange returns, the second pass covers
// items 2 to 6, both range codes included.
HRESULT CText5829::DrawWithRange(IDirect3DTexture9* texture, const S5829Draw& d, DWORD rangeItems, BYTE alpha) const {
    LONG x = d.x0, y = d.y0;
    if (HRESULT hr = DrawItems(texture, d, 0, m_current, &x, &y, d.body, d.edge, d.shadow); FAILED(hr)) return hr;
    return DrawItems(texture, d, m_current, m_current + rangeItems + 1, &x, &y, WithAlpha(d.body, alpha),
                     WithAlpha(d.edge, alpha), WithAlpha(d.shadow, alpha));
}

// ---- CRuby5829 ----

HRESULT CRuby5829::Init(LONG rubyPitch, DWORD capacity) {
    Release();
    try {
        m_entries.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    if (HRESULT hr = m_pool.Init(capacity); FAILED(hr)) return hr;
    m_pitch = rubyPitch;
    m_capacity = capacity;
    return S_OK;
}

void CRuby5829::Reset() {
    m_entries.clear();
    m_pool.ResetPool();
    rowLine = -1;
    rowHeight = 0;
}

void CRuby5829::Release() {
    Reset();
    m_entries = {};
    m_pool.Release();
    m_capacity = 0;
}

// Spreads a ruby text over its base characters and stores one entry per glyph, each tied to the
// base column it stands over. Errors other than a full pool are returned only after the glyphs
// that were made have been entered.
HRESULT CRuby5829::Add(STexturePair* texture, POINT* cursor, SIZE* size, std::span<const BYTE> text, DWORD line,
                       DWORD column, DWORD baseCount, LONG basePitch, HFONT font, const TEXTMETRICA* metrics,
                       const SGlyphStyle* style) {
    const DWORD firstImage = m_pool.Used();
    DWORD n = 0;
    // The text's clip in AddBlock ends at k5829RubyTop, so the two pools never write over each
    // other in the shared texture.
    const RECT clip{0, k5829RubyTop, k5829TextureEdge, k5829TextureEdge};
    HRESULT hr = m_pool.AddText(texture, font, metrics, style, cursor->x, cursor->y, clip, size, text, &n);
    if (hr == E_OUTOFMEMORY) return hr;
    if (n > m_capacity - m_entries.size()) return CapacityFailure(TQ_HERE, m_entries.size() + n);
    if (n == 0) return hr;
    const LONG W = static_cast<LONG>(baseCount) * basePitch, w = static_cast<LONG>(n) * m_pitch;
    // Ruby at least as wide as its base keeps its own pitch and is centred, overhanging both sides
    // equally: 6 glyphs of pitch 12 over 2 characters of 24 start at (48 - 72) / 2 = -12.
    LONG step = m_pitch, offset = (W - w) / 2;
    if (w < W) {
        // Narrower ruby is spread evenly: 3 glyphs of pitch 12 over 48 get step 16 and start at
        // (16 - 12) / 2 + 0 = 2. The second term centres what the division leaves over.
        step = W / static_cast<LONG>(n);
        offset = (step - m_pitch) / 2 + (W - step * static_cast<LONG>(n)) / 2;
    }
    DWORD i = 0;
    for (DWORD j = 0; j < n; ++j) {
        const CCharImageHelper& image = *m_pool.Image(firstImage + j);
        S5829RubyEntry e;
        e.texX = image.texX;
        e.texY = image.texY;
        e.line = line;
        e.column = column + i;
        e.image = firstImage + j;
        e.offsetX = offset;
        e.offsetY = -m_pitch;
        m_entries.push_back(e);
        offset += step;
        // Moves the entry to the next base column once its offset passes one pitch, so that
        // DrawUpTo reveals it with the right character. Offsets 2, 18, 34 at base pitch 24 become
        // column 0 at 2 and 18, then column 1 at 10. Overhang past the end stays on the last
        // column.
        if (offset >= basePitch && i + 1 < baseCount) {
            offset -= basePitch;
            ++i;
        }
    }
    return hr;
}

HRESULT CRuby5829::Draw(IDirect3DTexture9* texture, DWORD* index, const S5829Draw& d) const {
    return DrawUpTo(texture, index, d, d.line, d.column, static_cast<BYTE>(d.body >> 24));
}

// Draws from *index up to the given position, the column itself excluded, and leaves *index at the
// first entry not drawn so that a later call can continue. Stopping at the first entry beyond the
// position relies on entries having been added in reading order.
HRESULT CRuby5829::DrawUpTo(IDirect3DTexture9* texture, DWORD* index, const S5829Draw& d, DWORD line, DWORD column,
                            BYTE alpha) const {
    for (; *index < m_entries.size(); ++*index) {
        const S5829RubyEntry& e = m_entries[*index];
        if (e.line > line || (e.line == line && e.column >= column)) break;
        // Entries of hidden lines are passed for good, since the index still advances over them.
        if (e.line < d.hiddenLines) continue;
        const LONG x = static_cast<LONG>(e.column) * d.pitch + d.x0 + e.offsetX;
        const LONG y = static_cast<LONG>(e.line) * d.linePitch + d.y0 + e.offsetY;
        if (HRESULT hr = m_pool.DrawImages(texture, x, y, e.image, 1, WithAlpha(d.body, alpha), d.edge, d.shadow);
            FAILED(hr))
            return hr;
    }
    return S_OK;
}
