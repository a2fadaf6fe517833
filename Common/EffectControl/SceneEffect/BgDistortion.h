// The background distortions: the background picture (scene object 1 of type bg) redrawn through
// a moving grid, swayed row by row (raster) or on a two-dimensional wave. The wave's parameters
// survive a save: its record goes into the save data and comes back through a global work.
#pragma once

#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/TaskSystem/GlobalWork.h"

class CVTexture;

// A scene object's picture for an effect: the page texture and the block's rectangle, and (when
// asked) its tint as ARGB with alpha 0xFF. E_FAIL ("error") when there is no such object.
HRESULT GetAdvObjectImageForEffect(CVTexture** image, RECT* rect, DWORD type, DWORD localId, DWORD* colour);

class TWork_CEffectRaster : public TWork_IEffectBG {
public:
    const char* GetClassName() const override { return "TWork_CEffectRaster"; }
    void Update() override;
    DWORD rasterDone = 0;
    float amplitude = 0;
    float phase = 0;
    float amplitudeSpeed = 0.1f;
};

// The wave's parameter record, also its saved form (ten 4-byte fields in this order).
struct TValues_SEffectWave {
    float targetX = 0, targetY = 0;
    LONG phaseSpeedX = 0, phaseSpeedY = 0;
    LONG divisorX = 0, divisorY = 0;
    float amplitudeX = 0, amplitudeY = 0;
    LONG phaseX = 0, phaseY = 0;
};
inline constexpr DWORD kWaveRecordSize = 42;  // 40 bytes and the CRC

class TWork_CEffectWave : public TWork_IEffectBG, public TValues_SEffectWave {
public:
    const char* GetClassName() const override { return "TWork_CEffectWave"; }
    void Update() override;
    DWORD reached = 0;
};

class CGW_EffectWave : public IGlobalWork {
public:
    static constexpr DWORD kType = 4;
    DWORD GetType() const override { return kType; }
    TValues_SEffectWave values;
};

HRESULT StartEffectRaster(CTaskInfo** slot, CTaskInfo* task);
// A wavelength divisor of 0 is refused with E_INVALIDARG (it would divide by zero every tick).
HRESULT StartEffectWave(CTaskInfo** slot, CTaskInfo* task, LONG targetX, LONG targetY, LONG phaseSpeedX,
                        LONG phaseSpeedY, LONG divisorX, LONG divisorY);
void ResetRasterEffect(CTaskInfo* task);
DWORD IsRasterEffectDone(CTaskInfo* task);
void ResetWaveEffect(CTaskInfo* task);
DWORD IsWaveEffectDone(CTaskInfo* task);

// The save and load hooks of the wave (environment kind 8) and its restore. A record whose CRC
// does not check is refused with 0x8007049C and leaves no global work behind.
HRESULT SaveWaveEffectParams(HANDLE file, CTaskInfo* task);
HRESULT LoadWaveEffectParams(HANDLE file);
HRESULT RestoreWaveEffect(CTaskInfo** slot, CTaskInfo* task);
