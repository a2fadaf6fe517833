/*
 * Runs a battle in which the player aims, draws a pentagram with six marks and sends five spells
 * at the enemy before the time gauge empties. The task procedures load the pictures, build the
 * enemy, backdrop and light tasks, fade in and then keep the battle running. The logic lives in
 * two function pointers of the shared work: subStep follows the player's phase, tick the time, the
 * enemy's attack and the spells. UpdateInput calls them in that order, and they steer each other,
 * as when BattleOnMiss waits for tick to become TickAttackOver. The caller's result word goes from
 * -1 to 1 or 0 and also tells the battle to end.
 */
#include "Game/Battle5829/Battle5829.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/Battle5829/Battle5829Enemy.h"
#include "Game/Battle5829/Battle5829Screen.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr const char* kSheetArchive = "tq5829.bin";
constexpr const char* kSheetName = "SP_000.png";
constexpr const char* kExtraFile = "bu0000.4ag";
constexpr DWORD kBattleMovePriority = 23;
constexpr DWORD kFadeMovePriority = 40;
constexpr DWORD kFadeDrawPriority = 0x0600270F;
constexpr double kDegree = 0.017453292;

// The vertex cycle of a pentagram drawn in one stroke, stored so that entries -5..10 are valid.
constexpr int kVertexCycle[5] = {-90, 126, -18, -162, 54};
// Neighbouring entries lie 144 degrees apart, the turn between two strokes of the star. The double
// remainder also handles negative numbers: Vertex(-1) is entry 4, 54 degrees.
int Vertex(int i) { return kVertexCycle[((i % 5) + 5) % 5]; }

bool MarkDistance(float dx, float dy) {
    // The distance is cut to a whole number before the test, so 267.9 still passes and 142.9 does
    // not.
    const LONG d = static_cast<LONG>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    return d >= 143 && d <= 267;
}

// A mark counts within 18 degrees of the vertex, seen from the centre (400, 300). With y pointing
// down, a mark at (400, 100) has distance 200 and angle -90, the top vertex. The vertices are 72
// degrees apart, so half of the ring belongs to none.
bool IsMarkOnVertex(const float (&m)[2], int degrees) {
    const float dx = m[0] - 400, dy = m[1] - 300;
    if (!MarkDistance(dx, dy)) return false;
    const double a = std::atan2(dy, dx);
    return (degrees - 18) * kDegree <= a && a <= (degrees + 18) * kDegree;
}

void SpellIdle(SBattleSpell&) {}
// Makes 30 moves: the call that brings countdown to 0 still moves the spell, and that last move
// lands it on the target. Bit 2 then reports the arrival to StepSpellFlight.
void SpellFly(SBattleSpell& s) {
    if (--s.countdown <= 0) {
        s.routine = SpellIdle;
        s.flags = (s.flags & ~1u) | 2u;
    }
    s.x += s.vx;
    s.y += s.vy;
    // After 30 calls the scale is 0.85 to the 30th power, below one percent, so the spell seems to
    // vanish into the distance.
    s.scale *= 0.85f;
    s.rotation += 2048;
}
void SpellAim(SBattleSpell& s) {
    s.routine = SpellFly;
    s.countdown = 30;
    const double dx = s.targetX - 400, dy = s.targetY - 300;
    // The length is divided by the 30 moves of SpellFly. A target at (700, 300) is 300 away and
    // gives 10 per move.
    const double a = std::atan2(dy, dx), len = std::sqrt(dx * dx + dy * dy) / 30;
    s.vx = static_cast<float>(std::cos(a) * len);
    s.vy = static_cast<float>(std::sin(a) * len);
    // The followers get 80, 60, 40 and 20. Only the leading spell plays the sound, so it is heard
    // once per volley.
    if (s.index > 0)
        s.alpha = 100 - 20 * s.index;
    else
        PlayBattleSe(12);
}
void SpellWait(SBattleSpell& s) {
    if (--s.countdown < 1) s.routine = SpellAim;
}

void ReadMouse(LONG* x, LONG* y) {
    POINT p{0, 0};
    GetCursorPos(&p);
    ScreenToClient(g_MainWindow, &p);
    LONG mx = p.x, my = p.y;
    // Converts to the 800 by 600 game coordinates without clipping, so a pointer outside the
    // picture gives values outside that range.
    ScaledPointToGameNoClip(g_ScreenViewport, &mx, &my, 800, 600);
    *x = mx;
    *y = my;
}

StepResult Fail(HRESULT hr) {
    ReportFatalHResult(TQ_HERE, hr);
    return kStepError;
}

// Both calls use one clock reading, and what Advance returns is carried over into the restart.
void AdvanceAndRestart(TWork_CBattle5829& w) {
    const DWORD now = EffectNow();
    w.Restart(now, w.Advance(now));
}

}  // namespace

// ---- spells ----

void SBattleSpell::Init(LONG i, LONG tx, LONG ty) {
    routine = SpellIdle;
    flags = 0;
    index = i;
    targetX = tx;
    targetY = ty;
    x = 400;
    y = 300;
    vx = vy = 0;
    scale = 1.0f;
    rotation = 0;
    // 255, 192, 129, 66 and 3 for the five spells. SpellAim replaces the value for those after the
    // first.
    alpha = 255 - 63 * i;
    countdown = 0;
}

void SBattleSpell::Launch() {
    flags |= 1;
    // The wait grows by one per spell and the launches are one tick apart, so the spells leave the
    // centre two ticks apart.
    countdown = 30 + index;
    routine = SpellWait;
}

// ---- the work ----

TWork_CBattle5829::TWork_CBattle5829() {
    ResetTurn(1);
    const SBattleSpriteTables c = BattleCursorSprite(), t = BattleTargetSprite(), o = BattleCircleOpening();
    cursor.SetFrameTable(c.table, c.count, c.frames);
    cursor.Loop();
    target.SetFrameTable(t.table, t.count, t.frames);
    target.Loop();
    // The circle gets a table but is not started; OpenCircle does that once a target has been
    // picked.
    circle.SetFrameTable(o.table, o.count, o.frames);
}

void TWork_CBattle5829::Init(CTaskInfo* own, CTaskInfo** fade, LONG* resultWord, LONG lives,
                             const BattleEnemyType* row, LONG hp, LONG step) {
    task = own;
    SetSubStep(StepAim);
    fadeSlot = fade;
    result = resultWord;
    // -1 stands for undecided. StepEnemyReaction reads the word back, so it must stay valid as
    // long as the battle runs.
    if (result) *result = -1;
    livesAtStart = livesLeft = lives;
    enemy = row;
    hitPoints = hp;
    timeStep = step;
}

void TWork_CBattle5829::ResetInput() {
    mouseMode = 0;
    // Outside the usual positions, so the first reading normally counts as a movement and selects
    // the mouse.
    lastMouseX = lastMouseY = -1;
    std::memset(keys, 0, sizeof keys);
    std::memset(keysBefore, 0, sizeof keysBefore);
    std::memset(pad, 0, sizeof pad);
    std::memset(padBefore, 0, sizeof padBefore);
    std::memset(padAnalog, 0, sizeof padAnalog);
    heldBits = triggerBits = 0;
}

void TWork_CBattle5829::UpdateInput() {
    // The devices are read once per frame number. Further passes in the same frame reuse the held
    // bits and skip the polling.
    if (frame != inputFrame) {
        std::memcpy(keysBefore, keys, sizeof keys);
        if (!GetKeyboardState(keys)) std::memset(keys, 0, sizeof keys);
        std::memcpy(padBefore, pad, sizeof pad);
        IJoyStick* joy = nullptr;
        // Without a pad, or when polling fails, the state is zeroed so that no old button stays
        // pressed.
        if (!MainInput().GetPad(0, &joy) || !joy || !joy->Poll(pad, padAnalog)) {
            std::memset(pad, 0, sizeof pad);
            std::memset(padAnalog, 0, sizeof padAnalog);
        }
        heldBits = MainInput().MapPressedWord(keys, pad);
        triggerBits = MainInput().MapTriggeredWord(keys, keysBefore, pad, padBefore);
        ReadMouse(&mouseX, &mouseY);
        // Moving the mouse or holding bit 0x1 or 0x2 hands the cursor to the mouse; otherwise a
        // bit of 0x1F8, which includes the four directions, hands it to the keys. With neither,
        // the mode stays.
        if (mouseX != lastMouseX || mouseY != lastMouseY || (heldBits & 0x3))
            mouseMode = 1;
        else if (heldBits & 0x1F8)
            mouseMode = 0;
    }
    if (!subStep) subStep = nextSubStep;
    // Runs before tick, so a tick routine chosen by the sub-step, such as TickAttackStart from
    // CheckTimeUp, already runs in this pass.
    if (subStep) subStep(*this);
    if (tick) tick(*this);
    if (enemy && enemyTask) {
        StepResult r = kStepDone;
        enemy->run(&r, enemyTask);
    }
    if (marksTask) RunBattleLight(marksTask);
    if (frame != inputFrame) {
        inputFrame = frame;
        // Dropped after the first pass of a frame. Otherwise one click could place several marks
        // when more than one pass falls into the same frame.
        triggerBits = 0;
        lastMouseX = mouseX;
        lastMouseY = mouseY;
    }
}

void TWork_CBattle5829::UpdateCursor() {
    const LONG oldX = cursorX, oldY = cursorY;
    if (mouseMode) {
        cursorX = mouseX;
        cursorY = mouseY;
    } else {
        // Left wins over right, and up over down, when both are held. Only the keys are limited to
        // the picture; the mouse position is taken as it is.
        if (heldBits & 0x20)
            cursorX = std::max<LONG>(0, cursorX - 3);
        else if (heldBits & 0x40)
            cursorX = std::min<LONG>(799, cursorX + 3);
        if (heldBits & 0x8)
            cursorY = std::max<LONG>(0, cursorY - 3);
        else if (heldBits & 0x10)
            cursorY = std::min<LONG>(599, cursorY + 3);
    }
    if ((cursorX != oldX || cursorY != oldY) && marksTask)
        AddBattleTrailPoint(marksTask, static_cast<float>(cursorX), static_cast<float>(cursorY));
}

// On true the attack's tick, drawing and sub-step are already set, so the caller must return
// without choosing a step of its own.
bool TWork_CBattle5829::CheckTimeUp() {
    if (timeLeft > 0) return false;
    tick = TickAttackStart;
    SetTaskDrawProc(task, DrawBattleAttack, nullptr);
    SetSubStep(BattleOnMiss);
    return true;
}

// A refill of 0 starts the next turn with the time that was left, as after a volley for which the
// enemy's poll reported no hit.
void TWork_CBattle5829::ResetTurn(LONG refill) {
    tick = TickNormal;
    overlayAlpha = 255;
    spellsLaunched = 0;
    if (refill) {
        timeLeft = kBattleFullTime;
        gaugeScroll = 620;
    }
    dimCounter = 60;
}

void TWork_CBattle5829::OpenCircle() {
    const SBattleSpriteTables t = BattleCircleOpening();
    circle.SetFrameTable(t.table, t.count, t.frames);
    circle.PlayOnce();
}

void TWork_CBattle5829::CloseCircle() {
    const SBattleSpriteTables t = BattleCircleClosing();
    circle.SetFrameTable(t.table, t.count, t.frames);
    circle.PlayOnce();
}

void TWork_CBattle5829::SetWon() {
    if (result) *result = 1;
}

void TWork_CBattle5829::SetLost() {
    if (result) *result = 0;
}

// ---- arithmetic and the figure ----

LONG BattleTimeStep(LONG timeLimitMs) {
    // Converts milliseconds to frames at 60 per second, rounded to the nearest: 10000 ms gives
    // 600. The minimum of 1 keeps the next division from dividing by zero, and the 64-bit type
    // keeps the product from overflowing.
    const long long frames = std::max<long long>(1, (static_cast<long long>(timeLimitMs) * 60 / 100 + 5) / 10);
    // 600 frames give 720000 / 600 = 1200 and, rounded after the division by 10, a step of 120 per
    // tick.
    return static_cast<LONG>(std::clamp<long long>((720000 / frames + 5) / 10, 1, kBattleFullTime));
}

// The star may start at any vertex and run either way round. The first mark fixes the vertex, the
// second the direction, and the remaining ones must follow the cycle; the sixth falls on the first
// vertex again and closes the figure.
bool IsPentagram(const float (&m)[6][2]) {
    const float dx = m[0][0] - 400, dy = m[0][1] - 300;
    if (!MarkDistance(dx, dy)) return false;
    const double a = std::atan2(dy, dx);
    int i = 0;
    for (; i < 5; ++i)
        if ((Vertex(i) - 18) * kDegree < a && a < (Vertex(i) + 18) * kDegree) break;
    if (i == 5) return false;
    // Starting at the top, a second mark near 126 degrees gives 1. Anything else gives -1, and the
    // loop then rejects it unless it lies near 54.
    const int dir = IsMarkOnVertex(m[1], Vertex(i + 1)) ? 1 : -1;
    for (int k = 1; k <= 5; ++k)
        if (!IsMarkOnVertex(m[k], Vertex(i + dir * k))) return false;
    return true;
}

void PlayBattleSe(LONG n) { RequestSe(1, n + 1, false, 0, 256); }

// ---- sub-steps ----

void StepAim(TWork_CBattle5829& w) {
    w.UpdateCursor();
    if (w.CheckTimeUp()) return;
    if (!w.Confirm()) return;
    // Fixed here, because the cursor goes on to draw the figure while the spells and
    // GetBattleTarget still need the aimed point.
    w.targetX = w.cursorX;
    w.targetY = w.cursorY;
    PlayBattleSe(17);
    // The ways back to StepAim from here each call aim with 0 again.
    w.enemy->aim(w.enemyTask, 1);
    w.OpenCircle();
    SetTaskDrawProc(w.task, DrawBattleCircle, nullptr);
    w.SetSubStep(StepCircleOpening);
}

void StepCircleOpening(TWork_CBattle5829& w) {
    w.UpdateCursor();
    if (w.CheckTimeUp()) return;
    // The animation is advanced by TickNormal; this step just watches for its end.
    if (w.circle.IsStopped()) w.SetSubStep(StepFirstMark);
}

void StepFirstMark(TWork_CBattle5829& w) {
    w.UpdateCursor();
    if (w.CheckTimeUp()) return;
    if (w.Cancel()) {
        PlayBattleSe(18);
        w.enemy->aim(w.enemyTask, 0);
        w.CloseCircle();
        // The second argument is the step that StepCircleClosing goes on to when the circle has
        // closed.
        w.SetSubStep(StepCircleClosing, StepAim);
    } else if (w.Confirm()) {
        PlayBattleSe(19);
        AddBattleMark(w.marksTask, static_cast<float>(w.cursorX), static_cast<float>(w.cursorY));
        SetTaskDrawProc(w.task, DrawBattleFigure, nullptr);
        w.SetSubStep(StepFigure);
    }
}

void StepFigure(TWork_CBattle5829& w) {
    w.UpdateCursor();
    if (w.CheckTimeUp()) {
        // CheckTimeUp has already set the next step; only the unfinished marks are left to remove.
        ClearBattleMarks(w.marksTask);
        return;
    }
    if (w.Cancel()) {
        ClearBattleMarks(w.marksTask);
        PlayBattleSe(18);
        w.enemy->aim(w.enemyTask, 0);
        w.CloseCircle();
        SetTaskDrawProc(w.task, DrawBattleClosing, nullptr);
        w.SetSubStep(StepCircleClosing, StepAim);
        return;
    }
    if (!w.Confirm()) return;
    AddBattleMark(w.marksTask, static_cast<float>(w.cursorX), static_cast<float>(w.cursorY));
    // Five strokes need six marks, as the last one returns to the start.
    if (GetBattleMarkCount(w.marksTask) < 6) {
        PlayBattleSe(19);
        return;
    }
    float marks[6][2];
    for (LONG i = 0; i < 6; ++i) GetBattleMarkPos(w.marksTask, i, &marks[i][0], &marks[i][1]);
    if (IsPentagram(marks)) {
        // Init also clears the arrival flags of the previous volley, which StepSpellFlight would
        // otherwise take for this one.
        for (LONG i = 0; i < 5; ++i) w.spells[i].Init(i, w.targetX, w.targetY);
        PlayBattleSe(13);
        // Leaving TickNormal stops the time while the spells fly.
        w.tick = TickLaunchSpells;
        SetTaskDrawProc(w.task, DrawBattleSpells, nullptr);
        w.SetSubStep(StepSpellFlight);
    } else {
        // A wrong figure costs no life: the turn goes on with the time that is left.
        w.enemy->aim(w.enemyTask, 0);
        SetTaskDrawProc(w.task, DrawBattleAim, nullptr);
        w.SetSubStep(StepAim);
    }
    ClearBattleMarks(w.marksTask);
}

// Time keeps running here but is not checked. A gauge that empties meanwhile is noticed by
// StepAim.
void StepCircleClosing(TWork_CBattle5829& w) {
    w.UpdateCursor();
    if (!w.circle.IsStopped()) return;
    SetTaskDrawProc(w.task, DrawBattleAim, nullptr);
    w.subStep = w.nextSubStep;
}

void StepSpellFlight(TWork_CBattle5829& w) {
    // Waits until each of the five spells has set its arrival bit.
    for (const SBattleSpell& s : w.spells)
        if (!(s.flags & 2)) return;
    w.tick = TickSpellsArrived;
    w.enemy->spellArrived(w.enemyTask);
    w.SetSubStep(StepEnemyReaction);
}

void StepEnemyReaction(TWork_CBattle5829& w) {
    LONG hit = 0;
    if (!w.enemy->poll(w.enemyTask, &hit)) return;
    w.UpdateCursor();
    // The word is no longer -1 when BattleOnEnemyDefeated was called during the reaction.
    if (w.result && *w.result != -1) {
        w.overlayAlpha = 255;
        SetTaskDrawProc(w.task, DrawBattleEnding, nullptr);
        w.SetSubStep(StepFadeToWhite);
    } else {
        w.ResetTurn(hit);
        // A step that grows by the enemy's factor stays a workable step.
        w.timeStep = static_cast<LONG>(std::min<double>(kBattleFullTime, w.timeStep * static_cast<double>(w.enemy->timeFactor)));
        SetTaskDrawProc(w.task, DrawBattleAim, nullptr);
        w.SetSubStep(StepAim);
    }
    w.enemy->aim(w.enemyTask, 0);
}

void BattleOnMiss(TWork_CBattle5829& w) {
    w.UpdateCursor();
    // Holds the sub-step until the tick routines have played the attack to its end.
    if (w.tick != TickAttackOver) return;
    w.enemy->aim(w.enemyTask, 0);
    // The life is taken here, after the attack, so the tick routines still see the old count.
    if (--w.livesLeft > 0) {
        w.ResetTurn(1);
        SetTaskDrawProc(w.task, DrawBattleAim, nullptr);
        w.SetSubStep(StepAim);
    } else {
        w.SetLost();
        SetTaskDrawProc(w.task, DrawBattleEnding, nullptr);
        w.SetSubStep(StepFadeToWhite);
    }
}

void StepFadeToWhite(TWork_CBattle5829& w) {
    // From 255 this takes 32 passes.
    w.overlayAlpha -= 8;
    if (w.overlayAlpha > 0) return;
    w.overlayAlpha = 0;
    w.stateFlags |= 1;
    w.SetSubStep(StepReleaseParts);
}

// Runs after the overlay has reached its end value, so the parts do not drop out in the middle of
// the fade.
void StepReleaseParts(TWork_CBattle5829& w) {
    DeactivateTaskIfAny(w.enemyTask);
    DeactivateTaskIfAny(w.marksTask);
    DeactivateTaskIfAny(w.backdropTask);
    w.SetSubStep(StepWhiteToBlack);
}

void StepWhiteToBlack(TWork_CBattle5829& w) {
    w.overlayGrey -= 4;
    if (w.overlayGrey > 0) return;
    w.overlayGrey = 0;
    SetTaskDrawProc(w.task, DrawBattleCurtain, nullptr);
    w.SetSubStep(StepBlackToClear);
}

void StepBlackToClear(TWork_CBattle5829& w) {
    w.overlayAlpha += 4;
    // Counting up from 0 in fours gives 252 after 63 passes; the 64th reaches 256 and is set back
    // to 255.
    if (w.overlayAlpha <= 254) return;
    w.overlayAlpha = 255;
    w.stateFlags |= 0x80000000u;
    SetTaskProc(w.task, EmptyTaskStep, nullptr);
    // An empty routine and not null, because UpdateInput replaces a null subStep by nextSubStep.
    // Passes still to come in this frame then do nothing here.
    w.subStep = w.nextSubStep = [](TWork_CBattle5829&) {};
}

// ---- tick routines ----

void TickNormal(TWork_CBattle5829& w) {
    // Stops at 0, the value CheckTimeUp looks for.
    w.timeLeft = std::max<LONG>(0, w.timeLeft - w.timeStep);
    w.gaugeScroll -= 2;
    if (w.gaugeScroll <= 0) w.gaugeScroll = 620;
    // The other tick routines do not step these animations, so they stand still during an attack
    // or a volley.
    w.circle.Step();
    w.target.Step();
    w.cursor.Step();
}

void TickAttackStart(TWork_CBattle5829& w) {
    w.enemy->attack(w.enemyTask);
    w.tick = TickAttackWait;
}

void TickAttackWait(TWork_CBattle5829& w) {
    LONG hit = 0;
    if (!w.enemy->poll(w.enemyTask, &hit)) {
        // The attack routine is called again on each tick until poll reports that it is over.
        w.enemy->attack(w.enemyTask);
        return;
    }
    // The current life has not been taken off yet, so 2 or more means that the battle goes on and
    // the backdrop is dimmed for the next turn.
    if (w.livesLeft >= 2) {
        w.tick = TickLifeDim;
        w.dimCounter = 10;
    } else {
        w.tick = TickAttackOver;
    }
}

void TickLifeDim(TWork_CBattle5829& w) {
    // The level is still set on the pass that ends the dimming, so the final value b is reached
    // exactly.
    if (--w.dimCounter < 1) w.tick = TickAttackOver;
    // 0 for the first lost life and 1 afterwards, which joins the stages. With 3 lives the first
    // miss dims from 255 to 85, the second from (2 - 1) * 85 = 85 to 0.
    const double d = w.livesLeft != w.livesAtStart ? 1 : 0;
    const double start = std::max<LONG>(1, w.livesAtStart);
    const double a = (w.livesLeft - d) * 255 / start, b = (w.livesLeft - 2) * 255 / start;
    SetBattleBGLevel(w.backdropTask, static_cast<LONG>(a + (b - a) * (10 - w.dimCounter) / 10 + 0.5));
}

// Does nothing itself; its address in tick is the sign BattleOnMiss waits for.
void TickAttackOver(TWork_CBattle5829&) {}

void TickSpellFlash(TWork_CBattle5829& w) {
    w.overlayAlpha = std::max<LONG>(0, w.overlayAlpha - 8);
    // spellsLaunched limits the loop, so a spell not yet launched is left alone.
    for (LONG i = 0; i < w.spellsLaunched; ++i) w.spells[i].Run();
}

void TickLaunchSpells(TWork_CBattle5829& w) {
    if (w.spellsLaunched < 5) w.spells[w.spellsLaunched++].Launch();
    if (w.spellsLaunched >= 5) w.tick = TickSpellFlash;
    // Called directly so that a spell launched on this tick also runs on it.
    TickSpellFlash(w);
}

void TickSpellsArrived(TWork_CBattle5829&) {}

// ---- the task ----

HRESULT CreateBattleTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CTaskInfo** fadeSlot, LONG* result, LONG lives,
                         LONG enemyType, LONG hitPoints, LONG timeStep) {
    const BattleEnemyType* row = GetBattleEnemyType(enemyType);
    if (!row) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)",
                             static_cast<unsigned>(enemyType), static_cast<int>(enemyType));
    auto* w = CreateSceneEffect<TWork_CBattle5829>(ownerSlot);
    if (!w) return E_FAIL;
    // A step below 1 would never empty the gauge, so the range starts at 1.
    w->Init(*ownerSlot, fadeSlot, result, lives, row, hitPoints, std::clamp<LONG>(timeStep, 1, kBattleFullTime));
    RegisterSceneEffect(*ownerSlot, parent, kBattleMovePriority, BattleLoadStep, kBattleDrawPriority, DrawBattleAim);
    return S_OK;
}

bool IsBattleEffectFinished(CTaskInfo* battle) {
    auto* w = battle ? dynamic_cast<TWork_CBattle5829*>(battle->GetWork()) : nullptr;
    // Set once the fade to white has ended, while the parts are still to be released.
    // IsBattleEffectDone waits for the last curtain as well.
    return w && (w->stateFlags & 1);
}

bool IsBattleEffectDone(CTaskInfo* battle) {
    auto* w = battle ? dynamic_cast<TWork_CBattle5829*>(battle->GetWork()) : nullptr;
    return w && (w->stateFlags & 0x80000000u);
}

void BattleOnEnemyDefeated(CTaskInfo* battle) {
    // Only writes the result; the battle goes on until StepEnemyReaction sees it.
    if (auto* w = battle ? dynamic_cast<TWork_CBattle5829*>(battle->GetWork()) : nullptr) w->SetWon();
}

void GetBattleTarget(CTaskInfo* battle, LONG* x, LONG* y) {
    auto* w = battle ? dynamic_cast<TWork_CBattle5829*>(battle->GetWork()) : nullptr;
    *x = w ? w->targetX : 0;
    *y = w ? w->targetY : 0;
}

StepResult BattleLoadStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CBattle5829>(task);
    if (!w) return kStepError;
    w->loader.Clear();
    HRESULT hr = w->loader.AddRequest(kSheetArchive, kSheetName, true);
    if (FAILED(hr)) return Fail(TraceHr(hr, TQ_HERE, kLogError, "error"));
    for (LONG i = 0; i < w->enemy->mainImageCount; ++i) {
        char name[32];
        // BattleBuildStep forms the same name to find the picture again, so both must change
        // together.
        std::snprintf(name, sizeof name, "M_SP%d.png", static_cast<int>(w->enemy->typeId));
        hr = w->loader.AddRequest(kSheetArchive, name, true);
        const LONG param = w->enemy->typeId * 100 + i;
        if (FAILED(hr))
            return Fail(TraceHr(hr, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(param),
                                static_cast<int>(param)));
    }
    hr = w->loader.Execute();
    if (FAILED(hr)) return Fail(TraceHr(hr, TQ_HERE, kLogError, "error"));
    // The enemy's extra pictures come from another container with its own loader, which
    // BattleWaitImagesStep waits for.
    if (w->enemy->extraImageCount > 0) {
        w->imageLoader.Reset();
        for (LONG i = 0; i < w->enemy->extraImageCount; ++i) {
            hr = w->imageLoader.AddRequestByName(kExtraFile, w->enemy->extraImageNames[i], true);
            if (FAILED(hr))
                return Fail(TraceHr(hr, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(i),
                                    static_cast<int>(i)));
        }
        hr = w->imageLoader.Execute();
        if (FAILED(hr)) return Fail(TraceHr(hr, TQ_HERE, kLogError, "error"));
    }
    SetTaskProc(task, WaitAnimationTextures, BattleWaitImagesStep);
    return kStepDone;
}

StepResult BattleWaitImagesStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CBattle5829>(task);
    if (!w) return kStepError;
    if (w->enemy->extraImageCount > 0 && !w->imageLoader.Finish()) return kStepDone;
    SetTaskProc(task, BattleBuildStep, nullptr);
    return kStepDone;
}

StepResult BattleBuildStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CBattle5829>(task);
    if (!w) return kStepError;
    w->sheet = LoadedVideo(w->loader.Find(kSheetArchive, kSheetName));
    if (!w->sheet) return Fail(TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error"));
    char name[32];
    std::snprintf(name, sizeof name, "M_SP%d.png", static_cast<int>(w->enemy->typeId));
    w->enemyImages[0] = LoadedVideo(w->loader.Find(kSheetArchive, name));
    if (!w->enemyImages[0])
        return Fail(TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)",
                            static_cast<unsigned>(w->enemy->typeId), static_cast<int>(w->enemy->typeId)));
    // Slot 0 holds the main picture, so the extras go to slots 1 and 2 and no more than two are
    // taken.
    for (LONG i = 0; i < w->enemy->extraImageCount && i < 2; ++i) {
        w->enemyImages[i + 1] = LoadedVideo(w->imageLoader.FindByName(kExtraFile, w->enemy->extraImageNames[i]));
        const LONG param = w->enemy->typeId * 100 + i;
        if (!w->enemyImages[i + 1])
            return Fail(TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)",
                                static_cast<unsigned>(param), static_cast<int>(param)));
    }
    HRESULT hr = GetAdvObjectImageForEffect(&w->backdrop, &w->backdropRect, 1, 1, nullptr);
    if (FAILED(hr)) return Fail(TraceHr(hr, TQ_HERE, kLogError, "error"));
    // The backdrop comes first because the enemy is given its task.
    hr = CreateBattleBGTask(&w->backdropTask, task, w->backdrop, w->backdropRect);
    if (FAILED(hr)) return Fail(TraceHr(hr, TQ_HERE, kLogError, "error"));
    hr = w->enemy->create(&w->enemyTask, task, w->hitPoints, w->enemyImages, w->backdropTask);
    if (FAILED(hr)) return Fail(TraceHr(hr, TQ_HERE, kLogError, "error"));
    hr = CreateBattleLightTask(&w->marksTask, task, w->sheet);
    if (FAILED(hr)) return Fail(TraceHr(hr, TQ_HERE, kLogError, "error"));
    SetTaskProc(task, BattleFadeInStep, nullptr);
    return kStepDone;
}

StepResult BattleFadeInStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CBattle5829>(task);
    if (!w) return kStepError;
    // The slot's fade task is reused, under the parent it had.
    CTaskInfo* fadeParent = w->fadeSlot && *w->fadeSlot ? GetTaskParent(*w->fadeSlot) : GetTaskParent(task);
    const HRESULT hr = StartFade(w->fadeSlot, fadeParent, 800, 0, 1, 0, kFadeMovePriority, kFadeDrawPriority);
    if (FAILED(hr)) return Fail(TraceHr(hr, TQ_HERE, kLogError, "error"));
    w->ResetInput();
    ReadMouse(&w->cursorX, &w->cursorY);
    // A new frame number makes UpdateInput read the devices. That call also runs a first pass of
    // the battle logic before anything is shown.
    ++w->frame;
    w->UpdateInput();
    w->Restart(EffectNow(), 0);
    ShowTask(task);
    SetTaskProc(task, BattleFadeWaitStep, nullptr);
    return kStepDone;
}

StepResult BattleFadeWaitStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CBattle5829>(task);
    if (!w) return kStepError;
    ++w->frame;
    // The battle is already running while the picture fades in.
    AdvanceAndRestart(*w);
    if (!w->fadeSlot || !*w->fadeSlot || !IsFadeRunning(*w->fadeSlot)) {
        if (w->fadeSlot) KillTask(*w->fadeSlot);  // clears the slot
        SetTaskProc(task, BattleRunStep, nullptr);
    }
    return kStepDone;
}

StepResult BattleRunStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CBattle5829>(task);
    if (!w) return kStepError;
    // Must change before the advance, or UpdateInput would take the frame as already read and miss
    // new input.
    ++w->frame;
    AdvanceAndRestart(*w);
    return kStepDone;
}
