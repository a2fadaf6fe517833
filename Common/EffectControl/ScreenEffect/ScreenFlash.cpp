/*
 * Runs two full-screen effects as tasks: a flash that steps one colour through fade-in, hold and
 * fade-out, and a surprise effect that lays enlarged copies of the screen over it in a single
 * swell. In both, the start function fills the work object, the move step advances it by the
 * frame's elapsed time and the draw step paints the values left there. Each deactivates its own
 * task when its time is up.
 */
#include "Common/EffectControl/ScreenEffect/ScreenFlash.h"

#include <cmath>
#include <numbers>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/EffectTask.h"

using effect_detail::CreateEffectTask;
using effect_detail::WorkOf;

namespace {

constexpr RECT kScreenRect{0, 0, 800, 600};

// Clamps instead of letting the cast wrap: 0x10000 would otherwise become 0, fully transparent.
WORD Opacity(DWORD v) { return static_cast<WORD>(v > 0xFFFF ? 0xFFFF : v); }

}  // namespace

// ---- flash ----

bool FlashFadeIn(CTaskWork_Flash& w, DWORD e, DWORD d) {
    // Multiplies before dividing to keep the fraction: 50 of 200 ms with peak 255 gives 12750 /
    // 200 = 63. FlashFadeOut mirrors this with 255 - 63 = 192.
    w.opacity = d ? e * w.peak / d : w.peak;
    return true;
}
bool FlashHold(CTaskWork_Flash& w, DWORD, DWORD) {
    w.opacity = w.peak;
    return true;
}
bool FlashFadeOut(CTaskWork_Flash& w, DWORD e, DWORD d) {
    w.opacity = d ? w.peak - e * w.peak / d : 0;
    return true;
}
bool FlashEnd(CTaskWork_Flash&, DWORD, DWORD) { return true; }

// Packs the phases in use to the front, followed by an end entry of duration 0. Without a fade-in
// the hold is added even at 0 ms, so there is at least one phase: 0, 0, 300 becomes a hold of 0
// and a fade-out of 300.
void CTaskWork_Flash::SetPhases(DWORD in, DWORD hold, DWORD out) {
    DWORD n = 0;
    if (in != 0) durations[n] = in, handlers[n++] = FlashFadeIn;
    if (hold != 0 || in == 0) durations[n] = hold, handlers[n++] = FlashHold;
    if (out != 0) durations[n] = out, handlers[n++] = FlashFadeOut;
    durations[n] = 0;
    handlers[n] = FlashEnd;
    phaseCount = n;
    entered[0] = entered[1] = entered[2] = 0;
    phaseElapsed = phaseIndex = opacity = repetitionsDone = 0;
}

// The elapsed time is clamped to the phase, and time left over is not carried into the next one.
// When a phase ends, its own handler still runs with the full duration, so a fade reaches its
// final value; the next phase begins with the following call.
void CTaskWork_Flash::Advance(CTaskInfo* task, DWORD ms) {
    const DWORD i = phaseIndex;
    DWORD e = phaseElapsed + ms;
    if (e >= durations[i]) {
        e = durations[i];
        // A phase that has not been entered stays current even if its time is already up, so a
        // hold of 0 ms still shows the peak for one step.
        if (entered[i]) {
            phaseElapsed = 0;
            if (++phaseIndex == phaseCount) {
                if (++repetitionsDone == repetitions) {
                    DeactivateTask(task);
                    return;
                }
                phaseIndex = 0;
                entered[0] = entered[1] = entered[2] = 0;
            }
        } else {
            phaseElapsed = e;
        }
    } else {
        phaseElapsed = e;
    }
    entered[i] = 1;
    if (!handlers[i](*this, e, durations[i])) Trace(TQ_HERE, kLogError, "error");
}

HRESULT StartFlash(CTaskInfo** handle, CTaskInfo* parent, DWORD colour, DWORD peakOpacity, DWORD blend,
                   DWORD fadeInMs, DWORD holdMs, DWORD fadeOutMs, DWORD repetitions, DWORD movePriority,
                   DWORD drawPriority) {
    // Advance compares the finished rounds with this number after counting up, so 0 would not
    // match at the end of the first round.
    if (repetitions == 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    auto* w = CreateEffectTask<CTaskWork_Flash>(handle);
    if (!w) return E_FAIL;
    CTaskInfo* task = *handle;
    w->colour = colour;
    w->peak = peakOpacity;
    w->blend = blend;
    w->repetitions = repetitions;
    w->SetPhases(fadeInMs, holdMs, fadeOutMs);
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    SetTaskProc(task, FlashMoveStep, nullptr);
    SetTaskDrawProc(task, FlashDrawStep, nullptr);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    return S_OK;
}

StepResult FlashMoveStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_Flash>(task);
    if (!w) return kStepError;
    w->Advance(task, GetEffectFrameElapsed());
    return kStepDone;
}

StepResult FlashDrawStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_Flash>(task);
    if (!w) return kStepError;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    // A scene that cannot begin skips this frame (the device may be lost for a moment).
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    const HRESULT hr = DrawColorQuadByBlend(g_Graphics.GetDevice(), &kScreenRect, 0, 0, 1, 1, 0,
                                            ColorRefFromRgb(w->colour), Opacity(w->opacity), w->blend);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    g_Graphics.EndScene();
    return kStepDone;
}

// ---- surprise ----

SSurpriseLook GetSurprisePreset(DWORD preset) {
    if (preset > 8) {
        Trace(TQ_HERE, kLogWarning, "warning");
        preset = 0;
    }
    static constexpr float kSteps[3] = {0.02f, 0.05f, 0.1f};
    static constexpr DWORD kColours[3] = {0xFFFFFF, 0x8080FF, 0x808080};
    static constexpr DWORD kColourOpacity[3] = {0, 255, 255};
    static constexpr DWORD kColourBlend[3] = {0, 3, 1};
    SSurpriseLook look;
    // The remainder picks the strength and the quotient the colour group: preset 5 gives step 0.1
    // and 5 layers from remainder 2, and colour 0x8080FF with blend 3 from quotient 1.
    look.scaleStepX = look.scaleStepY = kSteps[preset % 3];
    look.layerOpacity = 100;
    look.layerBlend = 0;
    look.layerCount = 3 + preset % 3;
    look.colour = kColours[preset / 3];
    look.colourOpacity = kColourOpacity[preset / 3];
    look.colourBlend = kColourBlend[preset / 3];
    return look;
}

// Half a sine wave over the remaining time scales opacity and zoom together, from 0 to full and
// back. With layer opacity 100, half the time left gives level 100; a quarter left gives a sine of
// 0.707, 46340 in 16-bit fixed point, and level 70. At the end the values come out as 0.
void CTaskWork_Surprise::Advance(CTaskInfo* task, DWORD ms) {
    remaining -= static_cast<INT>(ms);
    if (remaining <= 0) {
        remaining = 0;
        DeactivateTask(task);
    }
    const double w = std::sin(static_cast<double>(remaining) / duration * std::numbers::pi);
    level = static_cast<INT>((static_cast<LONGLONG>(layerOpacity) * static_cast<INT>(w * 65536)) >> 16);
    currentStepX = static_cast<float>(scaleStepX * w);
    currentStepY = static_cast<float>(scaleStepY * w);
}

HRESULT StartSurprise(SSurpriseStart s) {
    // Advance divides by the duration, so 0 becomes 1.
    const DWORD duration = s.duration == 0 ? 1 : (s.duration > 32767 ? 32767 : s.duration);
    auto* w = CreateEffectTask<CTaskWork_Surprise>(s.handle);
    if (!w) return E_FAIL;
    CTaskInfo* task = *s.handle;
    const DWORD count = s.look.layerCount > 16 ? 16 : s.look.layerCount;
    w->remaining = static_cast<INT>(duration);
    w->duration = duration;
    w->scaleStepX = s.look.scaleStepX;
    w->scaleStepY = s.look.scaleStepY;
    w->layerOpacity = s.look.layerOpacity;
    w->layerBlend = s.look.layerBlend;
    w->layers = count + 1;
    w->colour = s.look.colour;
    w->colourOpacity = s.look.colourOpacity;
    w->colourBlend = s.look.colourBlend;
    w->level = 0;
    w->currentStepX = w->currentStepY = 0;
    w->texture = GetScreenCopyTexture();
    SetTaskMovePriority(task, s.movePriority);
    SetTaskDrawPriority(task, s.drawPriority);
    // The wave starts one move later.
    SetTaskProc(task, AdvanceToStoredStep, SurpriseMoveStep);
    SetTaskDrawProc(task, SurpriseDrawStep, nullptr);
    ShowTask(task);
    RegisterTask(s.parent, task, 1);
    return S_OK;
}

StepResult SurpriseMoveStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_Surprise>(task);
    if (!w) return kStepError;
    w->Advance(task, GetEffectFrameElapsed());
    return kStepDone;
}

StepResult SurpriseDrawStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_Surprise>(task);
    if (!w) return kStepError;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.SetMinMagFilter(0);
    // The copy is taken before any layer is drawn, so the layers enlarge the plain scene and not
    // each other.
    HRESULT hr = g_Graphics.CopyScreenToTexture(w->texture);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        g_Graphics.EndScene();
        return kStepDone;
    }
    for (DWORD k = 0; k < w->layers; ++k) {
        // Layer k grows around the screen centre by k + 1 steps: at the peak of preset 0 the four
        // layers are scaled 1.02, 1.04, 1.06 and 1.08.
        const float grow = static_cast<float>(k + 1);
        hr = DrawTexture(&g_Graphics, nullptr, 400, 300, w->texture, &kScreenRect, 400, 300,
                         1 + grow * w->currentStepX, 1 + grow * w->currentStepY, 0, 0xFFFFFF,
                         Opacity(w->LayerOpacity(k)), w->layerBlend);
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    if (w->colourOpacity != 0) {
        // Ties the tint to the same wave as the layers: level 70 with a colour opacity of 255
        // stays 70.
        const DWORD level = static_cast<DWORD>(w->level) * w->colourOpacity / 255;
        hr = DrawColorQuadByBlend(g_Graphics.GetDevice(), &kScreenRect, 0, 0, 1, 1, 0, ColorRefFromRgb(w->colour),
                                  Opacity(level), w->colourBlend);
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    g_Graphics.EndScene();
    return kStepDone;
}
