// The runner on a data folder with pictures: objects placed by the scenario's commands, read back
// from the dump and from the shot at sampled pixels.
#include <gtest/gtest.h>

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

// The background: red across, green down, blue 64; the bust-up: red above y 200, green below.
BYTE BgRed(DWORD x) { return static_cast<BYTE>(x * 255 / 799); }
BYTE BgGreen(DWORD y) { return static_cast<BYTE>(y * 255 / 599); }
DWORD BgPixel(DWORD x, DWORD y) { return DWORD{BgRed(x)} << 16 | DWORD{BgGreen(y)} << 8 | 64; }
int BgSource(SEncodePixel* p, void*) {
    p->pixel[0] = BgRed(p->x);
    p->pixel[1] = BgGreen(p->y);
    p->pixel[2] = 64;
    return 0;
}

class SceneRunTest : public ::testing::Test {
protected:
    SceneRunTest() {
        root_ = fs::temp_directory_path() / ("tq-scenerun-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "CDFiles");
        using namespace gaf004tool;
        std::vector<SPackedPicture> bg(1), bu(1);
        bg[0].color = Png(800, 600, 2, BgSource);
        bu[0].color = Png(200, 400, 6, HalvesSource);
        Write(root_ / "bg0000.4ag", Build4ag("bg0000.4ag", bg, kGaf004DefaultFormatId));
        Write(root_ / "bu0000.4ag", Build4ag("bu0000.4ag", bu, kGaf004FormatIds[2]));
    }
    ~SceneRunTest() override { fs::remove_all(root_); }

    int Run(const std::string& scenario, const std::string& options) {
        tq::cd3::ScenarioAssembler a;
        a.Assemble("var local a\nvar global g\n", "vars.scn");
        Write(root_ / "CDFiles" / "main.cd3", a.Assemble(scenario, "main.scn"));
        Write(root_ / "CDFiles" / "tq5830var.bin", a.BuildVariableFile());
        const std::string command = std::string("\"") + RUNNER_PATH + "\" " + options + " --data " + Q(root_) +
                                    " main > " + Q(root_ / "out.txt") + " 2> " + Q(root_ / "err.txt");
        const int rc = std::system(command.c_str());
        err_ = Slurp(root_ / "err.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    fs::path root_;
    std::string err_;
};

// op 132: type, local id, band, order, x, y, w, h, blend, opacity, colour, visible;
// op 143: type, local id, bank, index (from 1), frame.
constexpr const char* kScene =
    "start:\n"
    "set $a 3\n"
    "op 132 1 1 1 0 0 0 800 600 0 255 0xFFFFFF 1\n"
    "op 143 1 1 1 1 0\n"
    "op 132 2 1 1 5 300 100 200 400 0 255 0xFFFFFF 1\n"
    "op 143 2 1 2 1 0\n"
    "end:\nyield\ngoto end\n";

TEST_F(SceneRunTest, BackgroundAndBustUpInTheDumpAndTheShot) {
    // The shot stays in the build tree to be looked at.
    const fs::path dump = root_ / "state.json", shot = fs::absolute("SceneRunShot.png");
    ASSERT_EQ(Run(kScene, "--frames 6 --dump " + Q(dump) + " --dump-at 1 --shot " + Q(shot)), 0) << err_;
    const std::string json = Slurp(dump);
    EXPECT_NE(json.find("\"frame\": 2,"), std::string::npos) << json;  // the yield loop stands still
    EXPECT_NE(json.find("{\"name\": \"a\", \"number\": 32768, \"bank\": \"local\", \"value\": 3}"), std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"g\", \"number\": 0, \"bank\": \"global\", \"value\": 0}"), std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"id\": 1, \"type\": 1, \"typeName\": \"bg\", \"name\": \"bg-1\", \"picture\": 10000000, "
                        "\"frame\": 0, \"x\": 0, \"y\": 0, \"originX\": 0, \"originY\": 0, \"width\": 800, "
                        "\"height\": 600"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"id\": 11, \"type\": 2, \"typeName\": \"bustup\", \"name\": \"bustup-1\", \"picture\": "
                        "20000000, \"frame\": 0, \"x\": 300, \"y\": 100"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"visible\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"drawOrder\": 5"), std::string::npos) << json;
    EXPECT_NE(json.find("\"position\": {\"file\": \"main\""), std::string::npos) << json;
    EXPECT_NE(Slurp(root_ / "state.1.json").find("\"frame\": 1,"), std::string::npos);

    const Shot s = ReadShot(shot);
    ASSERT_EQ(s.width, 800u);
    ASSERT_EQ(s.height, 600u);
    // The background where the bust-up is not; its top half red and its bottom half green.
    for (auto [x, y] : {std::pair{10, 10}, std::pair{799, 599}, std::pair{299, 300}, std::pair{600, 50}})
        EXPECT_EQ(s.At(x, y), BgPixel(x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{300, 100}, std::pair{499, 299}})
        EXPECT_EQ(s.At(x, y), 0xFF0000u) << x << "," << y;
    for (auto [x, y] : {std::pair{300, 300}, std::pair{499, 499}})
        EXPECT_EQ(s.At(x, y), 0x00FF00u) << x << "," << y;
}

// Where the scenario stands: inside a call, on a timed wait; no sound was asked for.
TEST_F(SceneRunTest, PositionInsideACallAndTheEmptySoundList) {
    const fs::path dump = root_ / "state.json";
    ASSERT_EQ(Run("start:\ncall inner\nyield\nsub inner:\nset $a 1\nwait 100000 1\nreturn\n",
                  "--frames 5 --dump " + Q(dump)),
              0)
        << err_;
    const std::string json = Slurp(dump);
    EXPECT_NE(json.find("\"callDepth\": 1, \"waitsOn\": \"countdown\"}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"sounds\": [\n  ]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"scene\": {\"name\": \"main\""), std::string::npos) << json;
}

}  // namespace
