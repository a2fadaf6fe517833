// The save-data blocks of the endless screen effects and the records of the scene effects: the
// first byte chooses "VIBB", "SHAK", "SMTH", "FCSL" or the wave record, the rest is the file the
// block is read from.
#include <windows.h>

#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Lib/app/FileObject.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Opens the file and runs f on it only when that succeeds; a failed open is passed over silently.
// The file object is local, so f must not keep the pointer.
template <class F>
void WithFile(const std::string& path, bool write, F f) {
    CRWFile file;
    if (SUCCEEDED(file.Open(path.c_str(), true, write, write))) f(&file);
}

}  // namespace

void FuzzOne(FuzzInput input) {
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const FuzzChoice choice = FuzzChoose(input, 5);
    const std::string path = folder.Write("block.bin", choice.data);
    // The wave record is loaded through a plain file handle and not through IRWFile, so it is
    // handled apart from the four blocks and returns early.
    if (choice.which == 4) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        LoadWaveEffectParams(h);
        CloseHandle(h);
        // Runs whether or not the load succeeded, before the next input comes in the same process.
        ClearGlobalWorks();
        return;
    }
    WithFile(path, false, [&](IRWFile* file) {
        if (choice.which == 0) {
            SVibrateParam p{};
            LoadVibrateParams(file, &p);
        } else if (choice.which == 1) {
            SShakeParam p;
            LoadShakeParams(file, &p);
        } else if (choice.which == 2) {
            SSmoothParam p;
            LoadSmoothParams(file, &p);
        } else {
            // Only the value 3 gets here: FuzzChoose keeps the choice below 5, and 4 has returned
            // above.
            FocusLineParams p;
            LoadFocusLineParams(file, &p);
        }
    });
}

std::vector<FuzzSeed> FuzzSeeds() {
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    // Writing no bytes creates the file and yields its Windows path, which every save below opens.
    const std::string path = folder.Write("seed.bin", {});
    std::vector<FuzzSeed> seeds;
    // Saves one block with the game's own writer and reads the file back through its host path,
    // after WithFile has let go of it. The number passed as which must match the branch in FuzzOne
    // that loads this block, since it becomes the seed's first byte.
    auto take = [&](const char* name, std::uint8_t which, auto save) {
        WithFile(path, true, save);
        seeds.push_back({name, FuzzPrefixed(which, FuzzReadHostFile(folder.Host() / "seed.bin"))});
    };
    SVibrateParam v{10 << 16, 50 << 16, 8 << 16, 50 << 16, 0x1999, 50 << 16, 0x1999, 50 << 16, 0x5B, 50 << 16,
                    200 << 16, 700, 4};
    take("vibb", 0, [&](IRWFile* f) { SaveVibrateParams(f, &v); });
    SShakeParam s;
    s.xRange = 12;
    // A negative range, so that the seed also carries a signed value.
    s.yRange = -3;
    s.period = 400;
    s.halfSwings = 5;
    s.mode = 1;
    s.decay = 1;
    take("shak", 1, [&](IRWFile* f) { SaveShakeParams(f, &s); });
    const SSmoothParam m{5, 2, 300};
    take("smth", 2, [&](IRWFile* f) { SaveSmoothParams(f, &m); });
    FocusLineParams fl;
    // Filled by the effect's own function instead of field by field, as the shake block is.
    MakeFocusLineParams(&fl, 5, nullptr, 0x336699, 1, 1);
    take("fcsl", 3, [&](IRWFile* f) { SaveFocusLineParams(f, &fl); });
    // The wave record as a save hook writes it: ten little-endian words and the CRC.
    const std::vector<std::uint8_t> wave = {0x00, 0x00, 0x40, 0x41, 0x00, 0x00, 0x80, 0xc0, 0x03, 0, 0, 0, 0xff, 0xff,
                                            0xff, 0xff, 0x0a, 0,    0,    0,    0x14, 0,    0,    0,    0,    0,
                                            0xc0, 0x3f, 0,    0,    0,    0,    0x07, 0,    0,    0,    0xfe, 0xff,
                                            0xff, 0xff, 0x3c, 0xd1};
    // The record is 42 bytes long, ten words of four bytes and two bytes of CRC, and 43 with the
    // choice byte. Whoever changes a word has to work out the CRC again.
    seeds.push_back({"wave", FuzzPrefixed(4, wave)});
    return seeds;
}
