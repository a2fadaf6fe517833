// The real program under a virtual X display ends on SIGTERM, and when its X server goes away, as on
// a quit the player confirmed: no question (the settings keep the end-game question on, a question
// would hold it), the orderly shutdown writes the settings file and the global save, and the exit
// code is 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
#include "tests/Common/main/ProgramSettings.h"

namespace fs = std::filesystem;

namespace {

// Starts the program, waits for its window, runs `end` (sh; $pid is the program's) and gives it
// `seconds` to end; the program's run is then checked, its output for `said` and for the question
// before ending the game (`asked`).
void EndsAsAConfirmedQuit(const char* name, const std::string& end, int seconds, const std::string& said,
                          bool asked = false) {
    if (std::system("for c in Xvfb xdotool; do command -v $c >/dev/null || exit 1; done") != 0)
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = fs::path(TQ_WORK_DIR) / name;
    InstallProgramCopy(bin, install);
    const fs::path save = install / "home" / "Qomb" / "tq5830" / "Savedata";
    // The defaults for the sample's characters and the virtual display's mode; the question before
    // ending the game stays on.
    std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s/", (install / "HD").string().c_str());
    ASSERT_EQ(LoadApplicationConfig(), S_OK);
    SettingsDefaults().desktopWidth = 1024;
    SettingsDefaults().desktopHeight = 768;
    SettingsDefaults().desktopRefreshRate = 60;
    ResetToDefaults(&g_GameSystemInf);
    ResetKeyAssignment(&g_KeyAssignInfo);
    ASSERT_TRUE(g_GameSystemInf.IsConfirmOn(8));
    fs::create_directories(save);
    const fs::path settings = save / kSystemFileName;
    ASSERT_EQ(SystemFile_SaveToPath(settings.string().c_str(), &g_GameSystemInf, &g_KeyAssignInfo, nullptr), S_OK);
    FreeApplicationConfig();
    // A settings file from long ago: the shutdown's write gives it a new time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(settings, old);

    const std::string script = R"(
export XDG_DATA_HOME="$1/home" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
unset SDL_VIDEODRIVER
cd "$1"
./tq5830 & pid=$!
for i in $(seq 1 600); do
  sleep 0.2
  xdotool search --pid $pid --name . >/dev/null 2>&1 && break
done
sleep 2
)" + end + R"(
for i in $(seq 1 $(($2 * 10))); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then
  echo "still running $2 s after the end" > "$1/ended.txt"
  kill -KILL $pid
else
  echo ended > "$1/ended.txt"
fi
wait $pid; echo $? > "$1/exit.txt"
)";
    std::ofstream(install / "run.sh") << script;
    const std::string command = "timeout 240 '" TQ_WITH_DISPLAY "' sh '" + (install / "run.sh").string() +
                                "' '" + install.string() + "' " +
                                std::to_string(seconds) + " > '" + (install / "run.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(install / "run.txt");

    EXPECT_EQ(ReadText(install / "ended.txt"), "ended\n") << ReadText(install / "run.txt");
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n") << ReadText(install / "run.txt");
    EXPECT_GT(fs::last_write_time(settings), old + std::chrono::hours(1)) << "the settings file was written";
    EXPECT_TRUE(fs::exists(save / "tq5830-0000.bin")) << "the global save was written";
    const bool question = ReadText(install / "run.txt").find(reinterpret_cast<const char*>(u8"ゲームを終了しますか")) !=
                          std::string::npos;
    EXPECT_EQ(question, asked) << ReadText(install / "run.txt");
    EXPECT_EQ(ReadText(install / "run.txt").find("Sanitizer"), std::string::npos) << "no process of it ended in disorder";
    EXPECT_NE(ReadText(install / "run.txt").find(said), std::string::npos) << ReadText(install / "run.txt");
    const auto log = LogTexts(save / "tq5830.log");
    bool left = false;
    for (const std::string& l : log) left = left || l.find("main massage loop - leave") != std::string::npos;
    EXPECT_TRUE(left) << "the main loop ended in order";
    if (!::testing::Test::HasFailure() && !std::getenv("TQ_KEEP")) fs::remove_all(install);
}

TEST(ProgramSignal, TerminationIsAConfirmedQuit) { EndsAsAConfirmedQuit("term", "kill -TERM $pid", 30, ""); }

// As a session manager's desktop ends: the server goes, and the program with it, in order.
TEST(ProgramSignal, TheXServerGoingAwayIsAConfirmedQuit) {
    EndsAsAConfirmedQuit("server", "kill -TERM $TQ_X_SERVER_PID", 15,
                         "[display] the connection to the X server");
}

// The player asked to close and the question is up (a box of its own, with a connection of its own)
// when the server goes: the program ends in order all the same.
TEST(ProgramSignal, TheXServerGoingAwayDuringTheQuitQuestionIsAConfirmedQuit) {
    EndsAsAConfirmedQuit("question", R"(
xdotool search --pid $pid --onlyvisible --name . windowfocus --sync key alt+F4
for i in $(seq 1 300); do grep -q "message box\]" "$1/run.txt" && break; sleep 0.1; done
sleep 1
kill -TERM $TQ_X_SERVER_PID
)", 15, "[display] the connection to the X server", true);
}

// A termination signal while the question is up (the files are already written): the quit is
// confirmed at once.
TEST(ProgramSignal, ASignalDuringTheQuitQuestionIsAConfirmedQuit) {
    for (const char* signal : {"TERM", "INT"}) {
        SCOPED_TRACE(signal);
        EndsAsAConfirmedQuit((std::string("question-") + signal).c_str(), std::string(R"(
xdotool search --pid $pid --onlyvisible --name . windowfocus --sync key alt+F4
for i in $(seq 1 300); do grep -q "message box\]" "$1/run.txt" && break; sleep 0.1; done
sleep 1
kill -)") + signal + " $pid\n", 30, "", true);
    }
}

}  // namespace
