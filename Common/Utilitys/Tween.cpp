/*
 * Moves one float along a straight or quadratic curve. Start picks speed and acceleration so that
 * Step needs a single formula for all three modes, and Clamp ends the movement at the exact end
 * value.
 */
#include "Common/Utilitys/Tween.h"

#include <cmath>

#include "Common/MainWindow/MainWindow.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/InputPlus.h"

namespace {
constexpr float kTiny = 0.000001f;
constexpr DWORD kFastForwardBit = 0x1000;
}  // namespace

void CTween::Start(float duration, float start, float end, int direction) {
    elapsed_ = 0;
    duration_ = duration;
    start_ = start;
    end_ = end;
    shift_ = 0;
    value_ = previous_ = start;
    if (!(duration > kTiny)) {
        speed_ = 0;
        value_ = previous_ = end;
    } else if (direction != 0) {
        speed_ = 0;
        acceleration_ = 2 * (end - start) / (duration * duration);
        // From 0 to 100 in one second, the halfway value is 25 when accelerating and 75 when
        // decelerating: elapsed_ is then -0.5, giving -0.5 * -0.5 * -100 + 100.
        if (direction < 0) {
            shift_ = end - start;
            acceleration_ = -acceleration_;
            elapsed_ = -duration;
            duration_ = 0;
        }
    } else {
        acceleration_ = 0;
        speed_ = (end - start) / duration;
    }
    if (std::fabs(end - start) < kTiny) Clamp();
}

void CTween::StartMs(int durationMs, float start, float end, int direction) {
    Start(static_cast<float>(durationMs) / 1000.0f, start, end, direction);
}

int CTween::Step(float seconds) {
    previous_ = value_;
    elapsed_ += seconds;
    if (duration_ > elapsed_) {
        value_ = elapsed_ * (elapsed_ * acceleration_ / 2 + speed_) + start_ + shift_;
        return 1;
    }
    Clamp();
    return 0;
}

int CTween::StepSkippable(float seconds) {
    // Clamp moves elapsed_ up to the duration, so the Step below finishes and returns 0.
    if (MainInput().IsPress(kFastForwardBit) || !g_GameSystemInf.IsUiAnimationOn()) Clamp();
    return Step(seconds);
}

int CTween::StepSkippableMs(int ms) { return StepSkippable(static_cast<float>(ms) / 1000.0f); }

void CTween::Clamp() {
    if (duration_ > elapsed_) elapsed_ = duration_;
    value_ = end_;
}
