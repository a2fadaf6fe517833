// A single-file archive of two contents, by hand: content 0 "b.txt" ("hello", value 7, words
// 1..8), content 1 "A.bin" (01 02 03). The name index sorts "A.bin" first (case ignored).
#include <gtest/gtest.h>

#include "Lib/app/QarcReader.h"
#include "tests/formats/ByteImage.h"
#include "tools/qarc/QarcWriter.h"

namespace {

constexpr std::uint8_t kNameKey = 0x6B;  // the archive's name scramble

fmt::Image ArchiveImage() {
    fmt::Image a;
    a.Tag("QARC").U32(2).Crc();                              //   0 header: magic, format 2
    a.U16(0x1001).U32(0).U32(2).Crc();                       //  10 info: record version, flags (layout 0), count
    a.Tag("DFNM").U64(110).Crc();                            //  22 layout 0: CADR block at 110
    a.Tag("NDIX").Group();                                   //  36 name index
    a.U16(0x1001).U32(93).Crc();                             //  40   "A.bin" -> record at 93
    a.U16(0x1001).U32(76).Crc();                             //  48   "b.txt" -> record at 76
    a.Tag("EDIX").Group();                                   //  56 number index
    a.U16(0x1001).U32(76).Crc();                             //  60   content 0
    a.U16(0x1001).U32(93).Crc();                             //  68   content 1
    a.U16(0x1001).U16(0).U16(0).U16(5).Crc();                //  76 record 0: version, volume, CADR 0, name length
    a.Scrambled("b.txt", kNameKey).Crc();                    //  86   name
    a.U16(0x1001).U16(0).U16(1).U16(5).Crc();                //  93 record 1: CADR 1
    a.Scrambled("A.bin", kNameKey).Crc();                    // 103   name
    a.Tag("CADR").Group();                                   // 110 CADR block
    a.U16(0x1001).U64(138).Crc();                            // 114   entry 0: DATA at 138
    a.U16(0x1001).U64(173).Crc();                            // 126   entry 1: DATA at 173
    a.Tag("DATA").U32(7);                                    // 138 DATA 0: magic, value
    for (std::uint16_t w = 1; w <= 8; ++w) a.U16(w);         //       eight words
    a.U32(5).Crc();                                          //       size
    a.Raw(std::string("hello")).Group();                     // 168   data
    a.Tag("DATA").U32(0);                                    // 173 DATA 1
    for (int w = 0; w < 8; ++w) a.U16(0);
    a.U32(3).Crc();
    a.Raw(fmt::Bytes{1, 2, 3});                              // 203   data
    return a;
}

TEST(QarcImage, TheReaderFindsEveryFieldAndTheWriterWritesTheSameBytes) {
    const fmt::Image image = ArchiveImage();
    ASSERT_EQ(image.Size(), 206u);
    const auto path = std::filesystem::temp_directory_path() / ("tq-qarc-image-" + std::to_string(getpid()) + ".arc");
    fmt::WriteFile(path, image.Data());

    const struct {
        const char* name;
        DWORD index;
        ULONGLONG offset;
        fmt::Bytes data;
        DWORD value;
        WORD word0;
    } contents[] = {{"B.TXT", 0, 168, {'h', 'e', 'l', 'l', 'o'}, 7, 1}, {"a.bin", 1, 203, {1, 2, 3}, 0, 0}};
    for (const auto& c : contents) {
        for (bool byName : {true, false}) {
            HANDLE file = INVALID_HANDLE_VALUE;
            SQarcContentInfo info;
            DWORD count = 0;
            const UINT code = byName ? QarcOpenContentByName(&file, path.c_str(), c.name, &count, &info)
                                     : QarcOpenContentByIndex(&file, path.c_str(), c.index, &count, &info);
            ASSERT_EQ(code, 0u) << c.name << byName;
            EXPECT_EQ(count, 2u);
            EXPECT_EQ(info.dataOffset, c.offset) << c.name;
            EXPECT_EQ(info.size, c.data.size()) << c.name;
            EXPECT_EQ(info.value, c.value) << c.name;
            EXPECT_EQ(info.words[0], c.word0) << c.name;
            EXPECT_STRCASEEQ(info.name, c.name);
            fmt::Bytes data(c.data.size());
            DWORD done = 0;
            ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &done, nullptr);
            CloseHandle(file);
            EXPECT_EQ(data, c.data) << c.name;
        }
    }

    CQarcWriter writer;
    SQarcContent b{"b.txt", {'h', 'e', 'l', 'l', 'o'}, 7, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_TRUE(writer.Add(b));
    ASSERT_TRUE(writer.Add("A.bin", {1, 2, 3}));
    const fmt::Bytes written = writer.BuildSingle();
    EXPECT_EQ(written, image.Data()) << fmt::FirstDifference(written, image.Data());
    std::filesystem::remove(path);
}

}  // namespace
