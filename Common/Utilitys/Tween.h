// One float moved from a start to an end value over a duration: at constant speed, accelerating
// from rest or decelerating to rest. A plain value with no allocation; its owner steps it by the
// frame's time. A new tween is finished with the value 0.
#pragma once

#include <windows.h>

class CTween {
public:
    // direction: 0 constant speed, > 0 accelerating from rest, < 0 decelerating to rest.
    void Start(float duration, float start, float end, int direction);
    void StartMs(int durationMs, float start, float end, int direction);
    // 1 while still running, 0 once finished (the finishing step included).
    int Step(float seconds);
    // Finishes at once while the fast-forward input is held or the UI animation is off.
    int StepSkippable(float seconds);
    int StepSkippableMs(int ms);

    bool IsRunning() const { return duration_ > elapsed_; }
    float GetValue() const { return value_; }
    float GetDelta() const { return value_ - previous_; }
    // Negative after the finishing step, by the overshoot.
    float GetRemaining() const { return duration_ - elapsed_; }
    void Clamp();

private:
    // A decelerating tween runs with elapsed from -duration up to 0, shifted by end - start, so
    // that its speed is zero at the end.
    float duration_ = 0;
    float elapsed_ = 0;
    float speed_ = 0;
    float acceleration_ = 0;
    float value_ = 0;
    float previous_ = 0;
    float start_ = 0;
    float end_ = 0;
    float shift_ = 0;
};
