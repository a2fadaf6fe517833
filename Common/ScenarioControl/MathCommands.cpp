/*
 * Implements the scenario commands that change variables: plain arithmetic, arithmetic with an
 * operand chosen by the variable "rv", bit arrays and random numbers. Each Cmd_ function forwards
 * to a shared routine or, for the random command, does the work itself. The routines decode the
 * arguments, check them, change the target and end in Finish, which steps to the next command. A
 * refused command returns a failure before that step, so the work stays on it. "rv" links commands
 * together: tests and random numbers write it, and the ByRv forms read it.
 */
#include <climits>
#include <cstdlib>

#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/ScenarioControl/StandardCommands.h"

using namespace tq;

namespace {

// One arithmetic operation; false refuses the operands (the variable keeps its value).
using MathOp = bool (*)(LONG& cell, LONG value);

// Two's complement with wrap-around, computed unsigned so that overflow is defined.
bool OpAssign(LONG& c, LONG v) { return c = v, true; }
// For example, 0x7FFFFFFF + 1 gives the most negative value here, where a signed addition would be
// undefined.
bool OpAdd(LONG& c, LONG v) { return c = static_cast<LONG>(static_cast<DWORD>(c) + static_cast<DWORD>(v)), true; }
bool OpSub(LONG& c, LONG v) { return c = static_cast<LONG>(static_cast<DWORD>(c) - static_cast<DWORD>(v)), true; }
bool OpMul(LONG& c, LONG v) { return c = static_cast<LONG>(static_cast<DWORD>(c) * static_cast<DWORD>(v)), true; }
bool OpDiv(LONG& c, LONG v) {
    // Division by zero and the one quotient that does not fit fail the command instead of trapping.
    if (v == 0 || (c == INT_MIN && v == -1)) return false;
    // Integer division cuts towards zero: -7 / 2 gives -3.
    c /= v;
    return true;
}
bool OpAnd(LONG& c, LONG v) { return c &= v, true; }
bool OpOr(LONG& c, LONG v) { return c |= v, true; }
bool OpXor(LONG& c, LONG v) { return c ^= v, true; }

// The next command, straight on the work the handler was given (it is the task's).
HRESULT Finish(CTWork_Scenario* work, bool* again) {
    // Must come after the last use of the reader's header word and arguments, as those are found
    // from the current command.
    work->StepToNextCommand();
    *again = true;
    return S_OK;
}

// One per operation, so that the operation is inlined into its command.
template <MathOp op>
HRESULT ScriptMathAssign(CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 args(work->Reader());
    LONG* cell = nullptr;
    LONG value = 0;
    // Tries the short path first; if the reader declines, the general decoder sets up both
    // arguments and yields the same cell and value.
    if (!work->Reader().ReadCellAndValue(&cell, &value)) {
        const HRESULT hr = args.Setup(2);
        if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
        cell = args.GetVariableRef(0);
        value = args.GetInt(1);
    }
    // Null when the first argument names nothing that can be written to, such as a plain number.
    if (!cell) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    // OpDiv is the one operation that can return false, which is why the message speaks of
    // division. The value printed is then 0 or -1.
    if (!op(*cell, value)) {
        scn::Log(TQ_HERE, 0, "error : division by %d", static_cast<int>(value));
        return E_FAIL;
    }
    return Finish(work, again);
}

// Argument 0 is the target and arguments 1 to n - 1 are the candidates, with rv as the index. With
// n = 4, rv = 2 applies argument 2, while rv = 0, 4 or -1 changes nothing and the command still
// succeeds.
HRESULT ScriptMathAssignByRv(CTWork_Scenario* work, bool* again, MathOp op) {
    UpdateSkipState();
    // Here the header word counts all arguments, the target included.
    const DWORD n = work->Reader().GetHeaderWord(1);
    CParamCtrl3 args(work->Reader());
    HRESULT hr = args.Setup(n);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    const LONG* rv = FindScenarioVariable("rv");
    LONG* cell = args.GetVariableRef(0);
    if (!rv || !cell) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    // Unsigned, so a negative rv chooses nothing (r + 1 would wrap for -1).
    const DWORD r = static_cast<DWORD>(*rv);
    // r was copied before the operation runs, so the target may be rv itself.
    if (r >= 1 && r < n && !op(*cell, args.GetInt(r))) {
        scn::Log(TQ_HERE, 0, "error : division by %d", static_cast<int>(args.GetInt(r)));
        return E_FAIL;
    }
    return Finish(work, again);
}

// Limits for one bit command: up to 32 bit numbers, on an array of up to 1000 words, that is 32000
// bits.
constexpr DWORD kMaxBitNumbers = 32;
constexpr DWORD kMaxBitWords = 1000;

// The word of bit b inside an array of n words at base, or null after logging when it lies
// beyond n or beyond the bank that holds the array.
LONG* BitWord(CTWork_Scenario* work, LONG* base, DWORD n, DWORD b) {
    // Bit 70 lies in word 2, as bit 6 of it. A negative bit number arrives as a huge unsigned one
    // and fails the check below.
    const DWORD word = b / 32;
    if (word >= n || word >= work->Reader().CellsFrom(base)) {
        scn::Log(TQ_HERE, 0, "error");
        return nullptr;
    }
    return base + word;
}

// The common start of the bit commands: k bit numbers after `fixed` leading arguments, the word
// count n first and the array's variable last among them.
HRESULT DecodeBitArgs(CTWork_Scenario* work, CParamCtrl3& args, DWORD fixed, DWORD* k, DWORD* n, LONG** base) {
    UpdateSkipState();
    *k = work->Reader().GetHeaderWord(1);
    // Checked before the sum below, so that k + fixed cannot wrap round to a small count.
    if (*k > kMaxBitNumbers) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    // In the bit commands the header word counts the bit numbers alone: with 3 of them and 2 fixed
    // arguments, 5 are decoded.
    const HRESULT hr = args.Setup(*k + fixed);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    *n = static_cast<DWORD>(args.GetInt(0));
    *base = args.GetVariableRef(fixed - 1);
    // n was converted to unsigned, so a negative word count shows up as too large and is refused
    // as well.
    if (*n < 1 || *n > kMaxBitWords || !*base) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    return S_OK;
}

// Arguments: word count, array variable, then the bit numbers.
HRESULT ScriptMathSetBits(CTWork_Scenario* work, bool* again, bool set) {
    CParamCtrl3 args(work->Reader());
    DWORD k = 0, n = 0;
    LONG* base = nullptr;
    const HRESULT hr = DecodeBitArgs(work, args, 2, &k, &n, &base);
    if (FAILED(hr)) return hr;
    // Bits are changed one after another, so those before an out-of-range number are already
    // written when the command fails.
    for (DWORD i = 0; i < k; ++i) {
        const DWORD b = static_cast<DWORD>(args.GetInt(2 + i));
        LONG* word = BitWord(work, base, n, b);
        if (!word) return E_FAIL;
        // Bits count from the lowest: b = 35 is mask 8 in word 1.
        const DWORD mask = 1u << (b % 32);
        *word = static_cast<LONG>(set ? static_cast<DWORD>(*word) | mask : static_cast<DWORD>(*word) & ~mask);
    }
    return Finish(work, again);
}

// Arguments: word count, result value, array variable, then the bit numbers. rv receives the value
// when the test holds and otherwise keeps what it had.
HRESULT ScriptMathTestBits(CTWork_Scenario* work, bool* again, bool all) {
    CParamCtrl3 args(work->Reader());
    DWORD k = 0, n = 0;
    LONG* base = nullptr;
    const HRESULT hr = DecodeBitArgs(work, args, 3, &k, &n, &base);
    if (FAILED(hr)) return hr;
    const LONG value = args.GetInt(1);
    // The starting value also answers an empty list: with no bit numbers the all-test holds and
    // the any-test does not.
    bool result = all;
    for (DWORD i = 0; i < k; ++i) {
        const DWORD b = static_cast<DWORD>(args.GetInt(3 + i));
        const LONG* word = BitWord(work, base, n, b);
        // The loop does not stop once the result is known, so a bad bit number fails the command
        // wherever it stands in the list.
        if (!word) return E_FAIL;
        const bool bit = (static_cast<DWORD>(*word) >> (b % 32) & 1u) != 0;
        if (all && !bit) result = false;
        if (!all && bit) result = true;
    }
    if (result) {
        LONG* rv = FindScenarioVariable("rv");
        if (!rv) {
            scn::Log(TQ_HERE, 0, "error");
            return E_FAIL;
        }
        *rv = value;
    }
    return Finish(work, again);
}

}  // namespace

// The plain forms fix their operation at compile time through the template; the ByRv forms further
// down pass it as a function pointer.
HRESULT Cmd_Assign(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssign<OpAssign>(w, a); }
HRESULT Cmd_Add(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssign<OpAdd>(w, a); }
HRESULT Cmd_Sub(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssign<OpSub>(w, a); }
HRESULT Cmd_Mul(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssign<OpMul>(w, a); }
HRESULT Cmd_Div(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssign<OpDiv>(w, a); }
HRESULT Cmd_And(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssign<OpAnd>(w, a); }
HRESULT Cmd_Or(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssign<OpOr>(w, a); }
HRESULT Cmd_Xor(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssign<OpXor>(w, a); }
HRESULT Cmd_AssignByRv(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssignByRv(w, a, OpAssign); }
HRESULT Cmd_AddByRv(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssignByRv(w, a, OpAdd); }
HRESULT Cmd_SubByRv(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssignByRv(w, a, OpSub); }
HRESULT Cmd_MulByRv(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssignByRv(w, a, OpMul); }
HRESULT Cmd_DivByRv(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssignByRv(w, a, OpDiv); }
HRESULT Cmd_AndByRv(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssignByRv(w, a, OpAnd); }
HRESULT Cmd_OrByRv(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssignByRv(w, a, OpOr); }
HRESULT Cmd_XorByRv(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathAssignByRv(w, a, OpXor); }
HRESULT Cmd_SetBits(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathSetBits(w, a, true); }
HRESULT Cmd_ClearBits(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathSetBits(w, a, false); }
HRESULT Cmd_TestAllBits(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathTestBits(w, a, true); }
HRESULT Cmd_TestAnyBits(CTaskInfo*, CTWork_Scenario* w, bool* a) { return ScriptMathTestBits(w, a, false); }

// Leaves the number in rv. An argument of 6 or of -6 gives 0 to 5, and 0 gives 0 without dividing.
// Arguments above 32768 do not widen the range, since the generator's number is masked to 15 bits.
HRESULT Cmd_Random(CTaskInfo*, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 args(work->Reader());
    const HRESULT hr = args.Setup(1);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    const LONG n = args.GetInt(0);
    // The shared generator's numbers are 0..32767; the remainder takes the dividend's sign.
    const LONG r = n == 0 ? 0 : static_cast<LONG>((std::rand() & 0x7FFF) % static_cast<long long>(n));
    LONG* rv = FindScenarioVariable("rv");
    if (!rv) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    *rv = r;
    return Finish(work, again);
}
