// The sample's battle played by the runner with scripted pointer input, as the game runs it: the
// golem's two cores clicked and a pentagram drawn after each win it ("rv" 1, the page of the won
// battle); a spell sent into the empty sky and the time left to run out lose a battle of one life
// ("rv" 0). The dumps show the battle while it runs: its result word -1 until it is decided.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/scenario-runner/RunnerTestSupport.h"
#include "tools/cd3/ScenarioAssembler.h"

namespace {

using namespace runnertest;

class BattleRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("tq-battlerun-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // "win" plays the sample's battle scene; "lose" a battle of one life and 2 s in the field.
        tq::cd3::ScenarioAssembler a;
        a.Assemble("var global rv\n", "vars");
        Write(root_ / "t.cd3", a.Assemble("win:\nop 78 67 340\ncall battle in \"battle\"\nop 171\n"
                                          "lose:\nop 78 67 340\nbg 0 5\nblackout 300\nbattle 1 2 2 2000\nop 171\n",
                                          "t.scn"));
        Write(root_ / "vars.bin", a.BuildVariableFile());
        fs::copy_file(fs::path(TQ_SAMPLE_DIR) / "CDFiles" / "battle.cd3", root_ / "battle.cd3");
    }
    void TearDown() override { fs::remove_all(root_); }

    int Run(const char* label, const std::string& input, const std::string& dumpAt) {
        std::ofstream(root_ / "in.txt") << input;
        const std::string command = std::string("\"") + RUNNER_PATH + "\" --adventure --frames 3000 --data " +
                                    Q(TQ_SAMPLE_DIR) + " --vars " + Q(root_ / "vars.bin") + " --label " + label +
                                    " --input " + Q(root_ / "in.txt") + " --dump " + Q(root_ / "d.json") + dumpAt +
                                    " " + Q(root_ / "t.cd3") + " > " + Q(root_ / "out.txt") + " 2> " +
                                    Q(root_ / "err.txt");
        const int rc = std::system(command.c_str());
        err_ = Slurp(root_ / "err.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string Dump(const std::string& suffix = "") { return Slurp(root_ / ("d" + suffix + ".json")); }

    fs::path root_;
    std::string err_;
};

TEST_F(BattleRunTest, TheGolemsTwoCoresHitWinTheBattle) {
    // The three pages, then the battle from frame 225: the core on the chest, then low on the left of
    // the golem broken open; the pages of the won battle are clicked on to the return to the title.
    std::string input;
    for (int f = 30; f <= 135; f += 15) input += std::to_string(f) + " click 400 300\n";
    input += PressAt(275, 310, 230) + Pentagram(300) + PressAt(445, 170, 420) + Pentagram(470);
    for (int f = 900; f <= 1100; f += 50) input += std::to_string(f) + " click 400 300\n";
    ASSERT_EQ(Run("win", input, " --dump-at 330 --dump-at 440"), 0) << err_;
    EXPECT_NE(err_.find("back to the title"), std::string::npos) << err_;
    const std::string first = Dump(".330"), second = Dump(".440");
    EXPECT_NE(first.find("\"battle\": {\"result\": -1, \"lives\": 2, \"livesAtStart\": 2"), std::string::npos) << first;
    EXPECT_NE(first.find("\"timeStep\": 120"), std::string::npos) << first;  // 10 s a gauge
    // The first hit refilled the time, and the golem's time runs faster after it.
    EXPECT_NE(second.find("\"timeStep\": 150"), std::string::npos) << second;
    const std::string end = Dump();
    EXPECT_NE(end.find("\"name\": \"rv\", \"number\": 0, \"bank\": \"global\", \"value\": 1}"), std::string::npos) << end;
    EXPECT_NE(end.find("\"battle\": null"), std::string::npos) << end;
}

TEST_F(BattleRunTest, ASpellIntoTheSkyAndTheTimeRunningOutLoseIt) {
    const std::string input = PressAt(100, 700, 150) + Pentagram(125);
    ASSERT_EQ(Run("lose", input, " --dump-at 200 --dump-at 360"), 0) << err_;
    const std::string missed = Dump(".200"), lost = Dump(".360");
    EXPECT_NE(missed.find("\"battle\": {\"result\": -1, \"lives\": 1"), std::string::npos) << missed;
    EXPECT_EQ(missed.find("\"timeLeft\": 72000"), std::string::npos) << "a miss does not refill the time";
    EXPECT_NE(lost.find("\"battle\": {\"result\": 0, \"lives\": 0"), std::string::npos) << lost;
    const std::string end = Dump();
    EXPECT_NE(end.find("\"name\": \"rv\", \"number\": 0, \"bank\": \"global\", \"value\": 0}"), std::string::npos) << end;
}

}  // namespace
