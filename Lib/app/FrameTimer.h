// The frame timer: wall-clock time turned into the per-frame time step. Time spent between a
// frame's end mark and the next step (waiting for messages while inactive) is not counted.
#pragma once

#include <windows.h>

class CFrameTimer {
public:
    using Clock = DWORD (*)();
    explicit CFrameTimer(Clock clock = timeGetTime) : clock_(clock) {}

    void Step();
    DWORD GetElapsedNow() const { return clock_() - lastStep_; }
    void SkipNextElapsed() { skipNext_ = 1; }
    void MarkFrameEnd() { frameEnd_ = clock_(); }

    DWORD GetRawDelta() const { return rawDelta_; }
    DWORD GetClampedDelta() const { return clampedDelta_; }
    DWORD GetTotalRaw() const { return totalRaw_; }
    DWORD GetTotalClamped() const { return totalClamped_; }
    bool IsSkipPending() const { return skipNext_ != 0; }

private:
    Clock clock_;
    DWORD restart_ = 1;
    DWORD skipNext_ = 0;
    DWORD lastStep_ = 0;
    DWORD rawDelta_ = 0;
    DWORD clampedDelta_ = 0;
    DWORD frameEnd_ = 0;
    DWORD totalRaw_ = 0;
    DWORD totalClamped_ = 0;
};
