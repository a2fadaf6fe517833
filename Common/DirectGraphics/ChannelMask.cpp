/*
 * Offers stateless helpers for software pixel work: looking up a format's channel masks, turning a
 * mask into shifts, and clipping or joining rectangles. The masks from the lookup, with their
 * bytes per pixel, are what the shift calculation takes as input.
 */
#include "Common/DirectGraphics/ChannelMask.h"

#include "Lib/app/TraceLog.h"

#include <algorithm>

namespace {

struct SFormatRow {
    D3DFORMAT format;
    SFormatMasks masks;
};

constexpr SFormatRow kFormats[] = {
    {D3DFMT_UNKNOWN, {0, 0, 0, 0, 0}},
    {D3DFMT_A8R8G8B8, {4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {D3DFMT_X8R8G8B8, {4, 0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_R5G6B5, {2, 0xF800, 0x07E0, 0x001F, 0}},
    {D3DFMT_X1R5G5B5, {2, 0x7C00, 0x03E0, 0x001F, 0}},
    {D3DFMT_A4R4G4B4, {2, 0x0F00, 0x00F0, 0x000F, 0xF000}},
    {D3DFMT_X4R4G4B4, {2, 0x0F00, 0x00F0, 0x000F, 0}},
};

constexpr const char* kBlendModeNames[20] = {
    "Normal",    "Add",       "Multiply",   "Screen",      "SignedAdd",  "Copy",       "dissolve",
    "Subtract",  "Overlay",   "HardLight",  "SoftLight",   "VividLight", "LinearLight", "PinLight",
    "ColorDodge", "ColorBurn", "Darken",    "Lighten",     "Difference", "Exclusion",
};

}  // namespace

bool GetFormatChannelMasks(D3DFORMAT format, SFormatMasks* out) {
    if (!out) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    for (const SFormatRow& row : kFormats) {
        if (row.format == format) {
            *out = row.masks;
            return true;
        }
    }
    Trace(TQ_HERE, kLogError, "error");
    // Only the size is reset; the masks keep what the caller had in them.
    out->bytesPerPixel = 0;
    return false;
}

void GetChannelShiftAndBits(DWORD mask, DWORD bytesPerPixel, BYTE* loss, BYTE* position, BYTE* width) {
    const DWORD bits = 8 * bytesPerPixel;
    // Drops mask bits outside the pixel. 32 bits are handled apart because shifting a 32-bit value
    // by 32 is undefined.
    const DWORD inside = bits >= 32 ? mask : (mask & ((1u << bits) - 1));
    BYTE l = 0, p = 0, w = 0;
    if (inside != 0) {
        // For the green mask 0x07E0 of R5G6B5, low is 5 and high is 10, so width is 6, loss 2 and
        // position 5. The value 255 then gives 63 << 5 = 0x07E0.
        int low = 0, high = 31;
        while (!(inside & (1u << low))) ++low;
        while (!(inside & (1u << high))) --high;
        w = static_cast<BYTE>(high - low + 1);
        if (w <= 8) {
            l = static_cast<BYTE>(8 - w);
            p = static_cast<BYTE>(low);
        }
    }
    if (loss) *loss = l;
    if (position) *position = p;
    if (width) *width = w;
}

bool ClipRect(RECT* offsets, const RECT* clip, RECT* rect) {
    // Offsets are signed: left and top are 0 or positive, right and bottom 0 or negative. A rect
    // from 10 to 50 clipped to 20 to 40 moves by 10 and -10.
    const LONG left = rect->left < clip->left ? clip->left - rect->left : 0;
    const LONG top = rect->top < clip->top ? clip->top - rect->top : 0;
    const LONG right = rect->right > clip->right ? clip->right - rect->right : 0;
    const LONG bottom = rect->bottom > clip->bottom ? clip->bottom - rect->bottom : 0;
    if (offsets) *offsets = {left, top, right, bottom};
    rect->left += left;
    rect->top += top;
    rect->right += right;
    rect->bottom += bottom;
    return rect->right - rect->left > 0 && rect->bottom - rect->top > 0;
}

void UnionRect(RECT* result, const RECT* a, const RECT* b) {
    // Built completely before the write, so result may point to a or b.
    const RECT r{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom)};
    *result = r;
}

const char* GetBlendModeName(DWORD mode) { return mode < 20 ? kBlendModeNames[mode] : "unknown"; }
