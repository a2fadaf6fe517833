// The basin: an animated light sprite falls along four arcs into a basin, ripples spread from
// where it lands, the screen darkens and the light goes out. Prepared hidden, begun by the script,
// which waits until the light has gone out (IsEffectFullyShown).
#pragma once

#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"

class TWork_CEffectBasin : public TWork_IEffect {
public:
    const char* GetClassName() const override { return "TWork_CEffectBasin"; }
    void Update() override { (this->*state)(); }
    void Initial();
    void Fall();
    void Darken();
    void Finale();
    void Move();

    struct SRipple {
        void (*state)(SRipple&);
        LONG value;  // the delay while counting down, then the radius
        LONG active;
    };
    static void RippleIdle(SRipple&) {}
    static void RippleCountDown(SRipple& r);
    static void RippleGrow(SRipple& r);

    // The current frame of the light sprite's sequence.
    LONG Frame() const;

    void (TWork_CEffectBasin::*state)() = &TWork_CEffectBasin::Initial;
    LONG segment = -1;
    CVTexture* background = nullptr;
    CQarcMulTextureLoader loader;
    CVTexture* light = nullptr;
    LONG segmentTicks = 0;
    float baseY = 68.75f;
    float angle = 0;
    float lightX = 0, lightY = 0;
    LONG frameTicks = 0;
    LONG entry = 0;
    LONG darkness = 0;
    LONG lightFade = 0;
    SRipple ripples[4] = {{RippleIdle, 0, 0}, {RippleIdle, 0, 0}, {RippleIdle, 0, 0}, {RippleIdle, 0, 0}};
};

HRESULT StartEffectBasin(CTaskInfo** slot, CTaskInfo* task);
// The basin's light fade has reached 255: the light has gone out over the darkened screen.
bool IsEffectFullyShown(CTaskInfo* task);
