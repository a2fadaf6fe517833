// The span kernels of the pixel pipeline on A8R8G8B8 pixels, each in an SSE2 version (the baseline
// build) and AVX2 and AVX-512 ones chosen at run time. All round like Div255 (round(x / 255)) and give
// the same bits; the blends skip the arithmetic for groups of opaque or transparent source pixels, a
// white colour and a constant alpha.
#pragma once

#include <cstdint>

namespace tqd3d::kernels {

// The most layers one blendLayers call takes.
inline constexpr int kMaxLayers = 16;

// A plane along a row: its value at pixel i is (a0 + dx (px0 + i)) + dyPy, in doubles.
struct AlphaPlane {
    double a0, dx, dyPy, px0;
};

struct Set {
    const char* name;
    // out = a x b per channel.
    void (*modulate)(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, int n);
    // dst = src * As + dst * (1 - As), ORed with orMask.
    void (*blendSrcAlpha)(const std::uint32_t* src, std::uint32_t* dst, int n, std::uint32_t orMask);
    // The same blend of src x colours per channel, each pixel with its own colour (a varying diffuse);
    // each texel ORed with texelOr first.
    void (*modulateColoursBlend)(const std::uint32_t* src, std::uint32_t texelOr, const std::uint32_t* colours,
                                 std::uint32_t* dst, int n, std::uint32_t orMask);
    // The same blend with the colour rgb | ToByte(float(plane at pixel i)) << 24 at pixel i (a soft
    // edge, where only the alpha varies; ToByte: 0 below 0 and for NaN, 255 from 255 on, else
    // rounded half up).
    void (*modulatePlaneBlend)(const std::uint32_t* src, std::uint32_t texelOr, std::uint32_t rgb,
                               const AlphaPlane& alpha, std::uint32_t* dst, int n, std::uint32_t orMask);
    // The same blend of (src x color). `ahead` (or null): n texels read soon after, fetched into the
    // cache on the way (the next texture row, which starts in another page).
    void (*modulateBlend)(const std::uint32_t* src, std::uint32_t color, std::uint32_t* dst, int n,
                          std::uint32_t orMask, const std::uint32_t* ahead);
    // The same over a rectangle of `rows` rows of n pixels (pitches in pixels), each row fetching the
    // next texture row as it goes; the last row only when `nextRow` (the texture has one). Each texel
    // is ORed with texelOr first (the alpha of a texture format without it).
    void (*modulateBlendRect)(const std::uint32_t* src, int srcPitch, std::uint32_t color, std::uint32_t* dst,
                              int dstPitch, int n, int rows, std::uint32_t orMask, bool nextRow, std::uint32_t texelOr);
    // The same rectangle blended additively: dst + m * Am per channel, saturating, m = src x color.
    void (*modulateAddRect)(const std::uint32_t* src, int srcPitch, std::uint32_t color, std::uint32_t* dst,
                            int dstPitch, int n, int rows, std::uint32_t orMask, bool nextRow, std::uint32_t texelOr);
    // dst = saturate(src + dst), ORed with orMask.
    void (*addSaturate)(const std::uint32_t* src, std::uint32_t* dst, int n, std::uint32_t orMask);
    // The two halves of a bilinear sample, with the rasterizer's rounding ((a (256 - w) + b w + 128)
    // >> 8 per channel): out[i] mixes texels x0[i] and x1[i] of one texture row by wx[i] (0..256),
    // each texel ORed with texelOr first (every column must lie inside the row); then two such rows
    // mixed by wy.
    void (*lerpColumns)(const std::uint32_t* line, const std::int32_t* x0, const std::int32_t* x1,
                        const std::int32_t* wx, std::uint32_t texelOr, std::uint32_t* out, int n);
    void (*lerpRows)(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t wy, std::uint32_t* out, int n);
    // count (1..kMaxLayers) layers blended onto dst in turn, layer j from src[j] at alpha[j] (0..255):
    // the colour channels as count modulateBlend calls of opaque texels (texels ORed with 0xFF000000)
    // and colours (alpha[j] << 24 | 0xFFFFFF) give them. orMask must force the alpha channel (an
    // X8R8G8B8 target), which the layers do not keep.
    void (*blendLayers)(const std::uint32_t* const* src, const std::uint32_t* alpha, int count, std::uint32_t* dst,
                        int n, std::uint32_t orMask);
    // The same over dst[0, n) where layer j covers the columns [from[j], to[j]) alone, from src[j] (its
    // texel at column from[j]); every column lies under at least one layer. For layers that all
    // cover nearly the whole span (a picture shifted a few pixels each way).
    void (*blendLayerSpans)(const std::uint32_t* const* src, const std::int32_t* from, const std::int32_t* to,
                            const std::uint32_t* alpha, int count, std::uint32_t* dst, int n, std::uint32_t orMask);
    // lerpColumns over lines sampled many times, its work per column made once: planColumns writes
    // (n + groupColumns - 1) / groupColumns groups of planStride words; lerpPlanned gives the same
    // pixels as lerpColumns from a plan (XORed with keptBias), starting at a group; `ahead` (or
    // null): a line read soon after (the next texture row), fetched into the cache on the way. True
    // when every pixel written has alpha 255.
    int planStride;
    int groupColumns;
    void (*planColumns)(const std::int32_t* x0, const std::int32_t* x1, const std::int32_t* wx, int n,
                        std::int32_t* plan);
    bool (*lerpPlanned)(const std::uint32_t* line, const std::int32_t* plan, std::uint32_t texelOr, std::uint32_t* out,
                        int n, const std::uint32_t* ahead);
    // lerpRows of two rows as lerpPlanned keeps them (XORed with keptBias) into the pixels
    // modulateBlend then draws (with no texels ahead), in one pass; `opaque`: every texel of both
    // rows has alpha 255 (a forced alpha, or rows lerpPlanned found so).
    void (*lerpRowsBlend)(const std::uint32_t* top, const std::uint32_t* bottom, std::uint32_t wy, std::uint32_t color,
                          std::uint32_t* dst, int n, std::uint32_t orMask, bool opaque);
    // modulateBlend over a row made of `runs` runs of one texel each (texels[j] repeated counts[j]
    // times, counts[j] >= 1, the runs one after the other from dst): a picture drawn larger.
    void (*modulateBlendRuns)(const std::uint32_t* texels, const std::int32_t* counts, int runs, std::uint32_t color,
                              std::uint32_t* dst, std::uint32_t orMask);
    // The pixels of the rows lerpPlanned writes and lerpRowsBlend reads are XORed with this (0 or
    // 0x80808080: where the mix takes channels as signed bytes, they are kept so).
    std::uint32_t keptBias;
};

const Set& Baseline();
// Null where the processor has no AVX2.
const Set* Avx2();
// Null where the processor (or the build) has no AVX-512 BW.
const Set* Avx512();
// The widest available, unless TQ_D3D9_SIMD=sse2 or avx2 caps it.
const Set& Active();

}  // namespace tqd3d::kernels
