// The quiz's sound player: the answer modes ask for system sounds every frame while the pointer
// rests on a button; the player plays the first request of a frame once, not again while the same
// sound with the same key is asked for frame after frame.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"

class TWork_CQuizSoundPlayer : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CQuizSoundPlayer"; }
    void Request(LONG sound, LONG key);
    void Force(LONG sound, LONG key);
    // The step: plays or drops the pending request; the sound played, or -1.
    LONG Poll();
    void Remember();
    void Reset();

    LONG hold = 0;
    LONG pending = 0;
    LONG lastSound = -1;
    LONG requestedSound = -1;
    LONG lastKey = 0;
    LONG requestedKey = 0;
};

HRESULT CreateQuizSoundPlayerTask(CTaskInfo** slot, CTaskInfo* parent);
