// Fill kernels of the software blend library: one colour blended into a destination rectangle,
// optionally through a per-pixel coverage plane, under a blend mode and an opacity.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

struct SFillBlendContext {
    std::int32_t width;  // at least 1
    std::int32_t height;  // at least 1
    std::int32_t bytesPerPixel;  // steps the 3/4-byte loops (the 2-byte loops step by 2)
    BYTE* result;
    std::int32_t resultPitch;
    BYTE* resultAlpha;
    std::int32_t resultAlphaPitch;
    const BYTE* destination;
    std::int32_t destinationPitch;
    const BYTE* destinationAlpha;
    std::int32_t destinationAlphaPitch;
    DWORD color;  // a pixel of the layout: low 16 bits, or bytes 0 to 2
    const BYTE* sourceAlpha;  // coverage: the colour's alpha at each pixel, or null
    std::int32_t sourceAlphaPitch;
    std::int32_t opacity;  // 0 to 256
    DWORD masks[3];  // 2-byte pixels only
};

using FillBlendKernel = void (*)(const SFillBlendContext* context);
using FillBlendKernelRow = std::array<FillBlendKernel, 5>;

// Rows by blend mode (0-20), columns by bytes per pixel (0-4).
extern const std::array<FillBlendKernelRow, 21> g_FillBlendKernels;

void NullFillKernel(const SFillBlendContext* context);
