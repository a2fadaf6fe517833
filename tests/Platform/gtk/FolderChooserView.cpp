// The shell folder browser shown as GTK widgets under Xvfb: the toolkit's folder chooser opens on
// the folder the caller preselected (a Shift-JIS name, through the host-path mapping) and the
// dialog is written as a PNG into the build tree; OK gives that folder back.
#include <commctrl.h>
#include <dlgdriver.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/gtk/GtkDialogView.h"
#include "Platform/win32/PathMap.h"

namespace fs = std::filesystem;
namespace drv = tqwin::driver;

namespace {

TEST(FolderChooserView, TheBrowserShowsTheToolkitsChooserOnThePreselectedFolder) {
    ASSERT_TRUE(tqgtk::InstallDialogView()) << "no display";
    const fs::path dir = TQ_WORK_DIR;
    fs::remove_all(dir);
    fs::create_directories(dir / u8"システムボイス");
    fs::create_directories(dir / u8"ゲーム");
    const std::string folder = tqwin::ToWindowsPath(dir.string()) + "\\システムボイス";
    const fs::path png = dir.parent_path() / "folder-chooser.png";
    fs::remove(png);
    tqwin::PushDialogScript([&](HWND d) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        drv::Snapshot(d, png.string());  // the first lets the chooser read its folder
        EXPECT_TRUE(drv::Snapshot(d, png.string()));
        EXPECT_EQ(drv::Text(d, tqwin::kFolderChooserId), folder);
        drv::Click(d, IDOK);
    });
    char display[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.pszDisplayName = display;
    info.lpszTitle = "「ミサキ-おはよう.wav」を保存するフォルダを選んでください。";
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = [](HWND window, UINT message, LPARAM, LPARAM data) -> int {
        if (message == BFFM_INITIALIZED) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
        return 0;
    };
    info.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    LPITEMIDLIST list = SHBrowseForFolderA(&info);
    ASSERT_NE(list, nullptr);
    char path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListA(list, path));
    EXPECT_EQ(std::string(path), folder);
    LPMALLOC malloc = nullptr;
    ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
    malloc->Free(list);
    EXPECT_GT(fs::exists(png) ? fs::file_size(png) : 0u, 1000u);
    tqgtk::RemoveDialogView();
    fs::remove_all(dir);
}

}  // namespace
