// Remembers the item under the cursor of a quiz select screen (a group and an index, -1 none) and
// requests a system sound when it has changed.
#pragma once

#include <windows.h>

class CSelectionSound {
public:
    void Reset() { current_ = previous_ = -1; }
    void Update(LONG group, LONG index);
    // System sound n when the item changed since the last call.
    void PlayIfChanged(LONG n);
    LONG GetCurrent() const { return current_; }

private:
    LONG group_ = -1;
    LONG current_ = -1;
    LONG previous_ = -1;
};
