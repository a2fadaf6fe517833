// Pixel memory: zero-filled blocks, pages that cost nothing until written, copies that leave pages of
// zeros unwritten.
#include "Platform/d3d9/PixelMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

TEST(PixelMemoryTest, PagesCostNothingUntilWrittenAndACopyWritesOnlyPagesWithBytes) {
    constexpr std::size_t kBytes = 1 << 20;
    tqd3d::PixelMemory block(kBytes, true);
    EXPECT_EQ(block.ResidentBytes(), 0u);
    block.Data()[300000] = 7;
    block.Data()[kBytes - 1] = 9;
    const std::size_t written = block.ResidentBytes();
    EXPECT_GT(written, 0u);
    EXPECT_LE(written, 2u * 64 * 1024);  // two pages, whatever the page size up to 64 KiB
    const auto copy = block.Clone();
    EXPECT_EQ(copy->ResidentBytes(), written);
    ASSERT_EQ(copy->Size(), kBytes);
    EXPECT_EQ(std::memcmp(copy->Data(), block.Data(), kBytes), 0);
    EXPECT_EQ(std::count(copy->Data(), copy->Data() + kBytes, 0), static_cast<std::ptrdiff_t>(kBytes - 2));
}

TEST(PixelMemoryTest, SmallBlocksAreZeroedHeapBlocks) {
    tqd3d::PixelMemory block(1000, false);
    EXPECT_EQ(block.ResidentBytes(), 1000u);
    EXPECT_EQ(std::count(block.Data(), block.Data() + 1000, 0), 1000);
    block.Data()[999] = 5;
    const auto copy = block.Clone();
    EXPECT_EQ(copy->Data()[999], 5);
    EXPECT_EQ(std::memcmp(copy->Data(), block.Data(), 1000), 0);
    EXPECT_FALSE(tqd3d::PixelMemory::PagesFor(1000));
}

}  // namespace
