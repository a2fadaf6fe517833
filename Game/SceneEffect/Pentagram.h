// The pentagram: a five-pointed star drawn stroke by stroke in cycling rainbow colours turns white,
// a full-screen flash blinks, the star picture shows with an expanding glow while the flash
// fades, and the picture fades out; two sounds go with it and a click skips it. Its phases are
// timed in milliseconds of the effect clock; the effect kills its own task at its end.
#pragma once

#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Game/morviutility/TextureLoader.h"
#include "Lib/dx/OV.h"

class TWork_CEffectPentagram : public ITaskWork {
public:
    ~TWork_CEffectPentagram() override;
    const char* GetClassName() const override { return "TWork_CEffectPentagram"; }
    // One state step at `now` with the skip flag already updated.
    StepResult Run(CTaskInfo* task, DWORD now);
    // The colours of the lit pairs (whitened by alpha A in state 4).
    void ColourStrip();

    COV sound;
    char flashFile[260] = {};
    CQarcMulTextureLoader pictureLoader;
    CMrv4agMTTextureLoader imageLoader;
    CLoadRequest* picture = nullptr;
    CLoadRequest* flash = nullptr;
    SColorVertex strip[130];
    DWORD phaseDuration = 0;
    DWORD phaseStart = 0;
    LONG alphaA = 0;
    LONG alphaB = 0;
    LONG lit = 0;
    LONG glow = 0;
    LONG hue = 0;
    LONG hueBase = 1;
    BYTE skip = 0;
    LONG state = 0;

private:
    void Phase(DWORD now, DWORD ms) {
        phaseStart = now;
        phaseDuration = ms;
    }
    DWORD Elapsed(DWORD now) {
        if (skip) phaseStart = now - phaseDuration;  // the phase ends now
        return now - phaseStart;
    }
};

// The star's 61 pairs of a triangle strip (vertices 0..121; 122..129 stay cleared).
void BuildPentagramStrip(SColorVertex (&strip)[130]);
// The rainbow colour of pair j at a hue of 0-254, alpha 0xE0.
DWORD PentagramPairColour(LONG j, LONG hue);
// Sound n of the numbered sound archives on the work's player at the effect volume, not looped.
void PlayEffectSound(TWork_CEffectPentagram* work, DWORD n);
HRESULT StartEffectPentagram(CTaskInfo** slot, CTaskInfo* task);
