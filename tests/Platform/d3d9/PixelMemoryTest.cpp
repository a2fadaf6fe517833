// Pixel memory: zero-filled blocks, pages that cost nothing until written, copies that leave pages of
// zeros unwritten, freed large blocks kept (a few) for the next block of their size.
#include "Platform/d3d9/PixelMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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

// A size no other block of this process has, so that no kept block stands in for a fresh one.
std::size_t OwnSize(std::size_t pages) {
    static std::size_t next = 3 << 20;
    next += 64 * 1024;
    return next + pages * 64 * 1024;
}

TEST(PixelMemoryTest, AFreedBlockServesTheNextOfItsSizeZeroedAndOnlyAFewAreKept) {
    const std::size_t size = OwnSize(4);
    std::size_t written = 0;
    {
        tqd3d::PixelMemory block(size, true);
        std::memset(block.Data(), 0xA5, size / 2);
        block.Data()[size - 1] = 3;
        written = block.ResidentBytes();
    }
    {
        // The kept block: its written pages are still in memory, zero again; the rest was never brought in.
        tqd3d::PixelMemory again(size, true);
        EXPECT_EQ(again.ResidentBytes(), written);
        EXPECT_EQ(std::count(again.Data(), again.Data() + size, 0), static_cast<std::ptrdiff_t>(size));
        // Another size is not served by it.
        tqd3d::PixelMemory other(OwnSize(4), true);
        EXPECT_EQ(other.ResidentBytes(), 0u);
    }
    // Freeing more blocks than are kept gives the oldest back to the system.
    constexpr int kFreed = 4;
    const std::size_t sizes[kFreed] = {OwnSize(1), OwnSize(1), OwnSize(1), OwnSize(1)};
    for (const std::size_t n : sizes) {
        tqd3d::PixelMemory block(n, true);
        std::memset(block.Data(), 1, n);
    }
    int kept = 0;
    std::vector<std::unique_ptr<tqd3d::PixelMemory>> blocks;
    for (const std::size_t n : sizes) {
        blocks.push_back(std::make_unique<tqd3d::PixelMemory>(n, true));
        if (blocks.back()->ResidentBytes() > 0) ++kept;
        EXPECT_EQ(std::count(blocks.back()->Data(), blocks.back()->Data() + n, 0), static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, kFreed);
    // A block larger than all that is kept is given back at once.
    const std::size_t huge = OwnSize(1024);
    { tqd3d::PixelMemory block(huge, true); std::memset(block.Data(), 1, huge); }
    tqd3d::PixelMemory block(huge, true);
    EXPECT_EQ(block.ResidentBytes(), 0u);
}

// A reused block made for a maker that overwrites rows keeps the bytes it promised to write and zeroes
// every other, in rows of a few pitches (page sized, odd, longer than a page) and past the rows.
TEST(PixelMemoryTest, AReusedBlockLeavesOnlyTheBytesItsMakerOverwrites) {
    const std::size_t page = 4096;
    struct Case { std::size_t rowBytes, pitch, rows; } cases[] = {
        {3200, page, 37}, {1, 3, 1000}, {10000, 3 * page + 12, 5}, {page, page, 9}, {0, 8, 50}, {3200, 3200, 5},
        {3200, 3200, 10000},  // rows that fill the block
    };
    for (const Case& c : cases) {
        const std::size_t size = OwnSize(4);
        { tqd3d::PixelMemory block(size, true); std::memset(block.Data(), 0xA5, size); }
        const tqd3d::OverwrittenRows rows{c.rowBytes, c.pitch, c.rows};
        tqd3d::PixelMemory again(size, true, &rows);
        std::size_t wrong = 0;
        for (std::size_t at = 0; at < size; ++at) {
            const bool kept = at < c.rows * c.pitch && at % c.pitch < c.rowBytes;
            wrong += again.Data()[at] != (kept ? 0xA5 : 0);
        }
        EXPECT_EQ(wrong, 0u) << c.rowBytes << " of " << c.pitch << " x " << c.rows;
    }
    // A copy made into a kept block of old bytes holds the source's bytes: its pages of bytes and its
    // pages of zeros (written or never touched) alike.
    {
        const std::size_t size = OwnSize(8);
        tqd3d::PixelMemory source(size, true);
        std::memset(source.Data() + 5000, 0x3C, 3 * 4096);
        std::memset(source.Data() + 8 * 4096, 0, 4096);
        source.Data()[size - 1] = 9;
        { tqd3d::PixelMemory old(size, true); std::memset(old.Data(), 0xA5, size); }
        const auto copy = source.Clone();
        EXPECT_EQ(std::memcmp(copy->Data(), source.Data(), size), 0);
    }
    // A fresh block is zero whatever its maker writes.
    const std::size_t size = OwnSize(64);
    const tqd3d::OverwrittenRows rows{100, 200, 10};
    tqd3d::PixelMemory fresh(size, true, &rows);
    EXPECT_EQ(std::count(fresh.Data(), fresh.Data() + size, 0), static_cast<std::ptrdiff_t>(size));
}

// Blocks asked for large pages: those near whole large pages take them, from one of their boundaries
// (a back buffer of 800 x 600, a 1024-wide texture), the others (a small render target, one and a half
// large pages) the small ones; either kind is zero, copies as the other, and is kept for its own kind
// alone.
TEST(PixelMemoryTest, BlocksNearWholeLargePagesTakeThemFromABoundary) {
    constexpr std::size_t kLarge = tqd3d::PixelMemory::kLargePage;
    struct Case { std::size_t bytes; bool large; } cases[] = {
        {800 * 600 * 4 + 4096, true}, {2 * kLarge, true}, {256 * 256 * 4 + 4096, false}, {kLarge + kLarge / 2, false},
        {kLarge * 8 / 9 + 4096, true}, {kLarge * 8 / 9 - 4096, false},  // just under and over an eighth wasted
    };
    for (const Case& c : cases) {
        const void* kept[2] = {};  // the block and its copy, freed
        {
            tqd3d::PixelMemory block(c.bytes, true, nullptr, true);
            EXPECT_EQ(block.LargePages(), c.large) << c.bytes;
            if (c.large) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Data()) % kLarge, 0u) << c.bytes;
            }
            EXPECT_EQ(std::count(block.Data(), block.Data() + c.bytes, 0), static_cast<std::ptrdiff_t>(c.bytes));
            std::memset(block.Data(), 0x5A, c.bytes);
            const auto copy = block.Clone();
            EXPECT_EQ(copy->LargePages(), c.large);
            EXPECT_EQ(std::memcmp(copy->Data(), block.Data(), c.bytes), 0);
            kept[0] = block.Data();
            kept[1] = copy->Data();
        }
        // A block of their size on the other pages takes neither (it is fresh), one on their own does.
        if (c.large) {
            tqd3d::PixelMemory other(c.bytes, true);
            EXPECT_FALSE(other.LargePages());
            EXPECT_EQ(other.ResidentBytes(), 0u) << c.bytes;
        }
        tqd3d::PixelMemory again(c.bytes, true, nullptr, true);
        EXPECT_TRUE(again.Data() == kept[0] || again.Data() == kept[1]) << c.bytes;
        EXPECT_EQ(std::count(again.Data(), again.Data() + c.bytes, 0), static_cast<std::ptrdiff_t>(c.bytes));
    }
}

}  // namespace
