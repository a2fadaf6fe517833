// Text commands of a ".cd3" file decoded into the text task's blocks: every command unit of the
// file is taken as a text command, as the adventure's text command hands it to the task.
#include <windows.h>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Game/Text5829/Text5829Task.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/cd3/ScenarioAssembler.h"

namespace {

constexpr DWORD kMaxCommands = 256;

}  // namespace

void FuzzOne(FuzzInput input) {
    CCdReader3Factor file;
    if (FAILED(file.LoadFromMemory(input))) return;
    CParamAccess3 reader;
    reader.Bind(&file, nullptr);
    for (DWORD at = 0, n = 0; at + 8 <= file.GetCodeSize() && n < kMaxCommands; at += 8, ++n) {
        reader.Seek(at);
        std::unique_ptr<S5829Block> block;
        if (SUCCEEDED(DecodeText5829Block(reader, nullptr, &block))) (void)block->TotalSize();
    }
}

std::vector<FuzzSeed> FuzzSeeds() {
    tq::cd3::ScenarioAssembler a;
    const auto bytes = a.Assemble(
        "start:\ntext name id 3 voice 9 \"今日は\" ruby \"漢字\" \"かんじ\" click nl \"次\" wait 30 fade \"x\" fade clear\n"
        "text \"a\\nb\" code:0x1B07:4 pause\n",
        "seed.scn");
    return {{"text", FuzzBytes(bytes.begin(), bytes.end())}};
}
