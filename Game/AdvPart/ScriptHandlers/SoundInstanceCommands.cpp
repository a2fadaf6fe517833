/*
 * Manages sounds that a script holds through its local variables. The adventure's table maps a
 * variable's index to an instance, and the variable itself holds the instance's token, so lookups
 * pass both. Loading fills the table and playing sets a volume and starts the sound. Releasing
 * runs over several frames as a chain of callbacks: remember the volumes, fade them, stop the
 * sounds, then drop each entry once its thread has finished. The two release commands share that
 * chain and differ only in the function that collects their targets. Waiting ends with the sound,
 * a time limit or an input.
 */
#include "Game/AdvPart/ScriptHandlers/SoundInstanceCommands.h"

#include <new>
#include <vector>

#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Game/AdvPart/ScriptHandlers/CommandRunners.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/AdvPart/VeskWork.h"
#include "Lib/dx/OV.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

using SSoundInstance = CTWork_Adventure::SSoundInstance;

constexpr DWORD kLeftOrDecide = 0x81;
constexpr LONG kVolumeMax = 255;

// Logs the value in hexadecimal and decimal. Its callers here drop the result, so it does not
// decide the outcome; the loop around it chooses between skipping the item and stopping.
HRESULT LogParam(const CSrcPos* where, HRESULT hr, LONG value) {
    return TraceHr(hr, where, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(value),
                   static_cast<int>(value));
}

// The index of a local variable; a cell anywhere else (the global save's, a frame's) is refused.
bool LocalIndexOf(const LONG* cell, DWORD* index) {
    CScenarioVariable& locals = LocalScenarioVariables();
    const LONG* begin = locals.Values();
    // The range is checked before the subtraction, which only has meaning inside one array. With
    // 100 variables the last accepted index is 99. On refusal the index is left unwritten.
    if (!cell || !begin || cell < begin || cell >= begin + locals.Count()) return false;
    *index = static_cast<DWORD>(cell - begin);
    return true;
}

// A variable of a command and its index.
struct STarget {
    // Points into the local variable table. The cell receives the token when an instance is opened
    // and is set to 0 when the instance is released.
    LONG* cell;
    DWORD index;
};

// Reads argument i as a variable, not as a value. Callers must not use the result after a failure,
// because the cell may be set while the index is not.
HRESULT ResolveArg(CParamCtrl3& args, DWORD i, STarget* out) {
    out->cell = args.GetVariableRef(i);
    if (!LocalIndexOf(out->cell, &out->index)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

// Playing while its play thread runs; ended (or never started) once it has finished.
HRESULT IsPlaying(SSoundInstance* entry, bool* playing) {
    // A timeout of 0 only polls, so the frame is not held up.
    const DWORD r = entry->sound->Wait(0);
    *playing = r == WAIT_TIMEOUT;
    if (r == 0 || r == WAIT_TIMEOUT) return S_OK;
    const auto v = static_cast<LONG>(r);
    // A code with the top bit set is passed on as an HRESULT already. Any other is wrapped as a
    // Win32 error, so 6 becomes 0x80070006.
    return v < 0 ? static_cast<HRESULT>(v) : static_cast<HRESULT>(0x80070000u | (r & 0xFFFF));
}

// Shared by the start of the wait command and its step, so the same inputs end the wait at either
// point.
bool SkipInput() {
    const SScenarioFrameInput in = GetScenarioFrameInput();
    return (in.trigger & kLeftOrDecide) != 0 || (in.press & kFastKey) != 0;
}

// ---- 379 and 381: the variables of one stage ----

// The listed variables of the command; the reader is put back where it stands, so that every
// stage reads the same list again.
HRESULT ListedTargets(CTWork_Scenario* work, CTWork_Adventure*, std::vector<STarget>* out) {
    CParamAccess3& reader = work->Reader();
    const DWORD position = reader.GetOffset();
    CParamCtrl3 args(reader);
    const DWORD n = reader.GetHeaderWord(1);
    // With no listed variables the setup is skipped and the target list stays empty, which lets
    // the release complete at once.
    if (n > 0) {
        if (HRESULT hr = SetupArgs(args, n); FAILED(hr)) return hr;
    }
    for (DWORD i = 0; i < n; ++i) {
        STarget t{};
        // A bad argument is logged and passed over; the other variables of the list are still
        // handled.
        if (!LocalIndexOf(args.GetVariableRef(i), &t.index)) {
            LogParam(TQ_HERE, E_FAIL, static_cast<LONG>(position));
            continue;
        }
        t.cell = args.GetVariableRef(i);
        out->push_back(t);
    }
    reader.Seek(position);
    return S_OK;
}

// Every instance of the table, in key order.
HRESULT AllTargets(CTWork_Scenario*, CTWork_Adventure* adv, std::vector<STarget>* out) {
    // Counts the entries only to identify one in the log, so it advances on both paths of the
    // loop.
    LONG position = 0;
    for (const auto& [index, entry] : adv->soundInstances) {
        LONG* cell = LocalScenarioVariables().GetByIndex(index);
        if (!cell) {
            LogParam(TQ_HERE, E_FAIL, position++);
            continue;
        }
        // The targets are copied into a list because the later steps erase entries from the table,
        // which would invalidate an iterator still walking it.
        out->push_back({cell, index});
        ++position;
    }
    return S_OK;
}

using TargetsFn = HRESULT (*)(CTWork_Scenario*, CTWork_Adventure*, std::vector<STarget>*);

// The variable's instance while it plays; one that has ended (or none) goes, and the variable
// then holds 0.
HRESULT PlayingInstance(CTWork_Adventure* adv, const STarget& t, SSoundInstance** out) {
    *out = nullptr;
    SSoundInstance* entry = adv->FindSoundInstance(t.index, *t.cell);
    bool playing = false;
    if (entry) {
        // When the poll fails, the entry and its variable are both left as they were.
        if (HRESULT hr = IsPlaying(entry, &playing); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    if (playing) {
        *out = entry;
    } else {
        // Erases by index alone, so an entry that the lookup did not return goes as well; with no
        // entry under that index nothing happens. Pointers to the erased entry are invalid
        // afterwards, which is why the stages look their instances up again instead of keeping
        // them.
        adv->soundInstances.erase(t.index);
        *t.cell = 0;
    }
    return S_OK;
}

// Remembers the volume of each instance that still plays; releases the others.
HRESULT CheckStage(CTWork_Adventure* adv, const std::vector<STarget>& targets, bool* anyPlaying) {
    *anyPlaying = false;
    for (const STarget& t : targets) {
        SSoundInstance* entry = nullptr;
        if (HRESULT hr = PlayingInstance(adv, t, &entry); FAILED(hr)) return hr;
        if (!entry) continue;
        // Taken once, before the fade starts. The fade scales this fixed value; reading the
        // current volume in each frame would apply the fade on top of itself.
        entry->savedVolume = AttenuationToVolume(entry->sound->GetVolume());
        // Cleared so that the stop stage sends its stop once for this release.
        entry->stop = 0;
        *anyPlaying = true;
    }
    return S_OK;
}

// Runs until no target plays. The first call stops each sound and marks it; later calls only poll.
// When a thread has finished, PlayingInstance drops the entry and sets the variable to 0, and once
// none is left the command completes.
template <TargetsFn Targets>
HRESULT StopStage(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    std::vector<STarget> targets;
    if (HRESULT hr = Targets(work, adv, &targets); FAILED(hr)) return hr;
    bool anyPlaying = false;
    for (const STarget& t : targets) {
        SSoundInstance* entry = nullptr;
        if (HRESULT hr = PlayingInstance(adv, t, &entry); FAILED(hr)) return hr;
        if (!entry) continue;
        // The mark keeps Stop from being called again while the thread is still winding down.
        if (!entry->stop) {
            if (!entry->sound->Stop()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
            entry->stop = 1;
        }
        anyPlaying = true;
    }
    return anyPlaying ? S_OK : CompleteNextFrame(task);
}

// The volumes fall to 0 over 200 ms; then the stop stage, from the next frame.
template <TargetsFn Targets>
HRESULT FadeStage(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // The fade object was stored by RunRelease. A wait object of another type means the stages are
    // out of step, and the command fails.
    auto* fade = dynamic_cast<CVeskTSTSEStopAllHandler*>(work->GetWaitObject());
    if (!fade) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // When the fade is over, only the next callback changes. This call still goes on, so the final
    // volume is set before the stop stage runs.
    if (!fade->Update(EffectNow())) work->SetCommandCallback(StopStage<Targets>, nullptr);
    std::vector<STarget> targets;
    if (HRESULT hr = Targets(work, adv, &targets); FAILED(hr)) return hr;
    for (const STarget& t : targets) {
        SSoundInstance* entry = adv->FindSoundInstance(t.index, *t.cell);
        bool playing = false;
        // Ended instances are passed over without being erased, and a failed poll is ignored here;
        // the stop stage polls again and deals with both.
        if (entry && SUCCEEDED(IsPlaying(entry, &playing)) && playing)
            entry->sound->SetVolume(VolumeToAttenuation(fade->Scale(entry->savedVolume)));
    }
    return S_OK;
}

// First step of both release commands. Instances that have already ended are dropped by
// CheckStage, and if none plays the command completes without a fade.
template <TargetsFn Targets>
HRESULT RunRelease(CTaskInfo* task, CTWork_Scenario* work) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    std::vector<STarget> targets;
    if (HRESULT hr = Targets(work, adv, &targets); FAILED(hr)) return hr;
    bool anyPlaying = false;
    if (HRESULT hr = CheckStage(adv, targets, &anyPlaying); FAILED(hr)) return hr;
    if (!anyPlaying) return CompleteNextFrame(task);
    auto* fade = new (std::nothrow) CVeskTSTSEStopAllHandler(EffectNow());
    if (!fade) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // The fade object is handed to the work, where FadeStage finds it again, so it must be set
    // before that callback can run. Nothing here deletes it.
    work->SetWaitObject(fade);
    work->SetCommandCallback(FadeStage<Targets>, nullptr);
    return S_OK;
}

// ---- 376 and 378 ----

HRESULT LoadBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Missing arguments count as sound 0 and return just below, so args is not null in the loop.
    const LONG id = args ? args->GetInt(0) : 0;
    if (id <= 0) return S_OK;
    // The instances loaded before a failure stay.
    for (DWORD i = 1; i < args->Count(); ++i) {
        LONG* cell = args->GetVariableRef(i);
        DWORD index = 0;
        if (!LocalIndexOf(cell, &index)) {
            LogParam(TQ_HERE, E_FAIL, id);
            break;
        }
        // A variable whose index is still in the table is not loaded over; it has to be released
        // first. Like a bad variable, it ends the loop, so the variables after it are not loaded.
        if (adv->soundInstances.count(index)) {
            LogParam(TQ_HERE, E_OUTOFMEMORY, id);
            break;
        }
        SSoundInstance& entry = adv->soundInstances[index];
        entry.variableIndex = index;
        entry.soundId = static_cast<DWORD>(id);
        // Without a ready sound system the entry is kept with its index and sound number, but no
        // sound is opened and the variable keeps its value.
        if (!IsSoundReady()) continue;
        // A failed open ends the loop, yet the command still returns S_OK and the script goes on.
        if (FAILED(adv->OpenSoundInstance(&entry))) break;
        *cell = entry.token;
    }
    return S_OK;
}

HRESULT PlayBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (!args) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    STarget t{};
    if (HRESULT hr = ResolveArg(*args, 0, &t); FAILED(hr)) return hr;
    SSoundInstance* entry = adv->FindSoundInstance(t.index, *t.cell);
    // With effects switched off or no instance found, the command does nothing and still succeeds.
    if (!g_GameSystemInf.IsSeOn() || !entry) return S_OK;
    LONG share = args->GetInt(1);
    share = share < 0 ? 0 : share > kVolumeMax ? kVolumeMax : share;
    // The script's share is limited to 0..255 and scales the system volume in 256ths: a system
    // volume of 200 with share 128 gives 100, and with share 255 it gives 199, just under the full
    // value.
    const LONG volume = (g_GameSystemInf.GetVolume(1) * share) >> 8;
    // Set before Play, so the sound starts at the right level.
    entry->sound->SetVolume(VolumeToAttenuation(volume));
    if (entry->sound->Play() != 0) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    entry->played = 1;
    return S_OK;
}

// ---- 380 ----

HRESULT InstanceWaitStep(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    HRESULT hr = S_OK;
    auto* w = GetVeskWork<CVeskTSTSEWaitHandler>(work, &hr);
    // A missing work object ends the step with the code that the lookup put in hr.
    if (!w) return hr;
    // Uses the token kept when the wait began, not the variable's present value, so the wait stays
    // tied to the instance it started with.
    SSoundInstance* entry = adv->FindSoundInstance(w->variableIndex, w->token);
    bool playing = false;
    if (entry && FAILED(hr = IsPlaying(entry, &playing))) return ReportHResult(TQ_HERE, hr);
    // The wait goes on only while the sound plays, the time limit runs and no permitted skip input
    // comes. An instance that is no longer found counts as not playing, so the command completes.
    if (playing && w->Running(EffectNow()) && !(w->skippable && SkipInput())) return S_OK;
    return CompleteNextFrame(task);
}

}  // namespace

HRESULT APS_SoundInstanceLoad(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, LoadBody, nullptr);
}

HRESULT APS_SoundInstancePlay(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, PlayBody, nullptr);
}

HRESULT APS_SoundInstanceRelease(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return RunRelease<ListedTargets>(task, work);
}

HRESULT APS_SoundInstanceReleaseAll(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return RunRelease<AllTargets>(task, work);
}

HRESULT APS_SoundInstanceWait(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    CParamCtrl3 args(work->Reader());
    if (HRESULT hr = SetupArgs(args, work->Reader().GetHeaderWord(1)); FAILED(hr)) return hr;
    STarget t{};
    if (HRESULT hr = ResolveArg(args, 0, &t); FAILED(hr)) return hr;
    SSoundInstance* entry = adv->FindSoundInstance(t.index, *t.cell);
    // The limit is unsigned: 0 ends the wait at once, and -1 becomes 4294967295, a very long one.
    const DWORD limit = static_cast<DWORD>(args.GetInt(1));
    const DWORD skippable = args.GetInt(2) != 0 ? 1 : 0;
    // These cases need no poll, so the command completes before the sound is asked and before a
    // wait object is created.
    if (!entry || limit == 0 || (skippable && SkipInput())) return CompleteNextFrame(task);
    bool playing = false;
    if (HRESULT hr = IsPlaying(entry, &playing); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (!playing) return CompleteNextFrame(task);
    // Stores the index and token rather than a pointer, since the entry may be erased while the
    // wait is running.
    auto* w = new (std::nothrow) CVeskTSTSEWaitHandler(t.index, entry->token, skippable, EffectNow(), limit);
    if (!w) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    work->SetWaitObject(w);
    work->SetCommandCallback(InstanceWaitStep, nullptr);
    return S_OK;
}

}  // namespace AdvPart
