// Process-wide configuration of the software adapter and the state of the test hooks.
#pragma once

#include "Platform/d3d9/D3D9Debug.h"

#include <cstdint>

namespace tqd3d {

struct AdapterConfig {
    UINT desktopWidth;
    UINT desktopHeight;
    D3DFORMAT desktopFormat;
    std::uint64_t videoMemory;
};
AdapterConfig CurrentConfig();
void CountCall(Call call);
FrameCacheMode CurrentFrameCacheMode();
unsigned DisplayRefreshRate();
// Present at which a new device is lost (TQ_D3D9_LOSE_AT_FRAME), 0 for none.
std::uint64_t LoseAtFrameSetting();

}  // namespace tqd3d
