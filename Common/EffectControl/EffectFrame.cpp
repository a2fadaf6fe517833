/*
 * Gives the effects their frame time from one shared timer pointer; until SetEffectFrameTimer sets
 * it, both times read 0 and skipping does nothing.
 */
#include "Common/EffectControl/EffectFrame.h"

#include "Common/Tasks/InitialSteps.h"
#include "Lib/app/FrameTimer.h"

namespace {
CFrameTimer* g_EffectTimer = nullptr;
}

void SetEffectFrameTimer(CFrameTimer* timer) { g_EffectTimer = timer; }

DWORD GetEffectFrameElapsed() { return g_EffectTimer ? g_EffectTimer->GetClampedDelta() : 0; }

DWORD GetEffectClock() { return g_EffectTimer ? g_EffectTimer->GetTotalClamped() : 0; }

void SkipNextEffectFrame() {
    if (g_EffectTimer) g_EffectTimer->SkipNextElapsed();
}

CVTexture* GetScreenCopyTexture() { return g_SharedScreenTexture; }
