/*
 * Turns elapsed clock time into whole, fixed-length updates for the scene effects, and gives them
 * common drawing states, lookup tables and task plumbing. A factory gets its task and work from
 * CreateSceneEffectWork, then hands the task to RegisterSceneEffect with a move step and a draw
 * step. A starting step sets the tick origin, shows the task and puts EffectTickStep in its own
 * place, which from then on reaches Update through Advance. Steps fetch their work with StepWork,
 * where a wrong type is fatal, while the task-handle helpers at the end use EffectWorkOf, which
 * logs it and answers null.
 */
#include "Common/EffectControl/SceneEffect/EffectBase.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace {

float g_Cos[512];
float g_Sin[512];
float g_Phase[kGridRows][kGridColumns];
bool g_TablesFilled = false;

// The mask wraps the index into 0..511, for negative products too: x = -1 gives -57, and -57 & 511
// is 455.
int LookupIndex(float x) { return static_cast<int>(x * 57.8f) & 511; }

}  // namespace

// The unsigned difference stays right when the clock wraps past zero. With a period of 17, 50 ms
// elapsed run Update twice and answer 16. tickStart is left alone, so the caller must pass the
// answer to Restart or the same time is counted again. tickPeriod must not be 0, or the loop would
// not end.
DWORD CEffectTicker::Advance(DWORD now) {
    DWORD elapsed = now - tickStart;
    while (elapsed >= tickPeriod) {
        Update();
        elapsed -= tickPeriod;
    }
    return elapsed;
}

// A length of 0 means no fade was started and keeps the effect opaque. Otherwise the counter falls
// to 0 and stays there: StartTicks(60) followed by 30 ticks gives 30 * 255 / 60 = 127.
void SEffectFade::Tick() {
    if (length == 0) {
        alpha = 255;
        return;
    }
    if (counter > 0) --counter;
    // Widened to 64 bits so that a large counter times 255 cannot overflow.
    alpha = static_cast<BYTE>(static_cast<ULONGLONG>(counter) * 255 / length);
}

void ResetEffectGrid(EffectGrid& grid) {
    // The last point, row 30 and column 40, lands on (800, 600), so the resting grid spans the
    // whole picture.
    for (int i = 0; i < kGridRows; ++i)
        for (int j = 0; j < kGridColumns; ++j) grid[i][j] = {20.0f * j, 20.0f * i};
}

void FillWaveTables() {
    // 512 entries make one full turn, so entry 128 is a quarter turn and the index mask wraps
    // without a seam.
    for (int i = 0; i < 512; ++i) {
        g_Cos[i] = static_cast<float>(std::cos(i * std::numbers::pi / 256));
        g_Sin[i] = static_cast<float>(std::sin(i * std::numbers::pi / 256));
    }
    // Whole degrees 0..359 turned into radians. Each further call draws new phases.
    for (auto& row : g_Phase)
        for (float& p : row) p = static_cast<float>(std::rand() % 360) * 0.017453292f;
    g_TablesFilled = true;
}

float CosLookup(float x) {
    if (!g_TablesFilled) FillWaveTables();
    return g_Cos[LookupIndex(x)];
}
float SinLookup(float x) {
    if (!g_TablesFilled) FillWaveTables();
    return g_Sin[LookupIndex(x)];
}
// Does not fill the tables itself: phases read as 0 until FillWaveTables or one of the lookups has
// run.
float WavePhase(int row, int column) { return g_Phase[row][column]; }

HRESULT DrawGridMesh(IDirect3DDevice9* device, const EffectGrid& grid, DWORD colour) {
    // Blending is off, so the mesh overwrites what lies beneath it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetFVF(kFvfTex);
    STexVertex strip[2 * kGridColumns];
    for (int i = 0; i + 1 < kGridRows; ++i) {
        for (int j = 0; j < kGridColumns; ++j) {
            const SGridPoint& low = grid[i + 1][j];
            const SGridPoint& high = grid[i][j];
            // Texture coordinates come from the resting place, not the moved point; that
            // difference is what bends the picture. Column 40 reads u = 800 / 1024 = 0.78125.
            const float u = 20.0f * j / 1024;
            // The half-pixel shift lines texels up with pixel centres under Direct3D 9.
            strip[2 * j] = {low.x - 0.5f, low.y - 0.5f, 0, 1, colour, u, 20.0f * (i + 1) / 1024};
            strip[2 * j + 1] = {high.x - 0.5f, high.y - 0.5f, 0, 1, colour, u, 20.0f * i / 1024};
        }
        const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2 * (kGridColumns - 1), strip, sizeof(STexVertex));
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

void SetColorBlendStates(IDirect3DDevice9* device, bool tfactor, DWORD factor) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // With the factor, one constant fades a whole effect without touching its vertices: vertex
    // alpha 0x80 times factor alpha 0x80 gives about 0x40.
    if (tfactor) {
        device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    } else {
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetFVF(kFvfColor);
}

// ---- steps ----

DWORD EffectNow() { return GetEffectClock(); }

StepResult EffectTickStep(CTaskInfo* task) {
    auto* w = StepWork<CEffectTicker>(task);
    if (!w) return kStepError;
    const DWORD now = EffectNow();
    // Advance runs before Restart, and both use the same clock reading, so the remainder carries
    // into the next frame and no time is lost.
    w->Restart(now, w->Advance(now));
    return kStepDone;
}

StepResult EffectStartStep(CTaskInfo* task) {
    auto* w = StepWork<CEffectTicker>(task);
    if (!w) return kStepError;
    // Remainder 0 drops the time spent waiting, so the first Update comes one full period from
    // here.
    w->Restart(EffectNow(), 0);
    ShowTask(task);
    SetTaskProc(task, EffectTickStep, nullptr);
    return kStepDone;
}

StepResult EffectBeginStep(CTaskInfo* task) {
    auto* w = StepWork<CEffectTicker>(task);
    if (!w) return kStepError;
    // This Update runs before the task is shown, so works that place their particles in it are not
    // drawn at their constructor values.
    w->Update();
    w->Restart(EffectNow(), 0);
    ShowTask(task);
    SetTaskProc(task, EffectTickStep, nullptr);
    return kStepDone;
}

StepResult EffectBeginWaitStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_IEffect>(task);
    if (!w) return kStepError;
    // The step stays installed and tests the flag again each time it runs, until BeginEffect has
    // set it.
    if (w->begin != 1) return kStepDone;
    return EffectBeginStep(task);
}

StepResult EffectIdleStep(CTaskInfo*) { return kStepDone; }

ITaskWork* CreateSceneEffectWork(CTaskInfo** slot, const ITaskWorkAlloc& alloc) {
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    if (!task) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    ITaskWork* work = AttachTaskWork(task, ReleaseWorkAndKill, alloc);
    // The type check is what makes the static_cast in CreateSceneEffect valid.
    if (!work || !alloc.IsOfType(work)) {
        DeleteTask(task, __FILE__, __LINE__);
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    return work;
}

void RegisterSceneEffect(CTaskInfo* effect, CTaskInfo* task, DWORD movePriority, TaskProc move, DWORD drawPriority,
                         TaskProc draw, bool asChild) {
    SetTaskMovePriority(effect, movePriority);
    SetTaskProc(effect, move, nullptr);
    SetTaskDrawPriority(effect, drawPriority);
    SetTaskDrawProc(effect, draw, nullptr);
    RegisterTask(asChild ? task : GetTaskParent(task), effect, 1);
}

ITaskWork* StepWorkOrFatal(CTaskInfo* task) {
    ITaskWork* work = nullptr;
    const HRESULT hr = GetTaskWork<ITaskWork>(task, &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return work;
}

void ReportWrongStepWork(CTaskInfo* task) {
    LogWrongEffectHandle(task);
    ReportFatalHResult(TQ_HERE, kHrBadCast);
}

// Tells three cases apart: a null handle, a task without work, and a work of another class, which
// is named.
void LogWrongEffectHandle(CTaskInfo* task) {
    if (!task)
        Trace(TQ_HERE, kLogError, "error");
    else if (!task->GetWork())
        Trace(TQ_HERE, kLogError, "error : hr=0x%08x", static_cast<unsigned>(kHrNoWorkOrBusy));
    else
        Trace(TQ_HERE, kLogError, "bad cast : from \"%s\"", task->GetWork()->GetClassName());
}

// ---- helpers ----

DWORD IsEffectDone(CTaskInfo* task) {
    // A wrong handle reads as not done.
    auto* w = EffectWorkOf<CEffectTicker>(task);
    return w ? w->done : 0;
}

// Only raises the flag; the start itself happens in EffectBeginWaitStep.
void BeginEffect(CTaskInfo* task) {
    if (auto* w = EffectWorkOf<TWork_IEffect>(task)) w->begin = 1;
}

void StopEffectTask(CTaskInfo* task) {
    if (task) DeactivateTask(task);
}

void DeleteEffectTask(CTaskInfo* task) {
    if (task) KillTask(task);
}

void StartEffectFadeOut(CTaskInfo* task, DWORD ms) {
    if (auto* w = EffectWorkOf<TWork_IEffectPolygon>(task)) w->StartFadeOut(ms);
}

// Also false when no fade-out was started, since the fade length is then still 0.
bool IsEffectFadeOutDone(CTaskInfo* task) {
    auto* w = EffectWorkOf<TWork_IEffectPolygon>(task);
    return w && w->IsFadedOut();
}
