/*
 * Checks how content is looked up by name or number, first as a loose file and then inside an
 * archive. The fixture builds a data folder holding a two-entry archive and points the global
 * g_DataFolder at it, which the lookups depend on. Tests then place loose files in a folder named
 * like the archive without its extension. The flag tells which source answered, 0 for a loose file
 * and 1 for the archive, and ReadAll confirms it by the text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "TestFolder.h"
#include "tools/qarc/QarcWriter.h"

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Failures come back as marker texts, so a comparison in a test fails with a readable reason.
// Empty content returns an empty string without calling Read.
std::string ReadAll(CArchiveReader& reader) {
    DWORD size = 0;
    if (FAILED(reader.GetSize32(&size))) return "<no size>";
    std::string s(size, '\0');
    if (size && FAILED(reader.Read(s.data(), size))) return "<read failed>";
    return s;
}

class ArchiveContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string data = root_.Win("HD\\");
        std::filesystem::create_directories(root_.Host() / "HD");
        // Strictly less leaves room for the terminating zero that strcpy writes. The assertion
        // ends SetUp before the copy could overrun the buffer.
        ASSERT_LT(data.size(), sizeof g_DataFolder);
        std::strcpy(g_DataFolder, data.c_str());
        CQarcWriter w;
        // The order of adding sets the numbers used for opening by index: "x.cd3" is 0 and
        // "Sub\Y.cd3" is 1.
        w.Add("x.cd3", Text("archived x"));
        w.Add("Sub\\Y.cd3", Text("archived y"));
        root_.WriteFile("HD/CDFiles.arc", w.BuildSingle());
    }
    // The global outlives each test's folder, so it is emptied to keep later tests from using a
    // removed path.
    void TearDown() override { g_DataFolder[0] = '\0'; }
    CTestFolder root_;
};

TEST_F(ArchiveContentTest, LooseFileWinsOverTheArchive) {
    CArchiveReader reader;
    int flag = -1;
    root_.WriteFile("HD/CDFiles/x.cd3", Text("loose x"));
    ASSERT_EQ(OpenArchiveContent(&reader, "CDFiles.arc", "x.cd3", &flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(ReadAll(reader), "loose x");
    // The archive is not needed for a loose file.
    std::filesystem::rename(root_.Host() / "HD/CDFiles.arc", root_.Host() / "HD/away.arc");
    // The same reader is opened again without being closed first, so opening has to replace what
    // it held before.
    ASSERT_EQ(OpenArchiveContent(&reader, "CDFiles.arc", "x.cd3", &flag), S_OK);
    EXPECT_EQ(flag, 0);
    std::filesystem::rename(root_.Host() / "HD/away.arc", root_.Host() / "HD/CDFiles.arc");
    std::filesystem::remove(root_.Host() / "HD/CDFiles/x.cd3");
    ASSERT_EQ(OpenArchiveContent(&reader, "CDFiles.arc", "x.cd3", &flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ReadAll(reader), "archived x");
}

TEST_F(ArchiveContentTest, NamesMatchWithoutCaseInArchiveAndFolder) {
    CArchiveReader reader;
    int flag = -1;
    ASSERT_EQ(OpenArchiveContent(&reader, "CDFiles.arc", "SUB\\y.CD3", &flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ReadAll(reader), "archived y");
    // The folder is made as "cdfiles/sub" but asked for as "CDFiles" and "Sub". On a host whose
    // file names are case-sensitive, the lookup itself must bridge the difference.
    root_.WriteFile("HD/cdfiles/sub/Y.cd3", Text("loose y"));
    ASSERT_EQ(OpenArchiveContent(&reader, "CDFiles.arc", "Sub\\y.cd3", &flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(ReadAll(reader), "loose y");
}

TEST_F(ArchiveContentTest, AFolderNamedLikeTheContentIsNoLooseFile) {
    // A folder now sits exactly where the loose file would be, so testing that the path exists is
    // not enough; it has to be a file.
    std::filesystem::create_directories(root_.Host() / "HD/CDFiles/x.cd3");
    CArchiveReader reader;
    int flag = -1;
    ASSERT_EQ(OpenArchiveContent(&reader, "CDFiles.arc", "x.cd3", &flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ContentExists("CDFiles.arc", "x.cd3", &flag), S_OK);
    EXPECT_EQ(flag, 1);
}

TEST_F(ArchiveContentTest, ContentExists) {
    int flag = -1;
    root_.WriteFile("HD/CDFiles/only-loose.cd3", Text("l"));
    struct {
        const char* archive;
        const char* content;
        DWORD hr;
        int flag;
    } cases[] = {
        {"CDFiles.arc", "only-loose.cd3", 0, 0},
        {"CDFiles.arc", "X.CD3", 0, 1},
        {"CDFiles.arc", "none.cd3", 0x80070490u, 1},
        {"Missing.arc", "none.cd3", 0x80070490u, 1},
    };
    for (const auto& c : cases) {
        // Reset before each case so that a value left from the previous one cannot pass. The flag
        // is written even when nothing is found, and is then 1.
        flag = -1;
        EXPECT_EQ(static_cast<DWORD>(ContentExists(c.archive, c.content, &flag)), c.hr) << c.content;
        EXPECT_EQ(flag, c.flag) << c.content;
    }
    root_.WriteFile("HD/broken.arc", Text("not an archive"));
    // A file that is present but is no archive gives a different code from a missing archive,
    // which counts as content not found.
    EXPECT_EQ(static_cast<DWORD>(ContentExists("broken.arc", "a", &flag)), 0x8007049Cu);
}

TEST_F(ArchiveContentTest, ByNumberUsesTheArchiveNameForTheLooseFile) {
    CArchiveReader reader;
    int flag = -1;
    ASSERT_EQ(OpenArchiveContentByIndex(&reader, "CDFiles.arc", 1, &flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ReadAll(reader), "archived y");
    // Opening by number first takes the stored name, here "Sub\Y.cd3", and then prefers a loose
    // file of that name.
    root_.WriteFile("HD/CDFiles/Sub/Y.cd3", Text("loose y"));
    ASSERT_EQ(OpenArchiveContentByIndex(&reader, "CDFiles.arc", 1, &flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(ReadAll(reader), "loose y");
    // With two entries the valid numbers are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(OpenArchiveContentByIndex(&reader, "CDFiles.arc", 2, &flag), E_FAIL);
}

TEST_F(ArchiveContentTest, ContentNamesCannotLeaveTheDataFolder) {
    // Real files lie where some of the names would lead: from HD/CDFiles, "..\..\secret.txt"
    // reaches this one and "..\secret.txt" the next. The refusals therefore cannot come from a
    // file merely being absent.
    root_.WriteFile("secret.txt", Text("outside"));
    root_.WriteFile("HD/secret.txt", Text("outside the archive folder"));
    CArchiveReader reader;
    for (const char* name : {"..\\..\\secret.txt", "..\\secret.txt", "a\\..\\..\\secret.txt", "../secret.txt",
                             "\\secret.txt", "C:\\secret.txt"}) {
        EXPECT_EQ(OpenArchiveContent(&reader, "CDFiles.arc", name, nullptr), E_INVALIDARG) << name;
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(ContentExists("CDFiles.arc", name, nullptr), E_INVALIDARG) << name;
    }
    // Names stored in an archive are data too.
    CQarcWriter w;
    w.Add("..\\secret.txt", Text("stored"));
    root_.WriteFile("HD/evil.arc", w.BuildSingle());
    EXPECT_EQ(OpenArchiveContentByIndex(&reader, "evil.arc", 0, nullptr), E_INVALIDARG);
}

TEST_F(ArchiveContentTest, LooseFilesOf256MBOrMoreAreRefused) {
    root_.WriteFile("HD/CDFiles/big.cd3", {});
    // Resizing sets the length without writing the data. 0x10000000 is 268,435,456 bytes, the
    // first refused size, and one byte less is accepted below.
    std::filesystem::resize_file(root_.Host() / "HD/CDFiles/big.cd3", 0x10000000);
    CArchiveReader reader;
    EXPECT_EQ(static_cast<DWORD>(OpenArchiveContent(&reader, "CDFiles.arc", "big.cd3", nullptr)), 0x8007049Cu);
    std::filesystem::resize_file(root_.Host() / "HD/CDFiles/big.cd3", 0x0FFFFFFF);
    EXPECT_EQ(OpenArchiveContent(&reader, "CDFiles.arc", "big.cd3", nullptr), S_OK);
}

TEST_F(ArchiveContentTest, LoosePathsAndMissingContents) {
    char out[2 * MAX_PATH];
    ASSERT_EQ(MakeLooseContentPath(out, sizeof out, "C:\\Game\\HD\\", "CDFiles.arc", "a.cd3"), S_OK);
    EXPECT_STREQ(out, "C:\\Game\\HD\\CDFiles\\a.cd3");
    // "CDFiles.arc" loses its extension to become the folder, while a name without one is used
    // whole, subfolders included.
    ASSERT_EQ(MakeLooseContentPath(out, sizeof out, "C:\\Game\\HD\\", "se\\voice", "a.ogg"), S_OK);
    EXPECT_STREQ(out, "C:\\Game\\HD\\se\\voice\\a.ogg");
    EXPECT_EQ(MakeLooseContentPath(nullptr, 0, "C:\\", "a.arc", "b"), E_INVALIDARG);
    CArchiveReader reader;
    // Opening tells absent content from an absent archive by its code, whereas the existence check
    // below reports the missing archive as not found.
    EXPECT_EQ(static_cast<DWORD>(OpenArchiveContent(&reader, "CDFiles.arc", "none.cd3", nullptr)), 0x8007049Cu);
    EXPECT_EQ(static_cast<DWORD>(OpenArchiveContent(&reader, "Missing.arc", "x.cd3", nullptr)), 0x80070002u);
    EXPECT_EQ(ArchiveContentExists(g_DataFolder, "Missing.arc", "x"), static_cast<HRESULT>(0x80070490u));
}

}  // namespace
