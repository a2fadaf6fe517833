/*
 * Tests the global save: flags, names, cleared modes, read-text flags and variables are set, saved
 * to one file, and loaded again after a reset. This state lives in globals, so the fixture
 * allocates and resets it before each test and frees its allocations afterwards. The character
 * bits must be allocated before a save or load, and a file made for another character count is
 * refused. Damage to the file and a blocked write are tested too.
 */
#include <gtest/gtest.h>

#include "tests/Common/SaveControl/FileBytes.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/ReplaceFileWriter.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/ScenarioControl/BitSwitchDynamic.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace fs = std::filesystem;

namespace {


// Offsets in a file with 40 characters (8 bytes of character bits).
constexpr size_t kHeadStart = 10, kHeadEnd = 24;  // "GLBL" .. its CRC
// Adds up to 326: 24 + 252 + 28 + 4 + 18. A 116-byte payload holds 928 bits, which matches scene
// flags 0 to 927, and a 4-byte one holds 32 flags.
constexpr size_t kBlocksEnd = kHeadEnd + 2 * (8 + 116 + 2) + 2 * (8 + 4 + 2) + 4 + (8 + 8 + 2);

class GlobalSave : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestLog();
        dir = FreshTestFolder("tq-");
        SetSaveFolder((dir.string() + "/").c_str());
        ASSERT_EQ(GlobalSave_AllocCharacterBits(40), S_OK);
        ASSERT_EQ(GlobalSave_AllocVariables(4), S_OK);
        for (DWORD i = 0; i < 4; ++i) ASSERT_EQ(GlobalSave_RegisterVariable(("g" + std::to_string(i)).c_str(), i), S_OK);
        ReadTextFlags().Clear();
        ReadTextFlags2().Clear();
        // Reset comes after the allocation because it also marks characters 0 to 2 as met in the
        // bits just allocated.
        GlobalSave_Reset();
    }
    void TearDown() override {
        GlobalSave_FreeVariables();
        GlobalSave_FreeCharacterBits();
        fs::remove_all(dir);
    }
    std::string File() { return (dir / kGlobalSaveFileName).string(); }
    fs::path dir;
};

TEST_F(GlobalSave, ResetMeetsTheFirstThreeCharactersAndNamesThem) {
    const struct {
        DWORD n;
        bool met;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {39, false}, {40, false}};
    for (const auto& c : cases) EXPECT_EQ(GlobalSave_IsCharacterFlagSet(c.n), c.met) << c.n;
    char name[16];
    ASSERT_TRUE(GlobalSave_GetNameA(name, sizeof name, false));
    EXPECT_STREQ(name, "--");
    ASSERT_TRUE(GlobalSave_GetNameB(name, sizeof name, true));
    EXPECT_STREQ(name, "--\x81\x40\x81\x40");
    EXPECT_FALSE(GlobalSave_IsSceneFlagSet(0));
    EXPECT_FALSE(GlobalSave_IsSceneFlagSet(928)) << "out of range";
    // Flags run from 0 to 31, so 32 must change nothing. The setter has to check the range, since
    // shifting a 32-bit value by 32 is undefined.
    GlobalSave_SetFlag(32);
    EXPECT_EQ(GlobalSaveRecord().flagWord1, 0u);
    // -1 marks a mode out of range, which differs from 0 for a mode not cleared yet.
    EXPECT_EQ(GlobalSave_IsModeCleared(3), -1);
    GlobalSave_SetModeCleared(2);
    EXPECT_EQ(GlobalSave_IsModeCleared(1), 0);
    EXPECT_EQ(GlobalSave_IsModeCleared(2), 1);
}

TEST_F(GlobalSave, WrittenAndReadBack) {
    GlobalSave_SetSceneFlag(0);
    GlobalSave_SetSceneFlag(927);
    GlobalSave_SetSceneFlag2(5);
    GlobalSave_SetFlag(31);
    GlobalSave_SetFlag2(25);
    GlobalSave_SetCharacterFlag(39);
    GlobalSave_SetModeCleared(1);
    GlobalSave_SetNameA("\x83\x5C\x83\x5C\x83\x5C\x83");  // a cut double-byte character is dropped
    ASSERT_EQ(ReadTextFlags().Set("start", 70), S_OK);
    ASSERT_EQ(ReadTextFlags2().Set("other", 1), S_OK);
    *GlobalSave_Variables().GetByIndex(2) = -77;
    const FILETIME created = GlobalSaveRecord().created;
    ASSERT_EQ(GlobalSave_Save(), S_OK);

    // The flags are wiped first, so those checked below have to come from the file.
    GlobalSave_Reset();
    ReadTextFlags().Clear();
    ReadTextFlags2().Clear();
    ASSERT_EQ(GlobalSave_Load(), S_OK);
    EXPECT_TRUE(GlobalSave_IsSceneFlagSet(0) && GlobalSave_IsSceneFlagSet(927) && !GlobalSave_IsSceneFlagSet(1));
    EXPECT_TRUE(GlobalSave_IsSceneFlag2Set(5));
    EXPECT_TRUE(GlobalSave_IsFlagSet(31));
    EXPECT_TRUE(GlobalSave_IsFlag2Set(25));
    EXPECT_TRUE(GlobalSave_IsCharacterFlagSet(39));
    EXPECT_EQ(GlobalSave_IsModeCleared(1), 1);
    char name[16];
    GlobalSave_GetNameA(name, sizeof name, false);
    EXPECT_STREQ(name, "\x83\x5C\x83\x5C\x83\x5C");
    EXPECT_TRUE(ReadTextFlags().Test("start", 70));
    EXPECT_TRUE(ReadTextFlags2().Test("other", 1));
    EXPECT_EQ(*GlobalSave_Variables().GetByIndex(2), -77);
    EXPECT_EQ(GlobalSaveRecord().created.dwLowDateTime, created.dwLowDateTime);
    EXPECT_EQ(GlobalSaveRecord().created.dwHighDateTime, created.dwHighDateTime);
}

TEST_F(GlobalSave, DamagedHeadOrBlocksAndAForeignCharacterCountAreBadData) {
    ASSERT_EQ(GlobalSave_Save(), S_OK);
    const Bytes good = ReadAll(File());
    for (size_t i = 0; i < kBlocksEnd; ++i) {
        // A fresh copy each round keeps the damage to one flipped bit. Bytes 0 to 325 are tried in
        // turn, and the load has to notice each.
        Bytes bad = good;
        bad[i] ^= 0x10;
        WriteAll(File(), bad);
        EXPECT_EQ(GlobalSave_Load(), kHrBadData) << "byte " << i;
    }
    Bytes bad = good;
    bad[bad.size() - 3] ^= 1;  // inside "OTHR"
    WriteAll(File(), bad);
    EXPECT_EQ(GlobalSave_Load(), kHrBadData);

    WriteAll(File(), good);
    // The file is whole again; only the count differs, 70 in memory against 40 in the file.
    GlobalSave_AllocCharacterBits(70);
    EXPECT_EQ(GlobalSave_Load(), kHrBadData);
    // With no bits allocated, both calls answer kHrNoWorkOrBusy rather than bad data. TearDown
    // frees once more, so freeing twice has to do no harm.
    GlobalSave_FreeCharacterBits();
    EXPECT_EQ(GlobalSave_Load(), kHrNoWorkOrBusy) << "count not loaded yet";
    EXPECT_EQ(GlobalSave_Save(), kHrNoWorkOrBusy);
}

TEST_F(GlobalSave, MissingFileAndInterruptedWrite) {
    EXPECT_EQ(GlobalSave_Load(), kHrFileNotFound);
    ASSERT_EQ(GlobalSave_Save(), S_OK);
    const Bytes old = ReadAll(File());
    // A write that cannot complete leaves the old file whole.
    fs::create_directory(CReplaceFileWriter::TempPathOf(File().c_str()));
    // A directory now sits where the writer wants its temporary file, so the save fails. Flag 9 is
    // the change that must not reach the old file.
    GlobalSave_SetSceneFlag(9);
    EXPECT_TRUE(FAILED(GlobalSave_Save()));
    EXPECT_EQ(ReadAll(File()), old);
    fs::remove(CReplaceFileWriter::TempPathOf(File().c_str()));
    // Loading replaces the flags in memory, so flag 9, set only there, is gone.
    ASSERT_EQ(GlobalSave_Load(), S_OK);
    EXPECT_FALSE(GlobalSave_IsSceneFlagSet(9));
}

}  // namespace
