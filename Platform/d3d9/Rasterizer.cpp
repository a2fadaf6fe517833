#include "Platform/d3d9/Rasterizer.h"

#include "Platform/d3d9/BandPool.h"
#include "Platform/d3d9/BlendKernels.h"
#include "Platform/d3d9/ColumnSampler.h"
#include "Platform/d3d9/LayerStack.h"
#include "Platform/d3d9/PointRows.h"
#include "Platform/d3d9/RowKernels.h"
#include "Platform/d3d9/ScaledRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace tqd3d {

namespace {

constexpr int kChunk = 256;

// round(a * b / 255) for a, b in 0..255.
inline std::uint32_t Mul8(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
// round(v / 255) for v in 0..65025.
inline std::uint32_t Div255(std::uint32_t v) {
    const std::uint32_t t = v + 128;
    return (t + (t >> 8)) >> 8;
}
inline std::uint32_t Ch(std::uint32_t c, int i) { return (c >> (i * 8)) & 255; }

template <class F>
inline std::uint32_t PerChannel(std::uint32_t x, std::uint32_t y, F f) {
    return f(x & 255, y & 255) | (f((x >> 8) & 255, (y >> 8) & 255) << 8) | (f((x >> 16) & 255, (y >> 16) & 255) << 16) |
           (f(x >> 24, y >> 24) << 24);
}

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// A screen coordinate (|v| <= 1e6) in 1/256 pixels, rounded half away from zero as std::llround
// does, without the library call (v * 256 and its half are exact in a double).
inline std::int64_t Fixed8(float v) {
    const double x = static_cast<double>(v) * 256.0;
    const auto r = static_cast<std::int64_t>(std::fabs(x) + 0.5);
    return x < 0 ? -r : r;
}

inline int Address(int t, int size, DWORD mode) {
    switch (mode) {
    case D3DTADDRESS_WRAP: {
        // Power-of-two sizes (nearly every texture) wrap with a mask: the same texel, no division.
        if ((size & (size - 1)) == 0) return t & (size - 1);
        const int m = t % size;
        return m < 0 ? m + size : m;
    }
    case D3DTADDRESS_MIRROR: {
        if ((size & (size - 1)) == 0) {
            const int m = t & (2 * size - 1);
            return m < size ? m : 2 * size - 1 - m;
        }
        int m = t % (2 * size);
        if (m < 0) m += 2 * size;
        return m < size ? m : 2 * size - 1 - m;
    }
    case D3DTADDRESS_BORDER:
        return (t < 0 || t >= size) ? -1 : t;
    case D3DTADDRESS_MIRRORONCE:
        if (t < 0) t = -t - 1;
        return std::min(t, size - 1);
    case D3DTADDRESS_CLAMP:
    default:
        return std::clamp(t, 0, size - 1);
    }
}

inline std::uint32_t Fetch(const SamplerSetup& s, int x, int y) {
    // Inside the texture every address mode gives the texel itself (and no division).
    if (static_cast<unsigned>(x) < static_cast<unsigned>(s.width) && static_cast<unsigned>(y) < static_cast<unsigned>(s.height))
        return s.texels[static_cast<std::size_t>(y) * s.pitch + x] | s.alphaForce;
    const int ax = Address(x, s.width, s.addressU), ay = Address(y, s.height, s.addressV);
    if (ax < 0 || ay < 0) return s.border;
    return s.texels[static_cast<std::size_t>(ay) * s.pitch + ax] | s.alphaForce;
}

inline std::uint32_t Lerp8(std::uint32_t a, std::uint32_t b, std::uint32_t w) {  // w in 0..256
    return (a * (256 - w) + b * w + 128) >> 8;
}

// One axis of a sample: the texel addresses (-1: the border) and, for a linear filter, the weight
// of the second (0..256).
struct AxisTap {
    int a0 = 0, a1 = 0;
    std::uint32_t w = 0;
};

inline AxisTap LinearTap(float u, int size, DWORD mode) {
    const float f = u * static_cast<float>(size) - 0.5f;
    const float fl = std::floor(f);
    const int x = static_cast<int>(fl);
    return {Address(x, size, mode), Address(x + 1, size, mode), static_cast<std::uint32_t>((f - fl) * 256.0f + 0.5f)};
}

// A texel at resolved addresses, as Fetch gives it (inside the texture every mode is the identity).
inline std::uint32_t TapTexel(const SamplerSetup& s, int x, int y) {
    if (x < 0 || y < 0) return s.border;
    return s.texels[static_cast<std::size_t>(y) * s.pitch + x] | s.alphaForce;
}

inline std::uint32_t Bilerp(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, std::uint32_t wx,
                            std::uint32_t wy) {
#if defined(__SSE2__)
    // The same two rounds of Lerp8, four channels of both rows at once (every sum fits 16 bits).
    const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
    const __m128i left = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(c01), static_cast<int>(c00)), zero);
    const __m128i right = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(c11), static_cast<int>(c10)), zero);
    const __m128i rows = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<short>(256 - wx))),
                                    _mm_mullo_epi16(right, _mm_set1_epi16(static_cast<short>(wx)))),
                      c128),
        8);
    const __m128i mixed = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rows, _mm_set1_epi16(static_cast<short>(256 - wy))),
                                    _mm_mullo_epi16(_mm_srli_si128(rows, 8), _mm_set1_epi16(static_cast<short>(wy)))),
                      c128),
        8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero)));
#endif
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const std::uint32_t top = Lerp8((c00 >> sh) & 255, (c10 >> sh) & 255, wx);
        const std::uint32_t bottom = Lerp8((c01 >> sh) & 255, (c11 >> sh) & 255, wx);
        out |= Lerp8(top, bottom, wy) << sh;
    }
    return out;
}

}  // namespace

std::uint32_t BilinearTexel(const SamplerSetup& s, float u, float v) {
    const float fu = u * static_cast<float>(s.width) - 0.5f, fv = v * static_cast<float>(s.height) - 0.5f;
    const float flu = std::floor(fu), flv = std::floor(fv);
    const int x0 = static_cast<int>(flu), y0 = static_cast<int>(flv);
    const auto wx = static_cast<std::uint32_t>((fu - flu) * 256.0f + 0.5f);
    const auto wy = static_cast<std::uint32_t>((fv - flv) * 256.0f + 0.5f);
    return Bilerp(Fetch(s, x0, y0), Fetch(s, x0 + 1, y0), Fetch(s, x0, y0 + 1), Fetch(s, x0 + 1, y0 + 1), wx, wy);
}

namespace {

inline int PointCoord(float u, int size) { return static_cast<int>(std::floor(u * static_cast<float>(size))); }

inline AxisTap PointTap(float u, int size, DWORD mode) { return {Address(PointCoord(u, size), size, mode), 0, 0}; }

inline std::uint32_t PointTexel(const SamplerSetup& s, float u, float v) {
    return Fetch(s, PointCoord(u, s.width), PointCoord(v, s.height));
}

}  // namespace

// row[i] = depth[i] where pass[i].
void WriteDepthRow(const std::uint16_t* depth, const std::uint8_t* pass, int n, std::uint16_t* row) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i keep = _mm_cmpeq_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pass + i)), _mm_setzero_si128()),
            _mm_setzero_si128());
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                         _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, fresh)));
    }
#endif
    for (; i < n; ++i)
        if (pass[i]) row[i] = depth[i];
}

namespace {

using rows::ToByte;

inline std::uint32_t PackColor(float r, float g, float b, float a) {
    return (ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

// Blend factor of one channel: c is the channel index (3 = alpha).
inline std::uint32_t Factor(DWORD f, std::uint32_t src, std::uint32_t dst, std::uint32_t blendFactor, int c) {
    switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return Ch(src, c);
    case D3DBLEND_INVSRCCOLOR: return 255 - Ch(src, c);
    case D3DBLEND_SRCALPHA: return src >> 24;
    case D3DBLEND_INVSRCALPHA: return 255 - (src >> 24);
    case D3DBLEND_DESTALPHA: return dst >> 24;
    case D3DBLEND_INVDESTALPHA: return 255 - (dst >> 24);
    case D3DBLEND_DESTCOLOR: return Ch(dst, c);
    case D3DBLEND_INVDESTCOLOR: return 255 - Ch(dst, c);
    case D3DBLEND_SRCALPHASAT: return c == 3 ? 255 : std::min(src >> 24, 255 - (dst >> 24));
    case D3DBLEND_BLENDFACTOR: return Ch(blendFactor, c);
    case D3DBLEND_INVBLENDFACTOR: return 255 - Ch(blendFactor, c);
    default: return 255;
    }
}

inline std::uint32_t BlendChannel(DWORD op, std::uint32_t s, std::uint32_t d, std::uint32_t sf, std::uint32_t df) {
    std::int32_t v;
    switch (op) {
    case D3DBLENDOP_SUBTRACT: v = static_cast<std::int32_t>(s * sf) - static_cast<std::int32_t>(d * df); break;
    case D3DBLENDOP_REVSUBTRACT: v = static_cast<std::int32_t>(d * df) - static_cast<std::int32_t>(s * sf); break;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    case D3DBLENDOP_ADD:
    default: v = static_cast<std::int32_t>(s * sf + d * df); break;
    }
    v = std::clamp(v, 0, 65025);
    return Div255(static_cast<std::uint32_t>(v));
}

}  // namespace

namespace {

// Texture rows written as they are, the texture's and the target's missing alpha ORed in on the way
// (the kernels' rectangle signature; the colour is white or unused).
void CopyRect(const std::uint32_t* src, int srcPitch, std::uint32_t, std::uint32_t* dst, int dstPitch, int n, int rows,
              std::uint32_t orMask, bool, std::uint32_t texelOr) {
    const std::uint32_t mask = orMask | texelOr;
    for (int r = 0; r < rows; ++r) {
        const std::uint32_t* from = src + static_cast<std::ptrdiff_t>(r) * srcPitch;
        std::uint32_t* to = dst + static_cast<std::ptrdiff_t>(r) * dstPitch;
        if (mask == 0) {
            std::memcpy(to, from, sizeof(std::uint32_t) * static_cast<std::size_t>(n));
        } else {
            for (int i = 0; i < n; ++i) to[i] = from[i] | mask;
        }
    }
}

std::uint32_t BlendPixel(const DrawSetup& s, std::uint32_t src, std::uint32_t dst) {
    DWORD sb = s.srcBlend, db = s.destBlend;
    if (sb == D3DBLEND_BOTHSRCALPHA) { sb = D3DBLEND_SRCALPHA; db = D3DBLEND_INVSRCALPHA; }
    if (sb == D3DBLEND_BOTHINVSRCALPHA) { sb = D3DBLEND_INVSRCALPHA; db = D3DBLEND_SRCALPHA; }
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        out |= BlendChannel(s.blendOp, Ch(src, c), Ch(dst, c), Factor(sb, src, dst, s.blendFactor, c),
                            Factor(db, src, dst, s.blendFactor, c))
               << (c * 8);
    }
    DWORD sa = sb, da = db, opa = s.blendOp;
    if (s.srcBlendAlpha != 0) {  // separate alpha blending
        sa = s.srcBlendAlpha;
        da = s.destBlendAlpha;
        opa = s.blendOpAlpha;
        if (sa == D3DBLEND_BOTHSRCALPHA) { sa = D3DBLEND_SRCALPHA; da = D3DBLEND_INVSRCALPHA; }
        if (sa == D3DBLEND_BOTHINVSRCALPHA) { sa = D3DBLEND_INVSRCALPHA; da = D3DBLEND_SRCALPHA; }
    }
    out |= BlendChannel(opa, src >> 24, dst >> 24, Factor(sa, src, dst, s.blendFactor, 3),
                        Factor(da, src, dst, s.blendFactor, 3))
           << 24;
    return out;
}

std::uint32_t CombineStageOp(DWORD op, std::uint32_t a1, std::uint32_t a2, std::uint32_t a0, std::uint32_t ba) {
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return PerChannel(a1, a2, [](std::uint32_t x, std::uint32_t y) { return Mul8(x, y); });
    case D3DTOP_MODULATE2X:
        return PerChannel(a1, a2, [](std::uint32_t x, std::uint32_t y) { return std::min(255u, 2 * Mul8(x, y)); });
    case D3DTOP_MODULATE4X:
        return PerChannel(a1, a2, [](std::uint32_t x, std::uint32_t y) { return std::min(255u, 4 * Mul8(x, y)); });
    case D3DTOP_ADD: return PerChannel(a1, a2, [](std::uint32_t x, std::uint32_t y) { return std::min(255u, x + y); });
    case D3DTOP_ADDSIGNED:
        return PerChannel(a1, a2, [](std::uint32_t x, std::uint32_t y) {
            return static_cast<std::uint32_t>(std::clamp(static_cast<int>(x + y) - 128, 0, 255));
        });
    case D3DTOP_ADDSIGNED2X:
        return PerChannel(a1, a2, [](std::uint32_t x, std::uint32_t y) {
            return static_cast<std::uint32_t>(std::clamp(2 * (static_cast<int>(x + y) - 128), 0, 255));
        });
    case D3DTOP_SUBTRACT:
        return PerChannel(a1, a2, [](std::uint32_t x, std::uint32_t y) { return x > y ? x - y : 0u; });
    case D3DTOP_ADDSMOOTH:
        return PerChannel(a1, a2, [](std::uint32_t x, std::uint32_t y) { return std::min(255u, x + y - Mul8(x, y)); });
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA: {
        const std::uint32_t w = ba >> 24;
        return PerChannel(a1, a2, [w](std::uint32_t x, std::uint32_t y) { return Div255(x * w + y * (255 - w)); });
    }
    case D3DTOP_BLENDTEXTUREALPHAPM: {
        const std::uint32_t w = ba >> 24;
        return PerChannel(a1, a2, [w](std::uint32_t x, std::uint32_t y) { return std::min(255u, x + Mul8(y, 255 - w)); });
    }
    case D3DTOP_MULTIPLYADD: {
        const std::uint32_t p = PerChannel(a1, a2, [](std::uint32_t x, std::uint32_t y) { return Mul8(x, y); });
        return PerChannel(a0, p, [](std::uint32_t x, std::uint32_t y) { return std::min(255u, x + y); });
    }
    case D3DTOP_LERP: {
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c)
            out |= Div255(Ch(a0, c) * Ch(a1, c) + (255 - Ch(a0, c)) * Ch(a2, c)) << (c * 8);
        return out;
    }
    default:
        return a1;
    }
}

}  // namespace

bool BuildDrawSetup(const DeviceState& st, SurfaceImpl* target, SurfaceImpl* depth, DrawSetup& s) {
    if (!target) return false;
    s.target = target;
    const D3DVIEWPORT9& vp = st.viewport;
    RECT clip{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
              static_cast<LONG>(vp.Y + vp.Height)};
    clip.left = std::max<LONG>(clip.left, 0);
    clip.top = std::max<LONG>(clip.top, 0);
    clip.right = std::min<LONG>(clip.right, target->Width());
    clip.bottom = std::min<LONG>(clip.bottom, target->Height());
    if (st.rs[D3DRS_SCISSORTESTENABLE]) {
        clip.left = std::max(clip.left, st.scissor.left);
        clip.top = std::max(clip.top, st.scissor.top);
        clip.right = std::min(clip.right, st.scissor.right);
        clip.bottom = std::min(clip.bottom, st.scissor.bottom);
    }
    s.clip = clip;
    s.viewMinZ = vp.MinZ;
    s.viewMaxZ = vp.MaxZ;
    if (depth && st.rs[D3DRS_ZENABLE] != D3DZB_FALSE && depth->Width() >= target->Width() &&
        depth->Height() >= target->Height()) {
        s.depth = reinterpret_cast<std::uint16_t*>(depth->Bits());
        s.depthPitch = depth->Pitch() / 2;
        s.depthTest = true;
        s.depthWrite = st.rs[D3DRS_ZWRITEENABLE] != 0;
        s.zFunc = st.rs[D3DRS_ZFUNC];
    }
    s.textureFactor = st.rs[D3DRS_TEXTUREFACTOR];
    s.alphaTest = st.rs[D3DRS_ALPHATESTENABLE] != 0;
    s.alphaFunc = st.rs[D3DRS_ALPHAFUNC];
    s.alphaRef = st.rs[D3DRS_ALPHAREF] & 255;
    s.blend = st.rs[D3DRS_ALPHABLENDENABLE] != 0;
    s.srcBlend = st.rs[D3DRS_SRCBLEND];
    s.destBlend = st.rs[D3DRS_DESTBLEND];
    s.blendOp = st.rs[D3DRS_BLENDOP];
    if (st.rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        s.srcBlendAlpha = st.rs[D3DRS_SRCBLENDALPHA];
        s.destBlendAlpha = st.rs[D3DRS_DESTBLENDALPHA];
        s.blendOpAlpha = st.rs[D3DRS_BLENDOPALPHA];
    } else {
        s.srcBlendAlpha = 0;
    }
    s.blendFactor = st.rs[D3DRS_BLENDFACTOR];
    // A test that rejects only alpha 0 before a source-alpha blend changes nothing: such a pixel
    // leaves the target exactly as it was. The depth buffer would notice, so only without it.
    const bool rejectsOnlyZero = (s.alphaFunc == D3DCMP_GREATER && s.alphaRef == 0) ||
                                 (s.alphaFunc == D3DCMP_GREATEREQUAL && s.alphaRef <= 1) ||
                                 (s.alphaFunc == D3DCMP_NOTEQUAL && s.alphaRef == 0) ||
                                 s.alphaFunc == D3DCMP_ALWAYS;
    const bool sourceAlphaBlend = s.blend && s.blendOp == D3DBLENDOP_ADD && s.srcBlend == D3DBLEND_SRCALPHA &&
                                  (s.destBlend == D3DBLEND_INVSRCALPHA || s.destBlend == D3DBLEND_ONE) &&
                                  !st.rs[D3DRS_SEPARATEALPHABLENDENABLE];
    if (s.alphaTest && rejectsOnlyZero && sourceAlphaBlend && !s.depthTest) s.alphaTest = false;
    s.colorWrite = st.rs[D3DRS_COLORWRITEENABLE] & 0xF;
    s.flatShade = st.rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    s.cull = st.rs[D3DRS_CULLMODE];
    s.lastPixel = st.rs[D3DRS_LASTPIXEL] != 0;

    s.stageCount = 0;
    for (int i = 0; i < kMaxStages; ++i) {
        const auto& t = st.tss[i];
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        StageSetup& g = s.stages[i];
        g.colorOp = t[D3DTSS_COLOROP];
        g.colorArg1 = t[D3DTSS_COLORARG1];
        g.colorArg2 = t[D3DTSS_COLORARG2];
        g.colorArg0 = t[D3DTSS_COLORARG0];
        g.alphaOp = t[D3DTSS_ALPHAOP];
        g.alphaArg1 = t[D3DTSS_ALPHAARG1];
        g.alphaArg2 = t[D3DTSS_ALPHAARG2];
        g.alphaArg0 = t[D3DTSS_ALPHAARG0];
        g.texCoordIndex = t[D3DTSS_TEXCOORDINDEX] & 7;
        auto refs = [](DWORD a) { return (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
        const bool three = g.colorOp == D3DTOP_MULTIPLYADD || g.colorOp == D3DTOP_LERP;
        const bool threeA = g.alphaOp == D3DTOP_MULTIPLYADD || g.alphaOp == D3DTOP_LERP;
        const bool blendTex = g.colorOp == D3DTOP_BLENDTEXTUREALPHA || g.colorOp == D3DTOP_BLENDTEXTUREALPHAPM ||
                              g.alphaOp == D3DTOP_BLENDTEXTUREALPHA || g.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM;
        g.usesTexture = refs(g.colorArg1) || refs(g.colorArg2) || (three && refs(g.colorArg0)) ||
                        (g.alphaOp != D3DTOP_DISABLE &&
                         (refs(g.alphaArg1) || refs(g.alphaArg2) || (threeA && refs(g.alphaArg0)))) ||
                        blendTex;
        TextureImpl* tex = st.textures[i].get();
        if (g.usesTexture && tex) {
            SamplerSetup& sm = g.sampler;
            const auto& sp = st.samp[i];
            sm.texture = tex;
            sm.addressU = sp[D3DSAMP_ADDRESSU];
            sm.addressV = sp[D3DSAMP_ADDRESSV];
            sm.magFilter = sp[D3DSAMP_MAGFILTER];
            sm.minFilter = sp[D3DSAMP_MINFILTER];
            sm.mipFilter = sp[D3DSAMP_MIPFILTER];
            sm.lodBias = std::bit_cast<float>(sp[D3DSAMP_MIPMAPLODBIAS]);
            sm.maxMipLevel = sp[D3DSAMP_MAXMIPLEVEL];
            sm.border = sp[D3DSAMP_BORDERCOLOR];
        } else {
            g.usesTexture = g.usesTexture && tex;  // a missing texture reads as opaque white
        }
        ++s.stageCount;
    }
    const D3DFORMAT f = target->Format();
    const bool argb32 = f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8;
    if (s.stageCount == 1 && s.stages[0].usesTexture) {
        const StageSetup& g = s.stages[0];
        auto texDiffuse = [](DWORD a, DWORD b) {
            return (a == D3DTA_TEXTURE && b == D3DTA_DIFFUSE) || (a == D3DTA_DIFFUSE && b == D3DTA_TEXTURE);
        };
        auto selectsTexture = [](DWORD op, DWORD a1, DWORD a2) {
            return (op == D3DTOP_SELECTARG1 && a1 == D3DTA_TEXTURE) || (op == D3DTOP_SELECTARG2 && a2 == D3DTA_TEXTURE);
        };
        const bool texTimesDiffuse = g.colorOp == D3DTOP_MODULATE && g.alphaOp == D3DTOP_MODULATE &&
                                     texDiffuse(g.colorArg1, g.colorArg2) && texDiffuse(g.alphaArg1, g.alphaArg2);
        const bool alone = !s.alphaTest && !s.depthTest && s.colorWrite == 0xF && argb32;
        const bool sourceAlpha = s.blend && s.blendOp == D3DBLENDOP_ADD && s.srcBlendAlpha == 0 &&
                                 s.srcBlend == D3DBLEND_SRCALPHA;
        s.modulateBlend = texTimesDiffuse && alone && sourceAlpha && s.destBlend == D3DBLEND_INVSRCALPHA;
        s.modulateAdd = texTimesDiffuse && alone && sourceAlpha && s.destBlend == D3DBLEND_ONE;
        const bool texture = selectsTexture(g.colorOp, g.colorArg1, g.colorArg2) &&
                             selectsTexture(g.alphaOp, g.alphaArg1, g.alphaArg2);
        s.copyTexture = !s.blend && alone && (texture || texTimesDiffuse);
        s.copyNeedsWhite = !texture;
    }
    {
        // The source's alpha is the diffuse's, alone or modulated, and a source alpha of 0 makes the
        // blend give back the target (d * 255 / 255 = d); a depth write would still change something.
        const StageSetup& g = s.stages[0];
        auto isDiffuse = [](DWORD a) { return a == D3DTA_DIFFUSE; };
        const bool diffuseAlpha =
            s.stageCount == 0 ||
            (s.stageCount == 1 && ((g.alphaOp == D3DTOP_MODULATE && (isDiffuse(g.alphaArg1) || isDiffuse(g.alphaArg2))) ||
                                   (g.alphaOp == D3DTOP_SELECTARG1 && isDiffuse(g.alphaArg1)) ||
                                   (g.alphaOp == D3DTOP_SELECTARG2 && isDiffuse(g.alphaArg2))));
        const bool keepsTarget = s.blend && s.srcBlendAlpha == 0 && s.srcBlend == D3DBLEND_SRCALPHA &&
                                 (s.destBlend == D3DBLEND_INVSRCALPHA || s.destBlend == D3DBLEND_ONE) &&
                                 (s.blendOp == D3DBLENDOP_ADD || s.blendOp == D3DBLENDOP_REVSUBTRACT);
        s.zeroAlphaKeeps = diffuseAlpha && keepsTarget && argb32 && !(s.depthTest && s.depthWrite);
    }
    return s.clip.left < s.clip.right && s.clip.top < s.clip.bottom;
}

namespace {

// The samplers of a primitive's stages, left unset: ChooseLevel fills those of the textured stages
// (nothing reads the others), and zeroing all eight was a sixth of a primitive's set-up.
struct StageSamplers {
    StageSamplers() {}
    SamplerSetup& operator[](int i) { return at[i]; }
    union {
        SamplerSetup at[kMaxStages];
    };
};
static_assert(std::is_trivially_copyable_v<SamplerSetup> && std::is_trivially_destructible_v<SamplerSetup>);

}  // namespace

struct Rasterizer::Chunk {
    // The chunk's pixels are the spans' one after the other: several rows of one primitive share
    // one pass through the pipeline. y and x are the first span's.
    struct Span {
        int y, x, n, at;
    };
    int y = 0, x = 0, n = 0;
    int spanCount = 0;
    Span spans[kChunk];
    void Add(int row, int column, int count) {
        if (spanCount == 0) y = row, x = column;
        spans[spanCount++] = {row, column, count, n};
        n += count;
    }
    void Clear() { n = spanCount = 0; }
    bool constDiffuse = false;
    std::uint32_t diffuseValue = 0;
    // The attribute rows are filled a few values past a span's end.
    std::uint32_t diffuse[kChunk];
    float z[kChunk + rows::kRowSlack];
    float fog[kChunk + rows::kRowSlack];
    float u[kMaxTexCoords][kChunk + rows::kRowSlack];
    float v[kMaxTexCoords][kChunk + rows::kRowSlack];
    bool texDirect[kMaxStages]{};
    int texOffX[kMaxStages]{}, texOffY[kMaxStages]{};
    bool texLinear[kMaxStages]{};
    SamplerSetup* sampler[kMaxStages]{};
    // Unrotated sampling without perspective: each column's texel columns and weight once per
    // primitive, from columnBase on, and the row's.
    const AxisTap* columnTaps[kMaxStages]{};
    int columnBase[kMaxStages]{};
    AxisTap rowTap[kMaxStages]{};
    // The same linear taps as separate rows of first columns, second columns and weights, for the
    // span kernel; only where every column lies inside the texture.
    const std::int32_t* columnX0[kMaxStages]{};
    const std::int32_t* columnX1[kMaxStages]{};
    const std::int32_t* columnW[kMaxStages]{};
    // Perspective sampling with the same 1/w and u down each column: through kept rows. One per
    // stage, made for the first such stage only: eight made and destroyed with every primitive
    // were a tenth of its set-up.
    std::vector<ColumnSampler> columns;
    // The samples of one texture row over the chunk's columns (lerped across for a linear filter),
    // kept while the rows below sample the same texture rows (a magnified picture): two per chunk
    // column (x / kChunk, eight columns), per stage. Such chunks hold one span.
    struct KeptRow {
        int x = 0, n = 0, row = -1;
        std::uint32_t texels[kChunk];
    };
    std::vector<KeptRow> kept[kMaxStages];
    // Row textureRow's samples of stage s, made by fill(out) unless kept; `keep` names the other row
    // of the same chunk column still needed, which is not replaced.
    template <class Fill>
    const std::uint32_t* KeptSamples(int s, int textureRow, int keep, Fill fill) {
        std::vector<KeptRow>& cache = kept[s];
        if (cache.empty()) cache.resize(16);
        KeptRow* pair = &cache[static_cast<std::size_t>((x / kChunk) & 7) * 2];
        auto holds = [&](const KeptRow& e, int r) { return e.row == r && e.x == x && e.n == n; };
        for (int k = 0; k < 2; ++k)
            if (holds(pair[k], textureRow)) return pair[k].texels;
        KeptRow& e = holds(pair[0], keep) ? pair[1] : pair[0];
        fill(e.texels);
        e.x = x;
        e.n = n;
        e.row = textureRow;
        return e.texels;
    }
};

Rasterizer::Rasterizer(const DrawSetup& setup, const RECT& clip) : s_(setup), clip_(clip) {}

namespace {

// Whether a primitive's texel-per-pixel scale can change the level or the filter ChooseLevel gives.
bool ScaleMatters(const SamplerSetup& s) {
    auto filter = [](DWORD f) { return f == D3DTEXF_NONE ? D3DTEXF_POINT : f; };
    return (s.mipFilter != D3DTEXF_NONE && s.texture->GetLevelCount() > 1) || filter(s.minFilter) != filter(s.magFilter);
}

// Chooses the level and filter of each textured stage for one primitive from its texel-per-pixel scale.
void ChooseLevel(const StageSetup& g, SamplerSetup& out, float rho) {
    out = g.sampler;
    TextureImpl* tex = g.sampler.texture;
    UINT level = 0;
    float lod = rho > 0 ? std::log2(rho) : -100.0f;
    if (out.mipFilter != D3DTEXF_NONE && tex->GetLevelCount() > 1) {
        const float l = lod + out.lodBias;
        const int maxLevel = static_cast<int>(tex->GetLevelCount()) - 1;
        level = static_cast<UINT>(std::clamp(static_cast<int>(std::floor(l + 0.5f)), static_cast<int>(out.maxMipLevel),
                                             maxLevel));
    }
    SurfaceImpl* surf = tex->Level(level);
    out.texels = level == 0 && g.sampler.inPendingCopy ? surf->PendingCopyView(&out.pitch) : surf->ArgbView(&out.pitch);
    out.width = surf->Width();
    out.height = surf->Height();
    out.alphaForce = level == 0 && g.sampler.opaqueTexels ? 0xFF000000u : surf->AlphaForce();
    const bool minify = lod + out.lodBias > 0.0f;
    const DWORD filter = minify ? out.minFilter : out.magFilter;
    out.magFilter = out.minFilter = (filter == D3DTEXF_NONE ? D3DTEXF_POINT : filter);
}

}  // namespace

namespace {

bool SamePosition(const RasterVertex& a, const RasterVertex& b) { return a.x == b.x && a.y == b.y; }

bool SameAttributes(const RasterVertex& a, const RasterVertex& b) {
    return std::memcmp(&a, &b, sizeof(RasterVertex)) == 0;
}

// The attributes are one plane over the rectangle when both diagonals have the same sums.
bool Planar(const RasterVertex& p, const RasterVertex& q, const RasterVertex& r, const RasterVertex& s) {
    auto same = [](float a, float b, float c, float d) { return a + b == c + d; };
    if (!same(p.z, q.z, r.z, s.z) || !same(p.rhw, q.rhw, r.rhw, s.rhw) || !same(p.r, q.r, r.r, s.r) ||
        !same(p.g, q.g, r.g, s.g) || !same(p.b, q.b, r.b, s.b) || !same(p.a, q.a, r.a, s.a))
        return false;
    for (int t = 0; t < kMaxTexCoords; ++t)
        if (!same(p.u[t], q.u[t], r.u[t], s.u[t]) || !same(p.v[t], q.v[t], r.v[t], s.v[t])) return false;
    return true;
}

}  // namespace

const RasterVertex* RectFourthCorner(const RasterVertex* const (&t1)[3], const RasterVertex* const (&t2)[3],
                                     DWORD cull) {
    // The shared edge must be a diagonal: two vertices in common, the other two at the remaining corners.
    int shared1[2], shared2[2], n = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (SamePosition(*t1[i], *t2[j])) {
                if (n == 2 || !SameAttributes(*t1[i], *t2[j])) return nullptr;
                shared1[n] = i;
                shared2[n] = j;
                ++n;
            }
    if (n != 2) return nullptr;
    const RasterVertex& p = *t1[shared1[0]];
    const RasterVertex& q = *t1[shared1[1]];
    const RasterVertex& r = *t1[3 - shared1[0] - shared1[1]];
    const RasterVertex& s = *t2[3 - shared2[0] - shared2[1]];
    const bool diagonal = p.x != q.x && p.y != q.y;
    const bool corners = ((r.x == p.x && r.y == q.y && s.x == q.x && s.y == p.y) ||
                          (r.x == q.x && r.y == p.y && s.x == p.x && s.y == q.y));
    if (!diagonal || !corners || !Planar(p, q, r, s)) return nullptr;
    if (cull != D3DCULL_NONE) {
        // Both halves must face the same way for one decision to do.
        auto wind = [](const RasterVertex* const (&t)[3]) {
            return (t[1]->x - t[0]->x) * (t[2]->y - t[0]->y) - (t[2]->x - t[0]->x) * (t[1]->y - t[0]->y) > 0;
        };
        if (wind(t1) != wind(t2)) return nullptr;
    }
    return &s;
}

namespace {

// The farthest a pixel the primitive (its fixed-point corners) can draw inside the clip lies from
// pixel 0, 0, along both axes together.
double PixelReach(const RECT& clip, const std::int64_t (&X)[3], const std::int64_t (&Y)[3], const RasterVertex* fourth) {
    std::int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    std::int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    if (fourth) {
        minX = std::min(minX, Fixed8(fourth->x));
        maxX = std::max(maxX, Fixed8(fourth->x));
        minY = std::min(minY, Fixed8(fourth->y));
        maxY = std::max(maxY, Fixed8(fourth->y));
    }
    const double l = std::max<double>(static_cast<double>(minX) / 256.0 - 1, clip.left);
    const double r = std::min<double>(static_cast<double>(maxX) / 256.0 + 1, clip.right);
    const double t = std::max<double>(static_cast<double>(minY) / 256.0 - 1, clip.top);
    const double b = std::min<double>(static_cast<double>(maxY) / 256.0 + 1, clip.bottom);
    return std::max(std::fabs(l), std::fabs(r)) + std::max(std::fabs(t), std::fabs(b));
}

}  // namespace

SurfaceImpl* Rasterizer::WholeCopySource(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                                         const RasterVertex& fourth, std::uint32_t* mask) {
    CopyProbe probe;
    probe_ = &probe;
    Triangle(a, b, c, &fourth);
    probe_ = nullptr;
    *mask = probe.mask;
    return probe.source;
}

bool Rasterizer::DirectTexels(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                              const RasterVertex& fourth, int stage, RECT* texels) {
    CopyProbe probe;
    probe.stage = stage;
    probe_ = &probe;
    Triangle(a, b, c, &fourth);
    probe_ = nullptr;
    *texels = probe.texels;
    return probe.direct;
}

bool Rasterizer::TryRect(const RasterVertex* const (&t1)[3], const RasterVertex* const (&t2)[3]) {
    const RasterVertex* fourth = RectFourthCorner(t1, t2, s_.cull);
    if (!fourth) return false;
    Triangle(*t1[0], *t1[1], *t1[2], fourth);
    return true;
}

namespace {

// An attribute's plane in pixels relative to the primitive's first corner.
struct Plane {
    double a0, dx, dy;
    double At(double px, double py) const { return a0 + dx * px + dy * py; }
};

}  // namespace

namespace {

// The first pixel column whose centre is at or right of the edge (xa, ya)-(xb, yb) (1/256 pixels,
// yb > ya) on each row: ceil((xa dy + (yc - ya)(xb - xa)) / (256 dy)) at row centre yc, divided
// once at the first row and then stepped by the quotient and remainder of a row's change.
struct EdgeWalk {
    std::int64_t column = 0, rest = 0, divisor = 1, stepColumns = 0, stepRest = 0;
    void Start(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t yc) {
        const std::int64_t dy = yb - ya;
        divisor = dy * 256;
        const std::int64_t top = xa * dy + (yc - ya) * (xb - xa) + divisor - 1;  // ceil as a floor
        column = FloorDiv(top, divisor);
        rest = top - column * divisor;
        const std::int64_t step = 256 * (xb - xa);
        stepColumns = FloorDiv(step, divisor);
        stepRest = step - stepColumns * divisor;
    }
    void Step() {
        column += stepColumns;
        rest += stepRest;
        if (rest >= divisor) {
            rest -= divisor;
            ++column;
        }
    }
};

}  // namespace

bool IsTriangleCulled(DWORD cull, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    const RasterVertex* v[3] = {&a, &b, &c};
    for (const RasterVertex* p : v)
        if (!(std::fabs(p->x) <= 1e6f && std::fabs(p->y) <= 1e6f)) return true;
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = Fixed8(v[i]->x);
        Y[i] = Fixed8(v[i]->y);
    }
    const std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    return area == 0 || (cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0);
}

namespace {

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// What the texel columns of an unrotated stage's pixel columns follow from: its u plane and first
// vertex (bit for bit), the columns, the texture's width, address mode and filter, and whether the
// rows are drawn as ScaledRows or PointRows.
struct ColumnKey {
    std::uint64_t a0, dx, dy, x0, y0;
    int from, to, width;
    DWORD address;
    bool linear, scaledRows;
    bool operator==(const ColumnKey&) const = default;
};

// The columns' taps; where every one lies inside the texture and the filter is linear, the same as
// rows of first columns, second columns and weights for the span kernels (and the ScaledRows).
struct ColumnBlock {
    std::vector<AxisTap> taps;
    std::vector<std::int32_t> rows;
    std::optional<ScaledRows> scaled;
    std::optional<PointRows> points;
};

std::shared_ptr<const ColumnBlock> MakeColumns(const ColumnKey& k) {
    auto block = std::make_shared<ColumnBlock>();
    const Plane pu{std::bit_cast<double>(k.a0), std::bit_cast<double>(k.dx), std::bit_cast<double>(k.dy)};
    const double x0 = std::bit_cast<double>(k.x0), y0 = std::bit_cast<double>(k.y0);
    const std::size_t columns = static_cast<std::size_t>(k.to - k.from);
    block->taps.resize(columns);
    for (int x = k.from; x < k.to; ++x) {
        // The same coordinate as the chunk's (its v plays no part: pu.dy is 0).
        const float u = static_cast<float>(pu.At(x - x0, -y0) * 1.0);
        block->taps[static_cast<std::size_t>(x - k.from)] =
            k.linear ? LinearTap(u, k.width, k.address) : PointTap(u, k.width, k.address);
    }
    const bool inside =
        std::all_of(block->taps.begin(), block->taps.end(), [](const AxisTap& c) { return c.a0 >= 0 && c.a1 >= 0; });
    if (k.linear && inside) {
        block->rows.resize(3 * columns);
        std::int32_t* rows = block->rows.data();
        for (std::size_t i = 0; i < columns; ++i) {
            rows[i] = block->taps[i].a0;
            rows[columns + i] = block->taps[i].a1;
            rows[2 * columns + i] = static_cast<std::int32_t>(block->taps[i].w);
        }
        if (k.scaledRows) block->scaled.emplace(rows, rows + columns, rows + 2 * columns, static_cast<int>(columns));
    }
    if (!k.linear && k.scaledRows) {
        std::vector<std::int32_t> texelColumns(columns);
        for (std::size_t i = 0; i < columns; ++i) texelColumns[i] = block->taps[i].a0;
        block->points.emplace(texelColumns);
    }
    return block;
}

// The bands of a batch each set up the same primitives, and a frame often draws the last one's
// again: the last few column blocks of the thread are kept.
std::shared_ptr<const ColumnBlock> ColumnsOf(const ColumnKey& key) {
    struct Kept {
        ColumnKey key;
        std::shared_ptr<const ColumnBlock> block;
    };
    // A text page's window and name box alone take about a dozen.
    constexpr int kKept = 16;
    thread_local Kept kept[kKept];
    thread_local int next = 0;
    for (const Kept& e : kept)
        if (e.block && e.key == key) return e.block;
    kept[next] = {key, MakeColumns(key)};
    const auto& block = kept[next].block;
    next = (next + 1) % kKept;
    return block;
}

}  // namespace

void Rasterizer::Triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                          const RasterVertex* rectFourth) {
    const RasterVertex* v[3] = {&a, &b, &c};
    for (const RasterVertex* p : v)
        if (!(std::fabs(p->x) <= 1e6f && std::fabs(p->y) <= 1e6f)) return;
    if (rectFourth && !(std::fabs(rectFourth->x) <= 1e6f && std::fabs(rectFourth->y) <= 1e6f)) return;
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = Fixed8(v[i]->x);
        Y[i] = Fixed8(v[i]->y);
    }
    const std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return;
    if (s_.cull == D3DCULL_CCW && area < 0) return;
    if (s_.cull == D3DCULL_CW && area > 0) return;
    {
        // Nothing to do outside the clip rows (bands of a batch see every primitive).
        std::int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
        if (rectFourth) {
            const std::int64_t y3 = Fixed8(rectFourth->y);
            minY = std::min(minY, y3);
            maxY = std::max(maxY, y3);
        }
        if (CeilDiv(maxY, 256) <= clip_.top || CeilDiv(minY, 256) >= clip_.bottom) return;
    }

    // Plane equations of the attributes, in pixels relative to vertex a.
    const double x0 = X[0] / 256.0, y0 = Y[0] / 256.0;
    const double dx1 = X[1] / 256.0 - x0, dy1 = Y[1] / 256.0 - y0;
    const double dx2 = X[2] / 256.0 - x0, dy2 = Y[2] / 256.0 - y0;
    const double det = dx1 * dy2 - dx2 * dy1;
    auto plane = [&](double A0, double A1, double A2) {
        const double d1 = A1 - A0, d2 = A2 - A0;
        return Plane{A0, (d1 * dy2 - d2 * dy1) / det, (d2 * dx1 - d1 * dx2) / det};
    };
    const bool perspective = !(a.rhw == b.rhw && a.rhw == c.rhw);
    const double qa = perspective ? a.rhw : 1.0, qb = perspective ? b.rhw : 1.0, qc = perspective ? c.rhw : 1.0;
    const Plane pq = plane(qa, qb, qc);
    const Plane pz = plane(a.z, b.z, c.z);
    const Plane pf = s_.fog ? plane(a.fog * qa, b.fog * qb, c.fog * qc) : Plane{};

    Chunk chunk;
    // Diffuse: constant for flat shading or equal vertex colours.
    const bool sameColor = a.r == b.r && a.r == c.r && a.g == b.g && a.g == c.g && a.b == b.b && a.b == c.b &&
                           a.a == b.a && a.a == c.a;
    chunk.constDiffuse = s_.flatShade || sameColor;
    chunk.diffuseValue = PackColor(a.r, a.g, a.b, a.a);
    if (s_.zeroAlphaKeeps && chunk.constDiffuse && (chunk.diffuseValue >> 24) == 0) return;
    Plane pc[4];  // only with varying colours
    static constexpr int kDiffuseShift[4] = {16, 8, 0, 24};
    bool diffuseVaries[4]{};
    std::uint32_t diffuseFixed = 0;
    if (!chunk.constDiffuse) {
        pc[0] = plane(a.r * qa, b.r * qb, c.r * qc);
        pc[1] = plane(a.g * qa, b.g * qb, c.g * qc);
        pc[2] = plane(a.b * qa, b.b * qb, c.b * qc);
        pc[3] = plane(a.a * qa, b.a * qb, c.a * qc);
        for (int k = 0; k < 4; ++k) {
            // a0 + 0 px + 0 py is a0 at every (finite) pixel.
            diffuseVaries[k] = perspective || pc[k].dx != 0 || pc[k].dy != 0;
            if (!diffuseVaries[k]) diffuseFixed |= ToByte(static_cast<float>(pc[k].a0)) << kDiffuseShift[k];
        }
    }
    // Texture coordinates of the sets the stages read.
    Plane pu[kMaxTexCoords], pv[kMaxTexCoords];  // only the sets in setUsed
    bool setUsed[kMaxTexCoords]{};
    StageSamplers samplers;
    for (int i = 0; i < s_.stageCount; ++i) {
        const StageSetup& g = s_.stages[i];
        if (!g.usesTexture) continue;
        const int t = static_cast<int>(g.texCoordIndex);
        if (!setUsed[t]) {
            pu[t] = plane(a.u[t] * qa, b.u[t] * qb, c.u[t] * qc);
            pv[t] = plane(a.v[t] * qa, b.v[t] * qb, c.v[t] * qc);
            setUsed[t] = true;
        }
        // Texel-per-pixel scale at the centroid, where it can choose the level or the filter.
        double rho = 1;
        if (ScaleMatters(g.sampler)) {
            const double cx = (dx1 + dx2) / 3.0, cy = (dy1 + dy2) / 3.0;
            const double q = pq.At(cx, cy), uq = pu[t].At(cx, cy), vq = pv[t].At(cx, cy);
            const double dudx = (pu[t].dx * q - uq * pq.dx) / (q * q), dudy = (pu[t].dy * q - uq * pq.dy) / (q * q);
            const double dvdx = (pv[t].dx * q - vq * pq.dx) / (q * q), dvdy = (pv[t].dy * q - vq * pq.dy) / (q * q);
            TextureImpl* tex = g.sampler.texture;
            const double W = tex->Level(0)->Width(), H = tex->Level(0)->Height();
            rho = std::max(std::hypot(dudx * W, dvdx * H), std::hypot(dudy * W, dvdy * H));
        }
        ChooseLevel(g, samplers[i], static_cast<float>(rho));
        chunk.sampler[i] = &samplers[i];
        chunk.texLinear[i] = samplers[i].magFilter != D3DTEXF_POINT;
        // One texel per pixel, unrotated and on texel centres: rows of the texture are copied as they are.
        const double Wl = samplers[i].width, Hl = samplers[i].height;
        const double eu = std::fabs(pu[t].dx * Wl - 1) + std::fabs(pu[t].dy * Wl);
        const double ev = std::fabs(pv[t].dx * Hl) + std::fabs(pv[t].dy * Hl - 1);
        const bool tight = std::fabs(pu[t].dx * Wl - 1) < 1e-6 && std::fabs(pu[t].dy * Wl) < 1e-6 &&
                           std::fabs(pv[t].dx * Hl) < 1e-6 && std::fabs(pv[t].dy * Hl - 1) < 1e-6;
        if (!perspective && (tight || (!chunk.texLinear[i] && eu < 1e-3 && ev < 1e-3))) {
            const double ox = pu[t].At(-x0, -y0) * Wl - 0.5, oy = pv[t].At(-x0, -y0) * Hl - 0.5;
            const double rx = std::round(ox), ry = std::round(oy);
            // POINT sampling takes the texel whose square holds the coordinate: where the mapping is
            // one texel per pixel up to a drift (from pixel 0, 0) that stays within a quarter texel
            // over every pixel the primitive can draw, and the coordinates are small enough for the
            // float arithmetic to keep hundredths of a texel, each pixel's own coordinate falls in
            // the square the copy reads.
            const double reach = PixelReach(clip_, X, Y, rectFourth);
            const bool pointExact = !chunk.texLinear[i] && std::fabs(ox - rx) + eu * reach < 0.25 &&
                                    std::fabs(oy - ry) + ev * reach < 0.25 && std::fabs(ox) + reach < 1e5 &&
                                    std::fabs(oy) + reach < 1e5;
            if ((tight && std::fabs(ox - rx) < 1e-3 && std::fabs(oy - ry) < 1e-3) || pointExact) {
                chunk.texDirect[i] = true;
                chunk.texOffX[i] = static_cast<int>(rx);
                chunk.texOffY[i] = static_cast<int>(ry);
            }
        }
    }

    // The columns' texel columns of unrotated stages, over the primitive's columns in the clip.
    std::int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    if (rectFourth) {
        minX = std::min(minX, Fixed8(rectFourth->x));
        maxX = std::max(maxX, Fixed8(rectFourth->x));
    }
    const int colFrom = static_cast<int>(std::max<std::int64_t>(CeilDiv(minX, 256), clip_.left));
    const int colTo = static_cast<int>(std::min<std::int64_t>(CeilDiv(maxX, 256), clip_.right));
    const std::size_t columns = colFrom < colTo ? static_cast<std::size_t>(colTo - colFrom) : 0;
    bool axisTaps[kMaxStages]{};
    std::shared_ptr<const ColumnBlock> columnBlocks[kMaxStages];
    for (int i = 0; i < s_.stageCount; ++i) {
        const StageSetup& g = s_.stages[i];
        const int t = static_cast<int>(g.texCoordIndex);
        if (!g.usesTexture || chunk.texDirect[i] || perspective || pu[t].dy != 0 || pv[t].dx != 0 || colFrom >= colTo)
            continue;
        const SamplerSetup& sm = samplers[i];
        // A rectangle of such a stage under the modulated blend draws its rows straight into the target.
        const bool scaledRows = i == 0 && rectFourth && s_.modulateBlend && chunk.constDiffuse;
        const ColumnBlock& block = *(columnBlocks[i] = ColumnsOf(ColumnKey{Bits(pu[t].a0), Bits(pu[t].dx), Bits(pu[t].dy),
                                                                           Bits(x0), Bits(y0), colFrom, colTo, sm.width,
                                                                           sm.addressU, chunk.texLinear[i], scaledRows}));
        chunk.columnTaps[i] = block.taps.data();
        chunk.columnBase[i] = colFrom;
        axisTaps[i] = true;
        if (!block.rows.empty()) {
            chunk.columnX0[i] = block.rows.data();
            chunk.columnX1[i] = block.rows.data() + columns;
            chunk.columnW[i] = block.rows.data() + 2 * columns;
        }
    }
    const ScaledRows* scaled = columnBlocks[0] && columnBlocks[0]->scaled ? &*columnBlocks[0]->scaled : nullptr;
    const PointRows* points = columnBlocks[0] && columnBlocks[0]->points ? &*columnBlocks[0]->points : nullptr;

    // Linear perspective stages whose 1/w and u stay the same down the columns (a picture turned about
    // the vertical axis).
    bool keptRows[kMaxStages]{};
    for (int i = 0; i < s_.stageCount; ++i) {
        const int t = static_cast<int>(s_.stages[i].texCoordIndex);
        if (!s_.stages[i].usesTexture || !perspective || !chunk.texLinear[i] || chunk.texDirect[i]) continue;
        if (chunk.columns.empty()) chunk.columns.resize(kMaxStages);
        keptRows[i] = chunk.columns[i].Start(samplers[i], colFrom, colTo, x0, y0, {pq.a0, pq.dx, pq.dy},
                                               {pu[t].a0, pu[t].dx, pu[t].dy}, {pv[t].a0, pv[t].dx, pv[t].dy});
    }

    // A turned picture of opaque texels under white, blended or copied: its samples are what the
    // target takes, so the sampler writes them straight into the target's rows.
    const bool white = chunk.constDiffuse && chunk.diffuseValue == 0xFFFFFFFFu;
    const bool turnedStraight = keptRows[0] && s_.stageCount == 1 && !s_.fog && white &&
                                samplers[0].alphaForce == 0xFF000000u && (s_.modulateBlend || s_.copyTexture);

    // The coordinate sets each pixel needs (those of stages sampled from their coordinates).
    int uvSets[kMaxTexCoords], uvSetCount = 0;
    for (int t = 0; t < kMaxTexCoords; ++t) {
        bool needed = false;
        for (int i = 0; i < s_.stageCount; ++i)
            needed |= s_.stages[i].usesTexture && static_cast<int>(s_.stages[i].texCoordIndex) == t &&
                      !chunk.texDirect[i] && !axisTaps[i] && !keptRows[i];
        if (setUsed[t] && needed) uvSets[uvSetCount++] = t;
    }

    // Sort by y (then x) for the edge walk.
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int i, int j) { return Y[i] != Y[j] ? Y[i] < Y[j] : X[i] < X[j]; });
    const std::int64_t XA = X[order[0]], YA = Y[order[0]], XB = X[order[1]], YB = Y[order[1]];
    const std::int64_t XC = X[order[2]], YC = Y[order[2]];
    // Is the middle vertex left of the long edge A-C?
    const bool midLeft = (XC - XA) * (YB - YA) - (XB - XA) * (YC - YA) > 0;

    // A rectangle: pixels whose centres lie in [left, right) x [top, bottom), as its two triangles give.
    std::int64_t rectL = 0, rectR = 0;
    if (rectFourth) {
        const std::int64_t X3 = Fixed8(rectFourth->x);
        rectL = CeilDiv(std::min({X[0], X[1], X[2], X3}), 256);
        rectR = CeilDiv(std::max({X[0], X[1], X[2], X3}), 256);
    }
    const int yStart = static_cast<int>(std::max<std::int64_t>(CeilDiv(YA, 256), clip_.top));
    const int yEnd = static_cast<int>(std::min<std::int64_t>(
        CeilDiv(rectFourth ? std::max<std::int64_t>(YC, Fixed8(rectFourth->y)) : YC, 256),
        clip_.bottom));
    // Texels read in place, one colour, whole spans (or rectangles) to one kernel: the sprite cases.
    const bool direct = chunk.constDiffuse && chunk.sampler[0] && chunk.texDirect[0] && !s_.fog;
    const auto rect = !direct                                                     ? nullptr
                      : s_.modulateBlend                                         ? kernels::Active().modulateBlendRect
                      : s_.modulateAdd                                           ? kernels::Active().modulateAddRect
                      : s_.copyTexture && (!s_.copyNeedsWhite || chunk.diffuseValue == 0xFFFFFFFFu) ? &CopyRect
                                                                                 : nullptr;
    const bool wholeSpans = rect != nullptr;
    // Texels read in place or by column and row keep to one span a chunk.
    bool packRows = true;
    for (int i = 0; i < s_.stageCount; ++i) packRows = packRows && !chunk.texDirect[i] && !axisTaps[i];
    const std::uint32_t orMask = s_.target->Format() == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    if (probe_ && probe_->stage >= 0) {
        // Every path below reads a stage sampled in place at pixel (x, y) from texel (x, y) moved by
        // the offset, over the rectangle's rows and columns in the clip. Its tight mapping does not
        // depend on the clip, and a point-sampled one found exact over the reach of this clip is
        // exact over any part of it where the rectangle draws.
        const int st = probe_->stage;
        if (st < s_.stageCount && chunk.sampler[st] && chunk.texDirect[st]) {
            probe_->direct = true;
            const std::int64_t l = std::max<std::int64_t>(rectL, clip_.left), r = std::min<std::int64_t>(rectR, clip_.right);
            if (l < r && yStart < yEnd)
                probe_->texels = RECT{static_cast<LONG>(l + chunk.texOffX[st]), static_cast<LONG>(yStart + chunk.texOffY[st]),
                                      static_cast<LONG>(r + chunk.texOffX[st]), static_cast<LONG>(yEnd + chunk.texOffY[st])};
        }
        return;
    }
    if (probe_) {
        // The rows below would take the copy for every row of the clip, from texel (x, y) at pixel (x, y).
        const SamplerSetup* sm = chunk.sampler[0];
        SurfaceImpl* level = sm ? sm->texture->Level(0) : nullptr;
        if (rect == &CopyRect && rectFourth && chunk.texOffX[0] == 0 && chunk.texOffY[0] == 0 && rectL <= clip_.left &&
            rectR >= clip_.right && yStart == clip_.top && yEnd == clip_.bottom && clip_.left == 0 && clip_.top == 0 &&
            sm->texels == reinterpret_cast<const std::uint32_t*>(level->ReadBits()) && sm->width == level->Width() &&
            sm->height == level->Height() && clip_.right <= sm->width && clip_.bottom <= sm->height) {
            probe_->source = level;
            probe_->mask = orMask | sm->alphaForce;
        }
        return;
    }
    const rows::Set& steps = rows::Active();
    // 1 / q at each pixel, for the attributes that are interpolated in perspective.
    const bool pixelQ = perspective && (s_.fog || !chunk.constDiffuse || uvSetCount > 0);
    // A soft edge (texels read in place under a colour of its own at each pixel, the modulated blend,
    // nothing else): each row's colours and its blend straight into the target, no pass through Shade.
    const bool softEdge = s_.modulateBlend && !chunk.constDiffuse && chunk.texDirect[0] && !perspective && !s_.fog;
    auto softEdgeRow = [&](const Chunk& ch, int y, std::int64_t xl, std::int64_t xr) {
        const SamplerSetup& sm = *ch.sampler[0];
        const std::int64_t tx = xl + ch.texOffX[0], ty = y + ch.texOffY[0];
        if (ty < 0 || ty >= sm.height || tx < 0 || tx + (xr - xl) > sm.width) return false;
        FlushLayers();
        const std::uint32_t* texels = sm.texels + static_cast<std::size_t>(ty) * sm.pitch + tx;
        std::uint32_t* dst = reinterpret_cast<std::uint32_t*>(s_.target->Row(y)) + xl;
        const double py = y - y0;
        if (!diffuseVaries[0] && !diffuseVaries[1] && !diffuseVaries[2]) {
            // Only the alpha varies: its plane goes into the blend.
            kernels::Active().modulatePlaneBlend(texels, sm.alphaForce, diffuseFixed,
                                                 {pc[3].a0, pc[3].dx, pc[3].dy * py, static_cast<double>(xl) - x0}, dst,
                                                 static_cast<int>(xr - xl), orMask);
            return true;
        }
        for (std::int64_t xs = xl; xs < xr; xs += kChunk) {
            const int n = static_cast<int>(std::min<std::int64_t>(kChunk, xr - xs));
            std::uint32_t colours[kChunk];
            std::fill_n(colours, n, diffuseFixed);
            for (int c = 0; c < 4; ++c)
                if (diffuseVaries[c])
                    steps.channel(pc[c].a0, pc[c].dx, pc[c].dy * py, static_cast<double>(xs) - x0, n, nullptr,
                                  kDiffuseShift[c], colours);
            kernels::Active().modulateColoursBlend(texels + (xs - xl), sm.alphaForce, colours, dst + (xs - xl), n, orMask);
        }
        return true;
    };
    auto drawRows = [&](Chunk& chunk, int yFrom, int yTo) {
    std::optional<ScaledRows::Band> scaledBand;
    if (scaled) scaledBand.emplace(*scaled);
    std::optional<PointRows::Band> pointBand;
    if (points) pointBand.emplace(*points);
    if (wholeSpans && rectFourth && yFrom < yTo) {
        // A sprite rectangle: every row has the same span, the kernel takes them all in one call.
        const std::int64_t xl = std::max<std::int64_t>(rectL, clip_.left), xr = std::min<std::int64_t>(rectR, clip_.right);
        if (xl >= xr) return;
        const SamplerSetup& sm = *chunk.sampler[0];
        const std::int64_t tx = xl + chunk.texOffX[0], ty = yFrom + chunk.texOffY[0], rowsDrawn = yTo - yFrom;
        if (ty >= 0 && ty + rowsDrawn <= sm.height && tx >= 0 && tx + (xr - xl) <= sm.width) {
            // The rows [from, to) of columns [l, r).
            auto part = [&](int from, int to, std::int64_t l, std::int64_t r) {
                if (from >= to || l >= r) return;
                const std::int64_t row = from + chunk.texOffY[0];
                rect(sm.texels + static_cast<std::size_t>(row) * sm.pitch + l + chunk.texOffX[0], sm.pitch,
                     chunk.diffuseValue, reinterpret_cast<std::uint32_t*>(s_.target->Row(from)) + l,
                     s_.target->Pitch() / 4, static_cast<int>(r - l), to - from, orMask, row + (to - from) < sm.height,
                     sm.alphaForce);
            };
            if (hide_) {
                // A few rows at a time, the columns a later draw covers in all of them left out.
                FlushLayers();
                constexpr int kRows = 8;
                int whole = yFrom;  // rows from here on are drawn across
                for (int y = yFrom; y < yTo; y += kRows) {
                    const int end = std::min(yTo, y + kRows);
                    std::int64_t hl, hr;
                    hide_->Columns(y, end - 1, hl, hr);
                    hl = std::max(hl, xl);
                    hr = std::min(hr, xr);
                    if (hl >= hr) continue;
                    part(whole, y, xl, xr);
                    part(y, end, xl, hl);
                    part(y, end, hr, xr);
                    whole = end;
                }
                part(whole, yTo, xl, xr);
                return;
            }
            if (stack_ && !s_.bands && rect == kernels::Active().modulateBlendRect &&
                stack_->Add({reinterpret_cast<std::uint32_t*>(s_.target->Row(0)), s_.target->Pitch() / 4,
                             s_.target->Height(), orMask},
                            {sm.texels + static_cast<std::size_t>(ty) * sm.pitch + tx, sm.pitch, chunk.diffuseValue,
                             static_cast<int>(xl), yFrom, static_cast<int>(xr - xl), static_cast<int>(rowsDrawn),
                             ty + rowsDrawn < sm.height, sm.alphaForce}))
                return;
            FlushLayers();
            part(yFrom, yTo, xl, xr);
            return;
        }
    }
    FlushLayers();
    // The edges' columns row by row, stepped in whole numbers from their first row.
    EdgeWalk longEdge, shortEdge;
    bool shortIsLower = false;
    if (!rectFourth && yFrom < yTo) {
        const std::int64_t yc = static_cast<std::int64_t>(yFrom) * 256;
        longEdge.Start(XA, YA, XC, YC, yc);
        shortIsLower = yc >= YB;
        if (shortIsLower)
            shortEdge.Start(XB, YB, XC, YC, yc);
        else
            shortEdge.Start(XA, YA, XB, YB, yc);
    }
    for (int y = yFrom; y < yTo; ++y) {
        const std::int64_t yc = static_cast<std::int64_t>(y) * 256;
        std::int64_t xl, xr;
        if (rectFourth) {
            xl = rectL;
            xr = rectR;
        } else {
            if (y > yFrom) {
                longEdge.Step();
                if (!shortIsLower && yc >= YB) {
                    shortEdge.Start(XB, YB, XC, YC, yc);
                    shortIsLower = true;
                } else {
                    shortEdge.Step();
                }
            }
            const std::int64_t longX = longEdge.column, shortX = shortEdge.column;
            xl = midLeft ? shortX : longX;
            xr = midLeft ? longX : shortX;
        }
        xl = std::max<std::int64_t>(xl, clip_.left);
        xr = std::min<std::int64_t>(xr, clip_.right);
        if (wholeSpans && xl < xr) {
            // The sprite case over one span. Rows of wide textures start new pages, where the
            // hardware's prefetching starts over: the kernel fetches the next row as it goes.
            const SamplerSetup& sm = *chunk.sampler[0];
            const std::int64_t tx = xl + chunk.texOffX[0], ty = y + chunk.texOffY[0];
            if (ty >= 0 && ty < sm.height && tx >= 0 && tx + (xr - xl) <= sm.width) {
                rect(sm.texels + static_cast<std::size_t>(ty) * sm.pitch + tx, sm.pitch, chunk.diffuseValue,
                     reinterpret_cast<std::uint32_t*>(s_.target->Row(y)) + xl, s_.target->Pitch() / 4,
                     static_cast<int>(xr - xl), 1, orMask, ty + 1 < sm.height, sm.alphaForce);
                continue;
            }
        }
        if (softEdge && xl < xr && softEdgeRow(chunk, y, xl, xr)) continue;
        if (turnedStraight) {
            if (xl < xr) {
                FlushLayers();
                chunk.columns[0].Sample(y, static_cast<int>(xl), static_cast<int>(xr - xl),
                                        reinterpret_cast<std::uint32_t*>(s_.target->Row(y)) + xl);
            }
            continue;
        }
        for (int i = 0; i < s_.stageCount; ++i) {
            if (!axisTaps[i]) continue;
            // The row's coordinate as the chunk's would be (its u plays no part: pv.dx is 0).
            const int t = static_cast<int>(s_.stages[i].texCoordIndex);
            const float v = static_cast<float>(pv[t].At(-x0, y - y0) * 1.0);
            const SamplerSetup& sm = samplers[i];
            chunk.rowTap[i] = chunk.texLinear[i] ? LinearTap(v, sm.height, sm.addressV) : PointTap(v, sm.height, sm.addressV);
        }
        if (scaledBand && xl == colFrom && xr == colTo && chunk.rowTap[0].a0 >= 0 && chunk.rowTap[0].a1 >= 0) {
            const AxisTap row = chunk.rowTap[0];
            scaledBand->Draw(*chunk.sampler[0], row.a0, row.a1, row.w, chunk.diffuseValue,
                             reinterpret_cast<std::uint32_t*>(s_.target->Row(y)) + xl, orMask);
            continue;
        }
        if (pointBand && xl == colFrom && xr == colTo && chunk.rowTap[0].a0 >= 0) {
            pointBand->Draw(*chunk.sampler[0], chunk.rowTap[0].a0, chunk.diffuseValue,
                            reinterpret_cast<std::uint32_t*>(s_.target->Row(y)) + xl, orMask);
            continue;
        }
        for (std::int64_t xs = xl; xs < xr; xs += kChunk) {
            const int n = static_cast<int>(std::min<std::int64_t>(kChunk, xr - xs));
            if (chunk.n + n > kChunk) {
                Shade(chunk);
                chunk.Clear();
            }
            const int at = chunk.n;
            chunk.Add(y, static_cast<int>(xs), n);
            const double py = y - y0;
            const double px0 = static_cast<double>(xs) - x0;
            // Attributes at the pixel centres of the chunk.
            double qv[kChunk + rows::kRowSlack];  // 1 / q at each pixel, with perspective
            const double* q = pixelQ ? qv : nullptr;
            auto scaled = [&](const Plane& p, const double* q, float* out) {
                steps.scaled(p.a0, p.dx, p.dy * py, px0, n, q, out);
            };
            if (pixelQ) steps.inverse(pq.a0, pq.dx, pq.dy * py, px0, n, qv);
            if (s_.depthTest) scaled(pz, nullptr, chunk.z + at);
            if (s_.fog) scaled(pf, q, chunk.fog + at);
            if (!chunk.constDiffuse) {
                // PackColor of the four planes at each pixel, a row of each channel at a time (the
                // same values as At); a channel without slope and perspective is the same everywhere.
                std::uint32_t* diffuse = chunk.diffuse + at;
                std::fill_n(diffuse, n, diffuseFixed);
                for (int c = 0; c < 4; ++c)
                    if (diffuseVaries[c])
                        steps.channel(pc[c].a0, pc[c].dx, pc[c].dy * py, px0, n, q, kDiffuseShift[c], diffuse);
            }
            for (int k = 0; k < uvSetCount; ++k) {
                const int t = uvSets[k];
                scaled(pu[t], q, chunk.u[t] + at);
                scaled(pv[t], q, chunk.v[t] + at);
            }
            if (!packRows) {
                Shade(chunk);
                chunk.Clear();
            }
        }
    }
    if (chunk.n > 0) {
        Shade(chunk);
        chunk.Clear();
    }
    };
    // Large primitives are drawn in bands of rows on several threads; each band has its own buffers.
    const std::int64_t rowsDrawn = yEnd - yStart;
    const std::int64_t spanArea = rowsDrawn * (clip_.right - clip_.left);
    const int threads = BandThreads();
    if (s_.bands && threads > 1 && rowsDrawn >= 64 && spanArea >= 65536) {
        const int bands = static_cast<int>(std::min<std::int64_t>(threads * 2, rowsDrawn / 16));
        RunBands(bands, [&](int band) {
            Chunk local = chunk;
            const int from = yStart + static_cast<int>(rowsDrawn * band / bands);
            const int to = yStart + static_cast<int>(rowsDrawn * (band + 1) / bands);
            drawRows(local, from, to);
        });
    } else if (yStart < yEnd) {
        drawRows(chunk, yStart, yEnd);
    }
}

void Rasterizer::Line(const RasterVertex& a, const RasterVertex& b, bool lastPixel) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    const int count = steps == 0 ? 1 : (lastPixel ? steps + 1 : steps);
    for (int i = 0; i < count; ++i) {
        const float t = steps == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(steps);
        RasterVertex p;
        p.x = a.x + dx * t;
        p.y = a.y + dy * t;
        p.z = a.z + (b.z - a.z) * t;
        p.rhw = a.rhw;
        const bool flat = s_.flatShade;
        p.r = flat ? a.r : a.r + (b.r - a.r) * t;
        p.g = flat ? a.g : a.g + (b.g - a.g) * t;
        p.b = flat ? a.b : a.b + (b.b - a.b) * t;
        p.a = flat ? a.a : a.a + (b.a - a.a) * t;
        for (int k = 0; k < kMaxTexCoords; ++k) {
            p.u[k] = a.u[k] + (b.u[k] - a.u[k]) * t;
            p.v[k] = a.v[k] + (b.v[k] - a.v[k]) * t;
        }
        p.fog = a.fog + (b.fog - a.fog) * t;
        Point(p);
    }
}

void Rasterizer::Point(const RasterVertex& p) {
    if (!(std::fabs(p.x) <= 1e6f && std::fabs(p.y) <= 1e6f)) return;
    const int x = static_cast<int>(std::floor(p.x + 0.5f)), y = static_cast<int>(std::floor(p.y + 0.5f));
    if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
    Chunk chunk;
    chunk.Add(y, x, 1);
    chunk.constDiffuse = true;
    chunk.diffuseValue = PackColor(p.r, p.g, p.b, p.a);
    chunk.z[0] = p.z;
    chunk.fog[0] = p.fog;
    StageSamplers samplers;
    for (int i = 0; i < s_.stageCount; ++i) {
        const StageSetup& g = s_.stages[i];
        if (!g.usesTexture) continue;
        ChooseLevel(g, samplers[i], 1.0f);
        chunk.sampler[i] = &samplers[i];
        chunk.texLinear[i] = samplers[i].magFilter != D3DTEXF_POINT;
        chunk.u[g.texCoordIndex][0] = p.u[g.texCoordIndex];
        chunk.v[g.texCoordIndex][0] = p.v[g.texCoordIndex];
    }
    Shade(chunk);
}

namespace {

void Modify(const std::uint32_t* in, DWORD arg, std::uint32_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        std::uint32_t c = in[i];
        if (arg & D3DTA_ALPHAREPLICATE) c = (c >> 24) * 0x01010101u;
        if (arg & D3DTA_COMPLEMENT) c = ~c;
        out[i] = c;
    }
}

void ApplyOp(DWORD op, const std::uint32_t* a1, const std::uint32_t* a2, const std::uint32_t* a0,
             const std::uint32_t* blendAlpha, std::uint32_t* out, int n) {
    switch (op) {
    case D3DTOP_SELECTARG1: std::memcpy(out, a1, sizeof(std::uint32_t) * n); return;
    case D3DTOP_SELECTARG2: std::memcpy(out, a2, sizeof(std::uint32_t) * n); return;
    case D3DTOP_MODULATE: kernels::Active().modulate(a1, a2, out, n); return;
    case D3DTOP_ADD:
        for (int i = 0; i < n; ++i)
            out[i] = PerChannel(a1[i], a2[i], [](std::uint32_t x, std::uint32_t y) { return std::min(255u, x + y); });
        return;
    default:
        for (int i = 0; i < n; ++i)
            out[i] = CombineStageOp(op, a1[i], a2[i], a0 ? a0[i] : 0, blendAlpha ? blendAlpha[i] : 0);
        return;
    }
}

}  // namespace

double HiddenPolygon::DoubledArea() const {
    double area = 0;
    for (int i = 0; i < corners; ++i) {
        const int j = (i + 1) % corners;
        area += x[i] * y[j] - x[j] * y[i];
    }
    return area;
}

void HiddenPolygon::Columns(int top, int bottom, std::int64_t& from, std::int64_t& to) const {
    from = clip.left;
    to = clip.right;
    if (corners < 3 || top < clip.top || bottom >= clip.bottom) {
        to = from;
        return;
    }
    const double turn = DoubledArea() > 0 ? 1.0 : -1.0;
    // Each edge keeps the points on its inner side by half a pixel: on row py, a bound on px.
    double lo = -1e300, hi = 1e300;
    for (const int py : {top, bottom}) {
        for (int i = 0; i < corners; ++i) {
            const int j = (i + 1) % corners;
            const double ex = x[j] - x[i], ey = y[j] - y[i];
            const double need = 0.5 * std::hypot(ex, ey) - turn * ex * (py - y[i]);
            const double k = -turn * ey;  // turn * (ex (py - y) - ey (px - x)) >= 0.5 |e|: k (px - x) >= need
            if (k > 0) {
                lo = std::max(lo, x[i] + need / k);
            } else if (k < 0) {
                hi = std::min(hi, x[i] + need / k);
            } else if (need > 0) {
                to = from;
                return;
            }
        }
    }
    if (!(lo <= hi) || lo > 1e9 || hi < -1e9) {
        to = from;
        return;
    }
    from = std::max<std::int64_t>(from, static_cast<std::int64_t>(std::ceil(lo)));
    to = std::min<std::int64_t>(to, static_cast<std::int64_t>(std::floor(hi)) + 1);
}

void Rasterizer::FlushLayers() {
    if (stack_) stack_->Flush();
}

void Rasterizer::Shade(Chunk& ch) {
    FlushLayers();
    const int n = ch.n;
    // A chunk whose every pixel fails the depth test is neither textured nor blended (without the
    // alpha test nothing else could keep a pixel).
    // The depth test comes first then, and only the pixels it keeps are textured.
    std::uint16_t depth[kChunk];
    std::uint8_t depthPass[kChunk];
    const bool depthFirst = s_.depthTest && !s_.alphaTest;
    int depthPassed = 0;
    auto depthRow = [&](const Chunk::Span& span) {
        return s_.depth + static_cast<std::size_t>(span.y) * s_.depthPitch + span.x;
    };
    if (s_.depthTest) {
        // The spans' depth values side by side, as their pixels are.
        std::uint16_t packed[kChunk];
        const std::uint16_t* zrow = depthRow(ch.spans[0]);
        if (ch.spanCount > 1) {
            for (int k = 0; k < ch.spanCount; ++k)
                std::copy_n(depthRow(ch.spans[k]), ch.spans[k].n, packed + ch.spans[k].at);
            zrow = packed;
        }
        depthPassed = rows::Active().depth(s_.zFunc, s_.viewMinZ, s_.viewMaxZ - s_.viewMinZ, ch.z, zrow, n, depth, depthPass);
        if (depthFirst && depthPassed == 0) return;
    }
    const std::uint8_t* sampled = depthFirst && depthPassed < n ? depthPass : nullptr;
    // Texture samples of each textured stage.
    std::uint32_t tex[kMaxStages][kChunk];
    static const std::uint32_t kWhite[kChunk] = {
#define TQ_W8 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu
#define TQ_W64 TQ_W8, TQ_W8, TQ_W8, TQ_W8, TQ_W8, TQ_W8, TQ_W8, TQ_W8
        TQ_W64, TQ_W64, TQ_W64, TQ_W64
#undef TQ_W64
#undef TQ_W8
    };
    static const std::uint32_t kZero[kChunk] = {};
    const std::uint32_t* texPtr[kMaxStages];
    for (int s = 0; s < s_.stageCount; ++s) {
        texPtr[s] = kWhite;
        const StageSetup& g = s_.stages[s];
        if (!g.usesTexture || !ch.sampler[s]) continue;
        const SamplerSetup& sm = *ch.sampler[s];
        std::uint32_t* out = tex[s];
        texPtr[s] = out;
        if (ch.texDirect[s]) {
            const int tx = ch.x + ch.texOffX[s], ty = ch.y + ch.texOffY[s];
            if (ty >= 0 && ty < sm.height && tx >= 0 && tx + n <= sm.width) {
                const std::uint32_t* row = sm.texels + static_cast<std::size_t>(ty) * sm.pitch + tx;
                // Rows of wide textures start new pages, where the hardware's prefetching starts over.
                if (ty + 1 < sm.height)
                    for (int i = 0; i < n; i += 16) __builtin_prefetch(row + sm.pitch + i);
                if (sm.alphaForce == 0) {
                    texPtr[s] = row;  // read in place
                } else {
                    for (int i = 0; i < n; ++i) out[i] = row[i] | sm.alphaForce;
                }
            } else {
                for (int i = 0; i < n; ++i) out[i] = Fetch(sm, tx + i, ty);
            }
            continue;
        }
        if (ch.columnTaps[s]) {
            const AxisTap* col = ch.columnTaps[s] + (ch.x - ch.columnBase[s]);
            const AxisTap row = ch.rowTap[s];
            if (ch.texLinear[s] && ch.columnX0[s] && row.a0 >= 0 && row.a1 >= 0) {
                // Bilerp's two rounds as two passes: each texture row lerped across (kept for the
                // rows below), then the two rows down.
                const int at = ch.x - ch.columnBase[s];
                auto lerped = [&](int textureRow, int keep) {
                    return ch.KeptSamples(s, textureRow, keep, [&](std::uint32_t* to) {
                        kernels::Active().lerpColumns(sm.texels + static_cast<std::size_t>(textureRow) * sm.pitch,
                                                      ch.columnX0[s] + at, ch.columnX1[s] + at, ch.columnW[s] + at,
                                                      sm.alphaForce, to, n);
                    });
                };
                const std::uint32_t* top = lerped(row.a0, row.a1);
                const std::uint32_t* bottom = row.a1 == row.a0 ? top : lerped(row.a1, row.a0);
                kernels::Active().lerpRows(top, bottom, row.w, out, n);
            } else if (ch.texLinear[s]) {
                for (int i = 0; i < n; ++i)
                    out[i] = Bilerp(TapTexel(sm, col[i].a0, row.a0), TapTexel(sm, col[i].a1, row.a0),
                                    TapTexel(sm, col[i].a0, row.a1), TapTexel(sm, col[i].a1, row.a1), col[i].w, row.w);
            } else if (row.a0 < 0) {
                std::fill_n(out, n, sm.border);
            } else {
                // Read in place from the kept row (a magnified picture repeats each texture row).
                texPtr[s] = ch.KeptSamples(s, row.a0, -1, [&](std::uint32_t* to) {
                    const std::uint32_t* line = sm.texels + static_cast<std::size_t>(row.a0) * sm.pitch;
                    for (int i = 0; i < n; ++i) to[i] = col[i].a0 < 0 ? sm.border : line[col[i].a0] | sm.alphaForce;
                });
            }
            continue;
        }
        if (!ch.columns.empty() && ch.columns[s].Active()) {
            for (int k = 0; k < ch.spanCount; ++k) {
                const Chunk::Span& span = ch.spans[k];
                ch.columns[s].Sample(span.y, span.x, span.n, out + span.at);
            }
            continue;
        }
        const float* u = ch.u[g.texCoordIndex];
        const float* v = ch.v[g.texCoordIndex];
        if (ch.texLinear[s]) {
            rows::Active().bilinear(sm, u, v, n, sampled, out);
        } else {
            for (int i = 0; i < n; ++i) out[i] = PointTexel(sm, u[i], v[i]);
        }
    }

    if ((s_.modulateBlend || s_.modulateAdd) && ch.constDiffuse && ch.sampler[0]) {
        SurfaceImpl& t = *s_.target;
        const std::uint32_t orMask = t.Format() == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (int k = 0; k < ch.spanCount; ++k) {
            const Chunk::Span& span = ch.spans[k];
            auto* dst = reinterpret_cast<std::uint32_t*>(t.Row(span.y)) + span.x;
            const std::uint32_t* texels = texPtr[0] + span.at;
            if (s_.modulateBlend)
                kernels::Active().modulateBlend(texels, ch.diffuseValue, dst, span.n, orMask, nullptr);
            else
                kernels::Active().modulateAddRect(texels, span.n, ch.diffuseValue, dst, span.n, span.n, 1, orMask, false, 0);
        }
        return;
    }

    if (s_.modulateBlend && !ch.constDiffuse && ch.sampler[0]) {
        // A colour of its own at each pixel (a soft edge): the product and the blend in one pass.
        SurfaceImpl& t = *s_.target;
        const std::uint32_t orMask = t.Format() == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (int k = 0; k < ch.spanCount; ++k) {
            const Chunk::Span& span = ch.spans[k];
            kernels::Active().modulateColoursBlend(texPtr[0] + span.at, 0, ch.diffuse + span.at,
                                                   reinterpret_cast<std::uint32_t*>(t.Row(span.y)) + span.x, span.n,
                                                   orMask);
        }
        return;
    }

    std::uint32_t diffuse[kChunk];
    const std::uint32_t* diff = ch.diffuse;
    if (ch.constDiffuse) {
        if (ch.diffuseValue == 0xFFFFFFFFu) {
            diff = kWhite;
        } else {
            std::fill_n(diffuse, n, ch.diffuseValue);
            diff = diffuse;
        }
    }

    // Texture stages.
    std::uint32_t bufA[kChunk], bufB[kChunk], mod1[kChunk], mod2[kChunk], mod0[kChunk], factor[kChunk];
    bool factorFilled = false;
    const std::uint32_t* current = diff;
    std::uint32_t* outBuf = bufA;
    for (int s = 0; s < s_.stageCount; ++s) {
        const StageSetup& g = s_.stages[s];
        auto source = [&](DWORD arg) -> const std::uint32_t* {
            switch (arg & D3DTA_SELECTMASK) {
            case D3DTA_DIFFUSE: return diff;
            case D3DTA_CURRENT: return current;
            case D3DTA_TEXTURE: return texPtr[s];
            case D3DTA_TFACTOR:
                if (!factorFilled) {
                    std::fill_n(factor, n, s_.textureFactor);
                    factorFilled = true;
                }
                return factor;
            default: return kZero;  // specular, temp and constant are not kept
            }
        };
        auto arg = [&](DWORD a, std::uint32_t* scratch) -> const std::uint32_t* {
            const std::uint32_t* p = source(a);
            if (a & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) {
                Modify(p, a, scratch, n);
                return scratch;
            }
            return p;
        };
        auto blendAlpha = [&](DWORD op) -> const std::uint32_t* {
            switch (op) {
            case D3DTOP_BLENDDIFFUSEALPHA: return diff;
            case D3DTOP_BLENDTEXTUREALPHA:
            case D3DTOP_BLENDTEXTUREALPHAPM: return texPtr[s];
            case D3DTOP_BLENDFACTORALPHA: return source(D3DTA_TFACTOR);
            case D3DTOP_BLENDCURRENTALPHA: return current;
            default: return nullptr;
            }
        };
        const std::uint32_t* c1 = arg(g.colorArg1, mod1);
        const std::uint32_t* c2 = arg(g.colorArg2, mod2);
        const std::uint32_t* c0 = arg(g.colorArg0, mod0);
        const bool sameAlpha = g.alphaOp == g.colorOp && g.alphaArg1 == g.colorArg1 && g.alphaArg2 == g.colorArg2 &&
                               g.alphaArg0 == g.colorArg0;
        std::uint32_t* result = outBuf;
        // Modulating by constant white leaves the other argument, also when the alpha selects it.
        if (g.colorOp == D3DTOP_MODULATE && (c1 == kWhite || c2 == kWhite)) {
            const DWORD otherArg = c1 == kWhite ? g.colorArg2 : g.colorArg1;
            const bool alphaSelects = !(otherArg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) &&
                                      ((g.alphaOp == D3DTOP_SELECTARG1 && g.alphaArg1 == otherArg) ||
                                       (g.alphaOp == D3DTOP_SELECTARG2 && g.alphaArg2 == otherArg));
            if (sameAlpha || alphaSelects) {
                current = c1 == kWhite ? c2 : c1;
                continue;
            }
        }
        if (sameAlpha && g.colorOp == D3DTOP_SELECTARG1) { current = c1; continue; }
        if (sameAlpha && g.colorOp == D3DTOP_SELECTARG2) { current = c2; continue; }
        ApplyOp(g.colorOp, c1, c2, c0, blendAlpha(g.colorOp), result, n);
        if (!sameAlpha) {
            std::uint32_t alphaRes[kChunk];
            const std::uint32_t* alphaSrc;
            if (g.alphaOp == D3DTOP_DISABLE) {
                alphaSrc = current;
            } else {
                const std::uint32_t* a1 = arg(g.alphaArg1, mod1);
                const std::uint32_t* a2 = arg(g.alphaArg2, mod2);
                const std::uint32_t* a0 = arg(g.alphaArg0, mod0);
                if (g.alphaOp == D3DTOP_SELECTARG1) {
                    alphaSrc = a1;
                } else if (g.alphaOp == D3DTOP_SELECTARG2) {
                    alphaSrc = a2;
                } else {
                    ApplyOp(g.alphaOp, a1, a2, a0, blendAlpha(g.alphaOp), alphaRes, n);
                    alphaSrc = alphaRes;
                }
            }
            for (int i = 0; i < n; ++i) result[i] = (result[i] & 0x00FFFFFFu) | (alphaSrc[i] & 0xFF000000u);
        }
        current = result;
        outBuf = outBuf == bufA ? bufB : bufA;
    }
    if (s_.stageCount == 0) current = diff;
    std::uint32_t fogged[kChunk];
    if (s_.fog) {
        // The colour moves to the fog colour by the fog factor (in 1/256 steps); the alpha stays.
        rows::Active().fog(current, ch.fog, n, s_.fogColor, fogged);
        current = fogged;
    }

    // Alpha and depth tests.
    bool pass[kChunk];
    bool all = true;
    if (!s_.alphaTest && !s_.depthTest) {
        // nothing to test
    } else if (s_.alphaTest) {
        const std::uint32_t ref = s_.alphaRef;
        auto test = [&](auto cmp) {
            int passed = 0;
            for (int i = 0; i < n; ++i) {
                pass[i] = cmp(current[i] >> 24, ref);
                passed += pass[i];
            }
            all = passed == n;
        };
        switch (s_.alphaFunc) {
        case D3DCMP_NEVER: test([](std::uint32_t, std::uint32_t) { return false; }); break;
        case D3DCMP_LESS: test([](std::uint32_t a, std::uint32_t r) { return a < r; }); break;
        case D3DCMP_EQUAL: test([](std::uint32_t a, std::uint32_t r) { return a == r; }); break;
        case D3DCMP_LESSEQUAL: test([](std::uint32_t a, std::uint32_t r) { return a <= r; }); break;
        case D3DCMP_GREATER: test([](std::uint32_t a, std::uint32_t r) { return a > r; }); break;
        case D3DCMP_NOTEQUAL: test([](std::uint32_t a, std::uint32_t r) { return a != r; }); break;
        case D3DCMP_GREATEREQUAL: test([](std::uint32_t a, std::uint32_t r) { return a >= r; }); break;
        default: test([](std::uint32_t, std::uint32_t) { return true; }); break;
        }
    } else {
        std::fill_n(pass, n, true);
    }
    if (s_.depthTest && !s_.alphaTest) {
        for (int i = 0; i < n; ++i) pass[i] = depthPass[i] != 0;
        all = depthPassed == n;
        if (s_.depthWrite)
            for (int k = 0; k < ch.spanCount; ++k) {
                const Chunk::Span& span = ch.spans[k];
                WriteDepthRow(depth + span.at, depthPass + span.at, span.n, depthRow(span));
            }
    } else if (s_.depthTest) {
        for (int k = 0; k < ch.spanCount; ++k) {
            const Chunk::Span& span = ch.spans[k];
            std::uint16_t* zrow = depthRow(span);
            for (int i = 0; i < span.n; ++i) {
                const int p = span.at + i;
                const bool ok = pass[p] && depthPass[p];
                if (ok && s_.depthWrite) zrow[i] = depth[p];
                pass[p] = ok;
                all &= ok;
            }
        }
    }
    if (s_.colorWrite == 0) return;

    // Blending and the write to the target, span by span.
    SurfaceImpl& t = *s_.target;
    const D3DFORMAT fmt = t.Format();
    const bool argbTarget = fmt == D3DFMT_A8R8G8B8 || fmt == D3DFMT_X8R8G8B8;
    const bool masked = !all || s_.colorWrite != 0xF;
    if (masked && all) std::fill_n(pass, n, true);
    std::uint32_t keep = 0;
    for (int c = 0; c < 4; ++c)
        if (!(s_.colorWrite & (1u << c))) keep |= 0xFFu << ((c == 3) ? 24 : (2 - c) * 8);
    const std::uint32_t force = fmt == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    for (int k = 0; k < ch.spanCount; ++k) {
        const int m = ch.spans[k].n;
        const std::uint32_t* src = current + ch.spans[k].at;
        const bool* passed = pass + ch.spans[k].at;
        std::uint32_t dstBuf[kChunk];
        std::uint32_t* dst;
        std::uint8_t* rowBytes = t.Row(ch.spans[k].y) + static_cast<std::size_t>(ch.spans[k].x) * BytesPerPixel(fmt);
        if (argbTarget) {
            dst = reinterpret_cast<std::uint32_t*>(rowBytes);
        } else {
            RowToArgb(fmt, rowBytes, dstBuf, m);
            dst = dstBuf;
        }
        if (masked && !s_.blend && s_.colorWrite == 0xF) {
            // Only the pixels that pass are written.
            for (int i = 0; i < m; ++i) dst[i] = passed[i] ? src[i] | force : dst[i];
            if (!argbTarget) RowFromArgb(fmt, dstBuf, rowBytes, m);
            continue;
        }
        std::uint32_t saved[kChunk];
        if (masked) std::memcpy(saved, dst, sizeof(std::uint32_t) * m);
        if (!s_.blend) {
            if (force) {
                for (int i = 0; i < m; ++i) dst[i] = src[i] | force;
            } else {
                std::memcpy(dst, src, sizeof(std::uint32_t) * m);
            }
        } else if (s_.blendOp == D3DBLENDOP_ADD && s_.srcBlendAlpha == 0 && s_.srcBlend == D3DBLEND_SRCALPHA &&
                   s_.destBlend == D3DBLEND_INVSRCALPHA) {
            kernels::Active().blendSrcAlpha(src, dst, m, force);
        } else if (s_.blendOp == D3DBLENDOP_ADD && s_.srcBlendAlpha == 0 && s_.srcBlend == D3DBLEND_ONE &&
                   s_.destBlend == D3DBLEND_ONE) {
            kernels::Active().addSaturate(src, dst, m, force);
        } else {
            for (int i = 0; i < m; ++i) dst[i] = BlendPixel(s_, src[i], dst[i] | force) | force;
        }
        if (masked)
            for (int i = 0; i < m; ++i) dst[i] = passed[i] ? (dst[i] & ~keep) | (saved[i] & keep) : saved[i];
        if (!argbTarget) RowFromArgb(fmt, dstBuf, rowBytes, m);
    }
}

}  // namespace tqd3d
