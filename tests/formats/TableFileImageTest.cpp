// A ".cd3" table file by hand: table 1 {"A" -> 0, "AB" -> 8}, table 2 {"c" -> 0x12345678}, table 3
// empty, two code units, a data block of 6 bytes. Record lengths are stored XOR 0x5A3C96E1 and
// name bytes XOR 0xA7; a table's CRC covers its records in plain form.
#include <gtest/gtest.h>

#include "Common/ScenarioControl/CdReader3.h"
#include "tests/formats/ByteImage.h"
#include "tools/cd3/TableFileWriter.h"

namespace {

constexpr std::uint32_t kLengthKey = 0x5A3C96E1u;
constexpr std::uint8_t kByteKey = 0xA7u;

// One record as stored, and its plain form appended to the table's CRC input.
void Record(fmt::Image& image, fmt::Bytes& plain, std::uint32_t value, const std::string& name) {
    image.U32(value).U32(static_cast<std::uint32_t>(name.size()) ^ kLengthKey).Scrambled(name, kByteKey);
    fmt::Image p;
    p.U32(value).U32(static_cast<std::uint32_t>(name.size())).Raw(name);
    plain.insert(plain.end(), p.Data().begin(), p.Data().end());
}

fmt::Image TableImage() {
    fmt::Image t;
    t.Tag("VTQ ").U32(0x00010000);      //  0 magic, version
    t.U32(2).U32(9 + 10);               //  8 table 1: 2 records, 19 bytes
    t.U32(1).U32(9);                    // 16 table 2: 1 record, 9 bytes
    t.U32(0).U32(0);                    // 24 table 3: empty
    t.U32(16).U32(6);                   // 32 code 16 bytes (2 units), data 6 bytes
    t.Crc();                            // 40 header CRC
    fmt::Bytes plain1, plain2;
    Record(t, plain1, 0, "A");          // 42 table 1, sorted: a name before the longer names it begins
    Record(t, plain1, 8, "AB");
    t.CrcOver(plain1);
    Record(t, plain2, 0x12345678, "c");  // 63 table 2
    t.CrcOver(plain2);
    t.CrcOver({});                      // 74 table 3: no records
    t.U16(0x0101).U16(2).U32(0);        // 76 unit 0: tag, word, value (data offset 0)
    t.U16(0x0202).U16(0).U32(0xFFFFFFFF);  //    unit 1: no data
    t.Crc();
    t.U32(0xCAFEF00D).U16(0xBEEF);      // 94 data block
    t.Crc();
    return t;
}

TEST(TableFileImage, TheReaderFindsEveryFieldAndTheWriterWritesTheSameBytes) {
    const fmt::Image image = TableImage();
    ASSERT_EQ(image.Size(), 102u);
    CCdReader3Factor file;
    ASSERT_EQ(file.LoadFromMemory(image.Data()), S_OK);
    EXPECT_EQ(file.FindLabel1("A"), 0);
    EXPECT_EQ(file.FindLabel1("AB"), 8);
    EXPECT_EQ(file.FindLabel1("B"), -1);
    EXPECT_EQ(file.FindLabel2("c"), 0x12345678);
    EXPECT_EQ(file.FindLabel3("A"), -1);
    ASSERT_EQ(file.GetCodeSize(), 16u);
    EXPECT_EQ(file.GetDataSize(), 6u);
    CCdReader31 cursor;
    cursor.Attach(&file);
    EXPECT_EQ(cursor.GetTag(), 0x0101);
    EXPECT_EQ(cursor.GetWord(1), 2);
    ASSERT_TRUE(cursor.SeekToValue());
    EXPECT_EQ(cursor.ReadNext(), 0xCAFEF00Du);
    EXPECT_EQ(cursor.ReadNextWord(), 0xBEEF);
    cursor.NextRecord();
    EXPECT_EQ(cursor.GetTag(), 0x0202);
    EXPECT_FALSE(cursor.SeekToValue()) << "value -1: no data";

    tq::cd3::TableFileWriter w;
    w.AddRecord(1, "AB", 8);
    w.AddRecord(1, "A", 0);
    w.AddRecord(2, "c", 0x12345678);
    w.AddUnit(0x0101, 2, 0);
    w.AddUnit(0x0202, 0, 0xFFFFFFFF);
    w.AddData32(0xCAFEF00D);
    w.AddData(std::string_view("\xEF\xBE", 2));
    const fmt::Bytes written = w.Build();
    EXPECT_EQ(written, image.Data()) << fmt::FirstDifference(written, image.Data());
}

}  // namespace
