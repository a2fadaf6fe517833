// Layer-private: the waitable kernel objects (threads, events, mutexes, semaphores).
// Every member is read and changed under KernelLock().
#pragma once

#include "Platform/win32/HandleTable.h"
#include "Platform/win32/ThreadState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tqwin {

class Waitable : public KernelObject {
public:
    // What a waiter remembers from the start of its wait (pulses that happen meanwhile count).
    using Snapshot = std::uint64_t;
    Waitable* AsWaitable() final { return this; }
    virtual Snapshot Begin() const { return 0; }
    virtual bool IsSignalled(const ThreadState& self, Snapshot snapshot) const = 0;
    // Takes the signal for `self` (auto reset, ownership, a count); true when it was abandoned.
    virtual bool Acquire(ThreadState& self, Snapshot snapshot) = 0;

    void AddWaiter(ThreadState* waiter) { waiters_.push_back(waiter); }
    std::size_t WaiterCount() const { return waiters_.size(); }
    void RemoveWaiter(ThreadState* waiter);
    void WakeWaiters();

private:
    std::vector<ThreadState*> waiters_;
};

class ThreadObject final : public Waitable {
public:
    bool IsSignalled(const ThreadState&, Snapshot) const override { return finished; }
    bool Acquire(ThreadState&, Snapshot) override { return false; }

    DWORD id = 0;
    int priority = 0;  // THREAD_PRIORITY_NORMAL
    bool finished = false;
    DWORD exitCode = 259;  // STILL_ACTIVE
    bool suspended = false;
};

class EventObject final : public Waitable {
public:
    EventObject(bool manual, bool initial) : manualReset(manual), signalled(initial) {}
    Snapshot Begin() const override { return pulses; }
    bool IsSignalled(const ThreadState&, Snapshot snapshot) const override {
        return signalled || (snapshot != pulses && (manualReset || pulseToken));
    }
    bool Acquire(ThreadState&, Snapshot snapshot) override {
        if (!manualReset) {
            if (signalled) signalled = false;
            else if (snapshot != pulses) pulseToken = false;
        }
        return false;
    }

    const bool manualReset;
    bool signalled;
    std::uint64_t pulses = 0;
    bool pulseToken = false;  // an auto-reset pulse not yet taken by a waiter
};

class MutexObject final : public Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    ~MutexObject() override;
    bool IsSignalled(const ThreadState& self, Snapshot) const override {
        return owner == 0 || owner == self.id;
    }
    bool Acquire(ThreadState& self, Snapshot) override;

    DWORD owner = 0;
    unsigned count = 0;
    bool abandoned = false;
    // Named: the open lock file that keeps the name taken while this process holds it.
    int lockFd = -1;
    std::string name;
};

class SemaphoreObject final : public Waitable {
public:
    SemaphoreObject(LONG initial, LONG maximum) : count(initial), maximumCount(maximum) {}
    bool IsSignalled(const ThreadState&, Snapshot) const override { return count > 0; }
    bool Acquire(ThreadState&, Snapshot) override {
        --count;
        return false;
    }

    LONG count;
    const LONG maximumCount;
};

// The thread object behind a handle, GetCurrentThread's pseudo handle included.
std::shared_ptr<ThreadObject> ThreadObjectFromHandle(HANDLE handle);

// The threads blocked in a wait on the object (they took their snapshot of it); 0 for a bad handle.
// For tests that must act only once other threads wait.
std::size_t WaitingThreadCount(HANDLE object);

}  // namespace tqwin
