// The adventure's own parts of the save body: the "ADVs" chunk, then the optional effect blocks it
// announces, the pending choice record and the sound-instance list (the chunks of the other parts
// between them have their own targets).
#include <windows.h>

#include <cstring>

#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

void Prepare() {
    // The static initialiser runs once per process, so the 16 local variables are allocated on the
    // first call and kept for later inputs. Both entry points call this, whichever comes first.
    static const bool ready = [] {
        LocalScenarioVariables().Allocate(16);
        return true;
    }();
    (void)ready;
}

HANDLE OpenRead(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

// The input goes through a real file because the readers take a handle. The tail is read from
// where the state chunk left the file position, and only if that chunk was accepted.
void FuzzOne(FuzzInput input) {
    Prepare();
    const std::string path = CFuzzFolder::Get().Write("body.bin", input);
    const HANDLE file = OpenRead(path);
    if (file == INVALID_HANDLE_VALUE) return;
    {
        AdvPart::CTWork_Adventure work;
        if (SUCCEEDED(work.ReadStateChunk(file, nullptr))) work.LoadStateTail(file);
    }
    CloseHandle(file);
}

std::vector<FuzzSeed> FuzzSeeds() {
    Prepare();
    std::vector<FuzzSeed> seeds;
    // Variant 0 saves a freshly built work; variant 1 switches on both effects and adds a choice
    // and a sound entry, so the optional parts are written too.
    for (int variant = 0; variant < 2; ++variant) {
        AdvPart::CTWork_Adventure work;
        if (variant == 1) {
            work.vibrate.running = 1;
            work.smoothing.running = 1;
            work.pendingChoice.reset(new CVeskDest_Values);
            // The count matches the two texts filled in below, entries 0 and 1.
            work.pendingChoice->choiceCount = 2;
            std::strcpy(work.pendingChoice->choices[0].text, "north");
            std::strcpy(work.pendingChoice->choices[1].text, "south\nroad");
            work.soundInstances[3].variableIndex = 3;
            work.soundInstances[3].soundId = 257;
        }
        const std::string path = CFuzzFolder::Get().Win() + "seed.bin";
        const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        // A failure gives up all seeds, including a variant already built.
        if (file == INVALID_HANDLE_VALUE) return {};
        const bool ok = SUCCEEDED(work.WriteStateChunk(file)) && SUCCEEDED(work.SaveStateTail(file));
        // The handle is closed before the same file is read back through its host path.
        CloseHandle(file);
        if (!ok) return {};
        seeds.push_back({variant ? "effects_choice_sound" : "plain", FuzzReadHostFile(CFuzzFolder::Get().Host() / "seed.bin")});
    }
    return seeds;
}
