// Display names of Direct3D values for the logs and the boot log, and the test whether a device's
// filter caps support a texture-filter index (0 point, 1 linear, 2-6 anisotropic x2 .. x32).
#pragma once

#include <d3d9.h>

const char* GetFilterName(int index);
const char* GetFilterNameJ(int index);  // Japanese names, Shift-JIS
const char* GetPoolName(DWORD pool);
const char* GetD3DFormatName(DWORD format);
const char* GetDeviceTypeName(DWORD type);

bool IsFilterSupportedByCaps(int index, DWORD textureFilterCaps, DWORD maxAnisotropy);
