// Sprite-sheet effects: leaves blown through a swaying background (they end by fading out), a
// single falling petal (it kills its own task when it has left the screen), a steady fall of
// cherry petals and four flickering candle flames (environment kinds 3 and 5).
#pragma once

#include "Game/SceneEffect/EffectAnimation.h"

// One frame of a sprite sheet (512 x 512): the source rectangle, the drawing origin inside it.
struct SLeafFrame {
    SHORT x, y, width, height;
    SHORT pivotX, pivotY;
    float scaleX, scaleY;
};
// A frame shown for some ticks; ticks -1 ends a sequence.
struct SLeafMotion {
    LONG frame;
    LONG ticks;
};

// One falling particle played through a sprite sequence.
class ILeafFactor {
public:
    virtual ~ILeafFactor() = default;
    virtual void Choose(float size) = 0;
    virtual const SLeafMotion& GetMotion() const = 0;
    virtual const SLeafFrame& GetFrame() const = 0;

    // One state call a tick.
    void Step() { (this->*state)(); }
    void Spawn();
    void Fall();
    void Respawn();

    LONG spread = 0;
    LONG directionBase = 0;
    void (ILeafFactor::*state)() = &ILeafFactor::Spawn;
    LONG tick = 0;
    float x = 0, y = 0, vx = 0, vy = 0;
    LONG kind = 0;
    LONG row = 0;
    LONG nextKind = 0;

protected:
    void Move() {
        x += vx;
        y += vy;
    }
};

class CLeafFactor final : public ILeafFactor {
public:
    CLeafFactor() {
        spread = 8;
        directionBase = 120;
    }
    void Choose(float size) override;
    const SLeafMotion& GetMotion() const override;
    const SLeafFrame& GetFrame() const override;
};

class CCherryFactor final : public ILeafFactor {
public:
    CCherryFactor() {
        spread = 4;
        directionBase = 110;
    }
    void Choose(float size) override;
    const SLeafMotion& GetMotion() const override;
    const SLeafFrame& GetFrame() const override;
};

// The petal frames shared by the cherry petals and the single petal (index 0-43).
const SLeafFrame& PetalFrame(LONG frame);

class TWork_CEffectLeaf : public TWork_IEffectAnimation {
public:
    const char* GetClassName() const override { return "TWork_CEffectLeaf"; }
    void Update() override { (this->*phase)(); }
    void FirstPhase();
    void SwayPhase();
    void ClosingPhase();

    void (TWork_CEffectLeaf::*phase)() = &TWork_CEffectLeaf::FirstPhase;
    CVTexture* background = nullptr;
    EffectGrid grid;
    CLeafFactor leaves[80];
    DWORD sway = 0;
    CVTexture* sheet = nullptr;

    TWork_CEffectLeaf() { ResetEffectGrid(grid); }

private:
    void Sway();
};

class TWork_CEffectLeafWith : public TWork_IEffectAnimation {
public:
    const char* GetClassName() const override { return "TWork_CEffectLeafWith"; }
    void Update() override { (this->*state)(); }
    void Initial();
    void Fly();
    void Finished() {}
    void Move();
    const SLeafMotion& GetMotion() const;

    void (TWork_CEffectLeafWith::*state)() = &TWork_CEffectLeafWith::Initial;
    LONG row = 0;
    float x = 0, y = 0;
    float t = 0;
    LONG tick = 0;
    CLoadRequest* sheet = nullptr;
};

class TWork_CEffectCherry : public TWork_IEffectAnimation {
public:
    const char* GetClassName() const override { return "TWork_CEffectCherry"; }
    void Update() override;
    CCherryFactor petals[40];
    CVTexture* sheet = nullptr;
};

class TWork_CEffectCandle : public TWork_IEffectAnimation {
public:
    const char* GetClassName() const override { return "TWork_CEffectCandle"; }
    void Update() override;
    struct SFlame {
        void (*state)(SFlame&);
        LONG tick;
        float x, y;
        LONG index;
        LONG row;
    };
    static void FlameStart(SFlame& f);
    static void FlameAnimate(SFlame& f);
    // The frame shown by the flame now.
    static LONG FlameFrame(const SFlame& f);
    static const SLeafFrame& CandleFrame(LONG frame);

    SFlame flames[4] = {};
    CVTexture* sheetA = nullptr;
    CVTexture* sheetB = nullptr;
};

HRESULT StartEffectLeaf(CTaskInfo** slot, CTaskInfo* task);
HRESULT StartEffectLeafWith(CTaskInfo** slot, CTaskInfo* task);
HRESULT StartEffectCherry(CTaskInfo** slot, CTaskInfo* task);
HRESULT StartEffectCandle(CTaskInfo** slot, CTaskInfo* task);
