/*
 * Checks the settings file on disk: its exact size and layout, its checksums, its versions, and
 * how saving replaces an older file. The fixture gives each test a fresh save folder and known
 * desktop and character defaults, so the path functions, which take a record and a key table, and
 * the global Load and Save functions, which use the shared ones, both work on files in that
 * folder. Tests save a good file, alter its bytes or its surroundings, then load it and compare.
 * Altered files get their CRC recomputed where the checksum is not the thing under test.
 */
#include <gtest/gtest.h>

#include "tests/Common/SaveControl/FileBytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/SaveControl/ReplaceFileWriter.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/SystemOption/SystemFile.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace fs = std::filesystem;

namespace {


// Covers the bytes from `from` up to but not including `to` and stores the CRC high byte first at
// `to` and `to + 1`, so the buffer must already reach two bytes past the covered range.
void StoreCrc(Bytes& b, size_t from, size_t to) {
    const WORD crc = Crc16Update(b.data() + from, static_cast<DWORD>(to - from), nullptr);
    b[to] = static_cast<BYTE>(crc >> 8);
    b[to + 1] = static_cast<BYTE>(crc);
}

constexpr DWORD kCharacters = 33;
constexpr size_t kHeader = 20;                                   // 18 bytes and the CRC
// With 33 characters this is 191 + 8 + 66 + 132 = 397 bytes, so the body runs from offset 20 to
// 416 and its CRC sits at 417 and 418.
constexpr size_t kBodyV1 = 191 + 8 + 2 * kCharacters + 4 * kCharacters;  // without its CRC
// 10 bytes ahead of 35 entries of 17 bytes each, 605 in all; 35 is the number of entries
// ResetKeyAssignment creates.
constexpr size_t kKeyBlock = 10 + 35 * 17;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestLog();
        dir = FreshTestFolder("tq-");
        SetSaveFolder((dir.string() + "/").c_str());
        SSettingsDefaults& d = SettingsDefaults();
        // Must precede AllocCharacterTables, which is given no count of its own.
        d.characterCount = kCharacters;
        d.desktopWidth = 1920;
        d.desktopHeight = 1080;
        d.desktopRefreshRate = 60;
        d.colours.assign(kCharacters, 0x123456);
        for (CGameSystemInf* r : {&g_GameSystemInf, &a, &b}) ASSERT_EQ(r->AllocCharacterTables(), S_OK);
        // The flag is shared by the whole program, and while it is set SaveSystemSettings refuses
        // to write.
        ConfigModeFlag_Clear();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const char* name = kSystemFileName) { return (dir / name).string(); }

    // A record with every field away from its default.
    void Scramble(CGameSystemInf& r) {
        ResetToDefaults(&r);
        BYTE* raw = reinterpret_cast<BYTE*>(&r.Record());
        // The step of 7 is odd, so the byte values repeat only after 256 bytes and a field read
        // from the wrong offset shows up.
        for (size_t i = 0; i < sizeof(SGameSystemRecord); ++i) raw[i] = static_cast<BYTE>(i * 7 + 3);
        // The byte pattern could leave a value outside the valid choices here; 2 is kept on
        // loading and still differs from the default 0.
        r.Record().Group16Choice = 2;
        for (DWORD i = 0; i < kCharacters; ++i) {
            r.SetCharacterVoiceVolume(i, static_cast<LONG>(i * 5));
            r.SetCharacterColor(i, 0x010203 * i);
            r.SetCharacterColorOn(i, i % 2);
            r.SetCharacterVoiceOn(i, i % 3 == 0);
        }
    }

    fs::path dir;
    CGameSystemInf a, b;
    CKeyAssignInfo keysA, keysB;
};

TEST_F(SettingsFile, WrittenAndReadBackWholeIncludingReservedFieldsAndTables) {
    Scramble(a);
    ResetKeyAssignment(&keysA);
    SKeyRecord extra;
    extra.code = 0x46;
    extra.ctrl = 1;
    ASSERT_NE(keysA.Add(0x80000, &extra), nullptr);
    DWORD written = 0, read = 0;
    ASSERT_EQ(SystemFile_SaveToPath(Path().c_str(), &a, &keysA, &written), S_OK);
    // 20 + 397 + 2 + 605 = 1024, and the added key is a 36th entry of 17 bytes, giving 1041.
    EXPECT_EQ(written, kHeader + kBodyV1 + 2 + kKeyBlock + 17);
    EXPECT_EQ(fs::file_size(Path()), written);
    ASSERT_EQ(SystemFile_LoadFromPath(Path().c_str(), &b, &keysB, &read), S_OK);
    EXPECT_EQ(read, written);
    // Saving the loaded copy and comparing bytes also covers fields that have no getter, such as
    // the reserved ones.
    ASSERT_EQ(SystemFile_SaveToPath(Path("again.bin").c_str(), &b, &keysB, nullptr), S_OK);
    EXPECT_EQ(ReadAll(Path()), ReadAll(Path("again.bin"))) << "every field and table survived the round trip";
    EXPECT_EQ(b.Record().Group16Choice, 2);
    EXPECT_EQ(b.GetCharacterVoiceVolume(32), 160);
    EXPECT_EQ(keysB.CommandOfKey(&extra), 0x80000u);
    EXPECT_FALSE(fs::exists(CReplaceFileWriter::TempPathOf(Path().c_str())));
}

TEST_F(SettingsFile, AnyFlippedHeaderOrBodyByteIsRefusedAsBadData) {
    Scramble(a);
    ResetKeyAssignment(&keysA);
    ASSERT_EQ(SystemFile_SaveToPath(Path().c_str(), &a, &keysA, nullptr), S_OK);
    const Bytes good = ReadAll(Path());
    // Runs over offsets 0 to 418, so both stored CRCs are damaged in turn as well as the data they
    // cover.
    for (size_t i = 0; i < kHeader + kBodyV1 + 2; ++i) {
        Bytes bad = good;
        bad[i] ^= 0x01;
        WriteAll(Path(), bad);
        EXPECT_EQ(SystemFile_LoadFromPath(Path().c_str(), &b, &keysB, nullptr), kHrBadData) << "byte " << i;
    }
    // A damaged key entry fails the load as well.
    Bytes bad = good;
    // Offset 434: past the body CRC and the 10 leading bytes of the key block, the sixth byte of
    // the first entry.
    bad[kHeader + kBodyV1 + 2 + 10 + 5] ^= 0x40;
    WriteAll(Path(), bad);
    EXPECT_EQ(SystemFile_LoadFromPath(Path().c_str(), &b, &keysB, nullptr), kHrBadData);
}

TEST_F(SettingsFile, VersionsZeroAndOneAreReadOthersRefusedWithDefaults) {
    Scramble(a);
    ResetKeyAssignment(&keysA);
    ASSERT_EQ(SystemFile_SaveToPath(Path().c_str(), &a, &keysA, nullptr), S_OK);
    const Bytes v1 = ReadAll(Path());

    // Version 0: the body ends before the last field.
    Bytes v0(v1.begin(), v1.begin() + kHeader);
    v0[14] = 0;
    // The version byte lies under the header CRC, so without a new one the file would be refused
    // for its checksum.
    StoreCrc(v0, 0, 18);
    // One byte less than version 1: 396 bytes end at offset 415, the two bytes added next hold the
    // CRC at 416 and 417, and the key block follows unchanged.
    v0.insert(v0.end(), v1.begin() + kHeader, v1.begin() + kHeader + kBodyV1 - 1);
    v0.resize(v0.size() + 2);
    StoreCrc(v0, kHeader, v0.size() - 2);
    v0.insert(v0.end(), v1.begin() + kHeader + kBodyV1 + 2, v1.end());
    WriteAll(Path(), v0);
    ASSERT_EQ(SystemFile_LoadFromPath(Path().c_str(), &b, &keysB, nullptr), S_OK);
    EXPECT_EQ(b.Record().Group16Choice, 0);
    EXPECT_EQ(b.Record().OptionalWait, a.Record().OptionalWait);

    Bytes v2 = v1;
    v2[14] = 2;
    StoreCrc(v2, 0, 18);
    WriteAll(Path(), v2);
    // Filled with other values first, so the defaults found below can only come from the refused
    // load.
    Scramble(b);
    EXPECT_EQ(SystemFile_LoadFromPath(Path().c_str(), &b, &keysB, nullptr), kHrBadData);
    EXPECT_EQ(b.GetTextSpeed(), 50u) << "left at the defaults";
    EXPECT_EQ(keysB.Count(), 35u);
}

TEST_F(SettingsFile, MissingFileFailsAndTheResetWritesDefaults) {
    EXPECT_EQ(LoadSystemSettings(), kHrFileNotFound);
    ASSERT_TRUE(ResetSystemSettings());
    ASSERT_EQ(SaveSystemSettings(), S_OK);
    // Overwrites the record in memory, so the values checked below must have come from the file.
    Scramble(g_GameSystemInf);
    ASSERT_EQ(LoadSystemSettings(), S_OK);
    EXPECT_EQ(g_GameSystemInf.GetBootConfig()->Width, 1920u);
    EXPECT_EQ(g_GameSystemInf.GetBootConfig()->TextureFormat, 21u);
    EXPECT_EQ(g_GameSystemInf.GetVolume(0), 153);
    EXPECT_EQ(g_GameSystemInf.GetCharacterColor(0, false), 0xFFFFFFFFu);
    EXPECT_EQ(g_GameSystemInf.GetCharacterColor(3, false), 0x123456u);
    EXPECT_EQ(g_KeyAssignInfo.Count(), 35u);
}

TEST_F(SettingsFile, ConfigModeRefusesTheSave) {
    ConfigModeFlag_Set();
    EXPECT_EQ(SaveSystemSettings(), kHrMissing);
    EXPECT_FALSE(fs::exists(Path()));
    ConfigModeFlag_Clear();
}

TEST_F(SettingsFile, AFailedOrInterruptedWriteLeavesTheOldFile) {
    ResetSystemSettings();
    ASSERT_EQ(SaveSystemSettings(), S_OK);
    const Bytes old = ReadAll(Path());

    // Interrupted: a previous run died while writing its temporary file.
    WriteAll(CReplaceFileWriter::TempPathOf(Path().c_str()), Bytes(37, 0xEE));
    ASSERT_EQ(LoadSystemSettings(), S_OK);
    EXPECT_EQ(ReadAll(Path()), old);

    // Failed: the temporary file cannot be made; the old file stays as it was.
    fs::remove(CReplaceFileWriter::TempPathOf(Path().c_str()));
    // A directory under the temporary name keeps the writer from creating its file there. The
    // leftover file has to go first, since both use the same path.
    fs::create_directory(CReplaceFileWriter::TempPathOf(Path().c_str()));
    // Stays in memory through the failed save, so the next good save writes 99; the 1 set after
    // that must then give way to it on loading.
    g_GameSystemInf.SetTextSpeed(99);
    EXPECT_TRUE(FAILED(SaveSystemSettings()));
    EXPECT_EQ(ReadAll(Path()), old);
    fs::remove(CReplaceFileWriter::TempPathOf(Path().c_str()));

    // The next good save replaces it whole.
    ASSERT_EQ(SaveSystemSettings(), S_OK);
    g_GameSystemInf.SetTextSpeed(1);
    ASSERT_EQ(LoadSystemSettings(), S_OK);
    EXPECT_EQ(g_GameSystemInf.GetTextSpeed(), 99u);
}

}  // namespace
