/*
 * Runs the enemy side of the battle as small state machines: a work holds a current sub-step and a
 * stored next one, and `RunEnemy` steps the sprite and then the current sub-step. The battle
 * reaches an enemy through its table row; requests merely raise flags, the idle sub-step picks
 * them up, and the outcome waits behind `reportFlag` until `PollEnemy` consumes it. A request that
 * arrives during a move therefore waits until the enemy is idle again. Rows 0 and 1 share the Jump
 * sub-steps and take their differences from an `SJumpAttack`; rows 2 and 3 have their own. The
 * draw routines only read the position, shake, pose and countdown that the sub-steps leave behind.
 */
#include "Game/Battle5829/Battle5829Enemy.h"

#include <cmath>
#include <cstdlib>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/Battle5829/Battle5829.h"
#include "Game/Battle5829/Battle5829Screen.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kEnemyMovePriority = 24;
// One less than `kBattleDrawPriority`, which keeps the enemy and the battle's own drawing in a
// fixed order.
constexpr DWORD kEnemyDrawPriority = 0x06002707;
constexpr DWORD kHalf = 0x80FFFFFF;

using Base = TWork_CBattle5829EnemyBase;

// -10 to 9 pixels.
LONG RandomOffset() { return std::rand() % 20 - 10; }
LONG Trunc(float v) { return static_cast<LONG>(v); }
// Relies on the enemy being registered directly under the battle task, as `CreateEnemy` does with
// its `parent`.
CTaskInfo* BattleOf(const Base& w) { return GetTaskParent(w.task); }

// The resting state of a defeated enemy. It has to be a real routine: `RunSubSteps` replaces a
// null sub-step with the stored next one, which could bring the enemy back to idle.
void Nothing(Base&) {}

// Shared by the four tables: the checked work of an enemy task.
template <class W>
W* EnemyWork(CTaskInfo* enemy) {
    // Null for a missing task or a work of another type, so the table functions below turn into
    // no-ops instead of touching a foreign object.
    return enemy ? dynamic_cast<W*>(enemy->GetWork()) : nullptr;
}

// ---- rows 0 and 1: rise, pause, the attack picture with the backdrop shaking, descend; the hit ----

using Jumper = TWork_CBattle5829JumpingEnemy;
// Unchecked cast: valid because the Jump sub-steps are installed only on works of rows 0 and 1.
Jumper& Jump(Base& b) { return static_cast<Jumper&>(b); }

// Undoes the rise: 10 ticks of +50 after 10 ticks of -50, so an enemy that left from y = 375 goes
// to -125 and lands at 375 again. The two counts and speeds must stay matched, or the enemy drifts
// with each attack.
void JumpDescend(Base& b) {
    Jumper& w = Jump(b);
    w.y += w.vy;
    if (--w.countdown != 0) return;
    // The request is cleared only on landing, together with the report, so one attack request
    // gives one report.
    w.attackFlag = 0;
    w.reportFlag = 1;
    w.attacking = 0;
    w.Set(w.jump->afterDescend);
}
// 59 ticks of shaking; on the 60th the normal drawing returns, the descent is prepared and the
// backdrop is put back in place.
void JumpAttackShake(Base& b) {
    if (--b.countdown != 0) {
        SetBattleBGShake(b.backdrop, RandomOffset(), RandomOffset());
        return;
    }
    Jumper& w = Jump(b);
    w.vx = 0;
    w.vy = 50;
    w.countdown = 10;
    SetTaskDrawProc(w.task, w.jump->normalDraw, nullptr);
    w.Set(JumpDescend);
    ResetBattleBGShake(w.backdrop);
}
void JumpPause(Base& b) {
    if (--b.countdown != 0) return;
    Jumper& w = Jump(b);
    PlayBattleSe(w.jump->attackSounds[0]);
    PlayBattleSe(w.jump->attackSounds[1]);
    w.countdown = 60;
    // From here the attack picture replaces the enemy, which is parked 500 pixels above its place;
    // `JumpAttackShake` switches the drawing back before the descent.
    SetTaskDrawProc(w.task, w.jump->attackDraw, nullptr);
    w.Set(JumpAttackShake);
}
void JumpRise(Base& b) {
    Jumper& w = Jump(b);
    w.y += w.vy;
    if (--w.countdown != 0) return;
    w.countdown = 30;
    w.Set(JumpPause);
}
void JumpStart(Base& b) {
    Jumper& w = Jump(b);
    w.vx = 0;
    w.vy = -50;
    w.countdown = 10;
    // Hides row 0's shadow in `DrawShadowedFrame` until the landing.
    w.attacking = 1;
    w.Set(JumpRise);
}
// Shakes for 19 ticks and settles on the 20th. The report is raised only then, so the battle
// learns of the hit after the shake has been seen, although `hitResult` was set at its start.
void JumpHit(Base& b) {
    if (--b.countdown != 0) {
        b.shakeX = RandomOffset();
        b.shakeY = RandomOffset();
        return;
    }
    Jumper& w = Jump(b);
    w.shakeX = w.shakeY = 0;
    w.reportFlag = 1;
    if (--w.hitPoints > 0) {
        // Row 1 needs `E2NewWait` here rather than its idle step: the shake has run the shared
        // `countdown` down to 0, and idling on would decrement it below zero instead of timing a
        // new wait.
        w.Set(w.jump->afterHit);
    } else {
        PlayBattleSe(w.jump->defeatSound);
        BattleOnEnemyDefeated(BattleOf(w));
        w.Set(Nothing);
    }
}
// Tests the target point against a box that travels with the enemy. Row 0 at (400, 375) has left
// 40, width 80, top 80, height 80, so x 360 to 439 and y 295 to 374 count as a hit. A miss is
// reported at once and leaves `countdown` alone, so the interrupted wait goes on.
void JumpHitTest(Base& b) {
    Jumper& w = Jump(b);
    const SJumpAttack& j = *w.jump;
    LONG tx = 0, ty = 0;
    GetBattleTarget(BattleOf(w), &tx, &ty);
    if (IsWithinDuration(tx, Trunc(w.x - j.boxLeft), j.boxWidth) &&
        IsWithinDuration(ty, Trunc(w.y - j.boxTop), j.boxHeight)) {
        PlayBattleSe(20);
        w.countdown = 20;
        w.hitResult = 1;
        w.Set(JumpHit);
    } else {
        w.Report(0);
        w.Back();
    }
}

// ---- row 0 ----

constexpr SSpriteFrame Body(std::int16_t x, std::int16_t y, std::int16_t pivotY = 110) {
    return {x, y, 120, 160, 60, pivotY, 0, 0, 1.0f, 1.0f};
}
constexpr SSpriteFrame kA = Body(0, 0), kB = Body(120, 0), kC = Body(240, 0), kD = Body(480, 0), kE = Body(480, 160);
// The height of the hop lies in the pivot, 130 up to 170 and back against 110 on the ground. `y`
// itself follows the ground line, which is where the shadow stays.
constexpr SSpriteFrame kLift[8] = {Body(360, 0, 130), Body(360, 0, 150), Body(360, 0, 162), Body(360, 0, 170),
                                   Body(240, 0, 170), Body(240, 0, 162), Body(240, 0, 150), Body(240, 0, 130)};
constexpr SSpriteFrame ka = Body(0, 320), kb = Body(120, 320), kc = Body(240, 320), kd = Body(0, 480),
                       ke = Body(120, 480);
constexpr SSpriteFrame kSmall = {480, 480, 70, 20, 35, 10, 0, 0, 1.0f, 1.0f};

constexpr SPRANM2_T kIdle[16] = {{&kA, 90, 255}, {&kD, 2, 255}, {&kE, 2, 255},  {&kB, 4, 255},
                                 {&kE, 2, 255},  {&kD, 2, 255}, {&kA, 10, 255}, {&kD, 3, 255},
                                 {&kE, 3, 255},  {&kB, 8, 255}, {&kE, 3, 255},  {&kD, 3, 255},
                                 {&kA, 60, 255}, {&kD, 2, 255}, {&kE, 4, 255},  {&kD, 2, 255}};
// Runs parallel to `kIdle`: the shadow is looked up by the sprite's entry number, so both tables
// must keep the same length and order.
constexpr const SSpriteFrame* kIdleShadows[16] = {&ka, &kd, &ke, &kb, &ke, &kd, &ka, &kd,
                                                  &ke, &kb, &ke, &kd, &ka, &kd, &ke, &kd};
// The durations add up to 16 before the lift frames, 32 across them and 16 after, the same 16, 32
// and 16 ticks that `E1MoveWait` and its follow-up steps count. Changing one side alone makes the
// enemy slide on the ground or hang in the air.
constexpr SPRANM2_T kHop[22] = {{&kD, 2, 255},       {&kE, 2, 255},       {&kB, 2, 255},       {&kE, 2, 255},
                                {&kD, 2, 255},       {&kA, 2, 255},       {&kC, 4, 255},       {&kLift[0], 4, 255},
                                {&kLift[1], 4, 255}, {&kLift[2], 4, 255}, {&kLift[3], 4, 255}, {&kLift[4], 4, 255},
                                {&kLift[5], 4, 255}, {&kLift[6], 4, 255}, {&kLift[7], 4, 255}, {&kC, 4, 255},
                                {&kA, 2, 255},       {&kD, 2, 255},       {&kE, 2, 255},       {&kB, 2, 255},
                                {&kE, 2, 255},       {&kD, 2, 255}};
// Parallel to `kHop`; the small shadow covers the eight lift frames and the frame after them.
constexpr const SSpriteFrame* kHopShadows[22] = {&kd,     &ke,     &kb,     &ke,     &kd,     &ka,     &kc,     &kSmall,
                                                 &kSmall, &kSmall, &kSmall, &kSmall, &kSmall, &kSmall, &kSmall, &kSmall,
                                                 &ka,     &kd,     &ke,     &kb,     &ke,     &kd};

using E1 = TWork_CBattle5829Enemy01;
E1& One(Base& b) { return static_cast<E1&>(b); }

void E1Idle(Base& b);
// Waits out the crouch, then picks a landing point with x 25 to 774 and y 300 to 487 and divides
// the way into 32 equal steps. With dx = 320 and dy = 0, `len` is 10 and the enemy moves 10 pixels
// a tick.
void E1MoveWait(Base& b) {
    E1& w = One(b);
    if (w.sprite.IsStopped()) w.sprite.PlayOnce();
    if (--w.countdown != 0) return;
    const double dx = std::rand() % 750 + 25 - Trunc(w.x), dy = std::rand() % 188 + 300 - Trunc(w.y);
    const double a = std::atan2(dy, dx), len = std::sqrt(dx * dx + dy * dy) / 32;
    w.vx = static_cast<float>(std::cos(a) * len);
    w.vy = static_cast<float>(std::sin(a) * len);
    w.countdown = 32;
    w.Set([](Base& b) {
        E1& m = One(b);
        if (m.sprite.IsStopped()) m.sprite.PlayOnce();
        m.x += m.vx;
        m.y += m.vy;
        if (--m.countdown != 0) return;
        m.countdown = 16;
        // The last 16 ticks stand still while the landing frames play; then the idle picture
        // starts and requests are looked at again.
        m.Set([](Base& s) {
            if (--s.countdown != 0) return;
            One(s).Play(kIdle, 16, kIdleShadows);
            s.Set(E1Idle);
        });
    });
}
StepResult DrawEnemy01(CTaskInfo* task);
StepResult DrawEnemy01Attack(CTaskInfo* task);
// Requests come before the animation check, so an attack or spell interrupts the idle picture at
// once. An attack goes ahead of a spell that arrived with it; the spell's flag stays set for the
// next idle.
void E1Idle(Base& b) {
    E1& w = One(b);
    if (w.attackFlag) {
        // The attack starts next tick and rises in the same tick.
        w.Set([](Base& s) {
            JumpStart(s);
            s.again = true;
        });
        return;
    }
    if (w.spellArrived) {
        w.spellArrived = 0;
        w.Set(JumpHitTest, E1Idle);
        return;
    }
    if (!w.sprite.IsStopped()) return;
    // While aimed at, the enemy repeats its idle picture and starts no new hop, so the player's
    // target stays put.
    if (w.aimedAt) {
        w.Play(kIdle, 16, kIdleShadows);
        return;
    }
    w.Play(kHop, 22, kHopShadows);
    // Five of seven values (2 to 6) travel; with 0 or 1 the hop plays on the spot and the idle
    // step waits for it to end.
    if (std::rand() % 7 > 1) {
        PlayBattleSe(22);
        w.countdown = 16;
        w.Set(E1MoveWait);
    }
}

// The shadow goes first so that the body covers it. Both take the same shake, which keeps them
// together during a hit.
void DrawShadowedFrame(IDirect3DDevice9* d, const E1& w) {
    const SSpriteFrame* body = w.sprite.CurrentFrame();
    if (!body) return;
    const float x = w.x + static_cast<float>(w.shakeX), y = w.y + static_cast<float>(w.shakeY);
    if (!w.attacking && w.shadows) {
        SetBattleStage(d, EBattleStage::Faded, kHalf);
        DrawBattleFrame(d, 1024, *w.shadows[w.sprite.GetEntry()], x, y);
    }
    SetBattleStage(d, EBattleStage::Plain);
    DrawBattleFrame(d, 1024, *body, x, y);
}

// ---- row 1 ----

constexpr SSpriteFrame Ghost(std::int16_t x, std::int16_t y) { return {x, y, 140, 220, 70, 200, 0, 0, 1.0f, 1.0f}; }
constexpr SSpriteFrame kGhostFrames[9] = {Ghost(605, 1),   Ghost(605, 223), Ghost(605, 445),
                                          Ghost(605, 667), Ghost(747, 1),   Ghost(747, 223),
                                          Ghost(747, 445), Ghost(747, 667), Ghost(463, 667)};
constexpr SPRANM_T kGhost[9] = {{0, 4, 200}, {1, 4, 180}, {2, 4, 160}, {3, 4, 180}, {4, 4, 228},
                                {5, 4, 188}, {6, 4, 168}, {7, 4, 128}, {8, 4, 158}};

using E2 = TWork_CBattle5829Enemy02;
E2& Two(Base& b) { return static_cast<E2&>(b); }

void E2Idle(Base& b);
// A fresh wait of 60 to 119 ticks. It also serves as the start step and as the return from an
// attack or a hit, where `countdown` no longer holds a wait.
void E2NewWait(Base& b) {
    b.countdown = std::rand() % 60 + 60;
    b.Set(E2Idle);
}
void E2Idle(Base& b) {
    E2& w = Two(b);
    if (w.attackFlag) {
        w.Set(JumpStart);
        // `JumpStart` runs in this same tick and the rise begins in the next, the same delay as in
        // row 0.
        w.again = true;
        return;
    }
    if (w.spellArrived) {
        w.spellArrived = 0;
        w.Set(JumpHitTest, E2Idle);
        w.again = true;
        return;
    }
    // Being aimed at freezes the wait: the countdown resumes from the same value afterwards.
    if (w.aimedAt != 0) return;
    if (--w.countdown != 0) return;
    double dx = 0, dy = 0;
    LONG d = 0;
    // Draws again until the destination is at most 188 pixels away. Since the height range spans
    // only 187 pixels, a point inside the area always has destinations near enough.
    do {
        dx = std::rand() % 750 + 25 - Trunc(w.x);
        dy = std::rand() % 188 + 300 - Trunc(w.y);
        d = static_cast<LONG>(std::sqrt(dx * dx + dy * dy));
    } while (d > 188);
    // Speed is 2 pixels a tick, hence half the distance in ticks: dx = 60 and dy = 80 give d =
    // 100, 50 ticks and a velocity of (1.2, 1.6).
    w.countdown = d / 2;
    const double a = std::atan2(dy, dx);
    w.vx = static_cast<float>(2 * std::cos(a));
    w.vy = static_cast<float>(2 * std::sin(a));
    w.Set(
        [](Base& s) {
            E2& m = Two(s);
            m.x += m.vx;
            m.y += m.vy;
            // A destination at the current point moves nothing and ends at once.
            if (m.countdown <= 0 || --m.countdown == 0) {
                m.countdown = std::rand() % 60 + 240;
                m.Back();
            }
        },
        E2Idle);
}

// ---- row 2 ----

using E3 = TWork_CBattle5829Enemy03;
E3& Three(Base& b) { return static_cast<E3&>(b); }

void E3Idle(Base& b);
// Enemy and backdrop get the same offset, so the whole scene shakes as one.
void E3Attack(Base& b) {
    if (--b.countdown > 0) {
        b.shakeX = RandomOffset();
        b.shakeY = RandomOffset();
        SetBattleBGShake(b.backdrop, b.shakeX, b.shakeY);
        return;
    }
    b.shakeX = b.shakeY = 0;
    b.attackFlag = 0;
    b.reportFlag = 1;
    b.Back();
    ResetBattleBGShake(b.backdrop);
}
void E3Hit(Base& b) {
    E3& w = Three(b);
    if (--w.countdown > 0) {
        w.shakeX = RandomOffset();
        w.shakeY = RandomOffset();
        return;
    }
    w.shakeX = w.shakeY = 0;
    w.reportFlag = 1;
    if (--w.hitPoints > 0) {
        w.Set(E3Idle);
    } else {
        PlayBattleSe(26);
        BattleOnEnemyDefeated(BattleOf(w));
        w.Set(Nothing);
    }
    // Runs for a defeat as well. The hurt pose 3 gives way to the one after the pose that was hit:
    // 0 leads to 1, and 1 leads to 2.
    w.pose = std::min<LONG>(2, w.savedPose + 1);
}
struct SPoseBox {
    LONG x, y, w, h;
};
// Indexed by pose: pose 0 is hit at x 270 to 349 and y 160 to 299, pose 1 at x 90 to 249 and y 320
// to 514.
constexpr SPoseBox kPoseBoxes[2] = {{270, 160, 80, 140}, {90, 320, 160, 195}};
void E3HitTest(Base& b) {
    E3& w = Three(b);
    LONG tx = 0, ty = 0;
    GetBattleTarget(BattleOf(w), &tx, &ty);
    // Poses without a box must not index the table; they fall through to the miss.
    if (w.pose == 0 || w.pose == 1) {
        const SPoseBox& box = kPoseBoxes[w.pose];
        if (IsWithinDuration(tx, box.x, box.w) && IsWithinDuration(ty, box.y, box.h)) {
            PlayBattleSe(20);
            w.countdown = 20;
            w.savedPose = w.pose;
            w.pose = 3;
            w.hitResult = 1;
            w.Set(E3Hit);
            return;
        }
    }
    w.Report(0);
    w.Back();
}
void E3Idle(Base& b) {
    if (b.attackFlag) {
        PlayBattleSe(15);
        PlayBattleSe(16);
        b.countdown = 60;
        b.Set(E3Attack, E3Idle);
    } else if (b.spellArrived) {
        b.spellArrived = 0;
        b.Set(E3HitTest, E3Idle);
    }
}

// ---- row 3 ----

using E4 = TWork_CBattle5829Enemy04;
E4& Four(Base& b) { return static_cast<E4&>(b); }
struct STargetRect {
    RECT source;
    LONG x, y;
};
// Serves both drawing and hit test: the source size is also the size of the hit box at (x, y). The
// three x ranges, 284 to 370, 408 to 549 and 629 to 708, do not overlap, so a point can match one
// target at most.
constexpr STargetRect kTargets[3] = {{{145, 1, 145 + 87, 1 + 218}, 284, 201},
                                     {{1, 1, 1 + 142, 1 + 431}, 408, 130},
                                     {{234, 1, 234 + 80, 1 + 280}, 629, 170}};

void E4Idle(Base& b);
void E4Attack(Base& b) {
    if (--b.countdown != 0) {
        SetBattleBGShake(b.backdrop, RandomOffset(), RandomOffset());
        return;
    }
    b.attackFlag = 0;
    b.reportFlag = 1;
    b.Back();
    ResetBattleBGShake(b.backdrop);
}
void E4TargetHit(Base& b) {
    E4& w = Four(b);
    if (--w.countdown != 0) {
        w.shakeX = RandomOffset();
        w.shakeY = RandomOffset();
        return;
    }
    // Marked only after the fade, because `DrawEnemy04` skips destroyed targets and would
    // otherwise drop the picture at once.
    w.destroyed[w.hitTarget] = true;
    w.hitTarget = -1;
    w.shakeX = w.shakeY = 0;
    w.reportFlag = 1;
    // This enemy is beaten by its third destroyed target, not by hit points.
    if (++w.destroyedCount < 3) {
        w.Set(E4Idle);
    } else {
        BattleOnEnemyDefeated(BattleOf(w));
        w.Set(Nothing);
    }
}
void E4HitTest(Base& b) {
    E4& w = Four(b);
    LONG tx = 0, ty = 0;
    GetBattleTarget(BattleOf(w), &tx, &ty);
    for (LONG i = 0; i < 3; ++i) {
        const STargetRect& t = kTargets[i];
        if (w.destroyed[i]) continue;
        if (!IsWithinDuration(tx, t.x, t.source.right - t.source.left) ||
            !IsWithinDuration(ty, t.y, t.source.bottom - t.source.top))
            continue;
        PlayBattleSe(20);
        w.hitTarget = i;
        // Must stay 32: the drawing derives the fading alpha from it with a shift by 5.
        w.countdown = 32;
        w.hitResult = 1;
        w.Set(E4TargetHit);
        return;
    }
    w.Report(0);
    w.Back();
}
void E4Idle(Base& b) {
    if (b.attackFlag) {
        PlayBattleSe(15);
        b.countdown = 60;
        b.Set(E4Attack, E4Idle);
    }
    if (b.spellArrived) {
        b.spellArrived = 0;
        b.Set(E4HitTest, E4Idle);
    }
}

// ---- drawing ----

// Every enemy draws with its main image on stage 0.
template <class W, class F>
StepResult DrawEnemy(CTaskInfo* task, F body) {
    return DrawBattleTask<W>(task, [&](IDirect3DDevice9* d, const W& w) {
        if (w.images[0]) d->SetTexture(0, w.images[0]->GetD3DObject());
        body(d, w);
    });
}

StepResult DrawEnemy01(CTaskInfo* task) {
    return DrawEnemy<E1>(task, [](IDirect3DDevice9* d, const E1& w) { DrawShadowedFrame(d, w); });
}
StepResult DrawEnemy01Attack(CTaskInfo* task) {
    return DrawEnemy<E1>(task, [](IDirect3DDevice9* d, const E1& w) {
        if (!w.images[1]) return;
        d->SetTexture(0, w.images[1]->GetD3DObject());
        SetBattleStage(d, EBattleStage::Plain);
        DrawBattleQuad(d, static_cast<int>(w.images[1]->GetWidth()), RECT{0, 0, 800, 600}, 0, 0);
    });
}
StepResult DrawEnemy02(CTaskInfo* task) {
    return DrawEnemy<E2>(task, [](IDirect3DDevice9* d, const E2& w) {
        const SSpriteFrame* f = w.sprite.CurrentFrame();
        if (!f) return;
        // A destination factor of one keeps the full background and adds the picture on top of it.
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        // The entry's alpha goes into the top byte over white: 200 becomes 0xC8FFFFFF.
        SetBattleStage(d, EBattleStage::Faded, static_cast<DWORD>(kGhost[w.sprite.GetEntry()].alpha & 0xFF) << 24 | 0xFFFFFF);
        DrawBattleFrame(d, 1024, *f, w.x + static_cast<float>(w.shakeX), w.y + static_cast<float>(w.shakeY));
    });
}
StepResult DrawEnemy02Attack(CTaskInfo* task) {
    return DrawEnemy<E2>(task, [](IDirect3DDevice9* d, const E2&) {
        SetBattleStage(d, EBattleStage::Faded, kHalf);
        DrawBattleQuad(d, 1024, RECT{1, 1, 1 + 602, 1 + 630}, 100, 0);
    });
}
StepResult DrawEnemy03(CTaskInfo* task) {
    return DrawEnemy<E3>(task, [](IDirect3DDevice9* d, const E3& w) {
        const float sx = static_cast<float>(w.shakeX), sy = static_cast<float>(w.shakeY);
        auto shadow = [&](const RECT& r, float x, float y) {
            SetBattleStage(d, EBattleStage::Faded, kHalf);
            DrawBattleQuad(d, 1024, r, x + sx, y + sy);
        };
        auto body = [&](const RECT& r, float x, float y) {
            SetBattleStage(d, EBattleStage::Plain);
            DrawBattleQuad(d, 1024, r, x + sx, y + sy);
        };
        switch (w.pose) {
            case 1:
                SetBattleStage(d, EBattleStage::Plain);
                // Two pieces form this pose; the second starts at x = 378, exactly where the first
                // ends (30 + 348).
                DrawBattleQuad(d, 1024, RECT{643, 1, 643 + 348, 1 + 440}, 30, 160);
                DrawBattleQuad(d, 1024, RECT{643, 518, 643 + 232, 518 + 365}, 378, 235);
                break;
            case 3:
                shadow(RECT{1, 919, 601, 1018}, 113, 499);
                body(RECT{1, 615, 641, 917}, 80, 300);
                break;
            default:
                shadow(RECT{1, 503, 611, 613}, 86, 493);
                body(RECT{1, 1, 621, 501}, 80, 80);
                if (w.pose == 2) body(RECT{877, 443, 877 + 86, 443 + 236}, 273, 170);
                break;
        }
    });
}
StepResult DrawEnemy04(CTaskInfo* task) {
    return DrawEnemy<E4>(task, [](IDirect3DDevice9* d, const E4& w) {
        for (LONG i = 0; i < 3; ++i) {
            if (w.destroyed[i]) continue;
            const STargetRect& t = kTargets[i];
            float x = static_cast<float>(t.x), y = static_cast<float>(t.y);
            if (i == w.hitTarget) {
                x += static_cast<float>(w.shakeX);
                y += static_cast<float>(w.shakeY);
                // Fades with the countdown: 32 gives 255, 16 gives 127 and 1 gives 7.
                SetBattleStage(d, EBattleStage::Faded, static_cast<DWORD>((w.countdown * 255) >> 5 & 0xFF) << 24 | 0xFFFFFF);
            } else {
                SetBattleStage(d, EBattleStage::Plain);
            }
            DrawBattleQuad(d, 512, t.source, x, y);
        }
    });
}

constexpr SJumpAttack kRow0Jump = {{23, 15}, DrawEnemy01, DrawEnemy01Attack, E1Idle, E1Idle, 24, 40, 80, 80, 80};
constexpr SJumpAttack kRow1Jump = {{15, 21}, DrawEnemy02, DrawEnemy02Attack, E2NewWait, E2NewWait, 25, 48, 120, 160, 160};

// ---- the table's functions ----

template <class W>
HRESULT CreateEnemy(CTaskInfo** slot, CTaskInfo* parent, LONG hitPoints, CVTexture* const* images,
                    CTaskInfo* backdrop, Base::SubStep first, TaskProc draw) {
    // On failure nothing has been set or registered yet, so E_FAIL leaves no half-built enemy
    // behind.
    auto* w = CreateSceneEffect<W>(slot);
    if (!w) return E_FAIL;
    w->task = *slot;
    w->hitPoints = hitPoints;
    w->Set(first);
    // Reads three entries, so a non-null `images` must have room for three, with null in the
    // unused places.
    for (int i = 0; i < 3; ++i) w->images[i] = images ? images[i] : nullptr;
    w->backdrop = backdrop;
    // The task's own step is empty: the enemy advances only when the battle calls `RunEnemy`,
    // which ties it to the battle's ticks.
    RegisterSceneEffect(*slot, parent, kEnemyMovePriority, EmptyTaskStep, kEnemyDrawPriority, draw, true);
    return S_OK;
}

// The sprite goes first, so the sub-steps see whether the animation has stopped in this same tick.
// `out` is filled even without an enemy.
void RunEnemy(StepResult* out, CTaskInfo* enemy) {
    if (out) *out = kStepDone;
    if (auto* w = EnemyWork<Base>(enemy)) {
        w->StepSprite();
        w->RunSubSteps();
    }
}
void NotifyEnemy(CTaskInfo* enemy) {
    if (auto* w = EnemyWork<Base>(enemy)) w->notifyFlag = 1;
}
void AimEnemy(CTaskInfo* enemy, LONG value) {
    if (auto* w = EnemyWork<Base>(enemy)) w->aimedAt = value;
}
void IgnoreAim(CTaskInfo*, LONG) {}
void SpellAtEnemy(CTaskInfo* enemy) {
    if (auto* w = EnemyWork<Base>(enemy)) w->spellArrived = 1;
}
void AttackByEnemy(CTaskInfo* enemy) {
    if (auto* w = EnemyWork<Base>(enemy)) w->attackFlag = 1;
}
// Clearing the flag makes a report readable once. With no report pending, `*hit` is left
// untouched.
LONG PollEnemy(CTaskInfo* enemy, LONG* hit) {
    auto* w = EnemyWork<Base>(enemy);
    if (!w || !w->reportFlag) return 0;
    w->reportFlag = 0;
    if (hit) *hit = w->hitResult;
    return 1;
}

// Shows the task and runs the first real sub-step in the same tick, so the enemy does not appear
// one tick before it starts to act.
void ShowFirst(Base& b, Base::SubStep next) {
    ShowTask(b.task);
    b.Set(next);
    b.again = true;
}

constexpr const char* kRow0Images[2] = {"m_enemy011b.png", "m_enemy012b.png"};

// Rows are found by position, so their order must match the type numbers. Row 3 has no `notify`,
// which callers have to check; rows 2 and 3 stand still and ignore aiming.
constexpr BattleEnemyType kEnemyTypes[kBattleEnemyTypes] = {
    {0, 1, 2, kRow0Images, 1.0f, CreateBattleEnemy01, RunEnemy, NotifyEnemy, AimEnemy, SpellAtEnemy, AttackByEnemy,
     PollEnemy},
    {1, 1, 0, nullptr, 1.0f, CreateBattleEnemy02, RunEnemy, NotifyEnemy, AimEnemy, SpellAtEnemy, AttackByEnemy,
     PollEnemy},
    {2, 1, 0, nullptr, 1.25f, CreateBattleEnemy03, RunEnemy, NotifyEnemy, IgnoreAim, SpellAtEnemy, AttackByEnemy,
     PollEnemy},
    {3, 1, 0, nullptr, 1.0f, CreateBattleEnemy04, RunEnemy, nullptr, IgnoreAim, SpellAtEnemy, AttackByEnemy,
     PollEnemy},
};

}  // namespace

const BattleEnemyType* GetBattleEnemyType(LONG type) {
    return type >= 0 && type < kBattleEnemyTypes ? &kEnemyTypes[type] : nullptr;
}

// A sub-step that sets `again` hands over to its successor within the tick; clearing the flag
// before each call makes that a one-time request.
void TWork_CBattle5829EnemyBase::RunSubSteps() {
    // Each "run again at once" is one more pass; a table of at most a few links ends it.
    for (int pass = 0; pass < 8; ++pass) {
        again = false;
        if (!subStep) subStep = nextSubStep;
        if (!subStep) return;
        subStep(*this);
        if (!again) return;
    }
}

void TWork_CBattle5829Enemy01::Play(const SPRANM2_T* table, LONG count, const SSpriteFrame* const* s) {
    sprite.SetFrameTable(table, count, nullptr);
    sprite.PlayOnce();
    shadows = s;
}

// The Jump sub-steps read `jump` without a null check, so it has to be set before the first of
// them runs.
TWork_CBattle5829Enemy01::TWork_CBattle5829Enemy01() { jump = &kRow0Jump; }

TWork_CBattle5829Enemy02::TWork_CBattle5829Enemy02() : sprite(kGhost, 9, kGhostFrames) { jump = &kRow1Jump; }

HRESULT CreateBattleEnemy01(CTaskInfo** slot, CTaskInfo* parent, LONG hitPoints, CVTexture* const* images,
                            CTaskInfo* backdrop) {
    return CreateEnemy<E1>(slot, parent, hitPoints, images, backdrop, [](Base& b) { ShowFirst(b, E1Idle); },
                           DrawEnemy01);
}
HRESULT CreateBattleEnemy02(CTaskInfo** slot, CTaskInfo* parent, LONG hitPoints, CVTexture* const* images,
                            CTaskInfo* backdrop) {
    return CreateEnemy<E2>(slot, parent, hitPoints, images, backdrop, [](Base& b) { ShowFirst(b, E2NewWait); },
                           DrawEnemy02);
}
HRESULT CreateBattleEnemy03(CTaskInfo** slot, CTaskInfo* parent, LONG hitPoints, CVTexture* const* images,
                            CTaskInfo* backdrop) {
    return CreateEnemy<E3>(slot, parent, hitPoints, images, backdrop, [](Base& b) { ShowFirst(b, E3Idle); },
                           DrawEnemy03);
}
HRESULT CreateBattleEnemy04(CTaskInfo** slot, CTaskInfo* parent, LONG /*hitPoints*/, CVTexture* const* images,
                            CTaskInfo* backdrop) {
    // Hit points are passed as 0 because `E4TargetHit` counts destroyed targets instead.
    return CreateEnemy<E4>(slot, parent, 0, images, backdrop, [](Base& b) { ShowFirst(b, E4Idle); }, DrawEnemy04);
}
