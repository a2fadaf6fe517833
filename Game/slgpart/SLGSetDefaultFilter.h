// The device set-up of the adventure part's 3D scenes: the default state block and viewport, the
// mip, minification and magnification filters of stages 0 and 1, and the scene's device states.
#pragma once

#include <windows.h>

class CRenderScene;

// scene may be null (filters only).
HRESULT SLGSetDefaultFilter(CRenderScene* scene);
