/*
 * Turns one frame's input into changes of three states: the auto flag and the skip flag held here,
 * and the skip latch reached through SetSkipLatch and GetSkipLatch. Input, time and settings each
 * come from a registered source when there is one and otherwise from values set by hand. The
 * update functions test the keys first, then clear the flags the settings allow, then set the
 * latch; nothing here clears the latch. CVeskString stands apart from this as a bounded string
 * that tells unset from empty.
 */
#include "Common/ScenarioControl/SkipState.h"

#include <cstring>
#include <new>

#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/InputPlus.h"

using namespace tq;

namespace {
SScenarioFrameInput g_input;
DWORD g_elapsed = 0;
DWORD g_totalRaw = 0;
SSkipSettings g_settings;
const CFrameTimer* g_timer = nullptr;
const CInputPlus* g_inputObject = nullptr;
LONG (*g_wheel)() = nullptr;
SSkipSettings (*g_settingsSource)() = nullptr;
BYTE g_skipMode = 0;
BYTE g_autoMode = 0;

// Left, right, confirm, cancel, menu, fast-forward, auto, history, show/hide.
constexpr DWORD kInterruptingKeys = 0x1E383;
// Left, right, the four directions, confirm, cancel, menu, show/hide.
constexpr DWORD kAdvanceKeys = 0x103FB;
// Tested against held keys, so its effect lasts while the key is down; neither mask above contains
// this bit.
constexpr DWORD kFastForwardAll = 0x1000;

bool Pressed(DWORD mask) { return (GetScenarioFrameInput().press & mask) != 0; }
bool Triggered(DWORD mask) { return (GetScenarioFrameInput().trigger & mask) != 0; }
LONG Wheel() { return GetScenarioFrameInput().wheel; }
bool WheelTurned() { return GetSkipSettings().wheelAdvancesText && Wheel() != 0; }

// Clears a mode only if it is on and its setting allows it. With both modes on, cancelsAuto true
// and cancelsSkip false, auto becomes 0, skip stays on and the result is true.
bool ConsumeWith(bool cancelsAuto, bool cancelsSkip) {
    bool cleared = false;
    if (g_autoMode && cancelsAuto) {
        g_autoMode = 0;
        cleared = true;
    }
    if (g_skipMode && cancelsSkip) {
        g_skipMode = 0;
        cleared = true;
    }
    return cleared;
}
}  // namespace

void SetScenarioFrameSources(const CFrameTimer* timer, const CInputPlus* input, LONG (*wheelNotches)()) {
    g_timer = timer;
    g_inputObject = input;
    g_wheel = wheelNotches;
}

void SetScenarioFrameInput(const SScenarioFrameInput& input) { g_input = input; }

// Keys and wheel are replaced separately, so an input object without a wheel reader still leaves
// the stored wheel value in use.
SScenarioFrameInput GetScenarioFrameInput() {
    SScenarioFrameInput in = g_input;
    if (g_inputObject) {
        in.press = g_inputObject->GetPressWord();
        in.trigger = g_inputObject->GetTriggerWord();
    }
    if (g_wheel) in.wheel = g_wheel();
    return in;
}

bool IsScenarioKeyTriggered(UINT virtualKey) { return g_inputObject && g_inputObject->IsKeyTriggered(virtualKey); }

void SetScenarioFrameElapsed(DWORD ms) {
    g_elapsed = ms;
    g_totalRaw += ms;
}

DWORD GetScenarioFrameElapsed() { return g_timer ? g_timer->GetClampedDelta() : g_elapsed; }
DWORD GetScenarioFrameTotalRaw() { return g_timer ? g_timer->GetTotalRaw() : g_totalRaw; }
void SetSkipSettings(const SSkipSettings& settings) { g_settings = settings; }
void SetSkipSettingsSource(SSkipSettings (*read)()) { g_settingsSource = read; }
SSkipSettings GetSkipSettings() { return g_settingsSource ? g_settingsSource() : g_settings; }
void SetSkipModeFlag(BYTE value) { g_skipMode = value; }
BYTE GetSkipModeFlag() { return g_skipMode; }
void SetAutoModeFlag(BYTE value) { g_autoMode = value; }
BYTE GetAutoModeFlag() { return g_autoMode; }

bool IsSkipMode() { return GetSkipLatch() || g_skipMode; }

namespace {
// One read of the frame's input for the three questions (every command asks), the wheel's and the
// settings' last.
inline bool SkipKeyDown() {
    const DWORD press = g_inputObject ? g_inputObject->GetPressWord() : g_input.press;
    const DWORD trigger = g_inputObject ? g_inputObject->GetTriggerWord() : g_input.trigger;
    if ((press & kFastForwardAll) != 0 || (trigger & kInterruptingKeys) != 0) return true;
    const LONG wheel = g_wheel ? g_wheel() : g_input.wheel;
    return wheel != 0 && GetSkipSettings().wheelAdvancesText;
}
}  // namespace

bool IsSkipKeyDown() { return SkipKeyDown(); }

bool IsAdvanceKeyDown() {
    return WheelTurned() || Triggered(kAdvanceKeys) || Pressed(kFastForwardAll) || Triggered(0x80000 | 0x4000 | 0x2000);
}

bool IsSkipRequested() {
    // Only a negative wheel count, toward the player, asks for a skip here, while IsSkipKeyDown
    // accepts either direction.
    return (GetSkipSettings().wheelAdvancesText && Wheel() < 0) || Pressed(kFastForwardAll) || Triggered(0x81) ||
           g_skipMode || GetSkipLatch();
}

bool ConsumeSkipFlags() {
    const SSkipSettings s = GetSkipSettings();
    return ConsumeWith(s.clickCancelsAuto, s.clickCancelsSkip);
}

bool ConsumeAutoSkipFlags() {
    const SSkipSettings s = GetSkipSettings();
    return ConsumeWith(s.choiceCancelsAuto, s.choiceCancelsSkip);
}

bool UpdateAutoMode() { return IsSkipKeyDown() ? ConsumeSkipFlags() : false; }

bool UpdateSkipMode() {
    if (IsSkipKeyDown()) SetSkipLatch(true);
    return GetSkipLatch();
}

void UpdateSkipState() {
    // UpdateAutoMode then UpdateSkipMode, asking for the keys once.
    if (!SkipKeyDown()) return;
    // This may clear the skip flag, yet IsSkipMode stays true because the latch is set right
    // after.
    ConsumeSkipFlags();
    SetSkipLatch(true);
}

void CheckSkipKey(bool setLatch) {
    if (!IsSkipKeyDown()) return;
    // Unlike in UpdateSkipState, a key that cancelled a mode does not also set the latch, so one
    // press cannot end auto mode and start skipping.
    if (!ConsumeSkipFlags() && setLatch) SetSkipLatch(true);
}

bool CVeskString::Assign(const char* text, int length) {
    if (!text || length < 0 || length > kMaxLength) {
        scn::Log(TQ_HERE, 0, "error");
        return false;
    }
    try {
        // The copy is finished before the swap, so running out of memory keeps the old text, and
        // text may point into m_text itself.
        std::string copy(text, static_cast<std::size_t>(length));
        m_text.swap(copy);
    } catch (const std::bad_alloc&) {
        scn::Log(TQ_HERE, 0, "error");
        return false;
    }
    m_has = true;
    return true;
}

bool CVeskString::AssignCStr(const char* text) {
    if (!text) {
        scn::Log(TQ_HERE, 0, "error");
        return false;
    }
    const std::size_t n = std::strlen(text);
    // An overlong text is passed on as 1025, which Assign refuses; this also keeps a huge size_t
    // from being narrowed to a wrong int.
    return Assign(text, n > static_cast<std::size_t>(kMaxLength) ? kMaxLength + 1 : static_cast<int>(n));
}

// After this Text() gives null, whereas assigning a zero-length text gives a valid empty string.
void CVeskString::Free() {
    m_text.clear();
    m_has = false;
}

void ScenarioTrace(const char*) {}
