/*
 * Interpolates an integer in 16.16 fixed point: Start sets the increment, Step applies it, and
 * Finish installs the exact end value and zeroes the remaining steps, so the Step call in Update
 * changes nothing and returns false after an early Finish.
 */
#include "Common/Utilitys/CountDown.h"

#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"
#include "Common/SystemOption/GameSystemInf.h"

namespace {
constexpr DWORD kFastForwardBit = 0x1000;
}  // namespace

void CCountDown::Start(LONG steps, SHORT from, SHORT to) {
    stepsLeft_ = steps;
    const LONG range = static_cast<LONG>(static_cast<ULONG>(to - from) << 16);
    if (steps > 0) {
        // The division truncates: 0 to 10 in 3 steps adds 218453 each time, reading 3, then 6;
        // Finish supplies the exact 10.
        stepSize_ = range / steps;
        current_ = static_cast<LONG>(static_cast<ULONG>(from) << 16);
    } else {
        stepSize_ = 0;
        current_ = static_cast<LONG>(static_cast<ULONG>(to) << 16);
    }
    end_ = to;
    if (from == to) Finish();
}

bool CCountDown::Step(LONG n) {
    if (stepsLeft_ > 0) {
        stepsLeft_ -= n;
        if (stepsLeft_ <= 0)
            Finish();
        else
            current_ += n * stepSize_;
    }
    return stepsLeft_ > 0;
}

bool CCountDown::Update(LONG n) {
    if (MainInput().IsPress(kFastForwardBit) || !g_GameSystemInf.IsUiAnimationOn()) Finish();
    return Step(n);
}

void CCountDown::Finish() {
    stepsLeft_ = 0;
    current_ = static_cast<LONG>(static_cast<ULONG>(end_) << 16);
}
