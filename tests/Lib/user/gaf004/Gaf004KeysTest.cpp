/*
 * Checks the GAF004 key routines: the XOR scramble, the keys and skip lengths derived from a file
 * key, and the key bytes made from texts and file names. The scramble is tested on a span worked
 * out by hand and then against a byte-by-byte loop. File name keys are compared with the key of
 * the name they should reduce to, through KeyOf and FileKeyOf.
 */
#include "Lib/user/gaf004/Gaf004Keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes KeyOf(const char* text) {
    Bytes k(kGaf004MaxKeyLength);
    // The derivation writes into the full-size buffer while the argument is evaluated, before
    // resize cuts the vector to the returned length.
    k.resize(DeriveKeyBytes(text, k.data()));
    return k;
}

Bytes FileKeyOf(const char* name) {
    Bytes k(kGaf004MaxKeyLength);
    k.resize(DeriveArchiveFileKey(name, k.data()));
    return k;
}

TEST(Gaf004Keys, ScrambleUsesKeyBytesByPositionModuloLengthLessOne) {
    const BYTE key[3] = {0x01, 0x02, 0x03};  // modulus 2: the last byte is never used
    BYTE data[5] = {0, 0, 0, 0, 0};
    // Positions 7 to 11 modulo 2 are 1, 0, 1, 0, 1, which picks the key bytes 02 01 02 01 02.
    Gaf004Scramble(data, 5, 7, key, 3);  // positions 7..11
    const BYTE expect[5] = {0x02, 0x01, 0x02, 0x01, 0x02};
    EXPECT_EQ(std::memcmp(data, expect, 5), 0);
    Gaf004Scramble(data, 5, 7, key, 3);
    EXPECT_EQ(std::memcmp(data, "\0\0\0\0\0", 5), 0) << "the same routine descrambles";
    BYTE untouched[2] = {9, 9};
    // With length 1 the modulus would be 0, so the data must stay as it is.
    Gaf004Scramble(untouched, 2, 0, key, 1);
    EXPECT_EQ(untouched[0], 9) << "a one-byte key is never used";
}

// Word-wide runs against the byte rule: key lengths round and odd, spans of 1 to past a few key
// lengths, every start, and nothing written past the span.
TEST(Gaf004Keys, ScrambleOfLongSpansEqualsTheByteRule) {
    for (DWORD length : {2u, 3u, 9u, 17u, 64u, 300u})
        for (DWORD n : {1u, 7u, 8u, 9u, 63u, 1000u})
            for (ULONGLONG at : {0ull, 1ull, 5ull, 299ull, 4097ull}) {
                // The 8 extra bytes are a guard: the whole vector is compared, so a write past n
                // shows up.
                Bytes key(length), data(n + 8, 0x5A);
                // 37 is odd, so the first 256 key bytes all differ and a wrong key index changes
                // the result.
                for (DWORD i = 0; i < length; ++i) key[i] = static_cast<BYTE>(i * 37 + 11);
                Bytes want = data;
                // With length 2 the modulus is 1 and key[0] serves each position.
                for (DWORD i = 0; i < n; ++i) want[i] ^= key[(at + i) % (length - 1)];
                Gaf004Scramble(data.data(), n, at, key.data(), length);
                EXPECT_EQ(data, want) << length << " " << n << " " << at;
            }
}

TEST(Gaf004Keys, TableKeyFollowsItsFormula) {
    const BYTE fileKey[3] = {10, 200, 33};
    const DWORD n = 5;
    BYTE table[20];
    DeriveGaf004TableKey(fileKey, 3, n, table);
    for (DWORD i = 0; i < 20; ++i) {
        // For i = 0 this is ((10 + 0) ^ 200) + 5 = 199, for i = 1 (201 ^ 33) + 5 = 237. The second
        // file key byte wraps around to index 0 at i = 2.
        const BYTE expect = static_cast<BYTE>(((fileKey[i % 3] + i) ^ fileKey[(i + 1) % 3]) + n);
        EXPECT_EQ(table[i], expect) << i;
    }
}

TEST(Gaf004Keys, SkipLengthsStayBelowTheBoundAndFollowTheKey) {
    DWORD a1, a2, b1, b2;
    const Bytes k1 = FileKeyOf("bg0000.4ag"), k2 = FileKeyOf("bg0001.4ag");
    DeriveGaf004SkipLengths(k1.data(), static_cast<DWORD>(k1.size()), &a1, &a2);
    DeriveGaf004SkipLengths(k2.data(), static_cast<DWORD>(k2.size()), &b1, &b2);
    EXPECT_LT(a1, kGaf004SkipBound);
    EXPECT_LT(a2, kGaf004SkipBound);
    EXPECT_LT(b1, kGaf004SkipBound);
    EXPECT_LT(b2, kGaf004SkipBound);
    // The names differ in one digit; a change in either of the two lengths is enough.
    EXPECT_TRUE(a1 != b1 || a2 != b2);
}

TEST(Gaf004Keys, KeyBytesOfTexts) {
    for (const char* text : {"", "a", "bg0001.4ag", kGaf004FormatIds[0], kGaf004FormatIds[2]}) {
        SCOPED_TRACE(text);
        const Bytes k = KeyOf(text);
        EXPECT_GE(k.size(), kGaf004MinKeyLength);
        EXPECT_LE(k.size(), kGaf004MaxKeyLength);
        // A null buffer is allowed and returns the length without writing the key.
        EXPECT_EQ(DeriveKeyBytes(text, nullptr), k.size()) << "the length alone";
        EXPECT_EQ(KeyOf(text), k);
    }
    EXPECT_NE(KeyOf("bg0001.4ag"), KeyOf("bg0002.4ag"));
}

TEST(Gaf004Keys, FileKeyOfTheNameBehindTheLastSeparator) {
    // The name is the part behind the last '\', or behind the last '/' when there is no '\', with
    // ASCII letters in lower case.
    struct {
        const char* path;
        const char* name;
    } const cases[] = {
        {"bg0001.4ag", "bg0001.4ag"},
        {"HD\\BG0001.4AG", "bg0001.4ag"},
        {"C:/data/Bg0001.4ag", "bg0001.4ag"},
        {"a\\b/C.4ag", "b/c.4ag"},  // '\' wins over '/'
        {"dir\\", ""},
        {"dir\\ソ.4AG", "ソ.4ag"},   // 83 5C: the trail byte is no separator
        {"ア.4AG", "ア.4ag"},         // 83 41: the trail byte is not lower-cased
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileKeyOf(c.path), KeyOf(c.name));
    }
    // At most 259 characters of the name take part.
    const std::string longName(300, 'x');
    EXPECT_EQ(FileKeyOf(longName.c_str()), KeyOf(std::string(259, 'x').c_str()));
}

TEST(Gaf004Keys, ThreeFormatIdentifiers) {
    EXPECT_EQ(std::strlen(kGaf004FormatIds[0]), 38u);
    EXPECT_EQ(std::strlen(kGaf004FormatIds[1]), 38u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(kGaf004FormatIds[i][0], '{');
        EXPECT_EQ(kGaf004FormatIds[i][37], '}');
    }
    for (const char* c = kGaf004FormatIds[2]; *c; ++c) EXPECT_TRUE(std::islower(static_cast<unsigned char>(*c)));
    for (const char* id : kGaf004FormatIds) EXPECT_TRUE(IsGaf004FormatId(id));
    EXPECT_FALSE(IsGaf004FormatId("GAFIMAGE"));
    EXPECT_FALSE(IsGaf004FormatId(""));
    // One trailing blank is enough to be refused, so the whole text must match and not just its
    // beginning.
    EXPECT_FALSE(IsGaf004FormatId(std::string(kGaf004FormatIds[0]) + " "));
}

}  // namespace
