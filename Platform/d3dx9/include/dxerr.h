// The DirectX error-name routine: the symbolic name of an HRESULT ("D3DERR_DEVICELOST"), or "Unknown".
#pragma once

#include <windows.h>

const char* DXGetErrorStringA(HRESULT hr);
#define DXGetErrorString DXGetErrorStringA
