// The weather effects drawn from untextured polygons: snow (80 soft flakes drifting down and to
// the right) and rain (up to 40 grey streaks, one more each tick). Created idle; their begin
// function lets them run; the weather-stop command fades them out and kills the task.
#pragma once

#include "Common/EffectControl/SceneEffect/EffectBase.h"

class TWork_CEffectSnow : public TWork_IEffectPolygon {
public:
    const char* GetClassName() const override { return "TWork_CEffectSnow"; }
    void Update() override;

    struct SFlake {
        void (*state)(SFlake&);
        float x, y, size, dx, dy;
    };
    static void FirstSpawn(SFlake& f);
    static void Fall(SFlake& f);
    static void Respawn(SFlake& f);
    SFlake flakes[80];
    TWork_CEffectSnow();
};

class TWork_CEffectRain : public TWork_IEffectPolygon {
public:
    const char* GetClassName() const override { return "TWork_CEffectRain"; }
    void Update() override;

    struct SDrop {
        void (*state)(SDrop&);
        LONG x, y, angle;
    };
    static void Spawn(SDrop& d);
    static void Fall(SDrop& d);
    SDrop drops[40];
    DWORD count = 0;
    TWork_CEffectRain();
};

HRESULT StartEffectSnow(CTaskInfo** slot, CTaskInfo* task);
HRESULT StartEffectRain(CTaskInfo** slot, CTaskInfo* task);
void BeginSnowEffect(CTaskInfo* task);
void BeginRainEffect(CTaskInfo* task);
