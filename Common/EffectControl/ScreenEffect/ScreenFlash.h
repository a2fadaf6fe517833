// Two short screen effects that end by themselves: the flash (a coloured full-screen rectangle whose
// opacity rises, holds and falls in up to three phases, repeated) and the surprise (the screen drawn
// over itself in growing, fading copies along one half sine wave, with an optional colour pulse).
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"

class CTexture;
class CTaskWork_Flash;

// Sets the flash's opacity for a phase at elapsed of duration ms; false when it could not.
using FlashPhaseHandler = bool (*)(CTaskWork_Flash& work, DWORD elapsedMs, DWORD durationMs);

class CTaskWork_Flash : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTaskWork_Flash"; }
    void SetPhases(DWORD in, DWORD hold, DWORD out);
    void Advance(CTaskInfo* task, DWORD ms);

    DWORD colour = 0;  // 0xRRGGBB
    DWORD peak = 0;
    DWORD blend = 0;
    DWORD repetitions = 1;
    DWORD durations[4]{};
    FlashPhaseHandler handlers[4]{};
    BYTE entered[3]{};
    DWORD phaseElapsed = 0;
    DWORD phaseIndex = 0;
    DWORD phaseCount = 0;
    DWORD opacity = 0;
    DWORD repetitionsDone = 0;
};

HRESULT StartFlash(CTaskInfo** handle, CTaskInfo* parent, DWORD colour, DWORD peakOpacity, DWORD blend,
                   DWORD fadeInMs, DWORD holdMs, DWORD fadeOutMs, DWORD repetitions, DWORD movePriority,
                   DWORD drawPriority);
StepResult FlashMoveStep(CTaskInfo* task);
StepResult FlashDrawStep(CTaskInfo* task);
bool FlashFadeIn(CTaskWork_Flash& work, DWORD elapsedMs, DWORD durationMs);
bool FlashHold(CTaskWork_Flash& work, DWORD elapsedMs, DWORD durationMs);
bool FlashFadeOut(CTaskWork_Flash& work, DWORD elapsedMs, DWORD durationMs);
bool FlashEnd(CTaskWork_Flash& work, DWORD elapsedMs, DWORD durationMs);

struct SSurpriseLook {
    float scaleStepX = 0, scaleStepY = 0;
    DWORD layerOpacity = 0;
    DWORD layerBlend = 0;
    DWORD layerCount = 0;
    DWORD colour = 0;  // 0xRRGGBB
    DWORD colourOpacity = 0;
    DWORD colourBlend = 0;
};

struct SSurpriseStart {
    CTaskInfo** handle = nullptr;
    CTaskInfo* parent = nullptr;
    DWORD movePriority = 0;
    DWORD drawPriority = 0;
    DWORD duration = 0;
    SSurpriseLook look;
};

// The script surprise command's nine looks; a preset above 8 logs "warning" and gives look 0.
SSurpriseLook GetSurprisePreset(DWORD preset);

class CTaskWork_Surprise : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTaskWork_Surprise"; }
    void Advance(CTaskInfo* task, DWORD ms);
    // Opacity of copy k (0 the first and strongest).
    DWORD LayerOpacity(DWORD k) const { return layerOpacity - (k + 1) * layerOpacity / layers; }

    INT remaining = 0;
    DWORD duration = 1;
    float scaleStepX = 0, scaleStepY = 0;
    DWORD layerOpacity = 0;
    DWORD layerBlend = 0;
    DWORD layers = 1;
    DWORD colour = 0;
    DWORD colourOpacity = 0;
    DWORD colourBlend = 0;
    INT level = 0;
    float currentStepX = 0, currentStepY = 0;
    CTexture* texture = nullptr;
};

HRESULT StartSurprise(SSurpriseStart start);
StepResult SurpriseMoveStep(CTaskInfo* task);
StepResult SurpriseDrawStep(CTaskInfo* task);
