// The runner with --adventure: the scenario runs in an adventure task as the game runs it. A BGM
// asked for with its volume, and a bust-up cross-fade read from the dump at half its time and
// checked in that frame's shot at sampled pixels; a text page in the message window, advanced by a
// scripted click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tools/cd3/ScenarioAssembler.h"
#include "tests/tools/scenario-runner/RunnerTestSupport.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

using namespace runnertest;

// The background: teal; bust-up 1: red above y 200, green below (200 x 400); bust-up 2: blue
// (100 x 100); both stand on the middle of their foot.
int TealSource(SEncodePixel* p, void*) {
    p->pixel[0] = 0;
    p->pixel[1] = 128;
    p->pixel[2] = 128;
    return 0;
}
int BlueSource(SEncodePixel* p, void*) {
    p->pixel[0] = 0;
    p->pixel[1] = 0;
    p->pixel[2] = 255;
    p->pixel[3] = 255;
    return 0;
}

// The number after `key` in the first object of the dump's `section` list; -1 when there is none.
long Field(const std::string& json, const std::string& section, const std::string& key) {
    const auto at = json.find("\"" + section + "\": [");
    if (at == std::string::npos) return -1;
    const auto end = json.find(']', at);
    const auto k = json.find("\"" + key + "\": ", at);
    if (k == std::string::npos || k > end) return -1;
    return std::strtol(json.c_str() + k + key.size() + 4, nullptr, 10);
}

class AdventureRunTest : public ::testing::Test {
protected:
    AdventureRunTest() {
        root_ = fs::temp_directory_path() / ("tq-advrun-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "CDFiles");
        fs::create_directories(root_ / "wnd");
        // The message window's skin and the music come from the sample game.
        const fs::path sample(TQ_SAMPLE_DIR);
        fs::copy_file(sample / "skin.bin", root_ / "skin.bin");
        fs::copy_file(sample / "wnd" / "SkinNormal.4ag", root_ / "wnd" / "SkinNormal.4ag");
        fs::copy_file(sample / "wnd" / "SystemTray.4ag", root_ / "wnd" / "SystemTray.4ag");
        fs::copy_file(sample / "wnd" / "MenuItemAdv.png", root_ / "wnd" / "MenuItemAdv.png");
        fs::copy_file(sample / "BM0000.bin", root_ / "BM0000.bin");
        // The text task's click-wait indicator.
        fs::copy_file(sample / "wnd" / "TextState.png", root_ / "wnd" / "TextState.png");
        // The application configuration, whose characters the sound start-up takes.
        fs::create_directories(root_ / "tq5810");
        fs::copy_file(sample / "tq5810" / "Application.Config.cd3", root_ / "tq5810" / "Application.Config.cd3");
        using namespace gaf004tool;
        std::vector<SPackedPicture> bg(1), bu(2);
        bg[0].color = Png(800, 600, 2, TealSource);
        bu[0].color = Png(200, 400, 6, HalvesSource);
        bu[0].origin = POINT{100, 400};
        bu[1].color = Png(100, 100, 6, BlueSource);
        bu[1].origin = POINT{50, 100};
        Write(root_ / "bg0000.4ag", Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId));
        Write(root_ / "bu0000.4ag", Build4ag("bu0000.4ag", bu, kGaf004FormatIds[2]));
    }
    ~AdventureRunTest() override { fs::remove_all(root_); }

    int Run(const std::string& scenario, const std::string& options) {
        tq::cd3::ScenarioAssembler a;
        a.Assemble("var local a\nvar local nCheat\nvar local rv\n", "vars.scn");
        Write(root_ / "CDFiles" / "main.cd3", a.Assemble(scenario, "main.scn"));
        Write(root_ / "CDFiles" / "tq5830var.bin", a.BuildVariableFile());
        const std::string command = std::string("\"") + RUNNER_PATH + "\" --adventure " + options + " --data " +
                                    Q(root_) + " main > " + Q(root_ / "out.txt") + " 2> " + Q(root_ / "err.txt");
        const int rc = std::system(command.c_str());
        err_ = Slurp(root_ / "err.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    fs::path root_;
    std::string err_;
};

constexpr const char* kCrossFade =
    "start:\n"
    "bgmplay 2 500 180\n"
    "bgset 1 1 0 1 0 0\n"
    "bustup 0 1 1 1 0 400 600\n"
    "yield\n"
    "bustup 640 1 1 2 0 400 600\n"
    "set $a 1\n"
    "end:\nyield\ngoto end\n";

TEST_F(AdventureRunTest, ABgmWithItsVolumeAndACrossFadeAtHalfItsTime) {
    const fs::path dump = root_ / "state.json", shot = root_ / "shot.png";
    std::string at;
    for (int f = 5; f <= 60; ++f) at += " --dump-at " + std::to_string(f) + " --shot-at " + std::to_string(f);
    ASSERT_EQ(Run(kCrossFade, "--frames 200 --dump " + Q(dump) + " --shot " + Q(shot) + at), 0) << err_;

    // The frame in which the cross-fade has run 320 of its 640 ms; the BGM still fades in then.
    int half = 0;
    for (int f = 5; f <= 60 && !half; ++f) {
        const std::string json = Slurp(root_ / ("state." + std::to_string(f) + ".json"));
        if (Field(json, "transitions", "elapsed") == 320) half = f;
    }
    ASSERT_NE(half, 0) << "no frame with the cross-fade at 320 ms";
    const std::string mid = Slurp(root_ / ("state." + std::to_string(half) + ".json"));
    EXPECT_NE(mid.find("{\"slot\": \"transition\", \"kind\": \"CrossFade\", \"elapsed\": 320, \"duration\": 640, "
                       "\"drawPriority\": 100673296}"),
              std::string::npos)
        << mid;
    EXPECT_NE(mid.find("\"categoryName\": \"bgm\", \"channel\": 2"), std::string::npos) << mid;
    EXPECT_NE(mid.find("\"fading\": true"), std::string::npos) << mid;

    // Half the old picture over the new one: opacity 256 - 256 x 320 / 640 = 128.
    const fs::path halfShot = root_ / ("shot." + std::to_string(half) + ".png");
    // That frame's shot stays in the build tree to be looked at.
    fs::copy_file(halfShot, fs::absolute("AdventureRunCrossFade.png"), fs::copy_options::overwrite_existing);
    const Shot s = ReadShot(halfShot);
    ASSERT_EQ(s.width, 800u);
    const auto mix = [](DWORD oldRgb, DWORD newRgb) {
        DWORD out = 0;
        for (int shift : {16, 8, 0})
            out |= ((oldRgb >> shift & 0xFF) * 128 + (newRgb >> shift & 0xFF) * 127) / 255 << shift;
        return out;
    };
    const struct {
        int x, y;
        DWORD before, after;
    } samples[] = {
        {400, 250, 0xFF0000, 0x008080},  // the red top of bust-up 1 over the background
        {400, 560, 0x00FF00, 0x0000FF},  // its green foot over the blue bust-up 2
        {100, 100, 0x008080, 0x008080},  // the background in both
    };
    for (const auto& p : samples) {
        const DWORD got = s.At(p.x, p.y), want = mix(p.before, p.after);
        for (int shift : {16, 8, 0})
            EXPECT_LE(std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)), 2)
                << p.x << "," << p.y << std::hex << " got " << got << " want " << want;
    }

    // At the end: the BGM at its volume, no transition, bust-up 2's picture in buffer 1.
    const std::string end = Slurp(dump);
    EXPECT_EQ(Field(end, "sounds", "volume"), 180) << end;
    EXPECT_NE(end.find("\"loop\": true, \"state\": \"playing\", \"fading\": false"), std::string::npos) << end;
    EXPECT_NE(end.find("\"transitions\": []"), std::string::npos) << end;
    EXPECT_NE(end.find("\"name\": \"bustup-1\", \"picture\": 20000001"), std::string::npos) << end;
    EXPECT_NE(end.find("{\"name\": \"a\", \"number\": 32768, \"bank\": \"local\", \"value\": 1}"), std::string::npos)
        << end;
}

// The page waits in the open window with its name line until the click of frame 100; the scenario
// goes on in that frame.
TEST_F(AdventureRunTest, TheSceneValuesThatCommandsSetAreDumped) {
    const fs::path dump = root_ / "state.json";
    ASSERT_EQ(Run("start:\nbustupanchor 1 2\nset $a 1\nend:\nyield\ngoto end\n", "--frames 30 --dump " + Q(dump)), 0)
        << err_;
    const std::string json = Slurp(dump);
    // Anchor (1, 2) is flags 9; the font values are still the reset ones.
    EXPECT_NE(json.find("\"bustupFlags\": 9, \"fontScale\": 100, \"fontColor\": 16777215"), std::string::npos) << json;
}

TEST_F(AdventureRunTest, ATextPageShownAndAdvancedByAScriptedClick) {
    const fs::path dump = root_ / "state.json", input = root_ / "input.txt";
    std::ofstream(input) << "100 click 400 500\n";
    ASSERT_EQ(Run("start:\ntext name id 5 \"美咲\" nl \"こんにちは\"\nset $a 1\nend:\nyield\ngoto end\n",
                  "--frames 300 --input " + Q(input) + " --dump " + Q(dump) + " --dump-at 99"),
              0)
        << err_;
    const std::string before = Slurp(root_ / "state.99.json");
    EXPECT_NE(before.find("\"windows\": {\"message\": {\"open\": true, \"shown\": true, \"moving\": false, "
                          "\"opacity\": 256"),
              std::string::npos)
        << before;
    // The dump's text is UTF-8 (the sources' strings are CP932).
    const std::string page = reinterpret_cast<const char*>(
        u8"\"blocks\": [\n    {\"nameLine\": true, \"textId\": 5, \"voiceId\": 0, \"lines\": [\"美咲\", \"こんにちは\"], "
        u8"\"ruby\": []}");
    EXPECT_NE(before.find(page), std::string::npos) << before;
    EXPECT_NE(before.find("\"text\": {\"state\": \"atEnd\", \"waiting\": true"), std::string::npos) << before;
    EXPECT_NE(before.find("\"waitsOn\": \"CVeskWork_Text\""), std::string::npos) << before;
    EXPECT_NE(before.find("\"textPack\": {\"textId\": 5, \"voiceId\": 0, \"scenario\": \"main\""), std::string::npos)
        << before;
    EXPECT_NE(before.find("\"newText\": true, \"nameLine\": true"), std::string::npos) << before;
    EXPECT_NE(before.find("{\"name\": \"a\", \"number\": 32768, \"bank\": \"local\", \"value\": 0}"),
              std::string::npos)
        << before;
    const std::string after = Slurp(dump);
    EXPECT_NE(after.find("\"newText\": false"), std::string::npos) << after;  // the click read the page
    // The scenario went on in the click's frame and stood still right after.
    const long frame = std::strtol(after.c_str() + after.find("\"frame\": ") + 9, nullptr, 10);
    EXPECT_GE(frame, 100);
    EXPECT_LE(frame, 103);
    EXPECT_NE(after.find("{\"name\": \"a\", \"number\": 32768, \"bank\": \"local\", \"value\": 1}"),
              std::string::npos)
        << after;
}

}  // namespace
