// The quiz's configuration table: a boot-table listing read into the record and the character
// table, and the refusals that leave the old values.
#include "Game/QuizCore/QuizConfig.h"

#include "Common/ScenarioControl/CdReader3.h"
#include "Game/QuizCore/QuizData.h"
#include "tools/boottables/LayoutFileBuilder.h"

#include <gtest/gtest.h>

namespace {

// The configuration, then character 2 with every field numbered.
const char kListing[] = R"(
unit 0x4351
u32 10000 1000 5
u32 3000 100 3000 100 4000 110 4000 120 5000 130
u32 150
u32 1000 1500 2000 2500 3000
u32 200 1
unit 0x4851 2
u32 0x6 3 1 4000
u16 30 13
u32 0x10001 -20
u16 100 400 100 460
u32 200001 200002 200003 200004
u32 11 12 13 14  21 22 23 24
u32 31 32 33 34 35  41 42 43 44 45  51 52 53  61 62 63
u8 10 70 50  5 60 40  5 60 40  5 60 40  5 60 40  5 60 40
)";

// Every test loads through the real table reader from bytes built in memory. The loaded
// configuration lives in globals that outlast a test, so TearDown resets them to keep one test's
// values out of the next.
class QuizConfigTable : public ::testing::Test {
protected:
    void TearDown() override { ResetQuizConfig(); }
    // Returns the loader's result for the caller to judge. The parse is checked with EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    static HRESULT Load(const std::string& listing) {
        CCdReader3Factor t;
        const auto bytes = tq::boot::BuildFromListing(listing);
        EXPECT_EQ(t.LoadFromMemory(bytes), S_OK);
        return LoadQuizConfigFrom(t);
    }
};

TEST_F(QuizConfigTable, ReadsTheRecordAndTheCharacters) {
    ASSERT_EQ(Load(kListing), S_OK);
    EXPECT_EQ(g_QuizConfig.timeLimit, 10000u);
    EXPECT_EQ(g_QuizConfig.forcedMixedPlays, 5u);
    // 5000 is the ninth number of its row: the five times alternate with a second value, so index
    // 4 lies at position 2 * 4.
    EXPECT_EQ(g_QuizConfig.fastTime[4], 5000u);
    EXPECT_EQ(g_QuizConfig.weight[1], 100u);
    EXPECT_EQ(g_QuizConfig.hostLead[0], 1000u);
    EXPECT_EQ(g_QuizConfig.hostTimeStyle, 1u);
    const SQuizCharaRecord* r = GetQuizCharaRecord(2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->setsTaken, 0x6u);
    EXPECT_EQ(r->music, 13);
    EXPECT_EQ(r->hostOffset, -20);
    EXPECT_EQ(r->markBase2[1], 460);
    EXPECT_EQ(r->selectVoice, 200001u);
    EXPECT_EQ(r->setSelectVoice, 200002u);
    EXPECT_EQ(r->voices3Alt[2], 63u);
    EXPECT_EQ(r->sets[0].questions, 10);
    // The last of the six u8 triples, 5 60 40; a wrong stride over the sets would show here first.
    EXPECT_EQ(r->sets[5].clearTimePercent, 40);
    // The listing has no unit for character 1, so its record exists but holds zeros.
    EXPECT_EQ(GetQuizCharaRecord(1)->selectVoice, 0u);
    // The table is indexed only within 1..6.
    EXPECT_EQ(GetQuizCharaRecord(0), nullptr);
    EXPECT_EQ(GetQuizCharaRecord(7), nullptr);
    EXPECT_EQ(GetQuizCharaRecord(-1), nullptr);
}

TEST_F(QuizConfigTable, ATruncatedRecordOrAStrayCharacterKeepsTheOldValues) {
    ASSERT_EQ(Load(kListing), S_OK);
    // Cutting at the only "u8" drops the six sets, so character 2's unit ends early.
    const std::string truncated = std::string(kListing).substr(0, std::string(kListing).rfind("u8"));
    const std::string stray = std::string(kListing) + "unit 0x4851 7\nu32 1\n";
    // A character unit alone, without the 0x4351 configuration unit, is refused too.
    const std::string noConfig = "unit 0x4851 1\nu32 1 2 3\n";
    for (const std::string& l : {truncated, stray, noConfig}) {
        EXPECT_EQ(Load(l), kHrQuizBadData);
        EXPECT_EQ(g_QuizConfig.timeLimit, 10000u);
        EXPECT_EQ(GetQuizCharaRecord(2)->selectVoice, 200001u);
    }
}

}  // namespace
