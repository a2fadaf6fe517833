/*
 * Runs a full-screen fade as task steps that share one work object. The start step waits for the
 * active flag, stamps the clock and hands over to the timing step, which updates the elapsed time
 * until the duration is reached. The draw step only reads that work and turns it into an alpha.
 * The clock has to be set beforehand for time to advance.
 */
#include "Common/DirectGraphics/NativeFade/NativeFade.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/TraceLog.h"
#include "Lib/dx/Vertex2D.h"

namespace {

const CFrameTimer* g_FadeClock = nullptr;

// Without a clock the time reads 0, so a fade with a nonzero duration stays at its start alpha.
DWORD FadeClock() { return g_FadeClock ? g_FadeClock->GetTotalRaw() : 0; }

TWork_CNativeFade& WorkOf(CTaskInfo* task) { return *static_cast<TWork_CNativeFade*>(task->GetWork()); }

}  // namespace

void SetNativeFadeClock(const CFrameTimer* timer) { g_FadeClock = timer; }

HRESULT SetSpriteRenderStates(CSceneGuard& guard) {
    CGraphics* graphics = guard.GetGraphics();
    const HRESULT hr = graphics->BeginScene();
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    guard.SetBegun();
    // Has to come before the individual states below, which it could otherwise overwrite.
    graphics->ApplyDefaultStateBlock();
    IDirect3DDevice9* device = graphics->GetDevice();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    return S_OK;
}

BYTE GetNativeFadeAlpha(const TWork_CNativeFade& work) {
    // Signed, so that a negative change lowers the alpha; a zero duration counts as ended.
    const LONGLONG change = work.alphaChange;
    // Start 255, change -255, duration 1000, elapsed 250: -63750 / 1000 truncates to -63, giving
    // alpha 192. The 64-bit product keeps long fades from overflowing.
    const LONGLONG step = work.duration ? change * work.elapsed / static_cast<LONGLONG>(work.duration) : change;
    return static_cast<BYTE>(work.startAlpha + step);
}

StepResult NativeFadeStartStep(CTaskInfo* task) {
    TWork_CNativeFade& work = WorkOf(task);
    if (!work.active) return kStepDone;
    work.startTime = FadeClock();
    ShowTask(task);
    SetTaskProc(task, NativeFadeTimingStep, NativeFadeStartStep);
    // Moving again now refreshes the elapsed time, which may still hold the end value of an
    // earlier fade.
    return task->Move();
}

StepResult NativeFadeTimingStep(CTaskInfo* task) {
    TWork_CNativeFade& work = WorkOf(task);
    // Unsigned subtraction survives a clock wrap: start 0xFFFFFFF0 and now 0x10 give 32.
    work.elapsed = FadeClock() - work.startTime;
    if (work.elapsed >= work.duration) {
        // Clamping makes the last alpha exactly start plus change, even when a frame overshoots,
        // such as 516 of 500.
        work.elapsed = work.duration;
        work.active = 0;
        if (work.hideAtEnd) HideTask(task);
        SetTaskProc(task, nullptr, nullptr);
    }
    return kStepDone;
}

StepResult NativeFadeDrawStep(CTaskInfo* task) {
    CVertex2D quad{};
    quad.SetRotatedPositions(800, 600, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    const DWORD alpha = GetNativeFadeAlpha(WorkOf(task));
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepDone;
    }
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Colour and alpha both come from the texture factor alone, so neither a bound texture nor the
    // vertex colours affect the veil.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    // Alpha goes in the top byte over white: 128 gives 0x80FFFFFF.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, (alpha << 24) | 0xFFFFFFu);
    device->SetFVF(CTransformVertex::kFVF);
    quad.DrawQuadStrip();
    return kStepDone;
}
