// Small text and number helpers shared across the system (Shift-JIS aware where text is walked).
#pragma once

#include <windows.h>

#include <cstddef>
#include <exception>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

// Every character a single-byte digit (the empty text too).
bool IsDigitString(const char* text);

// Decimal numbers separated by commas, white space ignored; an empty field ends the list. True
// only when exactly expected values were read and the text does not end with a comma; values
// above 0xFFFFFFFF, more than ten digits or any other character fail.
bool ParseNumberList(const char* text, std::size_t expected, DWORD* out);

// "%u:%02u:%02u", clamped to 999:00:00.
void FormatPlayTime(char* buffer, std::size_t size, ULONGLONG milliseconds);
// "1.50K" and the like.
void FormatByteSize(char* buffer, std::size_t size, ULONGLONG bytes);
// Smallest power of two at least n (1 for 0); 0xFFFFFFFF above 2^31.
DWORD NextPowerOfTwo(DWORD n);

// Double-byte aware forms of the run-time text functions; null arguments are refused.
// Copies at most size - 1 bytes without splitting a double-byte character, always terminates.
char* SafeMbsnbcpy(char* dest, std::size_t size, const char* src);
int SafeMbscmp(const char* a, const char* b);
const char* SafeMbsstr(const char* text, const char* search);
const char* SafeMbsrchr(const char* text, unsigned int c);

// Stores p converted to the slot's type: 1 (nothing stored) for null, S_OK, or 0x80040204 when
// p is not of that type.
template <class T, class U>
HRESULT SafeAssign(T** slot, U* p) {
    if (!p) return 1;
    try {
        T& converted = dynamic_cast<T&>(*p);
        *slot = &converted;
        return S_OK;
    } catch (const std::exception& e) {
        Trace(TQ_HERE, kLogError, "%s", e.what());
        return kHrBadCast;
    }
}

template <class T, class U>
HRESULT SafeAssignNotNull(T** slot, U* p) {
    if (!p) {
        Trace(TQ_HERE, kLogError, "error");
        return E_POINTER;
    }
    return SafeAssign(slot, p);
}
