// CP932 text: code-page conversions, double-byte aware character stepping and comparison, the
// lstr* family, wsprintfA, the debugger output and the run-time library's _mbs* helpers.
// The ANSI code page is 932 here: CP_ACP and CP_THREAD_ACP mean CP932.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u

#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_INVARIANT 0x007Fu

#define NORM_IGNORECASE 0x00000001u
#define NORM_IGNORENONSPACE 0x00000002u
#define NORM_IGNORESYMBOLS 0x00000004u
#define NORM_IGNOREKANATYPE 0x00010000u
#define NORM_IGNOREWIDTH 0x00020000u
#define SORT_STRINGSORT 0x00001000u

#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

BOOL IsDBCSLeadByte(BYTE TestChar);
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
LPSTR CharNextA(LPCSTR lpsz);
LPSTR CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
// A pointer whose high bits are zero is one character (returned converted), else a string converted in place.
LPSTR CharUpperA(LPSTR lpsz);
LPSTR CharLowerA(LPSTR lpsz);

// Sizes in characters; a zero output size asks for the size needed (terminator included when cb/cch is -1).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

// Ordering: bytes compared unsigned after folding ASCII letters to lower case (NORM_IGNORECASE), a
// double-byte character taken whole (its trail byte is never folded); the locale and the other
// NORM_* flags are accepted and do not change the order. Tools that write sorted name tables
// must sort with this comparator (tqwin::CompareCp932). Returns 0 on bad arguments.
int CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                   int cchCount2);
int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
int lstrlenA(LPCSTR lpString);
LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
// Copies at most iMaxLength - 1 bytes and always terminates.
LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);

// At most 1024 bytes written, terminator included (so a 1024-byte buffer is always enough);
// no floating-point conversions; an unknown conversion copies its character.
// As on Windows, %ld/%lu/%lx take 32-bit arguments and %I64d/%I64u/%I64x 64-bit ones.
int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);

// Goes to stderr when TQ_DEBUG_OUTPUT is set in the environment, else nowhere (tests may hook it).
void OutputDebugStringA(LPCSTR lpOutputString);

// Run-time library multibyte helpers (code page 932).
unsigned char* _mbsnbcpy(unsigned char* dest, const unsigned char* src, std::size_t count);
int _mbscmp(const unsigned char* string1, const unsigned char* string2);
int _mbsnbcmp(const unsigned char* string1, const unsigned char* string2, std::size_t count);
unsigned char* _mbsstr(const unsigned char* str, const unsigned char* strSearch);
unsigned char* _mbschr(const unsigned char* str, unsigned int c);
unsigned char* _mbsrchr(const unsigned char* str, unsigned int c);

namespace tqwin {

// CP932 <-> UTF-8 for the edges of the platform layer (file names, titles, font look-ups).
// Bytes that do not convert become '?' (CP932 -> UTF-8: U+FFFD never appears in file names).
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
std::u16string Cp932ToUtf16(std::string_view cp932);
std::string Utf16ToCp932(std::u16string_view utf16);

// The comparator behind CompareStringA: negative, zero or positive.
int CompareCp932(std::string_view a, std::string_view b, bool ignoreCase);

// Receives every OutputDebugStringA text while set (null removes it); for tests.
void SetDebugOutputHook(std::function<void(std::string_view)> hook);

}  // namespace tqwin
