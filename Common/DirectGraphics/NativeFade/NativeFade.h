// A task that lays a white veil over the whole 800 x 600 screen and moves its alpha linearly over
// a given time. The owner creates the task with a TWork_CNativeFade, installs the start step as
// the move step and the draw step as the draw procedure, fills the fields and sets active.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"

class CFrameTimer;
class CSceneGuard;

class TWork_CNativeFade : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CNativeFade"; }

    DWORD active = 0;      // a fade is requested or running; cleared when it ends
    DWORD hideAtEnd = 0;   // hide the task when the fade ends
    DWORD duration = 1;    // milliseconds
    DWORD startTime = 0;   // clock value at the start
    DWORD elapsed = 0;     // milliseconds since the start, never above the duration
    LONG startAlpha = 0;   // only the low 8 bits of the veil alpha count
    LONG alphaChange = 0;  // added to the start alpha over the whole fade; may be negative
};

// The clock of the fades: the running total of raw frame times of this frame timer.
void SetNativeFadeClock(const CFrameTimer* timer);

// Resting move step: starts a requested fade and runs the timing step at once.
StepResult NativeFadeStartStep(CTaskInfo* task);
// Move step while a fade runs.
StepResult NativeFadeTimingStep(CTaskInfo* task);
// Draw procedure: the veil at the current alpha.
StepResult NativeFadeDrawStep(CTaskInfo* task);

// Veil alpha of the work: start + change x elapsed / duration, low 8 bits.
BYTE GetNativeFadeAlpha(const TWork_CNativeFade& work);

// Begins the scene through the guard, applies the default state block and sets the 2D sprite
// states (no culling, no lighting, no depth test or writes, alpha test "greater").
HRESULT SetSpriteRenderStates(CSceneGuard& guard);
