// The choice window's layout, read once at start-up from "SelectionWnd.rcinfo.cd3" in "wnd.arc".
#pragma once

#include <windows.h>

#include "Common/WindowControl/PolyWindowDesc.h"

struct SDestLayout {
    std::int32_t buttonWidth = 0;
    std::int32_t buttonHeight = 0;
    std::int32_t unused3 = 0;
    std::int32_t verticalGap = 0;
    std::int32_t unused5 = 0;
    std::int32_t textOffsetX = 0;
    std::int32_t textOffsetY = 0;
    POINT frameAStates[4] = {};
    SPolyWindowDesc frameA;
    POINT frameBStates[4] = {};
    SPolyWindowDesc frameB;
    // Derived at load.
    std::int32_t stepX = 0;
    std::int32_t stepY = 0;
};

extern SDestLayout g_DestLayout;

// Boot loader: S_OK, or the load failure (the start-up then ends).
HRESULT Dest_LoadLayout();
