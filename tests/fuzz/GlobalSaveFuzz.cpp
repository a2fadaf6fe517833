// The global save: header, flag and name blocks, character bits and the global variables' "SVAR".
#include <windows.h>

#include <string>

#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Loads fuzzed bytes as a global save into process-wide state, and makes the seed by setting a few
// flags and a name and saving them. Both ways go through Prepare first: its static initialiser
// allocates the character bits and registers the variables g0 to g3 once per process, while the
// reset runs on every call, so that one input's values do not carry over into the next.
void Prepare() {
    static const bool ready = [] {
        GlobalSave_AllocCharacterBits(40);
        GlobalSave_AllocVariables(4);
        for (DWORD i = 0; i < 4; ++i) GlobalSave_RegisterVariable(("g" + std::to_string(i)).c_str(), i);
        return true;
    }();
    (void)ready;
    GlobalSave_Reset();
}

}  // namespace

void FuzzOne(FuzzInput input) {
    Prepare();
    const std::string path = CFuzzFolder::Get().Write("global.bin", input);
    GlobalSave_LoadFromPath(path.c_str());
}

std::vector<FuzzSeed> FuzzSeeds() {
    Prepare();
    GlobalSave_SetSceneFlag(3);
    GlobalSave_SetFlag2(70);
    GlobalSave_SetCharacterFlag(5);
    GlobalSave_SetNameA("name");
    GlobalSave_SetModeCleared(1);
    const std::string path = CFuzzFolder::Get().Win() + "seed.bin";
    // With no seeds the replay program exits with 1, so a failed save does not pass unnoticed.
    if (FAILED(GlobalSave_SaveToPath(path.c_str()))) return {};
    return {{"global", FuzzReadHostFile(CFuzzFolder::Get().Host() / "seed.bin")}};
}
