/*
 * Draws and times a light that swings down to one spot, sends out ripple rings and goes dark
 * together with the screen. The move steps run load, wait and fetch, then hand over to
 * EffectBeginWaitStep; the draw step skips the light until the fetch has stored its sheet. Update
 * calls whichever method `state` points at: Initial, Fall, Finale, then Darken. Move changes Fall
 * to Finale when the path reaches its last leg, and Fall changes Finale to Darken when the sprite
 * sequence runs out. BasinDraw only reads the values these methods leave in the work.
 */
#include "Game/SceneEffect/Basin.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/SceneEffect/EffectAnimation.h"
#include "Lib/app/TraceLog.h"
#include "Lib/dx/Vertex2D.h"

namespace {

constexpr const char* kLightArchive = "tq5829.bin";
constexpr const char* kLightSheet = "g_sp03.png";
constexpr float kPi = std::numbers::pi_v<float>;

// One leg of the path: the light follows an ellipse about (centreX, baseY), with angleStep turning
// it from startAngle while baseYStep lowers the centre each tick.
struct SPathSegment {
    float centreX, radiusX, radiusY, startAngle;
    LONG ticks;
    float angleStep, baseYStep;
};
// Each of the first four legs makes half a turn, for example 54 * 0.058177641 = pi, and starts
// about where the one before ended: the first ends at x = 428.75 + 113.125 = 541.875, the second
// starts at 372.5 + 168.75 = 541.25. Their base steps add up to 313.75, taking baseY from 68.75 to
// 382.5, the centre of the ripples. The fifth leg has no radius and holds the light at (400,
// 382.5).
constexpr SPathSegment kPath[5] = {
    {428.75f, 113.125f, 15.0f, kPi, 54, -0.058177641f, 0.81018519f},
    {372.5f, 168.75f, 27.5f, 0, 78, 0.040276282f, 1.1538462f},
    {395.0f, 191.25f, 30.625f, kPi, 84, -0.037399821f, 1.3244048f},
    {492.5f, 93.125f, 13.125f, 0, 60, 0.052359879f, 1.1458333f},
    {400.0f, 0, 0, 0, 300, 0, 0},
};

struct SLightFrame {
    LONG frame, ticks;
};
// Frames 0 to 53 play once, 6 ticks each in the middle and longer at both ends, 485 ticks in all.
// Entry 54 with ticks -1 is the end mark that Fall looks for one entry ahead, so it must stay
// last.
struct SLightFrames {
    SLightFrame f[55] = {};
    constexpr SLightFrames() {
        for (int k = 0; k < 54; ++k) {
            LONG t = 6;
            if (k < 5) t = 10;
            else if (k == 5) t = 8;
            else if (k >= 44 && k < 53) t = 7 + (k - 44);
            else if (k == 53) t = 100;
            f[k] = {k, t};
        }
        f[54] = {-1, -1};
    }
};
constexpr SLightFrames kFrames;

StepResult BasinDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectBasin>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepDone;
    }
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    SetColorBlendStates(d, false);
    for (const auto& r : w->ripples) {
        if (!r.active) continue;
        const float v = static_cast<float>(r.value);
        // The ring fades as it widens: at value 95 the alpha is 95 and the radii are 118.75 and
        // 93.75, at 190 the alpha is 0. The clamp keeps the alpha within its byte.
        const DWORD colour = static_cast<DWORD>(std::clamp<LONG>(190 - r.value, 0, 255)) << 24 | 0xD0FFFF;
        SColorVertex ring[41];
        // Steps of pi / 20 need 41 points for a full turn; the last lies on the first, so the 40
        // lines close the ring.
        for (int k = 0; k <= 40; ++k) {
            const float a = k * kPi / 20;
            ring[k] = ColorVertex(std::cos(a) * 237.5f * v / 190 + 400, std::sin(a) * 187.5f * v / 190 + 382.5f, colour);
        }
        d->DrawPrimitiveUP(D3DPT_LINESTRIP, 40, ring, sizeof(SColorVertex));
    }
    // The veil covers the ripples but comes before the light, which dims through its own colour
    // instead.
    if (w->darkness > 0) {
        SetColorBlendStates(d, true, static_cast<DWORD>(w->darkness) << 24 | 0xFFFFFF);
        const SColorVertex veil[4] = {ColorVertex(0, 600, 0xFF000000), ColorVertex(0, 0, 0xFF000000),
                                      ColorVertex(800, 600, 0xFF000000), ColorVertex(800, 0, 0xFF000000)};
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, veil, sizeof(SColorVertex));
    }
    if (w->light) {
        const LONG k = w->Frame();
        CTransformVertex q[4];
        const int edge = static_cast<int>(w->light->GetWidth());
        // The sheet holds eight cells of 80 by 60 per row: frame 53 is column 5, row 6, cut at
        // (400, 360).
        BuildSpriteQuad(edge, edge, q, w->lightX, w->lightY, 0, 32, 24, 1, 1, 0, {(k % 8) * 80, (k / 8) * 60, 80, 60});
        const DWORD grey = static_cast<DWORD>(255 - std::clamp<LONG>(w->lightFade, 0, 255));
        for (auto& v : q) v.diffuse = 0xFF000000 | grey << 16 | grey << 8 | grey;
        SetTextureBlendStates(d, w->light, true, 0xFFFFFFFF);
        // SetTextureBlendStates takes the colour from the texture alone, so this must follow it
        // for the grey in the vertices to count. At lightFade 255 the sprite is black but keeps
        // its texture's alpha.
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(CTransformVertex));
        d->SetTexture(0, nullptr);
    }
    return kStepDone;
}

StepResult BasinFetchStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectBasin>(task);
    if (!w) return kStepError;
    RECT rect;
    if (const HRESULT hr = GetAdvObjectImageForEffect(&w->background, &rect, 1, 1, nullptr); FAILED(hr))
        return FatalEffectStep(TraceHr(hr, TQ_HERE, kLogError, "error"));
    w->light = LoadedVideo(w->loader.Find(kLightArchive, kLightSheet));
    if (!w->light) return FatalEffectStep(TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error"));
    SetTaskProc(task, EffectBeginWaitStep, nullptr);
    return kStepDone;
}

StepResult BasinWaitStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectBasin>(task);
    if (!w) return kStepError;
    if (w->loader.Poll()) SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

StepResult BasinLoadStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectBasin>(task);
    if (!w) return kStepError;
    w->loader.Clear();
    HRESULT hr = w->loader.AddRequest(kLightArchive, kLightSheet, true);
    if (SUCCEEDED(hr)) hr = w->loader.Execute();
    if (FAILED(hr)) return FatalEffectStep(TraceHr(hr, TQ_HERE, kLogError, "error"));
    // The fetch step is only stored here; BasinWaitStep brings it in by setting null steps once
    // the loader is done.
    SetTaskProc(task, BasinWaitStep, BasinFetchStep);
    return kStepDone;
}

}  // namespace

LONG TWork_CEffectBasin::Frame() const { return kFrames.f[entry].frame; }

// Runs as the first Update. Segment -1 with no ticks left makes Move enter the first leg at once,
// so the light has its position on this same tick.
void TWork_CEffectBasin::Initial() {
    state = &TWork_CEffectBasin::Fall;
    baseY = 68.75f;
    segmentTicks = 0;
    segment = -1;
    frameTicks = 0;
    entry = 0;
    Move();
}

void TWork_CEffectBasin::Move() {
    if (segmentTicks <= 0 && segment < 4) {
        if (++segment == 4) {
            const LONG delays[4] = {30, 20, 10, 0};
            // The ripples appear on ticks 1, 10, 20 and 30 of the finale, the last array entry
            // first.
            for (int i = 0; i < 4; ++i) ripples[i] = {RippleCountDown, delays[i], 0};
            state = &TWork_CEffectBasin::Finale;
        }
        segmentTicks = kPath[segment].ticks;
        angle = kPath[segment].startAngle;
    }
    const SPathSegment& s = kPath[segment];
    baseY += s.baseYStep;
    angle += s.angleStep;
    lightX = std::cos(angle) * s.radiusX + s.centreX;
    lightY = std::sin(angle) * s.radiusY + baseY;
    --segmentTicks;
}

// Frames and path run on separate clocks: the path reaches its last leg on the 276th call, while
// the frames go on until the 485th.
void TWork_CEffectBasin::Fall() {
    if (++frameTicks >= kFrames.f[entry].ticks) {
        frameTicks = 0;
        if (kFrames.f[entry + 1].ticks < 0) {
            state = &TWork_CEffectBasin::Darken;  // the last frame stays
            return;
        }
        ++entry;
    }
    Move();
}

// The veil is complete after 128 calls and the light fade after 255, so the light outlasts the
// scene.
void TWork_CEffectBasin::Darken() {
    darkness = std::min<LONG>(darkness + 2, 255);
    lightFade = std::min<LONG>(lightFade + 1, 255);
}

void TWork_CEffectBasin::Finale() {
    Darken();
    Fall();
    // Fall has just ended the sequence. No ripple is cut off by this: the slowest waits 30 ticks
    // and grows for 96, and the sequence ends on tick 209 of the finale.
    if (state == &TWork_CEffectBasin::Darken) return;
    for (auto& r : ripples) r.state(r);
}

void TWork_CEffectBasin::RippleCountDown(SRipple& r) {
    if (--r.value < 1) {
        r.active = 1;
        r.state = RippleGrow;
    }
}

// Starting from 0, the value passes 190 on the 96th call and the ring leaves the drawing.
void TWork_CEffectBasin::RippleGrow(SRipple& r) {
    r.value += 2;
    if (r.value > 190) {
        r.active = 0;
        r.state = RippleIdle;
    }
}

HRESULT StartEffectBasin(CTaskInfo** slot, CTaskInfo* task) {
    if (!CreateSceneEffect<TWork_CEffectBasin>(slot)) return E_FAIL;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, BasinLoadStep, kEffectDrawPriority, BasinDraw);
    return S_OK;
}

bool IsEffectFullyShown(CTaskInfo* task) {
    auto* w = EffectWorkOf<TWork_CEffectBasin>(task);
    return w && w->lightFade >= 255;
}
