/*
 * Pins down a 16-bit CRC that starts from zero and the layers built on it: cursor-based reads and
 * writes in memory, reads from a Win32 handle, and a stream that closes a group of bytes with a
 * CRC trailer. A running CRC is passed by pointer, and a successful call folds its bytes in and
 * stores the result, so a group may be cut into pieces anywhere. A transfer that cannot be
 * completed leaves the caller's CRC as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Lib/app/AttachFileCRC.h"
#include "Lib/app/Crc16.h"
#include "TestFolder.h"

namespace {

TEST(Crc16, KnownValues) {
    struct {
        const char* text;
        WORD crc;
    } cases[] = {{"", 0x0000}, {"123456789", 0x31C3}, {"A", 0x58E5}};
    // A null CRC pointer starts from zero and stores nothing, so the empty text yields 0x0000.
    for (const auto& c : cases) EXPECT_EQ(Crc16Update(c.text, static_cast<DWORD>(std::strlen(c.text)), nullptr), c.crc) << c.text;
}

TEST(Crc16, RunningCrcContinuesAndIsStored) {
    WORD crc = 0;
    Crc16Update("1234", 4, &crc);
    EXPECT_EQ(Crc16Update("56789", 5, &crc), 0x31C3);
    EXPECT_EQ(crc, 0x31C3);
}

TEST(Crc16, GroupFollowedByItsCrcHighByteFirstChecksToZero) {
    const BYTE group[] = {0x10, 0x01, 0xFF, 0x00, 0x7A, 0x33};
    WORD crc = Crc16Update(group, sizeof group, nullptr);
    // The CRC register shifts out high byte first, so feeding it its own value in that order
    // cancels it to zero. The reverse order leaves a remainder.
    BYTE high[2] = {BYTE(crc >> 8), BYTE(crc)};
    BYTE low[2] = {BYTE(crc), BYTE(crc >> 8)};
    EXPECT_EQ(ReadBigEndian16(high), crc);
    WORD a = Crc16Update(group, sizeof group, nullptr);
    EXPECT_EQ(Crc16Update(high, 2, &a), 0);
    WORD b = Crc16Update(group, sizeof group, nullptr);
    // With two equal bytes both orders would be the same and the next check would prove nothing.
    ASSERT_NE(high[0], high[1]);
    EXPECT_NE(Crc16Update(low, 2, &b), 0);
}

TEST(Crc16, StreamWriteAndReadMoveCursorsAndCrc) {
    BYTE buffer[8] = {};
    BYTE* w = buffer;
    DWORD room = 8;
    WORD wcrc = 0;
    EXPECT_TRUE(StreamWrite(&w, &room, "abcd", 4, &wcrc));
    EXPECT_EQ(room, 4u);
    EXPECT_EQ(w, buffer + 4);
    EXPECT_FALSE(StreamWrite(&w, &room, "123456", 5, &wcrc));  // short room: nothing changes
    EXPECT_EQ(room, 4u);
    EXPECT_EQ(w, buffer + 4);

    const BYTE* r = buffer;
    DWORD left = 3;
    WORD rcrc = 0;
    char out[4] = {};
    // Four bytes are asked for and three are left, so cursor, count and CRC must all stay put.
    EXPECT_FALSE(StreamRead(&r, &left, out, 4, &rcrc));
    EXPECT_EQ(r, buffer);
    EXPECT_EQ(left, 3u);
    EXPECT_EQ(rcrc, 0);
    left = 4;
    EXPECT_TRUE(StreamRead(&r, &left, out, 4, &rcrc));
    EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    EXPECT_EQ(rcrc, wcrc);
    EXPECT_EQ(left, 0u);
}

TEST(Crc16, StreamItemsStopAtFirstFailure) {
    DWORD a = 0x11223344;
    WORD b = 0x5566;
    BYTE buffer[5];
    SStreamItem items[] = {{&a, 4}, {&b, 2}};
    BYTE* w = buffer;
    DWORD room = 5;
    EXPECT_FALSE(StreamWriteItems(items, 2, &w, &room, nullptr));
    // The first item took 4 of the 5 bytes and stays written; only the 2-byte item is refused.
    EXPECT_EQ(w, buffer + 4);
    BYTE big[6];
    w = big;
    room = 6;
    ASSERT_TRUE(StreamWriteItems(items, 2, &w, &room, nullptr));
    DWORD a2 = 0;
    WORD b2 = 0;
    SStreamItem back[] = {{&a2, 4}, {&b2, 2}};
    const BYTE* r = big;
    // A null count reads without a limit, so the caller must know the buffer holds all 6 bytes.
    ASSERT_TRUE(StreamReadItems(back, 2, &r, nullptr, nullptr));
    EXPECT_EQ(a2, a);
    EXPECT_EQ(b2, b);
}

class FileCrcTest : public ::testing::Test {
protected:
    HANDLE Open(DWORD creation) {
        return CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    CTestFolder folder_;
    // Must follow folder_, because members are initialised in declaration order and this one calls
    // it.
    std::string path_ = folder_.Win("crc.bin");
};

TEST_F(FileCrcTest, ShortReadFailsWithHandleEofAndKeepsCrc) {
    folder_.WriteFile("crc.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    HANDLE h = Open(OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFilePointer(h, 7, nullptr, FILE_BEGIN);
    BYTE buf[8];
    WORD crc = 0x1234;
    // From offset 7 only 3 of the 10 bytes remain.
    EXPECT_FALSE(ReadFileCrc(h, buf, 8, &crc));
    EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
    EXPECT_EQ(crc, 0x1234);
    CloseHandle(h);
}

TEST_F(FileCrcTest, AttachedStreamWritesTrailerThatChecksAndDetectsChange) {
    HANDLE h = Open(CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    {
        CAttachFileCRC s(h);
        s.Write("group of bytes", 14);
        s.Write("\x01\x02", 2);
        EXPECT_TRUE(s.WriteTrailer());
        EXPECT_EQ(s.Count(), 2u);
    }
    auto check = [&] {
        // Rewinding and using a new stream restarts the CRC. One 16-byte read matches the writes
        // of 14 and 2.
        SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        CAttachFileCRC s(h);
        char buf[16];
        s.Read(buf, 16);
        return s.CheckTrailer();
    };
    EXPECT_TRUE(check());
    SetFilePointer(h, 3, nullptr, FILE_BEGIN);
    DWORD n = 0;
    WriteFile(h, "X", 1, &n, nullptr);
    EXPECT_FALSE(check());
    // Reading past the end throws the HRESULT of ERROR_HANDLE_EOF.
    SetFilePointer(h, 0, nullptr, FILE_END);
    CAttachFileCRC s(h);
    char buf[4];
    try {
        s.Read(buf, 4);
        ADD_FAILURE() << "no throw";
    } catch (HRESULT hr) {
        EXPECT_EQ(static_cast<DWORD>(hr), 0x80070026u);
    }
    CloseHandle(h);
}

}  // namespace
