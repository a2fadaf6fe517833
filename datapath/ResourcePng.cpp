/*
 * Draws two small pictures pixel by pixel and wraps them as PNG files in memory. BootPicturePng
 * and IconPng each fill a pixel buffer and pass it to EncodePng, which adds the row filter bytes,
 * has Zlib wrap the data without compressing it, and writes the parts out through Chunk. The
 * results sit in function-local statics, so each picture is built on the first call and later
 * calls return the same vector.
 */
#include "datapath/ResourcePng.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tqdatapath {
namespace {

// Inverting on entry and exit lets a previous result be passed as crc to continue over further
// bytes. The table holds the remainder of each byte value for the reflected polynomial and is
// built once.
uint32_t Crc32(const unsigned char* p, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG stores integers with the high byte first: 160 becomes 00 00 00 A0.
void PutBe32(std::vector<unsigned char>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

void Chunk(std::vector<unsigned char>& out, std::string_view type, const std::vector<unsigned char>& data) {
    PutBe32(out, static_cast<uint32_t>(data.size()));
    // Marks the start of the type, because the checksum covers type and data but not the length
    // field, and the length counts the data alone.
    size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, Crc32(out.data() + start, out.size() - start));
}

// zlib stream of stored (uncompressed) deflate blocks.
std::vector<unsigned char> Zlib(const std::vector<unsigned char>& raw) {
    std::vector<unsigned char> z = {0x78, 0x01};
    size_t pos = 0;
    // Runs at least once, so empty input still yields the final block a deflate stream needs.
    do {
        // The block length field has 16 bits. The boot picture has 272 rows of 481 bytes, 130832
        // in all, and so takes two blocks of 65535 and 65297.
        size_t n = std::min<size_t>(raw.size() - pos, 65535);
        bool last = pos + n == raw.size();
        // A stored block's header fills a whole byte here: bit 0 marks the last block and the type
        // bits are zero.
        z.push_back(last ? 1 : 0);
        // Length and its complement go low byte first, unlike the big-endian checksum at the end.
        z.push_back(static_cast<unsigned char>(n));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n));
        z.push_back(static_cast<unsigned char>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The sums are reduced once per 5552 bytes, the most that cannot overflow 32 bits.
    uint32_t a = 1, b = 0;
    for (size_t at = 0; at < raw.size();) {
        const size_t end = std::min(raw.size(), at + 5552);
        for (; at < end; ++at) {
            a += raw[at];
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    // Adler-32 of the uncompressed bytes, with b in the upper half.
    PutBe32(z, (b << 16) | a);
    return z;
}

}  // namespace

// Expects at least width * height * bpp bytes in pixels, rows from top to bottom without padding;
// the size is not checked.
std::vector<unsigned char> EncodePng(int width, int height, bool alpha, const std::vector<unsigned char>& pixels) {
    const size_t bpp = alpha ? 4 : 3, stride = static_cast<size_t>(width) * bpp;
    std::vector<unsigned char> raw;
    raw.reserve((stride + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        auto row = pixels.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(y));
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(stride));
    }
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    PutBe32(ihdr, static_cast<uint32_t>(width));
    PutBe32(ihdr, static_cast<uint32_t>(height));
    // Bit depth 8, colour type 6 for RGBA or 2 for RGB, then zero for compression, filter method
    // and no interlacing.
    ihdr.insert(ihdr.end(), {8, static_cast<unsigned char>(alpha ? 6 : 2), 0, 0, 0});
    Chunk(out, "IHDR", ihdr);
    Chunk(out, "IDAT", Zlib(raw));
    Chunk(out, "IEND", {});
    return out;
}

const std::vector<unsigned char>& BootPicturePng() {
    static const std::vector<unsigned char> png = [] {
        // Upright, to fill the dialog's picture column: a night sky with a moon over diagonal bands.
        constexpr int w = 160, h = 272;
        std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
                const int dx = x - 104, dy = y - 60;
                // The moon is a disc of radius 22 around (104, 60); its pixels skip the
                // background.
                if (dx * dx + dy * dy <= 22 * 22) {
                    p[0] = 250, p[1] = 236, p[2] = 180;
                    continue;
                }
                // Diagonals of equal x + y share a band 12 pixels wide: at y 156, x 0 gives 13 and
                // no band, x 12 gives 14 and a band.
                const bool band = y > 150 && ((x + y) / 12) % 2 == 0;
                // At the bottom right the sums peak at 107, 114 and 160, so the casts to a byte
                // lose nothing.
                p[0] = static_cast<unsigned char>(10 + y / 4 + (band ? 30 : 0));
                p[1] = static_cast<unsigned char>(20 + y / 6 + x / 8 + (band ? 30 : 0));
                p[2] = static_cast<unsigned char>(70 + y / 3);
            }
        return EncodePng(w, h, false, px);
    }();
    return png;
}

const std::vector<unsigned char>& IconPng() {
    static const std::vector<unsigned char> png = [] {
        constexpr int s = 32;
        std::vector<unsigned char> px(static_cast<size_t>(s) * s * 4);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                unsigned char* p = &px[(static_cast<size_t>(y) * s + x) * 4];
                // Doubled coordinates keep the centre, 15.5, in integers. The radius is 30 in
                // these units, 15 pixels: in row 15, x 0 gives 962 and is outside 900, x 1 gives
                // 842 and is inside.
                int dx = 2 * x - (s - 1), dy = 2 * y - (s - 1);
                bool inside = dx * dx + dy * dy <= (s - 2) * (s - 2);  // a round badge
                p[0] = static_cast<unsigned char>(200 - y * 3);
                p[1] = static_cast<unsigned char>(80 + x * 4);
                p[2] = 160;
                p[3] = inside ? 255 : 0;
            }
        return EncodePng(s, s, true, px);
    }();
    return png;
}

}  // namespace tqdatapath
