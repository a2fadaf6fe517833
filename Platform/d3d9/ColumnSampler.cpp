#include "Platform/d3d9/ColumnSampler.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tqd3d {

namespace {

using Block = ColumnSampler::Block;

bool SimpleAxis(int size, DWORD mode) {
    return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0);
}

int AxisAddress(int t, int size, DWORD mode) {
    return mode == D3DTADDRESS_WRAP ? t & (size - 1) : std::clamp(t, 0, size - 1);
}

std::uint32_t Lerp8(std::uint32_t a, std::uint32_t b, std::uint32_t w) { return (a * (256 - w) + b * w + 128) >> 8; }

std::uint32_t LerpTexel(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) out |= Lerp8((a >> sh) & 255, (b >> sh) & 255, w) << sh;
    return out;
}

// A texture row (before addressing) lerped across the block's columns into its ring.
const std::uint32_t* Line(const SamplerSetup& s, int row) {
    return s.texels + static_cast<std::size_t>(AxisAddress(row, s.height, s.addressV)) * s.pitch;
}

void Prefetch(const SamplerSetup& s, const Block& b, int row) {
    const std::uint32_t* line = Line(s, row);
    __builtin_prefetch(line + b.x0[0]);
    __builtin_prefetch(line + b.x1[7]);
}

void FillScalar(const SamplerSetup& s, Block& b, int row, int ahead) {
    Prefetch(s, b, ahead);
    const std::uint32_t* line = Line(s, row);
    std::uint32_t* to = b.ring[row & (Block::kRing - 1)];
    for (int k = 0; k < 8; ++k)
        to[k] = LerpTexel(line[b.x0[k]] | s.alphaForce, line[b.x1[k]] | s.alphaForce, static_cast<std::uint32_t>(b.w[k]));
}

// The ring made to hold the rows m .. M (M - m < kRing), filled as the rows move on; the row kAhead
// further on is fetched meanwhile (each texture row of a block lies on a page of its own).
constexpr int kAhead = 4;

template <class Fill>
void Keep(Block& b, int m, int M, Fill fill) {
    constexpr int kRing = Block::kRing;
    if (b.hi == b.lo || M < b.lo - kRing || m >= b.hi + kRing) b.lo = b.hi = m;
    while (b.lo > m) {
        --b.lo;
        fill(b.lo, b.lo - kAhead);
        if (b.hi - b.lo > kRing) --b.hi;
    }
    while (b.hi <= M) {
        fill(b.hi, b.hi + kAhead);
        ++b.hi;
        if (b.hi - b.lo > kRing) ++b.lo;
    }
}

// The float steps of BilinearTexel on v: the texel row before addressing and the weight; false where
// the row is too far out for an int (the pixel is then sampled as BilinearTexel does).
bool RowTap(float v, int height, int& row, std::uint32_t& w) {
    const float f = v * static_cast<float>(height) - 0.5f;
    const float fl = std::floor(f);
    if (!(std::fabs(fl) < 1e7f)) return false;
    row = static_cast<int>(fl);
    w = static_cast<std::uint32_t>((f - fl) * 256.0f + 0.5f);
    return true;
}

// The pixels [k0, k0 + n) of a block in one row; dyPy is the row's part of v/w.
void BlockScalar(const SamplerSetup& s, Block& b, double dyPy, int k0, int n, std::uint32_t* out) {
    float v[8];
    int row[8];
    std::uint32_t wy[8];
    bool ok = true;
    int m = 0, M = 0;
    for (int k = k0; k < k0 + n; ++k) {
        v[k] = static_cast<float>((b.vq[k] + dyPy) * b.q[k]);
        ok = ok && RowTap(v[k], s.height, row[k], wy[k]);
        if (!ok) break;
        m = k == k0 ? row[k] : std::min(m, row[k]);
        M = k == k0 ? row[k] + 1 : std::max(M, row[k] + 1);
    }
    if (!ok || M - m >= Block::kRing) {
        for (int k = k0; k < k0 + n; ++k)
            out[k - k0] = BilinearTexel(s, b.u[k], static_cast<float>((b.vq[k] + dyPy) * b.q[k]));
        return;
    }
    Keep(b, m, M, [&](int r, int ahead) { FillScalar(s, b, r, ahead); });
    for (int k = k0; k < k0 + n; ++k)
        out[k - k0] = LerpTexel(b.ring[row[k] & (Block::kRing - 1)][k], b.ring[(row[k] + 1) & (Block::kRing - 1)][k], wy[k]);
}

#pragma GCC push_options
#pragma GCC target("avx2")

// Each pixel's weight (0..256 in its lane's low word) in the four words of its channels, as
// unpacking the low / high bytes of each 128-bit half orders them: one byte shuffle.
inline __attribute__((always_inline)) __m256i WeightWords(__m256i w, bool high) {
    const __m256i lo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4,
                                        5, 4, 5, 4, 5);
    const __m256i hi = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8, 9, 8, 9,
                                        12, 13, 12, 13, 12, 13, 12, 13);
    return _mm256_shuffle_epi8(w, high ? hi : lo);
}

// Per channel (a (256 - w) + b w + 128) >> 8 of eight pixel pairs, their weights spread over the
// words of the low / high bytes (w0, w1): as a + ((b - a) w + 128 >> 8), which lies in 0..255, so
// the sum's bits 8..15 (a 16-bit product wrapping as it may) added to a modulo 256 give it.
inline __attribute__((always_inline)) __m256i LerpWords(__m256i a, __m256i b, __m256i w0, __m256i w1) {
    const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128);
    auto half = [&](__m256i x, __m256i y, __m256i w) {
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(y, x), w), k128), 8);
    };
    return _mm256_add_epi8(a, _mm256_packus_epi16(half(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), w0),
                                                  half(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), w1)));
}

// The same with each pixel pair's own weight w.
inline __attribute__((always_inline)) __m256i LerpEight(__m256i a, __m256i b, __m256i w) {
    return LerpWords(a, b, WeightWords(w, false), WeightWords(w, true));
}

// Texture rows (before addressing) lerped across the block's eight columns, with what stays the same
// for every row worked out once: the window's picks and each column's weight words.
struct AcrossAvx2 {
    __m256i at0, at1, late0, late1, later0, later1, last0, last1, force, w0, w1;
    int base, windows;
    bool one;  // the window's first eight texels hold every column's two

    explicit AcrossAvx2(const SamplerSetup& s, const Block& b) : base(b.base), windows(b.windows) {
        const __m256i x0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.x0));
        const __m256i x1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.x1));
        const __m256i seven = _mm256_set1_epi32(7), k15 = _mm256_set1_epi32(15), k23 = _mm256_set1_epi32(23);
        at0 = x0, at1 = x1;
        if (base >= 0) at0 = _mm256_sub_epi32(x0, _mm256_set1_epi32(base)), at1 = _mm256_sub_epi32(x1, _mm256_set1_epi32(base));
        late0 = _mm256_cmpgt_epi32(at0, seven), late1 = _mm256_cmpgt_epi32(at1, seven);
        later0 = _mm256_cmpgt_epi32(at0, k15), later1 = _mm256_cmpgt_epi32(at1, k15);
        last0 = _mm256_cmpgt_epi32(at0, k23), last1 = _mm256_cmpgt_epi32(at1, k23);
        one = base >= 0 && _mm256_testz_si256(_mm256_or_si256(late0, late1), _mm256_or_si256(late0, late1));
        force = _mm256_set1_epi32(static_cast<int>(s.alphaForce));
        const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.w));
        w0 = WeightWords(w, false), w1 = WeightWords(w, true);
    }

    __m256i Row(const SamplerSetup& s, int row) const { return RowAt(Line(s, row)); }

    // The texture row at line (addressed).
    __m256i RowAt(const std::uint32_t* line) const {
        __m256i t0, t1;
        if (one) {
            const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + base));
            t0 = _mm256_permutevar8x32_epi32(lo, at0), t1 = _mm256_permutevar8x32_epi32(lo, at1);
        } else if (base >= 0) {
            // Each window's texels at every column, the later windows' over the earlier.
            auto window = [&](int i) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + base + 8 * i)); };
            const __m256i lo = window(0), hi = window(1);
            t0 = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, at0), _mm256_permutevar8x32_epi32(hi, at0), late0);
            t1 = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, at1), _mm256_permutevar8x32_epi32(hi, at1), late1);
            if (windows > 2) {
                const __m256i third = window(2);
                t0 = _mm256_blendv_epi8(t0, _mm256_permutevar8x32_epi32(third, at0), later0);
                t1 = _mm256_blendv_epi8(t1, _mm256_permutevar8x32_epi32(third, at1), later1);
            }
            if (windows > 3) {
                const __m256i fourth = window(3);
                t0 = _mm256_blendv_epi8(t0, _mm256_permutevar8x32_epi32(fourth, at0), last0);
                t1 = _mm256_blendv_epi8(t1, _mm256_permutevar8x32_epi32(fourth, at1), last1);
            }
        } else {
            const int* texels = reinterpret_cast<const int*>(line);
            t0 = _mm256_i32gather_epi32(texels, at0, 4), t1 = _mm256_i32gather_epi32(texels, at1, 4);
        }
        return LerpWords(_mm256_or_si256(t0, force), _mm256_or_si256(t1, force), w0, w1);
    }
};

inline __attribute__((always_inline)) void FillAvx2(const SamplerSetup& s, Block& b, int row, int ahead) {
    Prefetch(s, b, ahead);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.ring[row & (Block::kRing - 1)]), AcrossAvx2(s, b).Row(s, row));
}

inline __attribute__((always_inline)) int MinLane(__m256i v) {
    v = _mm256_min_epi32(v, _mm256_permute2x128_si256(v, v, 1));
    v = _mm256_min_epi32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm256_min_epi32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_cvtsi256_si32(v);
}

inline __attribute__((always_inline)) int MaxLane(__m256i v) {
    v = _mm256_max_epi32(v, _mm256_permute2x128_si256(v, v, 1));
    v = _mm256_max_epi32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm256_max_epi32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_cvtsi256_si32(v);
}

// BlockScalar eight pixels at a time: the same double and float steps (no fused multiply-add), the
// kept rows picked per pixel by blends.
inline __attribute__((always_inline)) void BlockAvx2(const SamplerSetup& s, Block& b, double dyPy, int k0, int n,
                                                     std::uint32_t* out) {
    const __m256d dp = _mm256_set1_pd(dyPy);
    auto quad = [&](int at) {
        return _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(_mm256_load_pd(b.vq + at), dp), _mm256_load_pd(b.q + at)));
    };
    const __m256 v = _mm256_set_m128(quad(4), quad(0));
    const __m256 f = _mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(s.height))), _mm256_set1_ps(0.5f));
    const __m256 fl = _mm256_round_ps(f, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i used = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(k0 + n), lanes),
                                          _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(k0 - 1)));
    // Lanes outside the pixels take the first pixel's row (the columns past the primitive's last
    // play no part).
    const __m256 near = _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), fl), _mm256_set1_ps(1e7f), _CMP_LT_OQ);
    const bool inRange = (~_mm256_movemask_ps(near) & _mm256_movemask_ps(_mm256_castsi256_ps(used))) == 0;
    __m256i row = _mm256_cvttps_epi32(fl);
    row = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(row, _mm256_set1_epi32(k0)), row, used);
    const int m = MinLane(row), M = MaxLane(row) + 1;
    if (!inRange || M - m >= Block::kRing) {
        BlockScalar(s, b, dyPy, k0, n, out);
        return;
    }
    const __m256 x = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(f, fl), _mm256_set1_ps(256.0f)), _mm256_set1_ps(0.5f));
    const __m256i wy = _mm256_cvttps_epi32(x);
    if (m < b.lo || M >= b.hi) Keep(b, m, M, [&](int r, int ahead) { FillAvx2(s, b, r, ahead); });
    auto kept = [&](int r) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(b.ring[r & (Block::kRing - 1)]));
    };
    // Rows m and m + 1, then each pixel further down takes its own pair.
    __m256i top = kept(m), bottom = kept(m + 1), current = bottom;
    for (int r = m + 1; r < M; ++r) {
        const __m256i here = _mm256_cmpeq_epi32(row, _mm256_set1_epi32(r)), next = kept(r + 1);
        top = _mm256_blendv_epi8(top, current, here);
        bottom = _mm256_blendv_epi8(bottom, next, here);
        current = next;
    }
    const __m256i mixed = LerpEight(top, bottom, wy);
    if (n == 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), mixed);
    } else {
        alignas(32) std::uint32_t eight[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(eight), mixed);
        std::copy_n(eight + k0, n, out);
    }
}

// Eight 32-bit lanes of eight vectors swapped rows for columns.
inline __attribute__((always_inline)) void Transpose8(__m256i r[8]) {
    __m256i t[8], u[8];
    for (int i = 0; i < 8; i += 2) t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]), t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]), u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]), u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; ++i)
        r[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20), r[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
}

// The block's samples of the rows ty .. ty + 7 into its tile, column by column: each column's eight
// rows of v in one vector (the same double and float steps as BlockAvx2), the texture rows lerped
// across once for the whole tile and turned into columns, each pixel's two rows picked by permutes.
// Rows spread over more than sixteen texture rows go row by row through BlockAvx2.
void TileAvx2(const SamplerSetup& s, Block& b, double y0, double vdy, int ty) {
    alignas(32) double dy[8];
    for (int j = 0; j < 8; ++j) dy[j] = vdy * (static_cast<double>(ty + j) - y0);
    b.tileY = ty;
    const __m256d dpLo = _mm256_load_pd(dy), dpHi = _mm256_load_pd(dy + 4);
    const __m256 height = _mm256_set1_ps(static_cast<float>(s.height)), half = _mm256_set1_ps(0.5f);
    __m256i row[8], wy[8];
    __m256i lo = _mm256_set1_epi32(INT32_MAX), hi = _mm256_set1_epi32(INT32_MIN);
    for (int k = 0; k < 8; ++k) {
        const __m256d vq = _mm256_set1_pd(b.vq[k]), q = _mm256_set1_pd(b.q[k]);
        const __m256 v = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(vq, dpHi), q)),
                                         _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(vq, dpLo), q)));
        const __m256 f = _mm256_sub_ps(_mm256_mul_ps(v, height), half);
        const __m256 fl = _mm256_round_ps(f, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        row[k] = _mm256_cvttps_epi32(fl);
        wy[k] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(f, fl), _mm256_set1_ps(256.0f)), half));
        lo = _mm256_min_epi32(lo, row[k]);
        hi = _mm256_max_epi32(hi, row[k]);
    }
    // A row of 1e7 or more from 0 goes as BilinearTexel does (a NaN or one past 2^31 converts to
    // INT_MIN), and so do rows spread over more than sixteen texture rows: row by row through BlockAvx2.
    const int m = MinLane(lo), last = MaxLane(hi);
    if (m <= -10000000 || last >= 10000000 || last + 1 - m >= 16) {
        for (int j = 0; j < 8; ++j) BlockAvx2(s, b, dy[j], 0, 8, b.tile[j]);
        return;
    }
    // Texture rows m .. last + 1 lerped across, then as columns: lanes j of early[k] / late[k] hold
    // row m + j / m + 8 + j of column k.
    const int count = last + 2 - m;
    const AcrossAvx2 across(s, b);
    const bool inside = m >= 0 && last + 1 < s.height;
    const std::uint32_t* first = inside ? s.texels + static_cast<std::size_t>(m) * s.pitch : nullptr;
    auto lerped = [&](int i) {
        return inside ? across.RowAt(first + static_cast<std::size_t>(i) * s.pitch) : across.Row(s, m + i);
    };
    __m256i early[8], late[8];
    for (int i = 0; i < 8; ++i) early[i] = i < count ? lerped(i) : _mm256_setzero_si256();
    Transpose8(early);
    const __m256i base = _mm256_set1_epi32(m), one = _mm256_set1_epi32(1);
    __m256i mixed[8];
    if (count <= 8) {
        for (int k = 0; k < 8; ++k) {
            const __m256i at = _mm256_sub_epi32(row[k], base);
            mixed[k] = LerpEight(_mm256_permutevar8x32_epi32(early[k], at),
                                 _mm256_permutevar8x32_epi32(early[k], _mm256_add_epi32(at, one)), wy[k]);
        }
    } else {
        for (int i = 0; i < 8; ++i) late[i] = 8 + i < count ? lerped(8 + i) : _mm256_setzero_si256();
        Transpose8(late);
        const __m256i seven = _mm256_set1_epi32(7);
        auto pick = [&](int k, __m256i at) {
            return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(early[k], at), _mm256_permutevar8x32_epi32(late[k], at),
                                      _mm256_cmpgt_epi32(at, seven));
        };
        for (int k = 0; k < 8; ++k) {
            const __m256i at = _mm256_sub_epi32(row[k], base);
            mixed[k] = LerpEight(pick(k, at), pick(k, _mm256_add_epi32(at, one)), wy[k]);
        }
    }
    Transpose8(mixed);
    for (int j = 0; j < 8; ++j) _mm256_store_si256(reinterpret_cast<__m256i*>(b.tile[j]), mixed[j]);
}

// A row's pixels block by block, from each block's tile of eight rows (counted from origin): the
// part of a first block, whole blocks, the part of a last.
void SpanAvx2(const SamplerSetup& s, Block* blocks, int at, double y0, double vdy, int origin, int y, int n,
              std::uint32_t* out) {
    const int ty = y - (((y - origin) % 8) + 8) % 8, j = y - ty;
    Block* b = blocks + (at >> 3);
    auto tile = [&](Block& k) -> const std::uint32_t* {
        if (k.tileY != ty) TileAvx2(s, k, y0, vdy, ty);
        return k.tile[j];
    };
    if (const int k0 = at & 7; k0 != 0 && n > 0) {
        const int count = std::min(8 - k0, n);
        std::copy_n(tile(*b) + k0, count, out);
        ++b, n -= count, out += count;
    }
    for (; n >= 8; ++b, n -= 8, out += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_load_si256(reinterpret_cast<const __m256i*>(tile(*b))));
    if (n > 0) std::copy_n(tile(*b), n, out);
}

#pragma GCC pop_options

void SpanScalar(const SamplerSetup& s, Block* blocks, int at, double dyPy, int n, std::uint32_t* out) {
    while (n > 0) {
        const int k0 = at & 7, count = std::min(8 - k0, n);
        BlockScalar(s, blocks[at >> 3], dyPy, k0, count, out);
        at += count, n -= count, out += count;
    }
}

}  // namespace

namespace {

// The blocks of the last few primitives the thread sampled, their rows and tiles no longer valid.
struct KeptBlocks {
    ColumnSampler::Key key;
    std::vector<Block> blocks;
};
thread_local KeptBlocks t_kept[4];
thread_local int t_nextKept = 0;

}  // namespace

bool ColumnSampler::Key::operator==(const Key& k) const {
    return std::memcmp(bits, k.bits, sizeof bits) == 0 && from == k.from && to == k.to && width == k.width &&
           pitch == k.pitch && addressU == k.addressU;
}

ColumnSampler::~ColumnSampler() { Keep(); }

void ColumnSampler::Keep() {
    if (blocks_.empty()) return;
    KeptBlocks& e = t_kept[t_nextKept];
    e.key = key_;
    e.blocks = std::move(blocks_);
    blocks_.clear();
    t_nextKept = (t_nextKept + 1) % 4;
}

bool ColumnSampler::Start(const SamplerSetup& s, int from, int to, double x0, double y0, const Plane& q,
                          const Plane& u, const Plane& v) {
    Keep();
    if (from >= to || q.dy != 0 || u.dy != 0 || !SimpleAxis(s.width, s.addressU) || !SimpleAxis(s.height, s.addressV))
        return false;
    s_ = &s;
    from_ = from;
    haveOrigin_ = false;
    y0_ = y0;
    vdy_ = v.dy;
    key_ = Key{{x0, q.a0, q.dx, u.a0, u.dx, v.a0, v.dx}, from, to, s.width, s.pitch, s.addressU};
    for (KeptBlocks& e : t_kept)
        if (!e.blocks.empty() && e.key == key_) {
            blocks_ = std::move(e.blocks);
            e.blocks.clear();
            for (Block& b : blocks_) b.lo = b.hi = 0, b.tileY = Block::kNoTile;
            return true;
        }
    blocks_.resize(static_cast<std::size_t>((to - from + 7) / 8));
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        Block& b = blocks_[i];
        for (int k = 0; k < 8; ++k) {
            // Columns past the last repeat it.
            const double px = static_cast<double>(std::min(from + static_cast<int>(i) * 8 + k, to - 1)) - x0;
            // The row kernels' q and u at the column: their row part (dy py) is a signed zero here,
            // which leaves a sum that is not zero as it is (and a zero u samples as -0 would).
            const double wq = q.a0 + q.dx * px;
            b.q[k] = 1.0 / wq;
            b.u[k] = static_cast<float>((u.a0 + u.dx * px) * b.q[k]);
            b.vq[k] = v.a0 + v.dx * px;
            const float f = b.u[k] * static_cast<float>(s.width) - 0.5f;
            const float fl = std::floor(f);
            if (wq == 0 || !std::isfinite(b.q[k]) || !std::isfinite(b.vq[k]) || !(std::fabs(fl) < 1e7f)) {
                blocks_.clear();
                return false;
            }
            const int t = static_cast<int>(fl);
            b.x0[k] = AxisAddress(t, s.width, s.addressU);
            b.x1[k] = AxisAddress(t + 1, s.width, s.addressU);
            b.w[k] = static_cast<std::int32_t>((f - fl) * 256.0f + 0.5f);
        }
        const int lo = std::min(*std::min_element(b.x0, b.x0 + 8), *std::min_element(b.x1, b.x1 + 8));
        const int hi = std::max(*std::max_element(b.x0, b.x0 + 8), *std::max_element(b.x1, b.x1 + 8));
        b.windows = (hi - lo) / 8 + 1;
        b.base = b.windows <= 4 && lo + 8 * b.windows <= s.pitch ? lo : -1;
    }
    return true;
}

void ColumnSampler::Sample(int y, int x, int n, std::uint32_t* out, const rows::Set& set) {
    if (&set != rows::Avx2()) {
        SpanScalar(*s_, blocks_.data(), x - from_, vdy_ * (y - y0_), n, out);
        return;
    }
    if (!haveOrigin_) origin_ = y, haveOrigin_ = true;
    SpanAvx2(*s_, blocks_.data(), x - from_, y0_, vdy_, origin_, y, n, out);
}

}  // namespace tqd3d
