// Text output: TextOutA, GetTextExtentPoint32A and DrawTextA over the glyphs of the selected font
// (GetGlyphOutlineA's grey levels), blended into the DC's pixels.
#include "Platform/gdi/GdiObjects.h"
#include "Platform/win32/WinText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tqgdi {
namespace {

// Splits CP932 text into character codes, asks the glyph renderer for each one's advance or grey
// bitmap, and paints the result into the DC's pixels. Measuring and drawing share the same
// character split and advances, so a width computed first can place the text drawn afterwards.
// DrawTextA strips prefixes, breaks the text into lines and hands each line to Output, which
// TextOutA calls directly. The DC's mutex is held only around access to its state and pixels,
// because the glyph calls lock it themselves.
constexpr MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The CP932 character codes of a text (a double-byte character as lead << 8 | trail).
std::vector<UINT> Characters(std::string_view text) {
    // A lead byte at the very end has no partner and goes out as a single-byte code, so nothing is
    // read past the text.
    std::vector<UINT> out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<BYTE>(text[i]);
        if (IsDBCSLeadByte(b) && i + 1 < text.size()) {
            out.push_back(static_cast<UINT>(b) << 8 | static_cast<BYTE>(text[i + 1]));
            ++i;
        } else {
            out.push_back(b);
        }
    }
    return out;
}

// GGO_METRICS needs no buffer. A character that fails to render counts as zero wide.
int Advance(HDC dc, UINT code) {
    GLYPHMETRICS gm{};
    return GetGlyphOutlineA(dc, code, GGO_METRICS, &gm, 0, nullptr, &kIdentity) == GDI_ERROR ? 0 : gm.gmCellIncX;
}

int Width(HDC dc, std::string_view text) {
    int w = 0;
    for (UINT code : Characters(text)) w += Advance(dc, code);
    return w;
}

// Without metrics a height of 16 stands in, so callers still get a usable line height.
int CellHeight(HDC dc) {
    TEXTMETRICA tm{};
    return GetTextMetricsA(dc, &tm) ? tm.tmHeight : 16;
}

// Draws the text with its cell's top-left at (x, y), clipped to `clip` when given.
bool Output(HDC dc, int x, int y, std::string_view text, const RECT* clip) {
    auto d = LookupDc(dc);
    if (!d) return false;
    TEXTMETRICA tm{};
    if (!GetTextMetricsA(dc, &tm)) return false;
    COLORREF color, background;
    bool opaque, pixels;
    {
        // This lock must end before any glyph call: GetGlyphOutlineA takes the same non-recursive
        // mutex to read the font and would deadlock.
        std::lock_guard lock(d->mutex);
        color = d->textColor;
        background = d->background;
        opaque = d->backgroundMode == OPAQUE;
        pixels = d->pixels.bits != nullptr;
        if (!pixels) {
            // The text is recorded whole, with neither the clip nor the background applied.
            d->texts.push_back({{x, y}, std::string(text), color});
            return true;
        }
    }
    const auto inside = [&](int px, int py) {
        // Right and bottom are exclusive, as usual for a RECT.
        return !clip || (px >= clip->left && px < clip->right && py >= clip->top && py < clip->bottom);
    };
    if (opaque) {
        // Measured before locking, for the same reason. The whole strip is filled before the first
        // glyph, so a later cell's background can't erase a glyph that overhangs into it.
        const int width = Width(dc, text);
        std::lock_guard lock(d->mutex);
        for (int py = y; py < y + tm.tmHeight; ++py)
            for (int px = x; px < x + width; ++px)
                if (inside(px, py)) PutPixel(d->pixels, px, py, background);
    }
    std::vector<BYTE> bits;
    int pen = x;
    for (UINT code : Characters(text)) {
        GLYPHMETRICS gm{};
        const DWORD size = GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
        if (size == GDI_ERROR) continue;
        if (size > 0) {
            bits.assign(size, 0);
            // The size query just before used the same character, matrix and grey target, so this
            // call can normally copy from the render kept there.
            if (GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, size, bits.data(), &kIdentity) == GDI_ERROR) continue;
            // Rows are padded to four bytes: a box 5 wide has a pitch of 8.
            const UINT pitch = (gm.gmBlackBoxX + 3) & ~3u;
            // The origin's y counts upwards from the baseline. With y = 10, an ascent of 14 and an
            // origin of 12, the top row lands at 12.
            const int left = pen + gm.gmptGlyphOrigin.x, top = y + tm.tmAscent - gm.gmptGlyphOrigin.y;
            std::lock_guard lock(d->mutex);
            for (UINT row = 0; row < gm.gmBlackBoxY && (row + 1) * pitch <= size; ++row)
                for (UINT col = 0; col < gm.gmBlackBoxX; ++col) {
                    const unsigned level = bits[row * pitch + col];  // 0..64
                    const int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
                    // Level 32 gives alpha 128; level 64 would give 256, hence the cap at 255.
                    if (level && inside(px, py)) BlendPixel(d->pixels, px, py, color, std::min(255u, level * 4));
                }
        }
        // Blank glyphs such as a space have size 0 but still move the pen.
        pen += gm.gmCellIncX;
    }
    return true;
}

// The text as shown: "&x" becomes "x" ("&&" a single "&") unless prefixes are off.
std::string WithoutPrefixes(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<BYTE>(text[i]);
        if (IsDBCSLeadByte(b) && i + 1 < text.size()) {
            out += text.substr(i, 2);
            ++i;
        } else if (text[i] == '&' && i + 1 < text.size()) {
            // Taking the next byte unexamined is what makes "&&" yield one "&". A lone "&" at the
            // end is dropped.
            out += text[++i];
        } else if (text[i] != '&') {
            out += text[i];
        }
    }
    return out;
}

// Lines at "\n" (a "\r" before it dropped), and, with `width` > 0, wherever the next character
// would pass `width`.
std::vector<std::string> Lines(HDC dc, std::string_view text, bool single, int width) {
    // Starts with one empty line, so empty text still counts as one line high.
    std::vector<std::string> lines(1);
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<BYTE>(text[i]);
        if (!single && text[i] == '\n') {
            if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
            lines.emplace_back();
            used = 0;
            continue;
        }
        const size_t n = IsDBCSLeadByte(b) && i + 1 < text.size() ? 2 : 1;
        const std::string_view ch = text.substr(i, n);
        const int w = Width(dc, ch);
        // `used > 0` keeps a character wider than `width` on a line of its own instead of leaving
        // an empty one before it. At width 20, characters 8 wide go two to a line, since 16 + 8
        // passes 20.
        if (width > 0 && used > 0 && used + w > width) {
            lines.emplace_back();
            used = 0;
        }
        lines.back() += ch;
        used += w;
        i += n - 1;
    }
    return lines;
}

}  // namespace
}  // namespace tqgdi

using namespace tqgdi;

// A negative length means the text is null-terminated.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    if (!text) return FALSE;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    return Output(dc, x, y, std::string_view(text, n), nullptr) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size) {
    if (!text || !size || length < 0 || !LookupDc(dc)) return FALSE;
    const std::string_view t(text, static_cast<size_t>(length));
    size->cx = Width(dc, t);
    size->cy = CellHeight(dc);
    return TRUE;
}

// Returns the height of all lines, even where clipping hides some. DT_CALCRECT draws nothing and
// moves only the right and bottom edges.
int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format) {
    if (!text || !rect || !LookupDc(dc)) return 0;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    const std::string shown = (format & DT_NOPREFIX) ? std::string(text, n) : WithoutPrefixes(std::string_view(text, n));
    const bool single = format & DT_SINGLELINE;
    const int lineHeight = CellHeight(dc);
    const std::vector<std::string> lines =
        Lines(dc, shown, single, (format & DT_WORDBREAK) && !single ? rect->right - rect->left : 0);
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, Width(dc, l));
    const int height = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    // A 16-high line in a rectangle from 0 to 30 starts at 7. DT_BOTTOM, tested next, wins if both
    // are set.
    if (single && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    if (single && (format & DT_BOTTOM)) y = rect->bottom - lineHeight;
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
    for (const std::string& l : lines) {
        const int w = Width(dc, l);
        const int x = (format & DT_CENTER) ? rect->left + (rect->right - rect->left - w) / 2
                      : (format & DT_RIGHT) ? rect->right - w
                                            : rect->left;
        Output(dc, x, y, l, clip);
        y += lineHeight;
    }
    return height;
}
