/*
 * Tests an incremental MD5, the parser for its hexadecimal form, and a list that maps file names
 * to digests. A digest object is ready after construction, takes data in pieces of any size, and
 * can be asked for a result without ending the calculation. The parser and the list report bad
 * text through HRESULTs. Most expected digests are the published ones or come from hashing the
 * same data in one piece.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Lib/app/ExternalMD5List.h"
#include "Lib/app/MD5.h"

namespace {

std::string Hex(const std::string& data) {
    CMD5 md5;
    md5.Init();
    md5.Update(data.data(), static_cast<DWORD>(data.size()));
    // The std::string return value copies the text before md5 goes out of scope.
    return md5.GetHexString();
}

TEST(MD5, Rfc1321Suite) {
    struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The 62-character text leaves no room for padding and length in its first 64-byte block, and
    // the 80-character one fills more than a block before padding.
    for (const auto& c : cases) EXPECT_EQ(Hex(c.text), c.digest) << c.text;
}

TEST(MD5, PiecesAcrossBlockBoundariesGiveTheWholeDigest) {
    std::string data;
    for (int i = 0; i < 1025; ++i) data.push_back(static_cast<char>(i * 7));
    const std::string whole = Hex(data);
    // These sizes leave the 64-byte buffer partly filled (1, 55, 56, 63), empty (64, 128, 1024) or
    // holding one byte (65), so the second update starts from each kind of state.
    for (size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 128u, 1024u}) {
        CMD5 md5;
        md5.Update(data.data(), static_cast<DWORD>(split));
        md5.Update(data.data() + split, static_cast<DWORD>(data.size() - split));
        EXPECT_EQ(md5.GetHexString(), whole) << split;
    }
}

TEST(MD5, FinalLeavesTheObjectAndUpdateContinues) {
    CMD5 md5;
    md5.Update("mess", 4);
    BYTE a[16], b[16];
    md5.Final(a);
    // Finishing works on a copy of the state, so a second call gives the same digest and more data
    // can follow.
    md5.Final(b);
    EXPECT_EQ(std::memcmp(a, b, 16), 0);
    md5.Update("age digest", 10);
    EXPECT_STREQ(md5.GetHexString(), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(MD5, HeldBackTailIsPresentedAgain) {
    const std::string data(150, 'x');
    CMD5 md5;
    DWORD tail = 0;
    ASSERT_TRUE(md5.Update(data.data(), 100, &tail));
    EXPECT_EQ(tail, 36u);
    // With a tail pointer the object consumes only whole blocks: 64 of 100 bytes, leaving 36. The
    // caller must pass those again, so this call starts at 64 and covers 36 + 50 = 86 bytes.
    md5.Update(data.data() + 100 - tail, 50 + tail);
    EXPECT_EQ(md5.GetHexString(), Hex(data));
}

TEST(MD5, RefusesNullData) {
    CMD5 md5;
    EXPECT_FALSE(md5.Update(nullptr, 1));
    EXPECT_FALSE(md5.Final(nullptr));
}

TEST(MD5, ParseHex) {
    BYTE d[16];
    EXPECT_EQ(ParseMD5Hex(d, "900150983CD24FB0d6963f7d28e17f72"), S_OK);
    EXPECT_EQ(d[0], 0x90);
    // The sixth pair is D2, written in capitals, so both cases of hex digits are accepted.
    EXPECT_EQ(d[5], 0xD2);
    EXPECT_EQ(d[15], 0x72);
    struct {
        const char* text;
        HRESULT hr;
    } cases[] = {
        {"900150983cd24fb0d6963f7d28e17f7", static_cast<HRESULT>(0x8007000Du)},   // 31 digits
        {"g00150983cd24fb0d6963f7d28e17f72", static_cast<HRESULT>(0x8007000Du)},
        {"900150983cd24fb0d6963f7d28e17f72trailing", S_OK},
        {nullptr, E_INVALIDARG},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMD5Hex(d, c.text), c.hr) << (c.text ? c.text : "null");
    EXPECT_EQ(ParseMD5Hex(nullptr, "900150983cd24fb0d6963f7d28e17f72"), E_INVALIDARG);
}

TEST(ExternalMD5List, FindsNamesWithoutCaseAndRefusesBadStatements) {
    CExternalMD5List list;
    EXPECT_EQ(CExternalMD5List::AddFileStatement("Font\\Main.TTF", "900150983cd24fb0d6963f7d28e17f72", &list), S_OK);
    const BYTE* d = list.Find("FONT\\MAIN.TTF");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[0], 0x90);
    EXPECT_EQ(list.Find("other"), nullptr);
    EXPECT_EQ(list.Find(nullptr), nullptr);

    const HRESULT bad = static_cast<HRESULT>(0x8007049Cu);
    const std::string longName(260, 'n');
    // Differs from the stored name only in case, so it counts as a duplicate.
    EXPECT_EQ(CExternalMD5List::AddFileStatement("font\\main.ttf", "900150983cd24fb0d6963f7d28e17f72", &list), bad);
    EXPECT_EQ(CExternalMD5List::AddFileStatement(longName.c_str(), "900150983cd24fb0d6963f7d28e17f72", &list), bad);
    EXPECT_EQ(CExternalMD5List::AddFileStatement("x", "900150983cd24fb0d6963f7d28e17f7", &list), bad);
    // Stricter than the parser: a 33rd character makes the statement invalid.
    EXPECT_EQ(CExternalMD5List::AddFileStatement("x", "900150983cd24fb0d6963f7d28e17f72a", &list), bad);

    CExternalMD5List::SEntry entry{"", {}};
    EXPECT_EQ(list.Add(entry), E_INVALIDARG);
    entry.name = "FONT\\main.ttf";
    // Low word 0x1392 is 5010, ERROR_OBJECT_ALREADY_EXISTS. Add reports a duplicate with this
    // code, while a statement folds it into its general error.
    EXPECT_EQ(static_cast<DWORD>(list.Add(entry)), 0x80071392u);
}

}  // namespace
