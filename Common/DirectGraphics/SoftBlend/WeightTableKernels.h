// Weight-table kernels of the software blend library: a source image crossfaded, added,
// multiplied or screened over a destination with a per-pixel weight that a 256-entry table gives
// for the source alpha byte: w = (table[alpha] x opacity) >> 8.
#pragma once

#include <windows.h>

#include <array>

#include "Common/DirectGraphics/SoftBlend/BlendKernels.h"

// The record must carry a source alpha plane; the alpha planes of destination and result are unused.
using WeightTableKernel = void (*)(const SBlendContext* context, const BYTE* weights);
using WeightTableKernelRow = std::array<WeightTableKernel, 5>;

// Rows 0 Normal (crossfade), 1 Add, 2 Multiply, 3 Screen; columns by bytes per pixel (2-4; 0 and 1
// hold no kernel).
extern const std::array<WeightTableKernelRow, 4> g_WeightTableKernels;
