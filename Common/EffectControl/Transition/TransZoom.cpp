// The zoom: the old screen or the new scene grows or shrinks about the screen centre while the two
// cross-fade.
#include <algorithm>
#include <cmath>

#include "Common/EffectControl/Transition/TransitionStart.h"
#include "Common/EffectControl/Transition/Transitions.h"

using namespace transition_detail;

namespace {

constexpr DWORD kEaseOut5 = 0x1000;
constexpr DWORD kEaseIn02 = 0x2000;
// The smallest scale drawn: a scale through 0 (negative factors) would leave the source undefined.
constexpr float kMinScale = 1.0f / 1024.0f;

// Maps 0 to 0 and 1 to 1 and bends only what lies between: 0.5 becomes about 0.031 with the fifth
// power and about 0.87 with the power 0.2. Any other easing value is linear.
float Ease(DWORD easing, float t) {
    if (easing == kEaseOut5) return std::pow(t, 5.0f);
    if (easing == kEaseIn02) return std::pow(t, 0.2f);
    return t;
}

// Pins the middle of the source rectangle to the screen centre, so the picture grows and shrinks
// about that point. The scale is limited here just as in ZoomSourceRect; the two must agree or the
// rectangle would no longer fill the screen.
HRESULT DrawZoomed(CTexture* picture, float scale, WORD alpha) {
    const RECT r = ZoomSourceRect(scale);
    return DrawTexture(&g_Graphics, nullptr, 400, 300, picture, &r, static_cast<float>(r.right - r.left) / 2,
                       static_cast<float>(r.bottom - r.top) / 2, std::max(scale, kMinScale),
                       std::max(scale, kMinScale), 0, 0xFFFFFF, alpha, GsBlendFunc::kNormal);
}

// Modes 0 and 3 run the curve backwards, from the full zoom down to scale 1; mode 1 runs it
// forwards. Mode 2 has its own update with a turning point.
template <int Mode>
StepResult ZoomMoveStep(CTaskInfo* task) {
    CTWork_Trans_Zoom* w = WorkOf<CTWork_Trans_Zoom>(task);
    if (!w) return kStepError;
    const DWORD ms = GetEffectFrameElapsed();
    if (Mode == 2)
        UpdateTransZoomOutIn(task, *w, ms);
    else
        UpdateTransZoom(task, *w, ms, Mode != 1, Mode == 3);
    return kStepDone;
}

// Mode 0 shrinks or grows the new scene into place under a fading, unscaled old screen. Mode 1
// zooms the old screen while it fades out over the scene. Mode 2 shows one opaque picture at a
// time, and mode 3 zooms both, the old one fading on top.
template <int Mode>
StepResult ZoomDrawStep(CTaskInfo* task) {
    CTWork_Trans_Zoom* w = WorkOf<CTWork_Trans_Zoom>(task);
    if (!w) return kStepError;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    CTexture* old = w->GetCapturedTexture();
    if (!old) {
        Trace(TQ_HERE, kLogError, "error");
        g_Graphics.EndScene();
        return kStepDone;
    }
    if (Mode == 0) {
        g_Graphics.ResetViewport();
        g_Graphics.ApplyDefaultStateBlock();
    }
    g_Graphics.SetMinMagFilter(0);
    // The new scene is read only inside its zoomed source rectangle (and a texel around it, which
    // the filter reaches); not at all while mode 2 shows the old screen.
    CTexture* copy = nullptr;
    // In mode 2 alpha is only a switch: 255 means the old screen is showing, 0 the new scene.
    if (Mode == 0 || Mode == 3 || (Mode == 2 && w->alpha != 255)) {
        const RECT r = ZoomSourceRect(w->scale);
        // At scale 2 the source is (200, 150) to (600, 450), so (198, 148) to (602, 452) is
        // copied. Below scale 1 the source is larger than the screen and the clamp brings it back
        // to the screen's bounds.
        const RECT area{std::max(r.left - 2, kScreenRect.left), std::max(r.top - 2, kScreenRect.top),
                        std::min(r.right + 2, kScreenRect.right), std::min(r.bottom + 2, kScreenRect.bottom)};
        copy = CopyNewScene(&area);
    }
    HRESULT hr = S_OK;
    switch (Mode) {
    case 0:
        hr = DrawZoomed(copy, w->scale, 255);
        // The second picture is drawn only if the first succeeded, so hr still holds the first
        // failure when it is reported.
        if (SUCCEEDED(hr)) hr = DrawPicture(old, 0, 0, static_cast<WORD>(w->alpha));
        break;
    case 1: hr = DrawZoomed(old, w->scale, static_cast<WORD>(255 - w->alpha)); break;
    case 2: hr = DrawZoomed(w->alpha == 255 ? old : copy, w->scale, 255); break;
    default:
        hr = DrawZoomed(copy, w->scale, 255);
        if (SUCCEEDED(hr)) hr = DrawZoomed(old, w->secondScale, static_cast<WORD>(w->alpha));
        break;
    }
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    g_Graphics.EndScene();
    return kStepDone;
}

// The mode is a template argument, so these tables turn the run-time mode into the matching
// instance. The index must be 0 to 3.
constexpr TaskProc kMoveSteps[4] = {ZoomMoveStep<0>, ZoomMoveStep<1>, ZoomMoveStep<2>, ZoomMoveStep<3>};
constexpr TaskProc kDrawSteps[4] = {ZoomDrawStep<0>, ZoomDrawStep<1>, ZoomDrawStep<2>, ZoomDrawStep<3>};

}  // namespace

// Rounding up makes the scaled rectangle cover at least the whole screen. Scale 1.5 gives half
// sizes 267 and 200, and 267 times 1.5 is 400.5, just over the 400 needed.
RECT ZoomSourceRect(float scale) {
    const float s = std::max(scale, kMinScale);
    const LONG hw = static_cast<LONG>(std::ceil(400.0f / s));
    const LONG hh = static_cast<LONG>(std::ceil(300.0f / s));
    return RECT{400 - hw, 300 - hh, 400 + hw, 300 + hh};
}

// With factor 3, linear easing and reverse set, 250 of 1000 ms gives t = 0.75, scale 3.25 and
// alpha 191.
void UpdateTransZoom(CTaskInfo* task, CTWork_Trans_Zoom& w, DWORD ms, bool reverse, bool withSecond) {
    AdvanceElapsed(task, w.elapsed, w.duration, ms);
    float t = static_cast<float>(w.elapsed) / static_cast<float>(w.duration);
    if (reverse) t = 1.0f - t;
    const float g = Ease(w.easing, t);
    w.scale = g * w.factor + 1.0f;
    w.alpha = static_cast<INT>(g * 255.0f);
    // Uses t after the reversal and without easing. In mode 3 this is the plain elapsed fraction,
    // so the old screen grows from 1 to 1 + factor while the new scene runs the other way.
    if (withSecond) w.secondScale = w.factor * (1.0f - t) + 1.0f;
}

// The scale climbs from 1 to 1 + factor at half time and returns, always by the fifth power; the
// easing field is not used. With factor 3, 750 of 1000 ms gives t = 0.25 and scale 1.09375, with
// the new scene showing.
void UpdateTransZoomOutIn(CTaskInfo* task, CTWork_Trans_Zoom& w, DWORD ms) {
    AdvanceElapsed(task, w.elapsed, w.duration, ms);
    float t = static_cast<float>(w.elapsed) / static_cast<float>(w.duration);
    if (t > 0.5f) {
        w.alpha = 0;
        t = 1.0f - t;
    } else {
        w.alpha = 255;
    }
    w.scale = std::pow(2.0f * t, 5.0f) * w.factor + 1.0f;
}

HRESULT StartTransZoom(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD modeWord, float factor,
                       DWORD drawPriority) {
    // The low twelve bits select the mode and the top four of the word the easing: 0x2001 is mode
    // 1 with kEaseIn02. An unknown mode falls back to 0.
    DWORD mode = modeWord & 0xFFF;
    if (mode > 3) mode = 0;
    CTWork_Trans_Zoom* w = nullptr;
    const HRESULT hr = BeginStart(handle, "Zoom", kMoveSteps[mode], kDrawSteps[mode], drawPriority, &w);
    if (FAILED(hr)) return hr;
    w->duration = ClampDuration(durationMs, 10, 30000);
    w->elapsed = 0;
    w->factor = std::clamp(factor, -50.0f, 50.0f);
    w->scale = 0;
    w->secondScale = 0;
    w->easing = modeWord & 0xF000;
    // The first values before the first frame; the task is not registered yet, so nothing ends.
    if (mode == 2)
        UpdateTransZoomOutIn(*handle, *w, 0);
    else
        UpdateTransZoom(*handle, *w, 0, mode != 1, mode == 3);
    return FinishStart(parent, handle);
}
