/*
 * Turns styled text, ruby and marker lines into character cells and draws those cells from glyph
 * textures kept by a cache. Appending splits the bytes into m_cells and logical lines, while ruby
 * text goes into cells and records of its own. Edits set bits in m_status and mark the cache dirty
 * instead of recomputing at once. Update then works through the pending bits in a fixed order:
 * layout, colours, links, bounds, placement. Drawing and the geometry queries call UpdateGlyphs
 * first, so they need a cache attached to the field. Cell positions are relative to the field, and
 * m_x and m_y are added on the way out.
 */
#include "Common/TextControl/TextField.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/TextControl/FontTable.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/compiler/EudcDatabase.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace {

// Answers -1, which the colour code takes as "no colour for this index", so each cell falls back
// to its own default colour.
std::int32_t DefaultResolver(std::int32_t, void*) { return -1; }

// A font made for one text operation and deleted at its end.
class CScopedFont {
public:
    // Takes ownership of the font; a null font is allowed and makes the object empty.
    explicit CScopedFont(HFONT font = nullptr) : font_(font) {}
    ~CScopedFont() { Reset(nullptr); }
    CScopedFont(const CScopedFont&) = delete;
    CScopedFont& operator=(const CScopedFont&) = delete;
    // Deletes the held font before taking over the new one. GDI does not delete a font that is
    // still selected into a device context, so each CSelectedFontDc using it must have ended
    // first.
    void Reset(HFONT font) {
        if (font_) DeleteObject(font_);
        font_ = font;
    }
    HFONT Get() const { return font_; }

private:
    HFONT font_;
};

// The range test comes first because iscntrl is defined just for unsigned char values and EOF.
// Double-byte codes therefore never count as control characters.
bool IsControl(std::uint32_t code) { return code < 128 && std::iscntrl(static_cast<int>(code)); }

// Grows a running union. The first box is copied rather than merged, because merging with a zeroed
// RECT would drag the origin in: a lone box from 10 to 20 would come out as 0 to 20.
void Unite(RECT* into, const RECT& box, bool* first) {
    if (*first) {
        *into = box;
        *first = false;
        return;
    }
    into->left = std::min(into->left, box.left);
    into->top = std::min(into->top, box.top);
    into->right = std::max(into->right, box.right);
    into->bottom = std::max(into->bottom, box.bottom);
}

RECT Moved(RECT r, std::int32_t x, std::int32_t y) { return {r.left + x, r.top + y, r.right + x, r.bottom + y}; }

}  // namespace

// ---- cells ----

std::uint32_t CTextField::CChar::ResolveColor() const {
    // m_field points at the field's m_self pointer, not at the field itself, so both levels are
    // tested. Index -1 means no colour entry covers this cell.
    if (m_colorIndex == -1 || !m_field || !*m_field) return m_defaultColor;
    const std::int32_t c = (*m_field)->ResolveColorIndex(m_colorIndex);
    // Since -1 is the resolver's "none", the value 0xFFFFFFFF cannot be used as a resolved colour.
    return c == -1 ? m_defaultColor : static_cast<std::uint32_t>(c);
}

// Renders with the resolved colour in place of the one in the style. The colour passed in is not
// remembered here, so callers set m_defaultColor before calling.
bool CTextField::CChar::Render(HFONT font, const TEXTMETRICA* metrics, const SGlyphStyle* style) {
    if (!style) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    SGlyphStyle s = *style;
    s.color = ResolveColor();
    return CTextCharaImage::Render(font, metrics, &s);
}

// With a null style this keeps the current look and resolves the colour again, which is what
// ApplyColors needs after changing m_colorIndex.
bool CTextField::CChar::Restyle(const SGlyphStyle* style, bool* rebuilt) {
    SGlyphStyle s = style ? *style : m_style;
    // Has to precede ResolveColor, which may fall back to this very value.
    if (style) m_defaultColor = style->color;
    s.color = ResolveColor();
    return SetStyle(&s, rebuilt);
}

bool CTextField::CChar::GetStyle(SGlyphStyle* out) const {
    if (!out) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    *out = m_style;
    // Hands back the cell's own colour, not the resolved one. Otherwise a caller that reads the
    // style, edits it and writes it back would turn a colour-table result into the default colour.
    out->color = m_defaultColor;
    return true;
}

// ---- the field ----

CTextField::CTextField() : m_resolver(&DefaultResolver), m_self(this) {}

CTextField::~CTextField() { Release(); }

void CTextField::MarkCacheDirty() {
    if (m_cache) m_cache->MarkDirty();
}

// Releases first, so the field loses its text and its old item even when the new arguments are
// rejected.
HRESULT CTextField::Create(CGraphics* graphics, GsUIF::CControl* control, GsUIF::CItem* parent, std::uint16_t itemId,
                           std::int32_t linePitch) {
    Release();
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    m_control = control;
    m_parent = parent;
    m_itemId = itemId;
    m_linePitch = linePitch;
    if (control) {
        // Position and size set before Create are passed on to the item here; later changes reach
        // it through SetPosition and SetSize.
        const GsUIF::SItemDesc desc{itemId, 0, m_x, m_y, m_width, m_height, {0, 0, 0, 0}, this, this};
        m_item = control->CreateItem(parent, "Item", &desc, nullptr);
        if (!m_item) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        m_item->SetHandler(&TextFieldItemProc);
        m_item->SetLayer(0);
    }
    HRESULT hr = m_render.Create(1024, 30);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    m_graphics = graphics;
    return S_OK;
}

// Needs no layout or new placement, because cells are stored relative to the field and m_x and m_y
// are added when drawing.
HRESULT CTextField::SetPosition(std::int32_t x, std::int32_t y) {
    m_x = x;
    m_y = y;
    if (m_item && !m_item->SetPosition(x, y)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

// A size below 1 is refused and the old one stays. A new size asks for a fresh layout, unlike a
// new position.
HRESULT CTextField::SetSize(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    m_width = width;
    m_height = height;
    if (m_item) m_item->SetSize(width, height);
    m_status |= kFieldLayout;
    MarkCacheDirty();
    return S_OK;
}

void CTextField::SetColorResolver(TextColorResolver resolver, void* user) {
    // m_resolver is never left null, so ApplyColors can call it without a test.
    m_resolver = resolver ? resolver : &DefaultResolver;
    m_resolverUser = resolver ? user : nullptr;
}

void CTextField::EnableItem(bool on) {
    if (m_item) m_item->Enable(on);
}

// The old text goes before the new parameters are checked, so a null text leaves the field empty.
HRESULT CTextField::SetText(const STextParam* param) {
    Clear();
    return AppendText(param);
}

HRESULT CTextField::SetTextN(const STextParam* param, std::uint32_t length) {
    Clear();
    return AppendTextN(param, length);
}

HRESULT CTextField::AppendText(const STextParam* param) {
    if (!param || !param->text) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return AppendBytes(param, param->text, std::strlen(param->text));
}

// The length counts bytes, not characters: a double-byte character takes two. The text is not
// searched for a terminator.
HRESULT CTextField::AppendTextN(const STextParam* param, std::uint32_t length) {
    if (!param || !param->text) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return AppendBytes(param, param->text, length);
}

// Adds one cell per character, all made with one shared font except user-defined characters, and
// groups them into logical lines. The line being filled is held in a working copy and written back
// at a line break or at the end.
HRESULT CTextField::AppendBytes(const STextParam* param, const char* text, std::size_t length) {
    const bool vertical = (m_layoutFlags & kLayoutVertical) != 0;
    CScopedFont font(CreateFontForFace(param->faceId, param->fontHeight, vertical, param->fontWeight));
    if (!font.Get()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    TEXTMETRICA tm{};
    {
        // The inner scope unselects the font again as soon as its metrics are read.
        CSelectedFontDc dc(font.Get());
        if (!dc.Get() || !GetGlyphRasterizer()->TextMetrics(dc.Get(), &tm)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    // An m_lineBreakHeight of -1 means a line break is as large as the font of this run.
    const std::int16_t breakSize = static_cast<std::int16_t>(m_lineBreakHeight == -1 ? param->fontHeight : m_lineBreakHeight);
    bool openInList = !m_lines.empty();
    // Text appended without a leading line break continues the last line rather than starting a
    // new one.
    SLogicalLine open = openInList ? m_lines.back() : SLogicalLine{m_cells.size(), 0, 0};
    // Writes the working copy back over the last list entry if it came from there, otherwise
    // appends it. After that the line is in the list, so a second call replaces it instead of
    // adding a duplicate.
    auto store = [&]() {
        if (openInList) m_lines.back() = open;
        else m_lines.push_back(open);
        openInList = true;
    };
    for (std::size_t i = 0; i < length;) {
        const BYTE lead = static_cast<BYTE>(text[i]);
        std::uint32_t code = lead;
        // A lead byte and the byte after it form one code, high byte first: where 0x82 is a lead
        // byte, 0x82 0xA0 gives 0x82A0. A lead byte at the very end has no partner and is taken as
        // a single-byte code, which keeps the read inside the length.
        if (IsDBCSLeadByte(lead) && i + 1 < length) {
            code = static_cast<std::uint32_t>(lead) << 8 | static_cast<BYTE>(text[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        auto cell = std::unique_ptr<CChar>(new (std::nothrow) CChar(&m_self));
        if (!cell) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
        // The reference stays valid after the move below, because only the owning pointer moves
        // and not the cell.
        CChar& c = *cell;
        m_cells.push_back(std::move(cell));
        if (open.count == 0) open.first = m_cells.size() - 1;
        c.m_alignFlags = param->alignFlags;
        c.m_faceId = param->faceId;
        c.m_fontHeight = param->fontHeight;
        c.m_fontWeight = param->fontWeight;
        c.m_colorIndex = -1;
        c.m_defaultColor = param->style.color;
        // A line break gets a cell but is not counted in its line. "ab\ncd" in an empty field
        // gives five cells and the lines {first 0, count 2} and {first 3, count 2}; cell 2 is the
        // break. Code that walks the cells in order must therefore step over code 10 without
        // advancing its column.
        if (code == 10) {
            c.SetCharCode(10);
            c.SetStyle(&param->style, nullptr);
            c.SetLayoutWidth(breakSize);
            c.SetLayoutHeight(breakSize);
            store();
            m_lines.push_back(SLogicalLine{m_cells.size(), 0, 0});
            open = m_lines.back();
            continue;
        }
        std::uint32_t mapped = code, face = param->faceId;
        CScopedFont eudc;
        HFONT use = font.Get();
        const TEXTMETRICA* metrics = &tm;
        // A mapped character changes both code and face, so it needs its own font for this one
        // pass of the loop. The shared metrics describe the other font and are not passed on. The
        // cell records the mapped face, so a later style change makes its font from that face.
        if (IsUserDefinedCharCode(code) && MapEudcChar(&mapped, &face)) {
            eudc.Reset(CreateFontForFace(face, param->fontHeight, vertical, param->fontWeight));
            if (!eudc.Get()) Trace(TQ_HERE, kLogError, "error");
            use = eudc.Get();
            metrics = nullptr;
            c.m_faceId = face;
        }
        c.SetCharCode(mapped);
        if (!c.Render(use, metrics, &param->style)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        // The count stops at 0xFFFF instead of wrapping round to 0.
        if (open.count < 0xFFFF) ++open.count;
    }
    // An empty working line needs no storing: after a line break it is already in the list, and
    // for empty text there is nothing to add.
    if (open.count > 0) store();
    m_status |= kFieldLayout;
    MarkCacheDirty();
    return S_OK;
}

// Adds a line without cells whose first is the index the next cell will get. It still takes up a
// line number, so line numbers in colour entries and style changes count marker lines too.
void CTextField::AddMarkerLine(std::uint16_t code) {
    m_lines.push_back(SLogicalLine{m_cells.size(), 0, code});
    m_status |= kFieldLayout;
    MarkCacheDirty();
}

// Restyles a run of characters that starts at a logical line and column and may run on over line
// ends. Line breaks are passed over without being counted: in "ab\ncd", column 1 with count 2
// changes "b" and "c".
HRESULT CTextField::ApplyCharStyle(const SCharStyleChange* change) {
    if (!change) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (change->line >= m_lines.size()) return S_OK;
    const SLogicalLine& line = m_lines[change->line];
    // A column past the end is clamped to the end of the line, so the run then begins with the
    // characters that follow.
    std::size_t at = line.first + std::min<std::uint32_t>(change->column, line.count);
    if (at >= m_cells.size()) return S_OK;
    const bool vertical = (m_layoutFlags & kLayoutVertical) != 0;
    const std::uint32_t mask = change->mask;
    // These four need the glyph rendered again. Other changes go through Restyle, which rebuilds
    // the planes just when the flags or an edge size demand it.
    const bool fontChange = (mask & (kStyleFace | kStyleHeight | kStyleWeight | kStyleQuality)) != 0;
    CScopedFont font;
    std::uint32_t fontFace = 0, fontHeight = 0, fontWeight = 0;
    bool haveFont = false, glyphChanged = false;
    HRESULT result = S_OK;
    for (std::uint32_t done = 0; done < change->count && at < m_cells.size(); ++at) {
        CChar& c = *m_cells[at];
        if (c.GetCharCode() == 10) continue;
        ++done;
        SGlyphStyle s;
        // Starts from the cell's own colour, so changing, say, the edge does not fix the resolved
        // colour in place.
        c.GetStyle(&s);
        std::uint32_t face = c.m_faceId, height = c.m_fontHeight, weight = c.m_fontWeight;
        const SGlyphStyle& n = change->style;
        bool styleChanged = false;
        if (mask & kStyleFace) face = change->faceId;
        if (mask & kStyleHeight) {
            height = change->fontHeight;
            s.fixedHeight = n.fixedHeight;
        }
        if (mask & kStyleWeight) weight = change->fontWeight;
        if (mask & kStyleQuality) s.quality = n.quality;
        if (mask & kStyleTextColor) s.color = n.color, styleChanged = true;
        if (mask & kStyleShadowColor) s.shadowColor = n.shadowColor, styleChanged = true;
        if (mask & kStyleEdgeColor) s.edgeColor = n.edgeColor, styleChanged = true;
        if (mask & kStyleShadowOffset) s.shadowX = n.shadowX, s.shadowY = n.shadowY, styleChanged = true;
        if (mask & kStyleEdgeSize) s.edgeX = n.edgeX, s.edgeY = n.edgeY, styleChanged = true;
        if (mask & kStyleShadowAlpha) s.shadowAlpha = n.shadowAlpha, styleChanged = true;
        if (mask & kStyleEdgeAlpha) s.edgeAlpha = n.edgeAlpha, styleChanged = true;
        // Equal flags do not count as a change, so a cell that has them already is not restyled on
        // their account.
        if ((mask & kStyleFlags) && s.flags != n.flags) s.flags = n.flags, styleChanged = true;
        if (fontChange) {
            // The font is kept from cell to cell and remade when face, height or weight differ
            // from the last one, as happens in a run of mixed fonts. haveFont records the attempt,
            // not its success, so a failed font is not requested again for each following cell
            // with the same values.
            if (!haveFont || face != fontFace || height != fontHeight || weight != fontWeight) {
                font.Reset(CreateFontForFace(face, static_cast<std::int32_t>(height), vertical, static_cast<std::int32_t>(weight)));
                haveFont = true;
                fontFace = face;
                fontHeight = height;
                fontWeight = weight;
                if (!font.Get()) Trace(TQ_HERE, kLogError, "error");
            }
            if (font.Get()) {
                // Must come before Render, which replaces the colour in s with the one
                // ResolveColor finds.
                c.m_defaultColor = s.color;
                if (!c.Render(font.Get(), nullptr, &s)) {
                    result = TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
                    break;
                }
                glyphChanged = true;
            }
        } else if (styleChanged) {
            if (!c.Restyle(&s, nullptr)) {
                result = TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
                break;
            }
            glyphChanged = true;
        }
        // The breaks above skip this step, so a cell whose render or restyle failed keeps its
        // recorded face, height and weight.
        c.m_faceId = face;
        c.m_fontHeight = static_cast<std::uint16_t>(height);
        c.m_fontWeight = static_cast<std::uint16_t>(weight);
    }
    // Set even after a failure, since cells earlier in the run may already have changed size.
    m_status |= kFieldLayout;
    if (glyphChanged) MarkCacheDirty();
    return result;
}

// Ruby is added before its base text: baseStart is the index that the next appended cell will get.
// The record goes in first, then one ruby cell per character, each pointing back to it by index.
HRESULT CTextField::AddRuby(const SRubyDesc* desc) {
    if (!desc || !desc->text) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SRubyRecord record;
    record.desc = *desc;
    // The caller's text is read during this call and its pointer is not kept in the record.
    record.desc.text = nullptr;
    record.baseStart = m_cells.size();
    record.firstRubyCell = m_rubyCells.size();
    m_rubyRecords.push_back(record);
    const std::size_t index = m_rubyRecords.size() - 1;
    CScopedFont font(CreateFontForFace(desc->faceId, desc->fontHeight, (m_layoutFlags & kLayoutVertical) != 0, desc->fontWeight));
    if (!font.Get()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    TEXTMETRICA tm{};
    {
        CSelectedFontDc dc(font.Get());
        if (!dc.Get() || !GetGlyphRasterizer()->TextMetrics(dc.Get(), &tm)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    const std::size_t length = std::strlen(desc->text);
    const CRubyChar* previous = nullptr;
    for (std::size_t i = 0; i < length;) {
        const BYTE lead = static_cast<BYTE>(desc->text[i]);
        std::uint32_t code = lead;
        if (IsDBCSLeadByte(lead) && i + 1 < length) {
            code = static_cast<std::uint32_t>(lead) << 8 | static_cast<BYTE>(desc->text[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        auto cell = std::unique_ptr<CRubyChar>(new (std::nothrow) CRubyChar);
        if (!cell) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
        CRubyChar& r = *cell;
        m_rubyCells.push_back(std::move(cell));
        r.m_record = index;
        if (!r.Create(code, font.Get(), &tm, &desc->style)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        SRubyRecord& rec = m_rubyRecords[index];
        // The gap between cells counts between characters but not after the last one. With an
        // increment of 10 and a layout width of 8, three characters give 8, then 2 + 8, then 2 +
        // 8, which is 28 rather than 30.
        if (previous) {
            rec.extentX += previous->CellIncX() - previous->LayoutWidth();
            rec.extentY += previous->CellIncY() - previous->LayoutHeight();
        }
        rec.extentX += r.LayoutWidth();
        rec.extentY += r.LayoutHeight();
        ++rec.count;
        previous = &r;
    }
    m_status |= kFieldLayout;
    MarkCacheDirty();
    return S_OK;
}

HRESULT CTextField::SetIndentEntry(const SIndentEntry* entry) {
    if (!entry) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    try {
        // There is one entry per line, so a second call for the same line replaces the first.
        m_indents[entry->line] = *entry;
    } catch (const std::bad_alloc&) {
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    m_status |= kFieldLayout;
    MarkCacheDirty();
    return S_OK;
}

HRESULT CTextField::SetColorEntry(const SColorEntry* entry) {
    if (!entry) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    try {
        // The colour starts at this line and column and holds until the next entry, as ApplyColors
        // reads them. Setting the same position twice keeps the later index.
        m_colors[{entry->line, entry->column}] = entry->colorIndex;
    } catch (const std::bad_alloc&) {
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    // Colour does not move characters, so no layout is requested.
    m_status |= kFieldColors;
    MarkCacheDirty();
    return S_OK;
}

void CTextField::ClearIndentEntries() {
    m_indents.clear();
    m_status |= kFieldLayout;
    MarkCacheDirty();
}

void CTextField::ClearColorEntries() {
    m_colors.clear();
    m_status |= kFieldLayout;
    MarkCacheDirty();
}

HRESULT CTextField::AddLink(const SLinkEntry*) { return S_OK; }

// Takes the buttons out of the control and empties the list, so it has to run while m_control is
// still set.
void CTextField::RebuildLinks() {
    for (SLinkItem& link : m_linkItems)
        if (link.button && m_control) m_control->RemoveItem(link.button);
    m_linkItems.clear();
}

// Cells and ruby cells go together, because a ruby cell holds a plain pointer to its base cell.
// Position, size and layout flags survive.
void CTextField::Clear() {
    m_cells.clear();
    m_rubyCells.clear();
    m_lines.clear();
    m_visualLines.clear();
    m_rubyRecords.clear();
    RebuildLinks();
    m_linkRecords.clear();
    m_indents.clear();
    m_colors.clear();
    m_status |= kFieldLayout | kFieldLinks;
    MarkCacheDirty();
}

// Runs from Create and from the destructor, so it must also work on a field that is already
// released. The cache is told first, before the cells it serves are destroyed, and m_control is
// cleared after the link buttons and the item have been removed through it.
void CTextField::Release() {
    if (m_cache) m_cache->DetachField(this);
    Clear();
    m_render.Release();
    if (m_item && m_control) m_control->RemoveItem(m_item);
    m_item = nullptr;
    m_control = nullptr;
    m_parent = nullptr;
    m_itemId = 0;
}

// ---- update ----

HRESULT CTextField::UpdateGlyphs(bool force) {
    if (!m_cache) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    // Forcing marks every stage as pending, so even unchanged text is laid out and placed again.
    if (force) {
        m_status |= kFieldLayout | kFieldLinks | kFieldColors | kFieldPlacement | kFieldPlaced | kFieldBounds;
        m_cache->MarkDirty();
    }
    return m_cache->RebuildGlyphs();
}

// Runs the pending stages. An earlier stage can set the bits of later ones, so their order
// matters. After a colour change alone, ApplyColors runs and asks for placement, while layout and
// bounds are skipped. S_OK says the glyphs were placed anew, S_FALSE that there was nothing to do;
// both pass a FAILED test.
HRESULT CTextField::Update(bool force) {
    if (force) m_status |= kFieldPlacement | kFieldPlaced;
    if (m_status & kFieldLayout) {
        Layout();
        m_status &= ~kFieldLayout;
        // New cell positions make the links, the placement and both bounds out of date.
        m_status |= kFieldLinks | kFieldPlacement | kFieldPlaced | kFieldBounds;
    }
    if (m_status & kFieldColors) {
        if (!m_colors.empty()) ApplyColors();
        m_status &= ~kFieldColors;
        m_status |= kFieldPlacement;
        MarkCacheDirty();
    }
    if (m_status & kFieldLinks) {
        RebuildLinks();
        m_status &= ~kFieldLinks;
    }
    if (m_status & kFieldBounds) {
        ComputeBounds();
        m_status &= ~kFieldBounds;
    }
    if (m_status & kFieldPlacement) {
        if (!m_cache) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
        // On failure the placement bit stays set, so the next Update tries again.
        HRESULT hr = PlaceGlyphs();
        if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
        m_status &= ~kFieldPlacement;
        m_status |= kFieldPlaced;
    }
    // Reported once: the bit is cleared here, and a second call without further changes returns
    // S_FALSE.
    if (m_status & kFieldPlaced) {
        m_status &= ~kFieldPlaced;
        return S_OK;
    }
    return S_FALSE;
}

HRESULT CTextField::PlaceGlyphs() {
    // The planes are described first because the cache works from that description. The texture
    // and texel position it returns stay with the cell for drawing.
    auto place = [this](const CTextCharaImage& cell, SGlyphPlacement* p) -> HRESULT {
        if (!cell.DescribePlanes(&p->desc)) return E_FAIL;
        std::int32_t texel[2] = {0, 0};
        HRESULT hr = m_cache->Place(&p->desc, &p->texture, texel);
        if (FAILED(hr)) return hr;
        p->texelX = texel[0];
        p->texelY = texel[1];
        return S_OK;
    };
    for (auto& c : m_cells)
        if (HRESULT hr = place(*c, &c->m_placement); FAILED(hr)) return hr;
    // A ruby cell without a base character gets no placement, and the bounds and drawing code pass
    // over it in the same way.
    for (auto& r : m_rubyCells)
        if (r->m_base)
            if (HRESULT hr = place(*r, &r->m_placement); FAILED(hr)) return hr;
    return S_OK;
}

// Walks cells and colour entries side by side, both in order of line and column, carrying the
// current index along. For "ab\ncd" with entries (0,1) = 3 and (1,0) = 5, the indices become -1,
// 3, 5, 5. Without the second entry, 3 would run on into the next line.
void CTextField::ApplyColors() {
    // One base character may carry several ruby cells, hence a multimap. Building it once avoids
    // scanning the ruby cells for each character.
    std::multimap<const CChar*, CRubyChar*> rubyOf;
    for (auto& r : m_rubyCells)
        if (r->m_base) rubyOf.emplace(r->m_base, r.get());
    auto entry = m_colors.begin();
    std::int32_t index = -1;
    for (std::size_t l = 0; l < m_lines.size(); ++l) {
        const SLogicalLine& line = m_lines[l];
        if (line.marker != 0) continue;
        std::size_t at = line.first;
        for (std::uint32_t col = 0; col < line.count && at < m_cells.size(); ++at) {
            CChar& c = *m_cells[at];
            if (c.GetCharCode() == 10) continue;
            // Pairs compare by line, then column, so an entry past the end of a line or on a
            // marker line takes effect at the next character after it.
            const std::pair<std::uint16_t, std::uint16_t> pos{static_cast<std::uint16_t>(l), static_cast<std::uint16_t>(col)};
            while (entry != m_colors.end() && entry->first <= pos) index = (entry++)->second;
            c.m_colorIndex = index;
            c.Restyle(nullptr, nullptr);
            // Ruby takes the colour of its base character, falling back to the base's default
            // colour, and keeps the rest of its own style.
            std::int32_t color = m_resolver(index, m_resolverUser);
            if (color == -1) color = static_cast<std::int32_t>(c.m_defaultColor);
            auto [from, to] = rubyOf.equal_range(&c);
            for (auto it = from; it != to; ++it) {
                SGlyphStyle s = it->second->Style();
                s.color = static_cast<std::uint32_t>(color);
                it->second->SetStyle(&s, nullptr);
            }
            ++col;
        }
    }
}

// Builds two unions relative to the field: one of the glyph images, one of the layout boxes. With
// no printable character both stay empty.
void CTextField::ComputeBounds() {
    bool firstImage = true, firstLayout = true;
    m_imageBounds = m_layoutBounds = RECT{};
    auto add = [&](const CTextCharaImage& cell, std::int32_t x, std::int32_t y) {
        // Line breaks have a layout size, which would otherwise widen the bounds.
        if (IsControl(cell.GetCharCode())) return;
        RECT box;
        cell.GetImageBox(&box);
        Unite(&m_imageBounds, Moved(box, x, y), &firstImage);
        cell.GetLayoutBox(&box);
        Unite(&m_layoutBounds, Moved(box, x, y), &firstLayout);
    };
    for (const auto& c : m_cells) add(*c, c->m_x, c->m_y);
    for (const auto& r : m_rubyCells)
        if (r->m_base) add(*r, r->m_x, r->m_y);
}

// ---- drawing ----

HRESULT CTextField::PushCell(const CTextCharaImage& cell, const SGlyphPlacement& place, std::int32_t x, std::int32_t y,
                             std::uint16_t alpha) {
    // The cell stores a texture number that is looked up at each draw. If there is none the cell
    // is left out, and since the drawing loops ignore the result, the others still appear.
    CVTexture* texture = m_cache->GetTexture(place.texture);
    if (!texture) return E_FAIL;
    return m_render.PushChar(x, y, &cell, &place, texture, place.texelX, place.texelY, alpha);
}

HRESULT CTextField::Draw(std::uint16_t alpha) {
    HRESULT hr = UpdateGlyphs(false);
    if (FAILED(hr)) return hr;
    if (!m_cache) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    m_render.Reset();
    for (const auto& c : m_cells) PushCell(*c, c->m_placement, m_x + c->m_x, m_y + c->m_y, alpha);
    for (const auto& r : m_rubyCells)
        if (r->m_base) PushCell(*r, r->m_placement, m_x + r->m_x, m_y + r->m_y, alpha);
    return m_render.Draw(m_graphics, nullptr);
}

// Draws the first cells of one visual line together with their ruby. A line starting at cell 10
// with 6 cells and a count of 4 draws cells 10 to 13. A line number past the end draws nothing and
// is not an error.
HRESULT CTextField::DrawLineChars(std::uint32_t line, std::uint32_t count, std::uint16_t alpha) {
    HRESULT hr = UpdateGlyphs(false);
    if (FAILED(hr)) return hr;
    if (!m_cache) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    if (line >= m_visualLines.size()) return S_OK;
    alpha = std::min<std::uint16_t>(alpha, 255);
    // Marks from an earlier call would otherwise bring up ruby whose base is not drawn this time.
    for (auto& c : m_cells) c->m_drawn = false;
    m_render.Reset();
    const SVisualLine& v = m_visualLines[line];
    const std::size_t end = std::min(m_cells.size(), v.first + std::min(count, v.count));
    for (std::size_t i = v.first; i < end; ++i) {
        CChar& c = *m_cells[i];
        PushCell(c, c.m_placement, m_x + c.m_x, m_y + c.m_y, alpha);
        c.m_drawn = true;
    }
    for (const auto& r : m_rubyCells)
        if (r->m_base && r->m_base->m_drawn) PushCell(*r, r->m_placement, m_x + r->m_x, m_y + r->m_y, alpha);
    return m_render.Draw(m_graphics, nullptr);
}

// Unites the layout boxes, whereas GetImageBounds covers the glyph images, edges and shadows being
// a matter of the style.
HRESULT CTextField::GetTextBounds(RECT* rect, bool absolute) {
    if (!rect) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = UpdateGlyphs(false);
    if (FAILED(hr)) return hr;
    *rect = absolute ? Moved(m_layoutBounds, m_x, m_y) : m_layoutBounds;
    return S_OK;
}

HRESULT CTextField::GetImageBounds(RECT* rect, bool absolute) {
    if (!rect) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = UpdateGlyphs(false);
    if (FAILED(hr)) return hr;
    *rect = absolute ? Moved(m_imageBounds, m_x, m_y) : m_imageBounds;
    return S_OK;
}

// The caret cell of the last character, relative to the field. With m_x at 40, a caret offset of 1
// and an advance of 12 it spans 41 to 53. If the text is empty or its last visual line has no
// cells, the result is an empty rectangle and S_OK.
HRESULT CTextField::GetLastCharRect(RECT* rect) {
    if (!rect) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = UpdateGlyphs(false);
    if (FAILED(hr)) return hr;
    *rect = RECT{};
    if (m_visualLines.empty() || m_visualLines.back().count == 0) return S_OK;
    const SVisualLine& v = m_visualLines.back();
    const std::size_t last = v.first + v.count - 1;
    if (last >= m_cells.size()) return S_OK;
    const CChar& c = *m_cells[last];
    rect->left = c.m_x + c.CaretX();
    rect->top = c.m_y + c.CaretY();
    rect->right = rect->left + c.Advance();
    rect->bottom = rect->top + c.CellHeight();
    return S_OK;
}

HRESULT CTextField::GetLineGlyphs(std::uint32_t line, std::uint32_t* count, STextGlyphDesc* glyphs,
                                  std::uint32_t* rubyCount, STextGlyphDesc* rubyGlyphs) {
    // Either array may be left out, but not both, and each one given needs its count.
    if ((!glyphs && !rubyGlyphs) || (glyphs && !count) || (rubyGlyphs && !rubyCount))
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = UpdateGlyphs(false);
    if (FAILED(hr)) return hr;
    if (!m_cache) return TraceHr(kHrNoDevice, TQ_HERE, kLogError, "error");
    if (line >= m_visualLines.size()) return S_OK;
    auto describe = [this](const CTextCharaImage& cell, const SGlyphPlacement& p, std::int32_t x, std::int32_t y) {
        STextGlyphDesc d;
        d.code = cell.GetCharCode();
        d.texture = p.texture;
        d.x = x;
        d.y = y;
        d.advance = cell.Advance();
        d.height = cell.CellHeight();
        d.ascent = cell.AscentLeading();
        const SGlyphStyle& s = cell.Style();
        // Adds the quad's slot to where the combined planes lie in the texture: a texelX of 128
        // and a slotX of 16 give 144. Alpha is capped at 255.
        auto quad = [&](const SGlyphQuad& q, std::uint32_t color, std::uint32_t alpha) {
            return STextGlyphQuad{x + q.x, y + q.y, q.width, q.height, p.texelX + q.slotX, p.texelY + q.slotY, color,
                                  std::min<std::uint32_t>(alpha, 255)};
        };
        d.body = quad(p.desc.body, s.color, 255);
        d.edge = quad(p.desc.edge, s.edgeColor, s.edgeAlpha);
        d.shadow = quad(p.desc.shadow, s.shadowColor, s.shadowAlpha);
        return d;
    };
    const SVisualLine& v = m_visualLines[line];
    // The counts are read as capacities just when their array is given, so a count passed without
    // an array need not be initialised.
    const std::uint32_t capacity = glyphs ? *count : 0, rubyCapacity = rubyGlyphs ? *rubyCount : 0;
    std::uint32_t n = 0, rn = 0;
    const std::size_t end = std::min(m_cells.size(), v.first + v.count);
    // Counting goes on past the capacity. With room for 4 and a line of 6 cells, 4 are filled in
    // and 6 is returned, which tells the caller how much room is needed.
    for (std::size_t i = v.first; i < end; ++i, ++n) {
        const CChar& c = *m_cells[i];
        if (glyphs && n < capacity) glyphs[n] = describe(c, c.m_placement, m_x + c.m_x, m_y + c.m_y);
    }
    for (const auto& r : m_rubyCells) {
        if (!r->m_base) continue;
        const auto begin = m_cells.begin() + static_cast<std::ptrdiff_t>(v.first);
        const auto stop = m_cells.begin() + static_cast<std::ptrdiff_t>(end);
        // Ruby belongs to the line that holds its base cell, so it is matched by pointer against
        // the cells of this line.
        if (std::none_of(begin, stop, [&](const auto& c) { return c.get() == r->m_base; })) continue;
        if (rubyGlyphs && rn < rubyCapacity) rubyGlyphs[rn] = describe(*r, r->m_placement, m_x + r->m_x, m_y + r->m_y);
        ++rn;
    }
    if (count) *count = n;
    if (rubyCount) *rubyCount = rn;
    return S_OK;
}

int TextFieldItemProc(GsUIF::CItem* item, int event, void* data, void* param) {
    // These events end here with 0 and do not reach the default handling; the rest are passed on
    // unchanged.
    if (event == 6 || event == 7 || event == 9) return 0;
    return GsUIF::DefaultItemProc(item, event, data, param);
}
