// Small helpers of the scene-object layer that the 2D drawing code shares.
#pragma once

#include <windows.h>

#include <cmath>

#include "Common/DirectGraphics/TransformVertex.h"

// Sine and cosine of a single-precision angle in radians, in extended precision.
inline long double CosF2(float angle) { return std::cos(static_cast<long double>(angle)); }
inline long double SinF2(float angle) { return std::sin(static_cast<long double>(angle)); }

// Sets rhw to 1.0 in the four vertices and nothing else.
inline CTransformVertex* InitVertexRhw4(CTransformVertex* vertices) {
    for (int i = 0; i < 4; ++i) vertices[i].rhw = 1.0f;
    return vertices;
}

inline bool IsRectEmpty(const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }
