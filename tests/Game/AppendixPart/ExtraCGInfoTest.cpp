/*
 * Feeds hand-built CG list files to the loader and checks the info it leaves behind. CGFile lays
 * out a header of thirteen 32-bit words and one record per Entry, Load writes the bytes into a
 * scoped data folder and runs LoadExtraCGInfo, and the tests then read GetExtraCGInfo. One test
 * covers grouping and inherited positions, the other files that must be refused. The loaded info
 * outlives a test, so teardown releases it.
 */
#include "Game/AppendixPart/ExtraCGInfo.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

using tq::boot::LayoutFileBuilder;

struct Entry {
    std::uint16_t id;
    std::int32_t voice, sheet, cell;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> variants;
};

std::vector<std::uint8_t> CGFile(const std::vector<Entry>& records, std::uint32_t sheets = 2,
                                 std::vector<std::uint32_t> grid = {4, 4, 4, 3}) {
    LayoutFileBuilder b;
    // The grid values are sheet columns, sheet rows, page columns and page rows, split between two
    // places in the header; the refusal cases zero one at a time.
    b.U32s({sheets, 110, 82, 1, 1, grid[0], grid[1], 60, 80, 10, 12, grid[2], grid[3]});
    for (const Entry& e : records) {
        b.Unit(e.id);
        // An id that is a multiple of 1000 opens a group and its record ends there, so the other
        // fields of such an Entry are not written.
        if (e.id % 1000 == 0) continue;
        // The 99 sits where the variant count is stored and matches no entry here. The real count
        // follows from the record length: a 16-byte head, then five bytes a variant.
        b.U32(99).I32(e.voice).I32(e.sheet).I32(e.cell);
        for (auto [kind, number] : e.variants) b.U8(kind).U32(number);
    }
    return b.Build();
}

class ExtraCGInfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    void TearDown() override { ReleaseExtraCGInfo(); }
    HRESULT Load(const std::vector<std::uint8_t>& bytes) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_TRUE(data.Write("tq5810.bin", "ExtraCG.CGInfo.cd3", bytes));
        return LoadExtraCGInfo();
    }
    tq::boot::ScopedDataFolder data;
};

TEST_F(ExtraCGInfoTest, GroupsEntriesAndRunningSheetAndCell) {
    ASSERT_EQ(Load(CGFile({
                  {1000, 0, 0, 0, {}},
                  {1001, 0, -1, -1, {{0, 1}}},
                  {1002, 5, -1, -1, {{0, 2}, {1, 3}, {2, 4}}},
                  {2000, 0, 0, 0, {}},
                  {2001, 0, 1, 7, {{0, 9}}},
                  {2002, 0, -1, -1, {}},
              })),
              S_OK);
    const SExtraCGInfo& info = GetExtraCGInfo();
    EXPECT_EQ(info.header.sheetCount, 2u);
    EXPECT_EQ(info.header.pageRows, 3u);
    ASSERT_EQ(info.groups.size(), 2u);
    ASSERT_EQ(info.groups[0].entries.size(), 2u);
    const SExtraCGEntry& second = info.groups[0].entries[1];
    EXPECT_EQ(second.voiceId, 5);
    // Entry 1001 also has -1 for both and comes first, so it takes sheet 0, cell 0; this one
    // follows at cell 0 + 1.
    EXPECT_EQ(second.sheet, 0);
    EXPECT_EQ(second.cell, 1);
    ASSERT_EQ(second.variants.size(), 3u);  // from the record length, not the stored count
    EXPECT_EQ(second.variants[2].kind, 2);
    EXPECT_EQ(second.variants[2].cgNumber, 4u);
    const auto& g2 = info.groups[1].entries;
    ASSERT_EQ(g2.size(), 2u);
    EXPECT_EQ(g2[0].sheet, 1);
    EXPECT_EQ(g2[1].sheet, 1);  // the previous entry's sheet
    EXPECT_EQ(g2[1].cell, 8);   // and its cell + 1, across groups too
    EXPECT_TRUE(g2[1].variants.empty());
}

TEST_F(ExtraCGInfoTest, RefusedFiles) {
    EXPECT_EQ(LoadExtraCGInfo(), kHrFileNotFound);
    std::vector<Entry> sixGroups;
    for (std::uint16_t g = 1; g <= 6; ++g) sixGroups.push_back({static_cast<std::uint16_t>(g * 1000), 0, 0, 0, {}});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"an entry before any group", CGFile({{1001, 0, 0, 0, {}}})},
        {"six groups", CGFile(sixGroups)},
        {"five sheets", CGFile({{1000, 0, 0, 0, {}}}, 5)},
        {"an entry shorter than its head", [] {
             LayoutFileBuilder b;
             // Entry 1001 gets 8 bytes of body where the head alone takes 16.
             b.Repeat32(1, 13).Unit(1000).Unit(1001).U32s({0, 0});
             return b.Build();
         }()},
        {"a running cell past the 32-bit range", CGFile({{1000, 0, 0, 0, {}}, {1001, 0, 0, INT32_MAX, {}},
                                                          {1002, 0, 0, -1, {}}})},
        {"no sheet columns", CGFile({{1000, 0, 0, 0, {}}}, 2, {0, 4, 4, 3})},
        {"no sheet rows", CGFile({{1000, 0, 0, 0, {}}}, 2, {4, 0, 4, 3})},
        {"no page columns", CGFile({{1000, 0, 0, 0, {}}}, 2, {4, 4, 0, 3})},
        {"no page rows", CGFile({{1000, 0, 0, 0, {}}}, 2, {4, 4, 4, 0})},
        {"no header", [] {
             LayoutFileBuilder b;
             b.Unit(1000).U32s({1, 2, 3});
             return b.Build();
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.bytes), kHrBadData) << c.what;
    EXPECT_TRUE(GetExtraCGInfo().groups.empty());
}

}  // namespace
