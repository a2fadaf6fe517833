// The external-character definition "eudd": the first byte chooses the text form "eudd.def"
// (even) or the binary form "eudd.bin" (odd) in the data folder.
#include <windows.h>

#include "Lib/user/compiler/EudcDatabase.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/dtfa/DtfaWriter.h"
#include "tools/eudd/EuddWriter.h"

void FuzzOne(FuzzInput input) {
    const auto [which, data] = FuzzChoose(input, 2);
    CFuzzFolder& folder = CFuzzFolder::Get();
    // The loader is given only the folder, so a file of the other form left by an earlier input
    // would still be there for it to find.
    folder.Clear();
    folder.Write(which == 1 ? "eudd.bin" : "eudd.def", data);
    if (SUCCEEDED(LoadEudcDefinition(folder.Win().c_str()))) {
        // The first two codes are the ones the text seed defines. The other two are not in it, and
        // 0x8140 is the ordinary Shift-JIS wide space.
        for (std::uint32_t code : {0xF040u, 0xF041u, 0xF09Fu, 0x8140u}) {
            std::uint32_t c = code, face = 0;
            IsUserDefinedCharCode(c);
            MapEudcChar(&c, &face);
        }
    }
    // The definition is global to the process, so it is dropped after a failed load too and does
    // not reach the next input.
    ClearEudcDefinition();
}

std::vector<FuzzSeed> FuzzSeeds() {
    using namespace tq::eudd;
    // An MD5 sum in hexadecimal has 32 digits, hence the length.
    const std::string md5(32, 'a');
    const std::string text = BuildEuddText({{false, 0, md5}, {true, 1, "0123456789abcdef0123456789abcdef"}},
                                           {{false, "\xF0\x40", 0xF040, 0x2A}, {true, "\xF0\x41", 0x2665, 0}});
    std::vector<FuzzSeed> seeds{{"text", FuzzPrefixed(0, FuzzText(text))}};
    CFuzzFolder& folder = CFuzzFolder::Get();
    const std::string path = folder.Write("seed.def", FuzzText(text));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<SDtfaStatement> statements;
    const HRESULT hr = ReadDefinitionText(file, static_cast<DWORD>(text.size()), &statements);
    CloseHandle(file);
    std::vector<BYTE> binary;
    // Made from the statements of the text seed, and left out if either step fails.
    if (SUCCEEDED(hr) && WriteDtfa(statements, &binary)) seeds.push_back({"binary", FuzzPrefixed(1, binary)});
    return seeds;
}
