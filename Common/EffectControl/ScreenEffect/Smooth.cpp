/*
 * Blurs the picture on the screen and runs that blur as a task. StartSmooth creates the task, and
 * Setup passes the step count to CSmooth, which reserves its rectangles; the draw step then calls
 * Render inside a scene. Render makes two passes, each a fresh screen copy followed by DrawSpread.
 * The move step has nothing to advance, because strength and opacity stay as Setup stored them.
 */
#include "Common/EffectControl/ScreenEffect/Smooth.h"

#include <cmath>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/EffectTask.h"
#include "Common/EffectControl/ScreenEffect/ScreenEffectBlocks.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/HResult.h"

using effect_detail::CreateEffectTask;
using effect_detail::WorkOf;

namespace {
constexpr RECT kScreenRect{0, 0, 800, 600};
}

// Each step draws one copy to either side, hence 2 * n rectangles, 20 at most. steps_ is set last,
// so a failed Reserve leaves it 0 and Render refuses to draw.
HRESULT CSmooth::SetSteps(DWORD n) {
    if (n < 1 || n > 10) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Release();
    const HRESULT hr = sprite_.Reserve(2 * n);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    steps_ = n;
    return S_OK;
}

void CSmooth::Release() {
    steps_ = 0;
    sprite_.Free();
}

// k runs from 0 to 2 * steps_ - 1, so k + 1 stays below n and even the last copy keeps some
// opacity. With 1 step and opacity 255, n is 4 and the two copies get 73 and 40.
DWORD CSmooth::CopyOpacity(DWORD k, DWORD opacity) const {
    const float n = static_cast<float>(2 * steps_ + 2);
    const float fall = std::pow(static_cast<float>(k + 1) / n, 0.24f);
    return opacity - static_cast<DWORD>(static_cast<float>(opacity) * fall);
}

HRESULT CSmooth::DrawSpread(int dx, int dy, DWORD opacity) {
    sprite_.Clear();
    sprite_.SetBlendMode(GsBlendFunc::kNormal);
    sprite_.SetTexture(GetScreenCopyTexture());
    DWORD k = 0;
    for (int i = 1; i <= static_cast<int>(steps_); ++i) {
        // With 2 steps and a distance of 3 the shifts are 3, -3, 6 and -6. k rises with every
        // copy, so the positive side of a pair is the stronger one.
        for (int side : {1, -1}) {
            const HRESULT hr =
                sprite_.AddRect(side * i * dx, side * i * dy, &kScreenRect, static_cast<WORD>(CopyOpacity(k, opacity)));
            if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
            ++k;
        }
    }
    const HRESULT hr = sprite_.Draw(&g_Graphics, nullptr);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CSmooth::Render(DWORD strength, WORD opacity) {
    if (steps_ == 0) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    if (strength == 0 || opacity == 0 || g_GameSystemInf.GetHeavyEffectsEnabled(false) == 0) return S_OK;
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.SetMinMagFilter(0);
    const DWORD o = opacity > 255 ? 255 : opacity;
    const int s = static_cast<int>(strength);
    HRESULT hr = g_Graphics.CopyScreenToTexture(GetScreenCopyTexture());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = DrawSpread(s, 0, o))) return ReportHResult(TQ_HERE, hr);
    // The second copy takes in the first spread; without it the downward pass would work on the
    // unblurred picture and the two directions would not combine.
    if (FAILED(hr = g_Graphics.CopyScreenToTexture(GetScreenCopyTexture()))) return ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = DrawSpread(0, s, o))) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT CTaskWork_Smooth::Setup(CTaskInfo* t, DWORD steps, DWORD s, DWORD o) {
    if (!t) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Reset();
    task = t;
    SetTaskProc(t, SmoothMoveStep, nullptr);
    SetTaskDrawProc(t, SmoothDrawStep, nullptr);
    // When this fails the move and draw steps are already installed on the task, so the caller has
    // to delete it, as StartSmooth does.
    const HRESULT hr = smooth.SetSteps(steps);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    strength = s;
    opacity = o;
    return S_OK;
}

void CTaskWork_Smooth::Reset() {
    task = nullptr;
    strength = opacity = 0;
    smooth.Release();
}

HRESULT StartSmooth(CTaskInfo** handle, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority,
                    const SSmoothParam* param) {
    if (!param) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    auto* w = CreateEffectTask<CTaskWork_Smooth>(handle);
    if (!w) return E_FAIL;
    CTaskInfo* task = *handle;
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    const HRESULT hr = w->Setup(task, param->steps, param->strength, param->opacity);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeleteTask(task, __FILE__, __LINE__);
        return hr;
    }
    ShowTask(task);
    RegisterTask(parent, task, 1);
    return S_OK;
}

StepResult SmoothMoveStep(CTaskInfo* task) { return WorkOf<CTaskWork_Smooth>(task) ? kStepDone : kStepError; }

StepResult SmoothDrawStep(CTaskInfo* task) {
    auto* w = WorkOf<CTaskWork_Smooth>(task);
    if (!w) return kStepError;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.SetDefaultTransforms();
    g_Graphics.ResetViewport();
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    // Limited before the cast, because 0x10000 would become 0 as a WORD and switch the blur off.
    // Render brings what is left down to 255.
    w->smooth.Render(w->strength, static_cast<WORD>(w->opacity > 0xFFFF ? 0xFFFF : w->opacity));
    g_Graphics.EndScene();
    return kStepDone;
}

// The three 4 byte fields must keep the order that LoadSmoothParams lists. They point into a copy,
// so the caller's block is not exposed to writing.
HRESULT SaveSmoothParams(IRWFile* file, const SSmoothParam* param) {
    if (!file || !param) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SSmoothParam c = *param;
    const SBlockField fields[3] = {{&c.steps, 4}, {&c.strength, 4}, {&c.opacity, 4}};
    return WriteEffectBlock(file, kSmoothTag, fields);
}

HRESULT LoadSmoothParams(IRWFile* file, SSmoothParam* out) {
    if (!file || !out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const SBlockField fields[3] = {{&out->steps, 4}, {&out->strength, 4}, {&out->opacity, 4}};
    return ReadEffectBlock(file, kSmoothTag, fields);
}
