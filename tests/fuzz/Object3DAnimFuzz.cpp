// The 3D scene's parameter animations: the first byte chooses the text form (even) or the compiled
// "DTFA" form (odd); a definition that loads is played once and looping, stopped at its end and
// evaluated on the way.
#include <windows.h>

#include "Game/AdvPart/AdvPartObject3DSubAnimation.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/dtfa/DtfaWriter.h"

namespace {

// Loads a parameter animation from a file and plays it by hand: uneven time steps with an
// evaluation after each, then a seek to the end. FuzzOne plays it once, turns looping on and plays
// the same object again without reloading, so the second pass begins where the first one left it.
// The seeds offer each text in both forms, the compiled one made by parsing the text and writing
// its statements as binary.
void Play(AdvPart::CObject3DSubAnimation& animation) {
    AdvPart::SObject3DAnimOutput out;
    DWORD time = 0;
    // Added up, the steps come to 0, 16, 116, 2616 and 42616, the last far beyond the final
    // keyframes of the seeds at 5000 and 2001.
    for (DWORD step : {0u, 16u, 100u, 2500u, 40000u}) {
        if (FAILED(animation.Advance(step))) return;
        animation.Evaluate(&out, &time);
        animation.IsFinished();
    }
    animation.Seek(animation.GetLength());
    animation.Evaluate(&out, &time);
}

// The second text holds the odd cases: no keyframe at 0, two keyframes only one unit apart, a
// negative value and a number too large for 32 bits.
constexpr const char* kTexts[] = {
    "KeyFrame 0 { CamPosition 0 320 -900 spline; CamLookAt 0 40 0 linear; CamFov 4500 none; }\n"
    "KeyFrame 2500 { CamPosition 520 240 -520 spline; CamLookAt -60 40 -40 linear; }\n"
    "KeyFrame 5000 { CamPosition 140 150 -330 spline; CamLookAt 0 50 0 none; CamFov 4000 none; }\n",
    "KeyFrame 500 { BgColor 1 2 3 4 linear; FogColor 32 48 64 linear; FogRange 800 3000 linear; }\n"
    "KeyFrame 2000 { FadeColor 16 24 72 110 none; CamRange 10 60000 spline; BloomBlur 9 none; }\n"
    "KeyFrame 2001 { BloomPower -5 linear; BloomShade 99999999999 spline; FogRange 200 1200 none; }\n",
};

}  // namespace

void FuzzOne(FuzzInput input) {
    const auto [which, data] = FuzzChoose(input, 2);
    const std::string path = CFuzzFolder::Get().Write("anim", data);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    AdvPart::CObject3DSubAnimation animation;
    // The size is that of the data without the selector byte, which is also what was written to
    // the file.
    const HRESULT hr = animation.Load(file, static_cast<DWORD>(data.size()), which == 1);
    // Closed before the result is checked, so a failed load releases the file as well. Play runs
    // afterwards, so Load has to take all it needs from the handle.
    CloseHandle(file);
    if (FAILED(hr)) return;
    Play(animation);
    if (SUCCEEDED(animation.SetLoop(true))) Play(animation);
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    int n = 0;
    for (const char* text : kTexts) {
        const FuzzBytes bytes = FuzzText(text);
        seeds.push_back({"text-" + std::to_string(n), FuzzPrefixed(0, bytes)});
        const std::string path = CFuzzFolder::Get().Write("seed.def", bytes);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::vector<SDtfaStatement> statements;
        const HRESULT hr = ReadDefinitionText(file, static_cast<DWORD>(bytes.size()), &statements);
        CloseHandle(file);
        std::vector<BYTE> binary;
        // A text that cannot be parsed or written as binary still gives its text seed. The counter
        // moves on either way, so "text-1" and "dta-1" come from the same text.
        if (SUCCEEDED(hr) && WriteDtfa(statements, &binary)) seeds.push_back({"dta-" + std::to_string(n), FuzzPrefixed(1, binary)});
        ++n;
    }
    return seeds;
}
