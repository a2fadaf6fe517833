// The sample game's own first page, run by the runner on the sample data as the game runs it: the
// first line, 「早起きした」 with its ruby among it, lies on the message window's own background (the
// window over the room's wall), with nothing dark behind it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/tools/scenario-runner/RunnerTestSupport.h"

namespace {

using namespace runnertest;

int Sum(DWORD rgb) { return static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)); }

TEST(SamplePageRun, TheFirstLineAndItsRubyLieOnTheWindowsOwnBackground) {
    const fs::path root = fs::temp_directory_path() / ("tq-samplepage-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path shot = root / "page.png", dump = root / "page.json";
    const std::string command = std::string("\"") + RUNNER_PATH + "\" --adventure --frames 2000 --data " +
                                Q(TQ_SAMPLE_DIR) + " --shot " + Q(shot) + " --dump " + Q(dump) + " start > " +
                                Q(root / "out.txt") + " 2> " + Q(root / "err.txt");
    const int rc = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Slurp(root / "err.txt");
    // The run stood still at the first page's click wait, the whole page shown.
    const std::string json = Slurp(dump);
    ASSERT_NE(json.find("\"text\": {\"state\": \"atEnd\", \"waiting\": true"), std::string::npos) << json;
    ASSERT_NE(json.find(reinterpret_cast<const char*>(u8"\"base\": 2, \"text\": \"はやお\"")), std::string::npos) << json;
    fs::copy_file(shot, fs::absolute("SampleFirstPage.png"), fs::copy_options::overwrite_existing);
    const Shot s = ReadShot(shot);
    ASSERT_EQ(s.width, 800u);

    // The text area's first line is drawn at y 100, its ruby 8 pixels above; the line's first
    // eighteen characters from x 136, 早起 at columns 9 and 10. Left of the text area (x 110) the
    // window lies over the wall alone, whose gradient runs from top to bottom: each row's own
    // background. The glyphs only lighten it; the room's window frame (x 477 on) is left out.
    int dark = 0, rubyInk = 0, wordInk = 0;
    DWORD firstDark = 0, firstDarkAt = 0;
    for (DWORD y = 86; y < 132; ++y) {
        const DWORD background = s.At(110, y);
        for (DWORD x = 136; x < 472; ++x) {
            const DWORD p = s.At(x, y);
            if (Sum(p) < Sum(background) - 12 && dark++ == 0) {
                firstDark = p;
                firstDarkAt = y * 1000 + x;
            }
            // White ink (the ruby's 8-pixel strokes cover few pixels whole).
            if (Sum(p) > Sum(background) + 90 && x >= 352 && x < 400) ++(y < 100 ? rubyInk : wordInk);
        }
    }
    EXPECT_EQ(dark, 0) << "pixels darker than the window's background behind the first line, the first at ("
                       << firstDarkAt % 1000 << ", " << firstDarkAt / 1000 << ") " << std::hex << firstDark;
    EXPECT_GT(rubyInk, 10) << "the ruby over the word at columns 9 and 10";
    EXPECT_GT(wordInk, 40) << "the ruby's base characters";
    fs::remove_all(root);
}

}  // namespace
