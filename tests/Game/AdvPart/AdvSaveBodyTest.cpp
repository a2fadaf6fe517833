// The adventure's save body: what a plain game writes, the "ADVs" chunk's checks, a saved game
// started again from its body, and the pending choice record.
#include <cstring>

#include "Game/AdvPart/VeskDestValues.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Game/AdvPart/AdventureFixture.h"

namespace {

using advparttest::CountLog;

// Saves a running adventure to a file, changes single bytes and loads the result, either through
// ReadStateChunk or by creating the adventure from the open handle. The body begins with a state
// chunk of 565 bytes and a two-byte CRC, and ends with a marker byte, a four-byte sound count and
// its CRC. After most edits the CRC is set right again, so that the refusal comes from the changed
// value and not from the checksum. The tests at the end cover the automatic save at the start and
// the choice record, which needs no running game.
class AdvSaveBody : public advparttest::AdventureTest {
protected:
    void SetUp() override {
        AdventureTest::SetUp();
        path_ = FreshTestFolder("advbody-") / "body.bin";
    }
    void TearDown() override {
        std::filesystem::remove_all(path_.parent_path());
        AdventureTest::TearDown();
    }
    // A read-write handle on the body file, created anew or opened as it is.
    HANDLE Open(bool create) {
        const std::string p = tqwin::ToWindowsPath(path_.string());
        return CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    HRESULT SaveBody() {
        const HANDLE h = Open(true);
        const HRESULT hr = Work()->SaveAll(h);
        CloseHandle(h);
        return hr;
    }
    // Three frames past StepMain give the short scenario time to run, so both variables are set
    // when the body is saved.
    void RunGame(const std::string& body) {
        AddScenario(body);
        ASSERT_EQ(Create(), S_OK);
        ASSERT_GT(FramesToMain(), 0);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());
    }
    // Writes the bytes back with the CRC of [from, from + size) set right.
    void WriteWithCrc(Bytes b, std::size_t from, std::size_t size) {
        // The CRC goes high byte first directly behind its range: for 0 and 565 it lands in bytes
        // 565 and 566. Stored this way, a CRC over data and checksum together, 567 bytes, gives 0.
        // The bytes are taken by value, so the caller's copy stays as it was.
        const WORD crc = Crc16Update(b.data() + from, static_cast<DWORD>(size), nullptr);
        b[from + size] = static_cast<BYTE>(crc >> 8);
        b[from + size + 1] = static_cast<BYTE>(crc);
        WriteAll(path_, b);
    }
    std::filesystem::path path_;
};

TEST_F(AdvSaveBody, APlainGameEndsWithMarkerZeroAndAnEmptySoundList) {
    RunGame("add $a 1\n");
    ASSERT_EQ(SaveBody(), S_OK);
    const Bytes b = ReadAll(path_);
    // 567 bytes are the state chunk with its CRC, 7 the marker, count and CRC at the end; a real
    // body has more in between.
    ASSERT_GT(b.size(), 567u + 7u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ADVs");
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(Crc16Update(b.data(), 567, nullptr), 0) << "the chunk checks to zero with its CRC";
    EXPECT_EQ(Bytes(b.end() - 7, b.end()), (Bytes{0, 0, 0, 0, 0, 0, 0})) << "marker 0, count 0, CRC 0x0000";
}

TEST_F(AdvSaveBody, TheStateChunkIsCheckedWholeBeforeItIsTaken) {
    RunGame("add $a 1\n");
    ASSERT_EQ(SaveBody(), S_OK);
    const Bytes saved = ReadAll(path_);
    auto read = [&](Bytes b) {
        WriteWithCrc(b, 0, 565);
        const HANDLE h = Open(false);
        const HRESULT hr = Work()->ReadStateChunk(h, nullptr);
        CloseHandle(h);
        return hr;
    };
    Bytes version = saved;
    version[4] = 2;
    EXPECT_EQ(read(version), kHrSaveDataBroken);
    EXPECT_EQ(CountLog("invalid format version : 0x00000002"), 1);
    Bytes kind = saved;
    // A value of 11 at offset 12 is refused even with a correct CRC, and environmentKind keeps the
    // 0 it had.
    kind[12] = 11;
    EXPECT_EQ(read(kind), kHrSaveDataBroken);
    EXPECT_EQ(Work()->environmentKind, 0) << "nothing taken";
    Bytes names = saved;
    // Fills both name fields, at 41 and 303, with 261 characters and no terminator. Loading must
    // cut each to 260, so that the terminator fits, rather than refuse the chunk.
    std::memset(names.data() + 41, 'n', 261);
    std::memset(names.data() + 303, 'm', 261);
    ASSERT_EQ(read(names), S_OK);
    EXPECT_EQ(std::strlen(Work()->object3DName), 260u);
    EXPECT_EQ(std::strlen(Work()->object3DAnimation), 260u);
    Bytes crc = saved;
    crc[20] ^= 1;
    // Written without correcting the CRC, so here one flipped bit has to be caught by the
    // checksum.
    WriteAll(path_, crc);
    const HANDLE h = Open(false);
    EXPECT_EQ(Work()->ReadStateChunk(h, nullptr), kHrSaveDataBroken);
    CloseHandle(h);
}

TEST_F(AdvSaveBody, AGameStartedFromItsBodyGoesOnWhereItWasSaved) {
    RunGame("add $a 1\n");
    ASSERT_EQ(harness_->Var("a"), 1);
    ASSERT_EQ(harness_->Var("b"), 1);
    ASSERT_EQ(SaveBody(), S_OK);
    KillTask(task_);
    ASSERT_TRUE(Frame());
    // Clears the variables first, so that a 1 in $a after loading can only come from the body.
    ResetLocalState();
    ASSERT_EQ(harness_->Var("a"), 0);
    const HANDLE h = Open(false);
    ASSERT_EQ(Create(h), S_OK);
    // The handle may be closed already, as Create() has read the body by the time it returns.
    CloseHandle(h);
    EXPECT_EQ(harness_->Var("a"), 1) << "the variables come back with the body";
    ASSERT_GT(FramesToMain(100), 0) << "after the loaded game's fade-in";
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
    // Running "add $a 1" a second time would make this 2.
    EXPECT_EQ(harness_->Var("a"), 1) << "not run from the start again";
    EXPECT_EQ(harness_->Var("b"), 1);
    EXPECT_STREQ(LocalSceneParam_GetName(), "main");
}

TEST_F(AdvSaveBody, MoreSoundInstancesThanLocalVariablesAreRefused) {
    RunGame("add $a 1\n");
    ASSERT_EQ(SaveBody(), S_OK);
    Bytes b = ReadAll(path_);
    // The last six bytes are the count and its CRC; the marker before them lies outside the
    // checked range. The count becomes 4294967295, and its CRC is redone so that the count itself
    // is what gets refused.
    const std::size_t list = b.size() - 6;
    std::memset(b.data() + list, 0xFF, 4);  // more entries than there are local variables
    WriteWithCrc(b, list, 4);
    KillTask(task_);
    ASSERT_TRUE(Frame());
    const HANDLE h = Open(false);
    EXPECT_EQ(Create(h), kHrSaveDataBroken);
    CloseHandle(h);
}

// The callback is a plain function that is handed only the situation, so it counts in a global,
// which the test sets to 0 before use.
int g_autoSaves = 0;
HRESULT CountAutoSave(DWORD situation) {
    EXPECT_EQ(situation, 0u) << "the start position";
    ++g_autoSaves;
    return S_OK;
}

TEST_F(AdvSaveBody, AGameTakesTheStartAutoSaveAReplayedSceneDoesNot) {
    StartupServices().autoSave = CountAutoSave;
    g_autoSaves = 0;
    AddScenario();
    const AdvPart::SSceneEntry scene{"main", "start"};
    ASSERT_EQ(Create(nullptr, &scene), S_OK);
    ASSERT_GT(FramesToMain(), 0);
    EXPECT_EQ(g_autoSaves, 0) << "start kind 1 has no save permission";
    // The second adventure runs the same scenario with the same callback but without a scene
    // entry, so the start kind is what makes the difference.
    KillTask(task_);
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Create(), S_OK);
    ASSERT_GT(FramesToMain(), 0);
    EXPECT_EQ(g_autoSaves, 1);
}

TEST(VeskDestValuesRecord, ARecordReadsBackAndOversizedOnesAreRefused) {
    const auto path = std::filesystem::temp_directory_path() / ("destvalues-" + std::to_string(getpid()) + ".bin");
    const std::string p = tqwin::ToWindowsPath(path.string());
    CVeskDest_Values v;
    v.argumentCount = 6;
    v.textLineCount = 2;
    v.choiceCount = 3;
    v.chosen = 1;
    std::strcpy(v.choices[0].text, "東");
    // 224 bytes is the longest text accepted; 225 is refused further down.
    std::memset(v.choices[1].text, 'w', 224);
    std::strcpy(v.choices[2].text, "北\n南");
    v.choices[2].condition = 2;
    HANDLE h = CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_EQ(v.Save(h), S_OK);
    CloseHandle(h);
    auto load = [&](const Bytes& bytes, CVeskDest_Values* out) {
        WriteAll(path, bytes);
        HANDLE r = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        const HRESULT hr = out->Load(r);
        CloseHandle(r);
        return hr;
    };
    const Bytes saved = ReadAll(path);
    CVeskDest_Values back;
    ASSERT_EQ(load(saved, &back), S_OK);
    EXPECT_EQ(back.choiceCount, 3u);
    EXPECT_EQ(back.textLineCount, 2u);
    EXPECT_EQ(back.chosen, 1);
    EXPECT_STREQ(back.choices[0].text, "東");
    EXPECT_EQ(std::strlen(back.choices[1].text), 224u);
    EXPECT_STREQ(back.choices[2].text, "北\n南");
    EXPECT_EQ(back.choices[2].condition, 2u);

    // Does the same as the fixture's WriteWithCrc, but hands the bytes back, since this test runs
    // without that fixture.
    auto withCrc = [](Bytes b, std::size_t from, std::size_t size) {
        const WORD crc = Crc16Update(b.data() + from, static_cast<DWORD>(size), nullptr);
        b[from + size] = static_cast<BYTE>(crc >> 8);
        b[from + size + 1] = static_cast<BYTE>(crc);
        return b;
    };
    Bytes seven = saved;
    // The head is 16 bytes and a CRC. The CRC is redone here, so the 7 itself is refused, and the
    // target must still have no choices.
    seven[8] = 7;
    CVeskDest_Values untouched;
    EXPECT_EQ(load(withCrc(seven, 0, 16), &untouched), E_FAIL);
    EXPECT_EQ(untouched.choiceCount, 0u);
    Bytes longText = saved;
    // Steps over the 18-byte head and the first choice, which is a four-byte length, the text and
    // six more bytes, to the length of the second choice. Its 224 and the new 225 both fit in the
    // lowest byte, so changing one byte is enough.
    const std::size_t second = 18 + 4 + std::strlen("東") + 4 + 2;
    longText[second] = 225;
    EXPECT_EQ(load(longText, &untouched), E_FAIL);
    Bytes damaged = saved;
    // Flips a bit in the first choice's text and leaves its CRC alone, so the damage has to be
    // noticed.
    damaged[18 + 4] ^= 1;
    EXPECT_EQ(load(damaged, &untouched), E_FAIL);
    std::filesystem::remove(path);
}

}  // namespace
