/*
 * Measures a frame from the last step to the frame-end mark: last step 1000, mark 1016 and now
 * 1500 give 16, clamped above 100.
 */
#include "Lib/app/FrameTimer.h"

void CFrameTimer::Step() {
    DWORD now = clock_();
    if (restart_) {
        restart_ = 0;
        lastStep_ = frameEnd_ = now;
    }
    rawDelta_ = (now - lastStep_) - (now - frameEnd_);
    clampedDelta_ = rawDelta_ > 100 ? 100 : rawDelta_;
    if (skipNext_) {
        skipNext_ = 0;
        clampedDelta_ = 0;
    }
    if (rawDelta_ != 0) {
        totalRaw_ += rawDelta_;
        totalClamped_ += clampedDelta_;
        lastStep_ = now;
    }
}
