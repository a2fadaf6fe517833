// Layer-private: the per-thread record that waits, message queues and thread objects share.
//
// One process-wide kernel lock guards every waitable object's state, every message queue and the
// window table. Each thread sleeps on its own condition variable; whatever may end a wait (a
// signal, a posted or sent message, a sent message's reply) notifies the threads concerned.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tqwin {

using Clock = std::chrono::steady_clock;

std::mutex& KernelLock();

class ThreadObject;
class MutexObject;
struct MessageQueue;

struct ThreadState {
    explicit ThreadState(DWORD threadId) : id(threadId) {}
    const DWORD id;
    std::condition_variable wake;            // this thread's sleeps, under KernelLock
    std::shared_ptr<ThreadObject> object;    // the waitable thread object (made on demand)
    std::shared_ptr<MessageQueue> queue;     // null until the thread first uses messages
    std::vector<std::weak_ptr<MutexObject>> ownedMutexes;
    int sendDepth = 0;                       // handling messages sent by other threads
};

// The calling thread's record, made on first use.
ThreadState& CurrentThreadState();
// A live thread's record, under KernelLock; null once the thread ended.
std::shared_ptr<ThreadState> FindThreadStateLocked(DWORD threadId);

// Message-queue side of waits, implemented with the queues (WinMessage.cpp). All are called with
// the kernel lock held through `lock`.
// Handles every message sent to the thread's windows; may release the lock meanwhile.
// Returns true when it handled any.
bool HandleSentMessagesLocked(std::unique_lock<std::mutex>& lock, ThreadState& self);
// Whether the queue holds messages of the wake mask that no look at the queue has seen yet (or,
// with `anyAvailable`, at all).
bool QueueHasNewLocked(ThreadState& self, DWORD wakeMask, bool anyAvailable);
// The moment the next timer of the thread falls due, if any.
std::optional<Clock::time_point> NextTimerDueLocked(ThreadState& self);
// Runs the input pump installed by a window backend (lock released meanwhile) when the thread
// owns windows; returns the longest sleep the pump allows.
std::optional<Clock::duration> RunInputPump(std::unique_lock<std::mutex>& lock, ThreadState& self);
// Tears down the queue of an ending thread: pending senders get 0, its windows and timers go.
// What must be destroyed outside the lock is moved into `doomed`.
void EndThreadMessagesLocked(ThreadState& self, std::vector<std::shared_ptr<void>>& doomed);

// The wait engine behind WaitFor*/MsgWait*/WaitMessage. wakeMask 0: no message wake-up.
// A thread with a queue handles sent messages while it waits.
DWORD WaitEngine(std::span<const HANDLE> handles, bool waitAll, DWORD milliseconds, DWORD wakeMask,
                 bool anyAvailable);

}  // namespace tqwin
