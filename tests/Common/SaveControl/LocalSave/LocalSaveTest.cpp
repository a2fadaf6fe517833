// The slot file: what the writer writes reads back, damage anywhere is bad data, a failed
// overwrite keeps the old game, and the thumbnails' checks come before any decoding.
#include "Common/SaveControl/LocalSave/LocalSave.h"

#include <cstring>

#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSave/LocalSaveFormat.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "tests/Common/SaveControl/LocalSave/SlotTestWorld.h"

namespace {

using slottest::Answer;

// Reads four bytes, lowest first. The top byte is cast before its shift because it would otherwise
// be an int, where 0x80 or more shifted by 24 does not fit.
DWORD Le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

// title and memo fill their stored 36 and 64 characters, which leaves no room for a terminator in
// the file, so the reader has to supply it. The bytes of reserved all differ, so a wrong byte
// order shows.
SLocalSaveHeader Sample() {
    SLocalSaveHeader h;
    h.reserved = 0x0102030405060708ull;
    h.saveTime = {0x11223344, 0x01D9AABB};
    h.playTime = 3600000;
    h.difficulty = 2;
    h.clearCount = 7;
    std::memset(h.title, 'T', 36);  // exactly the stored length
    std::memset(h.memo, 'M', 64);
    h.listColor = 0x00FF8040;
    return h;
}

// Adds two surfaces of the sizes the reader expects, 100 by 75 and 400 by 300. Their fill colours
// differ, so mixing them up would show.
class LocalSave : public slottest::World {
protected:
    void SetUp() override {
        World::SetUp();
        ASSERT_EQ(small_.Create(&g_Graphics, 100, 75, D3DFMT_A8R8G8B8), S_OK);
        ASSERT_EQ(large_.Create(&g_Graphics, 400, 300, D3DFMT_A8R8G8B8), S_OK);
        small_.Fill(0xFF204080);
        large_.Fill(0xFF806040);
    }
    HRESULT Write(const SLocalSaveHeader& h, DWORD n = 1) {
        return LocalSave_Create(WinPath(n).c_str(), &h, &small_, &large_);
    }
    // Puts the bytes in slot 9, away from the file in slot 1 they were taken from. The file stays
    // there, and a later digest check relies on that.
    HRESULT ReadHeaderOf(const Bytes& bytes, SLocalSaveHeader* out) {
        WriteAll(Slot(9), bytes);
        CRWFile file;
        EXPECT_EQ(file.Open(WinPath(9).c_str(), true, false, false), S_OK);
        return LocalSave_ReadHeader(&file, out, false, nullptr, nullptr, nullptr);
    }
    CSSurface small_, large_;
};

TEST_F(LocalSave, WhatIsWrittenReadsBackWithItsBodyAndPictures) {
    ASSERT_EQ(Write(Sample()), S_OK);
    EXPECT_EQ(Answer().requests, 1);
    const Bytes bytes = ReadAll(Slot(1));
    // The DWORD at 22 gives the position x of the body's record. The record takes 6 bytes and
    // starts with the position of the body, so the body runs from x + 6 to the 16-byte digest at
    // the end.
    const DWORD x = Le32(bytes, 22);
    EXPECT_EQ(Le32(bytes, x), x + 6) << "the body follows its record";
    EXPECT_EQ(Bytes(bytes.begin() + x + 6, bytes.end() - 16), Answer().body);

    SLocalSaveHeader read;
    CSSurface small, large;
    ASSERT_EQ(LocalSave_ReadSummaryFile(WinPath(1).c_str(), &read, &small, &large), S_OK);
    const SLocalSaveHeader want = Sample();
    EXPECT_EQ(read.reserved, want.reserved);
    EXPECT_EQ(read.saveTime.dwLowDateTime, want.saveTime.dwLowDateTime);
    EXPECT_EQ(read.saveTime.dwHighDateTime, want.saveTime.dwHighDateTime);
    EXPECT_EQ(read.playTime, want.playTime);
    EXPECT_EQ(read.difficulty, 2);
    EXPECT_EQ(read.clearCount, 7u);
    EXPECT_EQ(std::string(read.title), std::string(36, 'T'));
    EXPECT_EQ(std::string(read.memo), std::string(64, 'M'));
    EXPECT_EQ(read.listColor, 0x00FF8040u);
    EXPECT_EQ(read.fileVersion, 0x00010100u);
    EXPECT_EQ(read.headerFormat, 0x00010000u);
    ASSERT_EQ(small.GetWidth(), 100u) << "an empty surface is made at the thumbnail's size";
    ASSERT_EQ(large.GetHeight(), 300u);
    void* bits = nullptr;
    INT pitch = 0;
    ASSERT_EQ(large.LockRect(nullptr, 0, &bits, &pitch), S_OK);
    EXPECT_EQ(static_cast<const DWORD*>(bits)[0] & 0xFFFFFF, 0x806040u);
    large.UnlockRect();

    // OpenBody leaves the file at the first byte of the body, so a reader can start without
    // seeking.
    CRWFile body;
    ASSERT_EQ(LocalSave_OpenBody(WinPath(1).c_str(), &body), S_OK);
    ULONGLONG at = 0;
    body.GetPosition64(&at);
    EXPECT_EQ(at, x + 6);
    EXPECT_EQ(LocalSave_VerifyDigest(WinPath(1).c_str()), S_OK);
}

TEST_F(LocalSave, TheOlderVersionReadsAlikeAnyOtherIsRefusedAndADifficultyAbove2Reads2) {
    ASSERT_EQ(Write(Sample()), S_OK);
    Bytes bytes = ReadAll(Slot(1));
    // Stores the version lowest byte first at 14, then renews the CRC over bytes 10 to 25, kept at
    // 26 and 27 high byte first. With the old CRC the file would be refused as damaged, whatever
    // its version.
    auto withVersion = [&](DWORD version) {
        Bytes b = bytes;
        for (int i = 0; i < 4; ++i) b[14 + i] = static_cast<BYTE>(version >> (8 * i));
        const WORD crc = Crc16Update(b.data() + 10, 16, nullptr);
        b[26] = static_cast<BYTE>(crc >> 8);
        b[27] = static_cast<BYTE>(crc);
        return b;
    };
    SLocalSaveHeader read;
    ASSERT_EQ(ReadHeaderOf(withVersion(0x00010000), &read), S_OK);
    EXPECT_EQ(read.fileVersion, 0x00010000u);
    EXPECT_EQ(std::string(read.title), std::string(36, 'T'));
    EXPECT_EQ(ReadHeaderOf(withVersion(0x00010200), &read), kHrBadData);

    Bytes hard = bytes;
    hard[56] = 7;  // the difficulty
    // A second CRC covers the 137 bytes from 28 to 164 and sits at 165, so it is renewed as well.
    const WORD crc = Crc16Update(hard.data() + 28, 137, nullptr);
    hard[165] = static_cast<BYTE>(crc >> 8);
    hard[166] = static_cast<BYTE>(crc);
    ASSERT_EQ(ReadHeaderOf(hard, &read), S_OK);
    EXPECT_EQ(read.difficulty, 2) << "3 or more reads as 2";
}

TEST_F(LocalSave, DamageIsBadDataAndAThumbnailByteOnlyFailsTheDigest) {
    ASSERT_EQ(Write(Sample()), S_OK);
    const Bytes bytes = ReadAll(Slot(1));
    SLocalSaveHeader read;
    // Bytes 0 to 166 are the part guarded by CRCs; the first thumbnail starts at 167.
    for (std::size_t at = 0; at < 167; ++at) {
        Bytes b = bytes;
        b[at] ^= 0x01;
        EXPECT_EQ(ReadHeaderOf(b, &read), kHrBadData) << "byte " << at;
    }
    Bytes thumb = bytes;
    // Skips the thumbnail's 4-byte length and changes a byte of its data. Reading the header does
    // not check it, so only the digest notices.
    thumb[167 + 4 + 40] ^= 0x01;
    EXPECT_EQ(ReadHeaderOf(thumb, &read), S_OK);
    EXPECT_EQ(LocalSave_VerifyDigest(WinPath(9).c_str()), kHrBadData);

    WriteAll(Slot(9), Bytes(bytes.begin(), bytes.begin() + 15));
    EXPECT_EQ(LocalSave_VerifyDigest(WinPath(9).c_str()), kHrBadData) << "shorter than a digest";
    // The cut at 100 falls inside the second CRC's range, 28 to 164, and is reported as an end of
    // file, not as bad data.
    EXPECT_EQ(ReadHeaderOf(Bytes(bytes.begin(), bytes.begin() + 100), &read), kHrHandleEof);

    // Changes the body's record, not the body. A failed OpenBody must also hand back a closed
    // file.
    Bytes record = bytes;
    record[Le32(bytes, 22) + 1] ^= 0x01;
    WriteAll(Slot(9), record);
    CRWFile file;
    EXPECT_EQ(LocalSave_OpenBody(WinPath(9).c_str(), &file), kHrBadData);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(LocalSave, AFailedOverwriteLeavesTheOldFileAndNoTemporary) {
    ASSERT_EQ(Write(Sample()), S_OK);
    const Bytes before = ReadAll(Slot(1));
    SLocalSaveHeader other = Sample();
    other.clearCount = 8;
    struct SCase {
        HRESULT result;
        Bytes body;
        HRESULT want;
    } cases[] = {
        {E_OUTOFMEMORY, {'X'}, E_OUTOFMEMORY},
        {S_OK, {}, kHrMissing},  // a target that ignores the request
    };
    // An error from the body's target is passed on unchanged, while success with an empty body
    // becomes kHrMissing. Either way the single file left in the folder is the old slot.
    for (const SCase& c : cases) {
        Answer().result = c.result;
        Answer().body = c.body;
        EXPECT_EQ(Write(other), c.want);
        EXPECT_EQ(ReadAll(Slot(1)), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1) << "no temporary behind";
    }
    // The fresh answer also sets the request count back to 0, so the check below counts the
    // refused write alone.
    Answer() = slottest::SBodyAnswer{};
    std::filesystem::permissions(Slot(1), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    EXPECT_EQ(Write(other), static_cast<HRESULT>(0x80071779u));
    EXPECT_EQ(ReadAll(Slot(1)), before);
    EXPECT_EQ(Answer().requests, 0) << "refused before anything was written";
    std::filesystem::permissions(Slot(1), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(Write(other), S_OK);
    EXPECT_NE(ReadAll(Slot(1)), before);
}

TEST_F(LocalSave, ThumbnailsOfTheWrongSizeOrLongerThanTheFileAreRefusedBeforeDecoding) {
    CSSurface tiny;
    ASSERT_EQ(tiny.Create(&g_Graphics, 50, 40, D3DFMT_A8R8G8B8), S_OK);
    SLocalSaveHeader h = Sample();
    // The writer accepts a 50 by 40 surface; it is the reader that refuses it, and only when asked
    // for that picture.
    ASSERT_EQ(LocalSave_Create(WinPath(2).c_str(), &h, &tiny, &large_), S_OK);
    SLocalSaveHeader read;
    CSSurface small;
    EXPECT_EQ(LocalSave_ReadSummaryFile(WinPath(2).c_str(), &read, &small, nullptr), kHrBadData);
    EXPECT_EQ(small.GetWidth(), 0u) << "nothing was made";
    EXPECT_EQ(LocalSave_ReadSummaryFile(WinPath(2).c_str(), &read, nullptr, nullptr), S_OK) << "skipped, not checked";

    ASSERT_EQ(Write(h), S_OK);
    Bytes bytes = ReadAll(Slot(1));
    // This is the top byte of the length at 167, so the count becomes at least 0x7F000000, far
    // more than the file holds. The reader has to compare it with the file before it relies on it.
    bytes[167 + 3] = 0x7F;  // a count of about 2 GB
    WriteAll(Slot(3), bytes);
    EXPECT_EQ(LocalSave_ReadSummaryFile(WinPath(3).c_str(), &read, &small, nullptr), kHrBadData);
}

TEST_F(LocalSave, AWriteBeforeTheTaskControllerOrWithoutPathIsRefused) {
    SLocalSaveHeader h = Sample();
    EXPECT_EQ(LocalSave_Create(nullptr, &h, &small_, &large_), E_INVALIDARG);
    // The check that follows uses EXPECT, so a failure there cannot skip the line that puts the
    // controller back.
    g_TaskController = nullptr;
    EXPECT_EQ(Write(h), kHrNoWorkOrBusy);
    g_TaskController = &controller_;
    EXPECT_FALSE(std::filesystem::exists(Slot(1)));
}

TEST(LocalSaveRecord, PlayTimeAndDifficultyAreClamped) {
    LocalSave_ResetSummary();
    EXPECT_EQ(LocalSaveSummary().listColor, 0xFFFFFFu);
    // Starts 10 below the limit: adding 9 gives the limit minus 1, and adding 5000 stops at the
    // limit instead of passing it.
    LocalSaveSummary().playTime = localsave::kMaxPlayTime - 10;
    AddPlayTime(9);
    EXPECT_EQ(LocalSaveSummary().playTime, localsave::kMaxPlayTime - 1);
    AddPlayTime(5000);
    EXPECT_EQ(LocalSaveSummary().playTime, localsave::kMaxPlayTime);
    for (BYTE v : {0, 1, 2, 3, 200}) {
        SetDifficulty(v);
        EXPECT_EQ(GetDifficulty(), v >= 3 ? 2 : v);
    }
    // The summary is global, so it is reset for whatever test runs next.
    LocalSave_ResetSummary();
}

}  // namespace
