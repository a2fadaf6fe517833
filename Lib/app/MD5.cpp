/*
 * Computes MD5 digests piece by piece and parses them from hex text. Update folds the input into a
 * four-word state one 64-byte block at a time; bytes that do not fill a block wait in buffer_ for
 * the next call or are handed back through tail. Between calls buffered_ stays below 64 and total_
 * holds the number of bytes accepted since Init, which the padding needs. Final pads and hashes a
 * copy, so more data can be added after a digest has been taken.
 */
#include "Lib/app/MD5.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Lib/app/HResult.h"

namespace {

constexpr DWORD kInit[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

constexpr DWORD kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// One of the 64 steps; the four words take turns as `a` (the one replaced).
template <int I>
void Step(DWORD& a, DWORD b, DWORD c, DWORD d, const DWORD m[16]) {
    DWORD f;
    int g;
    if constexpr (I < 16) {
        // Bitwise choice without a branch: where a bit of b is set the result takes c, elsewhere
        // d. The second round does the same with d choosing between b and c.
        f = d ^ (b & (c ^ d));
        g = I;
    } else if constexpr (I < 32) {
        f = c ^ (d & (b ^ c));
        // Each round reads all 16 message words once, in its own order; step 17 takes word (5 * 17
        // + 1) % 16 = 6.
        g = (5 * I + 1) % 16;
    } else if constexpr (I < 48) {
        f = b ^ c ^ d;
        g = (3 * I + 5) % 16;
    } else {
        f = c ^ (b | ~d);
        g = (7 * I) % 16;
    }
    // The sums must wrap modulo 2^32, which unsigned DWORD arithmetic gives.
    a = b + std::rotl(a + f + kSine[I] + m[g], kShift[I]);
}

// Unrolled at compile time: a loop with the round chosen per step cost three times the instructions.
template <int... I>
void Steps(DWORD v[4], const DWORD m[16], std::integer_sequence<int, I...>) {
    (Step<I>(v[(64 - I) % 4], v[(65 - I) % 4], v[(66 - I) % 4], v[(67 - I) % 4], m), ...);
}

void Transform(DWORD state[4], const BYTE block[64]) {
    DWORD m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = DWORD(block[4 * i]) | DWORD(block[4 * i + 1]) << 8 | DWORD(block[4 * i + 2]) << 16 |
               DWORD(block[4 * i + 3]) << 24;
    DWORD v[4] = {state[0], state[1], state[2], state[3]};
    // The argument order turns by one word per step: step 0 replaces v[0], step 1 v[3], step 2
    // v[2]. Counting down from 64 keeps the index from going negative.
    Steps(v, m, std::make_integer_sequence<int, 64>{});
    for (int i = 0; i < 4; ++i) state[i] += v[i];
}

}  // namespace

CMD5::CMD5() {
    Init();
    std::memset(hex_, 0, sizeof hex_);
}

bool CMD5::Init() {
    std::memcpy(state_, kInit, sizeof state_);
    std::memset(buffer_, 0, sizeof buffer_);
    buffered_ = 0;
    total_ = 0;
    return true;
}

bool CMD5::Update(const void* data, DWORD size, DWORD* tail) {
    if (!data) return false;
    // total_ is 32 bits wide, so input that would push it past 4 GiB - 1 is refused before any
    // state changes.
    if (size > 0xFFFFFFFFu - total_) return false;
    total_ += size;
    const BYTE* p = static_cast<const BYTE*>(data);
    if (buffered_ > 0) {
        DWORD take = 64 - buffered_;
        if (take > size) take = size;
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        if (buffered_ < 64) {
            // The count covers bytes kept by an earlier call too: 10 buffered plus 20 new reports
            // 30.
            if (tail) {
                // Nothing whole to hash: hand the bytes back.
                total_ -= buffered_;
                *tail = buffered_;
                buffered_ = 0;
            }
            return true;
        }
        Transform(state_, buffer_);
        buffered_ = 0;
    }
    while (size >= 64) {
        Transform(state_, p);
        p += 64;
        size -= 64;
    }
    // With an empty buffer, 150 bytes hash two blocks; the remaining 22 are either reported and
    // taken off total_, or buffered.
    if (tail) {
        *tail = size;
        total_ -= size;
    } else {
        std::memcpy(buffer_, p, size);
        buffered_ = size;
    }
    return true;
}

bool CMD5::Final(BYTE digest[16]) {
    if (!digest) return false;
    DWORD state[4];
    std::memcpy(state, state_, sizeof state);
    BYTE block[128] = {};
    std::memcpy(block, buffer_, buffered_);
    block[buffered_] = 0x80;
    // The 0x80 marker and the 8-byte length must both fit after the data. With 55 buffered bytes
    // the length fills bytes 56 to 63; with 56 it moves to the end of a second block.
    DWORD blocks = buffered_ < 56 ? 1 : 2;
    // Widened before multiplying, since the bit count of 512 MiB or more does not fit in 32 bits.
    unsigned long long bits = static_cast<unsigned long long>(total_) * 8;
    for (int i = 0; i < 8; ++i) block[blocks * 64 - 8 + i] = static_cast<BYTE>(bits >> (8 * i));
    for (DWORD b = 0; b < blocks; ++b) Transform(state, block + 64 * b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<BYTE>(state[i] >> (8 * j));
    return true;
}

const char* CMD5::GetHexString() {
    BYTE digest[16];
    Final(digest);
    // Each call writes two digits and a zero that the next call overwrites; the last zero lands in
    // hex_[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex_ + 2 * i, 3, "%02x", digest[i]);
    return hex_;
}

HRESULT ParseMD5Hex(BYTE digest[16], const char* text) {
    if (!digest || !text) return E_INVALIDARG;
    // Cleared first because the nibbles are OR-ed in: "a3" gives 0xa0, then 0xa3. After a bad
    // digit the earlier bytes stay filled.
    std::memset(digest, 0, 16);
    // A text that is too short fails at its terminator, so nothing beyond it is read; text after
    // the 32nd digit is ignored.
    for (int i = 0; i < 32; ++i) {
        char c = text[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return kHrInvalidData;
        digest[i / 2] |= static_cast<BYTE>(i % 2 == 0 ? v << 4 : v);
    }
    return S_OK;
}
