/*
 * Drives the built tqtool through a shell, as a user would, and checks its qarc commands by exit
 * code, printed text and files on disk. Put fills the input folder, Run starts the tool and Slurp
 * reads back what it left. Every Run overwrites the same output files, so a test has to read one
 * run's output before starting the next. The tests expect 0 for success, 1 for an operation that
 * failed and 2 for wrong usage.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

#include "tools/qarc/QarcWriter.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a new fixture and with it an empty folder; the process id in its name keeps test
// programs running at once apart.
class QarcCommandTest : public ::testing::Test {
protected:
    QarcCommandTest() {
        root_ = fs::temp_directory_path() / ("tq-qarc-cli-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        // Put does not create folders, so "sub" has to exist before a file goes into it.
        fs::create_directories(root_ / "in" / "sub");
    }
    ~QarcCommandTest() override { fs::remove_all(root_); }

    void Put(const fs::path& rel, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the tool starts.
        std::ofstream(root_ / "in" / rel, std::ios::binary) << bytes;
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs tqtool with the arguments through the shell; its standard output lands in out.txt.
    int Run(const std::string& args) {
        // The shell line ends with echo, so std::system reports echo's status; the tool's own exit
        // code goes through rc.txt.
        std::string command = std::string("\"") + TQTOOL_PATH + "\" " + args + " > " + Q(root_ / "out.txt") +
                              " 2> " + Q(root_ / "err.txt") + "; echo $? > " + Q(root_ / "rc.txt");
        if (std::system(command.c_str()) == -1) return -1;
        return std::stoi(Slurp(root_ / "rc.txt"));
    }
    static std::string Q(const fs::path& p) { return "\"" + p.string() + "\""; }

    fs::path root_;
};

TEST_F(QarcCommandTest, PackListExtractRoundTrip) {
    Put("b.txt", "second by name");
    // The length is given because the text starts with a zero byte: 3 control bytes and "binary"
    // make the 9 that the list shows.
    Put("A.cd3", std::string("\0\1\2binary", 9));
    const fs::path japanese(u8"sub/ソース.txt");  // host names are UTF-8
    Put(japanese, "double-byte name");
    ASSERT_EQ(Run("qarc pack " + Q(root_ / "in") + " " + Q(root_ / "t.arc")), 0) << Slurp(root_ / "err.txt");
    ASSERT_EQ(Run("qarc list " + Q(root_ / "t.arc")), 0);
    const std::string list = Slurp(root_ / "out.txt");
    // Index, size, name: A.cd3 comes first although b.txt was written first, so the order is by
    // name.
    EXPECT_NE(list.find("    0          9 A.cd3\n"), std::string::npos) << list;
    EXPECT_NE(list.find("    1         14 b.txt\n"), std::string::npos) << list;
    EXPECT_NE(list.find(reinterpret_cast<const char*>(u8"    2         16 sub\\ソース.txt\n")), std::string::npos)
        << list;
    ASSERT_EQ(Run("qarc extract " + Q(root_ / "t.arc") + " " + Q(root_ / "x")), 0);
    // None of the inputs is empty, so a file that was not extracted, which Slurp reads as "",
    // fails here.
    for (const fs::path& rel : {fs::path("A.cd3"), fs::path("b.txt"), japanese})
        EXPECT_EQ(Slurp(root_ / "x" / rel), Slurp(root_ / "in" / rel)) << rel;
}

// Names the program refuses to open are refused by extract too: nothing is written for them.
TEST_F(QarcCommandTest, ExtractRefusesNamesThatLeaveTheFolder) {
    for (const char* name : {"C:\\evil.txt", "C:evil.txt", "..\\up.txt", "sub\\..\\..\\up.txt", "\\root.txt",
                             "sub\\file.txt:stream"}) {
        // The writer is called directly to store the name as given, and a new one each round keeps
        // the archive to that one name.
        CQarcWriter w;
        ASSERT_TRUE(w.Add(name, {'x'}));
        ASSERT_TRUE(WriteHostFile((root_ / "bad.arc").string(), w.BuildSingle()));
        fs::remove_all(root_ / "x");
        fs::create_directories(root_ / "x");
        EXPECT_EQ(Run("qarc extract " + Q(root_ / "bad.arc") + " " + Q(root_ / "x")), 1) << name;
        EXPECT_TRUE(fs::is_empty(root_ / "x")) << name;
        // Both names with ".." would land here, one level above the target folder.
        EXPECT_FALSE(fs::exists(root_ / "up.txt")) << name;
    }
}

TEST_F(QarcCommandTest, BadUseAndBadInputFail) {
    EXPECT_EQ(Run(""), 2);
    EXPECT_EQ(Run("nosuchformat list x"), 2);
    EXPECT_EQ(Run("qarc"), 2);
    EXPECT_EQ(Run("qarc pack " + Q(root_ / "missing") + " " + Q(root_ / "t.arc")), 1);
    // The input folder holds only the empty "sub".
    EXPECT_EQ(Run("qarc pack " + Q(root_ / "in") + " " + Q(root_ / "t.arc")), 1);  // nothing to pack
    std::ofstream(root_ / "junk.arc") << "not an archive";
    EXPECT_EQ(Run("qarc list " + Q(root_ / "junk.arc")), 1);
}

}  // namespace
