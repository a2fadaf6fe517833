// Thread-local last error, and the mapping of POSIX errno values to Win32 error codes.
#pragma once

#include "Platform/win32/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);

namespace tqwin {
DWORD Win32ErrorFromErrno(int err);
// Sets the last error from errno and returns it.
DWORD SetLastErrorFromErrno();
}  // namespace tqwin
