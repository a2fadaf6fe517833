/*
 * Tests the conversion of decoded rows into pixel formats described by the caller, and the writers
 * that put out one pixel at a time. A helper fills a descriptor, a Prepare function checks it and
 * stores derived values such as the converter index and the kept bits, and a function picked from
 * a table by index or kind then does the writing. The buffers converted into belong to the tests
 * and start out with a known byte, so a write outside the intended pixels shows up as a changed
 * byte. Further tests cover refused descriptors, palette padding, mask shifts and interface
 * versions.
 */
#include "Lib/user/gaf004/PixelRowConverter.h"

#include "Lib/user/gaf004/Gaf004Result.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The masks apply to the pixel taken as a little-endian number of bpp bytes. With blue at 0xff,
// blue is the first byte in memory, so red 1, green 2, blue 3 is stored as 3, 2, 1. A mask of 0
// means the format has no such channel and the source value for it is dropped.
struct Format {
    const char* name;
    DWORD bpp;
    DWORD r, g, b, a;
};

constexpr Format kA8R8G8B8{"A8R8G8B8", 4, 0xff0000, 0xff00, 0xff, 0xff000000};
constexpr Format kX8R8G8B8{"X8R8G8B8", 4, 0xff0000, 0xff00, 0xff, 0};
constexpr Format kR8G8B8{"R8G8B8", 3, 0xff0000, 0xff00, 0xff, 0};
constexpr Format kR5G6B5{"R5G6B5", 2, 0xf800, 0x7e0, 0x1f, 0};
constexpr Format kX1R5G5B5{"X1R5G5B5", 2, 0x7c00, 0x3e0, 0x1f, 0};
constexpr Format kA4R4G4B4{"A4R4G4B4", 2, 0xf00, 0xf0, 0xf, 0xf000};
// The single byte is described by the red mask, which is why an RGB source stores its red here and
// not a luma value.
constexpr Format kL8{"L8", 1, 0xff, 0, 0, 0};
// With no colour masks, the lower three bytes of a pixel belong to no channel and must survive a
// conversion.
constexpr Format kAlphaOnly{"alpha-only", 4, 0, 0, 0, 0xff000000};
// Bits 0-1, 8-9, 16-17 and the top byte lie outside the masks, so the kept bits are scattered
// through the pixel instead of forming one block.
constexpr Format kSixBit32{"6-bit channels in 4 bytes", 4, 0xfc0000, 0xfc00, 0xfc, 0};

// The zeroed descriptor leaves the converter index, kept bits and shifts at 0; PrepareDecodeTarget
// has to run before a pixel conversion can rely on them. A channel of -1 means no selector: red,
// green, blue and alpha each come from their own source value.
SDecodeTarget MakeTarget(const Format& f, BYTE* pixels, DWORD pitch, DWORD kind = DECODE_TARGET_PIXELS,
                         LONG channel = -1) {
    SDecodeTarget t{};
    t.size = DECODE_TARGET_SIZE;
    t.pixels = pixels;
    t.pitch = pitch;
    t.kind = kind;
    t.bytesPerPixel = f.bpp;
    t.redMask = f.r;
    t.greenMask = f.g;
    t.blueMask = f.b;
    t.alphaMask = f.a;
    t.channel = channel;
    return t;
}

enum class Source { Gray, GrayAlpha, Rgb, Rgba, Indexed };

// Picks the row function for a source layout. The index is passed on unchecked: the tests use 1 to
// 4 (bytes per pixel) as well as the special entries 0 and 5.
PixelRowConverter Converter(Source s, DWORD index) {
    switch (s) {
    case Source::Gray: return GetGrayRowConverter(index);
    case Source::GrayAlpha: return GetGrayAlphaRowConverter(index);
    case Source::Rgb: return GetRgbRowConverter(index);
    case Source::Rgba: return GetRgbaRowConverter(index);
    case Source::Indexed: return GetIndexedRowConverter(index);
    }
    return nullptr;
}

// Palette of the indexed cases: entry i = (10 + i, 20 + i, 30 + i).
std::vector<BYTE> TestPalette() {
    std::vector<BYTE> p(256 * 3);
    for (int i = 0; i < 256; ++i) {
        // The cast wraps values past 255, for example blue from entry 226 on (30 + 226 = 256
        // becomes 0). The cases use entries 0 and 5, far below that.
        p[3 * i] = static_cast<BYTE>(10 + i);
        p[3 * i + 1] = static_cast<BYTE>(20 + i);
        p[3 * i + 2] = static_cast<BYTE>(30 + i);
    }
    return p;
}

struct ConvertCase {
    const char* what;
    Source source;
    std::vector<BYTE> row;  // two source pixels
    Format format;
    // A selector of 0 or more sends one source value to the target's red, green, blue and alpha
    // alike. It is taken modulo the source's channel count: 4 % 3 = 1 is green for RGB, 6 % 4 = 2
    // is blue for RGBA, and 5 % 3 = 2 is blue of a palette entry.
    LONG channel;
    // A nonzero fill tells kept bits from cleared ones; with 0 both would look the same.
    BYTE fill;                   // destination bytes before conversion
    std::vector<BYTE> expected;  // the two destination pixels after it
};

// Expected bytes are in memory order. For A4R4G4B4 the source 0x10, 0x20, 0x30, 0xF0 keeps its
// high nibbles 1, 2, 3, F, giving 0xF123, stored as 0x23, 0xF1. For X1R5G5B5 full red is 0x7C00,
// and the fill's top bit 0x8000 stays, giving 0xFC00. Sources without alpha count as opaque, so an
// alpha mask receives 255.
const ConvertCase kConvertCases[] = {
    {"rgb into X8R8G8B8 keeps the top byte", Source::Rgb, {1, 2, 3, 4, 5, 6}, kX8R8G8B8, -1, 0xAA,
     {3, 2, 1, 0xAA, 6, 5, 4, 0xAA}},
    {"rgb into A8R8G8B8 gets alpha 255", Source::Rgb, {1, 2, 3, 4, 5, 6}, kA8R8G8B8, -1, 0xAA,
     {3, 2, 1, 255, 6, 5, 4, 255}},
    {"rgba into A8R8G8B8", Source::Rgba, {1, 2, 3, 4, 5, 6, 7, 8}, kA8R8G8B8, -1, 0, {3, 2, 1, 4, 7, 6, 5, 8}},
    {"gray into A8R8G8B8", Source::Gray, {9, 200}, kA8R8G8B8, -1, 0, {9, 9, 9, 255, 200, 200, 200, 255}},
    {"gray-alpha into A8R8G8B8", Source::GrayAlpha, {9, 7, 200, 100}, kA8R8G8B8, -1, 0,
     {9, 9, 9, 7, 200, 200, 200, 100}},
    {"rgb into R8G8B8", Source::Rgb, {1, 2, 3, 4, 5, 6}, kR8G8B8, -1, 0, {3, 2, 1, 6, 5, 4}},
    // (0xF8 >> 3) << 11 | (0xFC >> 2) << 5 | (0x08 >> 3) = 0xFFE1; (0x10>>3)<<11 | (0x20>>2)<<5 | 0x1F = 0x111F
    {"rgb into R5G6B5", Source::Rgb, {0xF8, 0xFC, 0x08, 0x10, 0x20, 0xFF}, kR5G6B5, -1, 0, {0xE1, 0xFF, 0x1F, 0x11}},
    {"rgb into X1R5G5B5 keeps the top bit", Source::Rgb, {0xFF, 0, 0, 0, 0, 0xFF}, kX1R5G5B5, -1, 0x80,
     {0x00, 0xFC, 0x1F, 0x80}},
    {"rgba into A4R4G4B4", Source::Rgba, {0x10, 0x20, 0x30, 0xF0, 0xFF, 0, 0xFF, 0}, kA4R4G4B4, -1, 0,
     {0x23, 0xF1, 0x0F, 0x0F}},
    // Kept bits 0xFF030303: old 0xAAAAAAAA keeps 0xAA020202.
    {"rgb into 6-bit channels keeps the bits between them", Source::Rgb, {0xFC, 0x80, 0x04, 4, 5, 6}, kSixBit32, -1,
     0xAA, {0x06, 0x82, 0xFE, 0xAA, 0x06, 0x06, 0x06, 0xAA}},
    {"gray into L8", Source::Gray, {9, 200}, kL8, -1, 0, {9, 200}},
    {"rgb into L8 takes red", Source::Rgb, {1, 2, 3, 4, 5, 6}, kL8, -1, 0, {1, 4}},
    {"indexed into A8R8G8B8 ignores transparency", Source::Indexed, {0, 5}, kA8R8G8B8, -1, 0,
     {30, 20, 10, 255, 35, 25, 15, 255}},
    {"gray selector 0 into alpha only", Source::Gray, {9, 200}, kAlphaOnly, 0, 0x55,
     {0x55, 0x55, 0x55, 9, 0x55, 0x55, 0x55, 200}},
    {"gray ignores the selector's value", Source::Gray, {9, 200}, kAlphaOnly, 2, 0x55,
     {0x55, 0x55, 0x55, 9, 0x55, 0x55, 0x55, 200}},
    {"gray-alpha selector 1 feeds alpha", Source::GrayAlpha, {9, 7, 200, 100}, kA8R8G8B8, 1, 0,
     {7, 7, 7, 7, 100, 100, 100, 100}},
    {"gray-alpha selector 2 wraps to gray", Source::GrayAlpha, {9, 7, 200, 100}, kA8R8G8B8, 2, 0,
     {9, 9, 9, 9, 200, 200, 200, 200}},
    {"rgb selector 4 picks green", Source::Rgb, {1, 2, 3, 4, 5, 6}, kX8R8G8B8, 4, 0xAA,
     {2, 2, 2, 0xAA, 5, 5, 5, 0xAA}},
    {"rgba selector 3 picks alpha", Source::Rgba, {1, 2, 3, 4, 5, 6, 7, 8}, kA8R8G8B8, 3, 0, {4, 4, 4, 4, 8, 8, 8, 8}},
    {"rgba selector 6 picks blue", Source::Rgba, {1, 2, 3, 4, 5, 6, 7, 8}, kAlphaOnly, 6, 0x11,
     {0x11, 0x11, 0x11, 3, 0x11, 0x11, 0x11, 7}},
    {"indexed selector 5 picks the entry's blue", Source::Indexed, {0, 5}, kL8, 5, 0, {30, 35}},
};

TEST(PixelRowConverter, ConvertsEverySourceLayoutIntoTargetFormats) {
    const std::vector<BYTE> palette = TestPalette();
    for (const ConvertCase& c : kConvertCases) {
        SCOPED_TRACE(c.what);
        // Two rows; only row 1 is converted, row 0 must stay as it was.
        const DWORD pitch = 2 * c.format.bpp + 3;
        // The pitch is three bytes longer than the pixels, so row 1 starts at an odd offset: with
        // 4 bytes per pixel the pitch is 11 and row 1 begins at byte 11.
        std::vector<BYTE> mem(2 * pitch, c.fill);
        SDecodeTarget t = MakeTarget(c.format, mem.data(), pitch, DECODE_TARGET_PIXELS, c.channel);
        ASSERT_EQ(PrepareDecodeTarget(&t, false), GR_OK);
        // For a pixel target the table index is simply the number of bytes per pixel.
        ASSERT_EQ(t.converterIndex, c.format.bpp);
        PixelRowConverter conv = Converter(c.source, t.converterIndex);
        // The arguments after the source row are the target row, 1, and the width in pixels, 2.
        // The palette goes to every layout because the converters share one signature.
        EXPECT_EQ(conv(&t, c.row.data(), 1, 2, palette.data()), GR_OK);
        const std::vector<BYTE> row0(mem.begin(), mem.begin() + pitch);
        const std::vector<BYTE> got(mem.begin() + pitch, mem.begin() + pitch + 2 * c.format.bpp);
        EXPECT_EQ(row0, std::vector<BYTE>(pitch, c.fill));
        EXPECT_EQ(got, c.expected);
        // The three padding bytes after the pixels must still hold the fill, which catches a
        // converter that writes too wide, such as four bytes for a 3-byte pixel.
        for (DWORD i = 2 * c.format.bpp; i < pitch; ++i) EXPECT_EQ(mem[pitch + i], c.fill) << "past the row";
    }
}

// Calls entries 0 and 5 directly, without preparing the target. Entry 0 accepts the row and writes
// nothing. Entry 5 copies raw palette indexes, which makes sense for an indexed source; the other
// layouts refuse it and leave the memory alone.
TEST(PixelRowConverter, TableEntriesOutsideThePixelConverters) {
    const std::vector<BYTE> palette = TestPalette();
    const BYTE row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (Source s : {Source::Gray, Source::GrayAlpha, Source::Rgb, Source::Rgba, Source::Indexed}) {
        std::vector<BYTE> mem(16, 0xEE);
        SDecodeTarget t = MakeTarget(kL8, mem.data(), 8);
        EXPECT_EQ(Converter(s, 0)(&t, row, 1, 2, palette.data()), GR_OK);
        EXPECT_EQ(mem, std::vector<BYTE>(16, 0xEE)) << "entry 0 writes nothing";
        const DWORD r5 = Converter(s, 5)(&t, row, 1, 2, palette.data());
        if (s == Source::Indexed) {
            EXPECT_EQ(r5, GR_OK);
            // Row 1 starts at byte 8 because the pitch is 8. The indexes 1 and 2 arrive as they
            // are, without a palette lookup, and the copy ends after two pixels.
            EXPECT_EQ(mem[8], 1);
            EXPECT_EQ(mem[9], 2);
            EXPECT_EQ(mem[10], 0xEE);
        } else {
            EXPECT_EQ(r5, GR_UNSUPPORTED_TARGET);
            EXPECT_EQ(mem, std::vector<BYTE>(16, 0xEE));
        }
    }
}

// A palette target receives the colour table instead of picture rows. The palette converter is
// chosen by bytes per pixel, while converterIndex stays 0, the row entry that writes nothing.
TEST(PixelRowConverter, PaletteConverterWritesEntriesFromTheFirstSlot) {
    const BYTE triplets[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Room for three entries plus one spare, whose four zero bytes must survive.
    std::vector<BYTE> mem(3 * 4 + 4, 0);
    SDecodeTarget t = MakeTarget(kA8R8G8B8, mem.data(), 4, DECODE_TARGET_PALETTE);
    ASSERT_EQ(PrepareDecodeTarget(&t, false), GR_OK);
    EXPECT_EQ(t.converterIndex, 0u);
    // The 3 is the number of entries. If the row number 7 counted, the write would start at 7 * 4
    // = 28, beyond the 16-byte buffer.
    EXPECT_EQ(GetPaletteConverter(4)(&t, triplets, 7, 3, nullptr), GR_OK);  // y is ignored
    const std::vector<BYTE> expect = {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 0, 0, 0, 0};
    EXPECT_EQ(mem, expect);
    // Entries 0 and 5 report success but must leave the earlier output as it is.
    EXPECT_EQ(GetPaletteConverter(0)(&t, triplets, 0, 3, nullptr), GR_OK);
    EXPECT_EQ(GetPaletteConverter(5)(&t, triplets, 0, 3, nullptr), GR_OK);
    EXPECT_EQ(mem, expect);
}

// PadPalette fills all 256 entries by repeating the last given one, so an index byte of any value
// can be looked up without a range check. With two entries given, entry 2 and entry 255 both equal
// entry 1, which is 4, 5, 6.
TEST(PixelRowConverter, PaddedPaletteClampsIndexesBeyondItsEnd) {
    const BYTE triplets[] = {1, 2, 3, 4, 5, 6};
    BYTE padded[256 * 3];
    PadPalette(triplets, 2, padded);
    EXPECT_EQ(padded[3], 4);
    EXPECT_EQ(padded[3 * 2], 4);
    EXPECT_EQ(padded[3 * 255 + 2], 6);
    // An empty palette gives zeros. The buffer still holds the earlier padding, so this also shows
    // that old entries are overwritten.
    PadPalette(nullptr, 0, padded);
    EXPECT_EQ(padded[3 * 100], 0);
}

// The right shift is 8 minus the number of mask bits and the left shift is the position of the
// lowest one: 0x7e0 has six bits starting at bit 5, giving 2 and 5. A mask wider than eight bits
// gets no right shift. A mask lying wholly above the pixel's bytes, like 0xff000000 with 2 bytes,
// counts as empty and gives 0 and 0.
TEST(PixelRowConverter, MaskShiftWidths) {
    struct {
        DWORD mask, bpp;
        BYTE right, left;
    } const cases[] = {
        {0xff0000, 4, 0, 16}, {0x1f, 2, 3, 0},        {0x7e0, 2, 2, 5},   {0, 4, 0, 0},
        {0xff000000, 4, 0, 24}, {0xf000, 2, 4, 12},   {0x8000, 2, 7, 15}, {0x1, 1, 7, 0},
        {0xfff, 2, 0, 0},      {0xff000000, 2, 0, 0}, {0x7c00, 2, 3, 10}, {0xff, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at 99 proves that both outputs are written even where the expected shift is 0.
        BYTE r = 99, l = 99;
        GetMaskShiftWidth(c.mask, c.bpp, &r, &l);
        EXPECT_EQ(r, c.right) << std::hex << c.mask << " bpp " << c.bpp;
        EXPECT_EQ(l, c.left) << std::hex << c.mask << " bpp " << c.bpp;
    }
}

// Runs each descriptor once for PNG and once for JPEG. Both accept kinds 7 and 11; kinds 8, 9 and
// 10 pass for PNG alone, and kind 10 also needs exactly one byte per pixel. The index column
// matters only where the result is GR_OK.
TEST(PixelRowConverter, PreparationRefusesInvalidTargets) {
    BYTE mem[16];
    struct Case {
        const char* what;
        DWORD size, bpp, kind, pitch;
        bool nullPixels;
        DWORD forPng, forJpeg, index;
    } const cases[] = {
        {"size 56", 56, 4, 7, 4, false, GR_WRONG_SIZE, GR_WRONG_SIZE, 0},
        {"bytes per pixel 5", 60, 5, 7, 4, false, GR_INVALID, GR_INVALID, 0},
        {"bytes per pixel 0", 60, 0, 7, 4, false, GR_INVALID, GR_INVALID, 0},
        {"null pixels", 60, 4, 7, 4, true, GR_INVALID, GR_INVALID, 0},
        {"pitch 0", 60, 4, 7, 0, false, GR_INVALID, GR_INVALID, 0},
        {"kind 6", 60, 4, 6, 4, false, GR_INVALID, GR_INVALID, 0},
        {"kind 12", 60, 4, 12, 4, false, GR_INVALID, GR_INVALID, 0},
        {"pixels", 60, 2, 7, 4, false, GR_OK, GR_OK, 2},
        {"palette", 60, 4, 8, 4, false, GR_OK, GR_INVALID, 0},
        {"two-channel", 60, 4, 9, 4, false, GR_OK, GR_INVALID, 0},
        {"raw index", 60, 1, 10, 4, false, GR_OK, GR_INVALID, 5},
        {"raw index of 2 bytes", 60, 2, 10, 4, false, GR_INVALID, GR_INVALID, 0},
        {"none", 60, 3, 11, 4, false, GR_OK, GR_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool jpeg : {false, true}) {
            SDecodeTarget t = MakeTarget(kA8R8G8B8, c.nullPixels ? nullptr : mem, c.pitch, c.kind);
            t.size = c.size;
            t.bytesPerPixel = c.bpp;
            // A junk start value shows that an expected index of 0 was really stored.
            t.converterIndex = 77;
            const DWORD r = PrepareDecodeTarget(&t, jpeg);
            EXPECT_EQ(r, jpeg ? c.forJpeg : c.forPng);
            if (r == GR_OK) {
                EXPECT_EQ(t.converterIndex, c.index);
            }
        }
    }
}

TEST(PixelRowConverter, PreparedKeptBitsAreTheComplementOfTheMasks) {
    BYTE mem[4];
    SDecodeTarget t = MakeTarget(kX1R5G5B5, mem, 2);
    ASSERT_EQ(PrepareDecodeTarget(&t, false), GR_OK);
    // The three masks join to 0x7FFF. The complement is taken over 32 bits although the pixel has
    // 16, hence the set upper half.
    EXPECT_EQ(t.keptBits, 0xFFFF8000u);
    // Slot 0 is red: five bits need a right shift of 8 - 5 = 3, and the lowest bit of 0x7c00 is
    // bit 10.
    EXPECT_EQ(t.rightShift[0], 3);
    EXPECT_EQ(t.leftShift[0], 10);
}

// The four channel arguments change meaning with the kind: byte offsets within the pixel for kinds
// 0 to 2, bit masks for kinds 3, 4 and 7. Kinds 5 and 6 are tested with zeros there.
SGaf004Target MakeGafTarget(DWORD kind, DWORD r, DWORD g, DWORD b, DWORD a, DWORD bpp, BYTE* pixels) {
    SGaf004Target t{};
    t.size = GAF004_TARGET_SIZE;
    t.kind = kind;
    t.pitch = 8;
    t.red = r;
    t.green = g;
    t.blue = b;
    t.alpha = a;
    t.bytesPerPixel = bpp;
    t.pixels = pixels;
    return t;
}

TEST(Gaf004PixelWriter, WritesOnePixelPerKind) {
    // Red 0x10, green 0x80, blue 0xF0 and alpha 0x40 all differ, so a swapped channel cannot go
    // unnoticed.
    const SDecodePixel px{2, 2, 0, 0, 0x10, 0x80, 0xF0, 0x40};
    struct Case {
        const char* what;
        SGaf004Target t;
        std::vector<BYTE> expected;  // the pixel's bytes, then one byte past it
    };
    // Stands in for the pixel pointer while the table is built; the loop puts the real buffer in
    // its place.
    BYTE dummy = 0;
    // For kind 3 the high nibbles 1, 8, F and alpha 4 form 0x418F, stored as 0x8F, 0x41. Kind 1
    // steps over its fourth byte without writing it. The luma weights add up to 65536, so white
    // stays 255; here the sum is 7030832, and shifting by 16 gives 107.
    const Case cases[] = {
        {"offsets rgba", MakeGafTarget(0, 2, 1, 0, 3, 0, &dummy), {0xF0, 0x80, 0x10, 0x40, 0xCC}},
        {"offsets rgb 4-byte", MakeGafTarget(1, 0, 1, 2, 3, 0, &dummy), {0x10, 0x80, 0xF0, 0xCC, 0xCC}},
        {"offsets rgb 3-byte", MakeGafTarget(2, 2, 1, 0, 9, 0, &dummy), {0xF0, 0x80, 0x10, 0xCC}},
        {"masks 16 with alpha", MakeGafTarget(3, 0xf00, 0xf0, 0xf, 0xf000, 0, &dummy), {0x8F, 0x41, 0xCC}},
        {"masks 16 without alpha", MakeGafTarget(4, 0xf800, 0x7e0, 0x1f, 0, 0, &dummy), {0x1E, 0x14, 0xCC}},
        {"luma", MakeGafTarget(5, 0, 0, 0, 0, 0, &dummy),
         {static_cast<BYTE>((19595u * 0x10 + 38469u * 0x80 + 7472u * 0xF0) >> 16), 0xCC}},
        {"alpha", MakeGafTarget(6, 0, 0, 0, 0, 0, &dummy), {0x40, 0xCC}},
        {"masked 3-byte", MakeGafTarget(7, 0xff0000, 0xff00, 0xff, 0, 3, &dummy), {0xF0, 0x80, 0x10, 0xCC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> mem(8, 0xCC);
        SGaf004Target t = c.t;
        t.pixels = mem.data();
        ASSERT_EQ(PrepareGaf004Target(&t), GR_OK);
        // The writer stores at the cursor and moves it on, so the cursor has to be placed on the
        // first pixel before the first call.
        t.cursor = t.pixels;
        GetGaf004PixelWriter(t.kind)(&px, &t);
        // The cursor must advance by the pixel size, which is one less than the expected bytes
        // because the last of them is the guard.
        EXPECT_EQ(t.cursor - t.pixels, static_cast<std::ptrdiff_t>(c.expected.size() - 1));
        EXPECT_EQ(std::vector<BYTE>(mem.begin(), mem.begin() + c.expected.size()), c.expected);
    }
}

// Offsets must lie inside the pixel: below 4 for kinds 0 and 1, below 3 for kind 2. Kind 1 checks
// its alpha offset although it writes no alpha, whereas kind 2 accepts even 9, as the writer test
// shows. Kinds 8 and 10 are recognised but not implemented, while 11 is invalid.
TEST(Gaf004PixelWriter, PreparationRefusesInvalidTargets) {
    BYTE mem[4];
    struct Case {
        const char* what;
        SGaf004Target t;
        DWORD expected;
    } cases[] = {
        {"size 48", MakeGafTarget(0, 0, 1, 2, 3, 0, mem), GR_WRONG_SIZE},
        {"kind 0 offset 4", MakeGafTarget(0, 0, 1, 2, 4, 0, mem), GR_INVALID},
        {"kind 1 unused alpha offset 4", MakeGafTarget(1, 0, 1, 2, 4, 0, mem), GR_INVALID},
        {"kind 2 offset 3", MakeGafTarget(2, 0, 1, 3, 0, 0, mem), GR_INVALID},
        {"kind 7 bytes per pixel 0", MakeGafTarget(7, 0xff, 0, 0, 0, 0, mem), GR_INVALID},
        {"kind 7 bytes per pixel 5", MakeGafTarget(7, 0xff, 0, 0, 0, 5, mem), GR_INVALID},
        {"kind 8", MakeGafTarget(8, 0, 0, 0, 0, 0, mem), GR_NOT_IMPLEMENTED},
        {"kind 10", MakeGafTarget(10, 0, 0, 0, 0, 0, mem), GR_NOT_IMPLEMENTED},
        {"kind 11", MakeGafTarget(11, 0, 0, 0, 0, 0, mem), GR_INVALID},
    };
    // MakeGafTarget sets the right size, so the first row gets its wrong one here. That row has to
    // stay first in the table.
    cases[0].t.size = 48;
    for (Case& c : cases) EXPECT_EQ(PrepareGaf004Target(&c.t), c.expected) << c.what;
}

// The low byte is free, so 0xb0001 and 0xb00ff both pass. A difference in the next byte gives
// GR_VERSION_MINOR, and one in the upper 16 bits gives GR_VERSION_FAMILY.
TEST(Gaf004InterfaceVersion, AcceptsOnlyTheLibraryFamily) {
    EXPECT_EQ(CheckGaf004InterfaceVersion(0xb0001), GR_OK);
    EXPECT_EQ(CheckGaf004InterfaceVersion(0xb00ff), GR_OK);
    EXPECT_EQ(CheckGaf004InterfaceVersion(0xc0001), GR_VERSION_FAMILY);
    EXPECT_EQ(CheckGaf004InterfaceVersion(0xb0101), GR_VERSION_MINOR);
}

}  // namespace
