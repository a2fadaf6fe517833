/*
 * Converts rows of 8-bit samples into 32-bit pixels through a table of function pointers that
 * ActivePack picks once per process. The SSSE3 functions shuffle the bulk of a row in registers
 * and hand the last few pixels to their portable counterparts. The kernels keep no state and walk
 * both rows forward, so calls on separate rows are independent.
 */
#include "Platform/d3d9/PackKernels.h"

#include <immintrin.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tqd3d::kernels {

namespace {

// Goes through memcpy because a row may start at any address, where a direct 32-bit access could
// be misaligned.
inline std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Pixels are stored as little-endian words: byte 0 is the lowest.
void RgbToBgraPortable(const std::uint8_t* s, std::uint8_t* d, int n) {
    for (int i = 0; i < n; ++i, s += 3, d += 4)
        Store32(d, 0xFF000000u | std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2]);
}
void RgbToRgbaPortable(const std::uint8_t* s, std::uint8_t* d, int n) {
    for (int i = 0; i < n; ++i, s += 3, d += 4)
        Store32(d, 0xFF000000u | std::uint32_t{s[2]} << 16 | std::uint32_t{s[1]} << 8 | s[0]);
}
void RgbaToBgraPortable(const std::uint8_t* s, std::uint8_t* d, int n) {
    for (int i = 0; i < n; ++i, s += 4, d += 4) {
        // Green and alpha stay in place while bytes 0 and 2 trade places: 0x80332211 becomes
        // 0x80112233.
        const std::uint32_t v = Load32(s);
        Store32(d, (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16);
    }
}

constexpr PackSet kPortable{"sse2", RgbToBgraPortable, RgbToRgbaPortable, RgbaToBgraPortable};

// SSSE3: one byte shuffle makes four pixels. The three-byte rows are read 48 bytes (16 pixels) at a
// time and realigned in registers, so that no load reaches past the row.
#define TQ_SSSE3 __attribute__((target("ssse3")))

// A pattern index of -1 makes the shuffle write zero, so the OR alone sets that byte to 255.
TQ_SSSE3 inline __m128i Spread(__m128i v, __m128i pattern, __m128i alpha) {
    return _mm_or_si128(_mm_shuffle_epi8(v, pattern), alpha);
}

TQ_SSSE3 inline void Store(std::uint8_t* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }

// `pattern`: for each output byte the source byte of four 3-byte pixels, -1 for the alpha byte.
TQ_SSSE3 void ThreeToFour(const std::uint8_t* s, std::uint8_t* d, int n, __m128i pattern,
                          void (*tail)(const std::uint8_t*, std::uint8_t*, int)) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 16 <= n; i += 16, s += 48, d += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        Store(d, Spread(a, pattern, alpha));
        // Each register must begin on a pixel boundary before the shuffle. Joining a and b at
        // offset 12 gives source bytes 12 to 27, whose first twelve are pixels 4 to 7; the next
        // two lines start at bytes 24 and 36 in the same way.
        Store(d + 16, Spread(_mm_alignr_epi8(b, a, 12), pattern, alpha));
        Store(d + 32, Spread(_mm_alignr_epi8(c, b, 8), pattern, alpha));
        Store(d + 48, Spread(_mm_srli_si128(c, 4), pattern, alpha));
    }
    // Four pixels take 12 bytes of a 16-byte load: only while 16 bytes are left.
    for (; i + 6 <= n; i += 4, s += 12, d += 16)
        Store(d, Spread(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), pattern, alpha));
    // At most five pixels are left, since five hold only 15 bytes: of 21 pixels the first loop
    // takes 16 and the tail the other 5.
    tail(s, d, n - i);
}

TQ_SSSE3 void RgbToBgraSsse3(const std::uint8_t* s, std::uint8_t* d, int n) {
    ThreeToFour(s, d, n, _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1), RgbToBgraPortable);
}
TQ_SSSE3 void RgbToRgbaSsse3(const std::uint8_t* s, std::uint8_t* d, int n) {
    ThreeToFour(s, d, n, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1), RgbToRgbaPortable);
}
TQ_SSSE3 void RgbaToBgraSsse3(const std::uint8_t* s, std::uint8_t* d, int n) {
    const __m128i pattern = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    int i = 0;
    for (; i + 4 <= n; i += 4, s += 16, d += 16)
        Store(d, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), pattern));
    // Zero to three pixels remain, and s and d already point at them.
    RgbaToBgraPortable(s, d, n - i);
}

#undef TQ_SSSE3

constexpr PackSet kSsse3{"ssse3", RgbToBgraSsse3, RgbToRgbaSsse3, RgbaToBgraSsse3};

}  // namespace

const PackSet& PackBaseline() { return kPortable; }

const PackSet* PackSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has ? &kSsse3 : nullptr;
}

const PackSet& ActivePack() {
    // Evaluated on the first call only, so changing the variable afterwards has no effect. Any
    // value other than exactly "sse2" is ignored.
    static const PackSet* chosen = [] {
        const char* v = std::getenv("TQ_D3D9_SIMD");
        if (v && std::string_view(v) == "sse2") return &PackBaseline();
        return PackSsse3() ? PackSsse3() : &PackBaseline();
    }();
    return *chosen;
}

}  // namespace tqd3d::kernels
