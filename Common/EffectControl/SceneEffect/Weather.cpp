/*
 * Simulates falling snow and rain as particles that each carry a function pointer as their state,
 * and draws them as fans and lines. Update advances the fade, then calls the state of each active
 * particle, which moves or places it and picks the next state. The starters register the tasks
 * with an idle step, and the begin functions set them going: snow gets one Update before it is
 * shown, rain does not.
 */
#include "Common/EffectControl/SceneEffect/Weather.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"

namespace {

float g_SnowCos[21];
float g_SnowSin[21];

void FillSnowTables() {
    // 21 entries 18 degrees apart; the last repeats the first direction, which closes the circle.
    for (int i = 0; i <= 20; ++i) {
        g_SnowCos[i] = static_cast<float>(std::cos(i * std::numbers::pi / 10));
        g_SnowSin[i] = static_cast<float>(std::sin(i * std::numbers::pi / 10));
    }
}

constexpr double kDegree = std::numbers::pi / 180;

StepResult SnowDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectSnow>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    SetColorBlendStates(d, true, static_cast<DWORD>(w->fade.alpha) << 24 | 0xFFFFFF);
    for (const auto& f : w->flakes) {
        // Size 0 gives a radius of 12 and size 1 a radius of 6. The same formula in Fall decides
        // when a flake has left the picture.
        const float r = 12 / (f.size + 1);
        SColorVertex fan[23];
        fan[0] = ColorVertex(f.x, f.y, 0xFFFFFFFF);
        int n = 1;
        // Takes every second table entry and writes both ends of each edge, so the outline has 10
        // sides and every other triangle has no area. Eleven passes write 22 points, which with
        // the centre fill the 23 places.
        for (int k = 0; k <= 20; k += 2) {
            fan[n++] = ColorVertex(f.x + g_SnowCos[k] * r, f.y + g_SnowSin[k] * r, 0xFFFFFF);
            // The clamp keeps the last pass, k = 20, inside the table.
            fan[n++] = ColorVertex(f.x + g_SnowCos[k + 2 > 20 ? 20 : k + 2] * r,
                                   f.y + g_SnowSin[k + 2 > 20 ? 20 : k + 2] * r, 0xFFFFFF);
        }
        d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 20, fan, sizeof(SColorVertex));
    }
    return kStepDone;
}

StepResult RainDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectRain>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    SetColorBlendStates(d, true, static_cast<DWORD>(w->fade.alpha) << 24 | 0xFFFFFF);
    // Two vertices for each of up to 40 drops; the limit in Update must not exceed half this size.
    SColorVertex lines[80];
    for (DWORD i = 0; i < w->count; ++i) {
        const auto& r = w->drops[i];
        const double a = r.angle * kDegree;
        const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
        lines[2 * i] = ColorVertex(x, y, 0x60CFCFCF);
        // The tail lies 200 pixels back along the path and has alpha 0, so the streak fades out
        // behind the drop.
        lines[2 * i + 1] = ColorVertex(static_cast<float>(x - std::cos(a) * 200), static_cast<float>(y - std::sin(a) * 200),
                                       0x00FFFFFF);
    }
    // The count can still be 0, because rain is shown before its first Update.
    if (w->count) d->DrawPrimitiveUP(D3DPT_LINELIST, w->count, lines, sizeof(SColorVertex));
    return kStepDone;
}

}  // namespace

TWork_CEffectSnow::TWork_CEffectSnow() {
    for (auto& f : flakes) f = {FirstSpawn, 0, 0, 0, 0, 0};
}

void TWork_CEffectSnow::FirstSpawn(SFlake& f) {
    // The range reaches 400 pixels left of the picture because flakes drift to the right.
    f.x = static_cast<float>(std::rand() % 1200 - 400);
    f.y = static_cast<float>(-(std::rand() % 600));
    f.size = static_cast<float>(std::rand() % 200) / 100;
    // Adds 1 to 3 pixels per tick both ways, more for larger flakes. It outweighs the negative
    // cosine of 100..115 degrees: size 0 at 100 degrees moves about 2.83 right and 3.98 down.
    const float c = 3 / (f.size + 1);
    const double a = (std::rand() % 16 + 100) * kDegree;
    f.dx = static_cast<float>(std::cos(a)) + c;
    f.dy = static_cast<float>(std::sin(a)) + c;
    f.state = Fall;
}

void TWork_CEffectSnow::Fall(SFlake& f) {
    f.x += f.dx;
    f.y += f.dy;
    // Waits until the upper edge has passed 600; a flake of size 0 goes on to y = 612.
    if (f.y - 12 / (f.size + 1) > 600) f.state = Respawn;
}

void TWork_CEffectSnow::Respawn(SFlake& f) {
    f.x = static_cast<float>(std::rand() % 1200 - 400);
    // The remainder takes the sign of the negated value, so y is -2, -1 or 0. Size and speed are
    // kept.
    f.y = static_cast<float>((-std::rand()) % 3);
    f.state = Fall;
}

void TWork_CEffectSnow::Update() {
    FadeTick();
    for (auto& f : flakes) f.state(f);
}

TWork_CEffectRain::TWork_CEffectRain() {
    for (auto& d : drops) d = {Spawn, 0, 0, 0};
}

void TWork_CEffectRain::Spawn(SDrop& d) {
    d.x = std::rand() % 800;
    d.y = -(std::rand() % 70);
    // 95 to 98 degrees, nearly straight down with a slight lean to the left.
    d.angle = std::rand() % 4 + 95;
    d.state = Fall;
}

void TWork_CEffectRain::Fall(SDrop& d) {
    const double a = d.angle * kDegree;
    // Steps are cut to whole pixels: 95 degrees moves a drop by -6 and 69.
    d.x += static_cast<LONG>(std::cos(a) * 70);
    d.y += static_cast<LONG>(std::sin(a) * 70);
    // Tests the tail, not the head, so a streak leaves the picture completely before its drop is
    // placed again.
    if (static_cast<LONG>(d.y - std::sin(a) * 200) > 600) d.state = Spawn;
}

void TWork_CEffectRain::Update() {
    FadeTick();
    // One more drop joins per tick, so the rain thickens to 40 drops over about 680 ms at 17 ms a
    // tick.
    if (count < 40) ++count;
    for (DWORD i = 0; i < count; ++i) drops[i].state(drops[i]);
}

HRESULT StartEffectSnow(CTaskInfo** slot, CTaskInfo* task) {
    FillSnowTables();
    if (!CreateSceneEffect<TWork_CEffectSnow>(slot)) return E_FAIL;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, EffectIdleStep, kEffectDrawPriority, SnowDraw);
    return S_OK;
}

HRESULT StartEffectRain(CTaskInfo** slot, CTaskInfo* task) {
    if (!CreateSceneEffect<TWork_CEffectRain>(slot)) return E_FAIL;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, EffectIdleStep, kEffectDrawPriority, RainDraw);
    return S_OK;
}

void BeginSnowEffect(CTaskInfo* task) {
    // The Update in EffectBeginStep runs FirstSpawn, so flakes have their places before the first
    // draw.
    if (EffectWorkOf<TWork_CEffectSnow>(task)) SetTaskProc(task, EffectBeginStep, nullptr);
}

namespace {
// Rain begins without an Update: restart, show, tick.
StepResult RainBeginStep(CTaskInfo* task) { return EffectStartStep(task); }
}  // namespace

void BeginRainEffect(CTaskInfo* task) {
    if (EffectWorkOf<TWork_CEffectRain>(task)) SetTaskProc(task, RainBeginStep, nullptr);
}
