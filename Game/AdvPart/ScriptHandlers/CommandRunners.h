// The fronts the game's own commands share: the argument runner (arguments read, a body, then a
// continuation or the next command in the same frame), the interrupt runner (a body that hands the
// screen to an interrupt, then a wait until the adventure is no longer busy) and the skip test of
// their continuations.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

class CTWork_Adventure;

// A command's body: the accessor is null when the command has no arguments; `value` is the
// command unit's 32-bit word (its header words 2 and 3). *continuation holds the default
// continuation on entry; the body may replace it, or clear it to complete the command at once.
using ScriptCommandBody = HRESULT (*)(CTaskInfo* task, CParamCtrl3* args, DWORD value,
                                      ScenarioCommandHandler* continuation);
// An interrupt command's body: it sets the adventure's pending boot object and begins the
// interrupt (CTWork_Adventure::BeginInterrupt).
using InterruptCommandBody = HRESULT (*)(CTaskInfo* task, CParamCtrl3* args, DWORD value,
                                         CTWork_Adventure* adventure);

// Updates the skip state, reads the command's arguments and runs the body; then installs the
// continuation it left (next frame at the earliest), or moves to the next command in this frame.
HRESULT RunScriptCommandWithParams(CTaskInfo* task, CTWork_Scenario* work, bool* again, ScriptCommandBody body,
                                   ScenarioCommandHandler defaultContinuation);

// Updates the skip state, finds the adventure, reads the arguments and runs the body; on success
// the command waits (InterruptWait) until the adventure is no longer busy.
HRESULT RunInterruptCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again, InterruptCommandBody body);

// The interrupt wait: stays while the adventure is busy, then the next command (next frame).
HRESULT InterruptWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
// The same, running the next command in the same frame (no command installs it).
HRESULT InterruptWaitSameFrame(CTaskInfo* task, CTWork_Scenario* work, bool* again);

// The skip test of the continuations: the fast key held, the left button or decide newly pressed,
// or skip mode on.
bool IsCommandSkipRequested();

}  // namespace AdvPart
