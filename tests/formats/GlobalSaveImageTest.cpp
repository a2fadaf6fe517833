// The global save "tq5830-0000.bin" by hand, for two characters: head, the two picture tables,
// the flag words, the character bits, both read-text stores ("SWTC"), the global variables
// ("SVAR", names XOR 0x3D) and "OTHR".
#include <gtest/gtest.h>

#include <unistd.h>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/BitSwitchDynamic.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/formats/ByteImage.h"

namespace {

fmt::Bytes Bits(std::size_t bytes, std::initializer_list<unsigned> set) {
    fmt::Bytes b(bytes, 0);
    for (unsigned n : set) b[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
    return b;
}

fmt::Image GlobalImage() {
    fmt::Image g;
    g.Tag("QOMB").Raw(std::string("tq5830"));                     //  0 magic, product code (no CRC)
    g.Group().Tag("GLBL").U32(0x00010000).U32(0x00010000).Crc();  // 10 head: tag, version, format
    g.Raw(std::string("CG\0\0", 4)).U32(116).Raw(Bits(116, {0, 903})).Crc();  // seen: pictures 1 and 904
    g.Raw(std::string("CG\0\0", 4)).U32(116).Raw(Bits(116, {5})).Crc();       // looked at: picture 6
    g.Tag("RMSN").U32(4).U32(0x5).Crc();                          // flag word 2: scenes 1 and 3 unlocked
    g.Tag("RMSN").U32(4).U32(0x1).Crc();                          // flag word 1: scene 1 replayed
    g.U32(4).Group();                                             // character bit bytes (no CRC)
    g.Tag("RMSN").U32(4).U32(0x3).Crc();                          // characters 0 and 1 met
    g.Tag("SWTC").U32(1).Crc();                                   // read-text store 1: one file
    g.Raw(std::string("s1")).Raw(fmt::Bytes(126, 0)).U32(256).Crc();  //   name field, 64 words
    g.U32(0x8).Raw(fmt::Bytes(252, 0)).Crc();                     //   flag 3 set
    g.Tag("SWTC").U32(0).Crc();                                   // read-text store 2: empty
    g.Tag("SVAR").U32(1).Group();                                 // global variables: one name
    g.U32(5).Scrambled("clear", 0x3D).U32(7).Crc();               //   "clear" = 7
    g.Tag("OTHR").Raw(std::string("--\0\0\0\0\0", 7)).Raw(std::string("AB\0\0\0\0\0", 7));  // names
    g.U32(0x2).U32(0x11223344).U32(0x01D00000).Crc();             //   completion, created
    return g;
}

class GlobalSaveImage : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestLog();
        ASSERT_EQ(GlobalSave_AllocCharacterBits(2), S_OK);
        ASSERT_EQ(GlobalSave_AllocVariables(20), S_OK);
        ASSERT_EQ(GlobalSave_RegisterVariable("clear", 0), S_OK);
        ReadTextFlags().Clear();
        ReadTextFlags2().Clear();
        path_ = std::filesystem::temp_directory_path() / ("tq-global-image-" + std::to_string(getpid()) + ".bin");
    }
    void TearDown() override {
        ReadTextFlags().Clear();
        GlobalSave_FreeVariables();
        GlobalSave_FreeCharacterBits();
        std::filesystem::remove(path_);
    }
    std::filesystem::path path_;
};

TEST_F(GlobalSaveImage, TheReaderReadsEveryFieldAndTheWriterWritesTheSameBytes) {
    const fmt::Image image = GlobalImage();
    fmt::WriteFile(path_, image.Data());
    GlobalSave_Reset();
    ASSERT_EQ(GlobalSave_LoadFromPath(path_.c_str()), S_OK);
    EXPECT_TRUE(GlobalSave_IsSceneFlagSet(0));
    EXPECT_TRUE(GlobalSave_IsSceneFlagSet(903));
    EXPECT_FALSE(GlobalSave_IsSceneFlagSet(1));
    EXPECT_TRUE(GlobalSave_IsSceneFlag2Set(5));
    EXPECT_TRUE(GlobalSave_IsFlag2Set(2));
    EXPECT_FALSE(GlobalSave_IsFlag2Set(1));
    EXPECT_TRUE(GlobalSave_IsFlagSet(0));
    EXPECT_TRUE(GlobalSave_IsCharacterFlagSet(1));
    EXPECT_EQ(GlobalSave_IsModeCleared(2), 1);
    char name[16];
    ASSERT_TRUE(GlobalSave_GetNameB(name, sizeof name, false));
    EXPECT_STREQ(name, "AB");
    EXPECT_EQ(GlobalSaveRecord().created.dwLowDateTime, 0x11223344u);
    EXPECT_EQ(GlobalSaveRecord().created.dwHighDateTime, 0x01D00000u);
    EXPECT_TRUE(ReadTextFlags().Test("s1", 3));
    EXPECT_FALSE(ReadTextFlags().Test("s1", 2));
    EXPECT_EQ(*GlobalSave_FindVariable("clear"), 7);

    // The same state made through the record's own operations, then written.
    GlobalSave_Reset();
    ReadTextFlags().Clear();
    GlobalSave_SetSceneFlag(0);
    GlobalSave_SetSceneFlag(903);
    GlobalSave_SetSceneFlag2(5);
    GlobalSave_SetFlag2(0);
    GlobalSave_SetFlag2(2);
    GlobalSave_SetFlag(0);
    GlobalSave_SetModeCleared(0x2);
    ASSERT_TRUE(GlobalSave_SetNameB("AB"));
    GlobalSaveRecord().created = {0x11223344, 0x01D00000};
    ASSERT_EQ(ReadTextFlags().Set("s1", 3), S_OK);
    *GlobalSave_FindVariable("clear") = 7;
    std::filesystem::remove(path_);
    ASSERT_EQ(GlobalSave_SaveToPath(path_.c_str()), S_OK);
    const fmt::Bytes written = fmt::ReadFile(path_);
    EXPECT_EQ(written, image.Data()) << fmt::FirstDifference(written, image.Data());
}

}  // namespace
