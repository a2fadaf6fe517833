/*
 * Runs two effects as tasks, each with a move step that turns the frame's elapsed time into
 * offsets and a draw step that copies the picture and draws it back moved. A start function
 * creates the task, fills its work object, installs both steps and registers it under the parent.
 * The vibration passes from a hold step to a decay step and ends once its five ranges are 0; the
 * shake keeps one move step and counts half swings. Hiding the picture by setting does not alter
 * an effect's timing.
 */
#include "Common/EffectControl/ScreenEffect/ScreenShake.h"

#include <cmath>
#include <numbers>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/ScopedRef.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/EffectTask.h"
#include "Common/EffectControl/ScreenEffect/ScreenEffectBlocks.h"
#include "Common/SystemOption/GameSystemInf.h"

using effect_detail::CreateEffectTask;
using effect_detail::WorkOf;

namespace {

// The vibration's path, 16.16.
constexpr INT kPath[7][2] = {{-0x10000, 0x8000}, {0x10000, 0xC000}, {0, 0x8000}, {0x4000, 0},
                             {-0x8000, -0x8000}, {0x4000, -0x4000}, {0, 0}};
constexpr RECT kScreenRect{0, 0, 800, 600};

bool Shown(BYTE obeySetting) { return obeySetting == 0 || g_GameSystemInf.GetEffectsEnabled(false) != 0; }

// Multiplies in 64 bits because the product can pass 32: 0x8000 (a half) of 0x20000 (2.0) gives
// 0x10000 (1.0).
INT Scaled(INT fraction, DWORD range) { return static_cast<INT>((static_cast<LONGLONG>(fraction) * range) >> 16); }

HRESULT DrawVibratedScreen(const CTaskWork_VibrateB& w) {
    if (!w.texture || !w.texture->GetD3DObject()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    TScopedRef<IDirect3DSurface9> level, screen;
    HRESULT hr = w.texture->GetD3DObject()->GetSurfaceLevel(0, level.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = GetScreenSurface(g_Graphics.GetDevice(), screen.Out()))) return ReportHResult(TQ_HERE, hr);
    hr = g_Graphics.GetDevice()->StretchRect(screen.Get(), &kScreenRect, level.Get(), &kScreenRect, D3DTEXF_NONE);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Position and pivot are both the screen centre, so scale and tilt work around the middle and
    // only the offsets move the picture.
    return DrawTexture(&g_Graphics, nullptr, 400 + w.offsetX, 300 + w.offsetY, w.texture, &kScreenRect, 400, 300,
                       static_cast<float>(w.xScale) / 65536, static_cast<float>(w.yScale) / 65536,
                       static_cast<float>(w.angle) / 65536, 0xFFFFFF, 255, GsBlendFunc::kNormal);
}

}  // namespace

// ---- vibration ----

SVibrateParam MakeScriptVibrateParam(DWORD xPixels, DWORD yPixels, DWORD xScalePercent, DWORD yScalePercent,
                                     DWORD angleTenths, DWORD rate, DWORD holdMs) {
    SVibrateParam p{};
    p.xRange = xPixels << 16;
    p.yRange = yPixels << 16;
    p.xScaleRange = static_cast<DWORD>(static_cast<ULONGLONG>(xScalePercent) * 0x10000 / 100);
    p.yScaleRange = static_cast<DWORD>(static_cast<ULONGLONG>(yScalePercent) * 0x10000 / 100);
    p.angleRange = static_cast<DWORD>(static_cast<ULONGLONG>(angleTenths) * 0x10000 / 3600);
    // Units per second, shared by pixel and scale ranges alike. Rate 400 gives 100, so a 10 pixel
    // range is gone in about 100 ms, while a scale range of 0.05 falls to 0 within 1 ms.
    const DWORD decay = (rate < 200 ? 50 : rate / 4) << 16;
    p.xDecay = p.yDecay = p.xScaleDecay = p.yScaleDecay = p.angleDecay = decay;
    p.speed = rate << 16;
    p.holdTime = holdMs;
    p.swingCount = 4;
    return p;
}

void CTaskWork_VibrateB::Advance(DWORD dt) {
    // Swings per second times seconds gives the fraction of a swing covered. At 10 swings per
    // second a 16 ms frame has dt 1048 and adds 10480, so a swing ends on the seventh frame.
    swing += static_cast<INT>((static_cast<ULONGLONG>(param.speed) * dt) >> 16);
    if (swing >= 0x10000) {
        // The overshoot is dropped and at most one path point is passed per call, so a long frame
        // slows the path instead of skipping points.
        swing = 0;
        // Stopping at 0 matters: one more decrement would wrap to 0xFFFFFFFF, which means endless.
        if (param.swingCount != 0 && param.swingCount != kEndlessSwings) --param.swingCount;
        phase = (phase + 1) % 7;
        xFrom = xTo;
        yFrom = yTo;
        xTo = kPath[phase][0];
        yTo = kPath[phase][1];
    }
    const LONGLONG x = xFrom + ((static_cast<LONGLONG>(xTo - xFrom) * swing) >> 16);
    const LONGLONG y = yFrom + ((static_cast<LONGLONG>(yTo - yFrom) * swing) >> 16);
    // Path and range are both 16.16, so the product has 32 fraction bits: -0x10000 with a 10 pixel
    // range gives -10.
    offsetX = static_cast<INT>((x * param.xRange) >> 32);
    offsetY = static_cast<INT>((y * param.yRange) >> 32);
    const INT p = phase % 2 == 0 ? swing : 0x10000 - swing;
    xScale = Scaled(p, param.xScaleRange) + 0x10000;
    yScale = Scaled(p, param.yScaleRange) + 0x10000;
    const INT a = Scaled(p, param.angleRange);
    angle = swing < 0x8000 ? -a : a;
}

HRESULT StartVibrate(CTaskInfo** handle, CTaskInfo* parent, const SVibrateParam* param, DWORD movePriority,
                     DWORD drawPriority, BYTE obeySetting) {
    if (!param) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    auto* w = CreateEffectTask<CTaskWork_VibrateB>(handle);
    if (!w) return E_FAIL;
    CTaskInfo* task = *handle;
    w->param = *param;
    // Hold time 0 and an endless swing count each mean endless, so either one forces the other.
    // The hold step then never finds swingCount 0 and stays in place until StopVibrate changes
    // both.
    if (w->param.holdTime == 0)
        w->param.swingCount = kEndlessSwings;
    else if (w->param.swingCount == kEndlessSwings)
        w->param.holdTime = 0;
    if (w->param.holdTime > 0xFFFFF) w->param.holdTime = 0xFFFFF;
    w->offsetX = w->offsetY = 0;
    w->xScale = w->yScale = 0x10000;
    w->angle = 0;
    w->phase = 0;
    w->elapsed = 0;
    w->swing = 0;
    w->xFrom = w->yFrom = 0;
    w->xTo = kPath[0][0];
    w->yTo = kPath[0][1];
    w->texture = GetScreenCopyTexture();
    w->obeySetting = obeySetting;
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    SetTaskProc(task, VibrateHoldStep, nullptr);
    SetTaskDrawProc(task, VibrateDrawStep, nullptr);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    return S_OK;
}

// Lets the vibration die away instead of cutting it off: with hold time 0 and one swing left, the
// current swing finishes, Advance counts it down to 0 and the next hold step switches to decay.
HRESULT StopVibrate(CTaskInfo* task) {
    CTaskWork_VibrateB* w = nullptr;
    const HRESULT hr = GetTaskWork<CTaskWork_VibrateB>(task, &w);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    w->param.holdTime = 0;
    w->param.swingCount = 1;
    return S_OK;
}

StepResult VibrateHoldStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_VibrateB>(task);
    if (!w) return kStepError;
    const DWORD ms = GetEffectFrameElapsed();
    w->elapsed += ms;
    // Decay needs both limits met, the time passed and the swings used up. Clamping elapsed keeps
    // it from growing while swings are still left.
    if (w->elapsed >= w->param.holdTime) {
        w->elapsed = w->param.holdTime;
        if (w->param.swingCount == 0) SetTaskProc(task, VibrateDecayStep, nullptr);
    }
    w->Advance(VibrateFrameTime(ms));
    return kStepDone;
}

StepResult VibrateDecayStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_VibrateB>(task);
    if (!w) return kStepError;
    const DWORD dt = VibrateFrameTime(GetEffectFrameElapsed());
    SVibrateParam& p = w->param;
    DWORD* const pairs[5][2] = {{&p.xRange, &p.xDecay},
                                {&p.yRange, &p.yDecay},
                                {&p.xScaleRange, &p.xScaleDecay},
                                {&p.yScaleRange, &p.yScaleDecay},
                                {&p.angleRange, &p.angleDecay}};
    int zero = 0;
    for (auto& pair : pairs) {
        const DWORD fall = static_cast<DWORD>((static_cast<ULONGLONG>(*pair[1]) * dt) >> 16);
        // The test keeps the unsigned range from wrapping below 0. A range equal to the fall
        // counts as finished, as does one that was 0 from the start.
        if (fall < *pair[0]) {
            *pair[0] -= fall;
        } else {
            *pair[0] = 0;
            ++zero;
        }
    }
    // Advance still runs after this and leaves offset 0, scale 1 and angle 0, an undisplaced
    // picture. A non-zero range whose decay is 0 would keep the task alive.
    if (zero == 5) DeactivateTask(task);
    w->Advance(dt);
    return kStepDone;
}

StepResult VibrateDrawStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_VibrateB>(task);
    if (!w) return kStepError;
    if (!Shown(w->obeySetting)) return kStepDone;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    DrawVibratedScreen(*w);
    g_Graphics.EndScene();
    return kStepDone;
}

// Handles the block as 13 consecutive DWORDs, which the size check in the header backs. Member
// order is the saved order, so moving a member changes what LoadVibrateParams reads from existing
// data.
HRESULT SaveVibrateParams(IRWFile* file, const SVibrateParam* param) {
    if (!file || !param) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SVibrateParam copy = *param;
    DWORD* words = &copy.xRange;
    SBlockField fields[13];
    for (int i = 0; i < 13; ++i) fields[i] = {words + i, 4};
    return WriteEffectBlock(file, kVibrateTag, fields);
}

HRESULT LoadVibrateParams(IRWFile* file, SVibrateParam* out) {
    if (!file || !out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    DWORD* words = &out->xRange;
    SBlockField fields[13];
    for (int i = 0; i < 13; ++i) fields[i] = {words + i, 4};
    return ReadEffectBlock(file, kVibrateTag, fields);
}

// ---- shake ----

SShakeParam MakeScriptShakeParam(INT xRange, INT yRange, DWORD period, DWORD swings, bool extraHalf, bool decay) {
    SShakeParam p;
    p.xRange = xRange;
    p.yRange = yRange;
    p.period = period;
    // 3 swings with the extra half give 7. 0 swings give 0, which runs endlessly, unless the extra
    // half makes it 1.
    p.halfSwings = 2 * swings + (extraHalf ? 1 : 0);
    p.mode = 1;
    p.decay = decay ? 1 : 0;
    return p;
}

HRESULT CTaskWork_Shake::Setup(CTaskInfo* t, CTexture* tex, INT xr, INT yr, DWORD period, DWORD halves, DWORD m,
                               bool d, BYTE obey) {
    if (m >= 2 || !tex || !t) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    task = t;
    texture = tex;
    xRange = xr;
    yRange = yr;
    halfPeriod = (period < 2 ? 2 : period) / 2;
    halfSwings = halves;
    mode = m;
    decay = d ? 1 : 0;
    obeySetting = obey;
    offsetX = offsetY = 0;
    counter = quarter = time = 0;
    return S_OK;
}

void CTaskWork_Shake::Advance(DWORD ms) {
    time += ms;
    // With a half period of 100, going from 40 to 56 or to 120 crosses the middle either way, so
    // time is set back to 50 and this frame shows the full swing. The dropped time makes the shake
    // last a little longer.
    if (quarter < 2 * time / halfPeriod) {
        ++quarter;
        // A long frame never skips the extreme: back to the peak of the half swing.
        if (quarter % 2 == 1) time = quarter * halfPeriod / 2;
    }
    if (time >= halfPeriod) {
        ++counter;
        time %= halfPeriod;
        quarter = 0;
        // An endless shake needs only the parity for its direction, so counter stays at 0 or 1
        // instead of growing.
        if (halfSwings == 0) counter %= 2;
    }
    const double u = static_cast<double>(time) / halfPeriod;
    const bool odd = counter % 2 == 1;
    double w = 0;
    if (mode == 0) {
        const bool early = time < halfPeriod / 2;
        w = odd ? (early ? -u : u - 1) : (early ? u : 1 - u);
        w *= 2;
    } else if (mode == 1) {
        // The sine starts the other way from the triangle: at u 0.25 of an even half swing the
        // triangle gives 0.5 and the sine about -0.71.
        w = odd ? std::sin(std::numbers::pi * u) : std::sin(-std::numbers::pi * u);
    }
    // The strength depends on finished half swings only, so it is constant within each. With 4
    // half swings the factors are 1, 0.5, 0.29 and 0.13.
    if (decay && halfSwings) w *= static_cast<float>(1 - std::sqrt(static_cast<double>(counter) / halfSwings));
    offsetX = static_cast<INT>(xRange * w);
    offsetY = static_cast<INT>(yRange * w);
    if (halfSwings && counter >= halfSwings) DeactivateTask(task);
}

HRESULT StartShake(CTaskInfo** handle, CTaskInfo* parent, const SShakeParam* param, DWORD movePriority,
                   DWORD drawPriority, BYTE obeySetting) {
    if (!param) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    auto* w = CreateEffectTask<CTaskWork_Shake>(handle);
    if (!w) return E_FAIL;
    CTaskInfo* task = *handle;
    const HRESULT hr = w->Setup(task, GetScreenCopyTexture(), param->xRange, param->yRange, param->period,
                                param->halfSwings, param->mode, param->decay != 0, obeySetting);
    // Setup refuses a missing screen copy texture or a mode above 1. The task is not registered
    // yet, so it is deleted on the spot.
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeleteTask(task, __FILE__, __LINE__);
        return hr;
    }
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    SetTaskProc(task, ShakeMoveStep, nullptr);
    SetTaskDrawProc(task, ShakeDrawStep, nullptr);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    return S_OK;
}

// The new value is compared with the half swings already counted, not added to them, so a non-zero
// value at or below counter ends the shake at the next move step. 0 makes it endless and turns
// decay off.
HRESULT SetShakeParam(CTaskInfo* task, DWORD halfSwings) {
    CTaskWork_Shake* w = nullptr;
    const HRESULT hr = GetTaskWork<CTaskWork_Shake>(task, &w);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    w->halfSwings = halfSwings;
    w->decay = halfSwings != 0;
    return S_OK;
}

StepResult ShakeMoveStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_Shake>(task);
    if (!w) return kStepError;
    w->Advance(GetEffectFrameElapsed());
    return kStepDone;
}

StepResult ShakeDrawStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_Shake>(task);
    if (!w) return kStepError;
    if (!Shown(w->obeySetting)) return kStepDone;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.SetMinMagFilter(0);
    // The copy has to come before the draw that covers the screen with it. If it fails the draw is
    // skipped, since the texture does not hold this frame's picture, but EndScene still runs.
    HRESULT hr = g_Graphics.CopyScreenToTexture(w->texture);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
    } else if (FAILED(hr = DrawTexture(&g_Graphics, nullptr, w->offsetX, w->offsetY, w->texture, &kScreenRect, 0, 0, 1,
                                       1, 0, 0xFFFFFF, 255, GsBlendFunc::kNormal))) {
        ReportHResult(TQ_HERE, hr);
    }
    g_Graphics.EndScene();
    return kStepDone;
}

// Decay is written as 1 byte, so the fields add up to 21 bytes and not the 24 of the padded
// struct. LoadShakeParams has to keep the same order and sizes.
HRESULT SaveShakeParams(IRWFile* file, const SShakeParam* param) {
    if (!file || !param) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SShakeParam c = *param;
    const SBlockField fields[6] = {{&c.xRange, 4}, {&c.yRange, 4}, {&c.period, 4},
                                   {&c.halfSwings, 4}, {&c.mode, 4}, {&c.decay, 1}};
    return WriteEffectBlock(file, kShakeTag, fields);
}

HRESULT LoadShakeParams(IRWFile* file, SShakeParam* out) {
    if (!file || !out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const SBlockField fields[6] = {{&out->xRange, 4}, {&out->yRange, 4}, {&out->period, 4},
                                   {&out->halfSwings, 4}, {&out->mode, 4}, {&out->decay, 1}};
    return ReadEffectBlock(file, kShakeTag, fields);
}
