// The interpreter's saved state ("SnrO": the position, the call stack with its frames and their
// parameters) loaded into a running interpreter and run a few frames, as a loaded game goes on. The
// scenario files are fixed; the seeds are states our writer saved at points inside them.
#include <windows.h>

#include <string_view>

#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/ScenarioControl/SaveStream.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/cd3/ScenarioAssembler.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace {

constexpr int kFrames = 6;

constexpr std::string_view kVariables = R"(
var local rv
var local a
var local b
var local last 299
var global g
)";

constexpr std::string_view kMain = R"(
start:
    set $a 0
loop:
    add $a 1
    yield
    call part in "lib" $a "two" rec:01020304
    if $a < 3 goto loop
    callret inner
    goto start
inner:
    yield
    switch $a call deep case 2 deep
    return
deep:
    add $b @1
    yield
    return
)";

constexpr std::string_view kLib = R"(
sub part:
    yield
    add @2 1
    call more in "lib" @2
    return
sub more:
    yield
    xor $last -1
    return
)";

// The scenario files, assembled once.
struct SFiles {
    std::vector<BYTE> variables, main, lib;
    SFiles() {
        tq::cd3::ScenarioAssembler a;
        a.Assemble(kVariables, "vars.scn");
        main = a.Assemble(kMain, "main.scn");
        lib = a.Assemble(kLib, "lib.scn");
        variables = a.BuildVariableFile();
    }
};

const SFiles& Files() {
    static const SFiles files;
    return files;
}

// A harness running "main" from its start.
bool Boot(CScenarioHarness& harness) {
    const SFiles& f = Files();
    harness.AddFile("main", f.main);
    harness.AddFile("lib", f.lib);
    return SUCCEEDED(harness.LoadVariables(f.variables)) && SUCCEEDED(harness.Start("main", "start"));
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CScenarioHarness harness;
    if (!Boot(harness)) return;
    harness.Step();
    tq::scn::CMemoryStream in(std::vector<BYTE>(input.begin(), input.end()));
    if (FAILED(LoadScenarioState(harness.Task(), in))) return;
    for (int i = 0; i < kFrames; ++i)
        if (harness.Step() != kStepDone) break;
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    CScenarioHarness harness;
    if (!Boot(harness)) return seeds;
    // A state after each of the first frames: at the top, inside one and two calls, in a switch.
    for (int frame = 0; frame < 12; ++frame) {
        if (harness.Step() != kStepDone) break;
        tq::scn::CMemoryStream out;
        if (SUCCEEDED(SaveScenarioState(harness.Task(), out)))
            seeds.push_back({"frame" + std::to_string(frame), FuzzBytes(out.Bytes().begin(), out.Bytes().end())});
    }
    return seeds;
}
