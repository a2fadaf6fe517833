/*
 * Runs the EUDC definition loader against files written to a scoped data folder and checks the
 * lookups over the result. Each load test writes eudd.def or eudd.bin, calls LoadEudcDefinition
 * and then queries g_EudcDatabase or MapEudcChar. That database is global state, so the fixture
 * clears it after each test. The last test needs no file and checks the code range predicate
 * alone.
 */
#include "Lib/user/compiler/EudcDatabase.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "tools/boottables/ScopedDataFolder.h"
#include "tools/eudd/EuddWriter.h"

namespace {

// Both hold the 32 hex digits a font statement asks for. The second mixes digits, lower case and
// upper case: its first pair 01 must become byte 0x01 and its last pair EF byte 0xEF.
const std::string kMd5A(32, 'a'), kMd5B = "0123456789abcdef0123456789ABCDEF";

class EudcDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    // The database outlives the fixture, so a definition left here would still answer lookups in
    // the next test.
    void TearDown() override { ClearEudcDefinition(); }
    void WriteFile(const char* name, const std::string& text) {
        // The temporary stream dies at the end of this statement, which closes the file before a
        // load opens it.
        std::ofstream(data.Path() / name, std::ios::binary) << text;
    }
    HRESULT LoadText(const std::string& text) {
        WriteFile("eudd.def", text);
        return LoadEudcDefinition(g_DataFolder);
    }
    tq::boot::ScopedDataFolder data;
};

TEST_F(EudcDatabaseTest, DefinitionMapsPlaceholdersToPrivateFaces) {
    const std::string text = tq::eudd::BuildEuddText(
        {{false, 0, kMd5A}, {true, 0, kMd5B}},
        {{false, "\xF0\x40", 0xF040, 0x41}, {true, "\xF8\xFC", 0x2665, 0}});
    ASSERT_EQ(LoadText(text), S_OK);
    const SEudcFont* font = g_EudcDatabase.FindFont(kEudcDoubleByte, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->md5[0], 0x01);
    EXPECT_EQ(font->md5[15], 0xEF);
    const SEudcChar* single = g_EudcDatabase.FindChar("\xF0\x40");
    ASSERT_NE(single, nullptr);
    EXPECT_STREQ(single->textPlaceholder, "\xF0\x40");

    // MapEudcChar rewrites code and face in place. 0xF040 becomes character 0x41 of the
    // single-byte face, 0xF8FC becomes 0x2665 of the double-byte face, and the undefined 0xF041
    // returns false with the code unchanged.
    std::uint32_t code = 0xF040, face = 0;
    ASSERT_TRUE(MapEudcChar(&code, &face));
    EXPECT_EQ(face, 0x1000000u);
    EXPECT_EQ(code, 0x41u);
    code = 0xF8FC;
    ASSERT_TRUE(MapEudcChar(&code, &face));
    EXPECT_EQ(face, 0x2000000u);
    EXPECT_EQ(code, 0x2665u);
    code = 0xF041;
    EXPECT_FALSE(MapEudcChar(&code, &face));
    EXPECT_EQ(code, 0xF041u);
}

// One statement fault each; every one ends the load with bad data.
TEST_F(EudcDatabaseTest, RefusedStatements) {
    const std::string font = "ExternalSingleByteFont 0 \"" + kMd5A + "\" {\n";
    const std::string dfont = "ExternalDoubleByteFont 0 \"" + kMd5A + "\" {\n";
    const char* cases[] = {
        "ExternalSingleByteFont 256 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" { }",
        "ExternalDoubleByteFont 0 \"abc\" { }",
        "ExternalSingleByteFont 0 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaz\" { }",
        "ExternalSingleByteFont 1 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" { }\n"
        "ExternalSingleByteFont 1 \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" { }",
    };
    for (const char* c : cases) EXPECT_EQ(LoadText(c), kHrBadData) << c;
    // The fifth block uses one placeholder in two different fonts, so placeholders must be unique
    // across the whole definition and not just within a font.
    const std::string blocks[] = {
        font + "char \"\" 0xF040 1 ; }",
        font + "char \"\xF0\x40\" 0x10000 1 ; }",
        font + "char \"\xF0\x40\" 0xF040 256 ; }",
        dfont + "char \"\xF0\x40\" 0x10000 0 ; }",
        font + "char \"\xF0\x40\" 0xF040 1 ; }\n" + dfont + "char \"\xF0\x40\" 5 0 ; }",
        font + "char \"" + std::string(65, 'x') + "\" 0xF040 1 ; }",
    };
    for (const std::string& b : blocks) EXPECT_EQ(LoadText(b), kHrBadData) << b;
    // The double-byte statement needs its third number.
    EXPECT_NE(LoadText(dfont + "char \"\xF0\x40\" 5 ; }"), S_OK);
}

TEST_F(EudcDatabaseTest, FileChoice) {
    // This must come before the first WriteFile, while the folder holds neither form.
    EXPECT_EQ(LoadEudcDefinition(g_DataFolder), kHrFileNotFound);
    EXPECT_EQ(LoadEudcDefinition(nullptr), E_INVALIDARG);
    // With both forms present the text form is read (the binary one here is not even valid).
    WriteFile("eudd.bin", "not a binary definition");
    EXPECT_NE(LoadEudcDefinition(g_DataFolder), S_OK);
    ASSERT_EQ(LoadText("ExternalSingleByteFont 3 \"" + kMd5A + "\" { }"), S_OK);
    EXPECT_NE(g_EudcDatabase.FindFont(kEudcSingleByte, 3), nullptr);
}

TEST(UserDefinedArea, Edges) {
    struct Case {
        std::uint32_t code;
        bool inside;
    } cases[] = {{0xF040, true}, {0xF8FC, true}, {0xF47E, true}, {0xF480, true}, {0xF07F, false},
                 {0xEFFC, false}, {0xF940, false}, {0xF03F, false}, {0xF0FD, false}, {0x1F040, false}};
    // Lead bytes run from F0 to F8 and trail bytes from 40 to FC without 7F. 0x1F040 would pass if
    // just its low 16 bits were looked at.
    for (const Case& c : cases) EXPECT_EQ(IsUserDefinedCharCode(c.code), c.inside) << std::hex << c.code;
}

}  // namespace
