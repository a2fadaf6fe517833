// The device state for alpha-blended 2D quads that the vertex quads and the scene effects use as
// their draw-state preset: a common part and one of five blend modes.
#pragma once

#include <d3d9.h>

inline constexpr DWORD kMrvBlendNormal = 1;
inline constexpr DWORD kMrvBlendAdd = 2;
inline constexpr DWORD kMrvBlendSubtract = 3;
inline constexpr DWORD kMrvBlendMultiply = 4;
inline constexpr DWORD kMrvBlendSolidColor = 5;  // colour and alpha from the texture factor

// mode null means kMrvBlendNormal; any mode not listed draws opaque. The second argument is unused.
HRESULT MrvSetDefaultRenderState(IDirect3DDevice9* device, DWORD unused, const DWORD* mode);
