// The objects behind GDI handles, for the parts of the layer that draw with them.
#pragma once

#include "Platform/gdi/WinGdi.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tqgdi {

// How a surface DC's memory holds a pixel: 32-bit ARGB, 16-bit 5-6-5, 16-bit 1-5-5-5.
enum class PixelLayout { Argb32, Rgb565, Rgb555 };

class GdiObject {
public:
    virtual ~GdiObject() = default;
    virtual DWORD Type() const = 0;
};

// A created font: what was asked, the font file that serves it and its measured metrics.
class FontObject final : public GdiObject {
public:
    DWORD Type() const override { return OBJ_FONT; }

    LOGFONTA request{};
    std::string file;        // font file (UTF-8 path)
    int faceIndex = 0;
    std::string faceAnswer;  // CP932: what GetTextFaceA reports
    bool vertical = false;   // an "@" face: full-width glyphs lie turned for vertical lines
    bool proportional = true;
    int pixelsPerEm = 16;    // size of the em square in pixels
    TEXTMETRICA metrics{};
};

class ImageObject;
class PenObject;

class DcObject final : public GdiObject {
public:
    explicit DcObject(bool memory) : memory_(memory) {}
    DWORD Type() const override { return memory_ ? OBJ_MEMDC : OBJ_DC; }

    std::mutex mutex;
    HFONT fontHandle = nullptr;
    std::shared_ptr<FontObject> font;
    POINT position{0, 0};
    struct Segment {
        POINT from, to;
    };
    std::vector<Segment> lines;  // every LineTo, in order
    // A DC over surface memory (CreateSurfaceDC) paints into it; other DCs keep what was drawn.
    struct Pixels {
        BYTE* bits = nullptr;
        int pitch = 0, width = 0, height = 0;
        PixelLayout layout = PixelLayout::Argb32;
    } pixels;
    struct Fill {
        RECT rect;
        HBRUSH brush;
    };
    std::vector<Fill> fills;  // every FillRect of a DC without pixels, in order
    struct Text {
        POINT at;
        std::string text;  // CP932
        COLORREF color;
    };
    std::vector<Text> texts;  // every TextOutA of a DC without pixels, in order
    COLORREF background = 0xFFFFFF;
    COLORREF textColor = 0x000000;
    int backgroundMode = 2;  // OPAQUE
    HGDIOBJ penHandle = nullptr;
    std::shared_ptr<PenObject> pen;
    HGDIOBJ brushHandle = nullptr;
    HGDIOBJ bitmapHandle = nullptr;
    std::shared_ptr<ImageObject> bitmap;  // selected into a memory DC: its pixels are painted

private:
    bool memory_;
};

class PenObject final : public GdiObject {
public:
    DWORD Type() const override { return OBJ_PEN; }
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool stock = false;
};

// A solid, hollow or hatched brush.
class BrushObject final : public GdiObject {
public:
    DWORD Type() const override { return OBJ_BRUSH; }
    LOGBRUSH brush{};
    bool stock = false;  // never deleted
};

// A bitmap or an icon: 32-bit pixels, blue, green, red, alpha, top row first.
class ImageObject final : public GdiObject {
public:
    explicit ImageObject(bool icon) : icon_(icon) {}
    DWORD Type() const override { return icon_ ? kIconType : OBJ_BITMAP; }
    bool IsIcon() const { return icon_; }
    static constexpr DWORD kIconType = 0x100;  // icons are no GDI object type of their own

    LONG width = 0;
    LONG height = 0;
    std::vector<BYTE> pixels;

private:
    bool icon_;
};

// Pixel access of a DC's pixels (callers hold the DC's mutex); outside the pixels nothing.
void PutPixel(const DcObject::Pixels& pixels, int x, int y, COLORREF color);
COLORREF PixelAt(const DcObject::Pixels& pixels, int x, int y);
// `color` over the pixel by `alpha` (0..255).
void BlendPixel(const DcObject::Pixels& pixels, int x, int y, COLORREF color, unsigned alpha);

// A line in the DC's pen from `from` up to (not including) `to` (callers hold the DC's mutex).
void PaintLine(DcObject& dc, POINT from, POINT to);

HGDIOBJ StockPen(int index);
HGDIOBJ StockGuiFont();

HGDIOBJ RegisterObject(std::shared_ptr<GdiObject> object);
// Removes a handle of that type (OBJ_DC also takes memory DCs); false when it is not one.
bool UnregisterObject(HGDIOBJ handle, DWORD type);
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle);
std::shared_ptr<ImageObject> LookupImage(HGDIOBJ handle);
std::shared_ptr<FontObject> LookupFont(HFONT font);
std::shared_ptr<DcObject> LookupDc(HDC dc);

// A DC that paints into caller memory (a locked surface) until it is deleted.
HDC CreateSurfaceDC(void* bits, int pitch, int width, int height, PixelLayout layout);
bool DeleteSurfaceDC(HDC dc);

// The system face a Windows face name stands for here (fontconfig family), or empty.
std::string SystemFaceAlias(std::string_view cp932Face);

}  // namespace tqgdi

// The program's bitmaps and icons for the other copies of this layer in the process (see
// GdiObjects.cpp): the size of the pixels (blue, green, red, alpha, top row first), copied into
// `pixels` when `capacity` holds them; 0 when `handle` is no bitmap or icon of this copy.
extern "C" __attribute__((visibility("default"))) size_t tq_gdi_copy_image(HGDIOBJ handle, LONG* width, LONG* height,
                                                                           int* icon, BYTE* pixels, size_t capacity);
