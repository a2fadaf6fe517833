// The dissolve (an additive blend through the sum of both pictures) and the cross-fade (the old
// screen fades out over the new scene).
#include "Common/EffectControl/Transition/TransitionStart.h"
#include "Common/EffectControl/Transition/Transitions.h"

using namespace transition_detail;

namespace {

// The levels run up to 256, one more than full opacity, so they are clamped before use.
WORD Opacity(INT level) { return static_cast<WORD>(level < 0 ? 0 : (level > 255 ? 255 : level)); }

StepResult DissolveMoveStep(CTaskInfo* task) {
    CTWork_Trans_Dissolve* w = WorkOf<CTWork_Trans_Dissolve>(task);
    if (!w) return kStepError;
    UpdateTransDissolve(task, *w, GetEffectFrameElapsed());
    return kStepDone;
}

StepResult DissolveDrawStep(CTaskInfo* task) {
    CTWork_Trans_Dissolve* w = WorkOf<CTWork_Trans_Dissolve>(task);
    if (!w) return kStepError;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    CTexture* old = w->GetCapturedTexture();
    // The first half shows the old screen plus a growing share of the new scene, the second the
    // new scene plus a shrinking share of the old screen. Both meet at the full sum of the two
    // pictures, so the switch does not jump.
    if (w->firstHalf) {
        // The second half reads no copy of the new scene: it adds the old screen to the scene itself.
        CTexture* copy = CopyNewScene();
        // Drawn only after the copy is taken, because it covers the scene that the copy comes
        // from.
        DrawPicture(old, 0, 0);
        DrawPicture(copy, 0, 0, Opacity(w->level), GsBlendFunc::kAdd);
    } else {
        DrawPicture(old, 0, 0, Opacity(w->level), GsBlendFunc::kAdd);
    }
    g_Graphics.EndScene();
    return kStepDone;
}

StepResult CrossFadeMoveStep(CTaskInfo* task) {
    CTWork_Trans_CrossFade* w = WorkOf<CTWork_Trans_CrossFade>(task);
    if (!w) return kStepError;
    UpdateTransCrossFade(task, *w, GetEffectFrameElapsed());
    return kStepDone;
}

StepResult CrossFadeDrawStep(CTaskInfo* task) {
    CTWork_Trans_CrossFade* w = WorkOf<CTWork_Trans_CrossFade>(task);
    if (!w) return kStepError;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    // At level 0 this asks for 256 and is clamped to 255, a fully opaque old screen; at level 256
    // it reaches 0 and only the new scene is left.
    DrawPicture(w->GetCapturedTexture(), 0, 0, Opacity(256 - w->level));
    g_Graphics.EndScene();
    return kStepDone;
}

}  // namespace

void UpdateTransDissolve(CTaskInfo* task, CTWork_Trans_Dissolve& w, DWORD ms) {
    AdvanceElapsed(task, w.elapsed, w.duration, ms);
    // With a duration of 1 ms half is 0, so this is false and the division by half is never
    // reached. For 1000 ms, the level is 128 at 250 ms, 255 at 500 ms, 128 at 750 ms and 0 at the
    // end.
    w.firstHalf = w.elapsed < w.half;
    if (w.firstHalf)
        w.level = static_cast<INT>(w.elapsed * 256 / w.half);
    else
        w.level = static_cast<INT>(255 - (w.elapsed - w.half) * 255 / (w.duration - w.half));
}

void UpdateTransCrossFade(CTaskInfo* task, CTWork_Trans_CrossFade& w, DWORD ms) {
    AdvanceElapsed(task, w.elapsed, w.duration, ms);
    w.level = static_cast<INT>(w.elapsed * 256 / w.duration);
}

HRESULT StartTransDissolve(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD drawPriority) {
    CTWork_Trans_Dissolve* w = nullptr;
    const HRESULT hr = BeginStart(handle, "Dissolve", DissolveMoveStep, DissolveDrawStep, drawPriority, &w);
    if (FAILED(hr)) return hr;
    // At least 1 ms keeps duration - half above zero, which the second half divides by.
    w->duration = ClampDuration(durationMs, 1, 30000);
    w->elapsed = 0;
    w->level = 0;
    w->half = w->duration / 2;
    w->firstHalf = 1;
    return FinishStart(parent, handle);
}

HRESULT StartTransCrossFade(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD drawPriority) {
    CTWork_Trans_CrossFade* w = nullptr;
    const HRESULT hr = BeginStart(handle, "CrossFade", CrossFadeMoveStep, CrossFadeDrawStep, drawPriority, &w);
    if (FAILED(hr)) return hr;
    w->duration = ClampDuration(durationMs, 1, 30000);
    w->elapsed = 0;
    w->level = 0;
    return FinishStart(parent, handle);
}
