// Pixel conversion between the six formats, colour packing and the row fill kernels.
#include "Common/DirectGraphics/PixelCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Both pixels sit in the low bytes of a 32-bit value: a 16-bit format uses bits 0 to 15, and the
// upper half is not handed to the converter.
struct SConvertCase {
    D3DFORMAT from;
    std::uint32_t in;
    D3DFORMAT to;
    std::uint32_t out;
};

// Everything but the two 32-bit formats counts as 2 bytes, so the answer holds just for the six
// formats of the table.
int Bytes(D3DFORMAT f) { return (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8) ? 4 : 2; }

// Converts one pixel through byte buffers. The memcpy calls take the low bytes of the integer,
// which relies on a little-endian target: 0xF800 goes in as the bytes 00 F8.
std::uint32_t ConvertOne(D3DFORMAT from, std::uint32_t in, D3DFORMAT to) {
    std::uint8_t src[4] = {}, dst[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    std::memcpy(src, &in, Bytes(from));
    EXPECT_TRUE(GsConvertPixels(dst, 4, to, src, 4, from, 1, 1));
    std::uint32_t out = 0;
    std::memcpy(&out, dst, Bytes(to));
    // The destination starts as 0xEE bytes, so a conversion that stores four bytes for a 2-byte
    // format changes dst[2] and is caught here.
    if (Bytes(to) == 2) {
        EXPECT_EQ(dst[2], 0xEE) << "wrote past a 16-bit pixel";
    }
    return out;
}

TEST(GsConvertPixels, TableBetweenTheSixFormats) {
    // Worked reduction: 0x80FF8040 to R5G6B5 gives red 255 >> 3 = 31, green 128 >> 2 = 32 and blue
    // 64 >> 3 = 8, and 31 << 11 | 32 << 5 | 8 is 0xFC08.
    const SConvertCase cases[] = {
        // Expansion: value8 = v * 255 / max, alpha 255 where the source has none.
        {D3DFMT_R5G6B5, 0xF800, D3DFMT_A8R8G8B8, 0xFFFF0000u},
        {D3DFMT_R5G6B5, 0x07E0, D3DFMT_A8R8G8B8, 0xFF00FF00u},
        {D3DFMT_R5G6B5, 16u << 11, D3DFMT_A8R8G8B8, 0xFF830000u},  // 16 * 255 / 31 = 131
        {D3DFMT_X1R5G5B5, 0x7FFF, D3DFMT_A8R8G8B8, 0xFFFFFFFFu},
        {D3DFMT_X1R5G5B5, 0x0421, D3DFMT_A8R8G8B8, 0xFF080808u},
        {D3DFMT_X1R5G5B5, 0x8000, D3DFMT_A8R8G8B8, 0xFF000000u},  // the X bit is not alpha
        {D3DFMT_A4R4G4B4, 0x8F00, D3DFMT_A8R8G8B8, 0x88FF0000u},  // 8 * 255 / 15 = 136
        {D3DFMT_X4R4G4B4, 0xF0F0, D3DFMT_A8R8G8B8, 0xFF00FF00u},
        {D3DFMT_X8R8G8B8, 0x12345678u, D3DFMT_A8R8G8B8, 0xFF345678u},
        // Reduction: (value8 >> loss) << position.
        {D3DFMT_A8R8G8B8, 0x80FF8040u, D3DFMT_R5G6B5, 0xFC08},
        {D3DFMT_A8R8G8B8, 0x80FF8040u, D3DFMT_X8R8G8B8, 0x00FF8040u},  // X byte 0 whatever the alpha
        {D3DFMT_A8R8G8B8, 0x80FF8040u, D3DFMT_A4R4G4B4, 0x8F84},
        {D3DFMT_A8R8G8B8, 0x80FF8040u, D3DFMT_X4R4G4B4, 0x0F84},
        {D3DFMT_A8R8G8B8, 0x80FF8040u, D3DFMT_X1R5G5B5, 0x7E08},
        {D3DFMT_R5G6B5, 0xFFFF, D3DFMT_X1R5G5B5, 0x7FFF},
        {D3DFMT_X1R5G5B5, 0x7FFF, D3DFMT_R5G6B5, 0xFFFF},
        {D3DFMT_A4R4G4B4, 0x1234, D3DFMT_R5G6B5, 0x2188},  // 2->34->4, 3->51->12, 4->68->8
        {D3DFMT_R5G6B5, 0x0000, D3DFMT_A4R4G4B4, 0xF000},
        {D3DFMT_X4R4G4B4, 0x0ABC, D3DFMT_A4R4G4B4, 0xFABC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertOne(c.from, c.in, c.to), c.out) << std::hex << c.from << " 0x" << c.in << " -> " << c.to;
}

TEST(GsConvertPixels, SameFormatCopiesRowsByteForByteWithTheirOwnPitches) {
    // X8R8G8B8 keeps garbage in the X byte; pitches differ on both sides.
    std::vector<std::uint8_t> src(3 * 20), dst(3 * 12, 0xAB);
    // The 60 values are all different and none equals 0xAB, so a wrong row offset or a write into
    // the padding cannot pass by coincidence.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_TRUE(GsConvertPixels(dst.data(), 12, D3DFMT_X8R8G8B8, src.data(), 20, D3DFMT_X8R8G8B8, 2, 3));
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(std::memcmp(dst.data() + 12 * y, src.data() + 20 * y, 8), 0) << y;
        for (int i = 8; i < 12; ++i) EXPECT_EQ(dst[12 * y + i], 0xAB) << "padding written in row " << y;
    }
}

TEST(GsConvertPixels, ConvertsEveryPixelOfEveryRow) {
    // Source rows are packed at 6 bytes, while destination rows have room for a fourth pixel. That
    // pixel must stay 0, which shows that the width and not the pitch limits each row.
    const std::uint16_t src[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
    std::uint32_t dst[2][4] = {};
    ASSERT_TRUE(GsConvertPixels(dst, 16, D3DFMT_A8R8G8B8, src, 6, D3DFMT_R5G6B5, 3, 2));
    EXPECT_EQ(dst[0][0], 0xFFFF0000u);
    EXPECT_EQ(dst[0][1], 0xFF00FF00u);
    EXPECT_EQ(dst[0][2], 0xFF0000FFu);
    EXPECT_EQ(dst[1][0], 0xFFFFFFFFu);
    EXPECT_EQ(dst[1][1], 0xFF000000u);
    EXPECT_EQ(dst[1][2], 0xFF838183u);  // 16/31, 32/63, 16/31 of 255
    EXPECT_EQ(dst[0][3], 0u);
}

TEST(GsConvertPixels, UnknownFormatsFail) {
    std::uint32_t a = 0, b = 0;
    // The unsupported format is tried first as the destination and then as the source, since
    // either side alone must make the call fail.
    EXPECT_FALSE(GsConvertPixels(&a, 4, D3DFMT_A1R5G5B5, &b, 4, D3DFMT_A8R8G8B8, 1, 1));
    EXPECT_FALSE(GsConvertPixels(&a, 4, D3DFMT_A8R8G8B8, &b, 4, D3DFMT_R8G8B8, 1, 1));
}

TEST(PackColorForFormat, PacksArgbAndColorRef) {
    struct Case {
        D3DFORMAT format;
        D3DCOLOR argb;
        DWORD pixel;
    };
    const Case cases[] = {
        {D3DFMT_A4R4G4B4, 0xFF804020u, 0xF842},   {D3DFMT_X8R8G8B8, 0xFF804020u, 0x00804020u},
        {D3DFMT_A8R8G8B8, 0x12345678u, 0x12345678u}, {D3DFMT_R5G6B5, 0xFF804020u, 0x8204},
        {D3DFMT_X1R5G5B5, 0xFF804020u, 0x4104},   {D3DFMT_X4R4G4B4, 0xFF804020u, 0x0842},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackColorForFormat(c.format, c.argb), c.pixel) << c.format;
        // COLORREF keeps red in the low byte, so red and blue trade places: 0xFF804020 becomes
        // 0x00204080.
        const COLORREF ref = ((c.argb >> 16) & 0xFF) | (c.argb & 0xFF00) | ((c.argb & 0xFF) << 16);
        // Bit 8 is set above the real alpha to show that just the low eight bits count. With 0x1FF
        // used whole, A4R4G4B4 would get a stray bit above its 16.
        EXPECT_EQ(PackColorForFormatAlpha(c.format, ref, 0x100 | (c.argb >> 24)), c.pixel) << c.format;
    }
    EXPECT_EQ(PackColorForFormat(D3DFMT_A1R5G5B5, 0xFFFFFFFFu), 0u);
}

TEST(FillRows, WritesWidthPixelsOfEachRowOnly) {
    std::vector<std::uint8_t> buffer(4 * 16, 0);
    // The width counts pixels, not bytes: three 16-bit pixels starting at byte 2 cover bytes 2 to
    // 7 of rows 0 and 1.
    EXPECT_EQ(FillRows16(buffer.data() + 2, 16, 0xBEEF, 3, 2), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = y < 2 && x >= 2 && x < 8;
            // The low byte is stored first, so even positions hold 0xEF and odd ones 0xBE.
            const std::uint8_t expected = inside ? ((x & 1) ? 0xBE : 0xEF) : 0;
            EXPECT_EQ(buffer[16 * y + x], expected) << x << "," << y;
        }
    std::uint32_t words[2][2] = {};
    FillRows32(words, 8, 0x01020304u, 2, 2);
    EXPECT_EQ(words[1][1], 0x01020304u);
    std::uint8_t bytes[3] = {};
    FillRows8(bytes, 1, 0x55, 1, 3);
    EXPECT_EQ(bytes[2], 0x55);
    // A zero width or a negative height must write nothing, so the 0x55 from the earlier fill
    // survives.
    FillRows8(bytes, 1, 0x11, 0, 3);
    FillRows8(bytes, 1, 0x11, 3, -1);
    EXPECT_EQ(bytes[0], 0x55);
}

}  // namespace
