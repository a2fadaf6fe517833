/*
 * Animates and draws two effects made of untextured, alpha-blended triangle fans: sparks that
 * climb the screen and lamp glows that change size at random. Each starter creates the work and
 * registers it with an idle step, so nothing moves until the matching begin function installs
 * EffectBeginStep. From then on Update advances the fade and the particles, and the draw steps
 * read the result. The fade alpha reaches the device as the texture factor, which scales the alpha
 * of every vertex.
 */
#include "Common/EffectControl/SceneEffect/SparkLamp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace {

float g_RimCos[7];
float g_RimSin[7];

// Corners of a hexagon, 60 degrees apart. Must run before the first spark is drawn, which is why
// StartEffectSpark calls it first.
void FillSparkRimTables() {
    for (int k = 0; k <= 6; ++k) {
        g_RimCos[k] = static_cast<float>(std::cos(k * std::numbers::pi / 3));
        g_RimSin[k] = static_cast<float>(std::sin(k * std::numbers::pi / 3));
    }
}

constexpr SLampRow kLampsA[15] = {
    {296.8117f, 31, 32.5676f, 10.064f}, {461.3542f, 29, 12.51f, 25.04f},   {489.021f, 31, 12.51f, 25.04f},
    {472.6713f, 78, 28.8029f, 7.536f},  {590.9684f, 72, 11.331f, 25.04f},  {612.3815f, 74, 11.331f, 25.04f},
    {596.0062f, 110, 21.2789f, 6.275f}, {686.7421f, 102, 10.064f, 22.5324f}, {704.3972f, 103, 7.536f, 22.5324f},
    {691.786f, 137, 20.0256f, 7.536f},  {757, 125, 7.536f, 20.0256f},      {773, 127, 7.536f, 20.0256f},
    {762, 153, 18.7725f, 6.275f},       {0, 0, 0, 0},                      {0, 0, 0, 0}};
constexpr SLampRow kLampsB[8] = {{191, 69, 20, 30},          {217, 76, 12.51f, 31.3125f}, {196, 116, 21.2789f, 6.275f},
                                 {294, 139, 7.536f, 17.5196f}, {306, 141, 5.016f, 17.5196f}, {296, 161, 8.799f, 3.759f},
                                 {354, 181, 6.275f, 11.331f},  {450, 181, 7.536f, 11.331f}};

constexpr double kDegree = std::numbers::pi / 180;

StepResult SparkDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectSpark>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    // A frame whose states cannot be set is skipped and still counts as done.
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    SetColorBlendStates(d, true, static_cast<DWORD>(w->fade.alpha) << 24 | 0xFFFFFF);
    for (const auto& s : w->sparks) {
        // Rolled anew on every draw, not on every tick, so sparks flicker even between updates.
        const DWORD c = static_cast<DWORD>(TWork_CEffectSpark::CentreLevel(s.y));
        SColorVertex fan[8];
        // The level serves as alpha and green, and half of it as blue: 200 gives 0xC8FFC864. It
        // must stay within 0..255 or it would spill into the neighbouring channels.
        fan[0] = ColorVertex(s.x, s.y, c << 24 | 0xFF0000 | c << 8 | c / 2);
        // Size 0 gives a radius of 10 and size 1 a radius of 5. The rim has alpha 0, so the glow
        // fades outwards.
        const float r = 10 / (s.size + 1);
        for (int k = 0; k < 6; ++k) fan[k + 1] = ColorVertex(s.x + r * g_RimCos[k], s.y + r * g_RimSin[k], 0xFF0000);
        // Repeats the first corner to close the sixth triangle.
        fan[7] = fan[1];
        d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 6, fan, sizeof(SColorVertex));
    }
    return kStepDone;
}

StepResult LampDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectLamp>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    SetColorBlendStates(d, true, static_cast<DWORD>(w->fade.alpha) << 24 | 0xFFFFFF);
    for (DWORD i = w->lampCount; i-- > 0;) {
        const SLampRow& l = w->lamps[i];
        const float f = w->flicker[i];
        // The same 0..3 pixels are added both ways, so a half width of 32.5676 swells to at most
        // 35.5676.
        const float hw = l.halfWidth + f, hh = l.halfHeight + f;
        // A diamond of four triangles around a half-transparent centre; the last point repeats the
        // first to close it.
        const SColorVertex fan[6] = {ColorVertex(l.x, l.y, 0x80FFFF00),     ColorVertex(l.x, l.y - hh, 0xFFFF00),
                                     ColorVertex(l.x + hw, l.y, 0xFFFF00),  ColorVertex(l.x, l.y + hh, 0xFFFF00),
                                     ColorVertex(l.x - hw, l.y, 0xFFFF00),  ColorVertex(l.x, l.y - hh, 0xFFFF00)};
        d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 4, fan, sizeof(SColorVertex));
    }
    return kStepDone;
}

}  // namespace

TWork_CEffectSpark::TWork_CEffectSpark() {
    // Only the state is set to something useful here; the first Update places the sparks through
    // Spawn.
    for (auto& s : sparks) s = {Spawn, 0, 0, 0, 0, 0};
}

int TWork_CEffectSpark::CentreLevel(float y) {
    // At y = 600 the sum is at least 440, so the level is 255. At y = 160 it is anywhere in
    // 0..159, and from y = 1 upwards on the screen it is 0.
    const float c = (y - 160) + static_cast<float>(std::rand() % 160);
    return static_cast<int>(std::clamp(c, 0.0f, 255.0f));
}

void TWork_CEffectSpark::Move(SSpark& s) {
    // Sideways jitter of -2..2 pixels per tick on top of the steady drift.
    s.x += static_cast<float>(std::rand() % 5 - 2) + s.vx;
    s.y += s.vy;
}

void TWork_CEffectSpark::Spawn(SSpark& s) {
    s.x = static_cast<float>(std::rand() % 800 - 40);
    // Starting heights spread over 600..1199, below the picture, so the sparks do not all enter at
    // once.
    s.y = static_cast<float>(std::rand() % 600 + 600);
    s.size = static_cast<float>(std::rand() % 200) / 100;
    // Angles of -75 to -60 degrees; y grows downwards, so sparks climb and lean to the right.
    const double a = (std::rand() % 16 - 75) * kDegree;
    // The formula of the drawn radius, so larger sparks also move faster.
    const float speed = 10 / (s.size + 1);
    s.vx = speed * static_cast<float>(std::cos(a));
    s.vy = speed * static_cast<float>(std::sin(a));
    Move(s);
    s.state = Fly;
}

void TWork_CEffectSpark::Fly(SSpark& s) {
    Move(s);
    // The new state takes effect on the next Update.
    if (s.y < -10) s.state = Respawn;
}

// Keeps size and velocity from Spawn and picks only a new place just below the picture.
void TWork_CEffectSpark::Respawn(SSpark& s) {
    s.x = static_cast<float>(std::rand() % 880 - 80);
    s.y = static_cast<float>(std::rand() % 10 + 600);
    Move(s);
    s.state = Fly;
}

void TWork_CEffectSpark::Update() {
    FadeTick();
    for (auto& s : sparks) s.state(s);
}

void TWork_CEffectLamp::SelectLampSet(DWORD set) {
    // Points at constant tables that the work does not own. The count must match the table and
    // must not exceed the 15 flicker entries.
    lamps = set == 1 ? kLampsA : kLampsB;
    lampCount = set == 1 ? 15 : 8;
    std::fill(std::begin(flicker), std::end(flicker), 0);
}

void TWork_CEffectLamp::Update() {
    FadeTick();
    for (DWORD i = lampCount; i-- > 0;) flicker[i] = static_cast<BYTE>(std::rand() % 4);
}

HRESULT StartEffectSpark(CTaskInfo** slot, CTaskInfo* task) {
    FillSparkRimTables();
    if (!CreateSceneEffect<TWork_CEffectSpark>(slot)) return E_FAIL;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, EffectIdleStep, kEffectDrawPriority, SparkDraw);
    return S_OK;
}

HRESULT StartEffectLamp(CTaskInfo** slot, CTaskInfo* task, const char* name) {
    auto* w = CreateSceneEffect<TWork_CEffectLamp>(slot);
    if (!w) return E_FAIL;
    if (name && *name) (*slot)->SetName(name);
    // A default set, so that lamps is not null whichever way the effect was started.
    w->SelectLampSet(2);
    RegisterSceneEffect(*slot, task, kEffectMovePriority, EffectIdleStep, kEffectBgDrawPriority, LampDraw);
    return S_OK;
}

namespace {
HRESULT StartLampSet(CTaskInfo** slot, CTaskInfo* task, DWORD set) {
    const HRESULT hr = StartEffectLamp(slot, task, "");
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    // The cast holds because StartEffectLamp has just attached a work of this class.
    dynamic_cast<TWork_CEffectLamp*>((*slot)->GetWork())->SelectLampSet(set);
    return S_OK;
}
}  // namespace

HRESULT StartEffectLamps1(CTaskInfo** slot, CTaskInfo* task) { return StartLampSet(slot, task, 1); }
HRESULT StartEffectLamps2(CTaskInfo** slot, CTaskInfo* task) { return StartLampSet(slot, task, 2); }

// Replaces the idle step only if the handle holds sparks; otherwise the mismatch is logged and
// nothing changes.
void BeginSparkEffect(CTaskInfo* task) {
    if (EffectWorkOf<TWork_CEffectSpark>(task)) SetTaskProc(task, EffectBeginStep, nullptr);
}

void BeginLampEffect(CTaskInfo* task) {
    if (EffectWorkOf<TWork_CEffectLamp>(task)) SetTaskProc(task, EffectBeginStep, nullptr);
}
