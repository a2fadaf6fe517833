// The mixer device that the mixer calls show: a model of the program's own output stage. The
// first wave-out source of the first destination is the program's stream; its volume times the
// destination's, and either mute, set the stage's master gain. Tests may describe other devices.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tqmm {

struct SLineSpec {
    std::string name;
    DWORD componentType = 0;
    DWORD channels = 2;
    bool volume = true;
    bool mute = true;
};

struct SDestinationSpec {
    SLineSpec line;
    std::vector<SLineSpec> sources;
};

// Replaces the device (every control at full volume, unmuted); the default: "Speakers" with
// "Wave", "SW Synth" and "CD Audio".
void SetMixerModel(const std::vector<SDestinationSpec>& destinations);
void ResetMixerModel();
// Open mixer handles (tests check that every user closed its handle).
int OpenMixerHandles();

}  // namespace tqmm
