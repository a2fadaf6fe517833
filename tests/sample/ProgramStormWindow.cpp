// The real program under a virtual X display on a copy of itself and the sample data: a game the
// scenario runner saved on the first page of the evening storm (sample/scenario/effects.scn) is
// loaded from the title, and real clicks (xdotool) play the storm: the scroll from the sky down to
// the field, the rain, the lightning flash and the run for the porch under focus lines, then the
// rest of the storm to the field of the way home. The screenshots stay beside the work folder for a
// person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Lib/app/TraceLog.h"
#include "tests/Common/main/LogTexts.h"
#include "tests/Common/main/ProgramDisplay.h"
#include "tests/Common/main/ProgramSettings.h"
#include "tests/sample/SampleRunner.h"

namespace fs = std::filesystem;

namespace {

// The runner plays the start scenario (its first choice, the fast key held and a click every 15
// frames) until the storm begins and saves its first page, 蓮 pointing at the sky, into slot 3.
void SaveTheStormIntoSlot3(const fs::path& install, const fs::path& save) {
    std::ostringstream in;
    in << "1 choose 1\n1 hold CONTROL 3000\n";
    for (int frame = 30; frame <= 3000; frame += 15) in << frame << " click 400 300\n";
    in << "label effects in effects\n10 save 3\n";
    ASSERT_TRUE(RunTheRunner(install, save, "runner", in.str(), 3100)) << ReadText(install / "runner.txt");
    ASSERT_TRUE(fs::exists(save / "tq5830-a-0003.bin")) << ReadText(install / "runner.txt");
    ASSERT_NE(ReadText(install / "runner.json").find(reinterpret_cast<const char*>(u8"空を見てごらん")), std::string::npos)
        << "the save is meant to hold the storm's first page";
}

// Each check compares a screenshot with an earlier one ("differs" counts the pixels of a region that
// changed by more than 8 %, "mean" is the grey level of the sky's quarter), or reads one pixel's red.
constexpr char kScript[] = R"SH(
./tq5830 & pid=$!
w=$(wait_window $pid 1200) || echo "no game window within 120 s" >> "$1/failed.txt"
xdotool windowactivate --sync "$w" >/dev/null 2>&1
stage logo 400 300 E0E8F0 90 && xdotool mousemove --window "$w" 400 300 click 1
stage title 332 413 304070 90 && xdotool mousemove --window "$w" 400 300 mousemove --window "$w" 400 413 sleep 0.5 click 1
# The load screen (its first tab marked), then slot 3 (row 3) chosen twice.
quit() { kill $pid 2>/dev/null; finish $pid "$1/exit.txt"; exit 0; }
stage load 32 91 FFF0A0 60 || quit "$1"
# (The screen takes input once it has opened; a click is repeated until the screen goes.)
sleep 1; xdotool mousemove --window "$w" 300 330 sleep 0.3 click 1
for i in $(seq 1 10); do
  sleep 1; import -window "$w" shot.png 2>/dev/null || continue
  [ "$(convert shot.png -format "%[hex:p{32,91}]" info: 2>/dev/null)" = "FFF0A0" ] || break
  xdotool click 1
done
xdotool mousemove --window "$w" 400 200
# The storm's first page: 蓮 in the evening garden.
stage evening 560 280 306030 90 || quit "$1"
red() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)]" info: 2>/dev/null; }
differs() {
  convert "$1" -crop "$3" +repage a.png && convert "$2" -crop "$3" +repage b.png &&
    compare -metric AE -fuzz 8% a.png b.png null: 2>&1 | cut -d' ' -f1
}
mean() { convert "$1" -crop 400x300+0+0 -colorspace Gray -format "%[fx:int(1000*mean)]" info: 2>/dev/null; }
# Screenshots every quarter second for up to $1 s until the test $2... holds for shot.png.
until_shot() {
  local n=$(( $1 * 4 )); shift
  for i in $(seq 1 $n); do
    sleep 0.25; import -window "$w" shot.png 2>/dev/null || continue
    "$@" && return 0
  done
  return 1
}
sky_not_orange() { r=$(red shot.png 400 20); [ -n "$r" ] && [ "$r" -lt 160 ]; }
sky_orange() { r=$(red shot.png 400 20); [ -n "$r" ] && [ "$r" -gt 200 ]; }
raining() { n=$(differs calm.png shot.png 400x330+0+0); [ "${n:-0}" -gt 300 ]; }
lines() { n=$(differs rain.png shot.png 400x330+0+0); [ "${n:-0}" -gt 5000 ]; }
bright() { m=$(mean shot.png); [ "${m:-0}" -gt $(( $(mean rain.png) + 150 )) ]; }
# A click, and screenshots for up to $1 s until the test $2 holds; again (the first click may only
# have finished the page's reveal) up to three times. The picture that passed is kept as $3.png.
advance() {
  for t in 1 2 3; do
    xdotool click 1
    until_shot $1 $2 && { mv shot.png $3.png; echo $3 >> stages.txt; return 0; }
  done
  return 1
}
# The camera pans down from the blue sky to the green field (the evening's sky is orange); a click
# would cut it short, so the next waits for the evening garden again, without 蓮: the calm.
advance 4 sky_not_orange scroll
until_shot 15 sky_orange && sleep 2 && import -window "$w" calm.png
# The next page brings the rain over the evening sky (the left half: no bust-up there).
advance 4 raining rain
# The thunder: the lightning flashes white.
sleep 2; advance 3 bright flash
# 蓮's shout, then the run: focus lines from the screen's edges over the shaking garden.
sleep 3; advance 4 lines focus
# The rest of the storm, then the game goes on to the field of the way home (the moon over it).
clicks field 620 110 E8F0FF 40
kill $pid 2>/dev/null; finish $pid "$1/exit.txt"
)SH";

TEST(ProgramStormWindow, ASavedGameLoadedIntoTheStormShowsItsEffects) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert compare; do command -v $c >/dev/null || exit 1; done") !=
        0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path install = TQ_WORK_DIR;
    InstallProgramCopy(TQ_PROGRAM_DIR, install);
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    WriteSampleSettings(install, save, [](CGameSystemInf& s) { s.SetConfirm(2, false); });
    SaveTheStormIntoSlot3(install, save);
    if (::testing::Test::HasFatalFailure()) return;
    RunInDisplay(install, kScript);
    EXPECT_EQ(ReadText(install / "stages.txt"), "logo\ntitle\nload\nevening\nscroll\nrain\nflash\nfocus\nfield\n")
        << "screenshots in " << install << "\n" << DisplayReport(install);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    KeepStagePictures(install, "sample-storm-", {"scroll", "rain", "flash", "focus"});
}

}  // namespace
