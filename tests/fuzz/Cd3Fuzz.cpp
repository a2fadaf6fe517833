// ".cd3" table files (from memory and from a file), the variable-definition file "VAR" and a
// bank's "SVAR" chunk: the first byte chooses among the three.
#include <windows.h>

#include <string_view>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/cd3/ScenarioAssembler.h"

namespace {

// Bounds the walk, so that it ends even if the data keeps NextRecord returning 0.
constexpr int kMaxUnits = 4096;

// Drives the read calls over a loaded table and drops their results: first the records and labels
// by direct lookup, then a reader that steps from record to record. The table is only borrowed by
// the reader, so it must outlive this call.
void WalkTable(const CCdReader3Factor& file) {
    for (int t = 1; t <= 3; ++t) {
        const CdRecordTable table = file.Table(t);
        // Tables are numbered from 1 but records from 0. At most records 0 to 63 are read, so a
        // huge count cannot stall a run.
        for (std::uint32_t i = 0; i < table.count && i < 64; ++i) file.Record(t, i);
    }
    file.FindLabel1("start");
    file.FindLabel2("sub");
    file.FindLabel3("ret");
    CCdReader31 c;
    c.Attach(&file);
    for (int i = 0; i < kMaxUnits; ++i) {
        c.GetTag();
        c.GetDword(1);
        // The value reads follow only a successful seek; a record without one is just stepped
        // over.
        if (c.SeekToValue()) {
            c.ReadNextWord();
            c.ReadNext();
            DWORD length = 0;
            c.ReadChunk(&length);
        }
        if (c.NextRecord() != 0) break;
    }
    // Jumps from wherever the walk stopped, which may be the end of the data or the 4096th step.
    c.GoToLabel1("loop");
}

// Puts the same bytes through both loaders. They are independent here: a refusal from memory does
// not skip the load from the file.
void Table(FuzzInput data) {
    CCdReader3Factor memory;
    if (SUCCEEDED(memory.LoadFromMemory(data))) WalkTable(memory);
    const std::string path = CFuzzFolder::Get().Write("t.cd3", data);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    CCdReader3Factor fromFile;
    // The handle stays open until the walk is over and is closed whether or not the load
    // succeeded.
    if (SUCCEEDED(fromFile.Load(h, static_cast<DWORD>(data.size())))) WalkTable(fromFile);
    CloseHandle(h);
}

void Variables(FuzzInput data) {
    tq::scn::CMemoryStream in(data);
    CVeskVariableDataBase set;
    if (SUCCEEDED(ReadScenarioVariableDefs(&in, &set))) {
        ScenarioVariableDef def;
        for (bool more = set.First(&def); more; more = set.Next(&def)) {}
    }
}

void Bank(FuzzInput data) {
    CScenarioVariable bank;
    // With 300 values the indexes run from 0 to 299, so the two names registered below sit on the
    // first and the last one.
    if (FAILED(bank.Allocate(300))) return;
    bank.Register("a", 0);
    bank.Register("b", 299);
    tq::scn::CMemoryStream in(data);
    DWORD bytes = 0;
    bank.Load(in, &bytes);
}

// Declares the names that kScenario uses as $count and $flag; a new variable in the script needs
// its declaration here.
tq::cd3::ScenarioAssembler Assembler() {
    tq::cd3::ScenarioAssembler a;
    a.DeclareVariable("count", true);
    a.DeclareVariable("flag", false);
    return a;
}

constexpr std::string_view kScenario = R"(
start:
    set $count 0
loop:
    wait 500 1
    add $count 1
    marker 1 "mark"
    if $count < 10 goto loop
    call part 1 "two" $count ret
    switch $count goto start case 1 loop case 2 start
    return
sub part:
    random 5
    setbits 2 $flag 1 3
    return
)";

}  // namespace

void FuzzOne(FuzzInput input) {
    // The byte is taken modulo 3, so 5 selects the bank. An empty input selects the table with no
    // data.
    const auto [which, data] = FuzzChoose(input, 3);
    if (which == 0) Table(data);
    if (which == 1) Variables(data);
    if (which == 2) Bank(data);
}

std::vector<FuzzSeed> FuzzSeeds() {
    tq::cd3::ScenarioAssembler a = Assembler();
    // The prefixes 0, 1 and 2 of these seeds must agree with the branches in FuzzOne, or a seed
    // reaches the wrong parser.
    std::vector<FuzzSeed> seeds{{"table", FuzzPrefixed(0, a.Assemble(kScenario, "seed.scn"))},
                                {"variables", FuzzPrefixed(1, a.BuildVariableFile())}};
    CScenarioVariable bank;
    // Same size and names as in Bank, which is where this seed will be loaded.
    bank.Allocate(300);
    bank.Register("a", 0);
    bank.Register("b", 299);
    bank.Values()[0] = 7;
    bank.Values()[299] = -1;
    tq::scn::CMemoryStream out;
    if (SUCCEEDED(bank.Save(out))) seeds.push_back({"svar", FuzzPrefixed(2, out.Bytes())});
    return seeds;
}
