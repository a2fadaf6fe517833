/*
 * Runs the screen effects that a scenario script asks for. A command reads its arguments into a
 * parameter block, and a shared Run helper starts the effect as a task under the adventure's own
 * task, with its handle in a slot of the adventure work. A timed effect then installs a wait step
 * as the command's callback, which holds the script until the slot's task has ended. An endless
 * one is instead recorded in the adventure work, and the script goes on in the same frame. The end
 * commands clear that record's running mark, so the stopped effect no longer counts as running.
 */
#include "Game/AdvPart/ScriptHandlers/ScreenEffectCommands.h"

#include "Common/AdvObject/ObjectCommands.h"
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/ScreenEffect/ScreenFlash.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

constexpr DWORD kVibrateMovePriority = 10;
constexpr DWORD kFlashMovePriority = 10;
// Both limits are inclusive: bands 0 to 4 pass, and the order may fill the low 24 bits of a draw
// priority.
constexpr DWORD kBandLimit = 4;
constexpr DWORD kOrderLimit = 0xFFFFFF;
constexpr DWORD kFlashLimit = 255;
constexpr char kTimeMessage[] = "時間指定が不正です。時間は 30000 msec 以内で指定してください。";

// Commands that take no band or order draw in band 0, with nothing added for the order.
DWORD DefaultPriority() { return AdvObject::GetLayerBandPriority(0, 3); }

// The band and draw order of the Ex commands: out-of-range values are only logged.
void LogBandAndOrder(DWORD band, DWORD order) {
    if (band > kBandLimit) Trace(TQ_HERE, kLogError, "error");
    if (order > kOrderLimit) Trace(TQ_HERE, kLogError, "error");
}

// Callers test this for effects that end by themselves. An endless effect has to start even while
// skipping, since it must still be there when the skipping stops.
bool SkipsTimedEffects() { return !EffectsOn() || IsSkipMode(); }

// Once a frame until the effect in the slot has ended; the skip key or skip mode ends it early.
template <CTaskInfo* CTWork_Adventure::*Slot, bool SameFrame>
HRESULT EffectWaitStep(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    // The skip state is refreshed first, so that the key and mode read below belong to this frame.
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // The slot is read anew in each frame, through the member pointer fixed at compile time, so
    // the step needs no state of its own.
    CTaskInfo* effect = adv->*Slot;
    const bool key = IsSkipKeyDown();
    if (key || IsSkipMode()) {
        DeactivateTaskIfAny(effect);
        // The latch is set for the key alone; an effect cut short by skip mode leaves it as it
        // was.
        if (key) SetSkipLatch(true);
    }
    // Also reached after a deactivation: if the task still counts as alive, the command stays open
    // and is checked again next frame.
    if (IsTaskAlive(effect)) return S_OK;
    return SameFrame ? CompleteSameFrame(task, again) : CompleteNextFrame(task);
}

// Hands the rest of the command to the wait step. The caller must return S_OK without completing
// the command, because the wait step does that. SameFrame decides how the command completes once
// the effect is gone, while atOnce goes out through `again` now, before the first wait step.
template <CTaskInfo* CTWork_Adventure::*Slot, bool SameFrame>
void WaitFor(CTWork_Scenario* work, bool* again, bool atOnce) {
    work->SetCommandCallback(EffectWaitStep<Slot, SameFrame>, nullptr);
    *again = atOnce;
}

// Records an endless effect. The priority is stored in its final form, band and order already
// combined, so it can be used again without the script's arguments. Call it after a successful
// start, or an effect that never ran would be recorded as running.
template <class Param>
void Remember(SKeptEffect<Param>& kept, DWORD priority, const Param& param) {
    kept.running = 1;
    kept.drawPriority = priority;
    kept.param = param;
}

// Resets the whole record, parameters included, whether or not the effect was running.
template <class Param>
void Forget(SKeptEffect<Param>& kept) {
    kept.running = 0;
    kept.drawPriority = 0;
    kept.param = Param{};
}

// Common opening of the commands that need both the adventure work and arguments. Neither `*adv`
// nor the arguments may be used unless this succeeds; callers return its error unchanged.
HRESULT Args(CTaskInfo* task, CParamCtrl3& a, DWORD n, CTWork_Adventure** adv) {
    if (HRESULT hr = FindAdventure(task, adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return SetupArgs(a, n);
}

// Shared by Vibrate and VibrateEx once the block is built.
HRESULT RunVibrate(CTaskInfo* task, CTWork_Scenario* work, bool* again, CTWork_Adventure* adv,
                   const SVibrateParam& param, DWORD priority, bool failIsFatal) {
    // Vibrate passes failIsFatal as false and VibrateEx as true, so a failed start ends just the
    // Ex command with an error.
    const HRESULT hr = StartVibrate(&adv->vibrateTask, adv->ownTask, &param, kVibrateMovePriority, priority, 1);
    if (FAILED(hr) && failIsFatal) return ReportHResult(TQ_HERE, hr);
    // A hold time of 0 marks the endless vibration, which has no end to wait for. With any other
    // value the script waits, even after a failed start that was not fatal; the wait step then
    // completes once the slot holds no living task.
    if (param.holdTime != 0) {
        WaitFor<&CTWork_Adventure::vibrateTask, true>(work, again, false);
        return S_OK;
    }
    if (SUCCEEDED(hr)) Remember(adv->vibrate, priority, param);
    return CompleteSameFrame(task, again);
}

HRESULT RunFlash(CTaskInfo* task, CTWork_Scenario* work, bool* again, CTWork_Adventure* adv, DWORD colour,
                 DWORD peak, DWORD blend, DWORD in, DWORD hold, DWORD out, DWORD count, DWORD priority) {
    // A flash has no endless form, so it may be skipped in every case, and it is also dropped
    // while the fast key is held.
    if (IsFastKeyHeld() || SkipsTimedEffects()) return CompleteNextFrame(task);
    if (HRESULT hr = StartFlash(&adv->flashTask, adv->ownTask, colour, peak, blend, in, hold, out, count,
                                kFlashMovePriority, priority);
        FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    WaitFor<&CTWork_Adventure::flashTask, false>(work, again, false);
    return S_OK;
}

HRESULT RunShake(CTaskInfo* task, CTWork_Scenario* work, bool* again, CTWork_Adventure* adv, const CParamCtrl3& a,
                 DWORD first, DWORD priority) {
    // `first` is the index of the first shake argument: 0 for Shake, 2 for ShakeEx, whose band and
    // order come before it. A cycle count of -1 is another way to write 0.
    LONG cycles = a.GetInt(first + 3);
    if (cycles == -1) cycles = 0;
    const bool half = a.GetInt(first + 4) != 0;
    // The half flag gives even a shake of 0 cycles an end. Cycles -1 with half 0 is endless and
    // recorded; cycles 0 with half 1 is timed, so it is waited for and can be skipped.
    const bool endless = cycles == 0 && !half;
    if (!endless && SkipsTimedEffects()) return CompleteNextFrame(task);
    const SShakeParam param = MakeScriptShakeParam(a.GetInt(first), a.GetInt(first + 1), U(a, first + 2),
                                                   static_cast<DWORD>(cycles), half, a.GetInt(first + 5) != 0);
    if (HRESULT hr = StartShake(&adv->shakeTask, adv->ownTask, &param, 0, priority, 1); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    if (!endless) {
        WaitFor<&CTWork_Adventure::shakeTask, false>(work, again, false);
        return S_OK;
    }
    Remember(adv->shake, priority, param);
    return CompleteSameFrame(task, again);
}

HRESULT RunFocusLine(CTaskInfo* task, CTWork_Scenario* work, bool* again, CTWork_Adventure* adv, DWORD time,
                     const FocusLineParams& param, DWORD priority) {
    // Time 0 means endless here: it passes the skip test, is not waited for and is recorded below.
    if (time != 0 && SkipsTimedEffects()) return CompleteNextFrame(task);
    if (HRESULT hr = StartFocusLine(&adv->focusLineTask, adv->ownTask, time, &param, 0, priority, 1); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    if (time != 0) {
        WaitFor<&CTWork_Adventure::focusLineTask, false>(work, again, false);
        return S_OK;
    }
    Remember(adv->focusLines, priority, param);
    return CompleteSameFrame(task, again);
}

// The reports of the smoothing commands' band, order and time; true when one made the command void.
bool SmoothChecksFail(DWORD band, DWORD order, DWORD time) {
    // The checks do not stop at the first error, so a script author sees all the reports of one
    // command together.
    bool bad = false;
    if (band > kBandLimit) {
        REPORT("レイヤー指定が不正です。");
        bad = true;
    }
    if (order > kOrderLimit) {
        REPORT("優先度指定が不正です。");
        bad = true;
    }
    // An overlong time is reported but does not void the command: with a valid band and order,
    // 30001 still returns false.
    if (time > kSmoothTimeLimitMs) REPORT("%s", kTimeMessage);
    return bad;
}

// Smoothing has no timed form, so there is no skip test and no wait. It stays recorded until
// SmoothEnd clears the mark.
HRESULT RunSmooth(CTaskInfo* task, bool* again, CTWork_Adventure* adv, DWORD priority, const SSmoothParam& param) {
    if (HRESULT hr = StartSmooth(&adv->smoothTask, adv->ownTask, 0, priority, &param); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    Remember(adv->smoothing, priority, param);
    return CompleteSameFrame(task, again);
}

}  // namespace

DWORD EffectBandPriority(DWORD band, DWORD order) {
    // Band 260 (0x104) counts as band 4. Band 7 with order 10000 gives 0 | 10000, that is 10000.
    // The OR adds the order correctly as long as it stays within the low 24 bits.
    const DWORD low = band & 0xFF;
    return (low >= 5 ? 0 : AdvObject::GetLayerBandPriority(low, 3)) | order;
}

HRESULT APS_Vibrate(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 4, &adv); FAILED(hr)) return hr;
    const DWORD time = U(a, 0);
    if (time != 0 && SkipsTimedEffects()) return CompleteSameFrame(task, again);
    // The block takes its values in another order than the script: argument 1 goes in sixth place,
    // after 2 and 3. The three zeros are the values that VibrateEx reads from arguments 6 to 8.
    const SVibrateParam param = MakeScriptVibrateParam(U(a, 2), U(a, 3), 0, 0, 0, U(a, 1), time);
    return RunVibrate(task, work, again, adv, param, DefaultPriority(), false);
}

HRESULT APS_VibrateEx(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 9, &adv); FAILED(hr)) return hr;
    const DWORD band = U(a, 0), order = U(a, 1), time = U(a, 2);
    LogBandAndOrder(band, order);
    if (time != 0 && SkipsTimedEffects()) return CompleteSameFrame(task, again);
    const SVibrateParam param = MakeScriptVibrateParam(U(a, 4), U(a, 5), U(a, 6), U(a, 7), U(a, 8), U(a, 3), time);
    return RunVibrate(task, work, again, adv, param, EffectBandPriority(band, order), true);
}

HRESULT APS_VibrateEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // The stop is a request to the running task, and the wait below covers the time until it has
    // really ended. The record is cleared even if no task is alive.
    if (IsTaskAlive(adv->vibrateTask)) StopVibrate(adv->vibrateTask);
    Forget(adv->vibrate);
    WaitFor<&CTWork_Adventure::vibrateTask, true>(work, again, true);
    return S_OK;
}

HRESULT APS_Flash(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 1, &adv); FAILED(hr)) return hr;
    // The script gives just the colour. The rest is fixed: peak 128, blend 1, no fade in, hold
    // 100, no fade out, one flash.
    return RunFlash(task, work, again, adv, U(a, 0), 128, 1, 0, 100, 0, 1, DefaultPriority());
}

HRESULT APS_FlashEx(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 9, &adv); FAILED(hr)) return hr;
    const DWORD band = U(a, 0), order = U(a, 1);
    LogBandAndOrder(band, order);
    DWORD count = U(a, 5), peak = U(a, 7);
    // Count and peak are cut to 255 without a report, so a count of 300 flashes 255 times.
    if (count > kFlashLimit) count = kFlashLimit;
    if (peak > kFlashLimit) peak = kFlashLimit;
    return RunFlash(task, work, again, adv, U(a, 8), peak, U(a, 6), U(a, 2), U(a, 3), U(a, 4), count,
                    EffectBandPriority(band, order));
}

HRESULT APS_Surprise(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 2, &adv); FAILED(hr)) return hr;
    SSurpriseStart start;
    // Looked up before the skip test, so a bad preset is reported even when the effect itself is
    // skipped.
    start.look = GetSurprisePreset(U(a, 1));  // warns of a preset past 8 and takes 0
    if (SkipsTimedEffects()) return CompleteNextFrame(task);
    start.handle = &adv->surpriseTask;
    start.parent = adv->ownTask;
    start.movePriority = 0;
    start.drawPriority = DefaultPriority();
    start.duration = U(a, 0);
    if (HRESULT hr = StartSurprise(start); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    WaitFor<&CTWork_Adventure::surpriseTask, false>(work, again, false);
    return S_OK;
}

HRESULT APS_Shake(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 6, &adv); FAILED(hr)) return hr;
    return RunShake(task, work, again, adv, a, 0, DefaultPriority());
}

HRESULT APS_ShakeEx(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 8, &adv); FAILED(hr)) return hr;
    DWORD band = U(a, 0);
    // Unlike the other Ex commands, which go on with the band's low byte, this one replaces a bad
    // band: 260 becomes band 0 here, not 4.
    if (band > kBandLimit) {
        Trace(TQ_HERE, kLogWarning, "warning");
        band = 0;
    }
    return RunShake(task, work, again, adv, a, 2, EffectBandPriority(band, U(a, 1)));
}

HRESULT APS_ShakeEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 1, &adv); FAILED(hr)) return hr;
    // The argument goes to the running shake, which may then take some frames to end; the wait
    // step below holds the script until it has.
    if (IsTaskAlive(adv->shakeTask)) SetShakeParam(adv->shakeTask, U(a, 0));
    // Clearing the mark is enough to end the record; the old parameters stay in it until the next
    // endless shake overwrites them.
    adv->shake.running = 0;
    adv->shake.drawPriority = 0;
    WaitFor<&CTWork_Adventure::shakeTask, false>(work, again, false);
    return S_OK;
}

HRESULT APS_FocusLine(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 7, &adv); FAILED(hr)) return hr;
    DWORD preset = U(a, 1);
    // kFocusLinePresets is a count, so the highest valid preset is one below it. A bad number is
    // reported and preset 0 is used, so the command still runs.
    if (preset >= kFocusLinePresets) {
        REPORT("プリセット番号が不正です。");
        preset = 0;
    }
    const LONG centre[2] = {a.GetInt(2), a.GetInt(3)};
    const bool flagA = a.GetInt(5) != 0, flagB = a.GetInt(6) != 0;
    FocusLineParams param;
    // The second flag counts only together with the first: arguments 0 and 1 give false and false.
    if (HRESULT hr = MakeFocusLineParams(&param, preset, centre, U(a, 4), flagA, flagA && flagB); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    return RunFocusLine(task, work, again, adv, U(a, 0), param, DefaultPriority());
}

HRESULT APS_FocusLineEx(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 16, &adv); FAILED(hr)) return hr;
    const DWORD band = U(a, 0), order = U(a, 1);
    LogBandAndOrder(band, order);
    FocusLineParams p;
    // Bit 0 is set in both cases; argument 15 adds bit 1.
    p.flags = a.GetInt(15) != 0 ? 3 : 1;
    p.centreX = a.GetInt(3);
    p.centreY = a.GetInt(4);
    p.interval = U(a, 5);
    p.linesPerSpawn = U(a, 6);
    p.life = U(a, 7);
    // The script gives both reaches in hundredths, since its arguments are whole numbers: 150
    // becomes 1.5.
    p.shortestReach = static_cast<float>(U(a, 8)) * 0.01f;
    p.longestReach = static_cast<float>(U(a, 9)) * 0.01f;
    p.narrowest = U(a, 10);
    p.widest = U(a, 11);
    // The cast keeps the low byte, so opacities must lie within 0 to 255; 256 would become 0.
    p.lineOpacity = static_cast<BYTE>(U(a, 12));
    p.colour = U(a, 13);
    p.echoOpacity = static_cast<BYTE>(U(a, 14));
    return RunFocusLine(task, work, again, adv, U(a, 2), p, EffectBandPriority(band, order));
}

HRESULT APS_FocusLineEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (IsTaskAlive(adv->focusLineTask)) StopFocusLine(adv->focusLineTask);
    // Done before the wait, so the record is already clear while the lines are still running out.
    Forget(adv->focusLines);
    WaitFor<&CTWork_Adventure::focusLineTask, false>(work, again, true);
    return S_OK;
}

HRESULT APS_ScreenEffectStop(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // This slot has no record to clear, and its task is deactivated outright instead of being
    // asked to stop.
    DeactivateTaskIfAny(adv->spareEffectTask);
    WaitFor<&CTWork_Adventure::spareEffectTask, false>(work, again, true);
    return S_OK;
}

HRESULT APS_Smooth(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 3, &adv); FAILED(hr)) return hr;
    const DWORD band = U(a, 0), order = U(a, 1);
    // A void command starts nothing and leaves a smoothing that is already running, and its
    // record, untouched.
    if (SmoothChecksFail(band, order, U(a, 2))) return CompleteSameFrame(task, again);
    SSmoothParam param;
    // Equals SmoothEx with 5 steps, radius 1 and opacity 255.
    param.steps = 5;
    param.strength = 1;
    param.opacity = 255;
    return RunSmooth(task, again, adv, EffectBandPriority(band, order), param);
}

HRESULT APS_SmoothEx(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 6, &adv); FAILED(hr)) return hr;
    const DWORD band = U(a, 0), order = U(a, 1), steps = U(a, 3), radius = U(a, 4);
    // The result is kept and not acted on yet, so that errors in steps and radius are reported as
    // well. Steps must be 1 to 10 and the radius at most 100; one error is enough to void the
    // command.
    bool bad = SmoothChecksFail(band, order, U(a, 2));
    if (steps == 0 || steps > 10) {
        REPORT("ステップ数が不正です。");
        bad = true;
    }
    if (radius > 100) {
        REPORT("半径が不正です。");
        bad = true;
    }
    if (bad) return CompleteSameFrame(task, again);
    SSmoothParam param;
    param.steps = steps;
    // The script's radius is what the block calls strength.
    param.strength = radius;
    param.opacity = U(a, 5);
    return RunSmooth(task, again, adv, EffectBandPriority(band, order), param);
}

HRESULT APS_SmoothRadius(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 3); FAILED(hr)) return hr;
    const DWORD time = U(a, 0);
    if (time > kSmoothTimeLimitMs) REPORT("%s", kTimeMessage);
    if (a.GetInt(1) > 100) {
        REPORT("半径が不正です。");
        return CompleteSameFrame(task, again);
    }
    return time == 0 ? CompleteSameFrame(task, again) : CompleteNextFrame(task);
}

HRESULT APS_SmoothEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Args(task, a, 1, &adv); FAILED(hr)) return hr;
    if (U(a, 0) > kSmoothTimeLimitMs) REPORT("%s", kTimeMessage);
    // The task is killed outright, so there is nothing to wait for and the script goes on in this
    // frame. The time argument is checked against the limit but does not delay the end.
    KillTask(adv->smoothTask);
    adv->smoothing.running = 0;
    return CompleteSameFrame(task, again);
}

}  // namespace AdvPart
