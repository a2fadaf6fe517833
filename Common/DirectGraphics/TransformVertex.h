// The pre-transformed vertices of every 2D quad: screen pixels, rhw 1.0, a D3DCOLOR diffuse and,
// for textured quads, one pair of texture coordinates.
#pragma once

#include <d3d9.h>

struct CTransformVertex {
    static constexpr DWORD kFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 324

    float x, y, z;
    float rhw = 1.0f;
    D3DCOLOR diffuse = 0xFFFFFFFFu;
    float u, v;
};
static_assert(sizeof(CTransformVertex) == 28);

struct CTransformVertexNT {
    static constexpr DWORD kFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;  // 68

    float x, y, z;
    float rhw = 1.0f;
    D3DCOLOR diffuse = 0xFFFFFFFFu;
};
static_assert(sizeof(CTransformVertexNT) == 20);

inline void InitTransformedVertex(CTransformVertex* vertex, float x, float y, float z, float rhw, D3DCOLOR diffuse,
                                  float u, float v) {
    *vertex = CTransformVertex{x, y, z, rhw, diffuse, u, v};
}
