// The program in this process on a copy of the sample data folder next to the test binary: it
// reaches its loop and quits cleanly; a damaged start-up table stops the start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Common/BackLogControl/BackLogLayout.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/TextControl/FontTable.h"
#include "Common/main/AppMain.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/LogFormat.h"
#include "Platform/win32/WinMessage.h"
#include "tests/Common/main/LogTexts.h"

namespace fs = std::filesystem;

namespace {


bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The started program's loop for 30 frames, then its quit command; the loop's exit code, after
// the program has terminated.
int RunThirtyFramesAndQuit() {
    std::thread quitter([] {
        for (int i = 0; i < 1500 && GetFrameCount() < 30; ++i) Sleep(10);
        PostMessageA(g_MainWindow, WM_COMMAND, kCmdQuit, 0);
    });
    const int exitCode = RunMessageLoop();
    quitter.join();
    Terminate();
    return exitCode;
}

class SampleRun : public ::testing::Test {
protected:
    void SetUp() override {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        ASSERT_NE(xdg, nullptr) << "run through ctest";
        home = xdg;
        fs::remove_all(home);
        hd = fs::current_path() / "HD";
        fs::remove_all(hd);
        fs::copy(TQ_SAMPLE_HD, hd, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(hd); }
    fs::path Save() const { return home / "Qomb" / "tq5830" / "Savedata"; }

    fs::path home, hd;
};

TEST_F(SampleRun, StartsAndQuitsOnTheSampleData) {
    ASSERT_TRUE(PreInitialize(GetModuleHandleA(nullptr), "", 10));
    ASSERT_NE(g_MainWindow, nullptr);
    SendMessageA(g_MainWindow, WM_SETFOCUS, 0, 0);
    const int exitCode = RunThirtyFramesAndQuit();
    EXPECT_EQ(exitCode, 0);
    EXPECT_GE(GetFrameCount(), 30u);
    EXPECT_TRUE(fs::exists(Save() / "tq5830-Sys.bin"));
    EXPECT_TRUE(fs::exists(Save() / "tq5830-0000.bin"));
    const auto log = LogTexts(Save() / "tq5830.log");
    for (const char* line : {"app initialization start.", "window was created.\n", "main massage loop - enter",
                             "main massage loop - leave"})
        EXPECT_TRUE(Has(log, line)) << line;
    EXPECT_FALSE(Has(log, "error : param=")) << "every boot loader succeeds";
    EXPECT_FALSE(Has(log, "ExitErrorReprot entry"));
}

TEST_F(SampleRun, ADamagedTableStopsTheStart) {
    // The tray layout cut short: slot 3 fails, the loaders after it never run.
    const fs::path tray = hd / "tq5810" / "TrayWnd.rcinfo.cd3";
    fs::resize_file(tray, fs::file_size(tray) - 40);
    EXPECT_FALSE(PreInitialize(GetModuleHandleA(nullptr), "", 10));
    Terminate();
    EXPECT_EQ(g_MainWindow, nullptr);
    const auto log = LogTexts(Save() / "tq5830.log");
    EXPECT_TRUE(Has(log, "error : param=0x00000003, (0n3)"));
    EXPECT_TRUE(Has(log, "file=\"TrayWnd.rcinfo.cd3\" archive=\"tq5810.bin\""));  // the damaged file is named
    EXPECT_TRUE(Has(log, "ExitErrorReprot entry : error=1"));
    EXPECT_FALSE(Has(log, "app initialization start."));
    EXPECT_TRUE(GetBackLogSection(101).empty()) << "slot 5 did not run";
}

// A save location that cannot be made, or a save folder that takes no file (here the probe's name is
// taken by a folder, as a read-only or full folder refuses it), stops the start with one box that
// says why, and not a generic report after it. One start per process (the single-instance lock).
void ExpectOneBoxThatSays(const char* text) {
    tqwin::TakeShownMessageBoxes();
    EXPECT_FALSE(PreInitialize(GetModuleHandleA(nullptr), "", 10));
    Terminate();
    const auto boxes = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(text), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("Savedata"), std::string::npos) << "the box names the folder";
}

TEST_F(SampleRun, ASaveLocationThatCannotBeMadeIsToldOnce) {
    fs::create_directories(Save().parent_path());
    std::ofstream(Save()) << "x";
    ExpectOneBoxThatSays("フォルダと同じ名前のファイルがあります。");
}

TEST_F(SampleRun, ASaveFolderThatTakesNoFileIsToldOnce) {
    fs::create_directories(Save() / "tq5830-probe.tmp");
    ExpectOneBoxThatSays("セーブフォルダに書き込めません。");
}

// With fontconfig pointed at a configuration without fonts (FONTCONFIG_FILE, set by ctest), the
// system faces are answered by the fonts the data folder carries: the start asks nothing about the
// font table, every face is there, text is set in them and the game runs as before.
TEST_F(SampleRun, WithoutSystemFontsTheDataFolderFontsServe) {
    ASSERT_NE(std::getenv("FONTCONFIG_FILE"), nullptr) << "run through ctest";
    tqwin::TakeShownMessageBoxes();
    ASSERT_TRUE(PreInitialize(GetModuleHandleA(nullptr), "", 10));
    EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty()) << "no box about the font table";
    for (std::uint32_t id : {0u, 1u, 2u, 3u, 0x01000000u, 0x02000000u}) {
        SCOPED_TRACE(id);
        ASSERT_NE(FindFontFace(id), nullptr);
        HFONT font = CreateFontForFace(id, 24, false, FW_NORMAL);
        ASSERT_NE(font, nullptr);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        char face[32] = {};
        GetTextFaceA(dc, sizeof face, face);
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(dc, "Ab", 2, &size));
        EXPECT_GT(size.cx, 0);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        const std::string answer = face;
        EXPECT_TRUE(answer == "q-glyph [qomb-a68s]" || answer == "そるばね文字") << answer;
    }
    const int exitCode = RunThirtyFramesAndQuit();
    EXPECT_EQ(exitCode, 0);
    const auto log = LogTexts(Save() / "tq5830.log");
    EXPECT_TRUE(Has(log, "標準フォントは代替フォントを使用します。"));
    EXPECT_FALSE(Has(log, "フォントの登録に失敗"));
    EXPECT_FALSE(Has(log, "ExitErrorReprot entry"));
}

}  // namespace
