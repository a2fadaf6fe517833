// The settings file (the "SYSM" record and the key-assignment tables behind it).
#include <windows.h>

#include "Common/SystemOption/GameSystemInf.h"
#include "Common/SystemOption/KeyAssignInfo.h"
#include "Common/SystemOption/SystemFile.h"
#include "tests/fuzz/FuzzTarget.h"

// Writes the input to a file and loads it into a fresh record and key table, ignoring the result
// because a refused file is an ordinary outcome. The seed goes through the program's own save: a
// reset key table plus one added record, or no seed if saving fails.
void FuzzOne(FuzzInput input) {
    const std::string path = CFuzzFolder::Get().Write("settings.bin", input);
    CGameSystemInf record;
    CKeyAssignInfo keys;
    DWORD size = 0;
    SystemFile_LoadFromPath(path.c_str(), &record, &keys, &size);
}

std::vector<FuzzSeed> FuzzSeeds() {
    CGameSystemInf record;
    CKeyAssignInfo keys;
    ResetKeyAssignment(&keys);
    SKeyRecord extra;
    extra.code = 0x46;
    extra.ctrl = 1;
    keys.Add(0x80000, &extra);
    const std::string path = CFuzzFolder::Get().Win() + "seed.bin";
    if (FAILED(SystemFile_SaveToPath(path.c_str(), &record, &keys, nullptr))) return {};
    return {{"settings", FuzzReadHostFile(CFuzzFolder::Get().Host() / "seed.bin")}};
}
