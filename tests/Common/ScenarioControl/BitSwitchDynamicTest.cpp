/*
 * Checks named bit arrays that grow on demand, and their saved form. One test sets bits and
 * watches the word count and the limits on index and name length. Another saves to a memory
 * stream, rewinds it, loads it into a second object, then damages copies of the bytes and expects
 * the load to refuse them. The last builds the byte layout by hand with its own CRC, so loading is
 * checked without relying on what Save writes.
 */
#include "Common/ScenarioControl/BitSwitchDynamic.h"

#include <gtest/gtest.h>

namespace {

constexpr HRESULT kBadData = static_cast<HRESULT>(0x8007049Cu);

TEST(ReadTextFlags, GrowsInBlocksAndStopsAtTheLimit) {
    CBitSwitchDynamic s;
    ASSERT_EQ(s.Set("scene", 0), S_OK);
    EXPECT_EQ(s.WordCount("scene"), 64u);
    // Arrays grow by 64 words of 32 bits, so 2047 is the last index of the first block and 2048
    // forces a second.
    ASSERT_EQ(s.Set("scene", 2048), S_OK);
    EXPECT_EQ(s.WordCount("scene"), 128u);
    EXPECT_TRUE(s.Test("scene", 0));
    EXPECT_TRUE(s.Test("scene", 2048));
    EXPECT_FALSE(s.Test("scene", 1));
    EXPECT_FALSE(s.Test("scene", 5000));  // beyond the array
    EXPECT_FALSE(s.Test("Scene", 0));     // names are exact
    EXPECT_FALSE(s.Test(nullptr, 0));
    EXPECT_EQ(s.Set("big", 20480000 - 1), S_OK);
    EXPECT_EQ(s.Set("big", 20480000), E_FAIL);
    EXPECT_EQ(s.Set(std::string(129, 'n').c_str(), 0), E_INVALIDARG);
    // A saved record has a 128-byte name field, so a name of 128 characters fills it with no
    // terminator.
    EXPECT_EQ(s.Set(std::string(128, 'n').c_str(), 0), S_OK);
}

TEST(ReadTextFlags, SwtcRoundTripsAndDamageIsDetected) {
    CBitSwitchDynamic s;
    ASSERT_EQ(s.Set("a", 5), S_OK);
    ASSERT_EQ(s.Set("b", 100), S_OK);
    tq::scn::CMemoryStream out;
    ASSERT_EQ(s.Save(out), S_OK);
    // header 10, per file 134 + 256 + 2
    EXPECT_EQ(out.Bytes().size(), 10u + 2 * (134 + 256 + 2));
    CBitSwitchDynamic back;
    out.Rewind();
    ASSERT_EQ(back.Load(out), S_OK);
    EXPECT_TRUE(back.Test("a", 5));
    EXPECT_TRUE(back.Test("b", 100));
    EXPECT_FALSE(back.Test("a", 100));

    for (std::size_t at : {std::size_t{0}, std::size_t{9}, std::size_t{11}, std::size_t{10 + 134 + 3}}) {
        auto bad = out.Bytes();
        // One flipped bit each in the magic, the header CRC, the first record's name and its word
        // block.
        bad[at] ^= 0x01;
        tq::scn::CMemoryStream in(bad);
        CBitSwitchDynamic fresh;
        EXPECT_EQ(fresh.Load(in), kBadData) << at;
    }
}

TEST(ReadTextFlags, EmptyArraysAndOddSizes) {
    // One file with an empty array: no word block and no second CRC.
    auto crc = [](const std::vector<BYTE>& b, std::size_t from) {
        unsigned c = 0;
        for (std::size_t i = from; i < b.size(); ++i) {
            c ^= static_cast<unsigned>(b[i]) << 8;
            // Bits shifted above the low 16 never come back down, so masking once after the eight
            // steps is enough.
            for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? ((c << 1) ^ 0x1021) : (c << 1);
            c &= 0xFFFF;
        }
        return c;
    };
    auto block = [&](DWORD size) {
        std::vector<BYTE> b = {'S', 'W', 'T', 'C', 1, 0, 0, 0};
        unsigned c = crc(b, 0);
        b.push_back(static_cast<BYTE>(c >> 8));
        b.push_back(static_cast<BYTE>(c));
        const std::size_t from = b.size();
        b.push_back('f');
        b.resize(from + 128, 0);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(size >> (8 * i)));
        // Computed after the size is written, so a size of 100 has a matching CRC and is not
        // refused for a checksum error.
        c = crc(b, from);
        b.push_back(static_cast<BYTE>(c >> 8));
        b.push_back(static_cast<BYTE>(c));
        return b;
    };
    CBitSwitchDynamic s;
    tq::scn::CMemoryStream empty(block(0));
    ASSERT_EQ(s.Load(empty), S_OK);
    EXPECT_EQ(s.FileCount(), 1u);
    EXPECT_EQ(s.WordCount("f"), 0u);
    tq::scn::CMemoryStream odd(block(100));
    EXPECT_EQ(s.Load(odd), kBadData);
}

}  // namespace
