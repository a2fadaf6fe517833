// The interpreter on a fuzzed scenario file: the standard commands run it for a few frames from
// its first unit, with the variable banks of a fixed definition file.
#include <windows.h>

#include <string_view>

#include "tests/fuzz/FuzzTarget.h"
#include "tools/cd3/ScenarioAssembler.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace {

// Runs the input as the scenario file "main" for a few steps against a fixed set of variable
// banks. The seeds are assembled from the texts below together with the same variable definitions,
// so the variables they name are the ones FuzzOne loads.
constexpr int kFrames = 4;

constexpr std::string_view kVariables = R"(
var local rv
var local a
var local b
var local last 299
var global g
var global h 19
)";

constexpr std::string_view kScenarios[] = {
    R"(
start:
    set $a 0
loop:
    add $a 1
    mul $b 3
    div $b $a
    if $a < 3 goto loop
    call part 1 "two" $a ret
    random 5
    wait 10 1
    return
sub part:
    setbits 2 $g 1 3
    testany 2 1 $g 1 3
    xor $last -1
    return
)",
    R"(
start:
    switch $a goto start case 1 other case 2 start
other:
    ifjump start $a == 1 and $b != 2
    setbyrv $a 1 2 3
    marker 3 "here"
    callret start
    return
)",
};

// Built on the first call and then shared by all inputs. The reference is not const, so a caller
// that changed the vector would change the banks of every later run.
std::vector<BYTE>& VariableFile() {
    static std::vector<BYTE> file = [] {
        tq::cd3::ScenarioAssembler a;
        a.Assemble(kVariables, "vars.scn");
        return a.BuildVariableFile();
    }();
    return file;
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CScenarioHarness harness;
    harness.AddFile("main", std::vector<BYTE>(input.begin(), input.end()));
    // The banks are loaded before the start, and a failure there skips StartAt.
    if (FAILED(harness.LoadVariables(VariableFile())) || FAILED(harness.StartAt("main", 0))) return;
    // A scenario may loop without end, so the number of steps is bounded; a result other than
    // kStepDone stops earlier.
    for (int i = 0; i < kFrames; ++i)
        if (harness.Step() != kStepDone) break;
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    int n = 0;
    for (std::string_view text : kScenarios) {
        // A fresh assembler for each text keeps their labels apart, as both define "start". The
        // variables are assembled first, so that names such as $a are known when the scenario text
        // follows.
        tq::cd3::ScenarioAssembler a;
        a.Assemble(kVariables, "vars.scn");
        seeds.push_back({"scenario" + std::to_string(n++), a.Assemble(text, "seed.scn")});
    }
    return seeds;
}
