// How long the main loop sleeps after a frame, and whether a frame may run at all.
#pragma once

#include <windows.h>

struct SFramePacingInput {
    DWORD elapsed;         // milliseconds since this frame's timer step
    DWORD period;          // the settings' frame period (16)
    DWORD periodOverride;  // 0 none
    bool skipMode;
    bool fastForwardHeld;  // logical bit 0x1000
    bool presentSynced;    // the present interval waits for the display
    bool skipPending;      // the frame timer reports 0 ms for the next step
    bool workerBusy;
};

inline constexpr DWORD kMinFrameSleep = 4;
inline constexpr DWORD kBusyFramePeriod = 33;

// The rest of the period, at least 4 ms; only 4 ms when running fast.
DWORD FrameSleepMs(const SFramePacingInput& in);

// Bits of the run flags that must all be set before a frame runs.
inline constexpr DWORD kRunLoop = 0x1;
inline constexpr DWORD kRunColourDepthOk = 0x2;
inline constexpr DWORD kRunModeSettled = 0x4;
inline constexpr DWORD kRunNotMinimised = 0x8;

// inactive: the window is not active; pauseWhenInactive: the settings' option.
bool IsRunnableState(DWORD runFlags, bool inactive, bool pauseWhenInactive, LONG runAnyway);
