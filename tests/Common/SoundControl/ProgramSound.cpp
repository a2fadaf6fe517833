// The real program on the sample data with SDL's disk-writer audio driver: sound starts (one
// device, the codec, DirectSound), the silent loop plays and the output file grows at the
// output's rate for as long as the program runs; without a device it shows one box and runs on
// silently. And the sample's title music played through the same output stage by
// `tqtool snd play` reaches the file as real samples.
#include <gtest/gtest.h>

#include <csignal>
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



// Signed 16-bit stereo frames of a disk-writer file and their largest magnitude.
int PeakOf(const fs::path& raw) {
    std::ifstream in(raw, std::ios::binary);
    int peak = 0;
    short s = 0;
    while (in.read(reinterpret_cast<char*>(&s), 2)) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

TEST(ProgramSound, TheProgramsOutputRunsOnSdlAndTheTitleMusicReachesIt) {
    InitLog();
    const fs::path bin = TQ_PROGRAM_DIR;
    const fs::path install = TQ_WORK_DIR;
    fs::remove_all(install);
    fs::create_directories(install);
    for (const char* f : {"tq5830", "libOndrel.so", "libtqgtk.so", "tq5830.dll", "tqtool"}) fs::copy_file(bin / f, install / f);
    fs::copy(bin / "HD", install / "HD", fs::copy_options::recursive);
    fs::copy(bin / "CD", install / "CD", fs::copy_options::recursive);
    const fs::path home = install / "home";
    const fs::path save = home / "Qomb" / "tq5830" / "Savedata";
    WriteSampleSettings(install, save);

    const std::string script = R"(
export XDG_DATA_HOME="$1/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk ASAN_OPTIONS=detect_leaks=0
cd "$1"
SDL_DISKAUDIOFILE="$1/title.raw" ./tqtool snd play HD/BM0000.bin 0 2 > "$1/play.txt" 2>&1
SDL_DISKAUDIOFILE="$1/program.raw" ./tq5830 & pid=$!
for i in $(seq 1 300); do
  sleep 0.2
  [ -s "$1/program.raw" ] && [ $(stat -c %s "$1/program.raw") -gt 529200 ] && break
done
kill -TERM $pid
for i in $(seq 1 150); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && kill -KILL $pid
wait $pid; echo $? > "$1/exit.txt"
# Without a device: one box, and the program runs silently.
cp -r "$1/home" "$1/home2"
XDG_DATA_HOME="$1/home2" TQ_NO_AUDIO_DEVICE=1 ./tq5830 > "$1/silent.txt" 2>&1 & pid=$!
sleep 4
kill -TERM $pid
for i in $(seq 1 150); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && kill -KILL $pid
wait $pid; echo $? > "$1/exit2.txt"
)";
    std::ofstream(install / "run.sh") << script;
    const std::string command = "timeout 200 sh '" + (install / "run.sh").string() + "' '" + install.string() + "' > '" +
                                (install / "run.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(install / "run.txt");

    // The title music: about two seconds of real samples.
    EXPECT_GE(fs::file_size(install / "title.raw"), 2u * 176400 * 9 / 10) << ReadText(install / "play.txt");
    EXPECT_GT(PeakOf(install / "title.raw"), 4000) << ReadText(install / "play.txt");
    // The program: more than three seconds of output, ended cleanly.
    EXPECT_GT(fs::file_size(install / "program.raw"), 3u * 176400);
    EXPECT_EQ(ReadText(install / "exit.txt"), "0\n");
    const auto log = LogTexts(save / "tq5830.log");
    auto has = [&log](const std::string& text) {
        for (const std::string& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Wave out devices : num=1"));
    EXPECT_TRUE(has("ACM driver : num=1"));
    EXPECT_TRUE(has("サウンドは正常に再生できます。"));
    EXPECT_FALSE(has("警告: 無音を開くことが出来ません。\n")) << "the sample's silent.bin opens";
    EXPECT_FALSE(has("load failed : static se"));
    EXPECT_FALSE(has("ExitErrorReprot entry"));

    EXPECT_EQ(ReadText(install / "exit2.txt"), "0\n");
    const std::string shown = ReadText(install / "silent.txt");
    size_t boxes = 0;
    for (size_t at = shown.find("[message box]"); at != std::string::npos; at = shown.find("[message box]", at + 1)) ++boxes;
    EXPECT_EQ(boxes, 1u) << shown;
    const auto silentLog = LogTexts(install / "home2" / "Qomb" / "tq5830" / "Savedata" / "tq5830.log");
    bool zero = false, loop = false;
    for (const std::string& l : silentLog) {
        zero = zero || l.find("Wave out devices : num=0") != std::string::npos;
        loop = loop || l.find("main massage loop - enter") != std::string::npos;
    }
    EXPECT_TRUE(zero);
    EXPECT_TRUE(loop) << "the game runs on without sound";
    if (!::testing::Test::HasFailure()) fs::remove_all(install);
}

}  // namespace
