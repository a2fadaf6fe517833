/*
 * Turns names and identifier texts into key bytes and applies such keys to container data by XOR.
 * A text runs through DeriveKeyBytes into a key of variable length; from a file key follow the
 * table key and the two filler lengths of the header. The routines keep no state between calls,
 * and reader and writer must get identical results, so changing a step or its order makes existing
 * containers unreadable.
 */
#include "Lib/user/gaf004/Gaf004Keys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value.
inline DWORD Rotl(DWORD v, int n) { return (v << n) | (v >> (32 - n)); }
inline DWORD Rotr(DWORD v, int n) { return (v >> n) | (v << (32 - n)); }

}  // namespace

void Gaf004Scramble(BYTE* data, DWORD n, ULONGLONG position, const BYTE* key, DWORD length) {
    if (length < kGaf004MinContentKey) return;  // refused by every caller before it gets here
    // The last key byte takes no part. With a 16-byte key the cycle is 15 long: position 32 starts
    // at key byte 2, the first run covers up to 13 bytes, and later runs start at key byte 0.
    const DWORD modulus = length - 1;
    DWORD k = static_cast<DWORD>(position % modulus);
    // In runs up to the key's end, eight bytes at a time (the build's optimisation does not
    // vectorise byte loops).
    while (n > 0) {
        const DWORD run = std::min(n, modulus - k);
        DWORD i = 0;
        for (; i + 8 <= run; i += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, data + i, 8);
            std::memcpy(&b, key + k + i, 8);
            a ^= b;
            std::memcpy(data + i, &a, 8);
        }
        for (; i < run; ++i) data[i] ^= key[k + i];
        data += run;
        n -= run;
        k = 0;
    }
}

void DeriveGaf004TableKey(const BYTE* fileKey, DWORD fileKeyLength, DWORD count, BYTE* out) {
    const ULONGLONG size = ULONGLONG{count} * 4;
    for (ULONGLONG i = 0; i < size; ++i) {
        // fileKeyLength must not be 0 here; the modulo also pairs the last key byte with the
        // first.
        const BYTE a = fileKey[i % fileKeyLength];
        const BYTE b = fileKey[(i + 1) % fileKeyLength];
        out[i] = static_cast<BYTE>(((a + i) ^ b) + count);
    }
}

void DeriveGaf004SkipLengths(const BYTE* fileKey, DWORD fileKeyLength, DWORD* skip1, DWORD* skip2) {
    DWORD a = kGaf004SkipSeedA, b = kGaf004SkipSeedB;
    for (DWORD i = 0; i < fileKeyLength; ++i) {
        const DWORD k = fileKey[i];
        // b uses the a just updated, so the two statements cannot be swapped; the same holds in
        // the next loop.
        a += k + i;
        b -= k + (a >> 3);
    }
    for (DWORD i = 0; i < fileKeyLength; ++i) {
        const DWORD k = fileKey[i];
        a ^= Rotl(b, kGaf004SkipRotate1) + k;
        b ^= Rotr(a, kGaf004SkipRotate2) ^ k;
    }
    for (DWORD i = 0; i < fileKeyLength; ++i) {
        const DWORD k = fileKey[i];
        a = Rotl(a ^ k, kGaf004SkipRotate3);
        b = Rotr(b ^ (~k & 0xFF), kGaf004SkipRotate4);
    }
    *skip1 = a % kGaf004SkipBound;
    *skip2 = b % kGaf004SkipBound;
}

DWORD DeriveKeyBytes(const char* text, BYTE* out) {
    const auto* t = reinterpret_cast<const BYTE*>(text ? text : "");
    const DWORD n = static_cast<DWORD>(std::strlen(reinterpret_cast<const char*>(t)));
    DWORD v = kGaf004KeySeed;
    for (DWORD i = 0; i < n; ++i) v = (v * kGaf004KeyMultiplier) ^ (t[i] + i * kGaf004KeyPositionWeight + n);
    // The length is settled before the second pass changes v, so a call without `out` reports the
    // same length as one that fills it.
    const DWORD length = kGaf004MinKeyLength + (v & 0xFF);
    if (!out) return length;
    for (DWORD i = 0; i < n; ++i) v = Rotl(v, kGaf004KeyAdvanceRotate) + t[i] * kGaf004KeyAdvanceMultiplier + i;
    out[0] = static_cast<BYTE>(v);
    out[1] = static_cast<BYTE>(v >> 8);
    out[2] = static_cast<BYTE>(v >> 16);
    out[3] = static_cast<BYTE>(v >> 24);
    out[4] = kGaf004KeyFixedBytes[0];
    out[5] = kGaf004KeyFixedBytes[1];
    for (DWORD j = 6; j < length; ++j) {
        const BYTE c = n ? t[j % n] : 0;
        out[j] = static_cast<BYTE>((out[j - 1] * kGaf004KeyChainMultiplier + j * kGaf004KeyChainPositionWeight) ^ c);
    }
    return length;
}

DWORD DeriveArchiveFileKey(const char* fileName, BYTE* out) {
    const auto* s = reinterpret_cast<const BYTE*>(fileName ? fileName : "");
    // Last separator, stepping over double-byte characters whose trail byte may equal '\' or '/'.
    const BYTE* afterBackslash = nullptr;
    const BYTE* afterSlash = nullptr;
    for (const BYTE* p = s; *p;) {
        if (IsDBCSLeadByte(*p) && p[1]) {
            p += 2;
            continue;
        }
        if (*p == '\\') afterBackslash = p + 1;
        if (*p == '/') afterSlash = p + 1;
        ++p;
    }
    // A backslash wins even when a slash follows it: "a\b/c" gives "b/c".
    const BYTE* name = afterBackslash ? afterBackslash : afterSlash ? afterSlash : s;
    std::string lower;
    for (const BYTE* p = name; *p && lower.size() < MAX_PATH - 1;) {
        if (IsDBCSLeadByte(*p) && p[1]) {
            // A double-byte character that would pass the 259-byte limit is dropped whole, never
            // split.
            if (lower.size() + 2 > MAX_PATH - 1) break;
            lower.push_back(static_cast<char>(p[0]));
            lower.push_back(static_cast<char>(p[1]));
            p += 2;
            continue;
        }
        const BYTE c = *p++;
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    }
    return DeriveKeyBytes(lower.c_str(), out);
}

// The comparison is exact, including case and length, so padding zeros must be cut off beforehand.
bool IsGaf004FormatId(std::string_view text) {
    for (const char* id : kGaf004FormatIds)
        if (text == id) return true;
    return false;
}
