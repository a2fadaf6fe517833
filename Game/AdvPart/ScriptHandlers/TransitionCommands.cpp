/*
 * Starts screen transitions and fade-outs and holds the script while they run. The transition
 * command completes without waiting and leaves its task in the adventure work, where the separate
 * wait command polls it. A fade-out is one command: it starts the fade, leaves the kept colour in
 * a wait work and hands over to a step that empties the scene down to one colour plate. Skip mode
 * cuts both waits short.
 */
#include "Game/AdvPart/ScriptHandlers/TransitionCommands.h"

#include <new>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/EffectControl/Transition/Transitions.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/AdvPart/ScriptHandlers/PictureCommands.h"
#include "Game/AdvPart/VeskWork.h"
#include "Lib/app/WinHelpers.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kBlendNormal = 0, kBlendAdd = 1, kBlendSubtract = 2;

HRESULT TransitionWaitStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    // While the task lives, returning S_OK without completing keeps this step current; in skip
    // mode the task is killed and the command completes.
    if (IsTaskAlive(adv->transitionTask)) {
        if (!IsSkipMode()) return S_OK;
        KillTask(adv->transitionTask);
    }
    SetSkipLatch(false);
    return CompleteNextFrame(task);
}

// Once the fade is over (or skipped) the scene is cleared to a plate of the kept colour.
HRESULT FadeOutClearStep(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    if (!IsSkipMode() && IsFadeRunning(adv->fadeTask)) return S_OK;
    HRESULT hr = S_OK;
    auto* w = GetVeskWork<CVeskWork_Fade>(work, &hr);
    if (!w) return hr;
    const DWORD colour = w->colour;
    // In skip mode the fade may still be running, so it is killed before the scene is cleared.
    KillTask(adv->fadeTask);
    AdvObject::GlobalManager().DeleteAllObjects();
    AdvObject::GlobalManager().DeleteAllPresetSets();
    if (HRESULT hr = adv->ResetWindowTexts(); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    adv->ResetScreen();
    AdvSound::g_SoundManager.DeleteAllObjects();
    AdvSound::g_SoundManager.ReleasePresets();
    // The plate is created after DeleteAllObjects, which would otherwise remove it with the rest.
    if (HRESULT hr = CreateColourPlate(1, 1, 0, colour); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    SetSkipLatch(false);
    return CompleteNextFrame(task);
}

}  // namespace

SFadeOutKind FadeOutKind(WORD opcode, LONG value) {
    SFadeOutKind k;
    if (opcode == 126) {
        // Mode 0 fades to black; any other fades white away by subtraction and keeps white.
        if (value != 0) k = {kWhite, kBlendSubtract};
    } else if (opcode == 128) {
        k = {kWhite, value != 0 ? kBlendAdd : kBlendNormal};
    } else {
        // Here the argument is the colour itself: 0xFF0000 gives a red fade with normal blending.
        k = {static_cast<DWORD>(value), kBlendNormal};
    }
    return k;
}

HRESULT APS_Transition(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    SetSkipLatch(false);
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 5); FAILED(hr)) return hr;
    DWORD band = U(a, 0), effect = U(a, 2), duration = U(a, 4);
    const DWORD order = U(a, 1), edge = U(a, 3);
    // A band or effect out of range is reported and replaced by 0 rather than stopping the script.
    // A duration over the limit is cut without a report: 45000 becomes 30000.
    if (band >= 5) {
        REPORT("レイヤー番号が不正です。");
        band = 0;
    }
    if (effect >= kTransitionEffects) {
        REPORT("効果番号が不正です。");
        effect = 0;
    }
    if (duration > kTransitionLimitMs) duration = kTransitionLimitMs;
    // A running transition is cut off even when nothing new starts.
    KillTask(adv->transitionTask);
    const DWORD priority = order | AdvObject::GetLayerBandPriority(band, 3);
    // In skip mode or with effects off no new transition starts, yet the command still completes,
    // so the script goes on as usual.
    if (!IsSkipMode() && EffectsOn()) {
        if (HRESULT hr = StartScriptTransition(&adv->transitionTask, adv->ownTask, effect, duration, edge, priority);
            FAILED(hr))
            return ReportHResult(TQ_HERE, hr);
    }
    return CompleteNextFrame(task);
}

HRESULT APS_TransitionWait(CTaskInfo*, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    SetSkipLatch(false);
    work->SetCommandCallback(TransitionWaitStep, nullptr);
    *again = true;
    return S_OK;
}

HRESULT APS_FadeOut(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    auto* w = new (std::nothrow) CVeskWork_Fade();
    if (!w) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // The interpreter owns the work from here on, so the error returns below must not delete it.
    work->SetWaitObject(w);
    const WORD opcode = work->Reader().GetOpcode();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    const DWORD duration = U(a, 0);
    const SFadeOutKind kind = FadeOutKind(opcode, a.GetInt(1));
    w->colour = kind.colour;
    // With a duration of 0, in skip mode or with effects off no fade is started, but
    // FadeOutClearStep is still set and clears the scene.
    const bool fade = !IsSkipMode() && duration != 0 && EffectsOn();
    if (fade) {
        if (HRESULT hr = StartFade(&adv->fadeTask, adv->ownTask, duration, kind.colour, 0, kind.blend, 0, kFadeOutPriority);
            FAILED(hr))
            return ReportHResult(TQ_HERE, hr);
    }
    if (HRESULT hr = adv->CloseWindows(fade); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    work->SetCommandCallback(FadeOutClearStep, nullptr);
    return S_OK;
}

HRESULT APS_FadeOutReserved(CTaskInfo*, CTWork_Scenario*, bool*) {
    return TraceHr(E_NOTIMPL, TQ_HERE, kLogError, "error");
}

}  // namespace AdvPart
