/*
 * Turns one GDI glyph into 8-bit coverage in the caller's buffer. RenderGlyph first asks GDI for
 * size and metrics, then fetches the bitmap into a temporary block. One-bit rows are expanded on
 * the spot, while grey rows go through LightenGlyph, which maps levels, or sums of 2 x 2 levels,
 * through a table from SumCurve. Those tables are built from Lighten at the first call, so Lighten
 * must be filled by then.
 */
#include "Common/TextControl/GlyphRender.h"

#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Entry 1 is already 17 (0.0626 * 255 * 1.1 = 17.56, cut down), so faint pixels are lifted most.
// Entry 210 gives 254; from 211 on the product passes 255, and the cap keeps the cast to a byte in
// range.
std::array<std::uint8_t, 256> BuildLighten() {
    std::array<std::uint8_t, 256> t{};
    t[0] = 0;
    t[255] = 255;
    for (int i = 1; i <= 254; ++i) {
        const float f = std::sqrt(static_cast<float>(i) / 255.0f) * 255.0f * 1.1f;
        t[i] = f > 255.0f ? 255 : static_cast<std::uint8_t>(f);
    }
    return t;
}

struct SFormat {
    UINT ggo;
    int shift;
};
// GRAY2, GRAY4 and GRAY8 levels end at 4, 16 and 64, so (level * 255) >> shift reaches 255 at the
// full level: 64 * 255 >> 6 = 255.
constexpr SFormat kFormats[4] = {{GGO_BITMAP, 0}, {GGO_GRAY2_BITMAP, 2}, {GGO_GRAY4_BITMAP, 4}, {GGO_GRAY8_BITMAP, 6}};

FIXED Fixed(int v) { return FIXED{0, static_cast<short>(v)}; }

// The part of (0, 0, w, h) inside the clip; false when nothing is left.
bool Visible(const RECT* clip, LONG w, LONG h, RECT* out) {
    *out = {0, 0, w, h};
    if (clip) {
        out->left = std::max(out->left, clip->left);
        out->top = std::max(out->top, clip->top);
        out->right = std::min(out->right, clip->right);
        out->bottom = std::min(out->bottom, clip->bottom);
    }
    return out->left < out->right && out->top < out->bottom;
}

DWORD AskGdi(HDC dc, std::uint32_t code, bool wide, UINT format, GLYPHMETRICS* gm, DWORD size, void* buffer,
             const MAT2* mat) {
    return wide ? GetGlyphOutlineW(dc, 0x2764, format, gm, size, buffer, mat)
                : GetGlyphOutlineA(dc, code, format, gm, size, buffer, mat);
}

}  // namespace

const std::array<std::uint8_t, 256> Lighten = BuildLighten();

namespace {

// Lighten[(s / 4 * 255) >> shift & 0xFF] for every sum s of four grey bytes: the curve of an average
// of 2 x 2 levels in one look-up (a single level l is the entry 4 * l).
struct SSumCurve {
    std::array<std::uint8_t, 4 * 255 + 1> at;
    explicit SSumCurve(int shift) : at() {
        // At shift 6 a sum of 128 is an average level of 32, and 32 * 255 >> 6 = 127. The mask
        // keeps the index inside Lighten even for sums that GDI's levels do not reach.
        for (std::size_t s = 0; s < at.size(); ++s) at[s] = Lighten[((s >> 2) * 255u) >> shift & 0xFF];
    }
};

const SSumCurve& SumCurve(int shift) {
    static const SSumCurve curves[3] = {SSumCurve(2), SSumCurve(4), SSumCurve(6)};
    // Shifts 2, 4 and 6 pick tables 0, 1 and 2; a shift of 0 would index before the array, so
    // bitmaps must not come here.
    return curves[shift / 2 - 1];
}

}  // namespace

// `r` counts output pixels and must lie within the output size, which is the glyph's size halved
// and rounded up when `halve` is set.
void LightenGlyph(const std::uint8_t* levels, std::uint32_t levelPitch, std::uint32_t width, std::uint32_t height,
                  bool halve, int shift, const RECT& r, std::uint8_t* out, std::uint32_t pitch) {
    const std::uint8_t* curve = SumCurve(shift).at.data();
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::uint8_t* dst = out + static_cast<size_t>(y) * pitch;
        if (!halve) {
            const std::uint8_t* src = levels + static_cast<size_t>(y) * levelPitch;
            for (LONG x = r.left; x < r.right; ++x) dst[x] = curve[4u * src[x]];
            continue;
        }
        const std::uint32_t w2 = width / 2, sy = 2 * static_cast<std::uint32_t>(y);
        const std::uint8_t* a = levels + static_cast<size_t>(sy) * levelPitch;
        if (sy + 1 < height) {
            const std::uint8_t* b = a + levelPitch;
            const LONG inner = std::min<LONG>(r.right, static_cast<LONG>(w2));
            for (LONG x = r.left; x < inner; ++x)
                dst[x] = curve[a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]];
            // Reached at an odd width: with width 5, w2 is 2 and output column 2 takes source
            // pixel 4 of the upper row.
            if (inner < r.right) dst[w2] = curve[4u * (a[width - 1] >> 1)];
        } else {
            const LONG inner = std::min<LONG>(r.right, static_cast<LONG>(w2));
            for (LONG x = r.left; x < inner; ++x) dst[x] = curve[4u * (a[2 * x] >> 1)];
            if (inner < r.right) dst[w2] = curve[4u * (a[width - 1] >> 2)];
        }
    }
}

bool RenderGlyph(std::uint8_t* buffer, std::uint32_t pitch, const RECT* clip, HDC dc, std::uint32_t code,
                 std::uint32_t quality, std::uint32_t flags, GLYPHMETRICS* metrics) {
    quality = std::min(quality, kGlyphQualityMax);
    const bool super = quality >= 4;
    const SFormat fmt = kFormats[super ? quality - 3 : quality];
    const int s = super ? 2 : 1;
    MAT2 mat = (flags & kGlyphFlagVertical) ? MAT2{Fixed(0), Fixed(-s), Fixed(s), Fixed(0)}
                                            : MAT2{Fixed(s), Fixed(0), Fixed(0), Fixed(s)};
    const bool wide = super && code == 0x818F;  // drawn as U+2764 at the double size

    GLYPHMETRICS gm{};
    const DWORD size = AskGdi(dc, code, wide, fmt.ggo, &gm, 0, nullptr, &mat);
    if (size == GDI_ERROR) {
        TraceSystemError(GetLastError());
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // A size of 0 is a glyph without a bitmap, such as a space; its box is forced to 0 whatever
    // GDI put in gm.
    const UINT fullW = size == 0 ? 0 : gm.gmBlackBoxX, fullH = size == 0 ? 0 : gm.gmBlackBoxY;
    GLYPHMETRICS out = gm;
    out.gmBlackBoxX = fullW;
    out.gmBlackBoxY = fullH;
    if (super) {
        // Sizes round up so that an odd last column or row keeps an output pixel (7 becomes 4);
        // origins and increments round down, below zero too (-3 becomes -2).
        out.gmBlackBoxX = ((fullW + 1) & ~1u) / 2;
        out.gmBlackBoxY = ((fullH + 1) & ~1u) / 2;
        out.gmptGlyphOrigin.x = gm.gmptGlyphOrigin.x >> 1;
        out.gmptGlyphOrigin.y = gm.gmptGlyphOrigin.y >> 1;
        out.gmCellIncX = static_cast<short>(gm.gmCellIncX >> 1);
        out.gmCellIncY = static_cast<short>(gm.gmCellIncY >> 1);
    }
    if (metrics) *metrics = out;
    if (size == 0 || !buffer) {
        if (buffer || metrics) return true;
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }

    // A glyph of the usual sizes is fetched into the stack.
    std::uint8_t local[16384];
    std::unique_ptr<std::uint8_t[]> heap;
    std::uint8_t* temp = local;
    if (size > sizeof local) {
        heap.reset(new (std::nothrow) std::uint8_t[size]);
        if (!heap) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
        temp = heap.get();
    }
    // Character, format and matrix must be those of the size query, or the bitmap might not fit in
    // `size` bytes.
    if (AskGdi(dc, code, wide, fmt.ggo, &gm, size, temp, &mat) == GDI_ERROR) {
        TraceSystemError(GetLastError());
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    RECT r;
    if (!Visible(clip, static_cast<LONG>(out.gmBlackBoxX), static_cast<LONG>(out.gmBlackBoxY), &r)) return true;
    if (fmt.ggo == GGO_BITMAP) {
        // GDI pads rows to four bytes, so 33 one-bit pixels take 8 bytes; the highest bit of a
        // byte is its leftmost pixel.
        const std::uint32_t src = ((fullW + 31) / 32) * 4;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                buffer[static_cast<size_t>(y) * pitch + x] = (temp[y * src + (x >> 3)] & (0x80 >> (x & 7))) ? 255 : 0;
        return true;
    }
    LightenGlyph(temp, (fullW + 3) & ~3u, fullW, fullH, super, fmt.shift, r, buffer, pitch);
    return true;
}
