// Shared vocabulary of the task system: procedures, hooks, flags and task messages.
#pragma once

#include <windows.h>

#include "Lib/app/AppGlobals.h"  // StepResult and its four values

class CTaskInfo;

// Move procedures, draw procedures and release callbacks share one signature.
using TaskProc = StepResult (*)(CTaskInfo* task);
// Message hook: (task, code, parameter) -> HRESULT; parameter is 1/0 or a task or block pointer.
using TaskMessageHook = HRESULT (*)(CTaskInfo* task, DWORD code, LPARAM parameter);
// Device-lost and device-reset hooks.
using TaskDeviceHook = bool (*)(CTaskInfo* task);

// Flag bits of a task.
inline constexpr DWORD kTaskActive = 0x1;
inline constexpr DWORD kTaskVisible = 0x2;
inline constexpr DWORD kTaskSuspended = 0x4;
inline constexpr DWORD kTaskKeepAcrossInterrupt = 0x10;
inline constexpr DWORD kTaskNew = 0x80000000u;

// Task message codes.
inline constexpr DWORD kTaskMsgActivation = 1;       // parameter 1 activated, 0 deactivated
inline constexpr DWORD kTaskMsgVisibility = 2;       // parameter 1 shown, 0 hidden
inline constexpr DWORD kTaskMsgChildReleased = 3;    // parameter the child
inline constexpr DWORD kTaskMsgChildActivation = 4;  // parameter the child
inline constexpr DWORD kTaskMsgChildVisibility = 5;  // parameter the child
inline constexpr DWORD kTaskMsgShutdown = 6;         // broadcast, parameter 0
inline constexpr DWORD kTaskMsgSettingsChanged = 7;  // broadcast, parameter 0
inline constexpr DWORD kTaskMsgResult = 13;          // parameter a STaskResultBlock*

// The block of message 13: the sending task (or null), a code and an argument.
struct STaskResultBlock {
    CTaskInfo* sender;
    DWORD code;
    LONG_PTR argument;
};
