// A glyph rasteriser of fixed metrics, so that text layout in tests is arithmetic.
#pragma once

#include "Common/TextControl/TextCharaImage.h"
#include "Platform/gdi/GdiObjects.h"

#include <cstdlib>
#include <cstring>

namespace texttest {

// Fixed metrics from the selected font's height h: the cell is h high (ascent 3h/4), a
// double-byte character advances h and a single-byte one h/2; ink fills the black box
// (advance - 2) x ascent at one pixel from the pen; spaces have no ink.
class CFixedRasterizer final : public IGlyphRasterizer {
public:
    static int Height(HDC dc) {
        auto d = tqgdi::LookupDc(dc);
        return d && d->font ? std::abs(static_cast<int>(d->font->request.lfHeight)) : 16;
    }
    static int Advance(HDC dc, std::uint32_t code) { return code > 0xFF ? Height(dc) : Height(dc) / 2; }
    bool TextMetrics(HDC dc, TEXTMETRICA* tm) override {
        const int h = Height(dc);
        *tm = TEXTMETRICA{};
        tm->tmHeight = h;
        tm->tmAscent = h * 3 / 4;
        tm->tmDescent = h - tm->tmAscent;
        return true;
    }
    bool Glyph(std::uint8_t* buffer, std::uint32_t pitch, HDC dc, std::uint32_t code, std::uint32_t, std::uint32_t flags,
               GLYPHMETRICS* gm) override {
        ++glyphs;
        const int h = Height(dc), adv = Advance(dc, code);
        const bool blank = code == 0x20 || code == 0x8140;
        const UINT w = blank ? 0 : static_cast<UINT>(adv - 2), bh = blank ? 0 : static_cast<UINT>(h * 3 / 4);
        if (gm) {
            *gm = GLYPHMETRICS{w, bh, {1, h * 3 / 4}, static_cast<short>(flags & 1 ? 0 : adv),
                               static_cast<short>(flags & 1 ? adv : 0)};
        }
        if (buffer)
            for (UINT y = 0; y < bh; ++y) std::memset(buffer + y * pitch, 255, w);
        return true;
    }
    bool AbcWidths(HDC dc, std::uint32_t code, ABC* abc) override {
        const int adv = Advance(dc, code);
        *abc = ABC{1, static_cast<UINT>(adv - 2), 1};
        return true;
    }
    int glyphs = 0;
};

}  // namespace texttest
