// The scene effects that load their pictures on the worker: the snake and the scroll.
#pragma once

#include "Game/SceneEffect/EffectAnimation.h"

// A full-screen picture with a large second picture turning slowly behind it, faded in and out
// once; the task kills itself when it has faded out. Its pictures load through the base's loader.
class TWork_CEffectSnake : public TWork_IEffectAnimation {
public:
    const char* GetClassName() const override { return "TWork_CEffectSnake"; }
    void Update() override;
    void FadeIn();
    void FadeOut();
    void Idle() {}

    DWORD number = 1;
    char mainName[32] = {};
    char backName[32] = {};
    CVTexture* picture = nullptr;
    CVTexture* background = nullptr;
    float angle = 0;
    void (TWork_CEffectSnake::*state)() = &TWork_CEffectSnake::FadeIn;
    BYTE alpha = 0;
};

// A camera pan from one 800 x 600 picture to the next, both cut from one background image.
class TWork_CEffectScroll : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CEffectScroll"; }
    // The offset at `now`; true when the pan has arrived (or was told to finish at once).
    bool Pan(DWORD now);
    bool Vertical() const { return (flags & 3) < 2; }

    static constexpr DWORD kFinishAtOnce = 4;
    DWORD flags = 0;
    CMrv4agMTTextureLoader loader;
    char file[MAX_PATH] = {};
    DWORD index = 0;
    CVTexture* picture = nullptr;
    LONG id = 0;
    float offset = 0;
    LONG startOffset = 0;
    LONG endOffset = 0;
    DWORD duration = 0;
    DWORD startTime = 0;
};

HRESULT StartEffectSnake(CTaskInfo** slot, CTaskInfo* task, DWORD number);
// direction 1-4 (down, up, from the left, to the left); a packed background image id (1-based).
HRESULT StartEffectScroll(CTaskInfo** slot, CTaskInfo* task, DWORD direction, DWORD duration, LONG id);
void SkipScrollEffect(CTaskInfo* task);
// 1 (after deactivating the task) when the pan has arrived; 0 otherwise.
int PollScrollEffectEnd(CTaskInfo* task);
