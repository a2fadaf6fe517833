#include "Lib/app/HResult.h"

#include <dxerr.h>

HRESULT HResultFromLastError() { return HRESULT_FROM_WIN32(GetLastError()); }

// One name table for the whole program: the DirectX error-name routine also knows the Win32 codes.
const char* GetHResultName(HRESULT hr) { return DXGetErrorStringA(hr); }
