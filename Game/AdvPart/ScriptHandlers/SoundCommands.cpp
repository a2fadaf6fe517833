/*
 * Runs the script's commands for music, effects and voices. A typical handler refreshes the skip
 * state, reads its arguments, clamps them, sends one request to the sound layer and completes in
 * the same frame. The two wait commands instead install a step as the command callback; that step
 * leaves the command open until the sound has ended and then completes it for the next frame.
 * Skipping mostly shortens fades to 0 or leaves sounds out, but the script still advances. The
 * clamping rules sit in functions that send no requests, so they can be used apart from the
 * handlers.
 */
#include "Game/AdvPart/ScriptHandlers/SoundCommands.h"

#include <algorithm>

#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/SoundControl/VoiceFade.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/UserInterface/SystemTray/SystemTray.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

// A fade time compared unsigned: -1 is a very long time, cut to the limit.
DWORD UnsignedFade(LONG fade) { return std::min(static_cast<DWORD>(fade), kSoundFadeLimitMs); }
// Limits a volume to 0..256; 0 stays 0 here, while SeValues gives it another meaning before it
// calls this.
LONG ClampVolume(LONG volume) { return std::clamp<LONG>(volume, 0, kSoundFullVolume); }

// The fast key held or skip mode on; the BGM handlers and the SE volume run the auto-mode
// bookkeeping once more first.
bool Skipping(bool autoBookkeeping) {
    if (autoBookkeeping) UpdateAutoMode();
    return IsFastKeyHeld() || GetSkipModeFlag() != 0;
}

// Reports a failure at this one place. Any success code becomes S_OK, and on a failure the
// handlers return before they complete the command.
HRESULT Request(HRESULT hr) { return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK; }

// Body of both play commands, which differ only in the loop flag. The arguments are channel, fade
// and volume. In the requests of these handlers the first argument selects the action: 1 starts, 0
// stops and 2 changes the volume.
HRESULT BgmPlayCommon(CTaskInfo* task, CTWork_Scenario* work, bool* again, bool loop) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 3); FAILED(hr)) return hr;
    const SSoundRequestValues v = BgmPlayValues(a.GetInt(0), a.GetInt(1), a.GetInt(2), Skipping(true));
    if (HRESULT hr = Request(RequestBgm(1, v.channel, loop, v.fadeMs, v.volume)); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

// BGM and SE volumes share one form.
HRESULT VolumeCommon(CTaskInfo* task, CTWork_Scenario* work, bool* again, HRESULT (*request)(int, LONG, bool, DWORD, LONG)) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 3); FAILED(hr)) return hr;
    const DWORD fade = Skipping(true) ? 0 : UnsignedFade(a.GetInt(1));
    // A volume of 0 is passed on as 0, so this command can silence a channel, unlike the start of
    // an effect, where 0 means full volume.
    if (HRESULT hr = Request(request(2, a.GetInt(0), false, fade, ClampVolume(a.GetInt(2)))); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

// A skip key only requests the stop. The command stays open after that and completes on a later
// call, once no voice is reported as playing. Skip mode by itself is not tested in this step,
// unlike in the effect wait.
HRESULT VoiceWaitStep(CTaskInfo* task, CTWork_Scenario*, bool*) {
    UpdateSkipState();
    if (!IsVoicePlaying()) return CompleteNextFrame(task);
    if (IsSkipKeyDown()) {
        if (HRESULT hr = Request(RequestVoice(0, 0, 0, false, 0)); FAILED(hr)) return hr;
    }
    return S_OK;
}

// The SE wait's step: the wait icon stays up (kind 0 while waiting) until no effect plays.
HRESULT SeWaitStep(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    UpdateSkipState();
    // Set again on each call while waiting and taken back only on the way out below, so an exit
    // added to this step has to consider it.
    adv->SetWaitIconFallback(true);
    if (HRESULT hr = adv->SetTextWaitType(0); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (HRESULT hr = SystemTray_SetButtonEnables(adv->trayTask, 3); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    HRESULT menu = S_OK;
    // When the menu handles the call, its result is returned at once and the sound state is not
    // looked at this time.
    if (adv->OnSystemMenuCommand(&menu, again, 1, SeWaitStep, 0)) return menu;
    // State 2 is the one that keeps the wait going; with any other state the command completes.
    if (GetSoundState(0, kSoundSe) == 2) {
        if (IsSkipKeyDown() || GetSkipModeFlag() != 0) {
            // The stop is only requested here. The step still returns with the command open, and a
            // later call sees the changed state and finishes.
            if (HRESULT hr = Request(RequestSe(0, 0, false, 0, kSoundFullVolume)); FAILED(hr)) return hr;
        }
        return S_OK;
    }
    adv->SetWaitIconFallback(false);
    return CompleteNextFrame(task);
}

}  // namespace

// Without skipping, a fade of -1 becomes 30000 ms and a volume of 300 becomes 256. When skipping,
// the fade is 0 but the music still starts, so the right piece is playing when skipping ends.
SSoundRequestValues BgmPlayValues(LONG channel, LONG fade, LONG volume, bool skipping) {
    SSoundRequestValues v;
    v.channel = channel;
    v.fadeMs = skipping ? 0 : UnsignedFade(fade);
    v.volume = ClampVolume(volume);
    return v;
}

// Leaves the volume at its full default, since the command has no volume argument. A fade of 45000
// becomes 30000.
SSoundRequestValues BgmChangeValues(LONG channel, LONG fade, bool skipping) {
    SSoundRequestValues v;
    v.channel = channel;
    // This one is compared signed: -1 switches at once.
    const LONG limited = std::min<LONG>(fade, static_cast<LONG>(kSoundFadeLimitMs));
    // Zero and negative times have to be caught before the cast, because -1 as a DWORD would be
    // 4294967295 ms.
    v.fadeMs = skipping || limited <= 0 ? 0 : static_cast<DWORD>(limited);
    return v;
}

SSoundRequestValues SeValues(LONG channel, LONG fade, LONG volume, bool loop, bool skipping) {
    SSoundRequestValues v;
    v.channel = channel;
    v.fadeMs = skipping ? 0 : UnsignedFade(fade);
    // A volume of 0 from the script means full volume, not silence. A negative one is clamped to
    // 0, so -5 gives silence and 300 gives 256.
    v.volume = volume == 0 ? kSoundFullVolume : ClampVolume(volume);
    // A one-shot effect is left out while skipping; a looping one starts at once.
    v.play = !skipping || loop;
    return v;
}

HRESULT APS_BgmPlay(CTaskInfo* task, CTWork_Scenario* work, bool* again) { return BgmPlayCommon(task, work, again, true); }

HRESULT APS_BgmPlayOnce(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return BgmPlayCommon(task, work, again, false);
}

HRESULT APS_BgmStop(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    // The helper runs for its auto-mode bookkeeping as well as for its answer, so it should be
    // called even where the fade would not depend on it.
    const DWORD fade = Skipping(true) ? 0 : UnsignedFade(a.GetInt(1));
    if (HRESULT hr = Request(RequestBgm(0, a.GetInt(0), false, fade, kSoundFullVolume)); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

// The arguments are the old channel, the new channel and the fade. The new music is started first
// and the old one is stopped with the same fade time, so the two overlap. If the stop fails, the
// new music has already been requested.
HRESULT APS_BgmChange(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 3); FAILED(hr)) return hr;
    const LONG old = a.GetInt(0);
    const SSoundRequestValues v = BgmChangeValues(a.GetInt(1), a.GetInt(2), Skipping(true));
    if (HRESULT hr = Request(RequestBgm(1, v.channel, true, v.fadeMs, kSoundFullVolume)); FAILED(hr)) return hr;
    // An old channel of 0 stops all music except the channel just started, which is why the new
    // channel has to be passed along.
    if (old == 0) {
        if (!StopBgmExcept(v.channel, v.fadeMs)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    } else if (HRESULT hr = Request(RequestBgm(0, old, false, v.fadeMs, kSoundFullVolume)); FAILED(hr)) {
        return hr;
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_BgmVolume(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return VolumeCommon(task, work, again, RequestBgm);
}

HRESULT APS_Se(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 4); FAILED(hr)) return hr;
    // Number 0 is refused before any request is made, and the command ends with E_FAIL instead of
    // completing.
    if (a.GetInt(0) == 0) {
        REPORT("ＳＥの番号には１以上の値を指定してください。");
        return E_FAIL;
    }
    const bool loop = a.GetInt(3) != 0;
    const SSoundRequestValues v = SeValues(a.GetInt(0), a.GetInt(1), a.GetInt(2), loop, Skipping(false));
    // A one-shot effect left out by skipping sends no request, yet the command completes normally
    // and the script goes on.
    if (v.play) {
        if (HRESULT hr = Request(RequestSe(1, v.channel, loop, v.fadeMs, v.volume)); FAILED(hr)) return hr;
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_SeStop(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    // Skipping does not shorten this fade.
    const DWORD fade = UnsignedFade(a.GetInt(1));
    if (HRESULT hr = Request(RequestSe(0, a.GetInt(0), false, fade, kSoundFullVolume)); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_SeVolume(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return VolumeCommon(task, work, again, RequestSe);
}

HRESULT APS_VoicePlay(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    const CParamAccess3& reader = work->Reader();
    // The voice number is split over two header words, low half first: 0x2345 and 0x0001 give
    // 0x00012345. It comes straight from the header, so no arguments are set up for this command.
    const DWORD id = static_cast<DWORD>(reader.GetHeaderWord(2)) | static_cast<DWORD>(reader.GetHeaderWord(3)) << 16;
    // While skipping, or with number 0, no voice starts and the command just completes. The skip
    // flags are read as they stand, since this handler does not refresh them.
    if (!IsFastKeyHeld() && GetSkipModeFlag() == 0 && id != 0) {
        if (HRESULT hr = Request(PlayVoiceById(id)); FAILED(hr)) return hr;
        // Reached only after the play request succeeded, so a voice that failed to start is not
        // registered for fading.
        RegisterVoiceForFade(id);
        SetVoiceFadeValue(id, 2);
    }
    return CompleteSameFrame(task, again);
}

// Sends the same stop request as a skipped voice wait, but completes without waiting for the voice
// to end.
HRESULT APS_VoiceStop(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    if (HRESULT hr = Request(RequestVoice(0, 0, 0, false, 0)); FAILED(hr)) return hr;
    return CompleteSameFrame(task, again);
}

HRESULT APS_SoundPush(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    UpdateSkipState();
    // A full stack is only reported: nothing is saved and the script goes on. A Push that fails,
    // in contrast, ends the command with an error.
    if (AdvSound::g_SoundStack.IsFull()) {
        REPORT("サウンドスタックが満杯です。これ以上サウンドを退避することはできません。");
    } else if (HRESULT hr = AdvSound::g_SoundStack.Push(); FAILED(hr)) {
        return ReportHResult(TQ_HERE, hr);
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_SoundPop(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    // The arguments are set up before this test, so they are read even when there is nothing to
    // restore. An empty stack is reported and the script continues. Otherwise Pop gets the
    // script's second argument first, and neither value is clamped here.
    if (AdvSound::g_SoundStack.IsEmpty()) {
        REPORT("サウンドスタックが空です。これ以上サウンドを戻すことはできません。");
    } else if (HRESULT hr = AdvSound::g_SoundStack.Pop(static_cast<DWORD>(a.GetInt(1)), static_cast<DWORD>(a.GetInt(0)));
               FAILED(hr)) {
        return ReportHResult(TQ_HERE, hr);
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_SoundClear(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    UpdateSkipState();
    AdvSound::g_SoundStack.Clear();
    return CompleteSameFrame(task, again);
}

HRESULT APS_SeWait(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    // Cleared once, before the step is installed; the step itself does not clear it.
    SetSkipLatch(false);
    ShowTaskIfAny(adv->waitIcon);
    // In auto mode the automatic wait must start before the step is installed; if it fails, the
    // command returns with no step set.
    if (GetAutoModeFlag() != 0) {
        if (HRESULT hr = adv->StartAutoWait(); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    work->SetCommandCallback(SeWaitStep, nullptr);
    *again = true;
    return S_OK;
}

// Installs the step and leaves completion to it. Unlike the effect wait, it needs no adventure
// work, shows no icon and starts no automatic wait.
HRESULT APS_VoiceWait(CTaskInfo*, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    SetSkipLatch(false);
    work->SetCommandCallback(VoiceWaitStep, nullptr);
    *again = true;
    return S_OK;
}

}  // namespace AdvPart
