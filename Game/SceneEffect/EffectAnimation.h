// The base of the scene effects that draw sprites cut from sprite sheets: the sheets load on the
// worker through the work's loader, the effect waits for its begin flag, ticks in 17 ms steps and
// fades out through its own fade counter. Also the drawing helpers these effects share.
#pragma once

#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"

#include <span>

class TWork_IEffectAnimation : public TWork_IEffect {
public:
    void StartFadeOut(DWORD ms) { fade.Start(ms); }
    void StartFadeOutTicks(DWORD n) { fade.StartTicks(n); }
    bool IsFadedOut() const { return fade.IsFadedOut(); }
    void FadeTick() { fade.Tick(); }

    CQarcMulTextureLoader loader;
    SEffectFade fade;
};

// The move step while the sheets load: the stored next step becomes current once every load
// has finished.
StepResult WaitAnimationTextures(CTaskInfo* task);
// Clears the loader, queues the contents of "tq5829.bin" and starts them; on success the wait
// step is current with `next` stored. A failure is logged ("error", or with the sheet's
// number 1.. when numbered) and answered.
HRESULT QueueAnimationSheets(CTaskInfo* task, TWork_IEffectAnimation* work, std::span<const char* const> names,
                             TaskProc next, bool numbered = false);

// A step that cannot go on: the error is recorded as fatal and the step answers the error result.
StepResult FatalEffectStep(HRESULT hr);

// Helpers of the script commands (checked casts).
void BeginAnimationEffect(CTaskInfo* task);
void StartAnimationFadeOut(CTaskInfo* task, DWORD ms);
bool IsAnimationFadedOut(CTaskInfo* task);

// The video texture of a finished request, or null.
CVTexture* LoadedVideo(CLoadRequest* request);
// Alpha blending (add, source alpha, inverse source alpha) or none; colour from the texture,
// alpha from the texture times the texture factor's alpha; FVF 324; the texture on stage 0.
void SetTextureBlendStates(IDirect3DDevice9* device, CVTexture* texture, bool blend, DWORD factor);
