/*
 * Packs rows of decoded 8-bit components, and single pixels, into memory whose layout the caller
 * describes by masks or byte offsets. PrepareDecodeTarget turns the masks into shifts, kept bits
 * and a converter index, and must run before a row converter uses them; the converter getters then
 * pick a routine by source layout and index. ConvertRow tries the packing kernels, then fixed byte
 * lanes, then general byte lanes, and falls back to masks and shifts through Packer. The per-pixel
 * side is separate: PrepareGaf004Target validates the target, and a writer stores each pixel at
 * the cursor and moves it on.
 */
#include "Lib/user/gaf004/PixelRowConverter.h"

#include "Lib/user/gaf004/Gaf004Result.h"
#include "Platform/d3d9/PackKernels.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace {

// Pixels are little-endian integers of 1-4 bytes; they are read whole so that kept bits survive.
template <int Bpp>
inline DWORD LoadPixel(const BYTE* p) {
    // memcpy is used instead of a cast because an odd pitch can put a 4-byte pixel at an unaligned
    // address.
    if constexpr (Bpp == 4 && std::endian::native == std::endian::little) {
        DWORD v;
        std::memcpy(&v, p, 4);
        return v;
    }
    DWORD v = p[0];
    if constexpr (Bpp >= 2) v |= DWORD{p[1]} << 8;
    if constexpr (Bpp >= 3) v |= DWORD{p[2]} << 16;
    if constexpr (Bpp >= 4) v |= DWORD{p[3]} << 24;
    return v;
}

template <int Bpp>
inline void StorePixel(BYTE* p, DWORD v) {
    if constexpr (Bpp == 4 && std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 4);
        return;
    }
    // Bits above the pixel's own bytes are dropped here, so kept bits outside a narrow pixel do
    // not reach memory.
    p[0] = static_cast<BYTE>(v);
    if constexpr (Bpp >= 2) p[1] = static_cast<BYTE>(v >> 8);
    if constexpr (Bpp >= 3) p[2] = static_cast<BYTE>(v >> 16);
    if constexpr (Bpp >= 4) p[3] = static_cast<BYTE>(v >> 24);
}

// Drops the low bits that a narrow channel cannot hold, then moves the rest under the mask. Red
// 200 with mask 0xF800 has right 3 and left 11: 200 >> 3 is 25, and 25 << 11 is 0xC800. An empty
// mask yields 0, so a channel that is not stored adds nothing.
inline DWORD Part(unsigned component, unsigned right, unsigned left, DWORD mask) {
    return ((DWORD{component} >> right) << left) & mask;
}

// The prepared packing of one target, copied to locals once per row.
struct Packer {
    DWORD kept;
    DWORD mask[4];
    unsigned right[4];
    unsigned left[4];

    explicit Packer(const SDecodeTarget* t)
        : kept(t->keptBits),
          mask{t->redMask, t->greenMask, t->blueMask, t->alphaMask},
          right{t->rightShift[0], t->rightShift[1], t->rightShift[2], t->rightShift[3]},
          left{t->leftShift[0], t->leftShift[1], t->leftShift[2], t->leftShift[3]} {}

    // `old` supplies just the bits that no mask claims. The parts are ORed together, so
    // overlapping masks would mix the bits of two channels.
    DWORD Pack(DWORD old, unsigned r, unsigned g, unsigned b, unsigned a) const {
        return (old & kept) | Part(r, right[0], left[0], mask[0]) | Part(g, right[1], left[1], mask[1]) |
               Part(b, right[2], left[2], mask[2]) | Part(a, right[3], left[3], mask[3]);
    }
};

struct RGBA {
    unsigned r, g, b, a;
};

// Source layouts: bytes per source pixel, the colour of a pixel, and the component that feeds every
// channel in single-channel mode.
struct GraySource {
    static constexpr int step = 1;
    static RGBA Color(const BYTE* p, const BYTE*) { return {p[0], p[0], p[0], 255}; }
    static unsigned Single(const BYTE* p, const BYTE*, LONG) { return p[0]; }
};
struct GrayAlphaSource {
    static constexpr int step = 2;
    static RGBA Color(const BYTE* p, const BYTE*) { return {p[0], p[0], p[0], p[1]}; }
    // A selector past the last component wraps round, which keeps the read inside the pixel: 2
    // picks gray again. Callers test the sign of the selector first, so a negative one does not
    // get here.
    static unsigned Single(const BYTE* p, const BYTE*, LONG sel) { return p[sel & 1]; }
};
struct RgbSource {
    static constexpr int step = 3;
    static RGBA Color(const BYTE* p, const BYTE*) { return {p[0], p[1], p[2], 255}; }
    static unsigned Single(const BYTE* p, const BYTE*, LONG sel) { return p[sel % 3]; }
};
struct RgbaSource {
    static constexpr int step = 4;
    static RGBA Color(const BYTE* p, const BYTE*) { return {p[0], p[1], p[2], p[3]}; }
    static unsigned Single(const BYTE* p, const BYTE*, LONG sel) { return p[sel & 3]; }
};
struct IndexedSource {
    static constexpr int step = 1;
    static RGBA Color(const BYTE* p, const BYTE* pal) {
        // Palette entries are packed triplets: index 2 starts at byte 6, and index 255 reads bytes
        // 765-767.
        const BYTE* e = pal + 3 * std::size_t{p[0]};
        return {e[0], e[1], e[2], 255};
    }
    static unsigned Single(const BYTE* p, const BYTE* pal, LONG sel) { return pal[3 * std::size_t{p[0]} + sel % 3]; }
};

// Byte offsets of the four channels when every stored channel is one whole byte of the pixel
// (A8R8G8B8, X8R8G8B8, R8G8B8, L8, A8 ...), -1 for a channel that is not stored; false otherwise.
// Such targets are written byte by byte, which leaves the other bytes as they are, exactly as the
// packing with kept bits would.
template <int Bpp>
bool ByteLanes(const SDecodeTarget* t, int (&lane)[4]) {
    const DWORD masks[4] = {t->redMask, t->greenMask, t->blueMask, t->alphaMask};
    for (int c = 0; c < 4; ++c) {
        lane[c] = -1;
        if (masks[c] == 0) continue;
        // Mask 0x00FF0000 gives lane 2 in a 4-byte pixel. With Bpp 2 the same mask matches no byte
        // and the target is refused.
        for (int b = 0; b < Bpp; ++b)
            if (masks[c] == DWORD{0xFF} << (8 * b)) lane[c] = b;
        // One channel that is not a whole byte, such as 0xF800, rules out the entire target. The
        // lanes are then only partly filled and must not be used.
        if (lane[c] < 0) return false;
    }
    return true;
}

template <class Src, int Bpp>
void ConvertByteLanes(const BYTE* src, BYTE* dst, DWORD count, const BYTE* palette, LONG sel, const int (&lane)[4]) {
    if (sel < 0) {
        for (DWORD x = 0; x < count; ++x, src += Src::step, dst += Bpp) {
            const RGBA c = Src::Color(src, palette);
            if (lane[0] >= 0) dst[lane[0]] = static_cast<BYTE>(c.r);
            if (lane[1] >= 0) dst[lane[1]] = static_cast<BYTE>(c.g);
            if (lane[2] >= 0) dst[lane[2]] = static_cast<BYTE>(c.b);
            if (lane[3] >= 0) dst[lane[3]] = static_cast<BYTE>(c.a);
        }
    } else {
        for (DWORD x = 0; x < count; ++x, src += Src::step, dst += Bpp) {
            const BYTE v = static_cast<BYTE>(Src::Single(src, palette, sel));
            for (int c = 0; c < 4; ++c)
                if (lane[c] >= 0) dst[lane[c]] = v;
        }
    }
}

// The layouts of the system's 32-bit textures with the lanes known at compile time, so that the
// loop is a plain shuffle the compiler can vectorise.
template <class Src, int R, int G, int B, int A>
void ConvertFixedLanes32(const BYTE* src, BYTE* dst, DWORD count, const BYTE* palette) {
    // R, G and B are used as offsets without a test, so they must be 0-3. Only A may be -1; the
    // byte that no lane names then keeps its old value.
    for (DWORD x = 0; x < count; ++x, src += Src::step, dst += 4) {
        const RGBA c = Src::Color(src, palette);
        dst[R] = static_cast<BYTE>(c.r);
        dst[G] = static_cast<BYTE>(c.g);
        dst[B] = static_cast<BYTE>(c.b);
        if constexpr (A >= 0) dst[A] = static_cast<BYTE>(c.a);
    }
}

// RGB and RGBA rows into B, G, R, A or R, G, B, A pixels, the decoders' common case: the platform's
// packing kernels; false for any other layout.
template <class Src>
bool PackWithKernel(const int (&lane)[4], const BYTE* src, BYTE* dst, DWORD count) {
    constexpr bool rgb = std::is_same_v<Src, RgbSource>;
    if constexpr (rgb || std::is_same_v<Src, RgbaSource>) {
        // Both orders need a stored alpha byte. X8R8G8B8 has lane[3] = -1, so it is refused here
        // and goes on to ConvertFixedLanes32.
        const bool bgra = lane[0] == 2 && lane[1] == 1 && lane[2] == 0 && lane[3] == 3;
        const bool rgba = lane[0] == 0 && lane[1] == 1 && lane[2] == 2 && lane[3] == 3;
        if (!bgra && !rgba) return false;
        const tqd3d::kernels::PackSet& k = tqd3d::kernels::ActivePack();
        const int n = static_cast<int>(count);
        // RGBA into an R, G, B, A target is the one pairing with nothing to reorder, hence the
        // plain copy; the two rows must not overlap.
        if (rgb)
            (bgra ? k.rgbToBgra : k.rgbToRgba)(src, dst, n);
        else if (bgra)
            k.rgbaToBgra(src, dst, n);
        else
            std::memcpy(dst, src, std::size_t{count} * 4);
        return true;
    }
    return false;
}

// The byte lanes need only the masks, but Packer reads the shifts and kept bits, so the target
// must be prepared first. `count` is not compared with the pitch: the caller must make sure that
// count * Bpp bytes fit at the destination.
template <class Src, int Bpp, bool Palette>
DWORD ConvertRow(const SDecodeTarget* t, const BYTE* src, DWORD y, DWORD count, const BYTE* palette) {
    // Row 3 with pitch 256 starts at byte 768. The product is formed in size_t, so a 64-bit build
    // does not wrap it at 32 bits.
    BYTE* dst = t->pixels + (Palette ? 0 : std::size_t{y} * t->pitch);
    const LONG sel = t->channel;
    int lane[4];
    if (ByteLanes<Bpp>(t, lane)) {
        if constexpr (Bpp == 4) {
            if (sel < 0 && PackWithKernel<Src>(lane, src, dst, count)) return GR_OK;
            // Colour rows that the kernels refused arrive here: gray and indexed sources, and RGB
            // or RGBA into X8R8G8B8. An alpha lane that shares a byte with a colour has no fixed
            // instance and takes the general loop.
            if (sel < 0 && lane[0] == 2 && lane[1] == 1 && lane[2] == 0) {
                if (lane[3] == 3)
                    ConvertFixedLanes32<Src, 2, 1, 0, 3>(src, dst, count, palette);
                else if (lane[3] < 0)
                    ConvertFixedLanes32<Src, 2, 1, 0, -1>(src, dst, count, palette);
                else
                    ConvertByteLanes<Src, Bpp>(src, dst, count, palette, sel, lane);
                return GR_OK;
            }
        }
        ConvertByteLanes<Src, Bpp>(src, dst, count, palette, sel, lane);
        return GR_OK;
    }
    const Packer pk(t);
    // keptBits is inverted over 32 bits, so a 2-byte target whose masks stay within its 16 bits
    // still has 0xFFFF0000 set and takes the reading loop below. This shortcut needs masks that
    // together cover all 32 bits.
    if (sel < 0 && pk.kept == 0) {
        // Every bit of the pixel is written: the old pixel need not be read.
        for (DWORD x = 0; x < count; ++x, src += Src::step, dst += Bpp) {
            const RGBA c = Src::Color(src, palette);
            StorePixel<Bpp>(dst, pk.Pack(0, c.r, c.g, c.b, c.a));
        }
    } else if (sel < 0) {
        for (DWORD x = 0; x < count; ++x, src += Src::step, dst += Bpp) {
            const RGBA c = Src::Color(src, palette);
            StorePixel<Bpp>(dst, pk.Pack(LoadPixel<Bpp>(dst), c.r, c.g, c.b, c.a));
        }
    } else {
        // The chosen component goes into all four channels, alpha included, each cut to its own
        // width. Value 255 in A1R5G5B5 gives 0xFFFF.
        for (DWORD x = 0; x < count; ++x, src += Src::step, dst += Bpp) {
            const unsigned v = Src::Single(src, palette, sel);
            StorePixel<Bpp>(dst, pk.Pack(LoadPixel<Bpp>(dst), v, v, v, v));
        }
    }
    return GR_OK;
}

DWORD ConvertNothing(const SDecodeTarget*, const BYTE*, DWORD, DWORD, const BYTE*) { return GR_OK; }
DWORD ConvertUnsupported(const SDecodeTarget*, const BYTE*, DWORD, DWORD, const BYTE*) {
    return GR_UNSUPPORTED_TARGET;
}
// The indexes are stored as they are, without a palette lookup. One byte per pixel is enough
// because preparation accepts raw index targets only with bytesPerPixel 1.
DWORD CopyIndexRow(const SDecodeTarget* t, const BYTE* src, DWORD y, DWORD count, const BYTE*) {
    std::memcpy(t->pixels + std::size_t{y} * t->pitch, src, count);
    return GR_OK;
}

// Indexed by converterIndex: 0 writes nothing yet reports success, 1-4 is the pixel size, and 5
// asks for raw indexes, which these sources do not have.
template <class Src, bool Palette = false>
constexpr PixelRowConverter kConverters[6] = {
    ConvertNothing,
    ConvertRow<Src, 1, Palette>,
    ConvertRow<Src, 2, Palette>,
    ConvertRow<Src, 3, Palette>,
    ConvertRow<Src, 4, Palette>,
    ConvertUnsupported,
};

constexpr PixelRowConverter kIndexedConverters[6] = {
    ConvertNothing,
    ConvertRow<IndexedSource, 1, false>,
    ConvertRow<IndexedSource, 2, false>,
    ConvertRow<IndexedSource, 3, false>,
    ConvertRow<IndexedSource, 4, false>,
    CopyIndexRow,
};

// Here the palette itself is the source, packed as a row of RGB triplets. Preparation gives
// palette targets converterIndex 0, which selects ConvertNothing, so the pixel size has to be the
// index if slots are to be written.
constexpr PixelRowConverter kPaletteConverters[6] = {
    ConvertNothing,
    ConvertRow<RgbSource, 1, true>,
    ConvertRow<RgbSource, 2, true>,
    ConvertRow<RgbSource, 3, true>,
    ConvertRow<RgbSource, 4, true>,
    ConvertNothing,
};

// An index outside 0-5 never comes out of preparation; it gets the entry that refuses the row.
PixelRowConverter Pick(const PixelRowConverter (&table)[6], DWORD index) {
    return index < 6 ? table[index] : ConvertUnsupported;
}

// --- per-pixel writers of SGaf004Target ---

inline DWORD GafPart(unsigned c, const SGaf004Target* t, int ch, DWORD mask) {
    return Part(c, t->rightShift[ch], t->leftShift[ch], mask);
}

// The fields are byte offsets that PrepareGaf004Target has limited to 0-3, so the stores stay
// inside the 4-byte pixel.
void WriteRgba32(const SDecodePixel* p, SGaf004Target* t) {
    BYTE* c = t->cursor;
    c[t->red] = p->red;
    c[t->green] = p->green;
    c[t->blue] = p->blue;
    c[t->alpha] = p->alpha;
    t->cursor = c + 4;
}
// Advances 4 bytes after storing 3; the byte that no offset names keeps its old value.
void WriteRgb32(const SDecodePixel* p, SGaf004Target* t) {
    BYTE* c = t->cursor;
    c[t->red] = p->red;
    c[t->green] = p->green;
    c[t->blue] = p->blue;
    t->cursor = c + 4;
}
void WriteRgb24(const SDecodePixel* p, SGaf004Target* t) {
    BYTE* c = t->cursor;
    c[t->red] = p->red;
    c[t->green] = p->green;
    c[t->blue] = p->blue;
    t->cursor = c + 3;
}
// Unlike Packer, this replaces the whole pixel without reading it, so bits outside the four masks
// become 0.
void WriteMask16(const SDecodePixel* p, SGaf004Target* t) {
    const DWORD v = GafPart(p->red, t, 0, t->red) | GafPart(p->green, t, 1, t->green) |
                    GafPart(p->blue, t, 2, t->blue) | GafPart(p->alpha, t, 3, t->alpha);
    StorePixel<2>(t->cursor, v);
    t->cursor += 2;
}
// The alpha mask plays no part, even when it is set.
void WriteRgb16(const SDecodePixel* p, SGaf004Target* t) {
    const DWORD v = GafPart(p->red, t, 0, t->red) | GafPart(p->green, t, 1, t->green) |
                    GafPart(p->blue, t, 2, t->blue);
    StorePixel<2>(t->cursor, v);
    t->cursor += 2;
}
// The weights add up to 65536, so white gives exactly 255 and the sum fits in 32 bits. Pure red
// gives 255 * 19595 >> 16 = 76.
void WriteLuma8(const SDecodePixel* p, SGaf004Target* t) {
    *t->cursor++ = static_cast<BYTE>((19595u * p->red + 38469u * p->green + 7472u * p->blue) >> 16);
}
void WriteAlpha8(const SDecodePixel* p, SGaf004Target* t) { *t->cursor++ = p->alpha; }
// Writes the low byte first: 0x1234 in a 2-byte pixel is stored as 34, 12. Bits outside the masks
// become 0 here too.
void WriteMasked(const SDecodePixel* p, SGaf004Target* t) {
    const DWORD v = GafPart(p->red, t, 0, t->red) | GafPart(p->green, t, 1, t->green) |
                    GafPart(p->blue, t, 2, t->blue) | GafPart(p->alpha, t, 3, t->alpha);
    for (DWORD i = 0; i < t->bytesPerPixel; ++i) t->cursor[i] = static_cast<BYTE>(v >> (8 * i));
    t->cursor += t->bytesPerPixel;
}

// Indexed by target kind, so the order must follow the GAF004_TARGET_ values 0 to 7.
constexpr Gaf004PixelWriter kPixelWriters[8] = {
    WriteRgba32, WriteRgb32, WriteRgb24, WriteMask16, WriteRgb16, WriteLuma8, WriteAlpha8, WriteMasked,
};

void PrepareMaskShifts(const DWORD (&masks)[4], DWORD bytesPerPixel, BYTE* right, BYTE* left) {
    for (int c = 0; c < 4; ++c) GetMaskShiftWidth(masks[c], bytesPerPixel, &right[c], &left[c]);
}

}  // namespace

PixelRowConverter GetGrayRowConverter(DWORD index) { return Pick(kConverters<GraySource>, index); }
PixelRowConverter GetGrayAlphaRowConverter(DWORD index) { return Pick(kConverters<GrayAlphaSource>, index); }
PixelRowConverter GetRgbRowConverter(DWORD index) { return Pick(kConverters<RgbSource>, index); }
PixelRowConverter GetRgbaRowConverter(DWORD index) { return Pick(kConverters<RgbaSource>, index); }
PixelRowConverter GetIndexedRowConverter(DWORD index) { return Pick(kIndexedConverters, index); }
PixelRowConverter GetPaletteConverter(DWORD index) { return Pick(kPaletteConverters, index); }

// Scans only the bits inside the pixel and takes the span from lowest to highest set bit as the
// width, so a gap in the mask counts as part of it. Mask 0x07E0 in 2 bytes has high 10 and low 5:
// width 6, right shift 2, left shift 5. bytesPerPixel must be 1-4, or the bit shifts would leave
// the 32-bit range.
void GetMaskShiftWidth(DWORD mask, DWORD bytesPerPixel, BYTE* rightShift, BYTE* leftShift) {
    const int bits = static_cast<int>(8 * bytesPerPixel);
    int high = 0;
    for (int b = bits - 1; b >= 1; --b) {
        if (mask & (DWORD{1} << b)) {
            high = b;
            break;
        }
    }
    // Each scan skips the bit that its starting value already stands for. Mask 0x8000 in 2 bytes
    // therefore ends with low 15 and width 1, while an empty mask leaves high 0 and low 15, a
    // width of -14 that falls to the zero shifts.
    int low = bits - 1;
    for (int b = 0; b <= bits - 2; ++b) {
        if (mask & (DWORD{1} << b)) {
            low = b;
            break;
        }
    }
    const int width = high - low + 1;
    if (width >= 1 && width <= 8) {
        *rightShift = static_cast<BYTE>(8 - width);
        *leftShift = static_cast<BYTE>(low);
    } else {
        *rightShift = 0;
        *leftShift = 0;
    }
}

// The size tag is tested before other fields are relied on. The pixel pointer, pitch and pixel
// size are checked for every kind, so even a DECODE_TARGET_NONE record must carry valid ones.
DWORD PrepareDecodeTarget(SDecodeTarget* t, bool pixelKindsOnly) {
    if (t->size != DECODE_TARGET_SIZE) return GR_WRONG_SIZE;
    if (!t->pixels || t->pitch == 0) return GR_INVALID;
    if (t->bytesPerPixel < 1 || t->bytesPerPixel > 4) return GR_INVALID;
    switch (t->kind) {
    case DECODE_TARGET_PALETTE:
        if (pixelKindsOnly) return GR_INVALID;
        [[fallthrough]];
    case DECODE_TARGET_PIXELS: {
        const DWORD masks[4] = {t->redMask, t->greenMask, t->blueMask, t->alphaMask};
        PrepareMaskShifts(masks, t->bytesPerPixel, t->rightShift, t->leftShift);
        // Bits that no mask claims are read back and preserved by Packer. Masks 0x00FF0000, 0xFF00
        // and 0xFF leave 0xFF000000 kept.
        t->keptBits = ~(t->redMask | t->greenMask | t->blueMask | t->alphaMask);
        t->converterIndex = t->kind == DECODE_TARGET_PIXELS ? t->bytesPerPixel : 0;
        return GR_OK;
    }
    case DECODE_TARGET_TWO_CHANNEL:
        if (pixelKindsOnly) return GR_INVALID;
        t->converterIndex = 0;
        return GR_OK;
    case DECODE_TARGET_RAW_INDEX:
        if (pixelKindsOnly || t->bytesPerPixel != 1) return GR_INVALID;
        t->converterIndex = 5;
        return GR_OK;
    case DECODE_TARGET_NONE:
        t->converterIndex = 0;
        return GR_OK;
    default:
        return GR_INVALID;
    }
}

// The clamp to 256 comes before the copy, so a larger count cannot run past the 768-byte array.
void PadPalette(const BYTE* triplets, DWORD count, BYTE (&padded)[256 * 3]) {
    if (count > 256) count = 256;
    // Must return before the fill below, where count - 1 would wrap round for a count of 0.
    if (count == 0 || !triplets) {
        std::memset(padded, 0, sizeof padded);
        return;
    }
    std::memcpy(padded, triplets, 3 * std::size_t{count});
    // With 16 triplets, entries 16-255 repeat entry 15, which is bytes 45-47 of the source.
    for (DWORD i = count; i < 256; ++i) std::memcpy(padded + 3 * i, triplets + 3 * (count - 1), 3);
}

// The cursor is not set here; it must point at a pixel before a writer runs.
DWORD PrepareGaf004Target(SGaf004Target* t) {
    if (t->size != GAF004_TARGET_SIZE) return GR_WRONG_SIZE;
    const DWORD fields[4] = {t->red, t->green, t->blue, t->alpha};
    switch (t->kind) {
    case GAF004_TARGET_RGBA32:
    case GAF004_TARGET_RGB32:
        // All four offsets are tested for both kinds, so an RGB32 caller must also keep `alpha`
        // within 0-3 although its writer does not use it.
        for (DWORD f : fields)
            if (f > 3) return GR_INVALID;
        return GR_OK;
    case GAF004_TARGET_RGB24:
        for (int c = 0; c < 3; ++c)
            if (fields[c] > 2) return GR_INVALID;
        return GR_OK;
    case GAF004_TARGET_MASK16:
    case GAF004_TARGET_RGB16:
        // The pixel size is fixed at 2 for these kinds, so the caller's bytesPerPixel is ignored.
        PrepareMaskShifts(fields, 2, t->rightShift, t->leftShift);
        return GR_OK;
    case GAF004_TARGET_LUMA8:
    case GAF004_TARGET_ALPHA8:
        return GR_OK;
    case GAF004_TARGET_MASKED:
        if (t->bytesPerPixel < 1 || t->bytesPerPixel > 4) return GR_INVALID;
        PrepareMaskShifts(fields, t->bytesPerPixel, t->rightShift, t->leftShift);
        return GR_OK;
    // These kinds are told apart from unknown ones by their own result code; kPixelWriters has no
    // entry for them.
    case 8:
    case 9:
    case 10:
        return GR_NOT_IMPLEMENTED;
    default:
        return GR_INVALID;
    }
}

// Returns null for kinds that preparation refuses, so call it after PrepareGaf004Target has
// succeeded.
Gaf004PixelWriter GetGaf004PixelWriter(DWORD kind) { return kind < 8 ? kPixelWriters[kind] : nullptr; }
