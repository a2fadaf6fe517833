// The colour fade: one colour over the whole screen whose opacity runs from 0 to 255 or back over a
// given time. A finished fade keeps drawing its final opacity until its owner kills the task.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"

class CTWrok_Fade : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTWork_Fade"; }

    HRESULT Setup(CTaskInfo* task, DWORD durationMs, DWORD colour, BYTE fadeIn, DWORD blend, DWORD movePriority,
                  DWORD drawPriority);
    DWORD Advance(DWORD ms);
    bool IsFinished() const { return elapsed >= duration; }
    HRESULT Render();

    CTaskInfo* task = nullptr;
    DWORD duration = 0;
    DWORD colour = 0;  // 0xRRGGBB
    INT from = 0;
    INT range = 0;
    DWORD blend = 0;
    DWORD elapsed = 0;
    BYTE opacity = 0;
    BYTE hold = 0;
};

HRESULT StartFade(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD colour, BYTE fadeIn, DWORD blend,
                  DWORD movePriority, DWORD drawPriority);
bool IsFadeRunning(CTaskInfo* task);
HRESULT SetFadeHold(CTaskInfo* task, BYTE hold);

StepResult FadeMoveStep(CTaskInfo* task);
StepResult FadeDrawStep(CTaskInfo* task);
