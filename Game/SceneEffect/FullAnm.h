// The full-screen frame animation: the pictures a numbered table names, each frame fading in over
// the previous one and holding, a sound effect after a delay; skippable, it reports its end with
// the picture of its last frame, which the caller shows as the new background.
#pragma once

#include <vector>

#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"

class CCdReader3Factor;

struct SFullAnmFrame {
    LONG image;
    LONG hold;
    LONG fadeStep;
};

struct SFullAnmFrameSet {
    LONG layout = 0;
    LONG soundDelay = 0;
    LONG soundNumber = 0;
    std::vector<LONG> ids;
    std::vector<SFullAnmFrame> frames;
};

// The table of a loaded file. 0x8007049C ("error") for units out of order or more than four, a
// layout above 1, no ids or no frames, a data block too short for its counts, an id of 0 or less,
// a frame's image index outside the ids, or a fade step of 0 or less (the frame would never end).
HRESULT ReadFullAnmFrameSet(const CCdReader3Factor& file, SFullAnmFrameSet* out);
// "Anm%03d.cd3" from "tq5829.bin".
HRESULT LoadFullAnmFrameSet(LONG number, SFullAnmFrameSet* out);

class TWork_CFullAnm : public TWork_IEffect {
public:
    const char* GetClassName() const override { return "TWork_CFullAnm"; }
    void Update() override;
    void BeginFrame();
    void FadeIn();
    void Hold();
    void DelayedSound();
    void Idle() {}
    // The id of the picture the last record shows.
    LONG LastImageId() const;
    // Ends at once: the picture list becomes the last frame's picture alone.
    void CutToLastImage();
    const SFullAnmFrame& Record() const { return set.frames[frameIndex < Frames() ? frameIndex : Frames() - 1]; }
    LONG Frames() const { return static_cast<LONG>(set.frames.size()); }

    static constexpr DWORD kEndRequested = 0x40000000;
    static constexpr DWORD kEnded = 0x80000000;

    void (TWork_CFullAnm::*frameState)() = &TWork_CFullAnm::Idle;
    void (TWork_CFullAnm::*soundState)() = &TWork_CFullAnm::Idle;
    LONG fade = 0;
    CVTexture* previous = nullptr;
    CVTexture* current = nullptr;
    DWORD flags = 0;
    LONG framesPerPicture = 1;
    LONG number = -1;
    SFullAnmFrameSet set;
    LONG frameIndex = 0;
    LONG hold = 0;
    CMrv4agMTTextureLoader loader;
    std::vector<CVTexture*> pictures;
};

HRESULT StartFullAnm(CTaskInfo** slot, CTaskInfo* parent, LONG number);
void RequestFullAnmEnd(CTaskInfo* task);
// 1 when the animation has ended (the task deactivated, *imageId its last picture), else 0.
int PollFullAnmEnd(CTaskInfo* task, LONG* imageId);
LONG GetFullAnmLastImageId(const TWork_CFullAnm* work);
