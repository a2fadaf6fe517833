// The battle of the sample played in the real program under a virtual X display with real input
// (xdotool): the scenario runner saves the game at the field page before the battle, the program
// loads it from the title, the pages are clicked on, the screen fades to black and the battle comes
// up over the field; the golem's core is clicked, the pentagram drawn point by point, the spells fly,
// and the second core of the broken golem ends the battle, which gives the field back. The
// screenshots stay beside the work folder for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Lib/app/TraceLog.h"
#include "tests/Common/main/ProgramDisplay.h"
#include "tests/Common/main/ProgramSettings.h"
#include "tests/sample/SampleRunner.h"

namespace fs = std::filesystem;

namespace {

// The runner plays the start scenario (its first choice, the fast key held and a click every 15
// frames) until the battle's scene begins and saves its field page into slot 3.
void SaveTheFieldIntoSlot3(const fs::path& install, const fs::path& save) {
    std::ostringstream in;
    in << "1 choose 1\n1 hold CONTROL 5000\n";
    for (int frame = 30; frame <= 5000; frame += 15) in << frame << " click 400 300\n";
    in << "label battle in battle\n80 save 3\n";
    ASSERT_TRUE(RunTheRunner(install, save, "runner", in.str(), 5100)) << ReadText(install / "runner.txt");
    ASSERT_TRUE(fs::exists(save / "tq5830-a-0003.bin")) << ReadText(install / "runner.txt");
    ASSERT_NE(ReadText(install / "runner.json").find(reinterpret_cast<const char*>(u8"夜の色に沈んでいた。")),
              std::string::npos)
        << "the save is meant to hold the field page before the battle";
}

// Stages wait for a pixel: the moon over the field (620, 110), the message window over it, the
// golem's stone body (479, 300), its second core once it is broken open, 蓮 after the won battle.
// Shots without a wait are plain imports.
constexpr char kScript[] = R"SH(
shot() { import -window "$w" "$1.png" 2>/dev/null; }
pixel() { import -window "$w" px.png 2>/dev/null && convert px.png -format "%[hex:p{$1,$2}]" info: 2>/dev/null; }
# The battle reads the button as it is at its ticks, once a frame: a press is held over several
# frames of a loaded machine.
press() { xdotool mousemove --window "$w" $1 $2 sleep 0.1 mousedown 1 sleep 0.4 mouseup 1 sleep 0.25; }
# A target at ($1, $2); then the wait until the magic circle has opened (its top rim at (400, 93)).
target() {
  before=$(pixel 400 93)
  press $1 $2
  for i in $(seq 1 60); do [ "$(pixel 400 93)" != "$before" ] && break; sleep 0.1; done
  sleep 0.3
}
# Clicks while the pixel ($1, $2) is (or, with $4 = !, is not) $3, one a second, at most $5.
click_while() {
  for i in $(seq 1 $5); do
    p=$(pixel $1 $2)
    if [ "$4" = "!" ]; then [ "$p" != "$3" ] || return 0; else [ "$p" = "$3" ] || return 0; fi
    xdotool click 1; sleep 1
  done
}
# The points of a pentagram about the centre from its top vertex; a shot after the fourth.
pentagram() {
  n=0
  for p in "400 100" "282 462" "590 238" "210 238" "518 462" "400 100"; do
    press $p
    n=$((n + 1)); [ $n -eq 4 ] && [ -n "$1" ] && { xdotool mousemove --window "$w" 520 420; sleep 0.2; shot "$1"; }
  done
}
./tq5830 & pid=$!
w=$(wait_window $pid 1200) || echo "no game window within 120 s" >> "$1/failed.txt"
xdotool windowactivate --sync "$w" >/dev/null 2>&1
stage logo 400 300 E0E8F0 90 && xdotool mousemove --window "$w" 400 300 click 1
stage title 332 413 304070 90 && xdotool mousemove --window "$w" 400 300 mousemove --window "$w" 400 413 sleep 0.5 click 1
# Slot 3 (row 3) chosen twice; slot 1 above it is empty.
stage load 40 115 435067 60 && xdotool mousemove --window "$w" 300 330 sleep 0.3 click 1 sleep 0.5 click 1 sleep 0.3 mousemove --window "$w" 700 60
# The field, then its three pages clicked on while the message window is up (its colour at (400, 540)
# over the field); the window closes, black, the battle fades in.
stage field 620 110 E8F0FF 90
stage page 400 540 101C21 30 && click_while 400 540 101C21 = 30
if stage battle 479 300 6A6258 30; then
  # The golem's core on its chest: the circle opens.
  target 310 230; shot circle
  pentagram figure
  sleep 0.3; shot spells
  # The hit, then the golem broken open, its core low on the left.
  if stage broken 185 440 FF3020 30; then
    target 170 420
    pentagram
  fi
  # The field again, and 蓮 (his green shirt) after the page of the won battle.
  stage after 620 110 E8F0FF 60 && click_while 560 280 306030 ! 20
  stage won 560 280 306030 10
fi
kill $pid 2>/dev/null; finish $pid "$1/exit.txt"
)SH";

TEST(ProgramBattleWindow, TheBattleIsWonWithRealClicksAndTheFieldComesBack) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path install = TQ_WORK_DIR;
    InstallProgramCopy(TQ_PROGRAM_DIR, install);
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    WriteSampleSettings(install, save, [](CGameSystemInf& s) { s.SetConfirm(2, false); });
    SaveTheFieldIntoSlot3(install, save);
    if (::testing::Test::HasFatalFailure()) return;
    RunInDisplay(install, kScript);
    EXPECT_EQ(ReadText(install / "stages.txt"), "logo\ntitle\nload\nfield\npage\nbattle\nbroken\nafter\nwon\n")
        << "screenshots in " << install << "\n" << DisplayReport(install);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    KeepStagePictures(install, "sample-battle-window-", {"battle", "circle", "figure", "spells", "broken", "won"});
}

}  // namespace
