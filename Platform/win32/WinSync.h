// Threads, critical sections, events, mutexes, semaphores, waits and interlocked operations.
//
// Every waitable object is a slot of the handle table (HandleTable.h); CloseHandle releases it.
// Waits made by a thread that has a message queue keep delivering the messages other threads
// send to its windows, so a thread that waits for a worker never deadlocks with a worker that is
// blocked in SendMessageA to it (WinMessage.h).
#pragma once

#include "Platform/win32/WinTypes.h"
#include "Platform/win32/WinTime.h"

#include <cstdint>

// ---- threads ----------------------------------------------------------------------------------

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// Thread ids are small numbers, unique for the life of the process, never 0.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The C runtime's form: returns the thread handle as an integer, 0 on failure.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                              unsigned initFlag, unsigned* threadId);
// Ends a thread started by CreateThread/_beginthreadex (its objects' destructors run).
[[noreturn]] void ExitThread(DWORD exitCode);
[[noreturn]] void _endthreadex(unsigned exitCode);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();
// A pseudo handle meaning "the calling thread"; never needs closing.
HANDLE GetCurrentThread();
DWORD GetThreadId(HANDLE thread);
// Priorities are stored and read back; the host scheduler is not asked (best effort).
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

DWORD GetCurrentProcessId();
HANDLE GetCurrentProcess();

// ---- critical sections --------------------------------------------------------------------------

namespace tqwin { class CriticalSectionImpl; }

// Re-entrant; the structure only points at the layer's lock (made by InitializeCriticalSection,
// freed by DeleteCriticalSection).
struct CRITICAL_SECTION {
    tqwin::CriticalSectionImpl* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// ---- events, mutexes, semaphores ------------------------------------------------------------------

#define ERROR_TOO_MANY_POSTS 298u

#define SYNCHRONIZE 0x00100000u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u

// Events: manual reset stays signalled until ResetEvent; auto reset wakes exactly one waiter.
// A named event is shared inside this process only.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Wakes the threads waiting now (one for auto reset) and leaves the event not signalled.
BOOL PulseEvent(HANDLE event);

// Unnamed mutexes are re-entrant and owned by a thread; a mutex whose owner thread ends is
// abandoned: the next wait acquires it with WAIT_ABANDONED.
// A named mutex is one per user and name across processes: while any process holds a handle to
// it, CreateMutexA with that name returns a handle and sets ERROR_ALREADY_EXISTS (a flock-ed file
// in $XDG_RUNTIME_DIR, else /tmp). Ownership of a named mutex is tracked inside this process.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// Fails with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// ---- waits ------------------------------------------------------------------------------------------

// Events, mutexes, semaphores and threads (signalled when they end) are waitable.
// Unknown or closed handles give WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                               BOOL alertable);

// ---- interlocked operations (sequentially consistent) ------------------------------------------------

LONG InterlockedIncrement(LONG volatile* addend);
LONG InterlockedDecrement(LONG volatile* addend);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand);
LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange, PVOID comparand);
