// Turns wheel deltas into whole notches per frame; a remainder left quiet too long is dropped.
#pragma once

#include <windows.h>

class CWheelAccumulator {
public:
    void AddDelta(LONG delta);
    void SetStep(LONG n);
    bool SetResetDelay(DWORD ms);
    void Advance(DWORD ms);

    LONG Notches() const { return notches_; }
    LONG Remainder() const { return remainder_; }
    LONG NotchSize() const { return notchSize_; }

private:
    LONG notches_ = 0;
    LONG remainder_ = 0;
    LONG notchSize_ = 120;
    DWORD quiet_ = 0;
    DWORD resetDelay_ = 500;
};

extern CWheelAccumulator g_WheelAccumulator;

// The notches of the current frame.
LONG GetWheelNotches();
// The system's wheel scroll lines (1 when it gives none), refreshed on every wheel message.
UINT GetWheelScrollLines();
void SetWheelScrollLines(UINT lines);
