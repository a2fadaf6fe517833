/*
 * Describes the pixel formats and converts pixels between their stored layout and 32-bit ARGB. The
 * row functions copy A8R8G8B8 directly and otherwise step through the row by BytesPerPixel,
 * calling the single-pixel converters. Narrow channels are widened by the Expand helpers and
 * narrowed by Reduce, which are matched so that a widened level narrows back to itself. A format
 * added here needs its case in the size, the classification and both converters.
 */
#include "Platform/d3d9/PixelFormat.h"

#include <cstring>

namespace tqd3d {

namespace {

// Repeats the top bits in the freed low bits so that the full range is reached: 31 becomes 255 and
// 16 becomes 132, where a plain shift would stop at 248.
inline std::uint32_t Expand5(std::uint32_t v) { return (v << 3) | (v >> 2); }
inline std::uint32_t Expand6(std::uint32_t v) { return (v << 2) | (v >> 4); }
// Multiplying by 17 repeats the four bits: 10 becomes 170 and 15 becomes 255.
inline std::uint32_t Expand4(std::uint32_t v) { return v * 17; }
// Nearest level of an 8-bit value in a channel of the given number of bits.
inline std::uint32_t Reduce(std::uint32_t v, std::uint32_t bits) {
    const std::uint32_t levels = (1u << bits) - 1;
    // Adding 127, half the divisor, rounds instead of truncating: 128 in 5 bits is (3968 + 127) /
    // 255 = 16. With v at most 255 the result never exceeds the channel's top level.
    return (v * levels + 127) / 255;
}

inline std::uint32_t Load16(const void* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(void* p, std::uint32_t v) {
    const auto w = static_cast<std::uint16_t>(v);
    std::memcpy(p, &w, 2);
}

}  // namespace

UINT BytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        return 2;
    default:
        return 0;
    }
}

// Narrower than what the converters accept: R8G8B8 has a size and converts both ways, yet is
// refused here.
bool IsColorFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        return true;
    default:
        return false;
    }
}

bool IsDepthFormat(D3DFORMAT format) { return format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE; }

bool HasAlphaChannel(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4;
}

std::uint32_t PixelToArgb(D3DFORMAT format, const void* src) {
    switch (format) {
    case D3DFMT_A8R8G8B8: {
        std::uint32_t v;
        std::memcpy(&v, src, 4);
        return v;
    }
    case D3DFMT_X8R8G8B8: {
        std::uint32_t v;
        std::memcpy(&v, src, 4);
        return v | 0xFF000000u;
    }
    case D3DFMT_R8G8B8: {
        const auto* b = static_cast<const std::uint8_t*>(src);
        // Stored as blue, green, red in rising addresses; read by bytes, since a 4-byte load would
        // reach into the next pixel.
        return 0xFF000000u | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[1]} << 8) | b[0];
    }
    case D3DFMT_R5G6B5: {
        const std::uint32_t v = Load16(src);
        return 0xFF000000u | (Expand5(v >> 11) << 16) | (Expand6((v >> 5) & 63) << 8) | Expand5(v & 31);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const std::uint32_t v = Load16(src);
        // The single alpha bit becomes 0 or 255, and the X format ignores it, whatever it holds.
        const std::uint32_t a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF000000u : 0;
        return a | (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        const std::uint32_t v = Load16(src);
        const std::uint32_t a = format == D3DFMT_X4R4G4B4 ? 0xFF000000u : Expand4(v >> 12) << 24;
        return a | (Expand4((v >> 8) & 15) << 16) | (Expand4((v >> 4) & 15) << 8) | Expand4(v & 15);
    }
    default:
        // Depth and unknown formats give transparent black without src being read.
        return 0;
    }
}

void PixelFromArgb(D3DFORMAT format, std::uint32_t c, void* dst) {
    const std::uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        std::memcpy(dst, &c, 4);
        break;
    case D3DFMT_X8R8G8B8: {
        // The X formats store their unused bits as ones, so the same pixel read with an alpha
        // channel is opaque.
        const std::uint32_t v = c | 0xFF000000u;
        std::memcpy(dst, &v, 4);
        break;
    }
    case D3DFMT_R8G8B8: {
        auto* p = static_cast<std::uint8_t*>(dst);
        p[0] = static_cast<std::uint8_t>(b);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(r);
        break;
    }
    case D3DFMT_R5G6B5:
        Store16(dst, (Reduce(r, 5) << 11) | (Reduce(g, 6) << 5) | Reduce(b, 5));
        break;
    case D3DFMT_X1R5G5B5:
        Store16(dst, 0x8000u | (Reduce(r, 5) << 10) | (Reduce(g, 5) << 5) | Reduce(b, 5));
        break;
    case D3DFMT_A1R5G5B5:
        // Alpha is cut at the midpoint, as Reduce to one bit would do: 127 gives 0 and 128 gives
        // 1.
        Store16(dst, (a >= 128 ? 0x8000u : 0u) | (Reduce(r, 5) << 10) | (Reduce(g, 5) << 5) | Reduce(b, 5));
        break;
    case D3DFMT_A4R4G4B4:
        Store16(dst, (Reduce(a, 4) << 12) | (Reduce(r, 4) << 8) | (Reduce(g, 4) << 4) | Reduce(b, 4));
        break;
    case D3DFMT_X4R4G4B4:
        Store16(dst, 0xF000u | (Reduce(r, 4) << 8) | (Reduce(g, 4) << 4) | Reduce(b, 4));
        break;
    // For any other format dst keeps its old contents.
    default:
        break;
    }
}

void RowToArgb(D3DFORMAT format, const void* src, std::uint32_t* dst, int count) {
    if (format == D3DFMT_A8R8G8B8) {
        // src and dst must not overlap, and count must not be negative, as it is turned into an
        // unsigned size.
        std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
        return;
    }
    const auto* s = static_cast<const std::uint8_t*>(src);
    const UINT bpp = BytesPerPixel(format);
    if (format == D3DFMT_X8R8G8B8) {
        for (int i = 0; i < count; ++i) {
            std::uint32_t v;
            std::memcpy(&v, s + i * 4, 4);
            dst[i] = v | 0xFF000000u;
        }
        return;
    }
    // A format without a size has a step of 0, but its pixels are never read and the row is filled
    // with zeros.
    for (int i = 0; i < count; ++i) dst[i] = PixelToArgb(format, s + static_cast<std::size_t>(i) * bpp);
}

void RowFromArgb(D3DFORMAT format, const std::uint32_t* src, void* dst, int count) {
    if (format == D3DFMT_A8R8G8B8) {
        std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
        return;
    }
    auto* d = static_cast<std::uint8_t*>(dst);
    const UINT bpp = BytesPerPixel(format);
    // Unlike RowToArgb, an unsupported format leaves the destination row unwritten.
    for (int i = 0; i < count; ++i) PixelFromArgb(format, src[i], d + static_cast<std::size_t>(i) * bpp);
}

}  // namespace tqd3d
