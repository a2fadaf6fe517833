#include <gtest/gtest.h>

#include <cstring>

// The build compiles narrow literals to CP932; the whole system relies on it.
TEST(Charset, JapaneseLiteralCarriesCp932Bytes) {
    const char so[] = "ソ";
    ASSERT_EQ(sizeof(so), 3u);
    EXPECT_EQ(static_cast<unsigned char>(so[0]), 0x83);
    EXPECT_EQ(static_cast<unsigned char>(so[1]), 0x5C);
    const char gothic[] = "ＭＳ ゴシック";
    const unsigned char expect[] = {0x82, 0x6C, 0x82, 0x72, 0x20, 0x83, 0x53, 0x83, 0x56, 0x83, 0x62, 0x83, 0x4E};
    ASSERT_EQ(std::strlen(gothic), sizeof(expect));
    EXPECT_EQ(std::memcmp(gothic, expect, sizeof(expect)), 0);
}
