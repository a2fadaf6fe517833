// The scenario jump dialog shown as GTK widgets under Xvfb, a scenario and a label chosen and the
// sound group ticked, written as a PNG into the build tree.
#include <commctrl.h>
#include <dlgdriver.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Common/DebugControl/ScenarioJumpDialog.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "Platform/gtk/GtkDialogView.h"
#include "tools/cd3/TableFileWriter.h"

namespace fs = std::filesystem;
namespace drv = tqwin::driver;

namespace {

// Writes a small scenario table, runs the dialog on it with a script in place of the user, and
// checks the returned record and the picture.
TEST(JumpDialogView, TheDialogWithItsTreeAsAPicture) {
    ASSERT_TRUE(tqgtk::InstallDialogView()) << "no display";
    InitLog();
    SetMainThread();
    const fs::path dir = TQ_WORK_DIR;
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "data" / "CDFiles");
    tq::cd3::TableFileWriter w;
    for (const char* label : {"start", "第二章", "ending"}) w.AddRecord(1, label, 0);
    w.AddUnit(0, 0, 0);
    const auto bytes = w.Build();
    std::ofstream(dir / "data" / "CDFiles" / "main.cd3", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", (dir / "data").string().c_str());
    const fs::path png = dir / "jump-dialog.png";
    // A picture from an earlier run must not pass the size check at the end.
    fs::remove(png);
    SScenarioJumpRecord record;
    // The dialog does not return until it is closed, so the script is handed over before it opens
    // and presses OK itself.
    tqwin::PushDialogScript([&](HWND d) {
        ASSERT_TRUE(drv::SelectCombo(d, 1092, 0));
        // Index 1 is the second label written above; index 0 in the other box is "main", the only
        // scenario file.
        ASSERT_TRUE(drv::SelectCombo(d, 1093, 1));
        ASSERT_TRUE(drv::CheckTree(d, 1095, "サウンド"));
        // Messages still waiting are handled first, so the picture shows the choices just made.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        EXPECT_TRUE(drv::Snapshot(d, png.string()));
        drv::Click(d, IDOK);
    });
    EXPECT_EQ(ScenarioJumpDialog_Run(nullptr, nullptr, &record), IDOK);
    EXPECT_STREQ(record.scenario, "main");
    // Only the size is tested: a missing file counts as 0 bytes and fails.
    EXPECT_GT(fs::exists(png) ? fs::file_size(png) : 0u, 1000u);
    tqgtk::RemoveDialogView();
    fs::remove_all(dir / "data");
}

}  // namespace
