// Pens and lines, bitmaps for memory DCs, the DC's colours, the system colours, and the drawing
// helpers of owner-drawn controls: focus rectangles, button frames and icons.
#include "Platform/gdi/GdiObjects.h"
#include "Platform/win32/CursorResource.h"
#include "Platform/win32/WinInput.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

namespace tqgdi {
namespace {

HPEN NewPen(int style, int width, COLORREF color, bool stock) {
    auto p = std::make_shared<PenObject>();
    p->style = style;
    // A width of 0 or less becomes 1, so PaintLine has at least one pixel to set at each point.
    p->width = std::max(1, width);
    p->color = color & 0xFFFFFF;
    p->stock = stock;
    return static_cast<HPEN>(RegisterObject(std::move(p)));
}

// The system arrow: 'X' outline, 'o' face, '.' nothing.
constexpr std::array<const char*, 19> kArrow = {
    "X...........", "XX..........", "XoX.........", "XooX........", "XoooX.......", "XooooX......", "XoooooX.....",
    "XooooooX....", "XoooooooX...", "XooooooooX..", "XoooooooooX.", "XooooooXXXXX", "XoooXooX....", "XooXXooX....",
    "XoX..XooX...", "XX...XooX...", "X.....XooX..", "......XooX..", ".......XX...",
};

// Runs paint with the DC's mutex held; the callbacks therefore work through PutPixel and PixelAt,
// which take no lock. A DC without pixels still counts as success, so false means only that the
// handle is not a DC.
template <class F>
bool WithPixels(HDC dc, F&& paint) {
    auto d = LookupDc(dc);
    if (!d) return false;
    std::lock_guard lock(d->mutex);
    if (d->pixels.bits) paint(*d);
    return true;
}

void Fill(const DcObject::Pixels& p, int left, int top, int right, int bottom, COLORREF c) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) PutPixel(p, x, y, c);
}

// The right and bottom edges are exclusive, hence the -1. Corners are written twice, which does no
// harm with a plain colour.
void Outline(const DcObject::Pixels& p, const RECT& r, COLORREF c) {
    for (int x = r.left; x < r.right; ++x) {
        PutPixel(p, x, r.top, c);
        PutPixel(p, x, r.bottom - 1, c);
    }
    for (int y = r.top; y < r.bottom; ++y) {
        PutPixel(p, r.left, y, c);
        PutPixel(p, r.right - 1, y, c);
    }
}

// Calls plot(x, y, step) for every pixel of the line from a to b (b left out).
template <class F>
void Walk(POINT a, POINT b, F&& plot) {
    // Bresenham's algorithm with dy kept negative, so a single error term serves all directions.
    // From (0, 0) to (3, 1) err starts at 2 and the points plotted are (0, 0), (1, 0) and (2, 1).
    // When both tests below pass in one round the step is diagonal. Equal end points plot nothing.
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy, x = a.x, y = a.y;
    for (int step = 0; x != b.x || y != b.y; ++step) {
        plot(x, y, step);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Thickness grows downwards only, from each point of the line.
void Segment(const DcObject::Pixels& p, POINT a, POINT b, COLORREF c, int thick) {
    Walk(a, b, [&](int x, int y, int) {
        for (int t = 0; t < thick; ++t) PutPixel(p, x, y + t, c);
    });
}

}  // namespace

// Expects the DC's mutex to be held already, as LineTo does. With no pen selected the line is
// solid black and one pixel wide.
void PaintLine(DcObject& d, POINT from, POINT to) {
    const int style = d.pen ? d.pen->style : PS_SOLID;
    if (style == PS_NULL) return;
    const COLORREF c = d.pen ? d.pen->color : 0;
    const int width = d.pen ? d.pen->width : 1;
    Walk(from, to, [&](int x, int y, int step) {
        // Dots light every second pixel; dashes light six and skip two. The count starts at 0 on
        // each call, so the pattern begins anew with every segment of a polyline.
        const bool on = style == PS_DOT ? step % 2 == 0 : style == PS_DASH ? step % 8 < 6 : true;
        if (!on) return;
        // Each point is stamped as a square around the line: width 3 covers offsets -1 to 1, width
        // 2 covers -1 and 0.
        for (int oy = 0; oy < width; ++oy)
            for (int ox = 0; ox < width; ++ox) PutPixel(d.pixels, x + ox - width / 2, y + oy - width / 2, c);
    });
}

HGDIOBJ StockPen(int index) {
    static const std::array<HPEN, 3> pens = {NewPen(PS_SOLID, 1, RGB(255, 255, 255), true), NewPen(PS_SOLID, 1, 0, true),
                                             NewPen(PS_NULL, 1, 0, true)};
    // WHITE_PEN, BLACK_PEN and NULL_PEN are consecutive, so subtracting the first gives the
    // position in the array.
    return index >= WHITE_PEN && index <= NULL_PEN ? pens[static_cast<size_t>(index - WHITE_PEN)] : nullptr;
}

HGDIOBJ StockGuiFont() {
    // Created on the first call and kept for good; DeleteObject compares against this handle to
    // leave it alone. The negative height asks for a character height of 12 rather than a cell
    // height.
    static HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "ＭＳ Ｐゴシック");
    return font;
}

}  // namespace tqgdi

using namespace tqgdi;

HPEN CreatePen(int style, int width, COLORREF color) {
    // Styles PaintLine has no pattern for, such as PS_DASHDOT, are turned into solid lines instead
    // of being refused.
    if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) style = PS_SOLID;
    return NewPen(style, width, color, false);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    // The limit is checked before anything is allocated. At 16384 by 16384 the buffer is 1 GiB,
    // and the row length of width * 4 still fits an int when SelectObject computes it.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    auto image = std::make_shared<ImageObject>(false);
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // Every fourth byte is alpha, so the new bitmap starts as opaque black instead of fully
    // transparent.
    for (size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 0xFF;
    return static_cast<HBITMAP>(RegisterObject(std::move(image)));
}

namespace {
// Exchanges one DC field under the lock. The pointer to member lets the same body serve both
// colours and the background mode; `failed` is what the caller gets when the handle is not a DC.
template <class T>
T Swap(HDC dc, T DcObject::*field, T value, T failed) {
    auto d = LookupDc(dc);
    if (!d) return failed;
    std::lock_guard lock(d->mutex);
    T previous = (*d).*field;
    (*d).*field = value;
    return previous;
}
template <class T>
T Read(HDC dc, T DcObject::*field, T failed) {
    auto d = LookupDc(dc);
    if (!d) return failed;
    std::lock_guard lock(d->mutex);
    return (*d).*field;
}
}  // namespace

// Masking to 24 bits also keeps a stored colour from ever equalling CLR_INVALID, the failure
// answer.
COLORREF SetTextColor(HDC dc, COLORREF color) { return Swap(dc, &DcObject::textColor, color & 0xFFFFFF, CLR_INVALID); }
COLORREF GetTextColor(HDC dc) { return Read(dc, &DcObject::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF color) { return Swap(dc, &DcObject::background, color & 0xFFFFFF, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return Read(dc, &DcObject::background, CLR_INVALID); }
int SetBkMode(HDC dc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return Swap(dc, &DcObject::backgroundMode, mode, 0);
}
int GetBkMode(HDC dc) { return Read(dc, &DcObject::backgroundMode, 0); }

COLORREF GetPixel(HDC dc, int x, int y) {
    // Stays CLR_INVALID for a bad handle, a DC without pixels and a point off the surface alike.
    COLORREF c = CLR_INVALID;
    WithPixels(dc, [&](DcObject& d) { c = PixelAt(d.pixels, x, y); });
    return c;
}

// Inverts colours instead of painting, so a second call with the same rectangle removes the frame.
// That needs each pixel to be flipped exactly once per call, which the guards below see to.
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    if (!rect) return FALSE;
    return WithPixels(dc, [&](DcObject& d) {
        const auto flip = [&](int x, int y) {
            // Parity comes from surface coordinates, so the same dots are hit again when the frame
            // is removed.
            if ((x + y) % 2) return;
            const COLORREF c = PixelAt(d.pixels, x, y);
            if (c != CLR_INVALID) PutPixel(d.pixels, x, y, c ^ 0xFFFFFF);
        };
        for (int x = rect->left; x < rect->right; ++x) {
            flip(x, rect->top);
            // In a rectangle one row high both edges are the same row; flipping it twice would
            // undo the drawing.
            if (rect->bottom - 1 > rect->top) flip(x, rect->bottom - 1);
        }
        // The corner rows are left out because the horizontal edges have already flipped them.
        for (int y = rect->top + 1; y < rect->bottom - 1; ++y) {
            flip(rect->left, y);
            if (rect->right - 1 > rect->left) flip(rect->right - 1, y);
        }
    });
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
    if (!rect || type != DFC_BUTTON) return FALSE;
    return WithPixels(dc, [&](DcObject& d) {
        const DcObject::Pixels& p = d.pixels;
        const RECT r = *rect;
        const bool inactive = state & DFCS_INACTIVE;
        const COLORREF border = GetSysColor(COLOR_BTNSHADOW);
        // Push buttons and radio buttons have their own flag and return early; what remains is
        // drawn as a check box.
        if (state & DFCS_BUTTONPUSH) {
            Fill(p, r.left, r.top, r.right, r.bottom, GetSysColor((state & DFCS_PUSHED) ? COLOR_BTNSHADOW : COLOR_BTNFACE));
            Outline(p, r, GetSysColor(COLOR_3DDKSHADOW));
            return;
        }
        const COLORREF face = GetSysColor(inactive || (state & DFCS_PUSHED) ? COLOR_BTNFACE : COLOR_WINDOW);
        const COLORREF mark = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (state & DFCS_BUTTONRADIO) {
            // A disc of the face colour in a ring; the dot when checked.
            const double cx = r.left + w / 2.0, cy = r.top + h / 2.0, radius = std::min(w, h) / 2.0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    // Distances are measured from pixel centres and compared squared, which saves
                    // the root. In a 13 by 13 box the radius is 6.5: the ring lies beyond 5.5 from
                    // the centre, and the dot reaches out to 2.6.
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, dist = dx * dx + dy * dy;
                    if (dist > radius * radius) continue;
                    const bool ring = dist > (radius - 1) * (radius - 1);
                    const bool dot = (state & DFCS_CHECKED) && dist <= (radius / 2.5) * (radius / 2.5);
                    PutPixel(p, x, y, ring ? border : dot ? mark : face);
                }
            return;
        }
        Fill(p, r.left, r.top, r.right, r.bottom, face);
        Outline(p, r, border);
        if (state & DFCS_CHECKED) {
            // The tick scales with the box. For 13 by 13 at the origin m is 2, and the strokes run
            // from (2, 5) down to (5, 9) and up to (11, 1), two pixels thick.
            const int m = std::max(2, w / 5);
            const POINT a{r.left + m, r.top + h / 2 - 1}, b{r.left + w * 2 / 5, r.bottom - m - 2}, c{r.right - m, r.top + m - 1};
            const int thick = std::max(2, h / 7);
            Segment(p, a, b, mark, thick);
            Segment(p, b, c, mark, thick);
        }
    });
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    if (!icon) return FALSE;
    // System cursors are tested first, then cursor pictures, then images from the handle table;
    // the first kind that knows the handle decides the result.
    if (tqwin::SystemCursorId(icon) != 0) {
        if (tqwin::SystemCursorId(icon) != 32512) return FALSE;  // only the arrow has a picture here
        return WithPixels(dc, [&](DcObject& d) {
            for (size_t row = 0; row < kArrow.size(); ++row)
                for (int col = 0; kArrow[row][col]; ++col) {
                    const char k = kArrow[row][col];
                    if (k != '.') PutPixel(d.pixels, x + col, y + static_cast<int>(row), k == 'X' ? RGB(0, 0, 0) : RGB(255, 255, 255));
                }
        });
    }
    if (auto cursor = tqwin::CursorPictureOf(icon)) {
        return WithPixels(dc, [&](DcObject& d) {
            for (LONG row = 0; row < cursor->height; ++row)
                for (LONG col = 0; col < cursor->width; ++col) {
                    const int px = x + col, py = y + row;
                    switch (cursor->At(col, row)) {
                    case tqwin::CursorPixel::Black: PutPixel(d.pixels, px, py, RGB(0, 0, 0)); break;
                    case tqwin::CursorPixel::White: PutPixel(d.pixels, px, py, RGB(255, 255, 255)); break;
                    case tqwin::CursorPixel::Invert:
                        // Inverting needs the pixel below. Off the surface PixelAt gives
                        // CLR_INVALID, which must not be used as a colour.
                        if (const COLORREF c = PixelAt(d.pixels, px, py); c != CLR_INVALID)
                            PutPixel(d.pixels, px, py, c ^ 0xFFFFFF);
                        break;
                    case tqwin::CursorPixel::Clear: break;
                    }
                }
        });
    }
    auto image = LookupImage(icon);
    if (!image) return FALSE;
    return WithPixels(dc, [&](DcObject& d) {
        for (LONG row = 0; row < image->height; ++row)
            for (LONG col = 0; col < image->width; ++col) {
                // Pixels are stored as blue, green, red, alpha, hence the reversed indexes in
                // RGB(). Alpha is applied per pixel by BlendPixel, so transparent parts leave the
                // surface untouched.
                const BYTE* px = &image->pixels[(static_cast<size_t>(row) * static_cast<size_t>(image->width) + static_cast<size_t>(col)) * 4];
                BlendPixel(d.pixels, x + col, y + row, RGB(px[2], px[1], px[0]), px[3]);
            }
    });
}

DWORD GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    // Indexes without an entry get the button face grey, so GetSysColorBrush can make a brush for
    // any number.
    default: return RGB(240, 240, 240);
    }
}

HBRUSH GetSysColorBrush(int index) {
    static std::mutex lock;
    static auto& brushes = *new std::map<int, HBRUSH>;
    std::lock_guard guard(lock);
    // A new index inserts a null handle, which is filled in below; later calls return the same
    // brush. Marking it stock makes DeleteObject leave it in place, so the cached handle stays
    // good.
    HBRUSH& b = brushes[index];
    if (!b) {
        auto brush = std::make_shared<BrushObject>();
        brush->brush = {BS_SOLID, GetSysColor(index), 0};
        brush->stock = true;
        b = static_cast<HBRUSH>(RegisterObject(std::move(brush)));
    }
    return b;
}
