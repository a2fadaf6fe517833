// The real program under a virtual X display: its 800 x 600 window appears, it runs, closing it
// ends it with exit code 0 and leaves the boot log, the settings file and the global save; a
// second start while it runs exits 0, and a start after its end opens the window where it was. Runs on a copy of the program and the sample data; the
// settings are prepared with the end-game question off, so that closing asks nothing. A window
// manager runs in the display so that the window has a close button; closing through it must end
// the program within 30 s (else the failure shows the display's windows and the program's stacks).
// Beside it, the program started without its data-path library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Common/SystemOption/SystemFile.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/LogFormat.h"
#include "Lib/app/TraceLog.h"
#include "tests/Common/SaveControl/FileBytes.h"
#include "tests/Common/main/LogTexts.h"
#include "tests/Common/main/ProgramDisplay.h"
#include "tests/Common/main/ProgramSettings.h"

namespace fs = std::filesystem;

namespace {

TEST(ProgramWindow, OpensRunsAndClosesUnderAVirtualDisplay) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl and openbox are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = TQ_WORK_DIR;
    InstallProgramCopy(bin, install);
    const fs::path home = install / "home";
    const fs::path save = home / "Qomb" / "tq5830" / "Savedata";
    WriteSampleSettings(install, save);

    // The display libraries keep allocations until the process ends; leaks of the program's own
    // code are checked by the in-process run, so this run does not count them.
    RunInDisplay(install, R"sh(
# Where the window's client area lies on the screen.
place() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'; }
./tq5830 & pid=$!
# A loaded machine running sanitised builds can take many seconds to show the window; its own
# window (not the manager's frame around it), so that the size is the client area.
w=$(wait_window $pid 1200) || echo "no window within 120 s" >> "$1/failed.txt"
if [ -n "$w" ]; then
  xdotool getwindowgeometry "$w" > "$1/geometry.txt"
  sleep 2
  timeout 30 ./tq5830; echo $? > "$1/second.txt"
  # What the close button does: the window manager sends the window WM_DELETE_WINDOW.
  keep_wm
  place "$w" > "$1/place.txt"
  wmctrl -i -c "$w"
fi
finish $pid "$1/exit.txt"
# Started again, the window opens where it was at the end.
./tq5830 & pid=$!
w=$(wait_window $pid 1200) && { sleep 1; place "$w" >> "$1/place.txt"; wmctrl -i -c "$w"; }
finish $pid "$1/exit2.txt"
)sh");
    const std::string report = DisplayReport(install);
    EXPECT_NE(ReadText(install / "geometry.txt").find("Geometry: 800x600"), std::string::npos) << report;
    EXPECT_FALSE(fs::exists(install / "failed.txt")) << "the close button ends the program\n" << report;
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << report;
    EXPECT_EQ(ReadText(install / "second.txt"), "0\n") << "a second start ends at once";
    // Two places, the same: the second start's window stands where the first one's was.
    int x1 = -1, y1 = -1, x2 = -2, y2 = -2;
    EXPECT_EQ(std::sscanf(ReadText(install / "place.txt").c_str(), "%d %d %d %d", &x1, &y1, &x2, &y2), 4)
        << ReadText(install / "place.txt");
    EXPECT_EQ(x2, x1);
    EXPECT_EQ(y2, y1);
    EXPECT_EQ(ReadText(install / "exit2.txt"), "0\n") << report;
    EXPECT_TRUE(fs::exists(save / "tq5830-Sys.bin"));
    EXPECT_TRUE(fs::exists(save / "tq5830-0000.bin"));
    const auto log = LogTexts(save / "tq5830.log");
    auto has = [&log](const std::string& text) {
        for (const std::string& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    for (const char* line : {"\"tq5830\" boot.", "app initialization start.", "window was created.\n",
                             "main massage loop - enter", "main massage loop - leave"})
        EXPECT_TRUE(has(line)) << line;
    // The boot choice as the device was set up with it, and the host's processors.
    EXPECT_TRUE(has("BootSetting :\n  Width=1024\n  Height=768\n  PixelShaderLimit=ffff0100\n"));
    EXPECT_TRUE(has("  DeviceType=1 - HAL\n")) << "the sample's settings keep the default device type";
    EXPECT_TRUE(has("  TextureFilter=1 - Linear\n  HardwareTnL=enable\n"));
    const unsigned processors = std::thread::hardware_concurrency();
    EXPECT_TRUE(has("pc spec.\n  active processor mask = 0x"));
    EXPECT_TRUE(has("  number of processer = " + std::to_string(processors) + " \n")) << processors;
#if defined(__x86_64__)
    EXPECT_TRUE(has("  processer architecture = 9 \n  processer type = 8664 \n"));
#endif
    EXPECT_FALSE(has("ExitErrorReprot entry"));
    if (!::testing::Test::HasFailure()) fs::remove_all(install);
}

// A second start while the game runs behind another window: the second program ends at once with
// exit code 0, and the running game's window comes to the front, above the other window and active.
TEST(ProgramWindow, ASecondStartBringsTheRunningWindowToTheFront) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox xlogo; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and xlogo are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = fs::path(TQ_WORK_DIR).parent_path() / "program-window-front";
    InstallProgramCopy(bin, install);
    WriteSampleSettings(install, install / "home" / "Qomb" / "tq5830" / "Savedata");
    RunInDisplay(install, R"sh(
stack() { xprop -root _NET_CLIENT_LIST_STACKING | tr ',#' '\n\n' | grep -o '0x[0-9a-f]*' | while read x; do printf '%d\n' $x; done; }
active() { printf '%d\n' $(xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*'); }
./tq5830 & pid=$!
w=$(wait_window $pid 1200) || echo "no window within 120 s" >> "$1/failed.txt"
if [ -n "$w" ]; then
  sleep 2
  # Another program's window over the game, active, as a terminal the player starts from would be.
  xlogo -geometry 900x700+0+0 & other=$!
  for i in $(seq 1 100); do o=$(xdotool search --pid $other 2>/dev/null | head -1); [ -n "$o" ] && break; sleep 0.1; done
  xdotool windowactivate --sync "$o" >/dev/null 2>&1; sleep 1
  active > "$1/before.txt"
  timeout 60 ./tq5830; echo $? > "$1/second.txt"
  sleep 2
  printf '%d\n' "$w" > "$1/game.txt"
  active > "$1/after.txt"
  stack > "$1/stack.txt"
  printf '%d\n' "$o" > "$1/other.txt"
  import -window root "$1/front.png"
  kill $other
  wmctrl -i -c "$w"
fi
finish $pid "$1/exit.txt"
)sh");
    const std::string report = DisplayReport(install);
    EXPECT_EQ(ReadText(install / "second.txt"), "0\n") << report;
    const std::string game = ReadText(install / "game.txt");
    EXPECT_NE(ReadText(install / "before.txt"), game) << "the other window was in front first";
    EXPECT_EQ(ReadText(install / "after.txt"), game) << "the game window is the active one\n" << report;
    std::istringstream stack(ReadText(install / "stack.txt"));
    const unsigned long gameId = std::stoul(game.empty() ? "0" : game), otherId = std::stoul(ReadText(install / "other.txt").empty() ? "0" : ReadText(install / "other.txt"));
    int at = 0, gameAt = -1, otherAt = -1;
    for (unsigned long id = 0; stack >> id; ++at) {
        if (id == gameId) gameAt = at;
        if (id == otherId) otherAt = at;
    }
    EXPECT_GT(gameAt, otherAt) << "the game window above the other one\n" << ReadText(install / "stack.txt");
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << report;
    if (!::testing::Test::HasFailure()) KeepOnly(install, "front.png");
}

}  // namespace

namespace {

// Without its data-path library next to it the program says so in a box that ends with the
// error index and code, and exits.
TEST(ProgramWindow, WithoutTheDataPathLibraryTheBoxNamesItAndTheProgramEnds) {
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = fs::path(TQ_WORK_DIR).string() + "-nodll";
    fs::remove_all(install);
    fs::create_directories(install);
    for (const char* f : {"tq5830", "libOndrel.so"}) fs::copy_file(bin / f, install / f);
    const std::string command = "cd '" + install.string() + "' && env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                                "XDG_DATA_HOME='" + (install / "home").string() + "' ASAN_OPTIONS=detect_leaks=0 "
                                "timeout 60 ./tq5830 2> err.txt; echo $? > exit.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n");
    const std::string err = ReadText(install / "err.txt");
    EXPECT_NE(err.find("tq5830.dll"), std::string::npos) << err;
    EXPECT_NE(err.find("ErrorIndex(1), Error("), std::string::npos) << err;
    if (!::testing::Test::HasFailure()) fs::remove_all(install);
}

}  // namespace
