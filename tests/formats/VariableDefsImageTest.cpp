// A variable-definition file by hand: "rv" global 1 and "local" local 0 (0x8000). Each entry byte
// is stored as (plain XOR 0xA7) rotated left by one bit; the CRC runs over the 32 header bytes as
// stored and the entries in plain form.
#include <gtest/gtest.h>

#include "Common/ScenarioControl/SaveStream.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "tests/formats/ByteImage.h"
#include "tools/cd3/VariableDefsWriter.h"

namespace {

fmt::Image DefsImage() {
    fmt::Image header;
    header.Raw(std::string("VAR\0", 4)).U32(0x00010000);  //  0 magic, version
    header.U32(0).U32(0);                                 //  8 reserved
    header.U32(2);                                        // 16 entry count
    header.U32(0).U32(0).U32(0);                          // 20 reserved
    fmt::Image plain;
    plain.U32(1).U32(2).Raw(std::string("rv"));           // 32 entry: number, name length, name
    plain.U32(0x8000).U32(5).Raw(std::string("local"));   // 42
    fmt::Image file;
    file.Raw(header.Data());
    for (std::uint8_t b : plain.Data()) {
        const std::uint8_t x = b ^ 0xA7;
        file.U8(static_cast<std::uint8_t>(x << 1 | x >> 7));
    }
    fmt::Bytes covered = header.Data();
    covered.insert(covered.end(), plain.Data().begin(), plain.Data().end());
    file.CrcOver(covered);                                // 55 CRC
    return file;
}

TEST(VariableDefsImage, TheReaderFindsEveryEntryAndTheWriterWritesTheSameBytes) {
    const fmt::Image image = DefsImage();
    ASSERT_EQ(image.Size(), 57u);
    tq::scn::CMemoryStream stream(image.Data());
    CVeskVariableDataBase set;
    ASSERT_EQ(ReadScenarioVariableDefs(&stream, &set), S_OK);
    const ScenarioVariableDef* rv = set.Find("rv");
    const ScenarioVariableDef* local = set.Find("local");
    ASSERT_NE(rv, nullptr);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(rv->number, 1);
    EXPECT_EQ(local->number, 0x8000);
    EXPECT_EQ(set.Find("r"), nullptr);

    const auto written = tq::cd3::BuildVariableDefs({{"rv", 1}, {"local", 0x8000}});
    EXPECT_EQ(written, image.Data()) << fmt::FirstDifference(written, image.Data());
}

}  // namespace
