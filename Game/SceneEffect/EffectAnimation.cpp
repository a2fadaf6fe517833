/*
 * Loads sprite sheets for effects and holds the steps, commands and render state setup they share.
 * QueueAnimationSheets fills and starts the loader in the effect's work, then makes
 * WaitAnimationTextures current until the loader is done and the stored step takes over. The begin
 * and fade commands reach the same work through EffectWorkOf and do nothing when it yields none.
 */
#include "Game/SceneEffect/EffectAnimation.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace {
constexpr const char* kSheetArchive = "tq5829.bin";
}  // namespace

StepResult WaitAnimationTextures(CTaskInfo* task) {
    auto* w = StepWork<TWork_IEffectAnimation>(task);
    if (!w) return kStepError;
    if (w->loader.Poll()) SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

HRESULT QueueAnimationSheets(CTaskInfo* task, TWork_IEffectAnimation* work, std::span<const char* const> names,
                             TaskProc next, bool numbered) {
    work->loader.Clear();
    int n = 0;
    for (const char* name : names) {
        ++n;
        const HRESULT hr = work->loader.AddRequest(kSheetArchive, name, true);
        // A refused request returns before Execute and SetTaskProc, so nothing is started and the
        // task keeps its step.
        if (FAILED(hr)) {
            if (numbered) return TraceHr(hr, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", n, n);
            return TraceHr(hr, TQ_HERE, kLogError, "error");
        }
    }
    const HRESULT hr = work->loader.Execute();
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    SetTaskProc(task, WaitAnimationTextures, next);
    return S_OK;
}

StepResult FatalEffectStep(HRESULT hr) {
    ReportFatalHResult(TQ_HERE, hr);
    return kStepError;
}

void BeginAnimationEffect(CTaskInfo* task) {
    if (auto* w = EffectWorkOf<TWork_IEffectAnimation>(task)) w->begin = 1;
}

void StartAnimationFadeOut(CTaskInfo* task, DWORD ms) {
    if (auto* w = EffectWorkOf<TWork_IEffectAnimation>(task)) w->StartFadeOut(ms);
}

// Without a matching work this answers false, so a caller polling it goes on waiting.
bool IsAnimationFadedOut(CTaskInfo* task) {
    auto* w = EffectWorkOf<TWork_IEffectAnimation>(task);
    return w && w->IsFadedOut();
}

// A texture without a Direct3D object counts as not loaded.
CVTexture* LoadedVideo(CLoadRequest* r) { return r && r->pair.video && r->pair.video->GetD3DObject() ? r->pair.video : nullptr; }

void SetTextureBlendStates(IDirect3DDevice9* d, CVTexture* texture, bool blend, DWORD factor) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    d->SetTexture(0, texture ? texture->GetD3DObject() : nullptr);
    // The factor's RGB has no effect; a factor of 0x80FFFFFF about halves the alpha. A caller that
    // needs vertex colours changes this stage afterwards, as BasinDraw does.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetFVF(kFvfTex);
}
