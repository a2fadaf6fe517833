// The runner with a choice and a save folder: the choice window's entries in the dump, a scripted
// decision, a scripted save after it, and a second run started from that slot that reaches the
// same page with the same variables, objects and sounds as the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/scenario-runner/RunnerTestSupport.h"
#include "tools/cd3/ScenarioAssembler.h"

namespace {

using namespace runnertest;

// Both branches meet at the same page, and $b keeps which way was taken: 1 through north, 2
// otherwise. The closing loop never ends, so a run goes on to its frame limit with the page still
// standing.
constexpr const char* kScenario =
    "start:\n"
    "bgmplay 2 500 180\n"
    "bgset 1 1 0 1 0 0\n"
    "set $a 1\n"
    "op 101 \"北へ\" 0 \"隠し道\" 2 \"南へ\" 0\n"
    "ifrv 1 goto north\n"
    "set $b 2\n"
    "goto meet\n"
    "north:\n"
    "set $b 1\n"
    "meet:\n"
    "wait 5000\n"
    "text name id 5 \"美咲\" nl \"ここで道が合わさる。\"\n"
    "set $a 2\n"
    "end:\nyield\ngoto end\n";

// The part of a dump from one section's key to the next one's.
std::string Section(const std::string& json, const std::string& from, const std::string& to) {
    const auto a = json.find("\"" + from + "\": "), b = json.find("\"" + to + "\": ");
    return a == std::string::npos || b == std::string::npos ? "" : json.substr(a, b - a);
}

// Both runs of a test share one save folder, which is how the second finds the slot the first
// wrote.
class ChoiceSaveRunTest : public ::testing::Test {
protected:
    ChoiceSaveRunTest() {
        root_ = fs::temp_directory_path() / ("tq-choicerun-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The sample game's data with this scenario beside its own.
        fs::copy(TQ_SAMPLE_DIR, root_ / "data", fs::copy_options::recursive);
        tq::cd3::ScenarioAssembler a;
        // Declared before the scenario that uses them. The order counts: a gets number 32768 and b
        // 32769, which the dump checks rely on.
        a.Assemble("var local a\nvar local b\nvar local nCheat\nvar global rv\n", "vars.scn");
        Write(root_ / "data" / "CDFiles" / "main.cd3", a.Assemble(kScenario, "main.scn"));
        Write(root_ / "data" / "CDFiles" / "choicevar.bin", a.BuildVariableFile());
    }
    ~ChoiceSaveRunTest() override { fs::remove_all(root_); }

    // Leaves the dump in json_ and the error output in err_, both replaced by the next call.
    // Returns the runner's exit code, or -1 when it did not exit normally, such as when a signal
    // ended it.
    int Run(const std::string& options, const std::string& dump) {
        const std::string command = std::string("\"") + RUNNER_PATH + "\" --adventure --frames 2000 --var-content choicevar.bin --data " +
                                    Q(root_ / "data") + " --save-dir " + Q(root_ / "saves") + " --dump " +
                                    Q(root_ / dump) + " " + options + " main > " + Q(root_ / "out.txt") + " 2> " +
                                    Q(root_ / "err.txt");
        const int rc = std::system(command.c_str());
        err_ = Slurp(root_ / "err.txt");
        json_ = Slurp(root_ / dump);
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    fs::path root_;
    std::string err_, json_;
};

TEST_F(ChoiceSaveRunTest, TheChoiceWindowWaitsWithItsEntries) {
    // With no input nobody decides, so after all 2000 frames the window is still open and "chosen"
    // is -1. Of the three entries two are shown, as the one with condition 2 is held back.
    ASSERT_EQ(Run("", "wait.json"), 0) << err_;
    const std::string choice = reinterpret_cast<const char*>(
        u8"\"choice\": {\"entries\": [{\"text\": \"北へ\", \"condition\": 0}, {\"text\": \"隠し道\", \"condition\": 2}, "
        u8"{\"text\": \"南へ\", \"condition\": 0}], \"shown\": 2, \"chosen\": -1}");
    EXPECT_NE(json_.find(choice), std::string::npos) << json_;
    EXPECT_NE(json_.find("\"autoSaves\": [{\"slot\": 51, \"situation\": 0, \"ordinal\": 1}]"), std::string::npos)
        << "the start position's auto-save\n" << json_;
}

TEST_F(ChoiceSaveRunTest, ASavedGameStartedFromItsSlotReachesTheSamePage) {
    // Each line is a frame number and an action. The choice counts shown entries only: with the
    // middle one hidden, 2 means the third entry, the jump to north is not taken and $b becomes 2.
    std::ofstream(root_ / "first.txt") << "1 choose 2\n250 save 7\n";
    ASSERT_EQ(Run("--input " + Q(root_ / "first.txt"), "first.json"), 0) << err_;
    // Copied now because the second run replaces json_.
    const std::string first = json_;
    ASSERT_NE(first.find("\"text\": {\"state\": \"atEnd\", \"waiting\": true"), std::string::npos) << first;
    EXPECT_NE(first.find("{\"name\": \"b\", \"number\": 32769, \"bank\": \"local\", \"value\": 2}"), std::string::npos)
        << "the second shown choice is the third entry\n" << first;
    EXPECT_NE(first.find("{\"slot\": 7, "), std::string::npos) << first;
    // The auto-saves have slots of their own, 51 for situation 0 and 52 for situation 1, apart
    // from the scripted save in slot 7.
    EXPECT_NE(first.find("\"autoSaves\": [{\"slot\": 52, \"situation\": 1, \"ordinal\": 1}, "
                         "{\"slot\": 51, \"situation\": 0, \"ordinal\": 1}]"),
              std::string::npos)
        << "the choice's auto-save after the start's\n" << first;

    // No input this time: a run from the start would stay at the choice, so reaching the page
    // shows that the slot was loaded.
    ASSERT_EQ(Run("--slot 7", "second.json"), 0) << err_;
    const std::string second = json_;
    // Each pair is a section's key and the key that ends it. Only these sections are compared.
    for (const auto& [from, to] : {std::pair{"variables", "objects"}, {"objects", "sounds"}, {"sounds", "transitions"},
                                   {"text", "scene"}})
        EXPECT_EQ(Section(second, from, to), Section(first, from, to)) << from;
    // Makes sure the text sections compared above hold the page and were not two empty strings.
    EXPECT_NE(Section(first, "text", "scene").find(reinterpret_cast<const char*>(u8"ここで道が合わさる。")),
              std::string::npos);
}

}  // namespace
