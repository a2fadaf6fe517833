// Brushes, FillRect and the DCs that paint into surface memory.
#include "Platform/gdi/GdiObjects.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tqgdi {
namespace {

// The top byte of the colour is dropped so that only the 24 RGB bits are kept. The object table
// then owns the brush and the caller holds just its handle.
HBRUSH NewBrush(UINT style, COLORREF color, ULONG_PTR hatch, bool stock) {
    auto b = std::make_shared<BrushObject>();
    b->brush = {style, color & 0xFFFFFF, hatch};
    b->stock = stock;
    return static_cast<HBRUSH>(RegisterObject(std::move(b)));
}

// The 8 by 8 pattern is anchored to the surface's origin, not to the filled rectangle, so
// neighbouring fills join up. At (10, 13) cx is 2 and cy is 5; their sum of 7 puts the point on an
// HS_BDIAGONAL line.
bool OnHatchLine(ULONG_PTR hatch, int x, int y) {
    const int cx = x & 7, cy = y & 7;
    switch (hatch) {
    case HS_HORIZONTAL: return cy == 0;
    case HS_VERTICAL: return cx == 0;
    case HS_FDIAGONAL: return cx == cy;
    case HS_BDIAGONAL: return cx + cy == 7;
    case HS_CROSS: return cx == 0 || cy == 0;
    case HS_DIAGCROSS: return cx == cy || cx + cy == 7;
    default: return false;
    }
}

}  // namespace

// Points off the surface are dropped here, and the drawing helpers lean on that for their
// clipping. It takes no lock itself; the DC's mutex is the caller's business.
void PutPixel(const DcObject::Pixels& p, int x, int y, COLORREF c) {
    if (!p.bits || x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    const unsigned r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    BYTE* row = p.bits + static_cast<std::ptrdiff_t>(y) * p.pitch;
    switch (p.layout) {
    case PixelLayout::Argb32: {
        const DWORD v = 0xFF000000u | r << 16 | g << 8 | b;
        std::memcpy(row + x * 4, &v, 4);
        break;
    }
    case PixelLayout::Rgb565: {
        // Low bits are cut, not rounded: RGB(255, 128, 0) becomes 31, 32, 0 and is stored as
        // 0xFC00.
        const WORD v = static_cast<WORD>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        std::memcpy(row + x * 2, &v, 2);
        break;
    }
    case PixelLayout::Rgb555: {
        const WORD v = static_cast<WORD>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        std::memcpy(row + x * 2, &v, 2);
        break;
    }
    }
}

// CLR_INVALID cannot be mistaken for a pixel, since RGB() leaves the top byte zero.
COLORREF PixelAt(const DcObject::Pixels& p, int x, int y) {
    if (!p.bits || x < 0 || y < 0 || x >= p.width || y >= p.height) return CLR_INVALID;
    const BYTE* row = p.bits + static_cast<std::ptrdiff_t>(y) * p.pitch;
    switch (p.layout) {
    case PixelLayout::Argb32: {
        DWORD v = 0;
        std::memcpy(&v, row + x * 4, 4);
        return RGB(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
    }
    case PixelLayout::Rgb565: {
        WORD v = 0;
        std::memcpy(&v, row + x * 2, 2);
        // Scaling by 255/31 rather than shifting brings full intensity back to 255. A red of 128
        // is stored as 16 and reads back as 131.
        return RGB((v >> 11 & 31) * 255 / 31, (v >> 5 & 63) * 255 / 63, (v & 31) * 255 / 31);
    }
    case PixelLayout::Rgb555: {
        WORD v = 0;
        std::memcpy(&v, row + x * 2, 2);
        return RGB((v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    }
    return CLR_INVALID;
}

void BlendPixel(const DcObject::Pixels& p, int x, int y, COLORREF c, unsigned alpha) {
    if (alpha == 0) return;
    if (alpha >= 255) return PutPixel(p, x, y, c);
    const COLORREF under = PixelAt(p, x, y);
    if (under == CLR_INVALID) return;
    // Adding 127 rounds to nearest: 255 over 0 at alpha 128 gives 32767 / 255 = 128.
    const auto mix = [alpha](unsigned a, unsigned b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    PutPixel(p, x, y, RGB(mix(GetRValue(c), GetRValue(under)), mix(GetGValue(c), GetGValue(under)), mix(GetBValue(c), GetBValue(under))));
}

// The DC keeps a bare pointer to the bits, so they must stay valid as long as it is drawn on.
// Unlike NewDc, this selects no font.
HDC CreateSurfaceDC(void* bits, int pitch, int width, int height, PixelLayout layout) {
    if (!bits || width <= 0 || height <= 0) return nullptr;
    auto dc = std::make_shared<DcObject>(true);
    dc->pixels = {static_cast<BYTE*>(bits), pitch, width, height, layout};
    return static_cast<HDC>(RegisterObject(std::move(dc)));
}

bool DeleteSurfaceDC(HDC dc) { return UnregisterObject(dc, OBJ_DC); }

}  // namespace tqgdi

using namespace tqgdi;

HGDIOBJ GetStockObject(int index) {
    // Positions follow the stock indexes from WHITE_BRUSH (0) to NULL_BRUSH (5), so the order must
    // stay.
    static const std::array<HBRUSH, 6> brushes = {
        NewBrush(BS_SOLID, RGB(255, 255, 255), 0, true), NewBrush(BS_SOLID, RGB(192, 192, 192), 0, true),
        NewBrush(BS_SOLID, RGB(128, 128, 128), 0, true), NewBrush(BS_SOLID, RGB(64, 64, 64), 0, true),
        NewBrush(BS_SOLID, RGB(0, 0, 0), 0, true),       NewBrush(BS_NULL, 0, 0, true)};
    if (index >= WHITE_PEN && index <= NULL_PEN) return StockPen(index);
    if (index == SYSTEM_FONT || index == DEFAULT_GUI_FONT) return StockGuiFont();
    return index >= 0 && index < static_cast<int>(brushes.size()) ? brushes[static_cast<size_t>(index)] : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) { return NewBrush(BS_SOLID, color, 0, false); }

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    return NewBrush(BS_HATCHED, color, static_cast<ULONG_PTR>(hatch), false);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto d = LookupDc(dc);
    auto b = std::dynamic_pointer_cast<BrushObject>(LookupObject(brush));
    if (!d || !b || !rect) return 0;
    std::lock_guard lock(d->mutex);
    const DcObject::Pixels& p = d->pixels;
    // A DC without pixels only records the call, keeping the brush's handle and not the object.
    if (!p.bits) {
        d->fills.push_back({*rect, brush});
        return 1;
    }
    const LOGBRUSH& lb = b->brush;
    if (lb.lbStyle == BS_NULL) return 1;
    // Clipping before the loops keeps an oversized rectangle cheap: -10 to 50 on a surface 40 wide
    // becomes 0 to 40. An empty or reversed one paints nothing yet still returns 1.
    const int left = std::max<LONG>(rect->left, 0), right = std::min<LONG>(rect->right, p.width);
    const int top = std::max<LONG>(rect->top, 0), bottom = std::min<LONG>(rect->bottom, p.height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            PutPixel(p, x, y,
                     lb.lbStyle == BS_HATCHED && !OnHatchLine(lb.lbHatch, x, y) ? d->background : lb.lbColor);
    return 1;
}
