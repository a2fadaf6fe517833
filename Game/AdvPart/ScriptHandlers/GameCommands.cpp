/*
 * Carries out the game's own script commands: black fades, overlay and environment effects,
 * distortions, animations, and commands on variables and save data. Commands with an argument list
 * hand a body and perhaps a continuation to RunScriptCommandWithParams, while the others work on
 * the adventure through WithAdventure. The shared state is two task slots on the adventure:
 * overlayTask for fades and overlay effects, environmentTask for the rest, with environmentKind
 * telling which table row or animation the latter belongs to. Wait steps return S_OK to be called
 * again and complete the command once the slot's task is done or gone.
 */
#include "Game/AdvPart/ScriptHandlers/GameCommands.h"

#include <cstring>
#include <new>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/EffectControl/SceneEffect/Curtains.h"
#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SaveControl/LocalSave/LocalSaveHeader.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/ScriptHandlers/CommandRunners.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/AdvPart/ScriptHandlers/PictureCommands.h"
#include "Game/AdvPart/VeskWork.h"
#include "Game/SceneEffect/Basin.h"
#include "Game/SceneEffect/EffectAnimation.h"
#include "Game/SceneEffect/FullAnm.h"
#include "Game/SceneEffect/ImageAnime.h"
#include "Game/SceneEffect/LeafEffects.h"
#include "Game/SceneEffect/Pentagram.h"
#include "Game/SceneEffect/PictureEffects.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

// The HRESULT form of the Win32 error ERROR_INVALID_DATA (13), returned for a kind that
// APS_Environment cannot start.
constexpr HRESULT kHrInvalidData = static_cast<HRESULT>(0x8007000Du);
// These three share their numbering with the kinds that FindEnvironmentEffect looks up, because
// EndingOf passes environmentKind to it whichever command stored the value.
constexpr LONG kAnimeKind = 10;
constexpr LONG kWaveKind = 8;
constexpr LONG kRasterKind = 9;
// The highest picture number RegExtraCGBody accepts. Flags are numbered from 0, so picture 904
// sets flag 903.
constexpr DWORD kLastSeenPicture = 904;

// Logs the value both as hex and as signed decimal, so -1 appears as 0xFFFFFFFF, (0n-1). The
// result can be returned directly by the caller.
HRESULT LogParam(const CSrcPos* where, HRESULT hr, LONG value) {
    return TraceHr(hr, where, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(value),
                   static_cast<int>(value));
}

// A failure is reported here, so callers just pass the result on without logging it a second time.
HRESULT Adventure(CTaskInfo* task, CTWork_Adventure** adv) {
    const HRESULT hr = FindAdventure(task, adv);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

// The effect slot's task and kind; the slot is empty once its task has been deleted.
bool EffectRuns(const CTWork_Adventure* adv) { return adv->environmentTask != nullptr; }

// The kind is cleared along with the task. With kind 0, EndingOf and EnvironmentEndWaitStep skip
// the table lookup and RequireAnime refuses the slot, so nothing acts on the kind of an effect
// that has gone.
void RemoveEffect(CTWork_Adventure* adv) {
    adv->environmentKind = 0;
    KillTask(adv->environmentTask);
}

// A continuation that only moves on.
HRESULT NextFrameStep(CTaskInfo* task, CTWork_Scenario*, bool*) { return CompleteNextFrame(task); }

// ---- black fades ----

template <bool FadeIn>
HRESULT BlackFadeWait(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // A fade-in gives up the overlay layer once it has run. A fade-out leaves its task in the
    // slot, where the next black fade or APS_BlackFadeClear finds it.
    if (IsFadeRunning(adv->overlayTask)) return S_OK;
    if (FadeIn) DeactivateTaskIfAny(adv->overlayTask);
    return CompleteNextFrame(task);
}

// Bodies and continuations are plain function pointers with fixed signatures, so the direction and
// the priority are template arguments rather than parameters. Each combination becomes a function
// of its own that can be passed to the runner.
template <bool FadeIn, DWORD Priority>
HRESULT BlackFadeBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // Another overlay effect holds the layer.
    if (IsTaskAlive(adv->overlayTask) && !IsBlackFade(adv->overlayTask))
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // A command without arguments fades with duration 0. A living black fade passes the check
    // above, so StartFade can be handed a slot that is still occupied.
    const DWORD duration = args ? static_cast<DWORD>(args->GetInt(0)) : 0;
    if (HRESULT hr = StartFade(&adv->overlayTask, adv->ownTask, duration, 0, FadeIn ? 1 : 0, 0, kBlackFadeMovePriority,
                               Priority);
        FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// The body and the wait must be given the same direction, since the wait decides from it whether
// the overlay task is deactivated at the end.
template <bool FadeIn, DWORD Priority>
HRESULT RunBlackFade(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, BlackFadeBody<FadeIn, Priority>, BlackFadeWait<FadeIn>);
}

// ---- the effect slot's waits ----

// The petal and light effects: until the slot has emptied; the skip test kills the effect.
HRESULT PetalWaitStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    // A callback does not pass through the runner, so a step that uses the skip test refreshes the
    // skip state itself first.
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // The slot is tested after the kill, so a skip that empties it at once also completes the
    // command in this call. Otherwise the next call finds it empty.
    if (IsCommandSkipRequested()) KillTask(adv->environmentTask);
    return EffectRuns(adv) ? S_OK : CompleteNextFrame(task);
}

// A light ball's phase: until it reports done or the slot has emptied.
HRESULT LightBallWaitStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // A finished phase leaves the effect in the slot, because APS_LightBallSecond drives the same
    // task through its next phase.
    return EffectRuns(adv) && !IsEffectDone(adv->environmentTask) ? S_OK : CompleteNextFrame(task);
}

HRESULT LeafEndStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // An effect that has already left the slot counts as finished, so the wait cannot hang on it.
    // There is no skip test, and the script is held until the leaves have faded out.
    if (EffectRuns(adv) && !IsAnimationFadedOut(adv->environmentTask)) return S_OK;
    KillTask(adv->environmentTask);
    return CompleteNextFrame(task);
}

HRESULT BasinShownStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // This waits for the effect to appear, not to end. The basin keeps the slot afterwards, so
    // later commands that start an effect there find it busy until something removes it.
    return EffectRuns(adv) && !IsEffectFullyShown(adv->environmentTask) ? S_OK : CompleteNextFrame(task);
}

HRESULT PentagramWaitStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // The pentagram has no skip test, so the script stays here for as long as its task is alive.
    if (IsTaskAlive(adv->environmentTask)) return S_OK;
    return CompleteNextFrame(task);
}

// An environment effect's ending: until it is done or skipped, then the effect goes.
HRESULT EnvironmentEndWaitStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // The effect may have ended by itself since the last frame. There is then nothing to remove,
    // and the command just completes.
    if (EffectRuns(adv)) {
        const SEnvironmentEffect* row =
            adv->environmentKind > 0 ? FindEnvironmentEffect(static_cast<DWORD>(adv->environmentKind)) : nullptr;
        // A kind with no table row or no fade test counts as done, since waiting for a report that
        // cannot come would stop the script for good.
        const bool done = !row || !row->isFadedOut || row->isFadedOut(adv->environmentTask);
        if (!done && !IsCommandSkipRequested()) return S_OK;
        RemoveEffect(adv);
    }
    return CompleteNextFrame(task);
}

// The ending of the running environment effect; kinds without one (the one-shot effects, the
// distortions, the image animation) have none to wait for and are removed at once.
const SEnvironmentEffect* EndingOf(CTWork_Adventure* adv) {
    // The sign test comes before the cast because a negative kind would turn into a huge unsigned
    // number: -1 would be looked up as 4294967295.
    const SEnvironmentEffect* row =
        adv->environmentKind > 0 ? FindEnvironmentEffect(static_cast<DWORD>(adv->environmentKind)) : nullptr;
    // Both functions are required: one starts the ending and the other tells when it is over. A
    // row with just one of them is treated as having no ending, and the caller removes the effect.
    if (row && row->fadeOut && row->isFadedOut) return row;
    Trace(TQ_HERE, kLogWarning, "warning : param=0x%08X, (0n%d)", static_cast<unsigned>(adv->environmentKind),
          static_cast<int>(adv->environmentKind));
    return nullptr;
}

// The test is a template argument so that each distortion gets its own plain callback without any
// stored state. Remove chooses whether the slot is emptied at the end or the task is left in it.
template <DWORD (*IsDone)(CTaskInfo*), bool Remove>
HRESULT DistortionEndStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // Removal waits until the distortion reports that its reset is done. Removing it sooner would
    // cut the picture back to normal in one step.
    if (EffectRuns(adv) && !IsDone(adv->environmentTask)) return S_OK;
    if (Remove) RemoveEffect(adv);
    return CompleteNextFrame(task);
}

// ---- the image animation ----

HRESULT RequireAnime(const CTWork_Adventure* adv) { return adv->environmentKind == kAnimeKind ? S_OK : E_FAIL; }

HRESULT PpaEndWaitStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // The wait ends on an empty slot, a finished fade or a skip. All three go through
    // RemoveEffect, so the kind is cleared even when the task has already gone.
    if (EffectRuns(adv) && !IsAnimeFadeFinished(adv->environmentTask) && !IsCommandSkipRequested()) return S_OK;
    RemoveEffect(adv);
    return CompleteNextFrame(task);
}

// ---- bodies of the commands with arguments ----

HRESULT FillBody(CTaskInfo*, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    if (!args) return S_OK;
    LONG* first = args->GetVariableRef(0);
    LONG* last = args->GetVariableRef(1);
    const LONG value = args->GetInt(2);
    // Without two variable references there is no range to fill. The command then does nothing and
    // still succeeds, so the script goes on.
    if (!first || !last) return S_OK;
    // Both ends in one store: a range across stores would write whatever lies between them.
    for (CScenarioVariable* store : {&LocalScenarioVariables(), &GlobalSave_Variables()}) {
        LONG* begin = store->Values();
        LONG* end = begin ? begin + store->Count() : nullptr;
        // The end pointer is one past the last value, so a reference equal to it lies outside the
        // store. A store without values has no begin pointer and matches neither end.
        const bool firstIn = begin && first >= begin && first < end;
        const bool lastIn = begin && last >= begin && last < end;
        // One end inside and one outside means the range leaves this store, so the search stops
        // and the error below is logged. With neither end inside, the other store is tried; if
        // that fails too, the same error is logged.
        if (firstIn != lastIn) break;
        if (!firstIn) continue;
        // Both ends are included: references to values 3 and 5 write three values. If the last
        // lies before the first, nothing is written and the command still succeeds.
        for (LONG* p = first; p <= last; ++p) *p = value;
        return S_OK;
    }
    Trace(TQ_HERE, kLogError, "error : the range lies across variable stores");
    return S_OK;
}

HRESULT EnvironmentEndBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    if (!EffectRuns(adv)) return S_OK;
    DWORD ms = args ? static_cast<DWORD>(args->GetInt(0)) : 0;
    // A requested skip turns any duration into 0, which takes the immediate removal below.
    if (IsCommandSkipRequested()) ms = 0;
    // The lookup is made just for durations long enough to fade, so a short or skipped ending does
    // not log EndingOf's warning. A null row, for either reason, means the effect is removed at
    // once.
    const SEnvironmentEffect* row = ms < kShortestEndingMs ? nullptr : EndingOf(adv);
    if (!row) {
        RemoveEffect(adv);
        return S_OK;
    }
    // This starts the fade and does not wait for it, as the command has no continuation. The
    // effect keeps the slot until a command such as APS_EnvironmentWaitEnd removes it.
    row->fadeOut(adv->environmentTask, ms);
    return S_OK;
}

HRESULT OverlayEffectBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler* continuation) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // An occupied slot makes the command do nothing. The continuation has to be cleared as well,
    // or OverlayDoneStep would start polling a task this command did not start, such as a black
    // fade.
    if (adv->overlayTask) {
        *continuation = nullptr;
        return S_OK;
    }
    // Without arguments the effect number is 0, which matches no case and fails with E_INVALIDARG.
    const LONG effect = args ? args->GetInt(0) : 0;
    const DWORD speed = args ? static_cast<DWORD>(args->GetInt(1)) : 0;
    CTaskInfo** slot = &adv->overlayTask;
    HRESULT hr = S_OK;
    switch (effect) {
    case 2: hr = StartEffectFog(slot, task, speed); break;
    case 3: hr = StartEffectDoor(slot, task, speed); break;
    case 4: hr = StartEffectKoushi(slot, task, speed); break;
    case 5: hr = StartEffectSudare(slot, task, speed); break;
    case 6: hr = StartEffectCut(slot, task, speed); break;
    // Cases 7 and 8 start the same effect and differ in the last value passed. The speed argument
    // is read but has no influence on them.
    case 7: hr = StartEffectLightBall0(slot, task, 0xFFFFFFFF); break;
    case 8: hr = StartEffectLightBall0(slot, task, 0xFF000000); break;
    default: return LogParam(TQ_HERE, E_INVALIDARG, effect);
    }
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

HRESULT OverlayDoneStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // A finished overlay stays in the slot, and APS_OverlayEffectClear takes it away. Until then
    // another overlay effect command is ignored.
    if (adv->overlayTask && !IsEffectDone(adv->overlayTask)) return S_OK;
    return CompleteNextFrame(task);
}

HRESULT PpaLoadBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // A busy slot is left as it is and the command succeeds, whatever effect holds it. The later
    // Ppa commands check the kind before they touch the task.
    if (EffectRuns(adv)) return S_OK;
    const LONG n = args ? args->GetInt(0) : 0;
    if (HRESULT hr = StartEffectAnime(&adv->environmentTask, task, n); FAILED(hr)) return LogParam(TQ_HERE, hr, n);
    // The kind is set after a successful start, so a failed load does not mark the slot as an
    // animation.
    adv->environmentKind = kAnimeKind;
    return S_OK;
}

HRESULT PpaGoBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // An empty slot is accepted quietly, while a slot held by another kind of effect fails the
    // command. PpaFadeOutBody makes the same distinction.
    if (!EffectRuns(adv)) return S_OK;
    if (HRESULT hr = RequireAnime(adv); FAILED(hr)) return hr;
    // The script goes on in the same frame while the animation plays; APS_PpaWaitEnd is the
    // command that waits.
    BeginAnimeEffectWithFadeIn(adv->environmentTask, args ? static_cast<DWORD>(args->GetInt(0)) : 0);
    return S_OK;
}

HRESULT PpaFadeOutBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    if (!EffectRuns(adv)) return S_OK;
    if (HRESULT hr = RequireAnime(adv); FAILED(hr)) return hr;
    DWORD ms = args ? static_cast<DWORD>(args->GetInt(0)) : 0;
    if (IsCommandSkipRequested()) ms = 0;
    // A duration of 0, whether given, missing or forced by a skip, removes the animation now. Any
    // other value starts the fade and leaves the task in the slot, where PpaEndWaitStep removes it
    // when the fade has finished.
    if (ms == 0)
        RemoveEffect(adv);
    else
        StartAnimeFadeOut(adv->environmentTask, ms);
    return S_OK;
}

// The full-screen animation's end: the scene it leaves behind, then the next command a frame later.
HRESULT FullAnmStep(CTaskInfo*, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    HRESULT hr = S_OK;
    // This is the wait object FullAnmBody handed to the scenario. If it cannot be obtained, the
    // step returns the result GetVeskWork stored.
    auto* w = GetVeskWork<CVeskFeFullAnmHandler>(work, &hr);
    if (!w) return hr;
    // A skip asks the animation to end but does not leave the step. The poll below still decides,
    // so the last picture is obtained on the same path as after a normal end.
    if (IsCommandSkipRequested()) RequestFullAnmEnd(w->animation);
    LONG last = 0;
    if (!PollFullAnmEnd(w->animation, &last)) return S_OK;
    const bool keepBackground = (w->flags & CVeskFeFullAnmHandler::kKeepBackground) != 0;
    // The two flags work independently. Script arguments 1 and 2 of (1, 0) keep the scene's
    // objects and its background but delete the bustups; (0, 1) does the reverse and puts up the
    // animation's last picture as the new background.
    if (!keepBackground) AdvObject::DeleteAllAdvObjectsOfType(&AdvObject::GlobalManager());
    if (!(w->flags & CVeskFeFullAnmHandler::kKeepBustups)) DeleteAllBustups();
    if (!keepBackground) {
        if (HRESULT shown = CreateBackground(1, 1, 0, static_cast<DWORD>(last), true, true); FAILED(shown))
            return LogParam(TQ_HERE, shown, last);
    }
    work->SetCommandCallback(NextFrameStep, nullptr);
    return S_OK;
}

HRESULT FullAnmBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    SAdventureWorkRecord record;
    // The whole record is fetched rather than just the adventure, because the wait object has to
    // be given to the scenario.
    if (HRESULT hr = GetAdventureWork(task, &record); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    auto* w = new (std::nothrow) CVeskFeFullAnmHandler();
    if (!w) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    const LONG n = args ? args->GetInt(0) : 0;
    // The animation is started under the parent of the command's task, not under that task itself.
    if (HRESULT hr = StartFullAnm(&w->animation, GetTaskParent(task), n); FAILED(hr)) {
        // Until SetWaitObject is called this function owns the object, so a failed start has to
        // delete it here.
        delete w;
        return LogParam(TQ_HERE, hr, n);
    }
    if (args && args->GetInt(1) != 0) w->flags |= CVeskFeFullAnmHandler::kKeepBackground;
    if (args && args->GetInt(2) != 0) w->flags |= CVeskFeFullAnmHandler::kKeepBustups;
    // The flags are set before the object is handed over, since FullAnmStep reads them when the
    // animation ends.
    record.scenario->SetWaitObject(w);
    return S_OK;
}

HRESULT WaveOnBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler* continuation) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // A busy slot or missing arguments make the command do nothing. With the continuation cleared
    // the next command runs in this frame, whereas a started wave moves on through NextFrameStep.
    if (EffectRuns(adv) || !args) {
        *continuation = nullptr;
        return S_OK;
    }
    if (HRESULT hr = StartEffectWave(&adv->environmentTask, task, args->GetInt(0), args->GetInt(1), args->GetInt(2),
                                     args->GetInt(3), args->GetInt(4), args->GetInt(5));
        FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    adv->environmentKind = kWaveKind;
    // Starting fills the slot and beginning sets the effect going, so this must come after the
    // start has succeeded.
    BeginEffect(adv->environmentTask);
    return S_OK;
}

HRESULT SummarySetBody(CTaskInfo*, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    if (!args) return S_OK;
    // Selector 1 is the list colour and 2 the difficulty. Any other number is ignored without an
    // error, here and in SummaryGetBody.
    const LONG selector = args->GetInt(0);
    const DWORD value = static_cast<DWORD>(args->GetInt(1));
    if (selector == 1) LocalSaveSummary().listColor = value;
    // The value is already unsigned, so one comparison limits it to 0 to 2. A script value of 5 is
    // stored as 2, and so is -1, which has become 4294967295.
    if (selector == 2) SetDifficulty(static_cast<BYTE>(value > 2 ? 2 : value));
    return S_OK;
}

HRESULT SummaryGetBody(CTaskInfo*, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    // The result goes into the variable named by the second argument. Without a reference there is
    // nowhere to write, and the command ends quietly.
    LONG* out = args ? args->GetVariableRef(1) : nullptr;
    if (!out) return S_OK;
    const LONG selector = args->GetInt(0);
    // The cast keeps the bits, so a colour of 0x80000000 or above reads as a negative number in
    // the script and returns unchanged through SummarySetBody.
    if (selector == 1) *out = static_cast<LONG>(LocalSaveSummary().listColor);
    if (selector == 2) *out = GetDifficulty();
    return S_OK;
}

HRESULT RegExtraCGBody(CTaskInfo*, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    // The list may have any length, and no arguments at all means no pass through the loop.
    const DWORD n = args ? args->Count() : 0;
    for (DWORD i = 0; i < n; ++i) {
        const LONG v = args->GetInt(i);
        // Zero and negative numbers are passed over, while a number above the limit ends the list:
        // 5, 0, 905, 7 sets the flag for picture 5 and never reaches 7. This test must precede the
        // unsigned cast, which would make a negative number look too large and stop the loop.
        if (v <= 0) continue;
        if (static_cast<DWORD>(v) > kLastSeenPicture) {
            // Not written to the log: a warning for the debugger only.
            DebugTrace(TQ_HERE, "RegExtraCG: 第 %d 引数の値（%d）は範囲を超えています。\n以降の引数を無視します。",
                       static_cast<int>(i + 1), static_cast<int>(v));
            break;
        }
        // Pictures are numbered from 1 and flags from 0, so picture 1 sets flag 0.
        GlobalSave_SetSceneFlag(static_cast<DWORD>(v) - 1);
    }
    return S_OK;
}

HRESULT ScrollStep(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    HRESULT hr = S_OK;
    auto* w = GetVeskWork<CVeskFeScrollHandler>(work, &hr);
    if (!w) return hr;
    // As in FullAnmStep, a skip acts on the effect and the poll below still decides whether the
    // step is over.
    if (IsCommandSkipRequested()) SkipScrollEffect(adv->environmentTask);
    // An empty slot counts as a finished scroll, so the background is still set if the effect has
    // already gone.
    if (adv->environmentTask && !PollScrollEffectEnd(adv->environmentTask)) return S_OK;
    const DWORD picture = w->background;
    // The background is put in place before the command completes, so the next command finds the
    // scene the scroll leads to.
    if (HRESULT shown = CreateBackground(1, 1, 0, picture, true, true); FAILED(shown))
        return LogParam(TQ_HERE, shown, static_cast<LONG>(picture));
    return CompleteNextFrame(task);
}

HRESULT ScrollBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler* continuation) {
    SAdventureWorkRecord record;
    if (HRESULT hr = GetAdventureWork(task, &record); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    CTWork_Adventure* adv = record.adventure;
    // Clearing the continuation matters here: no wait object is set on this path, and ScrollStep
    // needs one.
    if (EffectRuns(adv) || !args) {
        *continuation = nullptr;
        return S_OK;
    }
    auto* w = new (std::nothrow) CVeskFeScrollHandler();
    if (!w) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // Argument 3 is the background shown afterwards and may differ from argument 2, the picture
    // passed to the scroll effect. It is kept in the wait object because the arguments are gone by
    // the time ScrollStep runs.
    w->background = static_cast<DWORD>(args->GetInt(3));
    const LONG picture = args->GetInt(2);
    // The wait object is allocated before the effect starts, so running out of memory leaves no
    // scroll running without a step to finish it.
    if (HRESULT hr = StartEffectScroll(&adv->environmentTask, GetTaskParent(task), static_cast<DWORD>(args->GetInt(0)),
                                       static_cast<DWORD>(args->GetInt(1)), picture);
        FAILED(hr)) {
        // The object has not been handed to the scenario yet, so it is freed here.
        delete w;
        return LogParam(TQ_HERE, hr, picture);
    }
    record.scenario->SetWaitObject(w);
    return S_OK;
}

// Handlers without arguments: the effect slot and the adventure, or the command fails.
template <class Run>
HRESULT WithAdventure(CTaskInfo* task, Run run) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = Adventure(task, &adv); FAILED(hr)) return hr;
    // The callable runs before this function returns, which is why the handlers may capture their
    // parameters by reference.
    return run(adv);
}

}  // namespace

HRESULT APS_GameReserved(CTaskInfo*, CTWork_Scenario*, bool*) { return S_OK; }

HRESULT APS_BlackFadeIn(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunBlackFade<true, kBlackFadePriority>(task, work, again);
}
HRESULT APS_BlackFadeOut(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunBlackFade<false, kBlackFadePriority>(task, work, again);
}
// The top variants differ from the plain fades just in the priority they pass. They use the same
// overlay slot, so a plain fade and a top fade do not run side by side.
HRESULT APS_TopBlackFadeIn(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunBlackFade<true, kTopBlackFadePriority>(task, work, again);
}
HRESULT APS_TopBlackFadeOut(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunBlackFade<false, kTopBlackFadePriority>(task, work, again);
}

HRESULT APS_BlackFadeClear(CTaskInfo* task, CTWork_Scenario*, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        // Only a living black fade is taken down. Another overlay effect in the slot is left for
        // APS_OverlayEffectClear.
        if (IsTaskAlive(adv->overlayTask) && IsBlackFade(adv->overlayTask)) DeactivateTask(adv->overlayTask);
        return CompleteNextFrame(task);
    });
}

HRESULT APS_FillVariables(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, FillBody, nullptr);
}

HRESULT APS_Pentagram(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        // A busy slot is an error here, whereas commands such as APS_LightBall and APS_Basin
        // simply move on.
        if (EffectRuns(adv)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        if (HRESULT hr = StartEffectPentagram(&adv->environmentTask, task); FAILED(hr))
            return ReportHResult(TQ_HERE, hr);
        work->SetCommandCallback(PentagramWaitStep, nullptr);
        return S_OK;
    });
}

HRESULT APS_EnvironmentWaitEnd(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        if (!EffectRuns(adv)) return CompleteNextFrame(task);
        // EndingOf serves as a test here; the wait step looks the row up again by itself. This
        // command starts no fade, so the ending it waits for has to be started beforehand by
        // APS_EnvironmentEnd.
        if (!EndingOf(adv)) {
            RemoveEffect(adv);
            return CompleteNextFrame(task);
        }
        work->SetCommandCallback(EnvironmentEndWaitStep, nullptr);
        return S_OK;
    });
}

HRESULT APS_EnvironmentEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, EnvironmentEndBody, nullptr);
}

HRESULT APS_Environment(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        // The kind comes from the unit's header, not from an argument list. It is checked before
        // the slot, so a bad number fails even while another effect is running.
        const LONG kind = work->Reader().GetHeaderWord(2);
        if (kind < 1 || kind > static_cast<LONG>(kEnvironmentKinds)) return LogParam(TQ_HERE, kHrInvalidData, kind);
        if (EffectRuns(adv)) return CompleteNextFrame(task);
        const SEnvironmentEffect* row = FindEnvironmentEffect(static_cast<DWORD>(kind));
        // The wave and the image animation are started by their own commands.
        if (!row || !row->start) return LogParam(TQ_HERE, kHrInvalidData, kind);
        adv->environmentKind = kind;
        if (HRESULT hr = row->start(&adv->environmentTask, task); FAILED(hr)) return LogParam(TQ_HERE, hr, kind - 1);
        // The begin function is optional, and an effect without one needs nothing more than its
        // start.
        if (row->begin) row->begin(adv->environmentTask);
        return CompleteNextFrame(task);
    });
}

HRESULT APS_OnePetal(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        // The fast key and skip mode keep the effect from starting at all. A click or the decide
        // key is not tested here and acts later, through PetalWaitStep, by killing the effect.
        if (IsFastKeyHeld() || IsSkipMode() || EffectRuns(adv)) return CompleteNextFrame(task);
        CTaskInfo** slot = &adv->environmentTask;
        const LONG variant = work->Reader().GetHeaderWord(2);
        HRESULT hr = S_OK;
        // Variants 2 and 4 are the same effect with a different last argument. A bad variant is
        // reported just when an effect would really start, since the test above has already let
        // the other cases go.
        switch (variant) {
        case 1: hr = StartEffectLeafWith(slot, task); break;
        case 2: hr = StartEffectSnake(slot, task, 1); break;
        case 3: hr = StartEffectMoveLight(slot, task); break;
        case 4: hr = StartEffectSnake(slot, task, 2); break;
        default: return LogParam(TQ_HERE, E_INVALIDARG, variant);
        }
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        BeginEffect(*slot);
        work->SetCommandCallback(PetalWaitStep, nullptr);
        return S_OK;
    });
}

HRESULT APS_OverlayEffect(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, OverlayEffectBody, OverlayDoneStep);
}

HRESULT APS_OverlayEffectClear(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        // Whatever holds the overlay slot is taken down, black fades included.
        DeactivateTaskIfAny(adv->overlayTask);
        return CompleteSameFrame(task, again);
    });
}

HRESULT APS_PpaLoad(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, PpaLoadBody, nullptr);
}

HRESULT APS_PpaWaitLoad(CTaskInfo* task, CTWork_Scenario*, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        if (!EffectRuns(adv)) return CompleteNextFrame(task);
        // The slot is shared by many effects, so without this check the readiness test could be
        // handed another effect's task.
        if (HRESULT hr = RequireAnime(adv); FAILED(hr)) return hr;
        // Called again each frame until the pictures have loaded.
        return IsAnimeEffectReady(adv->environmentTask) ? CompleteNextFrame(task) : S_OK;
    });
}

HRESULT APS_PpaGo(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, PpaGoBody, nullptr);
}

HRESULT APS_PpaWaitEnd(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        if (!EffectRuns(adv)) return CompleteNextFrame(task);
        // The kind is checked once, before waiting; PpaEndWaitStep relies on it and does not check
        // again.
        if (HRESULT hr = RequireAnime(adv); FAILED(hr)) return hr;
        work->SetCommandCallback(PpaEndWaitStep, nullptr);
        return S_OK;
    });
}

HRESULT APS_PpaFadeOut(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, PpaFadeOutBody, nullptr);
}

HRESULT APS_FullAnm(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, FullAnmBody, FullAnmStep);
}

HRESULT APS_LightBall(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        if (EffectRuns(adv)) return CompleteNextFrame(task);
        if (HRESULT hr = StartEffectLightBall1(&adv->environmentTask, task); FAILED(hr))
            return ReportHResult(TQ_HERE, hr);
        // The light ball has two phases. This command runs the first and waits for it, and
        // APS_LightBallSecond then sends the other command to the same task.
        LightBall1CommandB(adv->environmentTask);
        work->SetCommandCallback(LightBallWaitStep, nullptr);
        return S_OK;
    });
}

HRESULT APS_LightBallSecond(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        // With no effect left from APS_LightBall there is no second phase to run. The kind is not
        // checked, so a script must not put another effect in the slot between the two commands.
        if (!EffectRuns(adv)) return CompleteNextFrame(task);
        LightBall1CommandA(adv->environmentTask);
        work->SetCommandCallback(LightBallWaitStep, nullptr);
        return S_OK;
    });
}

HRESULT APS_EffectStop(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        // This deactivates the task where APS_EffectKill kills it. Neither waits for a fade, and
        // both let the next command run in the same frame.
        DeactivateTaskIfAny(adv->environmentTask);
        return CompleteSameFrame(task, again);
    });
}

HRESULT APS_WaveOn(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, WaveOnBody, NextFrameStep);
}

HRESULT APS_WaveOff(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        if (!EffectRuns(adv)) return CompleteNextFrame(task);
        // The reset starts the way back to the undistorted picture, and the step installed below
        // removes the effect once that is done.
        ResetWaveEffect(adv->environmentTask);
        work->SetCommandCallback(DistortionEndStep<IsWaveEffectDone, true>, nullptr);
        return S_OK;
    });
}

HRESULT APS_RasterOn(CTaskInfo* task, CTWork_Scenario*, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        // This test serves two cases: an effect that was already running, and the second call of
        // this same command after it has started the raster itself.
        if (EffectRuns(adv)) return CompleteNextFrame(task);
        if (HRESULT hr = StartEffectRaster(&adv->environmentTask, task); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        adv->environmentKind = kRasterKind;
        BeginEffect(adv->environmentTask);
        return S_OK;  // run again next frame, which finds the slot busy and moves on
    });
}

HRESULT APS_RasterOff(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        if (!EffectRuns(adv)) return CompleteNextFrame(task);
        ResetRasterEffect(adv->environmentTask);
        // The same ending as for the wave, with the raster's own test for when it is done.
        work->SetCommandCallback(DistortionEndStep<IsRasterEffectDone, true>, nullptr);
        return S_OK;
    });
}

HRESULT APS_WindLeaf(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        if (EffectRuns(adv)) return CompleteNextFrame(task);
        if (HRESULT hr = StartEffectLeaf(&adv->environmentTask, task); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        BeginAnimationEffect(adv->environmentTask);
        // The script is held until the leaves have faded out, and LeafEndStep then empties the
        // slot.
        work->SetCommandCallback(LeafEndStep, nullptr);
        return S_OK;
    });
}

HRESULT APS_Basin(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        if (EffectRuns(adv)) return CompleteNextFrame(task);
        if (HRESULT hr = StartEffectBasin(&adv->environmentTask, task); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        BeginEffect(adv->environmentTask);
        // The script goes on as soon as the basin is fully visible, with the effect still running
        // behind the commands that follow.
        work->SetCommandCallback(BasinShownStep, nullptr);
        return S_OK;
    });
}

HRESULT APS_EffectKill(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    return WithAdventure(task, [&](CTWork_Adventure* adv) {
        // The effect goes at once, without its ending. APS_EnvironmentEnd is the command that can
        // fade an effect out first.
        KillTask(adv->environmentTask);
        return CompleteSameFrame(task, again);
    });
}

HRESULT APS_SummarySet(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, SummarySetBody, nullptr);
}

HRESULT APS_SummaryGet(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, SummaryGetBody, nullptr);
}

HRESULT APS_RegExtraCG(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, RegExtraCGBody, nullptr);
}

HRESULT APS_Scroll(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    // ScrollBody clears this continuation when it starts nothing, so ScrollStep runs just for a
    // scroll that has its wait object.
    return RunScriptCommandWithParams(task, work, again, ScrollBody, ScrollStep);
}

HRESULT APS_GameNotImplemented(CTaskInfo*, CTWork_Scenario*, bool*) {
    // A script that reaches such a command gets a logged failure instead of silently going on.
    return TraceHr(E_NOTIMPL, TQ_HERE, kLogError, "error");
}

}  // namespace AdvPart
