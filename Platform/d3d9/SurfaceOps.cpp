/*
 * Copies, scales, converts and fills the pixels of software surfaces, and hands out device
 * contexts over pixel memory. Where formats differ or pixels are averaged, rows are unpacked to
 * 32-bit ARGB, worked on one 8-bit channel at a time and packed again for the target. CopyRect and
 * FillRect run PrepareAccess before the pixels and end writes with Touch; FillPixels does neither,
 * and BuildMipLevel only the Touch. The device-context functions are separate from this and share
 * a provider and a set of handles under one mutex.
 */
#include "Platform/d3d9/SurfaceOps.h"
#include "Platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

namespace tqd3d {

namespace {

// Held while provider callbacks run, so a callback must not call these functions itself:
// std::mutex is not recursive.
std::mutex g_dcMutex;
SurfaceDCProvider g_dcProvider;
std::set<HDC> g_gdiDCs;  // handed out by the GDI layer, not by a provider

}  // namespace

void SetSurfaceDCProvider(SurfaceDCProvider provider) {
    std::lock_guard lock(g_dcMutex);
    g_dcProvider = std::move(provider);
}

HDC SurfaceDCAcquire(void* bits, int pitch, int width, int height, D3DFORMAT format) {
    std::lock_guard lock(g_dcMutex);
    // A provider's handle is returned without being recorded in g_gdiDCs; its absence there is
    // what later sends it to the provider's release.
    if (g_dcProvider.acquire) return g_dcProvider.acquire(bits, pitch, width, height, format);
    // Any format but the two 16-bit ones is laid out as 32-bit pixels, so bits and pitch must
    // match that.
    const tqgdi::PixelLayout layout = format == D3DFMT_R5G6B5     ? tqgdi::PixelLayout::Rgb565
                                      : format == D3DFMT_X1R5G5B5 ? tqgdi::PixelLayout::Rgb555
                                                                  : tqgdi::PixelLayout::Argb32;
    HDC dc = tqgdi::CreateSurfaceDC(bits, pitch, width, height, layout);
    if (dc) g_gdiDCs.insert(dc);
    return dc;
}

void SurfaceDCRelease(HDC dc) {
    std::lock_guard lock(g_dcMutex);
    // The set, not the current provider, decides who frees the handle: a GDI one goes back to the
    // GDI layer even if a provider was installed since.
    if (g_gdiDCs.erase(dc) != 0)
        tqgdi::DeleteSurfaceDC(dc);
    else if (g_dcProvider.release)
        g_dcProvider.release(dc);
}

// Right and bottom are exclusive: on a surface 256 wide, left 255 with right 256 passes. Empty and
// inverted rectangles fail.
bool RectInSurface(const RECT& r, const SurfaceImpl& s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= s.Width() &&
           r.bottom <= s.Height();
}

namespace {

// The 128 rounds to nearest: 0 and 255 at w 128 give 32768 >> 8 = 128. Weights 0 and 256 return a
// and b exactly.
inline std::uint32_t Lerp8(std::uint32_t a, std::uint32_t b, std::uint32_t w) {  // w in 0..256
    return (a * (256 - w) + b * w + 128) >> 8;
}

inline std::uint32_t Bilinear(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11,
                              std::uint32_t wx, std::uint32_t wy) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t top = Lerp8((c00 >> shift) & 255, (c10 >> shift) & 255, wx);
        const std::uint32_t bottom = Lerp8((c01 >> shift) & 255, (c11 >> shift) & 255, wx);
        out |= Lerp8(top, bottom, wy) << shift;
    }
    return out;
}

}  // namespace

void CopyRect(SurfaceImpl& src, const RECT& sr, SurfaceImpl& dst, const RECT& dr, D3DTEXTUREFILTERTYPE filter) {
    src.PrepareAccess();
    dst.PrepareAccess();
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const UINT sbpp = BytesPerPixel(src.Format()), dbpp = BytesPerPixel(dst.Format());
    if (sw == dw && sh == dh) {
        const bool whole = sr.left == 0 && sr.top == 0 && sw == src.Width() && sh == src.Height() && dr.left == 0 &&
                           dr.top == 0 && dw == dst.Width() && dh == dst.Height();
        // Sharing replaces the copy only when both rectangles cover their whole surfaces; this
        // path leaves before Touch.
        if (whole && dst.CanShareContents(src)) {
            dst.ShareContents(src);
            return;
        }
        // Equal formats keep their exact bits, with no trip through ARGB.
        if (src.Format() == dst.Format()) {
            for (int y = 0; y < dh; ++y)
                std::memmove(dst.Row(dr.top + y) + static_cast<std::size_t>(dr.left) * dbpp,
                             src.ReadRow(sr.top + y) + static_cast<std::size_t>(sr.left) * sbpp,
                             static_cast<std::size_t>(dw) * dbpp);
        } else {
            std::vector<std::uint32_t> row(static_cast<std::size_t>(dw));
            for (int y = 0; y < dh; ++y) {
                RowToArgb(src.Format(), src.ReadRow(sr.top + y) + static_cast<std::size_t>(sr.left) * sbpp, row.data(), dw);
                RowFromArgb(dst.Format(), row.data(), dst.Row(dr.top + y) + static_cast<std::size_t>(dr.left) * dbpp, dw);
            }
        }
        dst.Touch();
        return;
    }
    // Scaling: source rows as ARGB, sampled at the centres of the destination pixels.
    std::vector<std::uint32_t> srcArgb(static_cast<std::size_t>(sw) * sh);
    // The whole source rectangle is unpacked before the first target row is written, so src and
    // dst may be the same surface here.
    for (int y = 0; y < sh; ++y)
        RowToArgb(src.Format(), src.ReadRow(sr.top + y) + static_cast<std::size_t>(sr.left) * sbpp,
                  srcArgb.data() + static_cast<std::size_t>(y) * sw, sw);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(dw));
    const double sx = static_cast<double>(sw) / dw, sy = static_cast<double>(sh) / dh;
    const bool linear = filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC;
    for (int y = 0; y < dh; ++y) {
        if (linear) {
            // Doubling 2 rows to 4, y = 0 gives fy -0.25: y0 is -1 and both clamped rows are row
            // 0. For y = 1, fy is 0.25, so wy is 64 and rows 0 and 1 mix 3 to 1.
            const double fy = (y + 0.5) * sy - 0.5;
            const int y0 = static_cast<int>(std::floor(fy));
            // Rounding can reach 256, which Lerp8 accepts as the second row alone.
            const auto wy = static_cast<std::uint32_t>(std::lround((fy - y0) * 256));
            const int ya = std::clamp(y0, 0, sh - 1), yb = std::clamp(y0 + 1, 0, sh - 1);
            for (int x = 0; x < dw; ++x) {
                const double fx = (x + 0.5) * sx - 0.5;
                const int x0 = static_cast<int>(std::floor(fx));
                const auto wx = static_cast<std::uint32_t>(std::lround((fx - x0) * 256));
                const int xa = std::clamp(x0, 0, sw - 1), xb = std::clamp(x0 + 1, 0, sw - 1);
                const std::uint32_t* ra = srcArgb.data() + static_cast<std::size_t>(ya) * sw;
                const std::uint32_t* rb = srcArgb.data() + static_cast<std::size_t>(yb) * sw;
                row[x] = Bilinear(ra[xa], ra[xb], rb[xa], rb[xb], wx, wy);
            }
        } else {
            // Shrinking 3 rows to 2 makes sy 1.5 and picks rows 0 and 2; the min keeps the index
            // inside the rectangle.
            const int yy = std::min(sh - 1, static_cast<int>((y + 0.5) * sy));
            const std::uint32_t* r = srcArgb.data() + static_cast<std::size_t>(yy) * sw;
            for (int x = 0; x < dw; ++x) row[x] = r[std::min(sw - 1, static_cast<int>((x + 0.5) * sx))];
        }
        RowFromArgb(dst.Format(), row.data(), dst.Row(dr.top + y) + static_cast<std::size_t>(dr.left) * dbpp, dw);
    }
    dst.Touch();
}

void FillPixels(SurfaceImpl& dst, const RECT& r, D3DCOLOR color) {
    const UINT bpp = BytesPerPixel(dst.Format());
    // The colour is packed once and its bytes repeated, so a pixel may take at most 4 bytes.
    std::uint8_t pixel[4]{};
    PixelFromArgb(dst.Format(), color, pixel);
    const int w = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* p = dst.Row(y) + static_cast<std::size_t>(r.left) * bpp;
        if (bpp == 4) {
            std::uint32_t v;
            std::memcpy(&v, pixel, 4);
            std::fill_n(reinterpret_cast<std::uint32_t*>(p), w, v);
        } else {
            for (int x = 0; x < w; ++x) std::memcpy(p + static_cast<std::size_t>(x) * bpp, pixel, bpp);
        }
    }
}

void FillRect(SurfaceImpl& dst, const RECT& r, D3DCOLOR color) {
    dst.PrepareAccess();
    FillPixels(dst, r, color);
    dst.Touch();
}

void BuildMipLevel(SurfaceImpl& src, SurfaceImpl& dst) {
    const int sw = src.Width(), sh = src.Height();
    std::vector<std::uint32_t> a(static_cast<std::size_t>(sw)), b(static_cast<std::size_t>(sw));
    std::vector<std::uint32_t> out(static_cast<std::size_t>(dst.Width()));
    const UINT bpp = BytesPerPixel(dst.Format());
    for (int y = 0; y < dst.Height(); ++y) {
        // The min repeats the last row when the source has no second one: a 4x1 level averages row
        // 0 with itself. Columns are treated alike below.
        RowToArgb(src.Format(), src.ReadRow(std::min(sh - 1, 2 * y)), a.data(), sw);
        RowToArgb(src.Format(), src.ReadRow(std::min(sh - 1, 2 * y + 1)), b.data(), sw);
        for (int x = 0; x < dst.Width(); ++x) {
            const int x0 = std::min(sw - 1, 2 * x), x1 = std::min(sw - 1, 2 * x + 1);
            std::uint32_t v = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Adding 2 before the division rounds to nearest: 10, 10, 11, 11 sum to 42 and
                // give 11. Four times 255 still gives 255, so no channel spills into the next.
                const std::uint32_t sum = ((a[x0] >> shift) & 255) + ((a[x1] >> shift) & 255) +
                                          ((b[x0] >> shift) & 255) + ((b[x1] >> shift) & 255);
                v |= ((sum + 2) / 4) << shift;
            }
            out[x] = v;
        }
        RowFromArgb(dst.Format(), out.data(), dst.Row(y), dst.Width());
    }
    (void)bpp;
    dst.Touch();
}

}  // namespace tqd3d
