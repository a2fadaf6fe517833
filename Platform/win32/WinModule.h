// Modules, special folders and version records.
//
// Paths given out are in the program's form: CP932 with '\' separators and no drive, e.g. the
// executable /opt/game/tq5830 is "\opt\game\tq5830"; the path layer (PathMap.h) takes them back.
//
// Libraries load only from the program's folder (the executable's folder): a bare name, or a
// path that resolves inside that folder. The file is opened exactly as named (no ".dll" added), so
// the data-path library is a shared object literally named "tq5830.dll". Anything else fails with
// ERROR_MOD_NOT_FOUND.
//
// Ordinals: GetProcAddress(module, MAKEINTRESOURCEA(n)) with n below 0x10000 resolves the exported
// C symbol "tq_ordinal_<n>" (n in decimal), e.g. ordinal 3 is `extern "C" ... tq_ordinal_3(...)`.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <optional>
#include <span>

using FARPROC = INT_PTR (*)();

#define ERROR_BAD_EXE_FORMAT 193u  // the file is in the program folder but does not load

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

// Null: the executable. A module from LoadLibraryA: its file.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// Null: the executable's module. Otherwise a library already loaded by LoadLibraryA, matched by
// file name (case folded), or null with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleA(LPCSTR moduleName);
HMODULE LoadLibraryA(LPCSTR fileName);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// ---- special folders ----
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// The documents and application-data folders are $XDG_DATA_HOME (an absolute path), else
// ~/.local/share. The folder is made when missing, whatever the creation flag says: the program
// expects it to exist, as it always does on the systems the program was written for.
// S_OK; E_FAIL when it cannot be made; E_INVALIDARG for other folders.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create);

// ---- version records ----
// Only the program's own module file has one, built from the project version: file and product
// version major.minor.patch.0, translation 0x0411 / 932, and the strings "FileVersion" and
// "ProductVersion" as "major, minor, patch, 0" under "\StringFileInfo\041103a4\".
// Other files fail with ERROR_RESOURCE_TYPE_NOT_FOUND (or the file error when they are missing).
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VOS__WINDOWS32 0x00000004u
#define VFT_APP 0x00000001u

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);
// Points into the block from GetFileVersionInfoA; length in bytes for "\" and translations, in
// characters (with the terminator) for strings.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

namespace tqwin {

// A module's resource, asked of its exported `extern "C" int tq_resource(unsigned type, unsigned id,
// const unsigned char** bytes, unsigned* size)` (non-zero when it has it): the bytes, valid as long
// as the module is loaded; nothing when the module has no such function or resource.
std::optional<std::span<const BYTE>> FindModuleResource(HMODULE module, unsigned type, unsigned id);

}  // namespace tqwin
