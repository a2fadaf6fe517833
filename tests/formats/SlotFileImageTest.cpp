// A save slot file by hand: identity, "LOCL" with the body-record offset, "HDR_" with every
// summary field, two PNG thumbnails, the body record, a body and the MD5 digest of all before it.
#include <gtest/gtest.h>

#include "Common/DirectGraphics/Surface.h"
#include "Common/SaveControl/LocalSave/LocalSave.h"
#include "Common/Utilitys/PngImageHelpers.h"
#include "Lib/app/MD5.h"
#include "tests/Common/SaveControl/LocalSave/SlotTestWorld.h"
#include "tests/formats/ByteImage.h"
#include "tools/slot/SlotFileWriter.h"

namespace {

// The PNG stream the engine writes for a surface (the PNG format has its own tests).
fmt::Bytes PngOf(CSSurface& surface, const std::filesystem::path& scratch) {
    {
        CRWFile file;
        // EXPECT, not ASSERT: a fatal gtest assertion returns without a value, which a function
        // returning Bytes can't do. After a failure the code runs on, and the caller's size and
        // byte checks use whatever the scratch file holds.
        EXPECT_EQ(file.Open(tqwin::ToWindowsPath(scratch.string()).c_str(), true, true, true), S_OK);
        EXPECT_EQ(SaveSurfaceAsPng(file.Handle(), &surface, nullptr), S_OK);
    }
    // The file object's block has ended by now, so its life is over before the scratch file is
    // read back and removed.
    const Bytes b = ReadAll(scratch);
    std::filesystem::remove(scratch);
    return fmt::Bytes(b.begin(), b.end());
}

// Slot 1 takes the handmade file and slot 2 the one the engine writes, so neither replaces the
// other.
class SlotFileImage : public slottest::World {};

// One handmade image serves as the reference three times: the reader must return its fields, then
// each writer, given the same values, must reproduce it whole.
TEST_F(SlotFileImage, TheReaderReadsEveryFieldAndBothWritersWriteTheSameBytes) {
    CSSurface small, large;
    ASSERT_EQ(small.Create(&g_Graphics, 100, 75, D3DFMT_A8R8G8B8), S_OK);
    ASSERT_EQ(large.Create(&g_Graphics, 400, 300, D3DFMT_A8R8G8B8), S_OK);
    small.Fill(0xFF102030);
    large.Fill(0xFF405060);
    const fmt::Bytes smallPng = PngOf(small, folder_ / "s.png");
    const fmt::Bytes largePng = PngOf(large, folder_ / "l.png");
    const std::string title = "第一章\x81\x40朝";  // Shift-JIS, shorter than the field
    // Fills the 64-byte field completely, so the file holds no terminating zero; comparing
    // read.memo as a string needs the reader to supply one.
    const std::string memo(64, 'm');
    const fmt::Bytes body{'A', 'D', 'V', 's', 1, 2, 3};
    // Needed before the image is built, since "LOCL" stores it ahead of the thumbnails. Each
    // thumbnail adds a four-byte length and its data: PNGs of 300 and 900 bytes give 167 + 4 + 300
    // + 4 + 900 = 1375.
    const std::uint32_t x = 167 + 4 + static_cast<std::uint32_t>(smallPng.size()) + 4 +
                            static_cast<std::uint32_t>(largePng.size());

    fmt::Image g;
    g.Tag("QOMB").Raw(std::string("tq5830"));                           //   0 identity, no CRC
    g.Group().Tag("LOCL").U32(0x00010100).U32(0x00010000).U32(x).Crc();  //  10 versions, X
    g.Tag("HDR_").U64(0).U32(0x89ABCDEF).U32(0x01DB0000);               //  28 reserved, save time
    g.U64(123456789).U8(1).U32(4);                                      //     play time, difficulty, clears
    // The title must stay within 36 bytes, or the unsigned subtraction for the zero padding would
    // wrap to a huge count.
    g.Raw(title).Raw(fmt::Bytes(36 - title.size(), 0)).Raw(memo);       //     title (36), memo (64)
    g.U32(0x00336699).Crc();                                            //     list colour
    g.U32(static_cast<std::uint32_t>(smallPng.size())).Raw(smallPng);   // 167 thumbnails
    g.U32(static_cast<std::uint32_t>(largePng.size())).Raw(largePng);
    // The record's own offset and CRC take 4 + 2 bytes, so the body starts at X + 6; with X = 1375
    // that is 1381.
    g.Group().U32(x + 6).Crc();                                         //   X body record
    g.Raw(body);                                                        // X+6 body
    CMD5 md5;
    md5.Init();
    // Must run before the digest is appended, as the digest doesn't cover itself. CMD5 computes it
    // here, so the test pins its range and place rather than the algorithm.
    md5.Update(g.Data().data(), static_cast<DWORD>(g.Data().size()));
    BYTE digest[16];
    md5.Final(digest);
    g.Raw(fmt::Bytes(digest, digest + 16));
    const fmt::Bytes image = g.Data();

    WriteAll(Slot(1), Bytes(image.begin(), image.end()));
    SLocalSaveHeader read;
    CSSurface readSmall, readLarge;
    ASSERT_EQ(LocalSave_ReadSummaryFile(WinPath(1).c_str(), &read, &readSmall, &readLarge), S_OK);
    EXPECT_EQ(read.reserved, 0u);
    EXPECT_EQ(read.saveTime.dwLowDateTime, 0x89ABCDEFu);
    EXPECT_EQ(read.saveTime.dwHighDateTime, 0x01DB0000u);
    EXPECT_EQ(read.playTime, 123456789u);
    EXPECT_EQ(read.difficulty, 1);
    EXPECT_EQ(read.clearCount, 4u);
    EXPECT_EQ(std::string(read.title), title);
    EXPECT_EQ(std::string(read.memo), memo);
    EXPECT_EQ(read.listColor, 0x00336699u);
    EXPECT_EQ(read.fileVersion, 0x00010100u);
    EXPECT_EQ(read.headerFormat, 0x00010000u);
    void* bits = nullptr;
    INT pitch = 0;
    ASSERT_EQ(readSmall.LockRect(nullptr, 0, &bits, &pitch), S_OK);
    // Index 99 is the last pixel of the first row, 100 pixels wide, so the pitch doesn't matter.
    // The mask drops alpha from the fill colour 0xFF102030.
    EXPECT_EQ(static_cast<const DWORD*>(bits)[99] & 0xFFFFFF, 0x102030u);
    readSmall.UnlockRect();
    EXPECT_EQ(LocalSave_VerifyDigest(WinPath(1).c_str()), S_OK);
    {
        CRWFile file;
        ASSERT_EQ(LocalSave_OpenBody(WinPath(1).c_str(), &file), S_OK);
        BYTE got[7];
        // No seek comes first: LocalSave_OpenBody has to leave the file positioned at the body.
        ASSERT_EQ(file.Read(got, sizeof got), S_OK);
        EXPECT_EQ(fmt::Bytes(got, got + 7), body);
    }

    // The engine's writer, with the body from the message target.
    slottest::Answer().body = Bytes(body.begin(), body.end());
    // The reserved field and both versions aren't set here, yet the byte comparison still demands
    // 0, 0x00010100 and 0x00010000 in the file.
    SLocalSaveHeader h;
    h.saveTime = {0x89ABCDEF, 0x01DB0000};
    h.playTime = 123456789;
    h.difficulty = 1;
    h.clearCount = 4;
    std::snprintf(h.title, sizeof h.title, "%s", title.c_str());
    // snprintf keeps one byte for the zero, so all 64 characters survive only if the array has at
    // least 65.
    std::snprintf(h.memo, sizeof h.memo, "%s", memo.c_str());
    h.listColor = 0x00336699;
    // Gets the surfaces, not the PNG bytes, so a match also needs the same surface to encode
    // identically each time.
    ASSERT_EQ(LocalSave_Create(WinPath(2).c_str(), &h, &small, &large), S_OK);
    const Bytes written = ReadAll(Slot(2));
    EXPECT_EQ(fmt::Bytes(written.begin(), written.end()), image);

    // The tool's writer.
    tq::slot::SSlotSummary s;
    s.saveTimeLow = 0x89ABCDEF;
    s.saveTimeHigh = 0x01DB0000;
    s.playTime = 123456789;
    s.difficulty = 1;
    s.clearCount = 4;
    s.title = title;
    s.memo = memo;
    s.listColor = 0x00336699;
    // Takes the finished PNG streams but no offset, version or digest; the tool must work those
    // out itself.
    EXPECT_EQ(tq::slot::BuildSlotFile(s, smallPng, largePng, body), image);
}

}  // namespace
