// Two environment effects of coloured polygons: rising sparks (bright hexagons that dim as they
// rise) and the flickering glow of lamps in a picture (two fixed sets of lamp positions).
#pragma once

#include "Common/EffectControl/SceneEffect/EffectBase.h"

class TWork_CEffectSpark : public TWork_IEffectPolygon {
public:
    const char* GetClassName() const override { return "TWork_CEffectSpark"; }
    void Update() override;

    struct SSpark {
        void (*state)(SSpark&);
        float x, y, vx, vy, size;
    };
    static void Spawn(SSpark& s);
    static void Fly(SSpark& s);
    static void Respawn(SSpark& s);
    static void Move(SSpark& s);
    // Centre brightness of a spark at y: (y - 160) + rand() mod 160, within 0..255.
    static int CentreLevel(float y);
    SSpark sparks[125];
    TWork_CEffectSpark();
};

struct SLampRow {
    float x, y, halfWidth, halfHeight;
};

class TWork_CEffectLamp : public TWork_IEffectPolygon {
public:
    const char* GetClassName() const override { return "TWork_CEffectLamp"; }
    void Update() override;
    // 1: the first set (15 rows); any other value the second (8 rows); the flicker back to 0.
    void SelectLampSet(DWORD set);

    const SLampRow* lamps = nullptr;
    DWORD lampCount = 0;
    BYTE flicker[15] = {};
};

HRESULT StartEffectSpark(CTaskInfo** slot, CTaskInfo* task);
HRESULT StartEffectLamp(CTaskInfo** slot, CTaskInfo* task, const char* name);
HRESULT StartEffectLamps1(CTaskInfo** slot, CTaskInfo* task);
HRESULT StartEffectLamps2(CTaskInfo** slot, CTaskInfo* task);
void BeginSparkEffect(CTaskInfo* task);
void BeginLampEffect(CTaskInfo* task);
