// Small pieces the save files share: a failure code from the last Win32 error, and a field group
// written with its CRC-16 (high byte first) behind it.
#pragma once

#include <windows.h>

// The last error as a failing HRESULT (E_FAIL when no error was recorded).
HRESULT FailureFromLastError();
// Writes the bytes and their CRC; false with the last error set on failure.
bool WriteCrcGroup(HANDLE file, const void* data, DWORD size);
