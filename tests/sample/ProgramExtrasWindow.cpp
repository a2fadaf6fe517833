// The extras on the real program under a virtual X display, on a copy of itself and the sample
// data, after a cleared game: the test writes the global save a finished sample game leaves (the
// game cleared, CGs 1-4 seen, recollection scenes 1-3 unlocked). With real input events (xdotool)
// the title's extras page opens the CG gallery, a CG opens in the viewer, the recollection replays
// a scene and comes back, and the music room plays a track; the screenshots stay beside the work
// folder for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/ScenarioControl/BitSwitchDynamic.h"
#include "Lib/app/TraceLog.h"
#include "tests/Common/main/ProgramDisplay.h"
#include "tests/Common/main/ProgramSettings.h"

namespace fs = std::filesystem;

namespace {

void WriteClearedGlobalSave(const fs::path& save) {
    fs::create_directories(save);
    ASSERT_EQ(GlobalSave_AllocCharacterBits(2), S_OK);
    ASSERT_EQ(GlobalSave_AllocVariables(1), S_OK);
    ASSERT_EQ(GlobalSave_RegisterVariable("rv", 0), S_OK);
    ReadTextFlags().Clear();
    ReadTextFlags2().Clear();
    GlobalSave_Reset();
    GlobalSave_SetModeCleared(3);
    for (DWORD cg = 1; cg <= 4; ++cg) GlobalSave_SetSceneFlag(cg - 1);
    for (DWORD scene = 1; scene <= 3; ++scene) GlobalSave_SetFlag2(scene - 1);
    ASSERT_EQ(GlobalSave_SaveToPath((save / kGlobalSaveFileName).c_str()), S_OK);
    GlobalSave_FreeVariables();
    GlobalSave_FreeCharacterBits();
}

// Points: the title's third item (the extras page, then the CG gallery is its first item), the
// gallery's first thumbnail, the tabs, the first scene, the music room's third row.
constexpr char kScript[] = R"SH(
./tq5830 & pid=$!
w=$(wait_window $pid 1200) || echo "no game window within 120 s" >> "$1/failed.txt"
xdotool windowactivate --sync "$w" >/dev/null 2>&1
stage logo 400 300 E0E8F0 90 && xdotool mousemove --window "$w" 400 300 click 1
stage title 332 413 304070 90 && xdotool mousemove --window "$w" 400 300 mousemove --window "$w" 400 472 sleep 0.5 click 1
sleep 1 && xdotool mousemove --window "$w" 400 380 sleep 0.5 mousemove --window "$w" 400 390 sleep 0.3 click 1
# The gallery: chapter 1's button is the current one.
stage gallery 60 100 B88838 60 && xdotool mousemove --window "$w" 310 145 sleep 0.3 mousemove --window "$w" 317 151 sleep 0.3 click 1
# The room CG over the whole screen (its floor), with the control bar.
stage viewer 20 590 806048 30 && sleep 0.5 && xdotool click 3
sleep 1.5 && xdotool mousemove --window "$w" 335 568 sleep 0.3 mousemove --window "$w" 340 571 sleep 0.3 click 1
# The recollection: scene 4 stays locked; scene 1 replays.
stage memory 140 330 141824 30 && xdotool mousemove --window "$w" 185 200 sleep 0.3 mousemove --window "$w" 190 205 sleep 0.3 click 1
stage replay 20 590 806048 30
for i in 1 2 3 4 5 6; do sleep 1.5; xdotool mousemove --window "$w" 400 450 click 1; done
stage returned 140 330 141824 30 && sleep 1 && xdotool mousemove --window "$w" 455 568 sleep 0.3 mousemove --window "$w" 459 571 sleep 0.3 click 1
# The music room: the page button, then row 3 (track 3) plays and shows the playing frame.
stage music 380 509 2C3858 30 && xdotool mousemove --window "$w" 245 172 sleep 0.3 mousemove --window "$w" 250 175 sleep 0.3 click 1
stage playing 250 175 B88838 30
kill $pid 2>/dev/null; finish $pid "$1/exit.txt"
)SH";

TEST(ProgramExtrasWindow, AfterAClearedGameTheExtrasShowCgsReplayAScenePlayMusic) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = TQ_WORK_DIR;
    InstallProgramCopy(bin, install);
    // The voices the viewer and the replayed scene play.
    fs::copy(bin / "CD", install / "CD", fs::copy_options::recursive);
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    WriteSampleSettings(install, save);
    WriteClearedGlobalSave(save);
    if (::testing::Test::HasFatalFailure()) return;
    RunInDisplay(install, kScript);
    EXPECT_EQ(ReadText(install / "stages.txt"), "logo\ntitle\ngallery\nviewer\nmemory\nreplay\nreturned\nmusic\nplaying\n")
        << "screenshots in " << install << "\n" << DisplayReport(install);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    KeepStagePictures(install, "sample-extras-window-", {"gallery", "viewer", "memory", "replay", "returned", "playing"});
}

}  // namespace
