/*
 * Works on rows of pixels: interpolating attribute planes, packing colour channels, sampling
 * textures bilinearly, testing 16-bit depth and mixing in fog. The kernels come in an SSE2 and an
 * AVX2 version, gathered in tables of function pointers, with scalar forms of depth and fog beside
 * them. Inverse yields reciprocals of a plane, and Scaled and Channel take such an array as an
 * optional factor q. The kernels keep no state between calls; the one thing remembered is the
 * choice of table, made at the first use of Active. Rounding steps are matched between versions,
 * so a change to one has to be made in the others.
 */
#include "Platform/d3d9/RowKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace tqd3d::rows {

namespace {

bool Compare(DWORD func, std::uint32_t value, std::uint32_t ref) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < ref;
    case D3DCMP_EQUAL: return value == ref;
    case D3DCMP_LESSEQUAL: return value <= ref;
    case D3DCMP_GREATER: return value > ref;
    case D3DCMP_NOTEQUAL: return value != ref;
    case D3DCMP_GREATEREQUAL: return value >= ref;
    // D3DCMP_ALWAYS and unknown values both pass, as in the default cases of the vector versions.
    default: return true;
    }
}

// Axes whose texel addresses the vector versions compute (the others go one pixel at a time).
bool SimpleAxis(int size, DWORD mode) {
    // For a power of two, wrapping is a single AND with size - 1. 256 & 255 is 0 and qualifies; 96
    // & 95 is 64 and does not.
    return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0);
}

}  // namespace

// Stores the converted depth of all n pixels, also of those that fail, and 1 or 0 per pixel in
// pass. The stored row is just read; writing the new depths is left to the caller. The return
// value lets the caller see at once that no pixel or all pixels passed.
int DepthScalar(DWORD func, float minZ, float range, const float* z, const std::uint16_t* row, int n,
                std::uint16_t* depth, std::uint8_t* pass) {
    int passed = 0;
    for (int i = 0; i < n; ++i) {
        const float zf = std::clamp(minZ + z[i] * range, 0.0f, 1.0f);
        // Rounds to the nearest of 65536 steps: 0.5 becomes 32767.5 + 0.5 = 32768, and 1.0 becomes
        // 65535.5, cut to 65535.
        depth[i] = static_cast<std::uint16_t>(zf * 65535.0f + 0.5f);
        pass[i] = Compare(func, depth[i], row[i]);
        passed += pass[i];
    }
    return passed;
}

void FogScalar(const std::uint32_t* in, const float* factor, int n, std::uint32_t fogColor, std::uint32_t* out) {
    const std::uint32_t fog = fogColor & 0xFFFFFFu;
    for (int i = 0; i < n; ++i) {
        const float f = factor[i] > 0.0f ? std::min(factor[i], 1.0f) : 0.0f;  // a NaN gives 0
        // The weight runs from 0 to 256, not 255, so a factor of 1 keeps the colour exactly: (c *
        // 256 + 128) >> 8 is c.
        const auto w = static_cast<std::uint32_t>(f * 256.0f + 0.5f);
        // Two channels can share a 32-bit word because a lane reaches at most 255 * 256 + 128 =
        // 65408, below 65536, so blue does not carry into red.
        const std::uint32_t c = in[i];
        // Red and blue, then green, each in its own 16-bit lane.
        const std::uint32_t rb = ((c & 0xFF00FFu) * w + (fog & 0xFF00FFu) * (256 - w) + 0x800080u) >> 8 & 0xFF00FFu;
        // Green stays at bit 8 during the mix, which is why its rounding half is 0x8000 and not
        // 0x80.
        const std::uint32_t g = ((c & 0xFF00u) * w + (fog & 0xFF00u) * (256 - w) + 0x8000u) >> 8 & 0xFF00u;
        // Alpha comes from the pixel untouched. A pixel is read before its place is written, so in
        // and out may be the same array.
        out[i] = (c & 0xFF000000u) | rb | g;
    }
}

namespace sse2 {
namespace {

// Two pixels at once: (a0 + dx px) + dyPy.
__m128d PlanePair(double a0, double dx, __m128d px, __m128d dyPy) {
    // The order of these additions and the multiplication fixes the rounding. Regrouping them
    // could change the last bit and make the versions differ.
    return _mm_add_pd(_mm_add_pd(_mm_set1_pd(a0), _mm_mul_pd(_mm_set1_pd(dx), px)), dyPy);
}
// _mm_set_pd takes the high lane first, so pixel i lands in the low lane: px0 = 10 and i = 4 give
// 14 and 15.
__m128d PixelPair(double px0, int i) { return _mm_add_pd(_mm_set1_pd(px0), _mm_set_pd(i + 1, i)); }

void Inverse(double a0, double dx, double dyPy, double px0, int n, double* out) {
    const __m128d dp = _mm_set1_pd(dyPy), one = _mm_set1_pd(1.0);
    // Values are written in pairs, so an odd n writes one past it: out needs room for n rounded up
    // to 2. A plane value of zero gives infinity, not a trap, under the default floating-point
    // settings.
    for (int i = 0; i < n; i += 2) _mm_storeu_pd(out + i, _mm_div_pd(one, PlanePair(a0, dx, PixelPair(px0, i), dp)));
}

void Scaled(double a0, double dx, double dyPy, double px0, int n, const double* q, float* out) {
    const __m128d dp = _mm_set1_pd(dyPy);
    for (int i = 0; i < n; i += 2) {
        __m128d v = PlanePair(a0, dx, PixelPair(px0, i), dp);
        // A null q leaves the plane values as they are. Otherwise q is read in pairs, so for an
        // odd n it must be readable one value past n, which holds for an array filled by Inverse.
        if (q) v = _mm_mul_pd(v, _mm_loadu_pd(q + i));
        // Stores two floats, so out needs the same rounding up to an even count.
        _mm_storel_pi(reinterpret_cast<__m64*>(out + i), _mm_cvtpd_ps(v));
    }
}

// Four at a time: the values of Scaled, then ToByte's clamp (max and min give 0 for NaN) and rounding.
void Channel(double a0, double dx, double dyPy, double px0, int n, const double* q, int shift, std::uint32_t* out) {
    // The result is ORed into out, so the caller must start with zero in this channel's bits and
    // may build a pixel from several calls with different shifts.
    const __m128d dp = _mm_set1_pd(dyPy);
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (int i = 0; i < n; i += 4) {
        __m128d lo = PlanePair(a0, dx, PixelPair(px0, i), dp), hi = PlanePair(a0, dx, PixelPair(px0, i + 2), dp);
        if (q) {
            // Past n the factors are ones (q may hold no more).
            alignas(16) double f[4] = {1, 1, 1, 1};
            // Copies no more factors than the row has left, unlike Scaled, which reads whole
            // pairs.
            std::copy_n(q + i, std::min(4, n - i), f);
            lo = _mm_mul_pd(lo, _mm_load_pd(f));
            hi = _mm_mul_pd(hi, _mm_load_pd(f + 2));
        }
        const __m128 v = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
        // The operand order matters: max returns its second operand when the first is NaN, which
        // gives 0. A value of 300 is held to 255, and 127.5 rounds up to 128.
        const __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(v, zero), top), half));
        alignas(16) std::uint32_t four[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(four), _mm_sll_epi32(bytes, count));
        // Lanes beyond n were computed too but are left out here, so out needs no spare room.
        for (int k = 0; k < std::min(4, n - i); ++k) out[i + k] |= four[k];
    }
}

// Four pixels' coordinates, weights and texel addresses at once, with the same float operations
// (floor by truncation) and so the same texels and weights; other modes go one pixel at a time.
void Bilinear(const SamplerSetup& s, const float* u, const float* v, int n, const std::uint8_t* keep,
              std::uint32_t* out) {
    int i = 0;
    // Both axes must qualify; otherwise the whole row falls to the scalar loop at the end.
    if (SimpleAxis(s.width, s.addressU) && SimpleAxis(s.height, s.addressV)) {
        const __m128 w = _mm_set1_ps(static_cast<float>(s.width)), h = _mm_set1_ps(static_cast<float>(s.height));
        const __m128 half = _mm_set1_ps(0.5f), k256 = _mm_set1_ps(256.0f), one = _mm_set1_ps(1.0f);
        const __m128 big = _mm_set1_ps(8388608.0f), sign = _mm_set1_ps(-0.0f);
        const __m128i ones = _mm_set1_epi32(1);
        auto floorPs = [&](__m128 f) {  // std::floor: from |f| = 2^23 on (and NaN) f is its own floor
            const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, f), big);
            // Truncation goes towards zero, so negative fractions need a step down: -1.25 becomes
            // -1, which is greater than -1.25, and 1 is taken off to give -2.
            __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(f));
            t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, f), one));
            // Large values do not survive the integer conversion, so the mask selects the original
            // f for them.
            return _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, f));
        };
        auto weight = [&](__m128 f, __m128 fl) {  // a NaN gives 0, as the scalar conversion does
            // The weight can reach 256: a fraction of 0.999 gives 255.744 + 0.5, cut to 256, which
            // takes the second texel whole.
            const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(f, fl), k256), half);
            return _mm_and_si128(_mm_cvttps_epi32(x), _mm_castps_si128(_mm_cmpord_ps(x, x)));
        };
        auto address = [](__m128i t, int size, DWORD mode) {
            const __m128i last = _mm_set1_epi32(size - 1);
            // The AND also wraps negative addresses correctly in two's complement: -1 & 255 is
            // 255.
            if (mode == D3DTADDRESS_WRAP) return _mm_and_si128(t, last);
            // SSE2 has no minimum or maximum for signed 32-bit lanes, so the clamp is built from
            // masks: negative values become 0, then values over the last index are replaced by it.
            const __m128i low = _mm_andnot_si128(_mm_cmplt_epi32(t, _mm_setzero_si128()), t);
            const __m128i over = _mm_cmpgt_epi32(low, last);
            return _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, low));
        };
        const __m128i zero8 = _mm_setzero_si128(), k256w = _mm_set1_epi16(256), k128w = _mm_set1_epi16(128);
        alignas(16) std::int32_t x0[4], x1[4], y0[4], y1[4], wx[4], wy[4];
        for (; i < n; i += 4) {
            const int m = std::min(4, n - i);
            // A group is skipped when none of its pixels is kept. If at least one is, all of the
            // group's pixels are written, so the caller must not rely on old contents of out where
            // keep is 0.
            bool any = !keep;
            for (int k = 0; k < m && !any; ++k) any = keep[i + k];
            if (!any) continue;
            // The last pixels of the row through copies padded with zeros.
            alignas(16) float tailU[4] = {}, tailV[4] = {};
            const float* pu = u + i;
            const float* pv = v + i;
            // Reading four floats here could run past the arrays. The zero padding still gives
            // addresses within the texture, and the extra results are dropped.
            if (m < 4) {
                std::copy_n(pu, m, tailU);
                std::copy_n(pv, m, tailV);
                pu = tailU, pv = tailV;
            }
            // Texel centres lie at half coordinates, hence the subtraction: u = 0.375 on a width
            // of 4 gives 1.0, exactly texel 1, and u = 0.5 gives 1.5, halfway between texels 1 and
            // 2.
            const __m128 fu = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(pu), w), half);
            const __m128 fv = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(pv), h), half);
            const __m128 flu = floorPs(fu), flv = floorPs(fv);
            const __m128i ix = _mm_cvttps_epi32(flu), iy = _mm_cvttps_epi32(flv);
            _mm_store_si128(reinterpret_cast<__m128i*>(x0), address(ix, s.width, s.addressU));
            // The neighbour goes through the address mode by itself. On the last column, wrapping
            // takes it to column 0, while clamping repeats the last column.
            _mm_store_si128(reinterpret_cast<__m128i*>(x1), address(_mm_add_epi32(ix, ones), s.width, s.addressU));
            _mm_store_si128(reinterpret_cast<__m128i*>(y0), address(iy, s.height, s.addressV));
            _mm_store_si128(reinterpret_cast<__m128i*>(y1), address(_mm_add_epi32(iy, ones), s.height, s.addressV));
            _mm_store_si128(reinterpret_cast<__m128i*>(wx), weight(fu, flu));
            _mm_store_si128(reinterpret_cast<__m128i*>(wy), weight(fv, flv));
            // Bilerp's two rounds, two pixels to a register: the top and bottom texel pairs lerped
            // across, then the two rows down.
            auto pair = [&](int k) {
                // a0 and a1 are the upper and lower texel rows of pixel k, b0 and b1 those of
                // pixel k + 1. The two pixels may lie on different rows, so four row pointers are
                // needed.
                const std::uint32_t* a0 = s.texels + static_cast<std::size_t>(y0[k]) * s.pitch;
                const std::uint32_t* a1 = s.texels + static_cast<std::size_t>(y1[k]) * s.pitch;
                const std::uint32_t* b0 = s.texels + static_cast<std::size_t>(y0[k + 1]) * s.pitch;
                const std::uint32_t* b1 = s.texels + static_cast<std::size_t>(y1[k + 1]) * s.pitch;
                // alphaForce is ORed in before the lerp, so a forced alpha of 255 is mixed with
                // 255 and stays 255.
                const __m128i tl = _mm_unpacklo_epi8(
                    _mm_set_epi32(0, 0, static_cast<int>(b0[x0[k + 1]] | s.alphaForce), static_cast<int>(a0[x0[k]] | s.alphaForce)), zero8);
                const __m128i tr = _mm_unpacklo_epi8(
                    _mm_set_epi32(0, 0, static_cast<int>(b0[x1[k + 1]] | s.alphaForce), static_cast<int>(a0[x1[k]] | s.alphaForce)), zero8);
                const __m128i bl = _mm_unpacklo_epi8(
                    _mm_set_epi32(0, 0, static_cast<int>(b1[x0[k + 1]] | s.alphaForce), static_cast<int>(a1[x0[k]] | s.alphaForce)), zero8);
                const __m128i br = _mm_unpacklo_epi8(
                    _mm_set_epi32(0, 0, static_cast<int>(b1[x1[k + 1]] | s.alphaForce), static_cast<int>(a1[x1[k]] | s.alphaForce)), zero8);
                auto words = [](std::int32_t p, std::int32_t q) {  // p in the low four words, q in the high
                    return _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(p)), _mm_set1_epi16(static_cast<short>(q)));
                };
                const __m128i wxs = words(wx[k], wx[k + 1]), wys = words(wy[k], wy[k + 1]);
                // The two weights add up to 256, which the shift by 8 in lerp divides out.
                const __m128i iwx = _mm_sub_epi16(k256w, wxs), iwy = _mm_sub_epi16(k256w, wys);
                auto lerp = [&](__m128i a, __m128i b, __m128i ia, __m128i wb) {
                    // The sum is at most 255 * 256 + 128 = 65408, so it fits 16 unsigned bits. The
                    // shift has to be the logical one, because an arithmetic shift would treat
                    // values from 32768 up as negative.
                    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, ia), _mm_mullo_epi16(b, wb)), k128w), 8);
                };
                // Across first, then down, with a rounding in each step; swapping the order could
                // change results by one.
                return lerp(lerp(tl, tr, iwx, wxs), lerp(bl, br, iwx, wxs), iwy, wys);
            };
            alignas(16) std::uint32_t four[4];
            // The words are at most 255, so the saturating pack just narrows them. Pixels 0 and 1
            // come from pair(0), 2 and 3 from pair(2).
            _mm_store_si128(reinterpret_cast<__m128i*>(four), _mm_packus_epi16(pair(0), pair(2)));
            std::copy_n(four, m, out + i);
        }
    }
    // Does the whole row when an axis was not simple. After the vector loop i is already at n or
    // beyond, and nothing happens here. Pixels that are not kept are left untouched in this path.
    for (; i < n; ++i)
        if (!keep || keep[i]) out[i] = BilinearTexel(s, u[i], v[i]);
}

// Eight at a time, the last ones through padded copies.
int Depth(DWORD func, float minZ, float range, const float* z, const std::uint16_t* row, int n, std::uint16_t* depth,
          std::uint8_t* pass) {
    int passed = 0;
    const __m128 vMin = _mm_set1_ps(minZ), vRange = _mm_set1_ps(range), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(65535.0f), half = _mm_set1_ps(0.5f);
    // SSE2 compares 16-bit lanes as signed, so 0x8000 would rank below 0x7FFF. With the top bits
    // flipped they become 0 and -1, which compare the right way round.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    for (int i = 0; i < n; i += 8) {
        // The last pixels of the row through copies padded with zeros.
        const int m = std::min(8, n - i);
        alignas(16) float tailZ[8] = {};
        alignas(16) std::uint16_t tailRow[8] = {}, tailDepth[8];
        alignas(8) std::uint8_t tailPass[8];
        const float* pz = z + i;
        const std::uint16_t* pr = row + i;
        std::uint16_t* pd = depth + i;
        std::uint8_t* pp = pass + i;
        // A short last group reads and writes through local arrays, so neither the caller's inputs
        // nor its outputs are touched past n.
        if (m < 8) {
            std::copy_n(pz, m, tailZ);
            std::copy_n(pr, m, tailRow);
            pz = tailZ, pr = tailRow, pd = tailDepth, pp = tailPass;
        }
        auto values = [&](int at) {  // std::clamp's NaN gives 0 as the conversion of NaN does
            __m128 f = _mm_add_ps(vMin, _mm_mul_ps(_mm_loadu_ps(pz + at), vRange));
            f = _mm_min_ps(_mm_max_ps(f, zero), one);
            const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(f, scale), half));
            // The signed pack would cut 65535 down to 32767. Sign-extending the low half first
            // turns it into -1, which packs to 0xFFFF, the intended bits.
            return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);  // the low 16 bits, for the signed pack
        };
        const __m128i d = _mm_packs_epi32(values(0), values(4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pd), d);
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pr));
        // Unsigned words compared as signed ones with their top bits flipped.
        const __m128i ds = _mm_xor_si128(d, flip), bs = _mm_xor_si128(b, flip);
        const __m128i lt = _mm_cmplt_epi16(ds, bs), eq = _mm_cmpeq_epi16(ds, bs), gt = _mm_cmpgt_epi16(ds, bs);
        __m128i ok;
        switch (func) {
        case D3DCMP_NEVER: ok = _mm_setzero_si128(); break;
        case D3DCMP_LESS: ok = lt; break;
        case D3DCMP_EQUAL: ok = eq; break;
        case D3DCMP_LESSEQUAL: ok = _mm_or_si128(lt, eq); break;
        case D3DCMP_GREATER: ok = gt; break;
        case D3DCMP_NOTEQUAL: ok = _mm_andnot_si128(eq, _mm_set1_epi16(-1)); break;
        case D3DCMP_GREATEREQUAL: ok = _mm_or_si128(gt, eq); break;
        default: ok = _mm_set1_epi16(-1); break;
        }
        // A passing lane is 0xFFFF; the shift makes it 1 and a failing lane 0, so the bytes match
        // what DepthScalar stores.
        const __m128i bytes = _mm_packs_epi16(_mm_srli_epi16(ok, 15), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pp), bytes);
        if (m < 8) {
            std::copy_n(tailDepth, m, depth + i);
            std::copy_n(tailPass, m, pass + i);
            // Counts the real pixels alone, since padded lanes hold zeros that may pass the test
            // as well.
            for (int k = 0; k < m; ++k) passed += tailPass[k];
        } else {
            // The byte mask has two bits for each 16-bit lane, hence the halving: eight passing
            // pixels give 16 bits.
            passed += __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(ok))) / 2;
        }
    }
    return passed;
}

// Per channel (c w + f (256 - w) + 128) >> 8 in 16-bit lanes, four pixels at a time.
void Fog(const std::uint32_t* in, const float* factor, int n, std::uint32_t fogColor, std::uint32_t* out) {
    // The fog colour's alpha byte is cleared; the pixel's own alpha is put back after the mix.
    const std::uint32_t fog = fogColor & 0xFFFFFFu;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), k256 = _mm_set1_ps(256.0f), half = _mm_set1_ps(0.5f);
    // The fog colour stands twice in this register, widened to words, to line up with the two
    // unpacked pixels in mix.
    const __m128i fogWords = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(fog)), _mm_setzero_si128());
    const __m128i w256 = _mm_set1_epi16(256), r128 = _mm_set1_epi16(128), alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (int i = 0; i < n; i += 4) {
        // The last pixels through copies padded with zeros.
        const int m = std::min(4, n - i);
        alignas(16) std::uint32_t tail[4] = {};
        alignas(16) float tailFog[4] = {};
        const std::uint32_t* from = in + i;
        const float* factors = factor + i;
        if (m < 4) {
            // std::copy_n returns the end of what it wrote, so stepping back m gives the start of
            // the padded copy.
            from = std::copy_n(from, m, tail) - m;
            factors = std::copy_n(factors, m, tailFog) - m;
        }
        const __m128 f = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(factors), zero), one);  // a NaN gives 0
        // The same 0 to 256 weight as in FogScalar: a factor of 0.25 gives 64, leaving 192 for the
        // fog colour.
        const __m128i w = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(f, k256), half));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        auto mix = [&](__m128i pixels, __m128i weights) {  // two pixels, each weight in its four words
            // The low 16 bits of the product are enough, because 255 * 256 = 65280 still fits in
            // an unsigned word.
            const __m128i cw = _mm_mullo_epi16(pixels, weights);
            const __m128i fw = _mm_mullo_epi16(fogWords, _mm_sub_epi16(w256, weights));
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(cw, fw), r128), 8);
        };
        const __m128i w16 = _mm_packs_epi32(w, w);         // w0 w1 w2 w3 (twice)
        const __m128i wLo = _mm_unpacklo_epi16(w16, w16);  // w0 w0 w1 w1 w2 w2 w3 w3
        // Doubling the 32-bit pairs gives each weight four times: w0 and w1 for the first two
        // pixels, w2 and w3 for the last two.
        const __m128i weightsLo = _mm_unpacklo_epi32(wLo, wLo), weightsHi = _mm_unpackhi_epi32(wLo, wLo);
        const __m128i lo = mix(_mm_unpacklo_epi8(c, _mm_setzero_si128()), weightsLo);
        const __m128i hi = mix(_mm_unpackhi_epi8(c, _mm_setzero_si128()), weightsHi);
        // The mix ran over the alpha words too; the mask throws that result away and takes the
        // alpha from the input.
        const __m128i mixed = _mm_or_si128(_mm_and_si128(c, alpha), _mm_andnot_si128(alpha, _mm_packus_epi16(lo, hi)));
        if (m == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), mixed);
        } else {
            alignas(16) std::uint32_t four[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(four), mixed);
            std::copy_n(four, m, out + i);
        }
    }
}

// The entries are matched by position, so their order has to follow the members of Set.
const Set kSet{"sse2", Inverse, Scaled, Channel, Bilinear, Depth, Fog};

}  // namespace
}  // namespace sse2

// No FMA: a fused multiply-add would round differently from the one-pixel arithmetic.
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
namespace avx2 {
namespace {

// Lanes below m all ones: the masked loads of a row's last pixels (the others read as 0).
__m256i FirstLanes(int m) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }

// The first m (< 8) values of v to p.
void StorePart(std::uint32_t* p, __m256i v, int m) {
    // Splits m into its bits: for m = 7 it stores four values, then two, then one. A count of 8
    // has none of these bits and would store nothing, so full groups take the plain store.
    __m128i part = _mm256_castsi256_si128(v);
    if (m & 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), part);
        p += 4;
        // The upper half holds values 4 to 7, which come next once the lower four are stored.
        part = _mm256_extracti128_si256(v, 1);
    }
    if (m & 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), part);
        p += 2;
        part = _mm_srli_si128(part, 8);
    }
    if (m & 1) *p = static_cast<std::uint32_t>(_mm_cvtsi128_si32(part));
}

// Four pixels at once: (a0 + dx px) + dyPy.
__m256d PlaneQuad(__m256d a0, __m256d dx, __m256d px, __m256d dyPy) {
    return _mm256_add_pd(_mm256_add_pd(a0, _mm256_mul_pd(dx, px)), dyPy);
}
// The arguments run from the high lane to the low one, so pixel i is in the lowest lane.
__m256d PixelQuad(__m256d px0, int i) { return _mm256_add_pd(px0, _mm256_set_pd(i + 3, i + 2, i + 1, i)); }

void Inverse(double a0, double dx, double dyPy, double px0, int n, double* out) {
    const __m256d va = _mm256_set1_pd(a0), vd = _mm256_set1_pd(dx), dp = _mm256_set1_pd(dyPy), p0 = _mm256_set1_pd(px0);
    const __m256d one = _mm256_set1_pd(1.0);
    // Writes whole groups of four, so out needs room for n rounded up to 4: with n = 5, eight
    // values are written. That is more than the SSE2 version needs.
    for (int i = 0; i < n; i += 4) _mm256_storeu_pd(out + i, _mm256_div_pd(one, PlaneQuad(va, vd, PixelQuad(p0, i), dp)));
}

void Scaled(double a0, double dx, double dyPy, double px0, int n, const double* q, float* out) {
    const __m256d va = _mm256_set1_pd(a0), vd = _mm256_set1_pd(dx), dp = _mm256_set1_pd(dyPy), p0 = _mm256_set1_pd(px0);
    for (int i = 0; i < n; i += 4) {
        __m256d v = PlaneQuad(va, vd, PixelQuad(p0, i), dp);
        // Reads q in groups of four, also past n, which is covered when q was filled by this
        // version's Inverse.
        if (q) v = _mm256_mul_pd(v, _mm256_loadu_pd(q + i));
        // Stores four floats at a time, so out needs the same rounding up to a multiple of 4.
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(v));
    }
}

// Eight at a time, the SSE2 steps. The pixels' offsets from px0 (whole numbers, exact in a double)
// are stepped rather than converted for each group.
void Channel(double a0, double dx, double dyPy, double px0, int n, const double* q, int shift, std::uint32_t* out) {
    const __m256d va = _mm256_set1_pd(a0), vd = _mm256_set1_pd(dx), dp = _mm256_set1_pd(dyPy), p0 = _mm256_set1_pd(px0);
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256d eight = _mm256_set1_pd(8.0);
    __m256d offLo = _mm256_set_pd(3, 2, 1, 0), offHi = _mm256_set_pd(7, 6, 5, 4);
    // Both offset registers advance by 8 along with i. Starting at 0 to 7, the second round holds
    // 8 to 15, and px0 is added afresh each time, so no rounding error builds up.
    for (int i = 0; i < n; i += 8, offLo = _mm256_add_pd(offLo, eight), offHi = _mm256_add_pd(offHi, eight)) {
        const int m = std::min(8, n - i);
        __m256d lo = PlaneQuad(va, vd, _mm256_add_pd(p0, offLo), dp), hi = PlaneQuad(va, vd, _mm256_add_pd(p0, offHi), dp);
        if (q) {
            alignas(32) double f[8] = {1, 1, 1, 1, 1, 1, 1, 1};
            // Factors past the row's end stay 1, so q is not read beyond n.
            std::copy_n(q + i, m, f);
            lo = _mm256_mul_pd(lo, _mm256_load_pd(f));
            hi = _mm256_mul_pd(hi, _mm256_load_pd(f + 4));
        }
        const __m256 v = _mm256_set_m128(_mm256_cvtpd_ps(hi), _mm256_cvtpd_ps(lo));
        const __m256i bytes = _mm256_sll_epi32(
            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_min_ps(_mm256_max_ps(v, zero), top), half)), count);
        if (m == 8) {
            // A full group is merged with the channels already in out in one load and store. A
            // short group goes pixel by pixel, so nothing past n is read or written.
            const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(old, bytes));
        } else {
            alignas(32) std::uint32_t eight[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(eight), bytes);
            for (int k = 0; k < m; ++k) out[i + k] |= eight[k];
        }
    }
}

// Eight pixels' coordinates, weights and addresses at once, their texels gathered; the lerps four
// pixels to a register (the unpacking works within each 128-bit half: pixels 0, 1, 4, 5 in one,
// 2, 3, 6, 7 in the other, and the pack puts them back in order).
void Bilinear(const SamplerSetup& s, const float* u, const float* v, int n, const std::uint8_t* keep,
              std::uint32_t* out) {
    int i = 0;
    if (SimpleAxis(s.width, s.addressU) && SimpleAxis(s.height, s.addressV)) {
        const __m256 w = _mm256_set1_ps(static_cast<float>(s.width)), h = _mm256_set1_ps(static_cast<float>(s.height));
        const __m256 half = _mm256_set1_ps(0.5f), k256 = _mm256_set1_ps(256.0f);
        const __m256i ones = _mm256_set1_epi32(1), pitch = _mm256_set1_epi32(s.pitch);
        const __m256i force = _mm256_set1_epi32(static_cast<int>(s.alphaForce));
        auto weight = [&](__m256 f, __m256 fl) {  // a NaN gives 0, as the scalar conversion does
            const __m256 x = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(f, fl), k256), half);
            return _mm256_and_si256(_mm256_cvttps_epi32(x), _mm256_castps_si256(_mm256_cmp_ps(x, x, _CMP_ORD_Q)));
        };
        auto address = [&](__m256i t, int size, DWORD mode) {
            const __m256i last = _mm256_set1_epi32(size - 1);
            if (mode == D3DTADDRESS_WRAP) return _mm256_and_si256(t, last);
            // AVX2 has the signed 32-bit minimum and maximum, so the clamp needs no masks here;
            // the results are the same.
            return _mm256_min_epi32(_mm256_max_epi32(t, _mm256_setzero_si256()), last);
        };
        const __m256i zero = _mm256_setzero_si256(), k256w = _mm256_set1_epi16(256), k128w = _mm256_set1_epi16(128);
        const int* texels = reinterpret_cast<const int*>(s.texels);
        for (; i < n; i += 8) {
            const int m = std::min(8, n - i);
            if (keep) {
                bool any = false;
                for (int k = 0; k < m && !any; ++k) any = keep[i + k];
                // As in the SSE2 version, one kept pixel causes the whole group to be written,
                // here up to eight pixels.
                if (!any) continue;
            }
            // The last pixels of the row padded with zeros.
            const __m256i lanes = FirstLanes(m);
            // A masked load does not touch memory in lanes that are off, so the arrays need not
            // reach past n. The zeros still lead to texels within the texture.
            const __m256 uu = m == 8 ? _mm256_loadu_ps(u + i) : _mm256_maskload_ps(u + i, lanes);
            const __m256 vv = m == 8 ? _mm256_loadu_ps(v + i) : _mm256_maskload_ps(v + i, lanes);
            const __m256 fu = _mm256_sub_ps(_mm256_mul_ps(uu, w), half);
            const __m256 fv = _mm256_sub_ps(_mm256_mul_ps(vv, h), half);
            // A true floor in one instruction, which also leaves large values as they are, so the
            // truncate-and-correct steps of SSE2 are not needed.
            const __m256 flu = _mm256_round_ps(fu, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m256 flv = _mm256_round_ps(fv, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m256i ix = _mm256_cvttps_epi32(flu), iy = _mm256_cvttps_epi32(flv);
            const __m256i x0 = address(ix, s.width, s.addressU), x1 = address(_mm256_add_epi32(ix, ones), s.width, s.addressU);
            // Row offsets are counted in texels and computed in 32 bits, so row times pitch has to
            // fit in an int.
            const __m256i r0 = _mm256_mullo_epi32(address(iy, s.height, s.addressV), pitch);
            const __m256i r1 = _mm256_mullo_epi32(address(_mm256_add_epi32(iy, ones), s.height, s.addressV), pitch);
            auto texel = [&](__m256i row, __m256i column) {
                // The gather multiplies its index by 4 bytes, so row plus column counts texels.
                // Lanes past m are gathered as well, which is harmless because their addresses
                // went through the same wrap or clamp.
                return _mm256_or_si256(_mm256_i32gather_epi32(texels, _mm256_add_epi32(row, column), 4), force);
            };
            const __m256i tl = texel(r0, x0), tr = texel(r0, x1), bl = texel(r1, x0), br = texel(r1, x1);
            // Each pixel's weight in its four words, in the unpacked pixels' order.
            auto spread = [&](__m256i weights, bool high) {
                const __m256i w16 = _mm256_packs_epi32(weights, weights);
                // Each weight is doubled here and doubled again by the 32-bit unpack, giving the
                // four copies that the four channels of a pixel need.
                const __m256i pairs = _mm256_unpacklo_epi16(w16, w16);
                return high ? _mm256_unpackhi_epi32(pairs, pairs) : _mm256_unpacklo_epi32(pairs, pairs);
            };
            const __m256i wx = weight(fu, flu), wy = weight(fv, flv);
            auto lerp = [&](__m256i a, __m256i b, __m256i wb) {
                const __m256i ia = _mm256_sub_epi16(k256w, wb);
                return _mm256_srli_epi16(
                    _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, ia), _mm256_mullo_epi16(b, wb)), k128w), 8);
            };
            auto half4 = [&](bool high) {
                // The high flag must be the same for texels and weights, so that each pixel meets
                // its own weight.
                auto words = [&](__m256i t) { return high ? _mm256_unpackhi_epi8(t, zero) : _mm256_unpacklo_epi8(t, zero); };
                const __m256i wxs = spread(wx, high), wys = spread(wy, high);
                return lerp(lerp(words(tl), words(tr), wxs), lerp(words(bl), words(br), wxs), wys);
            };
            const __m256i eight = _mm256_packus_epi16(half4(false), half4(true));
            if (m == 8) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), eight);
            } else {
                // A short group stores just its m pixels and leaves what follows in out untouched.
                StorePart(out + i, eight, m);
            }
        }
    }
    // As in the SSE2 version, this loop does work just when the vector path was not entered.
    for (; i < n; ++i)
        if (!keep || keep[i]) out[i] = BilinearTexel(s, u[i], v[i]);
}

// Sixteen at a time, the last ones through padded copies.
int Depth(DWORD func, float minZ, float range, const float* z, const std::uint16_t* row, int n, std::uint16_t* depth,
          std::uint8_t* pass) {
    int passed = 0;
    const __m256 vMin = _mm256_set1_ps(minZ), vRange = _mm256_set1_ps(range), zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f), scale = _mm256_set1_ps(65535.0f), half = _mm256_set1_ps(0.5f);
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
    for (int i = 0; i < n; i += 16) {
        const int m = std::min(16, n - i);
        alignas(32) float tailZ[16] = {};
        alignas(32) std::uint16_t tailRow[16] = {}, tailDepth[16];
        alignas(16) std::uint8_t tailPass[16];
        const float* pz = z + i;
        const std::uint16_t* pr = row + i;
        std::uint16_t* pd = depth + i;
        std::uint8_t* pp = pass + i;
        // The last group of fewer than 16 pixels is padded locally, so the caller's arrays need no
        // spare room in this version either.
        if (m < 16) {
            std::copy_n(pz, m, tailZ);
            std::copy_n(pr, m, tailRow);
            pz = tailZ, pr = tailRow, pd = tailDepth, pp = tailPass;
        }
        auto values = [&](int at) {  // std::clamp's NaN gives 0 as the conversion of NaN does
            __m256 f = _mm256_add_ps(vMin, _mm256_mul_ps(_mm256_loadu_ps(pz + at), vRange));
            f = _mm256_min_ps(_mm256_max_ps(f, zero), one);
            const __m256i v = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(f, scale), half));
            return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);  // the low 16 bits, for the signed pack
        };
        // The pack works within each half: 0-3, 8-11, 4-7, 12-15, put back in order.
        const __m256i d = _mm256_permute4x64_epi64(_mm256_packs_epi32(values(0), values(8)), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pd), d);
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pr));
        const __m256i ds = _mm256_xor_si256(d, flip), bs = _mm256_xor_si256(b, flip);
        // AVX2 has no less-than for integer lanes, so the greater-than is used with its operands
        // swapped.
        const __m256i eq = _mm256_cmpeq_epi16(ds, bs), gt = _mm256_cmpgt_epi16(ds, bs), lt = _mm256_cmpgt_epi16(bs, ds);
        __m256i ok;
        switch (func) {
        case D3DCMP_NEVER: ok = _mm256_setzero_si256(); break;
        case D3DCMP_LESS: ok = lt; break;
        case D3DCMP_EQUAL: ok = eq; break;
        case D3DCMP_LESSEQUAL: ok = _mm256_or_si256(lt, eq); break;
        case D3DCMP_GREATER: ok = gt; break;
        case D3DCMP_NOTEQUAL: ok = _mm256_andnot_si256(eq, _mm256_set1_epi16(-1)); break;
        case D3DCMP_GREATEREQUAL: ok = _mm256_or_si256(gt, eq); break;
        default: ok = _mm256_set1_epi16(-1); break;
        }
        // The pack leaves eight results at the bottom of each half, with zeros above them. The
        // constant 0x08 picks quarter 0 and then quarter 2, which brings pixels 0 to 15 together
        // in the low half.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(_mm256_srli_epi16(ok, 15), _mm256_setzero_si256()), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pp), _mm256_castsi256_si128(bytes));
        if (m < 16) {
            std::copy_n(tailDepth, m, depth + i);
            std::copy_n(tailPass, m, pass + i);
            for (int k = 0; k < m; ++k) passed += tailPass[k];
        } else {
            // Two mask bits per pixel again: sixteen passing pixels give 32 bits, halved to 16.
            passed += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(ok))) / 2;
        }
    }
    return passed;
}

// The SSE2 mix eight pixels at a time.
void Fog(const std::uint32_t* in, const float* factor, int n, std::uint32_t fogColor, std::uint32_t* out) {
    const std::uint32_t fog = fogColor & 0xFFFFFFu;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), k256 = _mm256_set1_ps(256.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    // The unpack works within each half, and as all lanes hold the same colour, each half ends up
    // with the fog colour twice.
    const __m256i fogWords = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(fog)), _mm256_setzero_si256());
    const __m256i w256 = _mm256_set1_epi16(256), r128 = _mm256_set1_epi16(128);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (int i = 0; i < n; i += 8) {
        // The last pixels padded with zeros.
        const int m = std::min(8, n - i);
        const __m256i lanes = FirstLanes(m);
        const __m256 factors = m == 8 ? _mm256_loadu_ps(factor + i) : _mm256_maskload_ps(factor + i, lanes);
        const __m256 f = _mm256_min_ps(_mm256_max_ps(factors, zero), one);  // a NaN gives 0
        const __m256i w = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(f, k256), half));
        const int* from = reinterpret_cast<const int*>(in + i);
        // The masked load keeps the read within the row; lanes that are off read as 0 and are not
        // stored afterwards.
        const __m256i c = m == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)) : _mm256_maskload_epi32(from, lanes);
        auto mix = [&](__m256i pixels, __m256i weights) {
            const __m256i cw = _mm256_mullo_epi16(pixels, weights);
            const __m256i fw = _mm256_mullo_epi16(fogWords, _mm256_sub_epi16(w256, weights));
            // The rounding half and the shift match FogScalar, so a pixel's result does not depend
            // on the version that ran.
            return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(cw, fw), r128), 8);
        };
        // Within each half as in SSE2: pixels 0, 1 | 4, 5 unpacked low, 2, 3 | 6, 7 high.
        const __m256i w16 = _mm256_packs_epi32(w, w);
        const __m256i wLo = _mm256_unpacklo_epi16(w16, w16);
        const __m256i lo = mix(_mm256_unpacklo_epi8(c, _mm256_setzero_si256()), _mm256_unpacklo_epi32(wLo, wLo));
        const __m256i hi = mix(_mm256_unpackhi_epi8(c, _mm256_setzero_si256()), _mm256_unpackhi_epi32(wLo, wLo));
        const __m256i mixed =
            _mm256_or_si256(_mm256_and_si256(c, alpha), _mm256_andnot_si256(alpha, _mm256_packus_epi16(lo, hi)));
        if (m == 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
        } else {
            // Just the m pixels of the row are written, so out may end exactly at n.
            StorePart(out + i, mixed, m);
        }
    }
}

// These functions may hold AVX2 instructions throughout, so the table may be used just after
// Avx2() has returned it. The entries stand in the same order as in the SSE2 table.
const Set kSet{"avx2", Inverse, Scaled, Channel, Bilinear, Depth, Fog};

}  // namespace
}  // namespace avx2
#pragma GCC pop_options

// SSE2 belongs to every x86-64 processor, so this table needs no check at run time.
const Set& Baseline() { return sse2::kSet; }

const Set* Avx2() {
    // The processor is asked once and the answer kept; on one without AVX2 the function returns
    // null, which callers must check.
    static const bool has = __builtin_cpu_supports("avx2");
    return has ? &avx2::kSet : nullptr;
}

const Set& Active() {
    // The static is set up once, at the first call, and C++ makes that safe between threads. Later
    // changes to the environment variable have no effect.
    static const Set* chosen = [] {
        const char* v = std::getenv("TQ_D3D9_SIMD");
        // The null test comes first because a string_view must not be built from null. The value
        // has to be exactly sse2 in lower case; other values leave the automatic choice in force.
        if (v && std::string_view(v) == "sse2") return &Baseline();
        return Avx2() ? Avx2() : &Baseline();
    }();
    return *chosen;
}

}  // namespace tqd3d::rows
