// The sample game's own first page, run by the runner on the sample data as the game runs it: the
// first line, 「早起きした」 with its ruby among it, lies on the message window's own background (the
// window over the room's wall), with nothing dark behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/tools/scenario-runner/RunnerTestSupport.h"

namespace {

using namespace runnertest;

int Sum(DWORD rgb) { return static_cast<int>((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)); }

// Relative luminance of an sRGB colour, and the contrast ratio of white text against it.
double Luminance(DWORD rgb) {
    const auto channel = [](DWORD v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}
double ContrastOfWhite(DWORD rgb) { return 1.05 / (Luminance(rgb) + 0.05); }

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

    // The scenario puts the message window in the lower third, 290 pixels below its default place,
    // and the page goes with it: the text area's first line is drawn at y 390, its ruby 8 pixels
    // above; the line's first eighteen characters from x 136, 早起 at columns 9 and 10. Left of the
    // text area (x 110) the window lies over the wall alone, whose gradient runs from top to
    // bottom: each row's own background. The glyphs only lighten it.
    constexpr DWORD kTop = 100 + 290;
    int dark = 0, rubyInk = 0, wordInk = 0;
    DWORD firstDark = 0, firstDarkAt = 0;
    for (DWORD y = kTop - 14; y < kTop + 32; ++y) {
        const DWORD background = s.At(110, y);
        for (DWORD x = 136; x < 472; ++x) {
            const DWORD p = s.At(x, y);
            if (Sum(p) < Sum(background) - 12 && dark++ == 0) {
                firstDark = p;
                firstDarkAt = y * 1000 + x;
            }
            // White ink (the ruby's 8-pixel strokes cover few pixels whole).
            if (Sum(p) > Sum(background) + 90 && x >= 352 && x < 400) ++(y < kTop ? rubyInk : wordInk);
        }
    }
    EXPECT_EQ(dark, 0) << "pixels darker than the window's background behind the first line, the first at ("
                       << firstDarkAt % 1000 << ", " << firstDarkAt / 1000 << ") " << std::hex << firstDark;
    // White text is readable on what shows through the window's body, wherever the page's three
    // lines go: a contrast of 4.5:1 or more at both ends of the text area.
    double worst = 100;
    for (DWORD y = kTop - 14; y < kTop + 110; ++y)
        for (DWORD x : {110u, 720u}) worst = std::min(worst, ContrastOfWhite(s.At(x, y)));
    EXPECT_GE(worst, 4.5) << "white text against the window's body";
    EXPECT_GT(rubyInk, 10) << "the ruby over the word at columns 9 and 10";
    EXPECT_GT(wordInk, 40) << "the ruby's base characters";
    fs::remove_all(root);
}

}  // namespace
