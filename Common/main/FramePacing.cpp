/*
 * Works out the sleep after a frame from the time it took, and decides from the run flags whether
 * a frame may run.
 */
#include "Common/main/FramePacing.h"

DWORD FrameSleepMs(const SFramePacingInput& in) {
    DWORD period = in.periodOverride ? in.periodOverride : in.period;
    bool fast = in.skipMode || in.fastForwardHeld || in.presentSynced || in.skipPending;
    if (in.workerBusy) {
        if (period < kBusyFramePeriod) period = kBusyFramePeriod;
        // A busy worker overrides skipping and fast-forward; only display sync still shortens the
        // sleep.
        fast = in.presentSynced;
    }
    if (in.elapsed < period && !fast) {
        // With period 16, elapsed 5 rests 11; elapsed 14 leaves 2, raised to 4.
        const DWORD rest = period - in.elapsed;
        return rest < kMinFrameSleep ? kMinFrameSleep : rest;
    }
    return kMinFrameSleep;
}

bool IsRunnableState(DWORD runFlags, bool inactive, bool pauseWhenInactive, LONG runAnyway) {
    bool run = !(inactive && pauseWhenInactive);
    if (runAnyway > 0) run = true;
    // A value of 1 overrides only inactivity; 2 or more also counts the window as not minimised.
    if (runAnyway > 1) runFlags |= kRunNotMinimised;
    return run && (runFlags & 0xF) == 0xF;
}
