/*
 * Saves a live manager holding one object and one colour filter module to a file, then runs the
 * tool as a separate process and looks for the expected phrases in its listing. The fixture
 * supplies the manager and a temporary folder named after the process id. A second file of four
 * bytes checks that input the tool cannot read ends with exit code 1.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Common/AdvObject/Module/ModuleTypes.h"
#include "Platform/win32/PathMap.h"
#include "tests/Common/AdvObject/AdvObjectFixture.h"

namespace fs = std::filesystem;
using namespace AdvObject;

namespace {

// The shell sends both output streams to the quoted path, so error messages land in the returned
// text as well. The exit code comes back through the pointer.
std::string RunTool(const std::string& args, const fs::path& out, int* code) {
    const std::string command = std::string("\"") + TQTOOL_PATH + "\" " + args + " > \"" + out.string() + "\" 2>&1";
    *code = WEXITSTATUS(std::system(command.c_str()));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AdvmCommand : public advtest::LiveManager {
protected:
    void TearDown() override {
        // With an error_code, remove_all reports failure without throwing, so the base TearDown
        // below still runs.
        std::error_code ec;
        fs::remove_all(root_, ec);
        advtest::LiveManager::TearDown();
    }
    fs::path root_ = fs::temp_directory_path() / ("advm-tool-" + std::to_string(getpid()));
};

}  // namespace

TEST_F(AdvmCommand, ListsTheObjectsAndModulesOfAChunk) {
    fs::create_directories(root_);
    CObject* bg = manager_.CreateObject(1, 5, 0x10, "bg-1");
    bg->SetPositionXY(12, -3);
    bg->SetImage(10000007, false);
    CModule* color = manager_.CreateModule(kModuleFilterColor);
    // Byte 0 is listed as Opacity=255, and bytes 4 to 6 (0x10, 0x20, 0x30) as R=16, G=32, B=48.
    const BYTE params[8] = {255, 0, 0, 0, 0x10, 0x20, 0x30, 0};
    color->SetParams(params, 8);
    ASSERT_TRUE(bg->AddModule(3, color));
    const std::string path = tqwin::ToWindowsPath((root_ / "slot.bin").string());
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(manager_.SaveChunk(out), S_OK);
    // The file was opened with share mode 0, so the handle is closed before the tool opens it.
    CloseHandle(out);

    int code = -1;
    const std::string text = RunTool("advm list \"" + (root_ / "slot.bin").string() + "\"", root_ / "out.txt", &code);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("0 preset sets, 1 objects"), std::string::npos) << text;
    EXPECT_NE(text.find("object 1 \"bg-1\" image 10000007 at (12, -3)"), std::string::npos) << text;
    EXPECT_NE(text.find("band 0x10 order 0x000005"), std::string::npos) << text;
    EXPECT_NE(text.find("module 3 Filter-Color (102): Opacity=255, Blend="), std::string::npos) << text;
    EXPECT_NE(text.find("R=16, G=32, B=48"), std::string::npos) << text;

    std::ofstream(root_ / "bad.bin") << "AdvM";
    const std::string bad = RunTool("advm list \"" + (root_ / "bad.bin").string() + "\"", root_ / "out2.txt", &code);
    EXPECT_EQ(code, 1) << bad;
}
