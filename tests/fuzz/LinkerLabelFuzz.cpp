// The linker-label database: a label file, scrambled as stored.
#include "Lib/user/compiler/LinkerLabelDatabase.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/labels/LinkerLabelWriter.h"

namespace {
// Loads a fuzzed label file and, if Load returns 0, looks labels up by name and by value. The
// database's messages go to this empty sink, which is installed before Load so that those from
// loading are dropped too.
void Quiet(DWORD, const char*, void*) {}
}  // namespace

void FuzzOne(FuzzInput input) {
    const std::string path = CFuzzFolder::Get().Write("labels.bin", input);
    CLinkerLabelDatabase db;
    db.SetMessageSink(Quiet, nullptr);
    if (db.Load(path.c_str()) == 0) {
        db.FindByName(0, "start");
        // The numbers 1, 2 and 3 in these lookups are the first three values of "start" in the
        // first seed.
        db.FindByValue1(0, 1);
        db.FindByValue2(1, 2);
        db.FindByValue3(0, 3);
    }
}

std::vector<FuzzSeed> FuzzSeeds() {
    return {{"two-sections", tq::labels::BuildLinkerLabels({{{"start", {1, 2, 3, 4}}, {"next", {5, 6, 7, 8}}},
                                                             {{"x", {}}}})},
            {"empty", tq::labels::BuildLinkerLabels({})}};
}
