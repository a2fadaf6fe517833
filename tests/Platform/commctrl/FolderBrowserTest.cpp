// The shell folder browser headless: the caller's preselection on BFFM_INITIALIZED, a folder
// chosen by a dialog script (Shift-JIS names, a trail byte 0x5C at the end kept), the item list
// read back and freed through the shell's allocator; cancel, and a folder that does not exist.
#include <commctrl.h>
#include <dlgdriver.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Platform/win32/PathMap.h"

namespace drv = tqwin::driver;
namespace fs = std::filesystem;

namespace {

class FolderBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = fs::temp_directory_path() /
                ("tq-folder-browser-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(host_);
        fs::create_directories(host_);
        root_ = tqwin::ToWindowsPath(host_.string());
    }
    void TearDown() override {
        tqwin::ClearDialogScripts();
        fs::remove_all(host_);
    }
    // Browses with a preselection; the script sees the dialog; the chosen path ("" for none).
    std::string Browse(const std::string& preselect, const std::function<void(HWND)>& script, std::string* name = nullptr) {
        tqwin::PushDialogScript(script);
        char display[MAX_PATH] = {};
        BROWSEINFOA info{};
        info.pszDisplayName = display;
        info.lpszTitle = "保存するフォルダを選んでください";
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        info.lpfn = [](HWND window, UINT message, LPARAM, LPARAM data) -> int {
            if (message == BFFM_INITIALIZED) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
            return 0;
        };
        info.lParam = reinterpret_cast<LPARAM>(preselect.c_str());
        LPITEMIDLIST list = SHBrowseForFolderA(&info);
        if (!list) return {};
        char path[MAX_PATH] = {};
        EXPECT_TRUE(SHGetPathFromIDListA(list, path));
        if (name) *name = display;
        LPMALLOC malloc = nullptr;
        EXPECT_EQ(SHGetMalloc(&malloc), S_OK);
        malloc->Free(list);
        malloc->Release();
        return path;
    }
    fs::path host_;
    std::string root_;
};

TEST_F(FolderBrowser, PreselectsAndReturnsTheChosenFolder) {
    const std::string voices = root_ + "\\システムボイス";
    const std::string so = root_ + "\\ソ";  // ends in the trail byte 0x5C
    for (const std::string& folder : {voices, so}) ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(fs::is_directory(host_ / u8"システムボイス"));

    std::string shown, title;
    std::string name;
    EXPECT_EQ(Browse(root_ + "\\", [&](HWND d) {
        shown = drv::Text(d, tqwin::kFolderChooserId);
        title = drv::Text(d, tqwin::kFolderBrowserTitleId);
        ASSERT_TRUE(drv::Type(d, tqwin::kFolderChooserId, voices + "\\"));
        ASSERT_TRUE(drv::Click(d, IDOK));
    }, &name), voices);
    EXPECT_EQ(shown, root_);  // the trailing backslash is not part of the folder
    EXPECT_EQ(title, "保存するフォルダを選んでください");
    EXPECT_EQ(name, "システムボイス");

    EXPECT_EQ(Browse(so, [&](HWND d) {
        shown = drv::Text(d, tqwin::kFolderChooserId);
        ASSERT_TRUE(drv::Click(d, IDOK));
    }, &name), so);
    EXPECT_EQ(shown, so);
    EXPECT_EQ(name, "ソ");
}

TEST_F(FolderBrowser, CancelAndFoldersThatAreNoneGiveNoList) {
    EXPECT_EQ(Browse(root_, [](HWND d) { ASSERT_TRUE(drv::Click(d, IDCANCEL)); }), "");
    // OK on a folder that does not exist (or a file) leaves the browser open.
    fs::create_directories(host_ / "a");
    std::ofstream(host_ / "file.txt") << "x";
    bool stayed = false;
    EXPECT_EQ(Browse(root_, [&](HWND d) {
        for (const char* bad : {"\\missing", "\\file.txt", ""}) {
            ASSERT_TRUE(drv::Type(d, tqwin::kFolderChooserId, bad[0] ? root_ + bad : std::string()));
            ASSERT_TRUE(drv::Click(d, IDOK));
            ASSERT_TRUE(IsWindow(d));
        }
        stayed = true;
        ASSERT_TRUE(drv::Click(d, IDCANCEL));
    }), "");
    EXPECT_TRUE(stayed);

    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, nullptr));
    char path[MAX_PATH] = "x";
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
    EXPECT_EQ(SHGetMalloc(nullptr), E_INVALIDARG);
}

}  // namespace
