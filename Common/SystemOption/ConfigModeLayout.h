// The in-game settings screen's layout, read once at start-up from "Config1.rcinfo.cd3" in
// "wnd.arc": image lists, window frames, buttons, tabs, shared slider images and the sections of
// the basic and voice pages.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/WindowControl/PolyWindowDesc.h"

// x offset, y offset, source x, source y, width, height.
struct SConfigImage {
    std::int32_t x = 0, y = 0, sourceX = 0, sourceY = 0, width = 0, height = 0;
};

struct SConfigRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct SConfigButton {
    SConfigRect rect;
    // Per state: x, y, source x, source y (the two further stored values are not used).
    SConfigImage states[4];
    std::string description;
};

struct SConfigTab {
    SConfigImage states[4];
    std::string description;
};

struct SConfigButtonParts {
    bool toggle = false;
    SConfigImage off[4];
    SConfigImage on[4];
};

struct SConfigSliderParts {
    SConfigRect r1;
    SConfigImage first[4];
    SConfigRect r2;
    SConfigImage second[4];
    SConfigRect r3;
};

struct SConfigRadioOption {
    SConfigRect hit;
    SConfigImage images[8];
};

struct SConfigItemTemplate {
    SConfigRect rect;
    std::string description;
};

inline constexpr int kConfigBasicItems = 14;

struct SConfigBasicSection {
    SConfigSliderParts sliders[4];  // opacity, text speed, auto waits, volumes
    SConfigButtonParts toggle;
    std::vector<SConfigRadioOption> screenMode;
    std::vector<SConfigRadioOption> optionalWait;
    SConfigItemTemplate items[kConfigBasicItems];  // ids 10-23
};

struct SConfigVoiceSection {
    std::int32_t x = 0, y = 0, rowPitch = 0;
    SConfigItemTemplate playSwitch;
    SConfigItemTemplate volume;
};

struct SConfigModeLayout {
    SPolyWindowDesc background;
    std::vector<SConfigImage> lists[4];  // A, B, C, D
    SPolyWindowDesc focusFrame;
    SPolyWindowDesc highlightFrame;
    SConfigButton buttons[4];  // cancel (1013), OK (1012), default (1011), detailed settings (1010)
    std::int32_t tabX = 0, tabY = 0, tabHeight = 0, tabGap = 0;
    SConfigTab tabs[3];
    SConfigImage sliderTrack[4];
    SConfigImage sliderThumb[4];
    SConfigBasicSection basic;
    SConfigVoiceSection voice;
    SConfigRect description;
};

inline constexpr int kConfigRadioMaxOptions = 3;

const SConfigModeLayout& GetConfigModeLayout();

// What the voice pages take from the application configuration, filled by the game when it reads
// that: per character the table flag and two name-plate images, the placeholder plates of
// characters not met yet, and the row count per voice page.
struct SConfigModeCharacters {
    std::vector<bool> voiceFlags;
    std::vector<std::array<SConfigImage, 2>> plates;
    std::array<SConfigImage, 2> placeholder{};
    DWORD rowsPerPage = 0;
};
SConfigModeCharacters& ConfigModeCharacters();

// Boot loader.
HRESULT ConfigMode_LoadLayout();
// Its terminate hook.
void ConfigMode_FreeLayout();
