// Basic Win32 types, result codes and error codes, declared from their documented values.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using BOOL = int;
using BOOLEAN = BYTE;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using UINT = unsigned int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = ULONG_PTR;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using HRESULT = std::int32_t;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPSTR = char*;
using LPCSTR = const char*;
using PSTR = char*;
using PCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using PLONG = LONG*;
using LPBOOL = BOOL*;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using COLORREF = DWORD;
using LCID = DWORD;
using LANGID = WORD;
using VOID = void;

// Gives each handle kind its own dummy struct, so passing an HDC where an HWND is expected fails
// to compile. The struct is just a tag for the pointer type.
#define DECLARE_TQ_HANDLE(name) struct name##__ { int unused; }; using name = name##__*
using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;
DECLARE_TQ_HANDLE(HWND);
DECLARE_TQ_HANDLE(HINSTANCE);
DECLARE_TQ_HANDLE(HKEY);
DECLARE_TQ_HANDLE(HDC);
// HGDIOBJ itself is void* below, so fonts, bitmaps, brushes and pens convert to it without a cast;
// going back needs one.
DECLARE_TQ_HANDLE(HGDIOBJ__);
DECLARE_TQ_HANDLE(HFONT);
DECLARE_TQ_HANDLE(HBITMAP);
DECLARE_TQ_HANDLE(HBRUSH);
DECLARE_TQ_HANDLE(HPEN);
DECLARE_TQ_HANDLE(HRGN);
DECLARE_TQ_HANDLE(HPALETTE);
DECLARE_TQ_HANDLE(HICON);
DECLARE_TQ_HANDLE(HMENU);
DECLARE_TQ_HANDLE(HACCEL);
DECLARE_TQ_HANDLE(HMONITOR);
DECLARE_TQ_HANDLE(HRSRC);
DECLARE_TQ_HANDLE(HGLOBAL__);
using HGDIOBJ = void*;
using HGLOBAL = void*;
using HCURSOR = HICON;
using HMODULE = HINSTANCE;
#undef DECLARE_TQ_HANDLE

#ifndef TRUE
// BOOL is an int, so other non-zero values count as true as well. Test against zero or FALSE, not
// for equality with TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define CONST const
#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE

// This value is not null, so a plain null test does not detect it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define MAX_PATH 260
// The largest DWORD, reserved to mean no time limit; it is not a length in milliseconds.
#define INFINITE 0xFFFFFFFFu

// The right and bottom edges lie outside the rectangle: the width is right - left, and a point at
// x == right is not inside.
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
using LPRECT = RECT*;
using LPCRECT = const RECT*;
struct POINT { LONG x; LONG y; };
using LPPOINT = POINT*;
struct SIZE { LONG cx; LONG cy; };
using LPSIZE = SIZE*;
struct POINTS { SHORT x; SHORT y; };

// Overlays one 64-bit value with its two halves, reachable directly or through u. LowPart comes
// first, which matches QuadPart on a little-endian host. HighPart is signed because it carries the
// sign.
union LARGE_INTEGER {
    struct { DWORD LowPart; LONG HighPart; } u;
    struct { DWORD LowPart; LONG HighPart; };
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;
// As LARGE_INTEGER, but with an unsigned high half.
union ULARGE_INTEGER {
    struct { DWORD LowPart; DWORD HighPart; } u;
    struct { DWORD LowPart; DWORD HighPart; };
    ULONGLONG QuadPart;
};

// The two halves need just 4-byte alignment, so join them with a shift, as FileTimeToSystemTime
// does, and do not cast the pointer to a 64-bit one.
struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };
using LPFILETIME = FILETIME*;
// Months run from 1 to 12, and day of week 0 is Sunday.
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// The fields add up to 16 bytes without padding: 4 + 2 + 2 + 8.
struct GUID { DWORD Data1; WORD Data2; WORD Data3; BYTE Data4[8]; };
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// Both arguments are cut to a byte first, so the sign bits of a negative value cannot spill into
// the other half. MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// The result is signed: a high word of 0x8000 or more gives a negative LONG.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// The cast to short restores the sign, which coordinates left of or above the screen origin need:
// 0xFFF0 becomes -16, not 65520.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
// Going through DWORD fills the upper half of a 64-bit LPARAM with zeros. MAKELPARAM(0, 0x8000) is
// 0x80000000; widening the signed LONG directly would set the upper 32 bits.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
// Red sits in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211.
#define RGB(r, g, b) (static_cast<COLORREF>((static_cast<BYTE>(r)) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE((static_cast<WORD>(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// HRESULT helpers.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// The top bit marks failure, so the test is on the sign. S_FALSE is 1 and therefore counts as
// success.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define FACILITY_WIN32 7
#define FACILITY_ITF 4
// For example, severity 1, facility 7 and code 5 give 0x80070005, the value of E_ACCESSDENIED.
#define MAKE_HRESULT(sev, fac, code) (static_cast<HRESULT>((static_cast<DWORD>(sev) << 31) | (static_cast<DWORD>(fac) << 16) | static_cast<DWORD>(code)))
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD x) {
    // Zero and values that already have the top bit set pass unchanged, so converting twice does
    // no harm. Error 2 becomes 0x80070002.
    return static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)
                                        : static_cast<HRESULT>((x & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

#define S_OK (static_cast<HRESULT>(0))
// A success code: compare with S_OK where the difference matters, since SUCCEEDED accepts both.
#define S_FALSE (static_cast<HRESULT>(1))
#define E_NOTIMPL (static_cast<HRESULT>(0x80004001u))
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002u))
#define E_POINTER (static_cast<HRESULT>(0x80004003u))
#define E_ABORT (static_cast<HRESULT>(0x80004004u))
#define E_FAIL (static_cast<HRESULT>(0x80004005u))
#define E_UNEXPECTED (static_cast<HRESULT>(0x8000FFFFu))
#define E_ACCESSDENIED (static_cast<HRESULT>(0x80070005u))
#define E_HANDLE (static_cast<HRESULT>(0x80070006u))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
// Facility 7 with code 0x57, which is ERROR_INVALID_PARAMETER (87).
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057u))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0u))
#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154u))

// Win32 error codes.
#define ERROR_SUCCESS 0u
#define NO_ERROR 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_DATA 13u
// Distinct from ERROR_NOT_ENOUGH_MEMORY (8); E_OUTOFMEMORY carries this one, 0x0E.
#define ERROR_OUTOFMEMORY 14u
#define ERROR_INVALID_DRIVE 15u
#define ERROR_NO_MORE_FILES 18u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_SEEK 25u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_LOCK_VIOLATION 33u
#define ERROR_HANDLE_EOF 38u
#define ERROR_HANDLE_DISK_FULL 39u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BROKEN_PIPE 109u
#define ERROR_OPEN_FAILED 110u
#define ERROR_BUFFER_OVERFLOW 111u
#define ERROR_DISK_FULL 112u
#define ERROR_CALL_NOT_IMPLEMENTED 120u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_NEGATIVE_SEEK 131u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_BAD_PATHNAME 161u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_MORE_DATA 234u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_DIRECTORY 267u
#define ERROR_NOT_OWNER 288u
#define ERROR_INVALID_ADDRESS 487u
#define ERROR_ARITHMETIC_OVERFLOW 534u
#define ERROR_NOACCESS 998u
#define ERROR_CAN_NOT_COMPLETE 1003u
#define ERROR_INVALID_FLAGS 1004u
#define ERROR_NOT_FOUND 1168u
#define ERROR_CRC 23u
#define ERROR_BAD_FORMAT 11u
#define ERROR_CANCELLED 1223u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_INVALID_THREAD_ID 1444u
#define ERROR_TIMEOUT 1460u
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812u
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813u
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814u
#define ERROR_OBJECT_ALREADY_EXISTS 5010u

// Wait results.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
// The base to which the index of the abandoned object is added, so it equals WAIT_ABANDONED for
// index 0.
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_FAILED 0xFFFFFFFFu
// The limit keeps result ranges apart: WAIT_OBJECT_0 plus 0 to 63 ends at 0x3F, and
// WAIT_ABANDONED_0 plus 0 to 63 ends at 0xBF, just below WAIT_IO_COMPLETION.
#define MAXIMUM_WAIT_OBJECTS 64
