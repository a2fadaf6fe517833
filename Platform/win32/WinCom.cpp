#include "Platform/win32/WinCom.h"

// COM needs no apartment here: every object is created by its own factory function.
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize() {}
