/*
 * Runs a script command's body in one of two shapes and supplies the wait that can follow it. Both
 * runners refresh the skip state, take the unit's value word, read the arguments and call the
 * body; a failure at any of these steps is returned before a callback is installed. The argument
 * runner then lets the continuation the body left decide how the command ends, while the interrupt
 * runner installs a wait that polls the adventure's busy state.
 */
#include "Game/AdvPart/ScriptHandlers/CommandRunners.h"

#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

constexpr DWORD kLeftOrDecide = 0x01 | 0x80;

// The argument count is the unit's second word; none read gives a null accessor.
HRESULT ReadArgs(CTWork_Scenario* work, CParamCtrl3& args, CParamCtrl3** out) {
    *out = nullptr;
    const DWORD count = work->Reader().GetHeaderWord(1);
    if (count == 0) return S_OK;
    if (HRESULT hr = SetupArgs(args, count); FAILED(hr)) return hr;
    *out = &args;
    return S_OK;
}

HRESULT WaitWhileBusy(CTaskInfo* task, bool* again, bool sameFrame) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // S_OK without a completing call leaves the command in place, so the wait is called again next
    // frame.
    if (adv->IsBusy()) return S_OK;
    return sameFrame ? CompleteSameFrame(task, again) : CompleteNextFrame(task);
}

}  // namespace

HRESULT RunScriptCommandWithParams(CTaskInfo* task, CTWork_Scenario* work, bool* again, ScriptCommandBody body,
                                   ScenarioCommandHandler defaultContinuation) {
    UpdateSkipState();
    if (!work || !body) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The unit's own word goes with the cursor once the arguments are read.
    const DWORD value = work->Reader().GetHeaderValue();
    // The accessor given to the body points at this local, so a body must not keep it after
    // returning.
    CParamCtrl3 args(work->Reader());
    CParamCtrl3* accessor = nullptr;
    if (HRESULT hr = ReadArgs(work, args, &accessor); FAILED(hr)) return hr;
    ScenarioCommandHandler continuation = defaultContinuation;
    const HRESULT hr = body(task, accessor, value, &continuation);
    if (FAILED(hr)) return hr;
    // A null pointer here comes either from a null default or from a body that cleared it.
    if (continuation) {
        work->SetCommandCallback(continuation, nullptr);
        *again = false;
        return S_OK;
    }
    return CompleteSameFrame(task, again);
}

HRESULT RunInterruptCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again, InterruptCommandBody body) {
    UpdateSkipState();
    if (!work || !body) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTWork_Adventure* adv = nullptr;
    // The adventure is looked up before the arguments, so a failure here leaves them unread.
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    const DWORD value = work->Reader().GetHeaderValue();
    CParamCtrl3 args(work->Reader());
    CParamCtrl3* accessor = nullptr;
    if (HRESULT hr = ReadArgs(work, args, &accessor); FAILED(hr)) return hr;
    if (HRESULT hr = body(task, accessor, value, adv); FAILED(hr)) return hr;
    *again = false;
    work->SetCommandCallback(InterruptWait, nullptr);
    return S_OK;
}

HRESULT InterruptWait(CTaskInfo* task, CTWork_Scenario*, bool* again) { return WaitWhileBusy(task, again, false); }

HRESULT InterruptWaitSameFrame(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    return WaitWhileBusy(task, again, true);
}

bool IsCommandSkipRequested() {
    const SScenarioFrameInput in = GetScenarioFrameInput();
    return (in.press & kFastKey) != 0 || (in.trigger & kLeftOrDecide) != 0 || GetSkipModeFlag() != 0;
}

}  // namespace AdvPart
