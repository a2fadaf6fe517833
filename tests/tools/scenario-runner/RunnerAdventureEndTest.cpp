// The runner's adventure on the sample's data folder with a scenario given as a path outside it:
// the program's own sound start-up (a sound push, an effect that lasts and a voice of one of the
// configuration's characters), the skip mode asked for, and the end at the return to the title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <windows.h>

#include "tests/tools/scenario-runner/RunnerTestSupport.h"
#include "tools/cd3/ScenarioAssembler.h"

namespace {

using namespace runnertest;

class RunnerAdventureEndTest : public ::testing::Test {
protected:
    RunnerAdventureEndTest() {
        root_ = fs::temp_directory_path() / ("tq-advend-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~RunnerAdventureEndTest() override { fs::remove_all(root_); }

    int Run(const std::string& scenario, const std::string& options) {
        tq::cd3::ScenarioAssembler a;
        a.Assemble("var local a\n", "vars.scn");
        Write(root_ / "scene.cd3", a.Assemble(scenario, "scene.scn"));
        Write(root_ / "vars.bin", a.BuildVariableFile());
        const std::string command = std::string("\"") + RUNNER_PATH + "\" --adventure " + options + " --data " +
                                    Q(TQ_SAMPLE_DIR) + " --vars " + Q(root_ / "vars.bin") + " " +
                                    Q(root_ / "scene.cd3") + " > " + Q(root_ / "out.txt") + " 2> " +
                                    Q(root_ / "err.txt");
        const int rc = std::system(command.c_str());
        out_ = Slurp(root_ / "out.txt");
        err_ = Slurp(root_ / "err.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    fs::path root_;
    std::string out_, err_;
};

TEST_F(RunnerAdventureEndTest, TheReturnToTheTitleEndsTheRunWithItsResult) {
    const char* scene = "start:\nset $a 1\nop 171\nend:\nyield\ngoto end\n";
    ASSERT_EQ(Run(scene, "--frames 3000"), 0) << err_;
    EXPECT_EQ(out_, "a = 1\n");
    EXPECT_NE(err_.find(": back to the title (result 1)"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("after 3000 frames"), std::string::npos) << err_;  // not run on to the limit
    EXPECT_EQ(Run(scene, "--frames 3000 --until end"), 4) << err_;  // ended before the point
}

// The start-up the game runs: the push succeeds, the effect still plays frames later (the virtual
// mixer moves its cursor 16 ms a frame) and character 0's voice plays.
TEST_F(RunnerAdventureEndTest, SoundsRunOnTheProgramsSoundStartUp) {
    const fs::path dump = root_ / "state.json";
    ASSERT_EQ(Run("start:\nsoundpush\nse 13 0 0 0\nvoiceplay 1\nset $a 1\nend:\nyield\ngoto end\n",
                  "--frames 8 --dump " + Q(dump)),
              0)
        << err_;
    EXPECT_EQ(out_, "a = 1\n");
    const std::string json = Slurp(dump);
    EXPECT_NE(json.find("\"categoryName\": \"se\", \"channel\": 13"), std::string::npos) << json;
    const auto voice = json.find("\"categoryName\": \"voice\"");
    ASSERT_NE(voice, std::string::npos) << json;
    EXPECT_NE(json.find("\"state\": \"playing\"", voice), std::string::npos) << json;
}

// A skippable wait passes at once in skip mode: the flag outlives the adventure's start.
TEST_F(RunnerAdventureEndTest, SkipModeSurvivesTheAdventuresCreation) {
    const char* scene = "start:\nwait 100000 1\nset $a 1\nend:\nyield\ngoto end\n";
    EXPECT_EQ(Run(scene, "--frames 60 --skip-mode 1 --until end"), 0) << err_;
    EXPECT_EQ(Run(scene, "--frames 60 --until end"), 4) << err_;
}

}  // namespace
