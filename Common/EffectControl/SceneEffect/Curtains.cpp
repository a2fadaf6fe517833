/*
 * Covers or lights the scene with moving untextured shapes: five black curtains, a growing ball of
 * light and a streak that crosses the screen. A start function creates the work and registers a
 * tick step and a draw step that share it; ticks advance counters, and the draw steps turn these
 * into vertices on the 800 x 600 screen. StartCurtain sets up the five curtains from their speed
 * table. The command functions choose the second light ball's next state.
 */
#include "Common/EffectControl/SceneEffect/Curtains.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kBlack = 0xFF000000;
constexpr DWORD kClearBlack = 0x00000000;

// Holds the counter's gain per tick for speeds 0 and 1, and its final value. Fog takes 1200 / 4 =
// 300 ticks at speed 0 and 150 at speed 1.
struct SCurtainKind {
    DWORD steps[2];
    DWORD end;
};
constexpr SCurtainKind kFog{{4, 8}, 1200};
constexpr SCurtainKind kCut{{4, 8}, 50};
constexpr SCurtainKind kDoor{{8, 16}, 800};
constexpr SCurtainKind kKoushi{{8, 16}, 1600};
constexpr SCurtainKind kSudare{{8, 16}, 800};

// The draw scope of every curtain: the lock, the sprite states and the untextured blend; false
// (logged) when the scene cannot be begun.
struct CColorScope {
    // Initialised before the constructor body, so the states are set with the lock held, and it
    // lasts until the scope object is destroyed.
    CSceneGuard guard{&g_Graphics};
    bool ok = false;
    CColorScope() {
        if (FAILED(SetSpriteRenderStates(guard))) return;
        SetColorBlendStates(g_Graphics.GetDevice(), false);
        ok = true;
    }
    IDirect3DDevice9* Device() const { return g_Graphics.GetDevice(); }
};

template <std::size_t N>
void DrawUp(IDirect3DDevice9* d, D3DPRIMITIVETYPE type, UINT count, const SColorVertex (&v)[N]) {
    d->DrawPrimitiveUP(type, count, v, sizeof(SColorVertex));
}

StepResult FogDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectFog>(task);
    if (!w) return kStepError;
    CColorScope s;
    if (!s.ok) return kStepDone;
    // The band fades from clear to black over its upper 600 pixels and is black below. At counter
    // 0 it starts just under the screen, at 600 the fade fills the screen, and at 1200 the black
    // half does.
    const float e = 600.0f - static_cast<float>(w->counter);
    const SColorVertex v[6] = {ColorVertex(0, e, kClearBlack),        ColorVertex(800, e, kClearBlack),
                               ColorVertex(0, e + 600, kBlack),       ColorVertex(800, e + 600, kBlack),
                               ColorVertex(0, e + 1200, kBlack),      ColorVertex(800, e + 1200, kBlack)};
    DrawUp(s.Device(), D3DPT_TRIANGLESTRIP, 4, v);
    return kStepDone;
}

StepResult CutDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectCut>(task);
    if (!w) return kStepError;
    CColorScope s;
    if (!s.ok) return kStepDone;
    // The wedge opens one degree per counter unit around 36.87 degrees, the screen's rising
    // diagonal, on whose extension the tip (-800, 1200) lies. At 50 it spans 11.87 to 61.87
    // degrees, enough to take in every corner of the screen.
    const double half = w->counter / 2.0;
    const auto corner = [](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return ColorVertex(static_cast<float>(std::cos(a) * 2500 - 800), static_cast<float>(-std::sin(a) * 2500 + 1200),
                           kBlack);
    };
    const SColorVertex v[3] = {ColorVertex(-800, 1200, kBlack), corner(36.87 + half), corner(36.87 - half)};
    DrawUp(s.Device(), D3DPT_TRIANGLELIST, 1, v);
    return kStepDone;
}

StepResult DoorDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectDoor>(task);
    if (!w) return kStepError;
    CColorScope s;
    if (!s.ok) return kStepDone;
    // Solid black reaches from the left edge to c, with a soft edge 31.25 pixels wide ahead of it;
    // at 800 the solid part alone fills the screen.
    const float c = static_cast<float>(w->counter);
    const SColorVertex v[6] = {ColorVertex(0, 600, kBlack),          ColorVertex(0, 0, kBlack),
                               ColorVertex(c, 600, kBlack),          ColorVertex(c, 0, kBlack),
                               ColorVertex(c + 31.25f, 600, kClearBlack), ColorVertex(c + 31.25f, 0, kClearBlack)};
    DrawUp(s.Device(), D3DPT_TRIANGLESTRIP, 4, v);
    return kStepDone;
}

StepResult KoushiDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectKoushi>(task);
    if (!w) return kStepError;
    CColorScope s;
    if (!s.ok) return kStepDone;
    // Signed, because c - 800 is below zero during the first half.
    const LONG c = static_cast<LONG>(w->counter);
    for (LONG i = 0; i < 32; ++i) {
        // A slat starts closing once the counter passes its left edge, and grows leftwards from
        // its right edge over 800 units. At c = 400 the slat at 200 is 200 * 25 / 800 = 6 pixels
        // wide, from 219 to 225.
        const LONG x0 = 25 * i;
        float left;
        if (x0 < c - 800)
            left = static_cast<float>(x0);
        else if (x0 < c)
            left = static_cast<float>(x0 + 25 - (c - x0) * 25 / 800);
        else
            continue;
        const float right = static_cast<float>(x0 + 25);
        const SColorVertex v[4] = {ColorVertex(left, 600, kBlack), ColorVertex(left, 0, kBlack),
                                   ColorVertex(right, 600, kBlack), ColorVertex(right, 0, kBlack)};
        DrawUp(s.Device(), D3DPT_TRIANGLESTRIP, 2, v);
    }
    return kStepDone;
}

StepResult SudareDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectSudare>(task);
    if (!w) return kStepError;
    CColorScope s;
    if (!s.ok) return kStepDone;
    SColorVertex lines[1200];
    for (int i = 0; i < 600; ++i) {
        lines[2 * i] = ColorVertex(0, static_cast<float>(i), kBlack);
        lines[2 * i + 1] = ColorVertex(static_cast<float>(w->widths[i]), static_cast<float>(i), kBlack);
    }
    s.Device()->DrawPrimitiveUP(D3DPT_LINELIST, 600, lines, sizeof(SColorVertex));
    return kStepDone;
}

StepResult LightBallDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_IEffectLightBall>(task);
    if (!w) return kStepError;
    w->DrawDefault();
    return kStepDone;
}

StepResult MoveLightTick(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectMoveLight>(task);
    if (!w) return kStepError;
    // Tested before the tick, so the task survives the tick that reaches the last position and is
    // killed on the next one.
    if (w->finished) {
        KillTask(task);
        return kStepDone;
    }
    return EffectTickStep(task);
}

StepResult MoveLightWait(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectMoveLight>(task);
    if (!w) return kStepError;
    // The task stays in this step until begin is 1; MoveLightTick then takes over from the next
    // run.
    if (w->begin != 1) return kStepDone;
    w->Restart(EffectNow(), 0);
    ShowTask(task);
    SetTaskProc(task, MoveLightTick, nullptr);
    return kStepDone;
}

// Offsets from the light's centre, with a long tail to the right; the last point repeats the first
// so that the fan closes.
constexpr float kOutline[33][2] = {
    {-200, 0},  {-180, 1},  {-160, 2},  {-140, 5},  {-120, 8},  {-100, 10}, {-80, 11},  {-60, 10},  {-40, 9},
    {-20, 8},   {0, 7},     {20, 5},    {40, 4},    {60, 3},    {80, 2},    {140, 2},   {400, 0},   {140, -2},
    {80, -2},   {60, -3},   {40, -4},   {20, -5},   {0, -7},    {-20, -8},  {-40, -9},  {-60, -10}, {-80, -11},
    {-100, -10}, {-120, -8}, {-140, -5}, {-160, -2}, {-180, -1}, {-200, 0}};

StepResult MoveLightDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectMoveLight>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    g_Graphics.ResetViewport();
    g_Graphics.SetDefaultTransforms();
    g_Graphics.ApplyDefaultStateBlock();
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    // These follow the default state block, which could otherwise overwrite them.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    SetColorBlendStates(d, false);
    const float cx = 1000.0f - static_cast<float>(w->position), cy = 282;
    const struct {
        float scale;
        DWORD rim;
    } rings[4] = {{1.0f, 0xFFFFFFFF}, {1.1f, 0x40FFFFFF}, {1.2f, 0x40FFFFFF}, {1.3f, 0x20FFFFFF}};
    for (const auto& r : rings) {
        SColorVertex fan[34];
        fan[0] = ColorVertex(cx, cy, 0xFFFFFFFF);
        for (int k = 0; k < 33; ++k) {
            const auto& p = kOutline[32 - k];
            fan[k + 1] = ColorVertex(cx + p[0] * r.scale, cy + p[1] * r.scale, r.rim);
        }
        d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 32, fan, sizeof(SColorVertex));
    }
    return kStepDone;
}

template <class W>
HRESULT StartCurtain(CTaskInfo** slot, CTaskInfo* task, DWORD speed, const SCurtainKind& kind, TaskProc draw) {
    // Guards the two-entry steps table, and comes before the slot is touched.
    if (speed > 1) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", speed, speed);
    W* w = CreateSceneEffect<W>(slot);
    if (!w) return E_FAIL;
    w->step = kind.steps[speed];
    // Sets end only in works that have such a member; StateRun compares with kSudare.end itself.
    if constexpr (requires { w->end; }) w->end = kind.end;
    RegisterSceneEffect(*slot, task, kEffectMomentMovePriority, EffectStartStep, kEffectMomentDrawPriority, draw);
    return S_OK;
}

}  // namespace

// The counter is clamped because a step need not divide end: the slow cut goes from 48 to 52 on
// its 13th tick and is set back to 50.
void TWork_CEffectCurtain::Update() {
    counter += step;
    if (counter >= end) {
        counter = end;
        done = 1;
    }
}

// Each row gets step plus a random part whose range narrows downwards, from 0 to 33 in the top row
// to 0 to 3 in the bottom one. The modulus is at least 4, so it cannot be zero.
void TWork_CEffectSudare::StateInit() {
    for (int i = 0; i < 600; ++i) {
        speeds[i] = std::rand() % ((600 - i) / 20 + 4) + static_cast<LONG>(step);
        widths[i] = speeds[i];
    }
    state = &TWork_CEffectSudare::StateRun;
}

void TWork_CEffectSudare::StateRun() {
    for (int i = 0; i < 600; ++i) widths[i] += speeds[i];
    // The counter grows like the slowest possible row, so when it reaches 800 every row is at
    // least that wide.
    counter += step;
    if (counter >= kSudare.end) state = &TWork_CEffectSudare::StateMarkDone;
}

// The corners lie 500 pixels from the centre (400, 300), so a radius of 515 covers the screen;
// from 0 that takes 103 ticks.
void TWork_CEffectLightBall0::Update() {
    counter += 5;
    if (counter >= 515) {
        counter = 515;
        done = 1;
    }
}

void TWork_CEffectLightBall1::StateGrow() {
    counter += 2;
    if (counter >= 118) {
        counter = 118;
        state = &TWork_CEffectLightBall1::StateMarkDone;
    }
}

// The sum is tested as an int before it is stored, so the byte cannot wrap; from 0 the overlay
// reaches 255 in 51 ticks.
void TWork_CEffectLightBall1::StateFadeIn() {
    if (overlay + 5 < 255) {
        overlay = static_cast<BYTE>(overlay + 5);
    } else {
        overlay = 255;
        state = &TWork_CEffectLightBall1::StateMarkDone;
    }
}

void TWork_CEffectMoveLight::Update() {
    position += 100;
    if (position >= 1400) {
        position = 1400;
        finished = 1;
    }
}

// Layers are drawn back to front: a glow of radius counter * scale fading to alpha 0, the disc
// itself, then a tint over the whole screen unless overlay is 0.
void TWork_IEffectLightBall::Draw(int scale) {
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    SetColorBlendStates(d, false);
    const DWORD rgb = colour & 0xFFFFFF;
    const float r = static_cast<float>(counter);
    const float glow = r * static_cast<float>(scale);
    const auto rim = [](float radius, double angle, DWORD c) {
        return ColorVertex(static_cast<float>(400 + std::cos(angle) * radius),
                           static_cast<float>(300 + std::sin(angle) * radius), c);
    };
    SColorVertex fan[34];
    fan[0] = ColorVertex(400, 300, colour);
    int n = 1;
    // Each pair spans 36 degrees and ends where the next begins, so of the 20 triangles drawn ten
    // have an area and ten are empty.
    for (int k = 0; k <= 20; k += 2) {
        fan[n++] = rim(glow, k * std::numbers::pi / 10, rgb);
        fan[n++] = rim(glow, (k + 2) * std::numbers::pi / 10, rgb);
    }
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 20, fan, sizeof(SColorVertex));
    // The centre in fan[0] is kept, and i % 32 brings the last point back exactly to the first.
    for (int i = 0; i < 33; ++i) fan[i + 1] = rim(r, (i % 32) * std::numbers::pi / 16, colour);
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 32, fan, sizeof(SColorVertex));
    if (overlay) {
        const DWORD c = static_cast<DWORD>(overlay) << 24 | rgb;
        const SColorVertex v[4] = {ColorVertex(0, 600, c), ColorVertex(0, 0, c), ColorVertex(800, 600, c),
                                   ColorVertex(800, 0, c)};
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SColorVertex));
    }
}

HRESULT StartEffectFog(CTaskInfo** slot, CTaskInfo* task, DWORD speed) {
    return StartCurtain<TWork_CEffectFog>(slot, task, speed, kFog, FogDraw);
}
HRESULT StartEffectCut(CTaskInfo** slot, CTaskInfo* task, DWORD speed) {
    return StartCurtain<TWork_CEffectCut>(slot, task, speed, kCut, CutDraw);
}
HRESULT StartEffectDoor(CTaskInfo** slot, CTaskInfo* task, DWORD speed) {
    return StartCurtain<TWork_CEffectDoor>(slot, task, speed, kDoor, DoorDraw);
}
HRESULT StartEffectKoushi(CTaskInfo** slot, CTaskInfo* task, DWORD speed) {
    return StartCurtain<TWork_CEffectKoushi>(slot, task, speed, kKoushi, KoushiDraw);
}
HRESULT StartEffectSudare(CTaskInfo** slot, CTaskInfo* task, DWORD speed) {
    return StartCurtain<TWork_CEffectSudare>(slot, task, speed, kSudare, SudareDraw);
}

HRESULT StartEffectLightBall0(CTaskInfo** slot, CTaskInfo* task, DWORD colour) {
    auto* w = CreateSceneEffect<TWork_CEffectLightBall0>(slot);
    if (!w) return E_FAIL;
    // Forces full alpha, so a caller can pass plain RGB.
    w->colour = colour | 0xFF000000;
    RegisterSceneEffect(*slot, task, kEffectMomentMovePriority, EffectStartStep, kEffectMomentDrawPriority,
                        LightBallDraw);
    return S_OK;
}

HRESULT StartEffectLightBall1(CTaskInfo** slot, CTaskInfo* task) {
    if (!CreateSceneEffect<TWork_CEffectLightBall1>(slot)) return E_FAIL;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, EffectStartStep, kEffectDrawPriority, LightBallDraw);
    return S_OK;
}

HRESULT StartEffectMoveLight(CTaskInfo** slot, CTaskInfo* task) {
    if (!CreateSceneEffect<TWork_CEffectMoveLight>(slot)) return E_FAIL;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, MoveLightWait, kEffectDrawPriority, MoveLightDraw);
    return S_OK;
}

// Fades on from the present overlay and leaves the counter alone, so the ball keeps its size.
// Clearing done lets the end of this phase be told from the last one's.
void LightBall1CommandA(CTaskInfo* task) {
    if (auto* w = EffectWorkOf<TWork_CEffectLightBall1>(task)) {
        w->state = &TWork_CEffectLightBall1::StateFadeIn;
        w->done = 0;
    }
}

void LightBall1CommandB(CTaskInfo* task) {
    if (auto* w = EffectWorkOf<TWork_CEffectLightBall1>(task)) {
        w->state = &TWork_CEffectLightBall1::StateGrow;
        w->done = 0;
    }
}
