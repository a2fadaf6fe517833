/*
 * Checks that private font files register as GDI faces only when they match the digests of a
 * definition loaded beforehand. The fixture renames DejaVu Sans in memory to two faces, and
 * Prepare writes both files and eudd.def into the data folder and loads the definition.
 * RegisterFonts comes after that, since without a loaded definition it reports kHrMissing. The
 * registered faces and the definition are shared by the whole process, so TearDown clears both
 * between tests.
 */
#include "Common/TextControl/FontTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/compiler/EudcDatabase.h"
#include "tools/boottables/ScopedDataFolder.h"
#include "tools/eudd/EuddWriter.h"

namespace {

// Private fonts are free fonts of the system renamed to the faces the table asks for.
std::vector<std::uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FontTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitLog(); }
    void SetUp() override {
        const std::vector<std::uint8_t> source = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        ASSERT_FALSE(source.empty()) << "fonts-dejavu-core is needed";
        single = tq::eudd::RenameFontFamily(source, "q-glyph [qomb-a68s]");
        // The writer takes UTF-8; narrow literals here are CP932.
        dbl = tq::eudd::RenameFontFamily(source, reinterpret_cast<const char*>(u8"そるばね文字"));
    }
    // Runs even when a test stops early at an ASSERT, so faces registered halfway do not reach the
    // next test.
    void TearDown() override {
        UnregisterFonts();
        ClearEudcDefinition();
    }
    void Write(const char* name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(data.Path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Writes both fonts and a definition that declares the given digests.
    void Prepare(const std::vector<std::uint8_t>& file1, const std::vector<std::uint8_t>& file2) {
        Write("eudc1.bin", file1);
        Write("eudc2.bin", file2);
        // The digests are taken from the unaltered fonts of the fixture, not from the arguments. A
        // test that passes changed bytes therefore gets a file that disagrees with its
        // declaration.
        const std::string def = tq::eudd::BuildEuddText(
            {{false, 0, tq::eudd::Md5Hex(single)}, {true, 0, tq::eudd::Md5Hex(dbl)}}, {});
        Write("eudd.def", std::vector<std::uint8_t>(def.begin(), def.end()));
        ASSERT_EQ(LoadEudcDefinition(g_DataFolder), S_OK);
    }

    // Lives from before SetUp until after TearDown, so the folder's scope spans both the writing
    // of the fonts and UnregisterFonts.
    tq::boot::ScopedDataFolder data;
    std::vector<std::uint8_t> single, dbl;
};

TEST_F(FontTableTest, PrivateFontsRegisterUnderTheirFaceNames) {
    Prepare(single, dbl);
    ASSERT_EQ(RegisterFonts(g_DataFolder), S_OK);
    for (std::uint32_t id : {0u, 1u, 2u, 3u, 0x1000000u, 0x2000000u}) EXPECT_NE(FindFontFace(id), nullptr) << id;
    EXPECT_STREQ(FindFontFace(0x2000000)->faceName, "そるばね文字");

    HFONT font = CreateFontForFace(0x1000000, 24, false, 400);
    ASSERT_NE(font, nullptr);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    char face[32] = {};
    // GDI quietly substitutes another face for a name it does not have, so a non-null HFONT proves
    // little. Asking for the name of the selected face shows that the private font was really
    // used.
    GetTextFaceA(dc, sizeof face, face);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    EXPECT_STREQ(face, "q-glyph [qomb-a68s]");

    // Registering again leaves one registration: unregistering once removes the face.
    ASSERT_EQ(RegisterFonts(g_DataFolder), S_OK);
    UnregisterFonts();
    EXPECT_EQ(FindFontFace(0x1000000), nullptr);
    // Removal fails once no registration of the file is left. Had the second RegisterFonts added a
    // count of its own, this call would still succeed.
    EXPECT_FALSE(RemoveFontResourceA((std::string(g_DataFolder) + "eudc1.bin").c_str()));
}

TEST_F(FontTableTest, FontsThatDoNotMatchTheirDigestStopRegistration) {
    std::vector<std::uint8_t> altered = dbl;
    // One flipped bit in the middle changes the MD5 but keeps the file size, so only the digest
    // can tell the two apart.
    altered[altered.size() / 2] ^= 1;
    Prepare(single, altered);
    EXPECT_EQ(RegisterFonts(g_DataFolder), kHrBadData);
    EXPECT_EQ(FindFontFace(0x2000000), nullptr);
    BYTE zero[16] = {};
    EXPECT_EQ(VerifyFontFileMd5((std::string(g_DataFolder) + "missing.bin").c_str(), zero) < 0, true);
    EXPECT_EQ(VerifyFontFileMd5(nullptr, zero), E_INVALIDARG);
}

TEST_F(FontTableTest, UndeclaredFontOrUnknownFace) {
    ClearEudcDefinition();
    EXPECT_EQ(RegisterFonts(g_DataFolder), kHrMissing);
    // An id without a face gives no font at all, instead of a fallback face.
    EXPECT_EQ(CreateFontForFace(4, 24, false, 0), nullptr);
}

}  // namespace
