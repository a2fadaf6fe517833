/*
 * Turns wheel deltas into whole notches and carries the rest over; Advance zeroes the notches and,
 * after enough quiet time, drops the rest as well.
 */
#include "Common/main/WheelAccumulator.h"

CWheelAccumulator g_WheelAccumulator;

namespace {

UINT g_ScrollLines = 1;

}  // namespace

void CWheelAccumulator::AddDelta(LONG delta) {
    const LONG total = delta + remainder_;
    // At notch size 120, deltas of 100 and then 50 give 0 notches with 100 kept, then 1 notch with
    // 30 kept.
    notches_ = total / notchSize_;
    remainder_ = total % notchSize_;
    quiet_ = 0;
}

void CWheelAccumulator::SetStep(LONG n) {
    // Clamping to 1-10 also keeps the divisor in AddDelta from being 0.
    n = n < 1 ? 1 : n > 10 ? 10 : n;
    notchSize_ = n * 120;
}

bool CWheelAccumulator::SetResetDelay(DWORD ms) {
    if (ms > 10000) {
        resetDelay_ = 10000;
        return false;
    }
    resetDelay_ = ms;
    return true;
}

void CWheelAccumulator::Advance(DWORD ms) {
    quiet_ += ms;
    if (quiet_ >= resetDelay_) {
        quiet_ = 0;
        remainder_ = 0;
    }
    notches_ = 0;
}

LONG GetWheelNotches() { return g_WheelAccumulator.Notches(); }
UINT GetWheelScrollLines() { return g_ScrollLines; }
void SetWheelScrollLines(UINT lines) { g_ScrollLines = lines ? lines : 1; }
