// Affine kernels of the software blend library: every pixel of a destination rectangle samples the
// source at a position that a 16.16 fixed-point affine mapping gives, and the sample is blended
// into the destination. Samples outside the source leave the result pixel as it was.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

struct SAffineBlendContext {
    DWORD reserved0[2];
    std::int32_t bytesPerPixel;  // size of source and result pixels, also for 2-byte pixels
    DWORD reserved1[3];
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
    DWORD reserved2[2];
    const BYTE* source;
    std::int32_t sourcePitch;
    const BYTE* sourceAlpha;  // or null
    std::int32_t sourceAlphaPitch;
    const BYTE* destination;
    std::int32_t destinationPitch;
    DWORD reserved3[2];
    BYTE* result;
    std::int32_t resultPitch;
    DWORD reserved4[2];
    std::int32_t opacity;  // 0 to 256
    DWORD reserved5;
    DWORD masks[3];  // 2-byte pixels only
};

// Steps of the source position in 16.16 fixed point.
struct SAffineStep {
    std::int32_t uPerPixel;
    std::int32_t uPerRow;
    std::int32_t vPerPixel;
    std::int32_t vPerRow;
};

// rect: in result and destination coordinates (right and bottom outside); u, v: the 16.16 source
// column and row of its top-left pixel.
using AffineBlendKernel = void (*)(const SAffineBlendContext* context, const RECT* rect, std::int64_t u,
                                   std::int64_t v, const SAffineStep* step);
using AffineBlendKernelRow = std::array<AffineBlendKernel, 5>;

// Rows by blend mode (0-20), columns by bytes per pixel (0-4).
extern const std::array<AffineBlendKernelRow, 21> g_AffineBlendKernels;
extern const std::array<AffineBlendKernelRow, 21> g_AffineBlendKernelsMmx;

void NullAffineKernel(const SAffineBlendContext* context, const RECT* rect, std::int64_t u, std::int64_t v,
                      const SAffineStep* step);
// Copies the first N bytes (1, 2 or 3) of every sample inside the source.
template <int N>
void AffineCopyKernel(const SAffineBlendContext* context, const RECT* rect, std::int64_t u, std::int64_t v,
                      const SAffineStep* step);
