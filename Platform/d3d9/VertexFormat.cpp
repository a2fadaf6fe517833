/*
 * Decodes an FVF code by adding up component sizes in the order they lie in the vertex; the
 * running offset marks each component and ends as the vertex size.
 */
#include "Platform/d3d9/VertexFormat.h"

namespace tqd3d {

FvfLayout DescribeFvf(DWORD fvf) {
    FvfLayout l;
    l.position = fvf & D3DFVF_POSITION_MASK;
    UINT off = 0;
    switch (l.position) {
    case D3DFVF_XYZ: off = 12; break;
    case D3DFVF_XYZRHW: l.rhw = 12; off = 16; break;
    case D3DFVF_XYZW: off = 16; break;
    case D3DFVF_XYZB1: off = 16; break;
    case D3DFVF_XYZB2: off = 20; break;
    case D3DFVF_XYZB3: off = 24; break;
    case D3DFVF_XYZB4: off = 28; break;
    case D3DFVF_XYZB5: off = 32; break;
    default: break;
    }
    if (fvf & D3DFVF_NORMAL) { l.normal = static_cast<int>(off); off += 12; }
    // Point size has no field in the layout, but its bytes must still be skipped.
    if (fvf & D3DFVF_PSIZE) off += 4;
    if (fvf & D3DFVF_DIFFUSE) { l.diffuse = static_cast<int>(off); off += 4; }
    if (fvf & D3DFVF_SPECULAR) { l.specular = static_cast<int>(off); off += 4; }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // Keeps the loop inside the 8-entry arrays.
    if (l.texCount > 8) l.texCount = 8;
    for (int i = 0; i < l.texCount; ++i) {
        static constexpr int kDims[4] = {2, 3, 4, 1};  // D3DFVF_TEXTUREFORMAT2, 3, 4, 1
        // Two bits per set, from bit 16. Position XYZ, diffuse and one default set put tex[0] at
        // 16 and the size at 24.
        const int dims = kDims[(fvf >> (16 + 2 * i)) & 3];
        l.tex[i] = static_cast<int>(off);
        l.texDims[i] = dims;
        off += 4 * static_cast<UINT>(dims);
    }
    l.size = off;
    return l;
}

}  // namespace tqd3d
