// The row steps of the rasteriser's perspective spans: an attribute plane along a row, bilinear
// samples, depth values and tests, the fog mix. Each in an SSE2 version (the baseline build) and an
// AVX2 one chosen at run time; every version gives the bits of the one-pixel arithmetic (the same
// float and double operations in the same order, only several pixels at once).
#pragma once

#include "Platform/d3d9/Rasterizer.h"

#include <cstdint>

namespace tqd3d::rows {

// Rows written by `inverse` and `scaled` are filled up to this many values past n (their arrays
// have the room); the other steps write exactly n.
inline constexpr int kRowSlack = 4;

struct Set {
    const char* name;
    // out[i] = 1 / (a0 + dx (px0 + i) + dyPy), the plane's value at each pixel of the row.
    void (*inverse)(double a0, double dx, double dyPy, double px0, int n, double* out);
    // out[i] = float((a0 + dx (px0 + i) + dyPy) x q[i]), or without q the plane's value alone.
    void (*scaled)(double a0, double dx, double dyPy, double px0, int n, const double* q, float* out);
    // out[i] |= ToByte(the same value) << shift: a colour channel's row (exactly n written).
    void (*channel)(double a0, double dx, double dyPy, double px0, int n, const double* q, int shift, std::uint32_t* out);
    // BilinearTexel over a row of n samples; pixels whose `keep` is 0 (all kept without it) need not
    // be sampled. Wrapped power-of-two and clamped axes take several at a time.
    void (*bilinear)(const SamplerSetup& s, const float* u, const float* v, int n, const std::uint8_t* keep,
                     std::uint32_t* out);
    // The depth values of n pixels from their z (clamp(minZ + z x range, 0, 1) in 1/65535 steps) and
    // whether each passes the test `func` against the buffer's row; returns how many pass.
    int (*depth)(DWORD func, float minZ, float range, const float* z, const std::uint16_t* row, int n,
                 std::uint16_t* depth, std::uint8_t* pass);
    // Each colour moved to the fog colour by its factor (clamp(f, 0, 1) in 1/256 steps); alpha stays.
    void (*fog)(const std::uint32_t* in, const float* factor, int n, std::uint32_t fogColor, std::uint32_t* out);
};

// A colour channel from its interpolated value: 0 below (and for NaN), 255 from 255 on, else rounded.
inline std::uint32_t ToByte(float f) {
    if (!(f > 0.0f)) return 0;
    if (f >= 255.0f) return 255;
    return static_cast<std::uint32_t>(f + 0.5f);
}

const Set& Baseline();
// Null where the processor has no AVX2.
const Set* Avx2();
// AVX2 where the processor has it, unless TQ_D3D9_SIMD=sse2.
const Set& Active();

// The one-pixel arithmetic of the depth and fog steps, which the versions reproduce.
int DepthScalar(DWORD func, float minZ, float range, const float* z, const std::uint16_t* row, int n,
                std::uint16_t* depth, std::uint8_t* pass);
void FogScalar(const std::uint32_t* in, const float* factor, int n, std::uint32_t fogColor, std::uint32_t* out);

}  // namespace tqd3d::rows
