// Row kernels that pack 8-bit R, G, B (A) samples, as the image decoders hand them over, into 32-bit
// pixels of whole-byte channels: bytes B, G, R, A (A8R8G8B8) or R, G, B, A (A8B8G8R8). Three-byte
// source pixels get alpha 255. A portable set (the baseline build) and an SSSE3 one chosen at run time;
// both give the same bytes.
#pragma once

#include <cstdint>

namespace tqd3d::kernels {

struct PackSet {
    const char* name;
    // n pixels of 3 bytes (R, G, B) into n pixels of 4 bytes.
    void (*rgbToBgra)(const std::uint8_t* src, std::uint8_t* dst, int n);
    void (*rgbToRgba)(const std::uint8_t* src, std::uint8_t* dst, int n);
    // n pixels of 4 bytes (R, G, B, A) with red and blue swapped.
    void (*rgbaToBgra)(const std::uint8_t* src, std::uint8_t* dst, int n);
};

const PackSet& PackBaseline();
// Null where the processor has no SSSE3.
const PackSet* PackSsse3();
// The widest available, unless TQ_D3D9_SIMD=sse2 caps it.
const PackSet& ActivePack();

}  // namespace tqd3d::kernels
