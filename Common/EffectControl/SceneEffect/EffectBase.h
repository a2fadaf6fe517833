// What the scene effects share: the bases of their works (ticked in fixed 17 ms steps of the
// effect clock), the fade-out of the particle effects, the grid of the background distortions,
// the shared trigonometric tables, the factory steps and the helpers through which the script
// commands drive an effect by its task handle.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"

class CVTexture;
struct IDirect3DDevice9;

inline constexpr DWORD kEffectTickMs = 17;
inline constexpr DWORD kEffectMovePriority = 22;
inline constexpr DWORD kEffectMomentMovePriority = 40;
inline constexpr DWORD kEffectDrawPriority = 0x06002705;        // top band, order 9989
inline constexpr DWORD kEffectMomentDrawPriority = 0x0600270F;  // top band, order 9999
inline constexpr DWORD kEffectBgDrawPriority = 100;             // lowest band, order 100

// The fields and tick of every ticked effect: Update runs once per whole period of the clock.
class CEffectTicker : public ITaskWork {
public:
    virtual void Update() = 0;
    // Runs Update for every whole period since the tick start; answers the remainder.
    DWORD Advance(DWORD now);
    void Restart(DWORD now, DWORD remainder) { tickStart = now - remainder; }

    DWORD tickPeriod = kEffectTickMs;
    DWORD tickStart = 0;
    DWORD done = 0;
};

class TWork_IEffect : public CEffectTicker {
public:
    DWORD begin = 0;
};

// The one-shot curtains and light balls: the counter is their progress.
class TWork_IEffectMoment : public CEffectTicker {
public:
    DWORD counter = 0;
};

class TWork_IEffectLightBall : public TWork_IEffectMoment {
public:
    // The ball around the screen centre: a glow of radius scale x counter, the core, the overlay.
    void Draw(int scale);
    virtual void DrawDefault() = 0;

    BYTE overlay = 0;
    DWORD colour = 0xFFFFFFFF;
};

// The fade-out in ticks (60 per second) that the particle effects draw their alpha from.
struct SEffectFade {
    void Start(DWORD ms) { length = counter = ms * 60 / 1000; }
    void StartTicks(DWORD n) { length = counter = n; }
    bool IsFadedOut() const { return length != 0 && counter == 0; }
    void Tick();

    DWORD length = 0;
    DWORD counter = 0xFFFFFFFF;
    BYTE alpha = 255;
};

class TWork_IEffectPolygon : public TWork_IEffect {
public:
    void StartFadeOut(DWORD ms) { fade.Start(ms); }
    bool IsFadedOut() const { return fade.IsFadedOut(); }
    void FadeTick() { fade.Tick(); }
    SEffectFade fade;
};

inline constexpr int kGridRows = 31;
inline constexpr int kGridColumns = 41;
struct SGridPoint {
    float x, y;
};
using EffectGrid = SGridPoint[kGridRows][kGridColumns];
// Every point at rest at (20 j, 20 i).
void ResetEffectGrid(EffectGrid& grid);

class TWork_IEffectBG : public TWork_IEffect {
public:
    TWork_IEffectBG() { ResetEffectGrid(grid); }
    EffectGrid grid;
    CVTexture* image = nullptr;
    DWORD colour = 0xFFFFFFFF;
};

// The texture bound to stage 0 (the undistorted 800 x 600 picture at the top-left of a 1024 page)
// drawn through the moved grid: 30 strips of 80 triangles.
HRESULT DrawGridMesh(IDirect3DDevice9* device, const EffectGrid& grid, DWORD colour);

// The shared tables: cos and sin of i pi / 256, and a random angle per grid point.
void FillWaveTables();
float CosLookup(float x);
float SinLookup(float x);
float WavePhase(int row, int column);

// Transformed vertices with a diffuse colour (FVF 68) and with one texture (FVF 324).
struct SColorVertex {
    float x, y, z, rhw;
    DWORD colour;
};
struct STexVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
inline constexpr DWORD kFvfColor = 68;
inline constexpr DWORD kFvfTex = 324;
inline SColorVertex ColorVertex(float x, float y, DWORD colour) { return {x, y, 0, 1, colour}; }
// Alpha blending (source alpha, inverse source alpha, add, separate alpha on); colour from the
// vertex colour; alpha from the vertex alpha, times the texture factor alpha when tfactor is given.
void SetColorBlendStates(IDirect3DDevice9* device, bool tfactor, DWORD factor = 0xFFFFFFFF);

// ---- steps and factories ----

// The clock of the ticks: the frame timer's running total of clamped frame times.
DWORD EffectNow();
// Restart, show and the tick step (the moment effects).
StepResult EffectStartStep(CTaskInfo* task);
// Advance and restart.
StepResult EffectTickStep(CTaskInfo* task);
// Done for the frame until begun; then one Update, restart, show and the tick step.
StepResult EffectBeginWaitStep(CTaskInfo* task);
// Done for the frame, nothing else (the weather effects until their begin function).
StepResult EffectIdleStep(CTaskInfo* task);
// One Update, restart, show and the tick step.
StepResult EffectBeginStep(CTaskInfo* task);

// The task in the slot with a fresh work of W (released with ReleaseWorkAndKill); null with the
// task deleted and "error" logged when either cannot be had.
ITaskWork* CreateSceneEffectWork(CTaskInfo** slot, const ITaskWorkAlloc& alloc);
template <class W>
W* CreateSceneEffect(CTaskInfo** slot) {
    return static_cast<W*>(CreateSceneEffectWork(slot, CTaskWorkAlloc<W>()));
}
// Priorities and steps; the task registered as a sibling of `task` (or its child with asChild).
void RegisterSceneEffect(CTaskInfo* effect, CTaskInfo* task, DWORD movePriority, TaskProc move, DWORD drawPriority,
                         TaskProc draw, bool asChild = false);

// The work of a step; a failure is fatal (reported) and the step answers the error result.
ITaskWork* StepWorkOrFatal(CTaskInfo* task);
void ReportWrongStepWork(CTaskInfo* task);
template <class W>
W* StepWork(CTaskInfo* task) {
    ITaskWork* any = StepWorkOrFatal(task);
    W* w = dynamic_cast<W*>(any);
    if (any && !w) ReportWrongStepWork(task);
    return w;
}

void LogWrongEffectHandle(CTaskInfo* task);
// The work of an effect handle, checked; null ("error") when the handle holds another work.
template <class W>
W* EffectWorkOf(CTaskInfo* task) {
    W* w = task ? dynamic_cast<W*>(task->GetWork()) : nullptr;
    if (!w) LogWrongEffectHandle(task);
    return w;
}

// ---- task-handle helpers of the script commands ----
DWORD IsEffectDone(CTaskInfo* task);
void BeginEffect(CTaskInfo* task);
void StopEffectTask(CTaskInfo* task);
void DeleteEffectTask(CTaskInfo* task);
void StartEffectFadeOut(CTaskInfo* task, DWORD ms);
bool IsEffectFadeOutDone(CTaskInfo* task);
