#include <commctrl.h>
#include <dlgdriver.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Common/SystemOption/SettingDialog/SettingDialog.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Platform/gtk/GtkDialogView.h"

namespace drv = tqwin::driver;

namespace {

const char* Name(DWORD) { return "機能"; }

TEST(SettingDialogView, EveryPageAsAPicture) {
    ASSERT_TRUE(tqgtk::InstallDialogView()) << "no display";
    InitLog();
    SetMainThread();
    SettingsDefaults().characterCount = 4;
    ASSERT_EQ(g_GameSystemInf.AllocCharacterTables(), S_OK);
    ResetToDefaults(&g_GameSystemInf);
    ResetKeyAssignment(&g_KeyAssignInfo);
    g_GameSystemInf.SetConfirm(10, false);
    g_GameSystemInf.SetLastSettingsPage(-1);
    SSettingsDialogHost host;
    host.keyFunctionName = &Name;
    host.keyFunctionDescription = &Name;
    host.cursorOfStyle = [](BYTE) { return LoadCursorA(nullptr, IDC_ARROW); };
    SetSettingsDialogHost(host);
    const std::filesystem::path dir = TQ_WORK_DIR;
    std::filesystem::create_directories(dir);
    const char* pages[7] = {"サウンド", "テキスト", "キー", "マウス", "画面", "確認", "その他"};
    std::vector<std::filesystem::path> written;
    tqwin::PushDialogScript([&](HWND d) {
        for (int i = 0; i < 7; ++i) {
            ASSERT_TRUE(drv::SelectTree(d, 1142, pages[i]));
            const auto path = dir / ("page-" + std::to_string(i + 1) + ".png");
            std::filesystem::remove(path);
            EXPECT_TRUE(drv::Snapshot(d, path.string())) << pages[i];
            written.push_back(path);
        }
        drv::Click(d, IDCANCEL);
    });
    SettingsDialog_Run(nullptr, nullptr, nullptr, nullptr, true, false);
    ASSERT_EQ(written.size(), 7u);
    for (const auto& p : written) EXPECT_GT(std::filesystem::exists(p) ? std::filesystem::file_size(p) : 0u, 1000u) << p;
    tqgtk::RemoveDialogView();
}

}  // namespace
