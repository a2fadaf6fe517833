// A value moved linearly from a start to an end over a number of steps (16.16 fixed point), the
// last step snapping to the end; the per-frame form jumps to the end while the fast-forward input
// is held or the UI animation is off. A plain value with no allocation.
#pragma once

#include <windows.h>

class CCountDown {
public:
    void Clear() { *this = CCountDown{}; }
    void Start(LONG steps, SHORT from, SHORT to);
    LONG GetValue() const { return current_ >> 16; }
    // true while steps are left.
    bool Step(LONG n);
    // The fast-forward test, then Step(n).
    bool Update(LONG n);
    void Finish();
    bool IsRunning() const { return stepsLeft_ > 0; }
    LONG StepsLeft() const { return stepsLeft_; }
    SHORT GetEnd() const { return end_; }

private:
    LONG stepsLeft_ = 0;
    LONG stepSize_ = 0;  // 16.16
    LONG current_ = 0;   // 16.16
    SHORT end_ = 0;
};
