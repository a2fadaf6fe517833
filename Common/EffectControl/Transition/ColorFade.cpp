/*
 * Runs a full-screen colour fade as a task: StartFade creates the work, configures it and
 * registers the task under the parent. From then on the move step adds the frame's elapsed time
 * and derives the opacity, and the draw step paints the colour with that opacity. Both steps look
 * the work up from the task on every call and share its state. Nothing here ends the task when the
 * time is up, so a caller polls IsFadeRunning to learn that the fade is complete.
 */
#include "Common/EffectControl/Transition/ColorFade.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/EffectTask.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

HRESULT StartFade(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD colour, BYTE fadeIn, DWORD blend,
                  DWORD movePriority, DWORD drawPriority) {
    if (blend > 6) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTWrok_Fade* work = effect_detail::CreateEffectTask<CTWrok_Fade>(handle);
    if (!work) return E_FAIL;
    CTaskInfo* task = *handle;
    const HRESULT hr = work->Setup(task, durationMs, colour, fadeIn, blend, movePriority, drawPriority);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        // The task exists by now, so a failed setup has to delete it; it joins the parent only
        // after setup has succeeded.
        DeleteTask(task, __FILE__, __LINE__);
        return hr;
    }
    RegisterTask(parent, task, 1);
    return S_OK;
}

bool IsFadeRunning(CTaskInfo* task) {
    if (!task) return false;
    CTWrok_Fade* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWrok_Fade>(task, &work);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr), false;
    return work->elapsed < work->duration;
}

HRESULT SetFadeHold(CTaskInfo* task, BYTE hold) {
    if (!task) return S_FALSE;
    CTWrok_Fade* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWrok_Fade>(task, &work);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    work->hold = hold;
    return S_OK;
}

HRESULT CTWrok_Fade::Setup(CTaskInfo* t, DWORD durationMs, DWORD c, BYTE fadeIn, DWORD b, DWORD movePriority,
                           DWORD drawPriority) {
    if (!t) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Zero becomes 1 ms because Advance divides by the duration.
    durationMs = durationMs == 0 ? 1 : (durationMs > 30000 ? 30000 : durationMs);
    task = t;
    SetTaskMovePriority(t, movePriority);
    SetTaskDrawPriority(t, drawPriority);
    SetTaskProc(t, FadeMoveStep, nullptr);
    SetTaskDrawProc(t, FadeDrawStep, nullptr);
    ShowTask(t);
    // Opacity is from plus range times progress: a fade-in starts at 255 and clears to 0, a
    // fade-out does the reverse.
    from = fadeIn ? 255 : 0;
    range = fadeIn ? -255 : 255;
    opacity = static_cast<BYTE>(from);
    colour = c;
    blend = b;
    duration = durationMs;
    elapsed = 0;
    hold = 0;
    // Needs duration set and hold cleared first, since a held fade returns before computing
    // anything.
    Advance(0);
    return S_OK;
}

DWORD CTWrok_Fade::Advance(DWORD ms) {
    // While held, time and opacity stand still, so an unfinished fade goes on counting as running.
    if (hold) return 0;
    elapsed = elapsed + ms < duration ? elapsed + ms : duration;
    // Progress in 4096ths: 250 of 1000 ms gives 1024, and a fade-in then has 255 - 64 = 191. The
    // cap on elapsed makes the last value exactly 4096, hence exactly 0 or 255.
    const DWORD t = static_cast<DWORD>(static_cast<ULONGLONG>(elapsed) * 4096 / duration);
    opacity = static_cast<BYTE>(from + static_cast<INT>((static_cast<LONGLONG>(range) * t) >> 12));
    return 0;
}

HRESULT CTWrok_Fade::Render() {
    return DrawColorRect(&g_Graphics, nullptr, 0, 0, 1, 1, 0, ColorRefFromRgb(colour), opacity, blend);
}

StepResult FadeMoveStep(CTaskInfo* task) {
    CTWrok_Fade* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWrok_Fade>(task, &work);
    if (FAILED(hr)) return ReportFatalHResult(TQ_HERE, hr), kStepError;
    work->Advance(GetEffectFrameElapsed());
    return kStepDone;
}

StepResult FadeDrawStep(CTaskInfo* task) {
    CTWrok_Fade* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWrok_Fade>(task, &work);
    if (FAILED(hr)) return ReportFatalHResult(TQ_HERE, hr), kStepError;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    const HRESULT r = work->Render();
    if (FAILED(r)) ReportHResult(TQ_HERE, r);
    g_Graphics.EndScene();
    return kStepDone;
}
