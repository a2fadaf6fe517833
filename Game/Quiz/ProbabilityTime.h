// The host's answer time when it is drawn from a few evenly spaced times instead of uniformly,
// with a bias towards the early half for forms 1 and 2 and towards the late half for 3 to 5.
#pragma once

#include <windows.h>

#include <vector>

class CProbabilityTime {
public:
    virtual ~CProbabilityTime() = default;
    LONG Pick(LONG low, LONG high, LONG form);

    LONG low = 0, high = 0, result = 0;
    bool picked = false;
    struct SSlot {
        LONG value = 0;
        bool used = false;
    };
    std::vector<SSlot> slots;
};
