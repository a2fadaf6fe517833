// The layout step of the text field: cells into visual lines (rows, or columns that run
// leftwards), positions within each line and of the block of lines, then the ruby over its bases.
// Lines break before the first character that does not fit, whatever it is; a line always takes
// one character.
#include "Common/TextControl/TextField.h"

#include <algorithm>
#include <cstdlib>

namespace {

// One visual line as the half-open range [first, end) of m_cells. A newline that ends the line
// lies inside the range but is left out of count, so count can be one less than the range's
// length. The extents include that newline's thickness.
struct SLine {
    std::size_t first = 0, end = 0;
    std::int32_t extentX = 0, extentY = 0;
    std::uint32_t flags = 0;
    std::uint32_t count = 0;
    std::int32_t start = 0;
};

// The two groups are independent: a cell that marks one group valid replaces those bits and leaves
// the other group as earlier cells set it. Within a line the last marked cell therefore decides.
void TakeFlags(std::uint32_t* line, std::uint32_t cell) {
    if (cell & kAlignLineValid) *line = (*line & ~0x13u) | (cell & 0x13u);
    if (cell & kAlignCrossValid) *line = (*line & ~0x2Cu) | (cell & 0x2Cu);
}

// Offset of a cell across its line of thickness t from its flags' cross group.
std::int32_t Cross(std::uint32_t flags, std::int32_t t, std::int32_t raw) {
    // With t 20 and raw 15, 0x08 gives 5 (the far edge) and 0x04 or 0x0C gives 2, the half rounded
    // down.
    switch (flags & 0x0C) {
    case 0x08: return t - raw;
    case 0x04: case 0x0C: return (t - raw) >> 1;
    default: return 0;
    }
}

// Offset across a column from the 0x10 group.
std::int32_t ColumnCross(std::uint32_t flags, std::int32_t t, std::int32_t raw) {
    switch (flags & 0x3) {
    case 0x2: return t - raw;
    case 0x1: case 0x3: return (t - raw) >> 1;
    default: return 0;
    }
}

}  // namespace

void CTextField::CellSizes(const CChar& c, std::int32_t* w, std::int32_t* h) const {
    *w = c.LayoutWidth();
    *h = c.LayoutHeight();
    // The edge counts when both the field's flag and the glyph's own flag are set. A 16 x 16 glyph
    // with an edge of 1 and 1 then takes 17 x 18. Layout breaks lines with these sizes, while
    // RawAlong leaves the edge out.
    if ((m_layoutFlags & kLayoutEdgeCounts) && (c.Style().flags & kGlyphEdge)) {
        *w += std::abs(c.Style().edgeX);
        *h += 2 * std::abs(c.Style().edgeY);
    }
}

std::int32_t CTextField::RawAlong(const CTextCharaImage& c) const {
    return (m_layoutFlags & kLayoutVertical) ? c.LayoutHeight() : c.LayoutWidth();
}

// Each pass builds on the one before: breaking sets the advances and extents, the second pass
// assigns positions within the line, the third adds the line's offset to them, and the ruby is
// then hung on the finished base positions. Changing the order would place ruby from stale
// coordinates.
void CTextField::Layout() {
    const bool columns = (m_layoutFlags & kLayoutVertical) != 0;
    const std::int32_t S = m_charSpacing, G = m_lineSpacing, W = m_width, H = m_height;
    std::vector<SLine> lines;
    std::int32_t total = 0;

    // 1. Breaking.
    {
        const std::int32_t room = columns ? H : W;
        std::uint16_t logical = 0;
        std::uint32_t i = 0;
        auto indentOf = [this](std::uint16_t l) -> std::uint32_t {
            auto it = m_indents.find(l);
            return it == m_indents.end() ? 0 : it->second.indentCount;
        };
        std::uint32_t N = columns ? 0 : indentOf(0);
        // X is where wrapped rows of a logical line start: the run after its first N cells. With
        // an indent count of 2, cells 16 wide and no spacing, X becomes 32, so the following rows
        // start at 32 and have 32 less room.
        std::int32_t X = 0, carry = 0;
        bool continuation = false;
        // The flags are set up once and live across lines, newlines included: a line without
        // marked cells inherits the alignment in force at the end of the previous one.
        std::uint32_t flags = m_defaultAlign;
        std::size_t cur = 0;
        for (;;) {
            SLine line;
            line.first = cur;
            std::int32_t run = columns ? 0 : X, thick = 0;
            bool ended = false;
            while (cur < m_cells.size()) {
                CChar& c = *m_cells[cur];
                // The later passes may leave a coordinate alone or add to it, so values from the
                // previous layout have to go first.
                c.m_x = c.m_y = 0;
                // The newline has no advance but lends its thickness, which gives an empty line
                // its height. It is not counted, so ended is what keeps such a line from being
                // taken for the end of the text.
                if (c.GetCharCode() == 10) {
                    c.m_xAdvance = c.m_yAdvance = 0;
                    thick = std::max<std::int32_t>(thick, columns ? c.LayoutWidth() : c.LayoutHeight());
                    ++cur;
                    ended = true;
                    ++logical;
                    break;
                }
                std::int32_t w, h;
                CellSizes(c, &w, &h);
                const std::int32_t along = columns ? h : w, across = columns ? w : h;
                // The spacing after a cell must fit as well: with room 50, cells of 24 and S 2,
                // two cells need 52 and the second one wraps. The count test lets an oversized
                // first cell through, without which the loop would not advance.
                if (room < run + along + S && line.count > 0) break;
                run += along + S;
                thick = std::max(thick, across);
                c.m_xAdvance = static_cast<std::int16_t>(columns ? 0 : w);
                c.m_yAdvance = static_cast<std::int16_t>(columns ? h : 0);
                if (!columns && i < N) X = run;
                TakeFlags(&flags, c.m_alignFlags);
                ++line.count;
                ++i;
                ++cur;
            }
            // Nothing was taken and nothing is left. Empty text thus gives no lines, and a newline
            // at the very end adds no further empty line after its own.
            if (cur >= m_cells.size() && line.count == 0 && !ended) break;
            line.end = cur;
            if (!columns) {
                line.start = continuation ? X : 0;
                continuation = true;
                // Rows are spaced by the pitch by moving the difference into the next row's
                // thickness. With pitch 30 and rows of 20 and 24, the first stays 20 and the
                // second becomes 24 + 10 = 34, so without line spacing it ends at 54 = 30 + 24.
                if (m_linePitch != 0) {
                    const std::int32_t t = thick;
                    thick = t + carry;
                    carry = m_linePitch - t;
                }
            }
            line.extentX = columns ? thick : run;
            line.extentY = columns ? run : thick;
            line.flags = flags;
            total += thick;
            lines.push_back(line);
            // Only a newline starts a new logical line with its own indent; after a plain wrap i,
            // N and X carry on, so cells are still counted from the logical line's start.
            if (ended) {
                i = 0;
                N = columns ? 0 : indentOf(logical);
                X = 0;
                continuation = false;
            }
        }
    }

    // 2. Within each line.
    for (const SLine& line : lines) {
        if (!(line.flags & kAlignLineValid)) continue;
        const std::int32_t room = columns ? H : W;
        const std::int32_t extent = columns ? line.extentY : line.extentX;
        const std::int32_t T = columns ? line.extentX : line.extentY;
        // The offset across the line comes from the cell's own flags, not the line's; a cell
        // without the valid bit keeps the 0 from the first pass.
        auto place = [&](CChar& c, std::int32_t along) {
            if (columns) {
                c.m_y = static_cast<std::int16_t>(along);
                if (c.m_alignFlags & kAlignLineValid) c.m_x = static_cast<std::int16_t>(ColumnCross(c.m_alignFlags, T, c.LayoutWidth()));
            } else {
                c.m_x = static_cast<std::int16_t>(along);
                if (c.m_alignFlags & kAlignCrossValid) c.m_y = static_cast<std::int16_t>(Cross(c.m_alignFlags, T, c.LayoutHeight()));
            }
        };
        auto advance = [&](const CChar& c) { return (columns ? c.m_yAdvance : c.m_xAdvance) + S; };
        const std::uint32_t mode = line.flags & 0x3;
        if (mode == 3 && line.count > 1) {
            // The spare room is shared among count - 1 gaps in 1/1024 pixel, so rounding does not
            // pile up. Room 100 with four cells of 20 and no spacing gives a step of 6826 and
            // positions 0, 26, 53 and 79. A single cell has no gap to divide by and goes to the
            // plain case below.
            const std::int64_t step = (static_cast<std::int64_t>(room - extent) << 10) / (line.count - 1);
            std::int64_t a = static_cast<std::int64_t>(line.start) << 10;
            for (std::size_t k = line.first; k < line.end; ++k) {
                place(*m_cells[k], static_cast<std::int32_t>(a >> 10));
                a += (static_cast<std::int64_t>(advance(*m_cells[k])) << 10) + step;
            }
            continue;
        }
        std::int32_t offset = mode == 1 ? (room - extent) >> 1 : mode == 2 ? room - extent : line.start;
        for (std::size_t k = line.first; k < line.end; ++k) {
            place(*m_cells[k], offset);
            offset += advance(*m_cells[k]);
        }
    }

    // 3. The block of lines.
    {
        const std::int32_t room = columns ? W : H;
        const std::uint32_t mode = m_layoutFlags & kLayoutBlockAlignMask;
        auto shift = [&](const SLine& line, std::int32_t by) {
            for (std::size_t k = line.first; k < line.end; ++k) {
                CChar& c = *m_cells[k];
                if (columns) c.m_x = static_cast<std::int16_t>(c.m_x + by);
                else c.m_y = static_cast<std::int16_t>(c.m_y + by);
            }
        };
        // Columns run leftwards, so each further one gets a smaller x: with G 4 and columns 20
        // wide, mode 0 gives 0, -24 and -48.
        const int sign = columns ? -1 : 1;
        if (mode == 3 && lines.size() > 1) {
            const std::int64_t step = (static_cast<std::int64_t>(room - total) << 10) / static_cast<std::int64_t>(lines.size() - 1);
            std::int64_t a = 0;
            for (const SLine& line : lines) {
                shift(line, static_cast<std::int32_t>(a >> 10));
                a += sign * ((static_cast<std::int64_t>(columns ? line.extentX : line.extentY) << 10) + step);
            }
        } else {
            // Mode 3 arrives here with fewer than two lines, where there is no gap to stretch, and
            // centres instead.
            std::int32_t offset = mode == 1 || mode == 3 ? (room - total) >> 1 : mode == 2 ? room - total : 0;
            for (const SLine& line : lines) {
                shift(line, offset);
                offset += sign * (G + (columns ? line.extentX : line.extentY));
            }
        }
    }

    // 4. Keep the lines.
    m_visualLines.clear();
    // The stored count leaves the newline out, so first + count is the index just past the line's
    // last counted cell.
    for (const SLine& line : lines) m_visualLines.push_back({line.first, line.count, line.extentX, line.extentY});

    // 5. Ruby.
    LayoutRuby();
}

std::size_t CTextField::BaseStart(const SRubyRecord& r) const {
    std::size_t l = r.desc.line;
    if (l < m_lines.size() && r.desc.column < m_lines[l].count) {
    } else if (l + 1 < m_lines.size()) {
        ++l;
    } else {
        // No line matches the record. The caller takes this index as having no bases, and the ruby
        // cells end up at 0, 0 with a null m_base.
        return m_cells.size();
    }
    return std::min(m_cells.size(), m_lines[l].first + r.desc.column);
}

void CTextField::LayoutRuby() {
    const bool columns = (m_layoutFlags & kLayoutVertical) != 0;
    const std::int32_t S = m_charSpacing;
    // Ruby cells that the loops below skip or do not reach would otherwise keep a pointer from the
    // previous layout.
    for (auto& r : m_rubyCells) r->m_base = nullptr;
    for (std::size_t index = 0; index < m_rubyRecords.size(); ++index) {
        SRubyRecord& rec = m_rubyRecords[index];
        rec.baseStart = BaseStart(rec);
        // The bases' centres in 1/256 pixel from the base start, and their extent.
        std::vector<CChar*> bases;
        std::int32_t p = 0, B = 0;
        for (std::size_t k = rec.baseStart; k < m_cells.size() && bases.size() < rec.desc.baseCount; ++k) {
            CChar& c = *m_cells[k];
            // A newline does not use up baseCount, so the bases may span lines. Its centre is
            // still set because the cell at baseStart, used as the first candidate below, can
            // itself be a newline.
            if (c.GetCharCode() == 10) {
                c.m_centre = 0;
                continue;
            }
            const std::int32_t size = RawAlong(c);
            // Centres are measured along one unbroken run built from the advances, whatever the
            // wrapping or justification did. Two bases of 20 with S 2 get the centres 2560 and
            // 8192, which are pixels 10 and 32, and B is 42 without the trailing spacing.
            c.m_centre = p * 256 + size * 128;
            B = p + size;
            p += (columns ? c.m_yAdvance : c.m_xAdvance) + S;
            bases.push_back(&c);
        }
        const std::int64_t R = columns ? rec.extentY : rec.extentX;
        const std::int64_t n = rec.count;
        // The slack is held in 1/2^32 pixel. With B 42 and R 30 it is 12 pixels: mode 1 starts at
        // 6, and mode 3 with three ruby cells uses a step of 4 and starts at 2, half a gap before
        // the first. Ruby longer than its bases gives a negative start.
        const std::int64_t diff = (static_cast<std::int64_t>(B) - R) * (std::int64_t{1} << 32);
        std::int64_t start = 0, step = 0;
        switch (rec.desc.rubyFlags & 0x3) {
        case 1: start = diff / 2; break;
        case 2: start = diff; break;
        case 3:
            if (B >= R && n > 0) {
                step = diff / n;
                start = step / 2;
            } else {
                start = diff / 2;
            }
            break;
        default: break;
        }
        if (n == 0) continue;
        CChar* first = rec.baseStart < m_cells.size() ? m_cells[rec.baseStart].get() : nullptr;
        std::uint32_t placed = 0;
        for (std::size_t k = rec.firstRubyCell; k < m_rubyCells.size() && placed < rec.count; ++k) {
            CRubyChar& ruby = *m_rubyCells[k];
            // A record's ruby cells lie together, so the first cell of another record ends the
            // search.
            if (ruby.m_record != index) break;
            if (ruby.GetCharCode() == 10) continue;
            ++placed;
            const std::int64_t t = (start >> 24) + RawAlong(ruby) * 128;
            CChar* base = first;
            // The base with the nearest centre wins, and on a tie the earlier candidate stays,
            // because a later one must be strictly closer.
            if (base) {
                std::int64_t best = std::llabs(t - base->m_centre);
                for (CChar* b : bases) {
                    const std::int64_t dist = std::llabs(t - b->m_centre);
                    if (dist < best) {
                        best = dist;
                        base = b;
                    }
                }
            }
            if (!base) {
                ruby.m_x = ruby.m_y = 0;
                ruby.m_base = nullptr;
            } else {
                // The position is stored relative to the chosen base, so ruby follows a base that
                // was wrapped or justified elsewhere. In a row, a base 20 wide, ruby 10 wide and d
                // 512 give (1280 + 512) >> 8 = 7: 5 to centre it and 2 for the distance.
                const std::int64_t d = t - base->m_centre;
                if (columns) {
                    ruby.m_y = static_cast<std::int16_t>(base->m_y + (((base->LayoutHeight() - ruby.LayoutHeight()) * 128 + d) >> 8));
                    ruby.m_x = static_cast<std::int16_t>(base->m_x + ruby.LayoutWidth() + 1);
                } else {
                    ruby.m_x = static_cast<std::int16_t>(base->m_x + (((base->LayoutWidth() - ruby.LayoutWidth()) * 128 + d) >> 8));
                    ruby.m_y = static_cast<std::int16_t>(base->m_y - ruby.LayoutHeight());
                }
                ruby.m_base = base;
                if (rec.desc.rubyFlags & kRubyTakesBaseStyle) {
                    SGlyphStyle s;
                    base->GetStyle(&s);
                    ruby.SetStyle(&s, nullptr);
                }
            }
            start += (static_cast<std::int64_t>(columns ? ruby.CellIncY() : ruby.CellIncX()) << 32) + step;
        }
    }
}
