/*
 * Runs the flow commands of the scenario interpreter: jumps, calls, returns, comparisons,
 * switches, condition chains and the timed wait. A typical handler updates the skip state, reads
 * the mode and argument count from the command header, loads its arguments and passes a label, a
 * file and a condition to BranchToLabel. That either steps to the next command or moves the reader
 * and dispatches what it finds there. Calls save a return point on the local scene's call stack
 * before moving, and ScenarioReturn pops it. Handlers set *again only once the move has succeeded.
 */
#include "Common/ScenarioControl/StandardCommands.h"

#include <cstring>

#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/TaskSystem/TaskUtility.h"

using namespace tq;

namespace {

// Mode 1 is a plain jump and mode 2 a call that carries a return label.
DWORD ModeOf(CTWork_Scenario* work) { return work->Reader().GetHeaderWord(2); }
DWORD ArgCountOf(CTWork_Scenario* work) { return work->Reader().GetHeaderWord(1); }

// The argument as a file name when it is a string; any other kind means "this file".
const char* FileArg(const CParamCtrl3& args, DWORD i) {
    return args.GetType(i) == kParamString ? args.GetString(i) : nullptr;
}

// Must run before BranchToLabel, which takes every mode other than 1 for a call and would push a
// return point for a bad value.
bool CheckFlowMode(DWORD mode) {
    if (mode == 1 || mode == 2) return true;
    scn::Log(TQ_HERE, 0, "error");
    return false;
}

HRESULT Advance(CTaskInfo* task, bool* again) {
    const HRESULT hr = NextCommand(task, nullptr, 0);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    *again = true;
    return S_OK;
}

// Arguments are left value, right value, label, file and, in mode 2, a return label. For a
// less-than test, values 5 and 3 give false, so BranchToLabel ignores the labels and steps to the
// next command.
HRESULT CompareAndBranch(CTaskInfo* task, CTWork_Scenario* work, bool* again, bool (*compare)(LONG, LONG)) {
    UpdateSkipState();
    const DWORD mode = ModeOf(work);
    if (!CheckFlowMode(mode)) return E_FAIL;
    CParamCtrl3 args(work->Reader());
    HRESULT hr = args.Setup(ArgCountOf(work));
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    const bool holds = compare(args.GetInt(0), args.GetInt(1));
    hr = BranchToLabel(task, work, mode, FileArg(args, 3), args.GetString(2), mode == 2 ? args.GetString(4) : nullptr,
                       holds);
    if (FAILED(hr)) return hr;
    *again = true;
    return S_OK;
}

}  // namespace

// One static record serves the whole program: Cmd_Wait overwrites it and WaitCountdownCallback
// counts it down, so it describes one wait at a time.
SScenarioWaitRecord& ScenarioWaitRecord() {
    static SScenarioWaitRecord record;
    return record;
}

// ---- jumps, calls, returns ----

namespace {
// ScenarioGotoLabel on the task's work.
HRESULT GotoLabel(CTaskInfo* task, CTWork_Scenario* work, const char* file, const char* label) {
    if (!label) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    HRESULT hr = S_OK;
    // The file has to be open before the label search, since the search runs on the reader's
    // current content. If the label is then missing, the work stays on the new file.
    if (file) {
        hr = OpenScenarioAtOffset(task, file, 0);
        if (FAILED(hr)) {
            scn::LogHr(hr, TQ_HERE, 0, "error");
            scn::Report(TQ_HERE, "シナリオファイル \"%s\" が存在していないか、無効なファイルです。", file);
            return hr;
        }
        LocalSceneParam_SetName(file);
        LocalSceneParam_SetDigest(work->GetDigest());
    }
    if (!work->Reader().GoToLabel(label)) {
        scn::Log(TQ_HERE, 0, "error");
        scn::Report(TQ_HERE, "シナリオファイル \"%s\" 内にラベル \"%s\" が存在していません。",
                    file ? file : work->GetFileName(), label);
        return E_FAIL;
    }
    // Taken after the search, so the stored offset is that of the label's position and not of the
    // jump command.
    LocalSceneParam_SetCommandOffset(work->Reader().GetOffset());
    return S_OK;
}
}  // namespace

HRESULT ScenarioGotoLabel(CTaskInfo* task, const char* file, const char* label) {
    if (!task || !label) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    CTWork_Scenario* work = nullptr;
    const HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) return hr;
    return GotoLabel(task, work, file, label);
}

namespace {
// Has to run while the calling file is still open, because name and line are read from the work. A
// name that CopyNameField refuses ends the call before anything is pushed. frameFlag 1 tells
// ScenarioReturn that an argument frame must be popped too.
HRESULT PushReturnPoint(CTWork_Scenario* work, const char* returnLabel, BYTE frameFlag) {
    ScenarioReturnPoint point;
    HRESULT hr = CopyNameField(point.fileName, sizeof point.fileName, work->GetFileName());
    if (SUCCEEDED(hr)) hr = CopyNameField(point.returnLabel, sizeof point.returnLabel, returnLabel ? returnLabel : "");
    if (FAILED(hr)) return hr;
    point.line = work->GetLine();
    point.frameFlag = frameFlag;
    return LocalSceneParam_PushCall(&point);
}
}  // namespace

HRESULT ScenarioCallLabel(CTaskInfo* task, const char* file, const char* label, const char* returnLabel) {
    if (!task || !label) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    CTWork_Scenario* work = nullptr;
    HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) return hr;
    // Pushed before the jump so that the return point names the caller and not the target file.
    if (FAILED(hr = PushReturnPoint(work, returnLabel, 0))) return hr;
    return ScenarioGotoLabel(task, file, label);
}

// Undoes one call: pops the return point, drops the argument frame if there is one, reopens the
// caller at its return label and steps past the command there. An empty stack gives kHrNoMoreItems
// and changes nothing.
HRESULT ScenarioReturn(CTaskInfo* task) {
    CTWork_Scenario* work = nullptr;
    HRESULT hr = ScenarioWorkOf(task, &work);
    if (FAILED(hr)) return hr;
    if (LocalSceneParam_HasCalls() == 0) {
        scn::Report(TQ_HERE, "コールスタックが空です。これ以上戻ることはできません。");
        return scn::kHrNoMoreItems;
    }
    ScenarioReturnPoint point;
    if (FAILED(hr = LocalSceneParam_PopCall(&point))) return hr;
    // Only Cmd_Call pushes a frame. ScenarioCallLabel stores 0, and popping then would remove a
    // frame that belongs to an outer call.
    if (point.frameFlag) work->Reader().PopFrame();
    hr = OpenScenarioAtLabel(task, point.fileName, point.returnLabel, true);
    if (FAILED(hr)) {
        scn::LogHr(hr, TQ_HERE, 0, "error");
        scn::Report(TQ_HERE, "シナリオファイルを開けませんでした。");
        return hr;
    }
    LocalSceneParam_SetDigest(work->GetDigest());
    // Back to the calling command's start, then past it and its arguments.
    return NextCommand(task, nullptr, work->Reader().GetHeaderWord(1));
}

// A false condition steps on without looking at mode or labels. Otherwise mode 1 jumps and any
// other mode calls, so callers check the mode first.
HRESULT BranchToLabel(CTaskInfo* task, CTWork_Scenario* work, DWORD mode, const char* file, const char* label,
                      const char* returnLabel, bool condition) {
    if (!condition) return NextCommand(task, nullptr, 0);
    HRESULT hr = mode == 1 ? ScenarioGotoLabel(task, file, label) : ScenarioCallLabel(task, file, label, returnLabel);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    (void)work;
    // The jump only repositioned the reader, so the command at the label still has to be
    // dispatched.
    return DispatchCurrentCommand(task);
}

// ---- handlers ----

HRESULT Cmd_Nop(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    return Cmd_Default(task, work, again);
}

// A failed step is logged but returned as S_OK with *again untouched, unlike Advance, which passes
// the error on.
HRESULT Cmd_Default(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    const HRESULT hr = NextCommand(task, nullptr, 0);
    if (FAILED(hr)) {
        scn::LogHr(hr, TQ_HERE, 0, "error");
        return S_OK;
    }
    *again = true;
    return S_OK;
}

HRESULT Cmd_Return(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    UpdateSkipState();
    // Tested here as well as in ScenarioReturn, so that a script returning once too often gets its
    // own message and E_FAIL instead of kHrNoMoreItems.
    if (LocalSceneParam_HasCalls() == 0) {
        scn::Report(TQ_HERE, "コールスタックが空です。これ以上 return/ret を実行することはできません。");
        return E_FAIL;
    }
    const HRESULT hr = ScenarioReturn(task);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    *again = true;
    return S_OK;
}

// A call whose arguments stay readable as a frame until the matching return. Argument 0 is the
// label, argument 1 the file if it is a string, and the last one the return label; with n = 4 that
// is argument 3.
HRESULT Cmd_Call(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamAccess3& reader = work->Reader();
    const DWORD n = ArgCountOf(work);
    HRESULT hr = reader.PushFrame();
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    // The frame stays on the stack; copy what the jump needs before files change under it.
    const std::string target = reader.GetFrameArgString(0) ? reader.GetFrameArgString(0) : "";
    const bool hasFile = reader.GetFrameArgType(1) == kParamString;
    const std::string file = hasFile ? reader.GetFrameArgString(1) : "";
    // Can stay a bare pointer because PushReturnPoint uses it before another file is opened.
    const char* ret = n > 0 ? reader.GetFrameArgString(n - 1) : nullptr;
    // Flag 1 pairs with the PushFrame above and makes ScenarioReturn pop that frame.
    if (FAILED(hr = PushReturnPoint(work, ret, 1))) return scn::LogHr(hr, TQ_HERE, 0, "error");
    if (hasFile && FAILED(hr = OpenScenarioAtOffset(task, file.c_str(), 0))) return scn::LogHr(hr, TQ_HERE, 0, "error");
    if (!reader.GoToCallLabel(target.c_str())) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    if (FAILED(hr = DispatchCurrentCommand(task))) return hr;
    *again = true;
    return S_OK;
}

HRESULT Cmd_Goto(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 args(work->Reader());
    HRESULT hr = S_OK;
    char label[CParamAccess3::kMaxShortLabel];
    // The command has two encodings: a short label read straight into the buffer, which stays in
    // this file, or two arguments, label and file.
    if (work->Reader().ReadShortLabel(label)) {
        hr = GotoLabel(task, work, nullptr, label);
    } else {
        hr = args.Setup(2);
        if (SUCCEEDED(hr)) hr = GotoLabel(task, work, FileArg(args, 1), args.GetString(0));
    }
    // Label and file come from args, so it is freed only after the jump has used them.
    args.Free();
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    work->DispatchCurrent();
    *again = true;
    return S_OK;
}

HRESULT Cmd_CallWithReturn(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    if (ModeOf(work) != 2) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    CParamCtrl3 args(work->Reader());
    HRESULT hr = args.Setup(ArgCountOf(work));
    // The return label comes first here: argument 0 is the return label, 1 the target and 2 the
    // file.
    if (SUCCEEDED(hr)) hr = ScenarioCallLabel(task, FileArg(args, 2), args.GetString(1), args.GetString(0));
    args.Free();
    if (SUCCEEDED(hr)) hr = DispatchCurrentCommand(task);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    *again = true;
    return S_OK;
}

HRESULT Cmd_BranchOnRv(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    const DWORD mode = ModeOf(work);
    if (!CheckFlowMode(mode)) return E_FAIL;
    CParamCtrl3 args(work->Reader());
    HRESULT hr = args.Setup(ArgCountOf(work));
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    // The branch needs this variable, so a missing one is an error, while the timed wait just
    // skips storing its result.
    const LONG* rv = FindScenarioVariable("rv");
    if (!rv) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    // Arguments are the value to match, label, file and, in mode 2, the return label.
    hr = BranchToLabel(task, work, mode, FileArg(args, 2), args.GetString(1), mode == 2 ? args.GetString(3) : nullptr,
                       *rv == args.GetInt(0));
    if (FAILED(hr)) return hr;
    *again = true;
    return S_OK;
}

// The six comparisons differ only in their lambda, which captures nothing and so converts to the
// function pointer CompareAndBranch takes. Values are signed: -1 is less than 0.
HRESULT Cmd_BranchIfEqual(CTaskInfo* t, CTWork_Scenario* w, bool* a) {
    return CompareAndBranch(t, w, a, [](LONG x, LONG y) { return x == y; });
}
HRESULT Cmd_BranchIfNotEqual(CTaskInfo* t, CTWork_Scenario* w, bool* a) {
    return CompareAndBranch(t, w, a, [](LONG x, LONG y) { return x != y; });
}
HRESULT Cmd_BranchIfLess(CTaskInfo* t, CTWork_Scenario* w, bool* a) {
    return CompareAndBranch(t, w, a, [](LONG x, LONG y) { return x < y; });
}
HRESULT Cmd_BranchIfGreater(CTaskInfo* t, CTWork_Scenario* w, bool* a) {
    return CompareAndBranch(t, w, a, [](LONG x, LONG y) { return x > y; });
}
HRESULT Cmd_BranchIfLessEqual(CTaskInfo* t, CTWork_Scenario* w, bool* a) {
    return CompareAndBranch(t, w, a, [](LONG x, LONG y) { return x <= y; });
}
HRESULT Cmd_BranchIfGreaterEqual(CTaskInfo* t, CTWork_Scenario* w, bool* a) {
    return CompareAndBranch(t, w, a, [](LONG x, LONG y) { return x >= y; });
}

HRESULT Cmd_NotImplemented(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    return NotImplementedCommand(task, work, "");
}

// Arguments are the value, a default label and file, then triples of case value, label and file,
// and in mode 2 a final return label.
HRESULT Cmd_Switch(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    const DWORD mode = ModeOf(work);
    if (!CheckFlowMode(mode)) return E_FAIL;
    const DWORD n = ArgCountOf(work);
    CParamCtrl3 args(work->Reader());
    HRESULT hr = args.Setup(n);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    const LONG value = args.GetInt(0);
    const char* label = args.GetString(1);
    const char* file = FileArg(args, 2);
    const DWORD tail = mode == 2 ? 1 : 0;
    // The size test keeps the unsigned subtraction from wrapping on short lists. In mode 2 with n
    // = 10, tail is 1 and (10 - 3 - 1) / 3 gives 2 cases, at 3 and 6, with the return label at 9.
    // An incomplete triple is ignored.
    const DWORD cases = n >= 3 + tail ? (n - 3 - tail) / 3 : 0;
    for (DWORD j = 0; j < cases; ++j) {
        // The first match wins, so a later duplicate case is never reached.
        if (args.GetInt(3 + 3 * j) == value) {
            label = args.GetString(4 + 3 * j);
            file = FileArg(args, 5 + 3 * j);
            break;
        }
    }
    const char* ret = mode == 2 && n > 0 ? args.GetString(n - 1) : nullptr;
    hr = BranchToLabel(task, work, mode, file, label, ret, true);
    if (FAILED(hr)) return hr;
    *again = true;
    return S_OK;
}

// Loads two arguments and uses neither value, but arguments that cannot be loaded still fail the
// command.
HRESULT Cmd_Marker(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 args(work->Reader());
    const HRESULT hr = args.Setup(2);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    return Advance(task, again);
}

// Steps on like Advance but leaves *again untouched, which is its only difference from a plain
// step.
HRESULT Cmd_Yield(CTaskInfo* task, CTWork_Scenario*, bool*) {
    UpdateSkipState();
    const HRESULT hr = NextCommand(task, nullptr, 0);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    return S_OK;
}

// ---- condition blocks ----

LONG EvaluateCondition(const CParamCtrl3& args, DWORD i) {
    // A condition takes four arguments: the join at i, which the caller handles, then left value,
    // operator and right value.
    const LONG left = args.GetInt(i + 1);
    const LONG right = args.GetInt(i + 3);
    switch (args.GetInt(i + 2)) {
    case 0: return left == right;
    case 1: return left != right;
    case 2: return left < right;
    case 3: return left >= right;
    // An unknown operator counts as true.
    default: return 1;
    }
}

// c is the index of the first condition, l that of the label with its file right after, and r that
// of the return label or -1 for none.
HRESULT EvaluateConditionChain(CTaskInfo* task, CTWork_Scenario* work, DWORD c, DWORD l, LONG r) {
    const DWORD n = ArgCountOf(work);
    const DWORD mode = ModeOf(work);
    CParamCtrl3 args(work->Reader());
    if (n > 0) {
        const HRESULT hr = args.Setup(n);
        if (FAILED(hr)) {
            scn::Log(TQ_HERE, 0, "error");
            return hr;
        }
    }
    bool result = true;
    // A zero in the first join slot means there is no condition, and the branch is taken.
    if (args.GetInt(c) != 0) {
        // With n = 10 and c = 2 there are two groups, at 2 and 6. A nonzero first join without a
        // full group gives false.
        const DWORD groups = n > c ? (n - c) / 4 : 0;
        result = groups > 0 && EvaluateCondition(args, c) != 0;
        for (DWORD g = 1; g < groups; ++g) {
            const DWORD at = c + 4 * g;
            const LONG join = args.GetInt(at);
            // Join 1 is "and", 2 is "or". Stopping at an "or" once true, and passing over an "and"
            // once false, makes "and" bind tighter: for false and X or true, X is skipped and the
            // last term makes the result true.
            if (join == 2 && result) break;
            if (join != 2 && !result) continue;
            const bool term = EvaluateCondition(args, at) != 0;
            if (join == 1)
                result = result && term;
            else if (join == 2)
                result = result || term;
        }
    }
    const char* ret = r >= 0 ? args.GetString(static_cast<DWORD>(r)) : nullptr;
    const HRESULT hr = BranchToLabel(task, work, mode, FileArg(args, l + 1), args.GetString(l), ret, result);
    if (FAILED(hr)) {
        scn::Log(TQ_HERE, 0, "error : param=0x%08X, (0n%d)", mode, static_cast<int>(mode));
        return hr;
    }
    return S_OK;
}

HRESULT Cmd_IfJump(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    // Without a return label there is nothing a call could come back to.
    if (ModeOf(work) != 1) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    // Label at 0, file at 1, conditions from 2, no return label.
    const HRESULT hr = EvaluateConditionChain(task, work, 2, 0, -1);
    if (FAILED(hr)) return hr;
    *again = true;
    return S_OK;
}

HRESULT Cmd_IfJumpWithReturn(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    // The return label at 0 shifts the rest by one: label at 1, file at 2, conditions from 3.
    const HRESULT hr = EvaluateConditionChain(task, work, 3, 1, 0);
    if (FAILED(hr)) return hr;
    *again = true;
    return S_OK;
}

// ---- timed wait ----

HRESULT Cmd_Wait(CTaskInfo*, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    CParamCtrl3 args(work->Reader());
    const HRESULT hr = args.Setup(2);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    SScenarioWaitRecord& wait = ScenarioWaitRecord();
    wait.remaining = static_cast<DWORD>(args.GetInt(0));
    wait.skippable = args.GetInt(1) != 0;
    // A wait that cannot be skipped also ends a latched skip; the skip flag is left alone.
    if (!wait.skippable) SetSkipLatch(false);
    // Nothing is counted here; the callback does that and steps on when the time is up.
    work->SetCommandCallback(WaitCountdownCallback, nullptr);
    return S_OK;
}

HRESULT WaitCountdownCallback(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    // Runs before the skip test, so a key pressed now sets the latch and ends a skippable wait in
    // this same call.
    UpdateSkipState();
    SScenarioWaitRecord& wait = ScenarioWaitRecord();
    const DWORD elapsed = GetScenarioFrameElapsed();
    // Stops at zero: with 10 ms left and a 16 ms frame, a plain subtraction would wrap to
    // 4294967290.
    wait.remaining = elapsed >= wait.remaining ? 0 : wait.remaining - elapsed;
    const bool skipped = wait.skippable && (IsSkipKeyDown() || IsSkipMode());
    if (skipped) wait.remaining = 0;
    if (wait.remaining > 0) return S_OK;
    LONG* rv = FindScenarioVariable("rv");
    // Tells the script how the wait ended. A skip in the very frame the time runs out still stores
    // 1.
    if (rv) *rv = skipped ? 1 : 0;
    return Advance(task, again);
}
