// The real program under a virtual X display with a window manager, on a copy of itself and the
// sample data, played with real input events (xdotool): the logo is clicked away once it shows,
// the title menu comes up, the pointer selects "new game", the start scenario's first page shows in
// the message window over the room, clicks (over the first choice, which they take) advance the
// pages into the evening and back to the title, and the quit item ends the program with exit code 0. Screenshots of each stage stay in the work folder when a check fails.
// Beside it, the start played several times over: the first page's text shows every time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Common/SystemOption/SystemFile.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"
#include "tests/Common/main/LogTexts.h"
#include "tests/Common/main/ProgramDisplay.h"
#include "tests/Common/main/ProgramSettings.h"

namespace fs = std::filesystem;

namespace {

// Colours of the sample's pictures that tell the stages apart: the logo's disc, the title's "load"
// item and the selected "new game" item.
constexpr char kScript[] = R"SH(
./tq5830 & pid=$!
w=$(wait_window $pid 1200) || echo "no game window within 120 s" >> "$1/failed.txt"
xdotool windowactivate --sync "$w" >/dev/null 2>&1
stage logo 400 300 E0E8F0 90 && xdotool mousemove --window "$w" 400 300 click 1
stage title 332 413 304070 90 && xdotool mousemove --window "$w" 400 300 mousemove --window "$w" 400 390
# "New game": the room of the start scenario, then its first page in the message window.
stage selected 332 372 5080E0 30 && xdotool click 1 sleep 0.3 mousemove --window "$w" 600 120
# (The pointer waits away from the title's items, so that no click lands on one when it returns.)
stage room 20 560 806048 90
for i in $(seq 1 120); do
  import -window "$w" shot.png 2>/dev/null || continue
  # White ink in the first text line, at the top of the window's text area, and in the name window.
  ink=$(convert shot.png -crop 400x30+140+388 -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
  if awk "BEGIN { exit !(${ink:-0} > 0.95) }"; then
    mv shot.png page.png; echo page >> stages.txt
    # The page keeps revealing its characters: the kept picture is the one after which the text
    # area's ink stops growing, so that a person sees the whole line.
    area() { convert "$1" -crop 600x130+130+380 -colorspace Gray -threshold 92% -format "%[fx:mean]" info: 2>/dev/null; }
    last=$(area page.png); still=0
    for j in $(seq 1 40); do
      sleep 0.25
      import -window "$w" shot.png 2>/dev/null || continue
      now=$(area shot.png)
      if awk "BEGIN { exit !(${now:-0} > ${last:-0} + 0.00002) }"; then
        mv shot.png page.png; last=$now; still=0
      else
        still=$((still + 1)); [ $still -ge 4 ] && break
      fi
    done
    rm -f shot.png
    { echo "ink $ink"
      echo "name $(convert page.png -crop 60x26+134+328 -colorspace Gray -format "%[fx:maxima]" info:)"
      for p in 20,560 100,420 30,420; do
        echo "$p $(convert page.png -format "%[hex:p{$p}]" info:)"; done; } > page.txt
    break
  fi
  sleep 0.25
done
# Clicks advance the pages: the evening after the second, then the way back to the title (through
# the battle on the way home, which clicks in one place lose by time).
clicks() {
  for i in $(seq 1 $(( $5 ))); do
    # Every other click on the "no" of the questions on the way home, the pointer back after it.
    if [ $((i % 2)) = 0 ]; then xdotool mousemove --window "$w" 500 322 sleep 0.2 click 1 sleep 0.2 mousemove --window "$w" 600 120
    else xdotool click 1; fi
    sleep 0.5
    import -window "$w" shot.png 2>/dev/null &&
      [ "$(convert shot.png -format "%[hex:p{$2,$3}]" info: 2>/dev/null)" = "$4" ] &&
      { mv shot.png "$1.png"; echo "$1" >> stages.txt; return 0; }
    sleep 0.5
  done
  return 1
}
grep -q page stages.txt && clicks evening 20 560 201828 60 && clicks again 332 413 304070 150
# The quit item ends the program after its fade.
xdotool mousemove --window "$w" 400 520 sleep 0.5 click 1
finish $pid "$1/exit.txt"
)SH";

TEST(ProgramPlayWindow, LogoTitleNewGamePagesBackToTheTitleAndQuitWithRealInput) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = TQ_WORK_DIR;
    InstallProgramCopy(bin, install);
    fs::copy(bin / "CD", install / "CD", fs::copy_options::recursive);  // the voices
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    WriteSampleSettings(install, save);
    // The walk goes through the whole sample game: it has outgrown the other walks' limit.
    RunInDisplay(install, kScript, 420);
    EXPECT_EQ(ReadText(install / "stages.txt"), "logo\ntitle\nselected\nroom\npage\nevening\nagain\n")
        << "screenshots in " << install;
    // The first page: text ink at the top of the window's text area (found by the script), the
    // speaker's name in the name window above it, the room's floor below the window, and the
    // window's body over the room's wall darker than the wall beside it.
    const std::string page = ReadText(install / "page.txt");
    EXPECT_NE(page.find("20,560 806048"), std::string::npos) << page;
    const auto name = page.find("name ");
    ASSERT_NE(name, std::string::npos) << page;
    EXPECT_GT(std::stod(page.substr(name + 5)), 0.95) << page;
    const auto colour = [&page](const char* at) -> unsigned {
        const auto f = page.find(std::string(at) + " ");
        return f == std::string::npos ? 0 : std::stoul(page.substr(f + std::strlen(at) + 1, 6), nullptr, 16);
    };
    const auto bright = [](unsigned c) { return (c >> 16 & 255) + (c >> 8 & 255) + (c & 255); };
    EXPECT_GT(bright(colour("30,420")), bright(colour("100,420")) + 40) << page;
    EXPECT_FALSE(fs::exists(install / "failed.txt")) << "the quit item ends the program\n" << DisplayReport(install);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    const auto log = LogTexts(save / "tq5830.log");
    EXPECT_FALSE(LogHas(log, "ExitErrorReprot entry"));
    KeepStagePictures(install, "sample-window-", {"title", "page", "evening"});
}

// The start played again and again, as players start the game (logo clicked away, new game): the
// first page's text shows every time within 30 s. TQ_STARTS sets how many starts (default 3); a
// start whose page did not come keeps its screenshot.
constexpr char kStartsScript[] = R"SH(
n=${TQ_STARTS:-3}
for k in $(seq 1 $n); do
  ./tq5830 & pid=$!
  w=$(wait_window $pid 1200) || { echo "no game window $k" >> "$1/failed.txt"; finish $pid "$1/exit$k.txt"; continue; }
  xdotool windowactivate --sync "$w" >/dev/null 2>&1
  shot() { import -window "$w" shot.png 2>/dev/null && convert shot.png -format "%[hex:p{$1,$2}]" info: 2>/dev/null; }
  for i in $(seq 1 360); do [ "$(shot 400 300)" = E0E8F0 ] && break; sleep 0.25; done
  xdotool mousemove --window "$w" 400 300 click 1
  for i in $(seq 1 360); do [ "$(shot 332 413)" = 304070 ] && break; sleep 0.25; done
  xdotool mousemove --window "$w" 400 300 mousemove --window "$w" 400 390
  for i in $(seq 1 120); do [ "$(shot 332 372)" = 5080E0 ] && break; sleep 0.25; done
  xdotool click 1 sleep 0.3 mousemove --window "$w" 700 100
  seen=""
  for i in $(seq 1 120); do
    import -window "$w" shot.png 2>/dev/null || continue
    ink=$(convert shot.png -crop 400x30+140+388 -colorspace Gray -format "%[fx:maxima]" info: 2>/dev/null)
    if awk "BEGIN { exit !(${ink:-0} > 0.95) }"; then seen=yes; break; fi
    sleep 0.25
  done
  if [ -n "$seen" ]; then echo "page" >> starts.txt; else echo "no page" >> starts.txt; mv shot.png "stalled$k.png"; fi
  wmctrl -i -c "$w"
  finish $pid "$1/exit$k.txt"
done
)SH";

TEST(ProgramPlayWindow, TheFirstPageShowsOnEveryStart) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = fs::path(TQ_WORK_DIR).parent_path() / "sample-window-starts";
    InstallProgramCopy(bin, install);
    fs::copy(bin / "CD", install / "CD", fs::copy_options::recursive);
    WriteSampleSettings(install, install / "home" / "Qomb" / "tq5830" / "Savedata");
    RunInDisplay(install, kStartsScript);
    const char* starts = std::getenv("TQ_STARTS");
    const int n = starts ? std::atoi(starts) : 3;
    std::string expected;
    for (int k = 0; k < n; ++k) expected += "page\n";
    EXPECT_EQ(ReadText(install / "starts.txt"), expected) << "screenshots of the starts without a page in " << install;
    EXPECT_FALSE(fs::exists(install / "failed.txt")) << DisplayReport(install);
    for (int k = 1; k <= n; ++k) EXPECT_EQ(ReadText(install / ("exit" + std::to_string(k) + ".txt")), "0\n") << k;
    if (!::testing::Test::HasFailure()) fs::remove_all(install);
}

}  // namespace
