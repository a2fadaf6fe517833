// Skip and auto state: how one frame's input moves auto mode, skip mode and the skip latch, the
// tests waiting commands make, and small utilities of the scenario layer.
#pragma once

#include <windows.h>

#include <string>

#include "Lib/app/WinHelpers.h"

class CFrameTimer;
class CInputPlus;

// The frame's input as the scenario layer reads it: held and newly pressed logical key bits and
// the wheel notches (positive away from the player).
struct SScenarioFrameInput {
    DWORD press = 0;
    DWORD trigger = 0;
    LONG wheel = 0;
};
// The engine hands over its frame timer, input object and wheel notches once; until then (and in
// tools and tests) the values set below are read.
void SetScenarioFrameSources(const CFrameTimer* timer, const CInputPlus* input, LONG (*wheelNotches)());
void SetScenarioFrameInput(const SScenarioFrameInput& input);
SScenarioFrameInput GetScenarioFrameInput();
// A virtual key newly pressed in this frame, from the engine's input object (false without one).
bool IsScenarioKeyTriggered(UINT virtualKey);
// Clamped milliseconds of the current frame, and the running total of raw frame milliseconds.
void SetScenarioFrameElapsed(DWORD ms);
DWORD GetScenarioFrameElapsed();
DWORD GetScenarioFrameTotalRaw();

// The settings these tests read (all on by default).
struct SSkipSettings {
    bool wheelAdvancesText = true;
    bool clickCancelsAuto = true;
    bool clickCancelsSkip = true;
    bool choiceCancelsAuto = true;
    bool choiceCancelsSkip = true;
};
void SetSkipSettings(const SSkipSettings& settings);
// The settings record sits above this layer: its owner can hand in a reader instead.
void SetSkipSettingsSource(SSkipSettings (*read)());
SSkipSettings GetSkipSettings();

// Program-wide flags; the skip latch is the core services' (SetSkipLatch, GetSkipLatch).
void SetSkipModeFlag(BYTE value);
BYTE GetSkipModeFlag();
void SetAutoModeFlag(BYTE value);
BYTE GetAutoModeFlag();

bool IsSkipMode();
bool IsSkipKeyDown();
bool IsAdvanceKeyDown();
bool IsSkipRequested();
bool ConsumeSkipFlags();
bool ConsumeAutoSkipFlags();
bool UpdateAutoMode();
bool UpdateSkipMode();
void UpdateSkipState();
void CheckSkipKey(bool setLatch);

class CVeskString {
public:
    static constexpr int kMaxLength = 1024;
    virtual ~CVeskString() = default;
    bool Assign(const char* text, int length);
    bool AssignCStr(const char* text);
    void Free();
    const char* Text() const { return m_has ? m_text.c_str() : nullptr; }
    int Length() const { return static_cast<int>(m_text.size()); }

private:
    bool m_has = false;
    std::string m_text;
};

void ScenarioTrace(const char* name);
