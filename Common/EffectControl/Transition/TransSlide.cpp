// The slides (the old screen leaves in one of eight directions, or the new scene comes in over it)
// and the scroll (both move together, the new one pushing the old one out).
#include <algorithm>

#include "Common/EffectControl/Transition/TransitionStart.h"
#include "Common/EffectControl/Transition/Transitions.h"

using namespace transition_detail;

namespace {

// Unit steps of the eight directions (y grows downwards): up, up-right, right, ... up-left.
constexpr int kSteps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

StepResult SlideMoveStep(CTaskInfo* task) {
    CTWork_Trans_Slide* w = WorkOf<CTWork_Trans_Slide>(task);
    if (!w) return kStepError;
    UpdateTransSlide(task, *w, GetEffectFrameElapsed());
    return kStepDone;
}

StepResult SlideOutDrawStep(CTaskInfo* task) {
    CTWork_Trans_Slide* w = WorkOf<CTWork_Trans_Slide>(task);
    if (!w) return kStepError;
    CTexture* old = w->GetCapturedTexture();
    // Checked before BeginScene, so the error return leaves no scene open.
    if (!old) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error"), kStepError;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    // The new scene is in the target already; the old picture moving away over it uncovers it.
    if (FAILED(DrawPicture(old, w->offsetX, w->offsetY))) Trace(TQ_HERE, kLogError, "error");
    g_Graphics.EndScene();
    return kStepDone;
}

StepResult SlideInDrawStep(CTaskInfo* task) {
    CTWork_Trans_Slide* w = WorkOf<CTWork_Trans_Slide>(task);
    if (!w) return kStepError;
    CTexture* old = w->GetCapturedTexture();
    if (!old) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error"), kStepError;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    // The new scene starts a whole screen away and ends at 0, 0. For direction 2, x runs from 800
    // down to 0, so it enters from the right.
    const int x = w->targetX - w->offsetX, y = w->targetY - w->offsetY;
    // Has to come before the old picture is drawn, which covers the scene being copied.
    CTexture* copy = CopyNewSceneShownAt(x, y);
    if (FAILED(DrawPicture(old, 0, 0))) Trace(TQ_HERE, kLogError, "error");
    // Drawn last, so that the incoming scene lies over the old screen.
    if (FAILED(DrawPicture(copy, x, y))) Trace(TQ_HERE, kLogError, "error");
    g_Graphics.EndScene();
    return kStepDone;
}

StepResult ScrollMoveStep(CTaskInfo* task) {
    CTWork_Trans_Scroll* w = WorkOf<CTWork_Trans_Scroll>(task);
    if (!w) return kStepError;
    // Only time advances here; the draw step works out both positions from it.
    AdvanceElapsed(task, w->elapsed, w->duration, GetEffectFrameElapsed());
    return kStepDone;
}

StepResult ScrollDrawStep(CTaskInfo* task) {
    CTWork_Trans_Scroll* w = WorkOf<CTWork_Trans_Scroll>(task);
    if (!w) return kStepError;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    POINT fresh{}, old{};
    ScrollPositions(*w, &fresh, &old);
    CTexture* copy = CopyNewSceneShownAt(fresh.x, fresh.y);
    DrawPicture(copy, fresh.x, fresh.y);
    DrawPicture(w->GetCapturedTexture(), old.x, old.y);
    g_Graphics.EndScene();
    return kStepDone;
}

// Both slides share the work, the move step and the offsets; only the draw step differs, applying
// the offset to the old picture or to the new one.
HRESULT StartSlide(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD direction, DWORD drawPriority,
                   bool in) {
    CTWork_Trans_Slide* w = nullptr;
    const HRESULT hr = BeginStart(handle, in ? "SlideIn" : "SlideOut", SlideMoveStep,
                                  in ? SlideInDrawStep : SlideOutDrawStep, drawPriority, &w);
    if (FAILED(hr)) return hr;
    w->duration = ClampDuration(durationMs, 1, 30000);
    w->elapsed = 0;
    // The mask keeps the index inside the table. Direction 1 gives (800, -600), so diagonals leave
    // through the corner.
    w->targetX = 800 * kSteps[direction & 7][0];
    w->targetY = 600 * kSteps[direction & 7][1];
    w->offsetX = w->offsetY = 0;
    return FinishStart(parent, handle);
}

}  // namespace

void UpdateTransSlide(CTaskInfo* task, CTWork_Trans_Slide& w, DWORD ms) {
    // Elapsed may run past the duration here, because the branch for the end uses the targets
    // directly instead of a fraction.
    w.elapsed += ms;
    if (w.elapsed < w.duration) {
        // Progress in 65536ths, held signed so that negative targets multiply correctly: 250 of
        // 1000 ms gives 16384, which turns 800 into 200 and -600 into -150.
        const LONGLONG f = static_cast<LONGLONG>(static_cast<DWORD>(static_cast<ULONGLONG>(w.elapsed) * 65536 / w.duration));
        w.offsetX = static_cast<INT>((f * w.targetX) >> 16);
        w.offsetY = static_cast<INT>((f * w.targetY) >> 16);
    } else {
        DeactivateTask(task);
        // The exact targets put the old screen fully outside for a slide-out, and the new scene at
        // 0, 0 for a slide-in.
        w.offsetX = w.targetX;
        w.offsetY = w.targetY;
    }
}

void ScrollPositions(const CTWork_Trans_Scroll& w, POINT* fresh, POINT* old) {
    const DWORD f = static_cast<DWORD>(static_cast<ULONGLONG>(w.elapsed) * 65536 / w.duration);
    // Pixels moved so far: halfway through with a distance of 600, f is 32768 and s is 300.
    const LONG s = static_cast<LONG>((static_cast<ULONGLONG>(f) * w.distance) >> 16);
    switch (w.direction & 3) {
    // The two pictures stay exactly one screen apart, so they meet without gap or overlap. At s =
    // 300 the new one is at y 300 and the old one at -300. The four cases move up, right, down and
    // left.
    case 0: *fresh = {0, 600 - s}, *old = {0, -s}; break;
    case 1: *fresh = {s - 800, 0}, *old = {s, 0}; break;
    case 2: *fresh = {0, s - 600}, *old = {0, s}; break;
    default: *fresh = {800 - s, 0}, *old = {-s, 0}; break;
    }
}

HRESULT StartTransSlideOut(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD direction,
                           DWORD drawPriority) {
    return StartSlide(handle, parent, durationMs, direction, drawPriority, false);
}

HRESULT StartTransSlideIn(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD direction,
                          DWORD drawPriority) {
    return StartSlide(handle, parent, durationMs, direction, drawPriority, true);
}

HRESULT StartTransScroll(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD direction, DWORD distance,
                         DWORD drawPriority) {
    CTWork_Trans_Scroll* w = nullptr;
    const HRESULT hr = BeginStart(handle, "Scroll", ScrollMoveStep, ScrollDrawStep, drawPriority, &w);
    if (FAILED(hr)) return hr;
    w->duration = ClampDuration(durationMs, 1, 30000);
    w->elapsed = 0;
    w->direction = direction & 3;
    // Odd directions are horizontal and limited to 800, even ones vertical and limited to 600. A
    // smaller distance ends the scroll part of the way, with both pictures still visible.
    w->distance = std::min<DWORD>(distance, (w->direction & 1) ? 800 : 600);
    return FinishStart(parent, handle);
}
