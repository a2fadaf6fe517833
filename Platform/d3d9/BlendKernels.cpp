#include "Platform/d3d9/BlendKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace tqd3d::kernels {

namespace sse2 {
namespace {

struct V {
    using T = __m128i;
    static constexpr int kPixels = 4;
    static constexpr int kLayerChains = 4;  // blendLayers' groups side by side
    static constexpr const char* kName = "sse2";
    static T Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(std::uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T Set32(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static T Set16(std::uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static T Lo(T v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static T Hi(T v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static T Pack(T lo, T hi) { return _mm_packus_epi16(lo, hi); }
    static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
    static T Mul16(T a, T b) { return _mm_mullo_epi16(a, b); }
    static T MulHi16(T a, T b) { return _mm_mulhi_epu16(a, b); }
    static constexpr bool kMaddUbs = false;  // SSSE3 and later
    static T AlphaWords(T v) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T AndNot(T a, T b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T AddSat8(T a, T b) { return _mm_adds_epu8(a, b); }
    static T Gather(const std::uint32_t* base, T index) {  // no gather before AVX2
        alignas(16) std::int32_t i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
        return _mm_set_epi32(static_cast<int>(base[i[3]]), static_cast<int>(base[i[2]]), static_cast<int>(base[i[1]]),
                             static_cast<int>(base[i[0]]));
    }
    static T Unpack32Lo(T a, T b) { return _mm_unpacklo_epi32(a, b); }
    static T Unpack32Hi(T a, T b) { return _mm_unpackhi_epi32(a, b); }
    static T PairWords(T v) { return _mm_or_si128(v, _mm_slli_epi32(v, 16)); }  // the low word in both
    static T Shl32(T v, int n) { return _mm_slli_epi32(v, n); }
    // A plane's bytes along a row, a group at a time: ToByte(float((a0 + dx (px0 + i)) + dyPy)) of
    // pixels i, i + 1, ... in 32-bit lanes (the pixels' offsets stepped: whole numbers, exact).
    struct PlaneRow {
        __m128d a0, dx, dyPy, p0, off0 = _mm_set_pd(1, 0), off1 = _mm_set_pd(3, 2);
        PlaneRow(const AlphaPlane& p)
            : a0(_mm_set1_pd(p.a0)), dx(_mm_set1_pd(p.dx)), dyPy(_mm_set1_pd(p.dyPy)), p0(_mm_set1_pd(p.px0)) {}
        __m128d At(__m128d off) const { return _mm_add_pd(_mm_add_pd(a0, _mm_mul_pd(dx, _mm_add_pd(p0, off))), dyPy); }
        T Next() {
            const __m128 v = _mm_movelh_ps(_mm_cvtpd_ps(At(off0)), _mm_cvtpd_ps(At(off1)));
            off0 = _mm_add_pd(off0, _mm_set1_pd(4));
            off1 = _mm_add_pd(off1, _mm_set1_pd(4));
            // max and min give 0 for NaN and clamp; + 0.5 truncated rounds, as ToByte does.
            return _mm_cvttps_epi32(
                _mm_add_ps(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        }
    };
    static constexpr bool kPermute = false;  // AVX2 and later
    static constexpr bool kMulHrs = false;   // SSSE3 and later
    static constexpr bool kPairedLerps = false;
    static T Shr8x16(T v) { return _mm_srli_epi16(v, 8); }
    static bool AllEqual32(T a, T b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF; }
    static bool AllZero(T a) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF; }
    // The first n pixels (n < 4), the others zero (loads) or left alone (stores).
    static T LoadPart(const std::uint32_t* p, int n) {
        if (n < 2) return _mm_cvtsi32_si128(static_cast<int>(p[0]));
        const T hi = n == 3 ? _mm_cvtsi32_si128(static_cast<int>(p[2])) : _mm_setzero_si128();
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), hi);
    }
    static void StorePart(std::uint32_t* p, T v, int n) {
        if (n < 2) {
            p[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
            return;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
        if (n == 3) p[2] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v)));
    }
    // The first n pixels of p[0, kPixels) from v, the others as they are (the caller's and unchanged meanwhile).
    static void StoreFirst(std::uint32_t* p, T v, int n) { StorePart(p, v, n); }
};

#include "Platform/d3d9/BlendKernels.inc"

}  // namespace
}  // namespace sse2

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
namespace {

struct V {
    using T = __m256i;
    static constexpr int kPixels = 8;
    // blendLayers' groups side by side: six chains of a blend's latency keep the multipliers fed
    // where four leave them waiting (a fifth more layers a second), and fit the 16 registers.
    static constexpr int kLayerChains = 6;
    static constexpr const char* kName = "avx2";
    static T Load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(std::uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T Set32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T Set64(std::uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
    static T Set16(std::uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    // Unpacking and packing work within each 128-bit half, so the pixel order comes back as it was.
    static T Lo(T v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static T Hi(T v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static T Pack(T lo, T hi) { return _mm256_packus_epi16(lo, hi); }
    static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T Mul16(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static T MulHi16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
    static constexpr bool kMaddUbs = true;
    static T MaddUbs(T unsignedBytes, T signedBytes) { return _mm256_maddubs_epi16(unsignedBytes, signedBytes); }
    static T Unpack8Lo(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
    static T Unpack8Hi(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
    static T Shuffle8(T v, T pattern) { return _mm256_shuffle_epi8(v, pattern); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T AlphaWords(T v) {
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }
    // The alpha byte of pixels 0 and 1 (Lo) or 2 and 3 (Hi) of each half, in all eight bytes of
    // that pixel's channels as unpacked.
    static T AlphaPairsLo() { return _mm256_set_epi64x(0x0707070707070707, 0x0303030303030303, 0x0707070707070707, 0x0303030303030303); }
    static T AlphaPairsHi() { return _mm256_set_epi64x(0x0F0F0F0F0F0F0F0F, 0x0B0B0B0B0B0B0B0B, 0x0F0F0F0F0F0F0F0F, 0x0B0B0B0B0B0B0B0B); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T AndNot(T a, T b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static T AddSat8(T a, T b) { return _mm256_adds_epu8(a, b); }
    static T Gather(const std::uint32_t* base, T index) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 4);
    }
    static T Unpack32Lo(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
    static T Unpack32Hi(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
    static T PairWords(T v) { return _mm256_or_si256(v, _mm256_slli_epi32(v, 16)); }
    static constexpr bool kPermute = true;
    static T Permute(T v, T index) { return _mm256_permutevar8x32_epi32(v, index); }
    // Lerps as multiply-adds of texel pairs (RowLerp, kPaired plans); four texels from line + start[l]
    // in each 128-bit half l.
    static constexpr bool kPairedLerps = true;
    static T Windows(const std::uint32_t* line, const std::int32_t* start) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + start[0]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + start[1])), 1);
    }
    static T Sub32(T a, T b) { return _mm256_sub_epi32(a, b); }
    static constexpr bool kMulHrs = true;
    static T MulHrs(T a, T b) { return _mm256_mulhrs_epi16(a, b); }
    static T Min32(T a, T b) { return _mm256_min_epi32(a, b); }
    static T Shl32(T v, int n) { return _mm256_slli_epi32(v, n); }
    struct PlaneRow {  // as SSE2's
        __m256d a0, dx, dyPy, p0, off0 = _mm256_set_pd(3, 2, 1, 0), off1 = _mm256_set_pd(7, 6, 5, 4);
        PlaneRow(const AlphaPlane& p)
            : a0(_mm256_set1_pd(p.a0)), dx(_mm256_set1_pd(p.dx)), dyPy(_mm256_set1_pd(p.dyPy)), p0(_mm256_set1_pd(p.px0)) {}
        __m256d At(__m256d off) const {
            return _mm256_add_pd(_mm256_add_pd(a0, _mm256_mul_pd(dx, _mm256_add_pd(p0, off))), dyPy);
        }
        T Next() {
            const __m256 v = _mm256_set_m128(_mm256_cvtpd_ps(At(off1)), _mm256_cvtpd_ps(At(off0)));
            off0 = _mm256_add_pd(off0, _mm256_set1_pd(8));
            off1 = _mm256_add_pd(off1, _mm256_set1_pd(8));
            return _mm256_cvttps_epi32(_mm256_add_ps(
                _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
        }
    };
    static T Shr8x16(T v) { return _mm256_srli_epi16(v, 8); }
    static T Sar8x16(T v) { return _mm256_srai_epi16(v, 8); }
    static T PackSigned(T lo, T hi) { return _mm256_packs_epi16(lo, hi); }
    static T MinSigned8(T a, T b) { return _mm256_min_epi8(a, b); }
    static T MaxSigned8(T a, T b) { return _mm256_max_epi8(a, b); }
    static bool AllEqual32(T a, T b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1; }
    static bool AllZero(T a) { return _mm256_testz_si256(a, a) != 0; }
    // The first n pixels, the others zero (loads) or left alone (stores).
    static T LoadPart(const std::uint32_t* p, int n) { return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), Lanes(n)); }
    static void StorePart(std::uint32_t* p, T v, int n) { _mm256_maskstore_epi32(reinterpret_cast<int*>(p), Lanes(n), v); }
    static T Lanes(int n) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
    // The first n pixels of p[0, kPixels) from v, the others as they are (the caller's and unchanged
    // meanwhile): a whole load and store, where a masked store costs several times more on some processors.
    static void StoreFirst(std::uint32_t* p, T v, int n) { Store(p, _mm256_blendv_epi8(Load(p), v, Lanes(n))); }
};

#include "Platform/d3d9/BlendKernels.inc"

}  // namespace
}  // namespace avx2
#pragma GCC pop_options

// clang takes no "#pragma GCC target": there the AVX-512 kernels exist only in a build for them.
#if !defined(__clang__) || defined(__AVX512BW__)
#define TQ_D3D9_AVX512 1
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#pragma GCC diagnostic push
// GCC 12's AVX-512 headers start some results from an "undefined" register it then calls uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace avx512 {
namespace {

struct V {
    using T = __m512i;
    static constexpr int kPixels = 16;
    static constexpr int kLayerChains = 4;  // blendLayers' groups side by side
    static constexpr const char* kName = "avx512";
    static T Load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
    static void Store(std::uint32_t* p, T v) { _mm512_storeu_si512(p, v); }
    static T Set32(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static T Set16(std::uint16_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }
    // Unpacking, packing and byte shuffles work within each 128-bit quarter, as with AVX2.
    static T Lo(T v) { return _mm512_unpacklo_epi8(v, _mm512_setzero_si512()); }
    static T Hi(T v) { return _mm512_unpackhi_epi8(v, _mm512_setzero_si512()); }
    static T Pack(T lo, T hi) { return _mm512_packus_epi16(lo, hi); }
    static T Add16(T a, T b) { return _mm512_add_epi16(a, b); }
    static T Sub16(T a, T b) { return _mm512_sub_epi16(a, b); }
    static T Mul16(T a, T b) { return _mm512_mullo_epi16(a, b); }
    static T MulHi16(T a, T b) { return _mm512_mulhi_epu16(a, b); }
    static constexpr bool kMaddUbs = true;
    static T MaddUbs(T unsignedBytes, T signedBytes) { return _mm512_maddubs_epi16(unsignedBytes, signedBytes); }
    static T Unpack8Lo(T a, T b) { return _mm512_unpacklo_epi8(a, b); }
    static T Unpack8Hi(T a, T b) { return _mm512_unpackhi_epi8(a, b); }
    static T Shuffle8(T v, T pattern) { return _mm512_shuffle_epi8(v, pattern); }
    static T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
    static T AlphaWords(T v) {
        return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }
    static T AlphaPairsLo() { return _mm512_broadcast_i32x4(_mm_set_epi64x(0x0707070707070707, 0x0303030303030303)); }
    static T AlphaPairsHi() { return _mm512_broadcast_i32x4(_mm_set_epi64x(0x0F0F0F0F0F0F0F0F, 0x0B0B0B0B0B0B0B0B)); }
    static T And(T a, T b) { return _mm512_and_si512(a, b); }
    static T AndNot(T a, T b) { return _mm512_andnot_si512(a, b); }  // ~a & b
    static T Or(T a, T b) { return _mm512_or_si512(a, b); }
    static T AddSat8(T a, T b) { return _mm512_adds_epu8(a, b); }
    static T Gather(const std::uint32_t* base, T index) { return _mm512_i32gather_epi32(index, base, 4); }
    static T Unpack32Lo(T a, T b) { return _mm512_unpacklo_epi32(a, b); }
    static T Unpack32Hi(T a, T b) { return _mm512_unpackhi_epi32(a, b); }
    static T PairWords(T v) { return _mm512_or_si512(v, _mm512_slli_epi32(v, 16)); }
    static constexpr bool kPermute = true;
    static T Permute(T v, T index) { return _mm512_permutexvar_epi32(index, v); }
    static constexpr bool kPairedLerps = false;  // not measured on a processor with AVX-512 yet
    static T Sub32(T a, T b) { return _mm512_sub_epi32(a, b); }
    static constexpr bool kMulHrs = true;
    static T MulHrs(T a, T b) { return _mm512_mulhrs_epi16(a, b); }
    static T Min32(T a, T b) { return _mm512_min_epi32(a, b); }
    static T Shl32(T v, int n) { return _mm512_slli_epi32(v, static_cast<unsigned>(n)); }
    struct PlaneRow {  // as SSE2's
        __m512d a0, dx, dyPy, p0, off0 = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0),
                                  off1 = _mm512_set_pd(15, 14, 13, 12, 11, 10, 9, 8);
        PlaneRow(const AlphaPlane& p)
            : a0(_mm512_set1_pd(p.a0)), dx(_mm512_set1_pd(p.dx)), dyPy(_mm512_set1_pd(p.dyPy)), p0(_mm512_set1_pd(p.px0)) {}
        __m512d At(__m512d off) const {
            return _mm512_add_pd(_mm512_add_pd(a0, _mm512_mul_pd(dx, _mm512_add_pd(p0, off))), dyPy);
        }
        T Next() {
            const __m512d both = _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(_mm512_cvtpd_ps(At(off0)))),
                                                    _mm256_castps_pd(_mm512_cvtpd_ps(At(off1))), 1);
            const __m512 v = _mm512_castpd_ps(both);
            off0 = _mm512_add_pd(off0, _mm512_set1_pd(16));
            off1 = _mm512_add_pd(off1, _mm512_set1_pd(16));
            return _mm512_cvttps_epi32(_mm512_add_ps(
                _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(255.0f)), _mm512_set1_ps(0.5f)));
        }
    };
    static T Shr8x16(T v) { return _mm512_srli_epi16(v, 8); }
    static bool AllEqual32(T a, T b) { return _mm512_cmpeq_epi32_mask(a, b) == 0xFFFF; }
    static bool AllZero(T a) { return _mm512_test_epi32_mask(a, a) == 0; }
    // The first n pixels, the others zero (loads) or left alone (stores).
    static T LoadPart(const std::uint32_t* p, int n) { return _mm512_maskz_loadu_epi32(Lanes(n), p); }
    static void StorePart(std::uint32_t* p, T v, int n) { _mm512_mask_storeu_epi32(p, Lanes(n), v); }
    static __mmask16 Lanes(int n) { return static_cast<__mmask16>((1u << n) - 1); }
    static void StoreFirst(std::uint32_t* p, T v, int n) { StorePart(p, v, n); }
};

#include "Platform/d3d9/BlendKernels.inc"

}  // namespace
}  // namespace avx512
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

const Set& Baseline() { return sse2::kSet; }

const Set* Avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has ? &avx2::kSet : nullptr;
}

const Set* Avx512() {
#if defined(TQ_D3D9_AVX512)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has ? &avx512::kSet : nullptr;
#else
    return nullptr;
#endif
}

const Set& Active() {
    static const Set* chosen = [] {
        const char* v = std::getenv("TQ_D3D9_SIMD");
        const std::string_view asked = v ? v : "";
        if (asked == "sse2") return &Baseline();
        if (asked != "avx2" && Avx512()) return Avx512();
        return Avx2() ? Avx2() : &Baseline();
    }();
    return *chosen;
}

}  // namespace tqd3d::kernels
