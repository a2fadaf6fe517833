// The main loop's frame-rate counter; the frame count doubles as the global frame number.
#pragma once

#include <windows.h>

#include <atomic>

struct CFpsCounter {
    DWORD fps = 0;
    std::atomic<DWORD> frames{0};  // read by other threads (the frame number)
    DWORD framesAtUpdate = 0;
    DWORD lastStep = 0;
    DWORD lastUpdate = 0;

    // Once per frame: counts it and, at most once a second, recomputes the rate.
    void Step() {
        const DWORD frame = frames.fetch_add(1, std::memory_order_relaxed) + 1;
        DWORD now = timeGetTime();
        lastStep = now;
        if (now - lastUpdate >= 1000) {
            fps = static_cast<DWORD>((static_cast<ULONGLONG>(frame - framesAtUpdate) * 1000) / (now - lastUpdate));
            framesAtUpdate = frame;
            lastUpdate = now;
        }
    }
};
