// The outside input of the picture effects: the first byte chooses the full-screen animation
// table "Anm%03d.cd3" (a whole table file) or the image animation's saved record (the file the
// load hook reads).
#include <windows.h>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/TaskSystem/GlobalWork.h"
#include "Game/SceneEffect/FullAnm.h"
#include "Game/SceneEffect/ImageAnime.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/anm/FullAnmWriter.h"

void FuzzOne(FuzzInput input) {
    const FuzzChoice choice = FuzzChoose(input, 2);
    if (choice.which == 0) {
        CCdReader3Factor file;
        SFullAnmFrameSet set;
        if (SUCCEEDED(file.LoadFromMemory({choice.data.data(), choice.data.size()}))) ReadFullAnmFrameSet(file, &set);
        return;
    }
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const std::string path = folder.Write("record.bin", choice.data);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    LoadEffectAnimeParams(h);
    CloseHandle(h);
    ClearGlobalWorks();
}

std::vector<FuzzSeed> FuzzSeeds() {
    tq::anm::FullAnmTable t;
    t.layout = 1;
    t.soundDelay = 3;
    t.soundNumber = 2;
    t.ids = {513, 514};
    t.frames = {{0, 30, 16}, {4, 10, 256}, {5, 1, 1}};
    // Row 2, fade-in 750 ms and the CRC-16 trailer.
    const FuzzBytes record = {0x02, 0, 0, 0, 0xee, 0x02, 0, 0, 0xc7, 0x76};
    return {{"anm", FuzzPrefixed(0, tq::anm::BuildFullAnmTable(t))}, {"anime", FuzzPrefixed(1, record)}};
}
