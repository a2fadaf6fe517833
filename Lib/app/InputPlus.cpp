/*
 * Turns keyboard, mouse-button and pad state into 32-bit words of held, triggered, repeating and
 * released actions, through a list of assignments. Window messages latch presses between updates;
 * UpdateKeys then reads the devices, finds the edges against the previous state, runs the repeat
 * timers and rebuilds the words. In the key and button arrays bit 7 means down. Assignment device
 * 0 is the keyboard table, mouse buttons included, and higher numbers are pads counted from 1.
 */
#include "Lib/app/InputPlus.h"

#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr DWORD kIdleLimit = 0x10000000;

}  // namespace

void CInput::SetCursorPosition(LPARAM packed) {
    cursorX_ = GET_X_LPARAM(packed);
    cursorY_ = GET_Y_LPARAM(packed);
}

CInputPlus::CInputPlus() : clock_(timeGetTime) { idleLast_ = clock_(); }

void CInputPlus::SetClock(Clock clock) {
    // A null clock restores timeGetTime. The base time is taken again because readings of two
    // clocks cannot be compared.
    clock_ = clock ? clock : timeGetTime;
    idleLast_ = clock_();
}

void CInputPlus::SetRepeat(DWORD delay, DWORD interval) {
    repeatDelay_ = delay;
    repeatInterval_ = interval;
}

bool CInputPlus::SetPad(DWORD index, IJoyStick* pad) {
    if (index >= kInputPadCount || !pad) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    pads_[index] = pad;
    return true;
}

bool CInputPlus::GetPad(DWORD index, IJoyStick** pad) const {
    if (index >= kInputPadCount || !pad) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    *pad = pads_[index];
    return true;
}

void CInputPlus::ClearAssignments() { assignments_.clear(); }

bool CInputPlus::AddAssignment(DWORD mask, const SInputAssignment* assignment) {
    if (!assignment || assignment->device > kInputPadCount) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    assignments_.emplace_back(mask, *assignment);
    return true;
}

bool CInputPlus::Assign(DWORD mask, BYTE device, BYTE code) {
    SInputAssignment a{device, code};
    return AddAssignment(mask, &a);
}

bool CInputPlus::SetScreenSize(int width, int height) const { return width >= 0 && height >= 0; }

// Remembers a press until the next UpdateKeys, so a key tapped and released between updates is
// still seen.
void CInputPlus::LatchKey(UINT virtualKey) {
    if (virtualKey < 256) latched_[virtualKey] |= 0x80;
}

void CInputPlus::LatchMouseButton(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN: latched_[VK_LBUTTON] |= 0x80; break;
        case WM_RBUTTONDOWN: latched_[VK_RBUTTON] |= 0x80; break;
        case WM_MBUTTONDOWN: latched_[VK_MBUTTON] |= 0x80; break;
        default: break;
    }
    idleTime_ = 0;
}

void CInputPlus::UpdateIdleTime() {
    DWORD now = clock_();
    // Unsigned subtraction survives the clock's wrap to zero. With both terms capped the sum
    // cannot overflow, and the idle time stays at the cap.
    DWORD step = std::min(now - idleLast_, kIdleLimit);
    idleLast_ = now;
    idleTime_ = std::min(idleTime_ + step, kIdleLimit);
}

void CInputPlus::SetCursorPosition(LPARAM packed) {
    LONG x = cursorX_, y = cursorY_;
    CInput::SetCursorPosition(packed);
    if (x != cursorX_ || y != cursorY_) idleTime_ = 0;
}

// A new press passes the trigger on and loads the delay; while the key is held the timer runs
// down, and its expiry sets a repeat. With delay 500, interval 100 and 50 per update, the first
// repeat comes on the 10th held update after the press, then on every second one. Overshoot is
// dropped, so one call repeats a key at most once.
void CInputPlus::UpdateRepeat(int count, const BYTE* now, const BYTE* triggered, const BYTE* before, SHORT* timers,
                              BYTE* repeat, DWORD elapsed) const {
    const int e = static_cast<int>(std::min<DWORD>(elapsed, 1000));
    for (int k = 0; k < count; ++k) {
        repeat[k] = triggered[k];
        if ((before[k] & 0x80) && (now[k] & 0x80)) {
            if (timers[k] - e > 0) {
                timers[k] = static_cast<SHORT>(timers[k] - e);
            } else {
                timers[k] = static_cast<SHORT>(repeatInterval_);
                repeat[k] = 0x80;
            }
        } else {
            timers[k] = static_cast<SHORT>(repeatDelay_);
        }
    }
}

void CInputPlus::UpdateKeys(bool pollPads, bool suppressMouseTriggers, DWORD elapsed) {
    BYTE before[256];
    std::memcpy(before, pressed_, sizeof(before));
    GetKeyboardState(pressed_);
    // The low bit of GetKeyState is the toggle state, so a lock key counts as held while its lock
    // is on.
    for (int vk : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) pressed_[vk] = (GetKeyState(vk) & 1) ? 0x80 : 0;
    for (int k = 0; k < 256; ++k) {
        pressed_[k] = static_cast<BYTE>((pressed_[k] | latched_[k]) & 0x80);
        latched_[k] = 0;
        triggered_[k] = static_cast<BYTE>(pressed_[k] & ~before[k]);
        released_[k] = static_cast<BYTE>(before[k] & ~pressed_[k] & 0x80);
    }
    // Must come before the repeat and word steps, which copy the trigger. The button still counts
    // as held and can repeat later.
    if (suppressMouseTriggers)
        for (int vk : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2}) triggered_[vk] &= 0x7F;
    UpdateRepeat(256, pressed_, triggered_, before, keyTimers_, repeat_, elapsed);

    for (int i = 0; i < kInputPadCount; ++i) {
        if (!pads_[i]) continue;
        BYTE padBefore[kPadButtonCount];
        std::memcpy(padBefore, padPressed_[i], sizeof(padBefore));
        // An unpolled or failing pad reads as all up, so buttons held before show as released.
        if (!pollPads || !pads_[i]->Poll(padPressed_[i], padAnalog_[i])) {
            std::memset(padPressed_[i], 0, kPadButtonCount);
            std::memset(padAnalog_[i], 0, kPadButtonCount);
        }
        for (int b = 0; b < kPadButtonCount; ++b) {
            padPressed_[i][b] &= 0x80;
            padTriggered_[i][b] = static_cast<BYTE>(padPressed_[i][b] & ~padBefore[b]);
            padReleased_[i][b] = static_cast<BYTE>(padBefore[b] & ~padPressed_[i][b] & 0x80);
        }
        UpdateRepeat(kPadButtonCount, padPressed_[i], padTriggered_[i], padBefore, padTimers_[i], padRepeat_[i], elapsed);
    }

    pressWord_ = MapWord(pressed_, padPressed_);
    triggerWord_ = MapWord(triggered_, padTriggered_);
    repeatWord_ = MapWord(repeat_, padRepeat_);
    releaseWord_ = MapWord(released_, padReleased_);
    MapAnalog();
}

// Leaves the held state alone, so a key still down does not trigger again at the next update.
void CInputPlus::ClearKeys() {
    std::memset(triggered_, 0, sizeof(triggered_));
    std::memset(repeat_, 0, sizeof(repeat_));
    triggerWord_ = 0;
    repeatWord_ = 0;
}

DWORD CInputPlus::MapWord(const BYTE* keys, const PadBytes& pads) const {
    DWORD word = 0;
    for (const auto& [mask, a] : assignments_) {
        if (a.device == 0) {
            if (keys[a.code]) word |= mask;
        } else if (a.device <= kInputPadCount && a.code < kPadButtonCount) {
            if (pads[a.device - 1][a.code]) word |= mask;
        }
    }
    return word;
}

void CInputPlus::MapAnalog() {
    std::memset(analog_, 0, sizeof(analog_));
    for (const auto& [mask, a] : assignments_) {
        if (a.device == 0 || a.device > kInputPadCount || a.code >= kPadButtonCount) continue;
        BYTE v = padAnalog_[a.device - 1][a.code];
        // The strongest input wins for every bit of the mask: 200 under mask 0x30 raises entries 4
        // and 5 to at least 200.
        for (int bit = 0; bit < 32; ++bit)
            if (mask & (1u << bit)) analog_[bit] = std::max(analog_[bit], v);
    }
}

BYTE CInputPlus::GetAnalog(DWORD mask) const {
    // countr_zero gives 32 for zero, past the entry of the last bit. Otherwise the lowest set bit
    // decides: 0x30 reads entry 4.
    if (mask == 0) return 0;
    return analog_[std::countr_zero(mask)];
}

// Works on the caller's arrays and changes no stored state. The one pad array serves assignments
// of any pad number.
DWORD CInputPlus::MapPressedWord(const BYTE* keys, const BYTE* pad) const {
    DWORD word = 0;
    for (const auto& [mask, a] : assignments_) {
        if (a.device == 0) {
            if (keys[a.code] & 0x80) word |= mask;
        } else if (a.device <= kInputPadCount && a.code < kPadButtonCount) {
            if (pad[a.code] & 0x80) word |= mask;
        }
    }
    return word;
}

// Edges are taken per assignment, not per action: pressing a second key bound to a held action
// triggers it again.
DWORD CInputPlus::MapTriggeredWord(const BYTE* keysNow, const BYTE* keysBefore, const BYTE* padNow,
                                   const BYTE* padBefore) const {
    DWORD word = 0;
    for (const auto& [mask, a] : assignments_) {
        if (a.device == 0) {
            if ((keysNow[a.code] & 0x80) && !(keysBefore[a.code] & 0x80)) word |= mask;
        } else if (a.device <= kInputPadCount && a.code < kPadButtonCount) {
            if ((padNow[a.code] & 0x80) && !(padBefore[a.code] & 0x80)) word |= mask;
        }
    }
    return word;
}

bool ApplyKeyAssignment(CInputPlus* input, const std::vector<SKeyBinding>* bindings) {
    if (!input || !bindings) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The list is replaced, not extended, and the three mouse buttons get bits 0 to 2 whatever the
    // bindings hold.
    input->ClearAssignments();
    input->Assign(1, 0, VK_LBUTTON);
    input->Assign(2, 0, VK_RBUTTON);
    input->Assign(4, 0, VK_MBUTTON);
    for (const SKeyBinding& b : *bindings)
        if (b.code != -1) input->Assign(b.mask, b.device, static_cast<BYTE>(b.code));
    return true;
}
