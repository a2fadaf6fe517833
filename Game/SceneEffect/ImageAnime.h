// The image animation: a translucent full-screen loop of 640 x 480 frames (three to a 1024 x 1024
// picture) scaled over the screen, faded in and out in milliseconds of the effect clock. It is the
// one environment effect whose parameters survive a save: the row and the fade-in time.
#pragma once

#include <memory>

#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/TaskSystem/GlobalWork.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"

// One of the four built-in animations: its pictures in "am640.bin".
struct SAnimeRow {
    const char* const* pictures;
    DWORD pictureCount;
    DWORD frameCount;
    BYTE maxAlpha;
    DWORD msPerFrame;
};
inline constexpr LONG kAnimeRowCount = 4;
// Row 1-4, or null.
const SAnimeRow* FindAnimeRow(LONG n);

// The saved part: two little-endian i32 fields, then the CRC-16 trailer.
struct TValues_SEffectAnime {
    LONG rowNumber = -1;
    LONG fadeInMs = 0;
};
inline constexpr DWORD kAnimeRecordSize = 10;

// A fade of the overlay's alpha between 0 and the row's maximum, in milliseconds.
struct SAnimeFade {
    enum State { kIdle, kStarting, kFadingIn, kFadingOut, kFinished };
    // Takes effect from the next Run; a duration of 0 counts as 1.
    void Start(DWORD ms, bool in);
    void Run(DWORD now);

    State state = kIdle;
    State pending = kIdle;
    DWORD start = 0;
    DWORD duration = 0;
    BYTE maximum = 0;
    BYTE alpha = 0;
};

class TWork_CEffectAnime : public ITaskWork, public TValues_SEffectAnime {
public:
    const char* GetClassName() const override { return "TWork_CEffectAnime"; }
    // E_INVALIDARG ("error") for a row outside 1-4.
    HRESULT SetupAnimeRow(LONG n);
    // The fade at `now`, then the frames that whole periods since the frame start have passed.
    void Run(DWORD now);

    const SAnimeRow* row = nullptr;
    DWORD frameStart = 0;
    std::unique_ptr<CLoadRequest*[]> entries;
    CQarcMulTextureLoader loader;
    DWORD begin = 0;
    LONG frame = 0;
    SAnimeFade fade;
};

class CGW_EffectAnime : public IGlobalWork {
public:
    static constexpr DWORD kType = 5;
    DWORD GetType() const override { return kType; }
    TValues_SEffectAnime values;
};

HRESULT StartEffectAnime(CTaskInfo** slot, CTaskInfo* task, LONG rowNumber);
void BeginAnimeEffect(CTaskInfo* task);
void BeginAnimeEffectWithFadeIn(CTaskInfo* task, DWORD ms);
void StartAnimeFadeOut(CTaskInfo* task, DWORD ms);
bool IsAnimeFadeFinished(CTaskInfo* task);
// Pictures loaded, not yet begun.
bool IsAnimeEffectReady(CTaskInfo* task);

// The save and load hooks of environment kind 10 and its restore. A record whose CRC does not
// check is refused with 0x8007049C and leaves no global work behind.
HRESULT SaveEffectAnimeParams(HANDLE file, CTaskInfo* task);
HRESULT LoadEffectAnimeParams(HANDLE file);
HRESULT RestoreEffectAnime(CTaskInfo** slot, CTaskInfo* task);

// Sub-frame 0-2 of a picture of three 640 x 480 frames (texture of `edge` pixels, bound with its
// states) drawn over the 800 x 600 screen; sub-frame 2 is stored in two halves side by side.
HRESULT DrawAnimeSubFrame(IDirect3DDevice9* device, int edge, LONG subFrame);
