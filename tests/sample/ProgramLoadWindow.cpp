// The real program under a virtual X display on a copy of itself and the sample data, with a set of
// saved games the test writes into the save folder: the title's load item opens the load screen,
// which shows the slots' small thumbnails and memos and, under the pointer, the large thumbnail;
// an empty slot chosen there starts a new game in the room, and a game the scenario runner saved
// goes on where it was saved. Real input events (xdotool);
// the screenshots stay beside the work folder for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "Lib/app/TraceLog.h"
#include "Lib/user/gaf004/PngWriter.h"
#include "tests/Common/main/LogTexts.h"
#include "tests/Common/main/ProgramDisplay.h"
#include "tests/Common/main/ProgramSettings.h"
#include "tests/sample/SampleRunner.h"
#include "tests/tools/scenario-runner/RunnerTestSupport.h"
#include "tools/slot/SlotFileWriter.h"

namespace fs = std::filesystem;

namespace {

// A picture of the saved moment: a sky of the slot's colour over a dark floor.
struct SScene {
    BYTE sky[3];
};
int ScenePixel(SEncodePixel* p, void* data) {
    const auto* s = static_cast<const SScene*>(data);
    const bool floor = p->y * 5 >= p->height * 4;
    for (int i = 0; i < 3; ++i) p->pixel[i] = floor ? 0x30 : s->sky[i];
    p->pixel[3] = 0xFF;
    return 0;
}
DWORD Append(const void* data, DWORD n, DWORD, void* sink) {
    auto* out = static_cast<tq::slot::Bytes*>(sink);
    out->insert(out->end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + n);
    return 0;
}
DWORD NoFlush(void*) { return 0; }
tq::slot::Bytes ScenePng(LONG w, LONG h, SScene scene) {
    tq::slot::Bytes out;
    CPngWriter writer;
    writer.SetOutput(Append, NoFlush, 0, 0, &out);
    const RECT r{0, 0, w, h};
    EXPECT_EQ(writer.Write(&r, ScenePixel, &scene, 6), 0u);
    return out;
}

void WriteSlot(const fs::path& save, unsigned n, SScene scene, const char* title, const char* memo) {
    tq::slot::SSlotSummary s;
    s.saveTimeLow = 0x2A3B4C00u;
    s.saveTimeHigh = 0x01DB7000u;
    s.playTime = 3723000ull * n;
    s.title = title;  // narrow literals are Shift-JIS already
    s.memo = memo;
    char name[32];
    std::snprintf(name, sizeof name, "tq5830-a-%04u.bin", n);
    const auto bytes = tq::slot::BuildSlotFile(s, ScenePng(100, 75, scene), ScenePng(400, 300, scene), {'B', 'O', 'D', 'Y'});
    std::ofstream(save / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
}

constexpr char kScript[] = R"SH(
./tq5830 & pid=$!
w=$(wait_window $pid 1200) || echo "no game window within 120 s" >> "$1/failed.txt"
xdotool windowactivate --sync "$w" >/dev/null 2>&1
stage logo 400 300 E0E8F0 90 && xdotool mousemove --window "$w" 400 300 click 1
# The load item, below "new game".
stage title 332 413 304070 90 && xdotool mousemove --window "$w" 400 300 mousemove --window "$w" 400 413 sleep 0.5 click 1
# Slot 1's small thumbnail in the first row, then, with the pointer on that row, its large one.
stage load 40 115 C04030 60 && xdotool mousemove --window "$w" 300 140
# (The pointer is moved again until the second row shows: a loaded machine may drop a lone move.)
if stage large 590 150 C04030 30; then
  for i in $(seq 1 10); do
    xdotool mousemove --window "$w" 300 226 sleep 0.1 mousemove --window "$w" 306 234
    stage other 590 150 3060C0 3 && break
  done
fi
# An empty slot (row 4, slot 4) chosen twice starts a new game: the start scenario's room.
xdotool mousemove --window "$w" 300 420 sleep 0.3 click 1 sleep 0.5 click 1 sleep 0.3 mousemove --window "$w" 700 60
stage room 20 560 806048 90
# The program ends in order on SIGTERM (the end of the session), exit code 0.
kill $pid 2>/dev/null; finish $pid "$1/exit.txt"
)SH";

// A real saved game: the runner plays the sample's start scenario (its first choice, a click every
// 15 frames) to 蓮's page in the evening garden and saves it into slot 3.
void SaveTheEveningIntoSlot3(const fs::path& install, const fs::path& save) {
    std::string input = "1 choose 1\n";
    for (int frame = 30; frame <= 640; frame += 15) input += std::to_string(frame) + " click 400 300\n";
    input += "650 save 3\n";
    ASSERT_TRUE(RunTheRunner(install, save, "runner", input, 700)) << ReadText(install / "runner.txt");
    ASSERT_TRUE(fs::exists(save / "tq5830-a-0003.bin")) << ReadText(install / "runner.txt");
    ASSERT_NE(ReadText(install / "runner.json").find(reinterpret_cast<const char*>(u8"もう夕方か。")), std::string::npos)
        << "the save is meant to hold 蓮's evening page";
}

constexpr char kLoadScript[] = R"SH(
./tq5830 & pid=$!
w=$(wait_window $pid 1200) || echo "no game window within 120 s" >> "$1/failed.txt"
xdotool windowactivate --sync "$w" >/dev/null 2>&1
stage logo 400 300 E0E8F0 90 && xdotool mousemove --window "$w" 400 300 click 1
stage title 332 413 304070 90 && xdotool mousemove --window "$w" 400 300 mousemove --window "$w" 400 413 sleep 0.5 click 1
# Slot 3 (row 3) chosen twice: the saved game goes on in the evening garden with 蓮 (his green shirt),
# not in the morning room of a new game. A second click the screen did not take (it can still be busy
# with the slot's pictures) is given again, the pair at most five times.
if stage load 40 115 C04030 60; then
  for i in $(seq 1 5); do
    xdotool mousemove --window "$w" 300 330 sleep 0.3 click 1 sleep 0.5 click 1 sleep 0.3 mousemove --window "$w" 700 60
    stage evening 560 280 306030 18 && break
  done
fi
kill $pid 2>/dev/null; finish $pid "$1/exit.txt"
)SH";

TEST(ProgramLoadWindow, ASavedGameChosenThereGoesOnWhereItWasSaved) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = std::string(TQ_WORK_DIR) + "-saved";
    InstallProgramCopy(bin, install);
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    WriteSampleSettings(install, save, [](CGameSystemInf& s) { s.SetConfirm(2, false); });
    WriteSlot(save, 1, {{0xC0, 0x40, 0x30}}, "朝の部屋", "葵と出かける前");
    SaveTheEveningIntoSlot3(install, save);
    if (::testing::Test::HasFatalFailure()) return;
    RunInDisplay(install, kLoadScript);
    EXPECT_EQ(ReadText(install / "stages.txt"), "logo\ntitle\nload\nevening\n")
        << "screenshots in " << install << "\n" << DisplayReport(install);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    KeepStagePictures(install, "sample-load-window-", {"evening"});
}

// A game saved in the 3D room: the runner plays on past the evening garden and the storm (the fast
// key held), wins the battle on the way home (a spell at the golem's chest core, then one at its
// second core, again until they hit: the battle runs on real time) and plays on to the sample's 3D
// room, where it saves the game into slot 4 during the camera's walk (without the fast key, which
// would end the walk). Loaded by the real program, the room is drawn again over its background from
// the saved camera; the next click goes on to the dusk page, where a blue veil falls over the picture.
void SaveThe3DRoomIntoSlot4(const fs::path& install, const fs::path& save) {
    const auto clicks = [](int from, int to) {
        std::string out;
        for (int frame = from; frame <= to; frame += 15) out += std::to_string(frame) + " click 400 300\n";
        return out;
    };
    std::string input = "1 choose 1\n1 hold CONTROL 5000\n" + clicks(30, 5000) + "label fight in battle\n";
    for (int frame = 50; frame <= 1400; frame += 340)
        input += runnertest::PressAt(frame, 310, 230) + runnertest::Pentagram(frame + 25) +
                 runnertest::PressAt(frame + 170, 170, 420) + runnertest::Pentagram(frame + 195);
    input += "label room3d in o3d\n" + clicks(30, 3000) + "label walk in o3d\n5 save 4\n";
    ASSERT_TRUE(RunTheRunner(install, save, "runner-3d", input, 8000)) << ReadText(install / "runner-3d.txt");
    const std::string slot = ReadText(save / "tq5830-a-0004.bin");
    ASSERT_FALSE(slot.empty()) << ReadText(install / "runner-3d.txt");
    EXPECT_NE(slot.find("AdWO"), std::string::npos) << "the save holds the 3D scene";
}

// The colour of a pixel of a screenshot, "RRGGBB".
std::string PixelOf(const fs::path& png, int x, int y) {
    const fs::path out = png.parent_path() / "pixel.txt";
    const std::string command = "convert '" + png.string() + "' -format '%[hex:p{" + std::to_string(x) + "," +
                                std::to_string(y) + "}]' info: > '" + out.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? ReadText(out) : std::string();
}
bool IsGrey(const std::string& hex) {
    if (hex.size() < 6) return false;
    const int r = std::stoi(hex.substr(0, 2), nullptr, 16), g = std::stoi(hex.substr(2, 2), nullptr, 16),
              b = std::stoi(hex.substr(4, 2), nullptr, 16);
    return std::abs(r - g) < 24 && std::abs(g - b) < 24 && std::abs(r - b) < 24;
}

constexpr char k3DRoomScript[] = R"SH(
# Stage $1 once the pixel ($2, $3) no longer has the colour $4 (for up to $5 s).
stage_off() {
  [ -n "$w" ] || return 1
  for i in $(seq 1 $(( $5 * 4 ))); do
    if import -window "$w" shot.png 2>/dev/null && c=$(convert shot.png -format "%[hex:p{$2,$3}]" info: 2>/dev/null) &&
       [ -n "$c" ] && [ "$c" != "$4" ]; then
      mv shot.png "$1.png"; echo "$1" >> stages.txt; return 0
    fi
    sleep 0.25
  done
  return 1
}
./tq5830 & pid=$!
w=$(wait_window $pid 1200) || echo "no game window within 120 s" >> "$1/failed.txt"
xdotool windowactivate --sync "$w" >/dev/null 2>&1
stage logo 400 300 E0E8F0 90 && xdotool mousemove --window "$w" 400 300 click 1
stage title 332 413 304070 90 && xdotool mousemove --window "$w" 400 300 mousemove --window "$w" 400 413 sleep 0.5 click 1
# Slot 4 (row 4) chosen twice; once the loaded game has faded in (the background's window frame in
# its own colour) the room stands on the desk again.
stage load 40 115 C04030 60 && xdotool mousemove --window "$w" 300 420 sleep 0.3 click 1 sleep 0.5 click 1 sleep 0.3 mousemove --window "$w" 700 60
stage room3d 600 70 604830 90
# The saved walk's wait ends at once: the night page comes; its click starts the dusk, whose veil
# darkens the frame too and stays once the dusk has run to its end.
# A click at a time, each left to work for 3 s (the first may only finish the page's reveal; one
# during the 2 s of dusk would end it at once).
for i in 1 2 3 4; do
  sleep 1; xdotool mousemove --window "$w" 400 300 sleep 0.2 click 1 sleep 0.3 mousemove --window "$w" 700 60
  sleep 3; stage_off dusk 600 70 604830 1 && break
done
kill $pid 2>/dev/null; finish $pid "$1/exit.txt"
)SH";

TEST(ProgramLoadWindow, AGameSavedInThe3DRoomComesBackWithItsSceneAndCamera) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = std::string(TQ_WORK_DIR) + "-3d";
    InstallProgramCopy(bin, install);
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    WriteSampleSettings(install, save, [](CGameSystemInf& s) { s.SetConfirm(2, false); });
    WriteSlot(save, 1, {{0xC0, 0x40, 0x30}}, "朝の部屋", "葵と出かける前");
    SaveThe3DRoomIntoSlot4(install, save);
    if (::testing::Test::HasFatalFailure()) return;
    RunInDisplay(install, k3DRoomScript);
    EXPECT_EQ(ReadText(install / "stages.txt"), "logo\ntitle\nload\nroom3d\ndusk\n")
        << "screenshots in " << install << "\n" << DisplayReport(install);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    // Below the room's far edge the stone floor of the 3D scene, not the background's sky.
    EXPECT_TRUE(IsGrey(PixelOf(install / "room3d.png", 250, 320))) << PixelOf(install / "room3d.png", 250, 320);
    KeepStagePictures(install, "sample-load-window-", {"room3d", "dusk"});
}

TEST(ProgramLoadWindow, TheTitlesLoadItemShowsTheSavedGamesAndAnEmptySlotStartsANewOne) {
    if (std::system("for c in Xvfb xdotool wmctrl openbox import convert; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = TQ_WORK_DIR;
    InstallProgramCopy(bin, install);
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    // No question before an empty slot starts a new game.
    WriteSampleSettings(install, save, [](CGameSystemInf& s) { s.SetConfirm(2, false); });
    WriteSlot(save, 1, {{0xC0, 0x40, 0x30}}, "朝の部屋", "葵と出かける前");
    WriteSlot(save, 2, {{0x30, 0x60, 0xC0}}, "夕方の帰り道", "蓮の返事を待つ");
    RunInDisplay(install, kScript);
    EXPECT_EQ(ReadText(install / "stages.txt"), "logo\ntitle\nload\nlarge\nother\nroom\n")
        << "screenshots in " << install << "\n" << DisplayReport(install);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    KeepStagePictures(install, "sample-load-window-", {"load", "large", "room"});
}

}  // namespace
