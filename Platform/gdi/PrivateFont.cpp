// Private font registration over fontconfig's application fonts.
#include "Platform/gdi/FontResolver.h"
#include "Platform/gdi/WinGdi.h"
#include "Platform/win32/PathMap.h"
#include "Platform/win32/WinError.h"

// Adds and removes font files at run time by turning the given path into a host path and passing
// it to the resolver; the plain calls forward to the Ex ones, which ignore flags and reserved.
int AddFontResourceExA(LPCSTR fileName, DWORD, PVOID) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int faces = tqgdi::AddApplicationFontFile(tqwin::ToHostPath(fileName));
    if (faces == 0) SetLastError(ERROR_FILE_NOT_FOUND);
    return faces;
}

int AddFontResourceA(LPCSTR fileName) { return AddFontResourceExA(fileName, 0, nullptr); }

BOOL RemoveFontResourceExA(LPCSTR fileName, DWORD, PVOID) {
    // A null name fails here, before ToHostPath is called.
    if (!fileName || !tqgdi::RemoveApplicationFontFile(tqwin::ToHostPath(fileName))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveFontResourceA(LPCSTR fileName) { return RemoveFontResourceExA(fileName, 0, nullptr); }
