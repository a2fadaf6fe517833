/*
 * Builds index and credit files in memory, packs them into an archive in a temporary data folder
 * and checks what the staff roll loader makes of them. An index lists credit file names and the
 * rolls that refer to them by position; a credit file holds the scroll settings, items and keys. A
 * test must write the credit files before it calls Load, which adds the index and runs the loader
 * at once. The loaded result is global, so it is freed after each test.
 */
#include "Game/StaffRole/StaffResources.h"

#include <gtest/gtest.h>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/LayoutFileBuilder.h"
#include "tools/boottables/ScopedDataFolder.h"

namespace {

using tq::boot::LayoutFileBuilder;

// credit is a zero-based position in the index's name list. Tags must run 1, 2 and so on in file
// order; a first roll tagged 2 is refused.
struct Roll {
    std::int32_t first, last;
    std::uint32_t credit;
    std::uint16_t tag;
};

// listOffset changes only the value stored in unit 0. The names stay where they are, so any value
// but kStaffListOffset makes a file that contradicts its own layout.
std::vector<std::uint8_t> IndexFile(const std::vector<std::string>& names, const std::vector<Roll>& rolls,
                                    bool closing = true, std::uint32_t listOffset = kStaffListOffset) {
    LayoutFileBuilder b;
    b.U32s({50, 52, 20}).UnitValue(0, listOffset);
    for (const std::string& n : names) b.U8(static_cast<std::uint8_t>(n.size())).Fixed(n, 32);
    for (const Roll& r : rolls) {
        // The four values between last and credit become the roll's extras, so the 60 is read back
        // as extras[2].
        b.Unit(r.tag).I32(r.first).I32(r.last).I32(-1).I32(-1).I32(60).I32(-1).U32(r.credit);
    }
    if (closing) b.Unit(kStaffEndTag);
    return b.Build();
}

// The scroll start is fixed at 1000, so passing 1000 as scrollEnd gives an empty scroll range.
std::vector<std::uint8_t> CreditFile(std::uint32_t items, std::uint32_t keys, std::uint32_t scrollEnd = 9000,
                                     std::uint32_t duration = 20000) {
    LayoutFileBuilder b;
    b.U32s({12, duration, 1000, scrollEnd, 24000, 2000, 400, 1, 1});
    b.Unit(0);
    // The fourth value is the source y: item 2 gets 100 * 2 = 200.
    for (std::uint32_t i = 0; i < items; ++i) b.U32s({80, 1, 0, 100 * i, 300, 60});
    b.Unit(1);
    for (std::uint32_t k = 0; k < keys; ++k) b.U32s({k * 1000, 1, 0, 0, 255, 2, 0, 0, 128});
    b.Unit(2);
    return b.Build();
}

class StaffResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    void TearDown() override { StaffResources_Free(); }
    HRESULT Load(const std::vector<std::uint8_t>& index) {
        EXPECT_TRUE(data.Write("tq5810.bin", "sc0.Info.cd3", index));
        return StaffResources_Load();
    }
    tq::boot::ScopedDataFolder data;
};

TEST_F(StaffResourcesTest, LoadsRollsAndTheCreditsTheyName) {
    ASSERT_TRUE(data.Write("tq5810.bin", "sc1.cd3", CreditFile(3, 2)));
    ASSERT_TRUE(data.Write("tq5810.bin", "sc2.cd3", CreditFile(1, 1)));
    ASSERT_EQ(Load(IndexFile({"sc1.cd3", "sc2.cd3"}, {{1, 4, 1, 1}, {5, 9, 0, 2}})), S_OK);
    const SStaffResources& s = GetStaffResources();
    EXPECT_EQ(s.commonFirst, 50);
    EXPECT_EQ(s.slotLimit, 20u);
    ASSERT_EQ(s.credits.size(), 2u);
    ASSERT_EQ(s.rolls.size(), 2u);
    // Roll 0 names credit 1 and roll 1 credit 0, crossed so that a loader pairing them by order
    // would fail.
    EXPECT_EQ(s.rolls[0].credit, &s.credits[1]);
    EXPECT_EQ(s.rolls[1].first, 5);
    EXPECT_EQ(s.rolls[1].extras[2], 60);
    const StaffCreditData& c = s.credits[0];
    EXPECT_EQ(c.music, 12u);
    EXPECT_EQ(c.creditX, 400);
    EXPECT_TRUE(c.skippable);
    ASSERT_EQ(c.items.size(), 3u);
    EXPECT_EQ(c.items[2].sourceY, 200);
    ASSERT_EQ(c.keys.size(), 2u);
    EXPECT_EQ(c.keys[1].time, 1000);
    EXPECT_EQ(c.keys[1].backOpacity, 128);
}

TEST_F(StaffResourcesTest, TheLastUnitOfTheBlockClosesTheRolls) {
    ASSERT_TRUE(data.Write("tq5810.bin", "a.cd3", CreditFile(1, 1)));
    LayoutFileBuilder b;
    b.U32s({0, 0, 4}).UnitValue(0, kStaffListOffset).U8(5).Fixed("a.cd3", 32);
    // The closing unit carries tag 77 instead of kStaffEndTag; being last, it ends the rolls and
    // is not read as one.
    b.Unit(1).U32s({1, 1, 0, 0, 0, 0, 0}).Unit(77);
    ASSERT_EQ(Load(b.Build()), S_OK);
    EXPECT_EQ(GetStaffResources().rolls.size(), 1u);
}

TEST_F(StaffResourcesTest, RefusedFiles) {
    // Has to come before the first Write, while the folder is still empty.
    EXPECT_EQ(StaffResources_Load(), kHrFileNotFound);
    ASSERT_TRUE(data.Write("tq5810.bin", "ok.cd3", CreditFile(1, 1)));
    ASSERT_TRUE(data.Write("tq5810.bin", "flat.cd3", CreditFile(1, 1, 1000)));
    ASSERT_TRUE(data.Write("tq5810.bin", "still.cd3", CreditFile(1, 1, 9000, 0)));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> index;
        HRESULT result;
    } cases[] = {
        {"list offset not 12", IndexFile({"ok.cd3"}, {{1, 1, 0, 1}}, true, 16), kHrBadData},
        {"roll tags out of turn", IndexFile({"ok.cd3"}, {{1, 1, 0, 2}}), kHrBadData},
        {"no roll", IndexFile({"ok.cd3"}, {}), kHrBadData},
        {"credit index beyond the list", IndexFile({"ok.cd3"}, {{1, 1, 1, 1}}), kHrBadData},
        {"credit file missing", IndexFile({"none.cd3"}, {{1, 1, 0, 1}}), kHrFileNotFound},
        {"scroll start equals its end", IndexFile({"flat.cd3"}, {{1, 1, 0, 1}}), kHrBadData},
        {"scroll duration 0", IndexFile({"still.cd3"}, {{1, 1, 0, 1}}), kHrBadData},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.index), c.result) << c.what;
    EXPECT_TRUE(GetStaffResources().rolls.empty());
}

}  // namespace
