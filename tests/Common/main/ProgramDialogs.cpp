// The real program's dialogs under a virtual X display: `tq5830 setting` opens the settings dialog
// (and nothing else) in the middle of the screen, and with the boot dialog switched on the start
// shows it, Enter on its Start button goes on into the game window. Each run has an X server of its own (tests/with-display.sh),
// so that runs in parallel never meet on one display; the
// program's windows are found by its process id (the titles are UTF-8 and not matched through the
// locale), with generous waits: a sanitised build on a loaded machine takes many seconds to start
// GTK. Each dialog is written as a PNG beside the run. Without the dialog view's module beside
// it the program says why no dialog shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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


std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A copy of the program and the sample data with a settings file of the sample's defaults;
// `adjust` changes the record before it is written.
template <class F>
fs::path Install(const char* name, F adjust) {
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = fs::path(TQ_WORK_DIR) / name;
    InstallProgramCopy(bin, install);
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", (install / "HD").string().c_str());
    EXPECT_EQ(LoadApplicationConfig(), S_OK);
    SettingsDefaults().desktopWidth = 1024;
    SettingsDefaults().desktopHeight = 768;
    SettingsDefaults().desktopRefreshRate = 60;
    ResetToDefaults(&g_GameSystemInf);
    ResetKeyAssignment(&g_KeyAssignInfo);
    g_GameSystemInf.SetConfirm(8, false);   // ending asks nothing
    g_GameSystemInf.SetConfirm(10, false);  // nor does the settings dialog's Cancel
    adjust(g_GameSystemInf);
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    fs::create_directories(save);
    EXPECT_EQ(SystemFile_SaveToPath((save / kSystemFileName).string().c_str(), &g_GameSystemInf, &g_KeyAssignInfo, nullptr), S_OK);
    FreeApplicationConfig();
    return install;
}

bool HaveTools() {
    return std::system("for c in Xvfb xdotool wmctrl openbox import; do command -v $c >/dev/null || exit 1; done") == 0;
}

TEST(ProgramDialogs, SettingOpensTheSettingsDialog) {
    if (!HaveTools()) GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path install = Install("setting", [](CGameSystemInf&) {});
    const std::string out = RunInDisplay(install, R"sh(
# A window in the middle of the screen, as a game window would be: the window manager would put a
# new window that asks for no place of its own beside it.
xlogo -geometry 640x480+192+144 & other=$!
for i in $(seq 1 100); do xwininfo -name xlogo >/dev/null 2>&1 && break; sleep 0.1; done
./tq5830 setting & pid=$!
w=$(wait_window $pid 1200 !)
if [ -n "$w" ]; then
  sleep 1
  xdotool getwindowname "$w" > "$1/title.txt"
  xwininfo -id "$w" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }' > "$1/geometry.txt"
  windows $pid | wc -l > "$1/count.txt"
  import -window "$w" "$1/setting-dialog.png"
  # The close box is Cancel.
  wmctrl -i -c "$w"
fi
finish $pid "$1/exit.txt"
kill $other
)sh");
    EXPECT_EQ(ReadText(install / "title.txt"), Utf8(u8"設定\n")) << out;
    EXPECT_EQ(ReadText(install / "count.txt"), "1\n") << "only the dialog, no game window";
    // Without an owner the dialog centres itself on the screen (1024 x 768), and shows there
    // (its client area below a caption: a little lower than the middle).
    const std::string geometry = ReadText(install / "geometry.txt");
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(geometry.c_str(), "%d %d %d %d", &x, &y, &w, &h), 4) << geometry;
    EXPECT_NEAR(x + w / 2, 512, 16) << geometry;
    EXPECT_NEAR(y + h / 2, 384 + 12, 16) << geometry;
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << out;
    EXPECT_TRUE(fs::exists(install / "setting-dialog.png"));
    EXPECT_FALSE(fs::exists(install / "failed.txt")) << ReadText(install / "failed.txt");
    if (!::testing::Test::HasFailure()) KeepOnly(install, "setting-dialog.png");
}

TEST(ProgramDialogs, TheBootDialogAppearsAtStartAndStartGoesOnIntoTheGame) {
    if (!HaveTools()) GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path install = Install("boot", [](CGameSystemInf& s) { s.SetBootDialogOn(true); });
    const std::string out = RunInDisplay(install, R"sh(
./tq5830 & pid=$!
d=$(wait_window $pid 1200 !)
if [ -n "$d" ]; then
  sleep 1
  xdotool getwindowname "$d" > "$1/title.txt"
  import -window "$d" "$1/boot-dialog.png"
  # The pixels of the sample picture's moon: the picture the program hands the library shows.
  convert "$1/boot-dialog.png" -alpha off -fill black +opaque "rgb(250,236,180)" -fill white -opaque "rgb(250,236,180)" \
    -format "%[fx:round(mean*w*h)]" info: > "$1/moon.txt"
  # Enter presses the focused default button, Start; pressed again while the dialog stays.
  for i in $(seq 1 12); do
    windows $pid | grep -qx "$d" || break
    wmctrl -i -a "$d"; sleep 0.3; xdotool key Return
    w=$(wait_window $pid 50) && break
  done
  w=$(wait_window $pid 1200)
  [ -n "$w" ] && echo game > "$1/game.txt"
  [ -n "$w" ] && wmctrl -i -c "$w"
fi
finish $pid "$1/exit.txt"
)sh");
    // The library's dialog names itself before the program's framework name.
    EXPECT_EQ(ReadText(install / "title.txt"), Utf8(u8"起動設定／クォンブ・フレームワーク\n")) << out;
    EXPECT_TRUE(fs::exists(install / "boot-dialog.png"));
    EXPECT_GT(std::atoi(ReadText(install / "moon.txt").c_str()), 1000) << "the boot picture in control 1307";
    EXPECT_EQ(ReadText(install / "game.txt"), "game\n") << "Start goes on into the game window\n" << out;
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << out;
    EXPECT_FALSE(fs::exists(install / "failed.txt")) << ReadText(install / "failed.txt");
    const auto log = LogTexts(install / "home" / "Qomb" / "tq5830" / "Savedata" / "tq5830.log");
    bool created = false;
    for (const std::string& l : log) created |= l.find("window was created.\n") != std::string::npos;
    EXPECT_TRUE(created);
    if (!::testing::Test::HasFailure()) KeepOnly(install, "boot-dialog.png");
}

// The question before the game ends is a dialog of the program's own (the display backend's boxes
// draw Japanese with the X server's core fonts, which have none): a window of its process, in the
// middle of the game window; Return takes the default answer, No, and the game goes on; Yes ends it.
TEST(ProgramDialogs, TheQuestionBeforeTheEndIsADialogOverTheGameWindow) {
    if (!HaveTools()) GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path install = Install("quit", [](CGameSystemInf& s) { s.SetConfirm(8, true); });
    const std::string out = RunInDisplay(install, R"sh(
./tq5830 & pid=$!
w=$(wait_window $pid 1200)
place() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x + int(w / 2), y + int(h / 2), w, h }'
}
if [ -n "$w" ]; then
  xdotool windowactivate --sync "$w" >/dev/null 2>&1; sleep 1
  wmctrl -i -c "$w"
  b=$(wait_window $pid 600 !)
  if [ -n "$b" ]; then
    xdotool getwindowname "$b" > "$1/box-title.txt"
    { place "$w"; place "$b"; } > "$1/places.txt"
    import -window "$b" "$1/quit-box.png"
    xdotool windowactivate --sync "$b" windowfocus --sync "$b" >/dev/null 2>&1; sleep 0.5; xdotool key Return
    for i in $(seq 1 100); do windows $pid | grep -qx "$b" || break; sleep 0.1; done
    # (The window list can come back empty while windows go.)
    for i in $(seq 1 50); do n=$(windows $pid | wc -l); [ "$n" -ge 1 ] && break; sleep 0.1; done
    echo "$n" > "$1/after-no.txt"
    wmctrl -i -c "$w"
    b=$(wait_window $pid 600 !)
    # Yes: the first of the two buttons, in the left half of the box's button row.
    [ -n "$b" ] && xdotool mousemove --window "$b" $(( $(place "$b" | cut -d' ' -f3) / 4 )) \
      $(( $(place "$b" | cut -d' ' -f4) - 30 )) sleep 0.3 click 1
  fi
fi
finish $pid "$1/exit.txt"
)sh");
    EXPECT_EQ(ReadText(install / "box-title.txt"), "tq5830\n") << out;
    // The box's middle is the game window's (the game's client area lies below its caption).
    int gx = 0, gy = 0, bx = 0, by = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(ReadText(install / "places.txt").c_str(), "%d %d %*d %*d %d %d %d %d", &gx, &gy, &bx, &by, &w, &h),
              6)
        << ReadText(install / "places.txt");
    EXPECT_NEAR(bx, gx, 4);
    EXPECT_NEAR(by, gy, 16);
    EXPECT_GE(w, 11 * 16) << "room for the question's eleven characters";
    EXPECT_EQ(ReadText(install / "after-no.txt"), "1\n") << "No: the game window alone";
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    EXPECT_FALSE(fs::exists(install / "failed.txt")) << DisplayReport(install);
    const auto log = LogTexts(install / "home" / "Qomb" / "tq5830" / "Savedata" / "tq5830.log");
    int asked = 0;
    for (const std::string& l : log) asked += l.find("ゲームを終了しますか？") != std::string::npos;
    EXPECT_EQ(asked, 2);
    if (!::testing::Test::HasFailure()) KeepOnly(install, "quit-box.png");
}

// A box is transient for and modal over the game window, as on Windows: a click on the game window
// while the question is up leaves the question on top, and the game goes on once it is answered.
TEST(ProgramDialogs, AClickOnTheGameWindowLeavesTheQuestionOnTop) {
    if (!HaveTools()) GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path install = Install("transient", [](CGameSystemInf& s) { s.SetConfirm(8, true); });
    const std::string out = RunInDisplay(install, R"sh(
./tq5830 & pid=$!
w=$(wait_window $pid 1200)
# The stacking order of the manager's clients, lowest first, as decimal ids.
stack() { xprop -root _NET_CLIENT_LIST_STACKING | tr ',#' '\n\n' | grep -o '0x[0-9a-f]*' | while read x; do printf '%d\n' $x; done; }
if [ -n "$w" ]; then
  xdotool windowactivate --sync "$w" >/dev/null 2>&1; sleep 1
  wmctrl -i -c "$w"
  b=$(wait_window $pid 600 !)
  if [ -n "$b" ]; then
    sleep 1
    printf '%d\n' $(xprop -id "$b" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*') > "$1/transient.txt"
    printf '%d\n' "$w" >> "$1/transient.txt"
    xprop -id "$b" _NET_WM_STATE > "$1/state.txt"
    # A click on the game window, then on its caption: the question stays above it.
    xdotool mousemove --window "$w" 40 40 sleep 0.2 click 1 sleep 1
    xdotool windowactivate "$w" >/dev/null 2>&1; sleep 1
    stack > "$1/stack.txt"
    printf '%d %d\n' "$w" "$b" > "$1/ids.txt"
    import -window root "$1/question-over-game.png"
    # Yes ends the game.
    xdotool windowactivate --sync "$b" >/dev/null 2>&1; sleep 0.5
    geo=$(xwininfo -id "$b" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print int(w / 4), h - 30 }')
    xdotool mousemove --window "$b" $geo sleep 0.3 click 1
  fi
fi
finish $pid "$1/exit.txt"
)sh");
    const std::string transient = ReadText(install / "transient.txt");
    const auto line = transient.find('\n');
    ASSERT_NE(line, std::string::npos) << out << DisplayReport(install);
    EXPECT_EQ(transient.substr(0, line + 1), transient.substr(line + 1)) << "the box is transient for the game window";
    EXPECT_NE(ReadText(install / "state.txt").find("_NET_WM_STATE_MODAL"), std::string::npos) << ReadText(install / "state.txt");
    unsigned long game = 0, box = 0;
    ASSERT_EQ(std::sscanf(ReadText(install / "ids.txt").c_str(), "%lu %lu", &game, &box), 2) << out;
    std::istringstream stack(ReadText(install / "stack.txt"));
    int at = 0, gameAt = -1, boxAt = -1;
    for (unsigned long id = 0; stack >> id; ++at) {
        if (id == game) gameAt = at;
        if (id == box) boxAt = at;
    }
    EXPECT_GE(gameAt, 0) << ReadText(install / "stack.txt");
    EXPECT_GT(boxAt, gameAt) << "the question above the game window after the click\n" << ReadText(install / "stack.txt");
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << DisplayReport(install);
    if (!::testing::Test::HasFailure()) KeepOnly(install, "question-over-game.png");
}

TEST(ProgramDialogs, WithoutTheViewModuleTheProgramSaysWhyNoDialogShows) {
    if (!HaveTools()) GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    const fs::path install = Install("no-view", [](CGameSystemInf&) {});
    fs::remove(install / "libtqgtk.so");
    const std::string out = RunInDisplay(install, R"sh(
./tq5830 setting 2> "$1/stderr.txt" & pid=$!
for i in $(seq 1 1200); do grep -q "dialogs cannot be shown" "$1/stderr.txt" && break; sleep 0.1; done
kill -KILL $pid; wait $pid
)sh");
    const std::string err = ReadText(install / "stderr.txt");
    EXPECT_NE(err.find("dialogs cannot be shown: "), std::string::npos) << out << err;
    EXPECT_NE(err.find("libtqgtk.so"), std::string::npos) << err;
    if (!::testing::Test::HasFailure()) fs::remove_all(install);
}


// A dialog ended from outside: the program is started with `arguments`, and once its dialog shows
// `end` runs (sh; $pid is the program's); the process must end within 20 s, with `exit` ("" any).
struct SOutsideEnd {
    const char* name;
    const char* arguments;
    const char* end;
    const char* exit;
};

void EndsTheDialog(const SOutsideEnd& c) {
    SCOPED_TRACE(c.name);
    const fs::path install = Install(c.name, [](CGameSystemInf& s) { s.SetBootDialogOn(true); });
    const std::string out = RunInDisplay(install, std::string(R"sh(
./tq5830 )sh") + c.arguments + R"sh( & pid=$!
d=$(wait_window $pid 1200 !)
if [ -n "$d" ]; then
  sleep 1
  )sh" + c.end + R"sh(
  for i in $(seq 1 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && echo "still running 20 s after the end" > "$1/late.txt"
fi
[ -n "$d" ] && echo shown > "$1/shown.txt"
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -KILL $pid 2>/dev/null
wait $pid; echo $? > "$1/exit.txt"
)sh");
    EXPECT_EQ(ReadText(install / "shown.txt"), "shown\n") << out;
    EXPECT_FALSE(fs::exists(install / "late.txt")) << out;
    if (*c.exit) {
        EXPECT_EQ(ReadText(install / "exit.txt"), c.exit) << out;
    }
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    EXPECT_EQ(out.find("SEGV"), std::string::npos) << out;
    if (!::testing::Test::HasFailure()) fs::remove_all(install);
}

// A termination signal while `tq5830 setting` is up ends the dialog as Cancel would, and the
// process with it.
TEST(ProgramDialogs, SignalsEndTheSettingsDialogAsCancel) {
    if (!HaveTools()) GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    for (const SOutsideEnd& c : {SOutsideEnd{"setting-term", "setting", "kill -TERM $pid", "0\n"},
                                 SOutsideEnd{"setting-int", "setting", "kill -INT $pid", "0\n"},
                                 SOutsideEnd{"setting-hup", "setting", "kill -HUP $pid", "0\n"}})
        EndsTheDialog(c);
}

// The boot dialog (the boot library's own dialog layer) ends as Cancel on a termination signal and
// the start ends in order; with the X server gone the process ends too, before any game window.
TEST(ProgramDialogs, SignalsAndTheServerGoneEndTheBootDialog) {
    if (!HaveTools()) GTEST_SKIP() << "Xvfb, xdotool, wmctrl, openbox and ImageMagick are needed";
    InitLog();
    for (const SOutsideEnd& c : {SOutsideEnd{"boot-term", "", "kill -TERM $pid", "0\n"},
                                 SOutsideEnd{"boot-int", "", "kill -INT $pid", "0\n"},
                                 SOutsideEnd{"boot-hup", "", "kill -HUP $pid", "0\n"},
                                 SOutsideEnd{"boot-server", "", "kill -TERM $TQ_X_SERVER_PID", "1\n"}})
        EndsTheDialog(c);
}

}  // namespace
