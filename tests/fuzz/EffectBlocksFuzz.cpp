// The save-data blocks of the endless screen effects: the first byte chooses "VIBB", "SHAK" or
// "SMTH", the rest is the file the block is read from.
#include <windows.h>

#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Lib/app/FileObject.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

template <class F>
void WithFile(const std::string& path, bool write, F f) {
    CRWFile file;
    if (SUCCEEDED(file.Open(path.c_str(), true, write, write))) f(&file);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const FuzzChoice choice = FuzzChoose(input, 3);
    const std::string path = folder.Write("block.bin", choice.data);
    WithFile(path, false, [&](IRWFile* file) {
        if (choice.which == 0) {
            SVibrateParam p{};
            LoadVibrateParams(file, &p);
        } else if (choice.which == 1) {
            SShakeParam p;
            LoadShakeParams(file, &p);
        } else {
            SSmoothParam p;
            LoadSmoothParams(file, &p);
        }
    });
}

std::vector<FuzzSeed> FuzzSeeds() {
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const std::string path = folder.Write("seed.bin", {});
    std::vector<FuzzSeed> seeds;
    auto take = [&](const char* name, std::uint8_t which, auto save) {
        WithFile(path, true, save);
        seeds.push_back({name, FuzzPrefixed(which, FuzzReadHostFile(folder.Host() / "seed.bin"))});
    };
    SVibrateParam v{10 << 16, 50 << 16, 8 << 16, 50 << 16, 0x1999, 50 << 16, 0x1999, 50 << 16, 0x5B, 50 << 16,
                    200 << 16, 700, 4};
    take("vibb", 0, [&](IRWFile* f) { SaveVibrateParams(f, &v); });
    SShakeParam s;
    s.xRange = 12;
    s.yRange = -3;
    s.period = 400;
    s.halfSwings = 5;
    s.mode = 1;
    s.decay = 1;
    take("shak", 1, [&](IRWFile* f) { SaveShakeParams(f, &s); });
    const SSmoothParam m{5, 2, 300};
    take("smth", 2, [&](IRWFile* f) { SaveSmoothParams(f, &m); });
    return seeds;
}
