// Layout of flexible-vertex-format vertices.
#pragma once

#include <d3d9.h>

namespace tqd3d {

struct FvfLayout {
    DWORD position = 0;  // D3DFVF_POSITION_MASK part
    UINT size = 0;       // bytes of one vertex
    int rhw = -1;        // byte offsets, -1 when absent
    int normal = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int tex[8]{};
    int texDims[8]{};
};

FvfLayout DescribeFvf(DWORD fvf);

}  // namespace tqd3d
