// The main loop's frame-rate counter; the frame count doubles as the global frame number.
#pragma once

#include <windows.h>

struct CFpsCounter {
    DWORD fps = 0;
    DWORD frames = 0;
    DWORD framesAtUpdate = 0;
    DWORD lastStep = 0;
    DWORD lastUpdate = 0;

    // Once per frame: counts it and, at most once a second, recomputes the rate.
    void Step() {
        ++frames;
        DWORD now = timeGetTime();
        lastStep = now;
        if (now - lastUpdate >= 1000) {
            fps = static_cast<DWORD>((static_cast<ULONGLONG>(frames - framesAtUpdate) * 1000) / (now - lastUpdate));
            framesAtUpdate = frames;
            lastUpdate = now;
        }
    }
};
