/*
 * Checks and parses decimal text, formats play times and byte sizes, rounds up to a power of two
 * and puts null checks around the multibyte run-time calls. The functions keep no state, and the
 * text helpers report bad input through their return value. Where bytes are walked here,
 * IsDBCSLeadByte decides by the system's ANSI code page.
 */
#include "Lib/app/TextUtil.h"

#include <cstdio>
#include <cstring>

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

bool IsDigitString(const char* text) {
    if (!text) return false;
    for (const char* p = text; *p; ++p)
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) || *p < '0' || *p > '9') return false;
    return true;
}

bool ParseNumberList(const char* text, std::size_t expected, DWORD* out) {
    if (!text || (expected && !out)) return false;
    std::size_t count = 0;
    const char* p = text;
    bool endsWithComma = false;
    for (;;) {
        ULONGLONG value = 0;
        int digits = 0;
        while (*p && *p != ',') {
            char c = *p++;
            // Skipped even between digits, so "1 2,3" reads as 12 and 3.
            if (IsSpace(c)) continue;
            if (IsDBCSLeadByte(static_cast<BYTE>(c)) || c < '0' || c > '9') return false;
            // Leading zeros count towards the ten digits.
            if (++digits > 10) return false;
            value = value * 10 + static_cast<ULONGLONG>(c - '0');
            if (value > 0xFFFFFFFFull) return false;
        }
        if (digits == 0) break;  // an empty field ends the list
        // Surplus values are counted but not stored, so a list that is too long fails without
        // writing past out. Values stored before a failure stay there.
        if (count < expected) out[count] = static_cast<DWORD>(value);
        ++count;
        if (!*p) break;
        ++p;  // the comma
        endsWithComma = *p == '\0';
    }
    return count == expected && !endsWithComma;
}

void FormatPlayTime(char* buffer, std::size_t size, ULONGLONG milliseconds) {
    if (!buffer || !size) return;
    if (milliseconds > 3596400000ull) milliseconds = 3596400000ull;
    // 3723000 ms gives 3723 seconds and prints as 1:02:03.
    ULONGLONG seconds = milliseconds / 1000;
    std::snprintf(buffer, size, "%u:%02u:%02u", static_cast<unsigned>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
}

void FormatByteSize(char* buffer, std::size_t size, ULONGLONG bytes) {
    if (!buffer || !size) return;
    static const char* const kUnits[] = {"", "K", "M", "G", "T", "P", "E"};
    ULONGLONG value = bytes, remainder = 0;
    int divisions = 0;
    while (value >= 1024 && divisions < 6) {
        remainder = value % 1024;
        value /= 1024;
        ++divisions;
    }
    // Only the last remainder counts: 1536 leaves value 1 and remainder 512, printed as 1.50K.
    std::snprintf(buffer, size, "%.2f%s", static_cast<double>(value) + static_cast<double>(remainder) / 1024.0,
                  kUnits[divisions]);
}

DWORD NextPowerOfTwo(DWORD n) {
    // Above this, doubling would shift the bit out to 0 and the loop would never end.
    if (n > 0x80000000u) return 0xFFFFFFFFu;
    DWORD p = 1;
    while (p < n) p <<= 1;
    return p;
}

char* SafeMbsnbcpy(char* dest, std::size_t size, const char* src) {
    if (!dest || !size) return nullptr;
    if (!src) {
        dest[0] = '\0';
        return nullptr;
    }
    std::size_t i = 0;
    while (src[i]) {
        std::size_t len = (IsDBCSLeadByte(static_cast<BYTE>(src[i])) && src[i + 1]) ? 2 : 1;
        // With size 4 and two bytes copied, a double-byte character no longer fits (2 + 2 > 3) and
        // is left out whole.
        if (i + len > size - 1) break;
        std::memcpy(dest + i, src + i, len);
        i += len;
    }
    dest[i] = '\0';
    return dest;
}

int SafeMbscmp(const char* a, const char* b) {
    // A null sorts before any text, and two nulls are equal.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    return _mbscmp(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b));
}

const char* SafeMbsstr(const char* text, const char* search) {
    if (!text || !search) return nullptr;
    return reinterpret_cast<const char*>(
        _mbsstr(reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(search)));
}

const char* SafeMbsrchr(const char* text, unsigned int c) {
    if (!text) return nullptr;
    return reinterpret_cast<const char*>(_mbsrchr(reinterpret_cast<const unsigned char*>(text), c));
}
