// The software blend library: blends a source image into a destination image on the processor
// under one of the blend modes 0-20 (names: GetBlendModeName), with a global opacity and optional
// 8-bit alpha planes, into a result image. A caller takes the kernel at [mode][bytes per pixel]
// of one of the two tables and calls it with a record; no kernel checks its record.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

// The rectangle a context kernel blends. Pixels: 2 bytes (three channel masks, low 16 bits
// used), 3 or 4 bytes (channels at bytes 0 to 2). Alpha planes: one byte per pixel, or null.
// The result may be the destination (or the source) image.
struct SBlendContext {
    std::int32_t width;  // at least 1
    std::int32_t height;  // at least 1
    std::int32_t bytesPerPixel;
    const BYTE* source;
    std::int32_t sourcePitch;
    const BYTE* sourceAlpha;
    std::int32_t sourceAlphaPitch;
    const BYTE* destination;
    std::int32_t destinationPitch;
    const BYTE* destinationAlpha;
    std::int32_t destinationAlphaPitch;
    BYTE* result;
    std::int32_t resultPitch;
    BYTE* resultAlpha;
    std::int32_t resultAlphaPitch;
    std::int32_t opacity;  // 0 to 256, 256 full strength
    DWORD reserved;
    DWORD masks[3];  // 2-byte pixels only
};

using BlendKernel = void (*)(const SBlendContext* context);
using BlendKernelRow = std::array<BlendKernel, 5>;

// Rows by blend mode (0-20), columns by bytes per pixel (0-4). The "MMX" table replaces the 3-
// and 4-byte kernels of Normal, Add and SignedAdd by ones that treat each channel as a signed
// 16-bit word with saturation, and byte 3 of 4-byte pixels as a fourth channel.
extern const std::array<BlendKernelRow, 21> g_BlendKernels;
extern const std::array<BlendKernelRow, 21> g_BlendKernelsMmx;

void NullBlendKernel(const SBlendContext* context);
// Copies width x bytes-per-pixel bytes of every row from the source to the result, and the source
// alpha plane to the result alpha plane when both are present.
void CopyBlendKernel(const SBlendContext* context);
