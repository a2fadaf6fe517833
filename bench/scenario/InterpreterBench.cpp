// The interpreter running a tight loop of arithmetic commands: commands per second.
#include <benchmark/benchmark.h>

#include "tools/cd3/ScenarioAssembler.h"
#include "tools/scenario-runner/ScenarioHarness.h"

namespace {

void BM_ArithmeticLoop(benchmark::State& state) {
    tq::cd3::ScenarioAssembler assembler;
    CScenarioHarness harness;
    // The script never ends by itself, so each step has work up to its limit. Masking and dividing
    // keep $c small: at most 65535 / 3 = 21845, which times 7 is 152915 in the next round.
    const auto bytes = assembler.Assemble(R"(
var local a
var local b
var local c
var global g
start:
add $a 1
sub $b 3
mul $c 7
xor $g $a
and $c 0xFFFF
or $b 1
div $c 3
set $g $b
add $a $c
goto start
)",
                                          "bench.scn");
    harness.AddFile("bench", bytes);
    // The variable file is built after Assemble, which has by then met the declaration of $g, and
    // it is loaded before the script starts.
    if (FAILED(harness.LoadVariables(assembler.BuildVariableFile())) || FAILED(harness.Start("bench", "start"))) {
        state.SkipWithError("scenario did not start");
        return;
    }
    for (auto _ : state) {
        if (harness.Step() != kStepDone) {
            state.SkipWithError("step failed");
            break;
        }
    }
    // Every frame runs the bounded number of command callbacks.
    state.SetItemsProcessed(state.iterations() * CTWork_Scenario::kMaxRoundsPerFrame);
    state.SetLabel("items = commands");
}
BENCHMARK(BM_ArithmeticLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
