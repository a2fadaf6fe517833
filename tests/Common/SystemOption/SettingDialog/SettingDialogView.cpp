/*
 * Drives the settings dialog and the start-up dialog for real through the GTK dialog view and
 * saves what they show as PNG files under TQ_WORK_DIR. Both tests prepare the global settings
 * record first, then queue a script with PushDialogScript that receives the dialog's window once
 * the Run call is under way. In the settings test the script only starts a timer, whose callback
 * walks the pages and presses cancel; in the start-up test the script takes its one picture and
 * cancels by itself. The files are checked after Run has returned.
 */
#include <commctrl.h>
#include <dlgdriver.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Common/MainWindow/MainWindow.h"
#include "Common/SystemOption/SettingDialog/BootSettingDialog.h"
#include "Common/SystemOption/SettingDialog/SettingDialog.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Platform/gtk/GtkDialogView.h"

namespace drv = tqwin::driver;

namespace {

const char* const kPages[7] = {"サウンド", "テキスト", "キー", "マウス", "画面", "確認", "その他"};

// The pages visited one a tick of a timer inside the dialog's own loop, so that the text page's
// sample line runs on its own timer (for up to 5 s) before its picture is taken.
struct PageTour {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> written;
    int page = 0, waited = 0;
};
// A timer callback gets no pointer of ours, so the tour reaches TourStep through this global. It
// points at a local of the test, hence it is set before the dialog runs and cleared right after.
PageTour* g_Tour = nullptr;

// A page that is not yet selected uses up a tick, so its picture is taken on a later one, after
// the dialog's loop has run again.
void TourStep(HWND d, UINT, UINT_PTR, DWORD) {
    PageTour& t = *g_Tour;
    // Tested before kPages is indexed, whose last index is 6.
    if (t.page == 7) {
        KillTimer(d, 78);
        drv::Click(d, IDCANCEL);
        return;
    }
    if (drv::TreeSelection(d, 1142) != kPages[t.page]) {
        EXPECT_TRUE(drv::SelectTree(d, 1142, kPages[t.page]));
        return;
    }
    // 250 ticks of 20 ms make the 5 s limit. Once it is reached the picture is taken anyway, so
    // the tour still ends and the test reports the missing sample through waited.
    if (t.page == 1 && drv::Text(d, 1121).size() < 20 && ++t.waited < 250) return;
    const auto path = t.folder / ("page-" + std::to_string(t.page + 1) + ".png");
    // A picture left by an earlier run would otherwise satisfy the size check at the end.
    std::filesystem::remove(path);
    EXPECT_TRUE(drv::Snapshot(d, path.string())) << kPages[t.page];
    t.written.push_back(path);
    ++t.page;
}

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
    // The key functions' names from the sample game's application configuration.
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", TQ_SAMPLE_HD);
    ASSERT_EQ(LoadApplicationConfig(), S_OK);
    SSettingsDialogHost host;
    host.keyFunctionName = &GetKeyFunctionName;
    host.keyFunctionDescription = &GetKeyFunctionDescription;
    // The mouse page shows the program's two cursors (this program links the main window's).
    ASSERT_EQ(LoadCursors(GetModuleHandleA(nullptr)), S_OK);
    host.cursorOfStyle = &CursorOfStyle;
    SetSettingsDialogHost(host);
    const std::filesystem::path dir = TQ_WORK_DIR;
    std::filesystem::create_directories(dir);
    PageTour tour;
    tour.folder = dir;
    g_Tour = &tour;
    tqwin::PushDialogScript([](HWND d) { SetTimer(d, 78, 20, &TourStep); });
    SettingsDialog_Run(nullptr, nullptr, nullptr, nullptr, true, false);
    g_Tour = nullptr;
    EXPECT_LT(tour.waited, 250) << "the text sample never showed";
    ASSERT_EQ(tour.written.size(), 7u);
    // file_size throws for a missing file, so a missing one counts as 0 bytes and fails the check
    // instead.
    for (const auto& p : tour.written) EXPECT_GT(std::filesystem::exists(p) ? std::filesystem::file_size(p) : 0u, 1000u) << p;
    FreeApplicationConfig();
    tqgtk::RemoveDialogView();
}

// The program's own start-up dialog (template 205) over the software adapter.
TEST(SettingDialogView, TheBootSettingDialogAsAPicture) {
    ASSERT_TRUE(tqgtk::InstallDialogView()) << "no display";
    InitLog();
    SetMainThread();
    ASSERT_EQ(g_GameSystemInf.AllocCharacterTables(), S_OK);
    ResetToDefaults(&g_GameSystemInf);
    g_GameSystemInf.SetBootDialogOn(true);  // else a valid choice starts at once
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    BootSettingBlock block;
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), S_OK);
    block.deviceIdentifier = id.DeviceIdentifier;
    block.colourDepth = D3DFMT_A8R8G8B8;
    block.textureFilter = 1;
    CBootSetting state;
    state.d3d = d3d;
    state.block = &block;
    const std::filesystem::path path = std::filesystem::path(TQ_WORK_DIR) / "boot-setting.png";
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    bool snapped = false;
    // The captured locals outlive the script, which runs inside the Run call below. The picture
    // has to come before the cancel that closes the dialog.
    tqwin::PushDialogScript([&](HWND d) {
        snapped = drv::Snapshot(d, path.string());
        drv::Click(d, IDCANCEL);
    });
    BootSettingDialog_Run(nullptr, nullptr, &state);
    d3d->Release();
    EXPECT_TRUE(snapped);
    EXPECT_GT(std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0u, 1000u);
    tqgtk::RemoveDialogView();
}

}  // namespace
