// The text window's save chunk "ATxI" with its two "RUBY" chunks: loaded from a file into a pack,
// then saved again.
#include <windows.h>

#include <string>

#include "Common/TextControl/AdvTextInfoPack.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

HANDLE OpenRead(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// CREATE_ALWAYS empties a file left under the same name. The share mode of 0 keeps others from
// opening it while the handle is open, so it has to be closed before the result is read back.
HANDLE OpenWrite(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CFuzzFolder& folder = CFuzzFolder::Get();
    // Has to come before Write, since clearing deletes the whole folder, the input file included.
    folder.Clear();
    HANDLE file = OpenRead(folder.Write("atxi.bin", input));
    if (file == INVALID_HANDLE_VALUE) return;
    CAdvTextInfoPack pack;
    const HRESULT hr = pack.Load(file);
    // Closed before the result is looked at, so that a refused chunk does not leak a handle on
    // each run.
    CloseHandle(file);
    if (FAILED(hr)) return;
    (void)pack.IsNameAllowed();
    (void)pack.ScenarioName();
    HANDLE out = OpenWrite(folder.Win() + "again.bin");
    if (out == INVALID_HANDLE_VALUE) return;
    pack.Save(out);
    CloseHandle(out);
}

std::vector<FuzzSeed> FuzzSeeds() {
    CAdvTextInfoPack pack;
    pack.SetSkinName("Normal");
    pack.SetSource(12, "main");
    pack.SetNameLine(true);
    const BYTE ab[] = {0, 0, 4, 0, 'a', 'b', 'c', 'd'};
    pack.CommandRuby().Add(3, 0, 1, 2, 0, ab);
    pack.CommandRuby().Commit();
    pack.TextRuby().Add(99, 1, 0, 1, 1, ab);
    pack.TextRuby().Commit();
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    HANDLE out = OpenWrite(folder.Win() + "seed.bin");
    if (out == INVALID_HANDLE_VALUE) return {};
    pack.Save(out);
    CloseHandle(out);
    // No choice byte goes in front, because FuzzOne hands its whole input to Load.
    return {{"atxi", FuzzReadHostFile(folder.Host() / "seed.bin")}};
}
