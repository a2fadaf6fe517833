// The one-shot curtains that black out the screen (fog, cut, door, lattice, bamboo blind) and the
// light effects without pictures (the two light balls and the moving light).
#pragma once

#include "Common/EffectControl/SceneEffect/EffectBase.h"

class TWork_CEffectCurtain : public TWork_IEffectMoment {
public:
    void Update() override;
    DWORD step = 0;
    DWORD end = 0;  // the counter's last value
};

class TWork_CEffectFog : public TWork_CEffectCurtain {
public:
    const char* GetClassName() const override { return "TWork_CEffectFog"; }
};
class TWork_CEffectCut : public TWork_CEffectCurtain {
public:
    const char* GetClassName() const override { return "TWork_CEffectCut"; }
};
class TWork_CEffectDoor : public TWork_CEffectCurtain {
public:
    const char* GetClassName() const override { return "TWork_CEffectDoor"; }
};
class TWork_CEffectKoushi : public TWork_CEffectCurtain {
public:
    const char* GetClassName() const override { return "TWork_CEffectKoushi"; }
};

class TWork_CEffectSudare : public TWork_IEffectMoment {
public:
    const char* GetClassName() const override { return "TWork_CEffectSudare"; }
    void Update() override { (this->*state)(); }
    void StateInit();
    void StateRun();
    void StateMarkDone() { done = 1; }

    void (TWork_CEffectSudare::*state)() = &TWork_CEffectSudare::StateInit;
    LONG widths[600] = {};
    LONG speeds[600] = {};
    DWORD step = 0;
};

class TWork_CEffectLightBall0 : public TWork_IEffectLightBall {
public:
    const char* GetClassName() const override { return "TWork_CEffectLightBall0"; }
    void Update() override;
    void DrawDefault() override { Draw(3); }
};

class TWork_CEffectLightBall1 : public TWork_IEffectLightBall {
public:
    const char* GetClassName() const override { return "TWork_CEffectLightBall1"; }
    void Update() override { (this->*state)(); }
    void DrawDefault() override { Draw(2); }
    void StateIdle() {}
    void StateGrow();
    void StateFadeIn();
    void StateMarkDone() { done = 1; }

    void (TWork_CEffectLightBall1::*state)() = &TWork_CEffectLightBall1::StateIdle;
};

class TWork_CEffectMoveLight : public TWork_IEffect {
public:
    const char* GetClassName() const override { return "TWork_CEffectMoveLight"; }
    void Update() override;
    DWORD position = 0;
    DWORD finished = 0;
};

// Speed index 0 (slow) or 1 (fast); another index is refused with E_INVALIDARG.
HRESULT StartEffectFog(CTaskInfo** slot, CTaskInfo* task, DWORD speed);
HRESULT StartEffectCut(CTaskInfo** slot, CTaskInfo* task, DWORD speed);
HRESULT StartEffectDoor(CTaskInfo** slot, CTaskInfo* task, DWORD speed);
HRESULT StartEffectKoushi(CTaskInfo** slot, CTaskInfo* task, DWORD speed);
HRESULT StartEffectSudare(CTaskInfo** slot, CTaskInfo* task, DWORD speed);
HRESULT StartEffectLightBall0(CTaskInfo** slot, CTaskInfo* task, DWORD colour);
HRESULT StartEffectLightBall1(CTaskInfo** slot, CTaskInfo* task);
HRESULT StartEffectMoveLight(CTaskInfo** slot, CTaskInfo* task);

// Light ball 1: the overlay fade-in, or the growth; each clears the done flag.
void LightBall1CommandA(CTaskInfo* task);
void LightBall1CommandB(CTaskInfo* task);
