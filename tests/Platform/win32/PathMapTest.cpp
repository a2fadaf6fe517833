/*
 * Maps Win32-style paths in CP932 to the names that exist on a case-sensitive host file system,
 * and back. The fixture builds a small tree, then the tests resolve names with tqwin::ToHostPath
 * and compare them with the host spelling. Win and Host give the same relative name in program
 * form and in host form. One test also changes the tree while it runs, directly and through Win32
 * calls, so its steps build on each other and must keep their order.
 */
#include "tests/Platform/win32/FileTestSupport.h"

#include <vector>

namespace {

using tqtest::U8;

// The two files in "twice" differ only in case, so the host file system must tell them apart for
// the tie rules to be testable.
class PathMapTest : public tqtest::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        MakeFile("Data/Scene/a.txt");
        MakeFile(U8(u8"Data/ソ/表.txt"));
        MakeFile("twice/Readme.txt");
        MakeFile("twice/README.txt");
        MakeFolder("Mixed/SubDir");
    }
};

TEST_F(PathMapTest, MapsProgramPathsToHostPaths) {
    struct Row {
        std::string win;   // below the folder, CP932
        std::string host;  // below the folder, UTF-8
    };
    // Where no spelling fits exactly, the candidates compare as bytes: for "readme.txt",
    // README.txt beats Readme.txt because 'E' (0x45) sorts before 'e' (0x65).
    const std::vector<Row> rows = {
        {"Data\\Scene\\a.txt", "Data/Scene/a.txt"},
        {"Data/Scene/a.txt", "Data/Scene/a.txt"},
        {"Data\\Scene/a.txt", "Data/Scene/a.txt"},
        {"data\\SCENE\\A.TXT", "Data/Scene/a.txt"},            // folders and file matched by case
        {"Data\\ソ\\表.txt", U8(u8"Data/ソ/表.txt")},          // trail bytes 0x5C are no separators
        {"DATA\\ソ\\表.TXT", U8(u8"Data/ソ/表.txt")},
        {"Data\\Scene\\..\\ソ\\.\\表.txt", U8(u8"Data/ソ/表.txt")},
        {"Data\\\\Scene\\\\a.txt", "Data/Scene/a.txt"},
        {"twice\\Readme.txt", "twice/Readme.txt"},             // the exact spelling wins
        {"twice\\README.txt", "twice/README.txt"},
        {"twice\\readme.txt", "twice/README.txt"},             // else the first in byte order
        {"TWICE\\ReadMe.TXT", "twice/README.txt"},
        {"mixed\\subdir\\", "Mixed/SubDir/"},
        {"data\\new.TXT", "Data/new.TXT"},                     // a missing name is kept as spelt
        {"Data\\Missing\\scene\\a.txt", "Data/Missing/scene/a.txt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.host);
        EXPECT_EQ(tqwin::ToHostPath(Win(r.win)), Host(r.host));
        // Passing true must not change the result for these rows, including the names that do not
        // exist.
        EXPECT_EQ(tqwin::ToHostPath(Win(r.win), true), Host(r.host));
    }
}

TEST_F(PathMapTest, DrivesRootsAndRelativePaths) {
    // The drive letter drops out, so C: and d: lead into the same host tree.
    EXPECT_EQ(tqwin::ToHostPath("C:" + Win("data\\scene\\a.txt")), Host("Data/Scene/a.txt"));
    EXPECT_EQ(tqwin::ToHostPath("d:" + Win("Data")), Host("Data"));
    EXPECT_EQ(tqwin::ToHostPath("C:\\"), "/");
    EXPECT_EQ(tqwin::ToHostPath("\\..\\..\\tmp"), "/tmp");  // ".." stops at the root
    EXPECT_EQ(tqwin::ToHostPath(""), "");
    EnterFolder();
    // A relative path gives the same host path as its full form above.
    EXPECT_EQ(tqwin::ToHostPath("data\\scene\\a.txt"), Host("Data/Scene/a.txt"));
    EXPECT_EQ(tqwin::ToHostPath(".\\twice\\..\\DATA"), Host("Data"));
}

TEST_F(PathMapTest, NamesBelowAParentOfTheCurrentFolderAreMatchedByCase) {
    EnterFolder();
    ASSERT_EQ(::chdir(Host("Mixed/SubDir").c_str()), 0);
    EXPECT_EQ(tqwin::ToHostPath("..\\..\\data\\scene\\A.TXT"), Host("Data/Scene/a.txt"));
    EXPECT_EQ(tqwin::ToHostPath("..\\..\\MIXED\\subdir"), Host("Mixed/SubDir"));
    // From Mixed/SubDir this goes up to Mixed, down into SubDir, up twice to the test folder and
    // then into "twice", where README.txt wins the byte order.
    EXPECT_EQ(tqwin::ToHostPath("..\\SUBDIR\\..\\..\\Twice\\readme.TXT"), Host("twice/README.txt"));
}

TEST_F(PathMapTest, ProgramFormOfHostPaths) {
    // The program form gets no drive letter, and mapping it back must return the very same host
    // path.
    EXPECT_EQ(tqwin::ToWindowsPath(U8(u8"/tmp/ソ/表.txt")), "\\tmp\\ソ\\表.txt");
    EXPECT_EQ(tqwin::ToWindowsPath("/"), "\\");
    EXPECT_EQ(tqwin::ToHostPath(tqwin::ToWindowsPath(Host(U8(u8"Data/ソ/表.txt")))), Host(U8(u8"Data/ソ/表.txt")));
}

TEST_F(PathMapTest, FolderIndexFollowsChanges) {
    // Warm the index of "twice", then change the folder behind its back and through the layer.
    ASSERT_EQ(tqwin::ToHostPath(Win("twice\\readme.txt")), Host("twice/README.txt"));
    // Written without the Win32 layer, so the lookup has to notice by itself that the folder
    // changed.
    MakeFile("twice/Late.txt");
    EXPECT_EQ(tqwin::ToHostPath(Win("twice\\late.TXT")), Host("twice/Late.txt"));

    // With README.txt gone the other spelling answers; once it is made again it takes the name
    // back.
    std::filesystem::remove(Host("twice/README.txt"));
    EXPECT_EQ(tqwin::ToHostPath(Win("twice\\readme.txt")), Host("twice/Readme.txt"));
    MakeFile("twice/README.txt");
    EXPECT_EQ(tqwin::ToHostPath(Win("twice\\readme.txt")), Host("twice/README.txt"));

    ASSERT_TRUE(DeleteFileA(Win("twice\\README.txt").c_str()));
    EXPECT_EQ(tqwin::ToHostPath(Win("twice\\readme.txt")), Host("twice/Readme.txt"));

    tqtest::ScopedHandle h(CreateFileA(Win("twice\\NEW.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(tqwin::ToHostPath(Win("twice\\new.DAT")), Host("twice/NEW.dat"));

    // The source is spelt in another case than Late.txt on disk, so the move has to resolve it
    // first.
    ASSERT_TRUE(MoveFileExA(Win("twice\\late.txt").c_str(), Win("twice\\Moved.txt").c_str(), 0));
    EXPECT_EQ(tqwin::ToHostPath(Win("twice\\late.txt")), Host("twice/late.txt"));  // gone: kept as spelt
    EXPECT_EQ(tqwin::ToHostPath(Win("twice\\MOVED.TXT")), Host("twice/Moved.txt"));

    ASSERT_TRUE(CreateDirectoryA(Win("twice\\Sub").c_str(), nullptr));
    EXPECT_EQ(tqwin::ToHostPath(Win("TWICE\\SUB\\x")), Host("twice/Sub/x"));
}

TEST_F(PathMapTest, CallsOpenFilesByAnyCase) {
    MakeFile(U8(u8"Data/ソ/表.txt"), "content");
    tqtest::ScopedHandle h(CreateFileA(Win("DATA\\ソ\\表.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h.valid());
    char buf[16];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(h.get(), buf, sizeof buf, &got, nullptr));
    // ReadFile adds no terminator, so the string is built from the byte count.
    EXPECT_EQ(std::string(buf, got), "content");
    EXPECT_EQ(GetFileAttributesA(Win("mixed\\SUBDIR").c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
