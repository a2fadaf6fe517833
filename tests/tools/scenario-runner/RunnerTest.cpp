// The scenario runner from outside, as conformance tests use it: start flags, a fixed random
// sequence, a log file, the variables by content name, --until with its exit codes, scripted input
// (frames counted from the start or from a label reached) and the message boxes that end a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <windows.h>

#include "tools/cd3/ScenarioAssembler.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVars = "var local rv\nvar local a\nvar global g\n";

class RunnerTest : public ::testing::Test {
protected:
    RunnerTest() {
        root_ = fs::temp_directory_path() / ("tq-runner-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "CDFiles");
    }
    ~RunnerTest() override { fs::remove_all(root_); }

    // Writes the scenario as main.cd3 (and the variable file) both as files and in a data folder.
    void Scenario(const std::string& text) {
        tq::cd3::ScenarioAssembler a;
        a.Assemble(kVars, "vars.scn");
        Write(root_ / "main.cd3", a.Assemble(text, "main.scn"));
        Write(root_ / "vars.bin", a.BuildVariableFile());
        fs::copy_file(root_ / "main.cd3", root_ / "CDFiles" / "main.cd3", fs::copy_options::overwrite_existing);
        fs::copy_file(root_ / "vars.bin", root_ / "CDFiles" / "tq5830var.bin", fs::copy_options::overwrite_existing);
    }
    static void Write(const fs::path& p, const std::vector<std::uint8_t>& b) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs the runner on main.cd3 with the options; its output lands in out_ and err_.
    int Run(const std::string& options, bool fromData = false) {
        const std::string target = fromData ? "--data " + Q(root_) + " main" : "--vars " + Q(root_ / "vars.bin") + " " +
                                                                                    Q(root_ / "main.cd3");
        const std::string command = std::string("\"") + RUNNER_PATH + "\" " + options + " " + target + " > " +
                                    Q(root_ / "out.txt") + " 2> " + Q(root_ / "err.txt") + "; echo $? > " +
                                    Q(root_ / "rc.txt");
        if (std::system(command.c_str()) == -1) return -1;
        out_ = Slurp(root_ / "out.txt");
        err_ = Slurp(root_ / "err.txt");
        return std::stoi(Slurp(root_ / "rc.txt"));
    }
    // Writes the input script and returns its option.
    std::string Input(const std::string& script) {
        std::ofstream(root_ / "input.txt") << script;
        return "--input " + Q(root_ / "input.txt");
    }
    static std::string Q(const fs::path& p) { return "\"" + p.string() + "\""; }

    fs::path root_;
    std::string out_, err_;
};

TEST_F(RunnerTest, UntilALabelOrOffsetAndTheStartFlags) {
    Scenario("start:\nset $a 1\nwait 100000 1\nafter:\nset $a 2\nyield\n");
    EXPECT_EQ(Run("--frames 20 --until after"), 4) << err_;  // the skippable wait holds it
    EXPECT_NE(err_.find("before reaching after"), std::string::npos) << err_;
    EXPECT_EQ(Run("--frames 20 --skip-latch --until after"), 0) << err_;  // the latch ends the wait at once
    EXPECT_NE(out_.find("a = 1\n"), std::string::npos) << out_ << "stopped on the point, before its command";
    EXPECT_EQ(Run("--frames 20 --skip-latch --until 48"), 0) << err_;  // the same point as an offset
    EXPECT_EQ(Run("--frames 20 --skip-latch"), 0) << err_;
    EXPECT_NE(out_.find("a = 2\n"), std::string::npos) << out_;
    EXPECT_EQ(Run("--until nowhere"), 1);
    EXPECT_EQ(Run("--skip-mode"), 2);
}

TEST_F(RunnerTest, RunsThatMissThePointFail) {
    Scenario("start:\nset $a 1\nloop:\nyield\ngoto loop\nnever:\nset $a 2\nreturn\n");
    EXPECT_EQ(Run("--frames 30 --until never"), 4) << err_;  // out of frames
    EXPECT_EQ(Run("--frames 30 --offset 80 --until start"), 3) << err_;  // the return fails first
    EXPECT_NE(err_.find("failed in main at offset 80, command 10"), std::string::npos) << err_;
}

TEST_F(RunnerTest, SeedFixesTheRandomSequence) {
    Scenario("start:\nrandom 1000000\nset $a $rv\nrandom 1000000\nyield\n");
    ASSERT_EQ(Run("--seed 7"), 0) << err_;
    const std::string first = out_;
    ASSERT_EQ(Run("--seed 7"), 0);
    EXPECT_EQ(out_, first);
    ASSERT_EQ(Run("--seed 8"), 0);
    EXPECT_NE(out_, first);
}

TEST_F(RunnerTest, FailureNamesFileOffsetAndCommandAndReachesTheLog) {
    Scenario("start:\nset $a 1\nop 60000\n");
    const fs::path log = root_ / "run.log";
    EXPECT_EQ(Run("--log " + Q(log)), 3);
    EXPECT_NE(err_.find("failed in main at offset 24, command 60000"), std::string::npos) << err_;
    const std::string show = std::string("\"") + TQTOOL_PATH + "\" log show " + Q(log) + " > " + Q(root_ / "log.txt");
    ASSERT_EQ(std::system(show.c_str()), 0);
    EXPECT_NE(Slurp(root_ / "log.txt").find("error"), std::string::npos) << Slurp(root_ / "log.txt");
}

TEST_F(RunnerTest, VariablesByContentNameFromTheDataFolder) {
    Scenario("start:\nset $g 5\nyield\n");
    EXPECT_EQ(Run("", true), 0) << err_;
    EXPECT_NE(out_.find("g = 5\n"), std::string::npos) << out_;
    EXPECT_EQ(Run("--var-content other.bin", true), 1);
    fs::copy_file(root_ / "vars.bin", root_ / "CDFiles" / "other.bin");
    EXPECT_EQ(Run("--var-content other.bin --until start", true), 0) << err_;
}

// Each kind of event ends a skippable wait in the frame it reaches (the rv of the wait is 1),
// through the input object's frame words: a click, the confirm key, the wheel, and the held
// fast-forward key, which ends every wait while it is held and none after.
TEST_F(RunnerTest, ScriptedInputReachesTheFrames) {
    Scenario("start:\nwait 100000 1\nset $a 1\nyield\n");
    const struct {
        const char* script;
        int frame;  // the frame the wait ends in
    } cases[] = {{"5 click 100 200\n", 5}, {"# confirm\n\n7 key RETURN\n", 7}, {"3 wheel -1\n", 3},
                 {"4 hold control 3\n", 4}, {"9 key s\n", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string dump = Q(root_ / "d.json");
        ASSERT_EQ(Run(Input(c.script) + " --frames 40 --dump " + dump + " --dump-at " + std::to_string(c.frame - 1) +
                      " --dump-at " + std::to_string(c.frame)),
                  0)
            << err_;
        const std::string before = Slurp(root_ / ("d." + std::to_string(c.frame - 1) + ".json"));
        const std::string after = Slurp(root_ / ("d." + std::to_string(c.frame) + ".json"));
        EXPECT_NE(before.find("\"waitsOn\": \"countdown\""), std::string::npos) << before;
        EXPECT_NE(after.find("\"name\": \"rv\", \"number\": 32768, \"bank\": \"local\", \"value\": 1}"),
                  std::string::npos)
            << after;
    }
    // Nothing pressed: the wait holds to the end of the frames.
    ASSERT_EQ(Run(Input("") + " --frames 30"), 0) << err_;
    EXPECT_NE(out_.find("a = 0\n"), std::string::npos) << out_;
    // A run lasts past its last event even where the scenario stands still.
    Scenario("start:\nyield\nwait 100000 1\nset $a 1\nyield\n");
    ASSERT_EQ(Run(Input("20 click 1 1\n") + " --frames 40 --offset 0"), 0) << err_;
    for (const char* bad : {"x click 1 2\n", "3 click 1\n", "3 key NOSUCHKEY\n", "3 hold A 0\n", "0 key A\n",
                            "3 jump\n", "3 wheel 1 2\n", "3 move 5\n"}) {
        EXPECT_EQ(Run(Input(bad)), 2) << bad;
        EXPECT_NE(err_.find("line 1"), std::string::npos) << err_;
    }
}

// A label line waits for the scenario to reach the label: the lines after it count from the frame it
// was reached in (here whenever the first click ends the first wait), the lines before it that have
// not come by then are dropped, and a label not reached (or reached in another file) holds the run
// to its last frame.
TEST_F(RunnerTest, InputLinesAfterALabelCountFromTheFrameItWasReached) {
    Scenario("start:\nwait 100000 1\ncall far in \"other\"\nset $g 1\nyield\n");
    tq::cd3::ScenarioAssembler other;
    other.Assemble(kVars, "vars.scn");
    Write(root_ / "CDFiles" / "other.cd3",
          other.Assemble("sub far:\nset $a 1\nwait 100 0\nwait 100000 1\nset $a 2\nreturn\n", "other.scn"));
    const auto a = [this](int frame, int value) {
        return Slurp(root_ / ("d." + std::to_string(frame) + ".json"))
                   .find("\"name\": \"a\", \"number\": 32769, \"bank\": \"local\", \"value\": " +
                         std::to_string(value) + "}") != std::string::npos;
    };
    const auto framesRun = [this] {
        const auto at = err_.find("stopped after ");
        return at == std::string::npos ? -1 : std::atoi(err_.c_str() + at + 14);
    };
    const struct {
        const char* script;
        int frame;  // the frame the second wait ends in
    } cases[] = {{"5 click 1 1\nlabel far\n20 click 1 1\n", 25},
                 {"9 click 1 1\nlabel far in other  # a call target\n20 click 1 1\n", 29},
                 // The click at 20 came after the label (reached at 4): dropped, it ends no wait.
                 {"4 click 1 1\n20 click 1 1\nlabel far in \"other\"\n30 click 1 1\n", 34}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(Run(Input(c.script) + " --frames 400 --dump " + Q(root_ / "d.json") + " --dump-at " +
                          std::to_string(c.frame - 1) + " --dump-at " + std::to_string(c.frame),
                      true),
                  0)
            << err_;
        EXPECT_TRUE(a(c.frame - 1, 1));
        EXPECT_TRUE(a(c.frame, 2));
        EXPECT_NE(out_.find("g = 1\n"), std::string::npos) << out_;
    }
    for (const char* script : {"5 click 1 1\nlabel far in main\n20 click 1 1\n", "5 click 1 1\nlabel nowhere\n"}) {
        SCOPED_TRACE(script);
        ASSERT_EQ(Run(Input(script) + " --frames 60", true), 0) << err_;
        EXPECT_EQ(framesRun(), 60) << err_;
        EXPECT_NE(out_.find("a = 1\n"), std::string::npos) << out_;
    }
    for (const char* bad : {"label\n", "label far in\n", "label far at other\n", "label far in other 3\n",
                            "label far in \"\"\n", "5x click 1 1\n"}) {
        EXPECT_EQ(Run(Input(bad)), 2) << bad;
        EXPECT_NE(err_.find("line 1"), std::string::npos) << err_;
    }
}

TEST_F(RunnerTest, AMessageBoxEndsTheRunWithItsText) {
    Scenario("start:\nset $a 1\nop 21\nset $a 2\nyield\n");  // a command that is not built shows a box
    EXPECT_EQ(Run("--frames 20"), 5) << err_;
    EXPECT_NE(err_.find(reinterpret_cast<const char*>(u8"このコマンドはまだ実装されていません。")), std::string::npos) << err_;
    EXPECT_NE(out_.find("a = 1\n"), std::string::npos) << out_ << "the run ends after the box's frame";
    EXPECT_NE(err_.find("a message box ended the run"), std::string::npos) << err_;
}

}  // namespace
