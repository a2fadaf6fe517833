/*
 * Exercises two file objects that share the IRFile interface: a read/write file and a read-only
 * window onto part of another file. Results come back as HRESULTs, with Win32 errors wrapped as
 * 0x8007xxxx, and a read that cannot be filled completely is an error, not a short count. The
 * fixture writes files whose bytes equal their offsets, so a value read back shows where it came
 * from. CRC and MD5 variants of the transfers update an object owned by the caller.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Lib/app/Crc16.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/MD5.h"
#include "TestFolder.h"

namespace {

// Low word 0x26 is 38, ERROR_HANDLE_EOF.
constexpr HRESULT kEof = static_cast<HRESULT>(0x80070026u);
// Low word 0x83 is 131, ERROR_NEGATIVE_SEEK.
constexpr HRESULT kNegativeSeek = static_cast<HRESULT>(0x80070083u);

std::vector<unsigned char> Counting(size_t n) {
    std::vector<unsigned char> v(n);
    // The cast wraps at 256, so offsets are unique only in files of up to 256 bytes, such as the
    // 200-byte one behind the window.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i);
    return v;
}

class FileObjectTest : public ::testing::Test {
protected:
    // A window over bytes 100..149 of a 200-byte file.
    void OpenWindow(CPartialFile& window) {
        folder_.WriteFile("data.bin", Counting(200));
        CRWFile whole;
        ASSERT_EQ(whole.Open(folder_.Win("data.bin").c_str(), true, false, false), S_OK);
        LONGLONG at = 100;
        ASSERT_EQ(whole.Seek(&at, FILE_BEGIN), S_OK);
        // The window begins at the handle's current position, so the seek to 100 must come first.
        // The window is returned through a parameter because ASSERT macros need a function
        // returning void.
        ASSERT_EQ(window.Open(whole.Handle(), 50), S_OK);
    }
    CTestFolder folder_;
};

TEST_F(FileObjectTest, WindowReadsExactlyItsBytes) {
    CPartialFile w;
    OpenWindow(w);
    DWORD size = 0;
    // Starts at a wrong value so that the 0 below must have been written by the call.
    ULONGLONG pos = 99;
    EXPECT_EQ(w.GetSize32(&size), S_OK);
    EXPECT_EQ(size, 50u);
    EXPECT_EQ(w.GetPosition64(&pos), S_OK);
    EXPECT_EQ(pos, 0u);
    BYTE buf[51];
    ASSERT_EQ(w.Read(buf, 50), S_OK);
    EXPECT_EQ(buf[0], 100);
    EXPECT_EQ(buf[49], 149);
    // The file itself has 50 more bytes here, so the end reported is that of the window.
    EXPECT_EQ(w.Read(buf, 1), kEof);
}

TEST_F(FileObjectTest, WindowSeeksStayInsideTheWindow) {
    CPartialFile w;
    OpenWindow(w);
    // Positions are relative to the window and may run from 0 to 50 inclusive. From the end, 1
    // gives 51 and is past it, while -51 gives -1 and is negative. Origin 7 is none of the three
    // FILE_ constants.
    struct {
        LONGLONG distance;
        DWORD origin;
        HRESULT hr;
        ULONGLONG position;  // when it succeeds
    } cases[] = {
        {-1, FILE_BEGIN, kNegativeSeek, 0}, {0, FILE_END, S_OK, 50},   {1, FILE_END, kEof, 0},
        {10, FILE_BEGIN, S_OK, 10},         {-51, FILE_END, kNegativeSeek, 0}, {50, FILE_BEGIN, S_OK, 50},
        {0, 7, E_INVALIDARG, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(w.Seek(&c.distance, c.origin), c.hr) << c.distance << "/" << c.origin;
        if (c.hr == S_OK) {
            ULONGLONG p = 0;
            EXPECT_EQ(w.GetPosition64(&p), S_OK);
            EXPECT_EQ(p, c.position);
        }
    }
    LONGLONG end = 0;
    ASSERT_EQ(w.Seek(&end, FILE_END), S_OK);
    BYTE b;
    EXPECT_EQ(w.Read(&b, 1), kEof);
    // Relative seeks count from the current place.
    LONGLONG back = -5;
    ASSERT_EQ(w.Seek(&back, FILE_CURRENT), S_OK);
    // 50 - 5 is window position 45, which is file offset 145. The failed read above did not move
    // the position.
    ASSERT_EQ(w.Read(&b, 1), S_OK);
    EXPECT_EQ(b, 145);
}

TEST_F(FileObjectTest, WindowLargerThanWhatRemainsIsRefused) {
    folder_.WriteFile("data.bin", Counting(200));
    CRWFile whole;
    ASSERT_EQ(whole.Open(folder_.Win("data.bin").c_str(), true, false, false), S_OK);
    LONGLONG at = 160;
    whole.Seek(&at, FILE_BEGIN);
    CPartialFile w;
    // From offset 160 only 40 of the 200 bytes remain, so 41 is one too many. A refused window
    // stays closed.
    EXPECT_EQ(w.Open(whole.Handle(), 41), E_INVALIDARG);
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.Open(INVALID_HANDLE_VALUE, 1), E_INVALIDARG);
}

TEST_F(FileObjectTest, WindowOutlivesTheHandleItCameFrom) {
    CPartialFile w;
    OpenWindow(w);  // the whole file is closed again
    BYTE buf[2];
    LONGLONG at = 48;
    // The window keeps a handle of its own, so closing the source does not affect it. Position 48
    // leaves exactly two bytes, 148 and 149.
    ASSERT_EQ(w.Seek(&at, FILE_BEGIN), S_OK);
    ASSERT_EQ(w.Read(buf, 2), S_OK);
    EXPECT_EQ(buf[1], 149);
    w.Close();
    EXPECT_EQ(w.WindowSize(), 0u);
}

TEST_F(FileObjectTest, OpenModes) {
    const std::string path = folder_.Win("f.bin");
    CRWFile f;
    // The flags are read, write, and create or empty. Without the last one a missing file is not
    // created: 0x80070002 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(static_cast<DWORD>(f.Open(path.c_str(), true, false, false)), 0x80070002u);  // missing
    folder_.WriteFile("f.bin", Counting(10));

    ASSERT_EQ(f.Open(path.c_str(), true, true, false), S_OK);  // keeps contents, starts at 0
    ULONGLONG pos = 1, size = 0;
    EXPECT_EQ(f.GetPosition64(&pos), S_OK);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(f.GetSize64(&size), S_OK);
    EXPECT_EQ(size, 10u);
    // No sharing while open for writing.
    CRWFile other;
    // Low word 0x20 is 32, ERROR_SHARING_VIOLATION. The failed open leaves the object usable, as
    // it is opened again below.
    EXPECT_EQ(static_cast<DWORD>(other.Open(path.c_str(), true, false, false)), 0x80070020u);
    f.Close();

    ASSERT_EQ(f.Open(path.c_str(), false, true, true), S_OK);  // truncates
    EXPECT_EQ(f.GetSize64(&size), S_OK);
    EXPECT_EQ(size, 0u);
    f.Close();

    // Read-only opens share reading.
    folder_.WriteFile("f.bin", Counting(10));
    ASSERT_EQ(f.Open(path.c_str(), true, false, false), S_OK);
    ASSERT_EQ(other.Open(path.c_str(), true, false, false), S_OK);
    LONGLONG at = 6;
    f.Seek(&at, FILE_BEGIN);
    BYTE buf[10];
    // From offset 6 only 4 of the 10 bytes remain, so asking for 10 fails.
    EXPECT_EQ(f.Read(buf, 10), kEof);
}

TEST_F(FileObjectTest, ClosedObjectsAnswerEHandle) {
    CRWFile f;
    CPartialFile w;
    ULONGLONG v64 = 0;
    DWORD v32 = 0;
    LONGLONG d = 0;
    BYTE b = 0;
    WORD crc = 0;
    CMD5 md5;
    // Going through the base pointer holds both classes to the same contract.
    for (IRFile* file : {static_cast<IRFile*>(&f), static_cast<IRFile*>(&w)}) {
        EXPECT_EQ(file->GetSize64(&v64), E_HANDLE);
        EXPECT_EQ(file->GetSize32(&v32), E_HANDLE);
        EXPECT_EQ(file->GetPosition64(&v64), E_HANDLE);
        EXPECT_EQ(file->Seek(&d, FILE_BEGIN), E_HANDLE);
        EXPECT_EQ(file->Read(&b, 1), E_HANDLE);
        EXPECT_EQ(file->ReadCRC(&b, 1, &crc), E_HANDLE);
        EXPECT_EQ(file->ReadMD5(&b, 1, &md5), E_HANDLE);
        // The null argument is reported even though the object is closed, so arguments are checked
        // before the handle.
        EXPECT_EQ(file->GetSize64(nullptr), E_INVALIDARG);
        EXPECT_EQ(file->Close(), S_OK);
        // Closing is idempotent: a second call on a closed object still succeeds.
        EXPECT_EQ(file->Close(), S_OK);
    }
    EXPECT_EQ(f.Write(&b, 1), E_HANDLE);
    EXPECT_EQ(f.AttachDuplicate(INVALID_HANDLE_VALUE), E_INVALIDARG);
}

TEST_F(FileObjectTest, CrcAndDigestFollowTheBytesMoved) {
    const std::string path = folder_.Win("g.bin");
    CRWFile f;
    ASSERT_EQ(f.Open(path.c_str(), true, true, true), S_OK);
    WORD wcrc = 0;
    CMD5 wmd5;
    ASSERT_EQ(f.WriteCRC("123456789", 9, &wcrc), S_OK);
    EXPECT_EQ(wcrc, 0x31C3);
    ASSERT_EQ(f.WriteMD5("abc", 3, &wmd5), S_OK);
    EXPECT_STREQ(wmd5.GetHexString(), "900150983cd24fb0d6963f7d28e17f72");
    // The plain transfers need no accumulator, but these variants refuse a null one.
    EXPECT_EQ(f.WriteCRC("x", 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(f.ReadMD5(&wcrc, 1, nullptr), E_INVALIDARG);
    LONGLONG zero = 0;
    // Writing moved the position to 12, so it has to go back before the first nine bytes can be
    // read.
    f.Seek(&zero, FILE_BEGIN);
    char buf[9];
    WORD rcrc = 0;
    ASSERT_EQ(f.ReadCRC(buf, 9, &rcrc), S_OK);
    EXPECT_EQ(rcrc, 0x31C3);
}

TEST_F(FileObjectTest, HashFileReadsInBlocksAndMatchesOneUpdate) {
    // One byte more than 1024, so reading in blocks of 512 or 1024, for example, ends with a block
    // of a single byte that must still be hashed.
    const auto bytes = Counting(1025);
    folder_.WriteFile("h.bin", bytes);
    CRWFile f;
    ASSERT_EQ(f.Open(folder_.Win("h.bin").c_str(), true, false, false), S_OK);
    LONGLONG at = 500;
    f.Seek(&at, FILE_BEGIN);  // the hash starts from the beginning anyway
    BYTE digest[16], expected[16];
    ASSERT_EQ(f.HashFileMD5(digest), S_OK);
    CMD5 md5;
    md5.Update(bytes.data(), 1025);
    // The reference digest comes from a single update over the same bytes, so a difference points
    // to the block loop.
    md5.Final(expected);
    EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
    EXPECT_EQ(f.HashFileMD5(nullptr), E_INVALIDARG);
}

TEST_F(FileObjectTest, SizesAbove2GBNeedThe64BitGetter) {
    folder_.WriteFile("big.bin", {});
    // Extending the empty file sets its length without writing 3 GB of data.
    std::filesystem::resize_file(folder_.Host() / "big.bin", 3ull << 30);  // sparse
    CRWFile f;
    ASSERT_EQ(f.Open(folder_.Win("big.bin").c_str(), true, false, false), S_OK);
    ULONGLONG size = 0;
    DWORD size32 = 0;
    ULARGE_INTEGER pair{};
    EXPECT_EQ(f.GetSize64(&size), S_OK);
    EXPECT_EQ(size, 3ull << 30);
    // 3 << 30 is 0xC0000000, which would fit an unsigned DWORD, yet the 32-bit getter refuses it.
    // Callers must use a 64-bit getter for such sizes.
    EXPECT_EQ(f.GetSize32(&size32), E_OUTOFMEMORY);
    EXPECT_EQ(f.GetSize(&pair), S_OK);
    EXPECT_EQ(pair.HighPart, 0u);
    EXPECT_EQ(pair.LowPart, 0xC0000000u);
}

}  // namespace
