// The interpreter's own commands: flow, calls, returns, branches, switches, condition blocks,
// waits, and the arithmetic, bit and random commands.
#pragma once

#include "Common/ScenarioControl/ScenarioTask.h"

// Signature shared by handlers and callbacks. The handlers in StandardCommands.cpp write only true
// to *again and otherwise leave it alone, so the caller has to set it to false first.
#define TQ_SCENARIO_HANDLER(name) HRESULT name(CTaskInfo* task, CTWork_Scenario* work, bool* again)

TQ_SCENARIO_HANDLER(Cmd_Nop);
TQ_SCENARIO_HANDLER(Cmd_Default);
TQ_SCENARIO_HANDLER(Cmd_Return);
TQ_SCENARIO_HANDLER(Cmd_Call);
TQ_SCENARIO_HANDLER(Cmd_Goto);
TQ_SCENARIO_HANDLER(Cmd_BranchOnRv);
TQ_SCENARIO_HANDLER(Cmd_BranchIfEqual);
TQ_SCENARIO_HANDLER(Cmd_BranchIfNotEqual);
TQ_SCENARIO_HANDLER(Cmd_BranchIfLess);
TQ_SCENARIO_HANDLER(Cmd_BranchIfGreater);
TQ_SCENARIO_HANDLER(Cmd_BranchIfLessEqual);
TQ_SCENARIO_HANDLER(Cmd_BranchIfGreaterEqual);
TQ_SCENARIO_HANDLER(Cmd_NotImplemented);
TQ_SCENARIO_HANDLER(Cmd_Switch);
TQ_SCENARIO_HANDLER(Cmd_CallWithReturn);
TQ_SCENARIO_HANDLER(Cmd_Marker);
TQ_SCENARIO_HANDLER(Cmd_Wait);
TQ_SCENARIO_HANDLER(Cmd_Yield);
TQ_SCENARIO_HANDLER(Cmd_IfJump);
TQ_SCENARIO_HANDLER(Cmd_IfJumpWithReturn);
// Not started by a script: Cmd_Wait installs it with SetCommandCallback.
TQ_SCENARIO_HANDLER(WaitCountdownCallback);

TQ_SCENARIO_HANDLER(Cmd_Assign);
TQ_SCENARIO_HANDLER(Cmd_Add);
TQ_SCENARIO_HANDLER(Cmd_Sub);
TQ_SCENARIO_HANDLER(Cmd_Mul);
TQ_SCENARIO_HANDLER(Cmd_Div);
TQ_SCENARIO_HANDLER(Cmd_And);
TQ_SCENARIO_HANDLER(Cmd_Or);
TQ_SCENARIO_HANDLER(Cmd_Xor);
TQ_SCENARIO_HANDLER(Cmd_AssignByRv);
TQ_SCENARIO_HANDLER(Cmd_AddByRv);
TQ_SCENARIO_HANDLER(Cmd_SubByRv);
TQ_SCENARIO_HANDLER(Cmd_MulByRv);
TQ_SCENARIO_HANDLER(Cmd_DivByRv);
TQ_SCENARIO_HANDLER(Cmd_AndByRv);
TQ_SCENARIO_HANDLER(Cmd_OrByRv);
TQ_SCENARIO_HANDLER(Cmd_XorByRv);
TQ_SCENARIO_HANDLER(Cmd_SetBits);
TQ_SCENARIO_HANDLER(Cmd_ClearBits);
TQ_SCENARIO_HANDLER(Cmd_TestAllBits);
TQ_SCENARIO_HANDLER(Cmd_TestAnyBits);
TQ_SCENARIO_HANDLER(Cmd_Random);

// Moves to the label without dispatching; a null file means the current one, a null label gives
// E_INVALIDARG.
HRESULT ScenarioGotoLabel(CTaskInfo* task, const char* file, const char* label);
HRESULT ScenarioCallLabel(CTaskInfo* task, const char* file, const char* label, const char* returnLabel);
HRESULT ScenarioReturn(CTaskInfo* task);
// Mode 1 jumps and any other mode calls, so check the mode beforehand. Unlike the two functions
// above, it also dispatches.
HRESULT BranchToLabel(CTaskInfo* task, CTWork_Scenario* work, DWORD mode, const char* file, const char* label,
                      const char* returnLabel, bool condition);
LONG EvaluateCondition(const CParamCtrl3& args, DWORD i);
// Pass -1 as returnLabelIndex when the command has no return label.
HRESULT EvaluateConditionChain(CTaskInfo* task, CTWork_Scenario* work, DWORD conditionIndex, DWORD labelIndex,
                               LONG returnLabelIndex);

// The wait record of the timed wait.
struct SScenarioWaitRecord {
    // Milliseconds left, reduced by the clamped frame time.
    DWORD remaining = 0;
    // When false, neither keys nor skip mode shorten the wait.
    bool skippable = false;
};
// Returns the one shared record, so writes through the reference change the running wait.
SScenarioWaitRecord& ScenarioWaitRecord();
