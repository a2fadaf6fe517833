/*
 * Provides Windows threads, events, mutexes, semaphores and waits on top of pthreads. One
 * process-wide kernel lock guards the thread records and the waitable objects. A waiting thread
 * sleeps on the condition variable of its own ThreadState after adding itself to the objects it
 * waits for; a call that frees or signals an object wakes the listed threads, and each one tests
 * again in WaitEngine, under the lock, whether it may take the object. Handles lead to shared
 * objects, so an object outlives its closed handle while a wait still holds it. Critical sections
 * and the interlocked calls stand apart and do not use the kernel lock.
 */
#include "Platform/win32/WinSync.h"

#include "Platform/win32/HandleTable.h"
#include "Platform/win32/NamedMutexFile.h"
#include "Platform/win32/ThreadState.h"
#include "Platform/win32/WaitableObjects.h"
#include "Platform/win32/WinError.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

namespace tqwin {

// ---- kernel lock and thread records -------------------------------------------------------------

std::mutex& KernelLock() {
    // Never destroyed: threads may still end (and lock) while statics are torn down.
    static std::mutex& lock = *new std::mutex;
    return lock;
}

namespace {

// Starts at 1 because an owner of 0 marks a free mutex.
std::atomic<DWORD> g_nextThreadId{1};

// Guarded by KernelLock. The entries are weak, so the table finds a running thread's record
// without keeping it alive.
std::unordered_map<DWORD, std::weak_ptr<ThreadState>>& Threads() {
    static auto& threads = *new std::unordered_map<DWORD, std::weak_ptr<ThreadState>>;
    return threads;
}

// Takes KernelLock itself, so the caller must not hold it. The ThreadObject is separate from the
// state because handles to a thread can outlive the thread.
std::shared_ptr<ThreadState> NewThreadState() {
    auto state = std::make_shared<ThreadState>(g_nextThreadId.fetch_add(1));
    state->object = std::make_shared<ThreadObject>();
    state->object->id = state->id;
    std::lock_guard guard(KernelLock());
    Threads()[state->id] = state;
    return state;
}

// Set by the thread's return value or by ExitThread and read when its record is ended; a thread
// not started here that simply returns leaves it 0.
thread_local DWORD t_exitCode = 0;

// Ends the thread for everyone else: its mutexes are given up, its exit code is published and its
// waiters are woken, all under one lock. The doomed list is declared before the guard because
// locals are destroyed in reverse order.
void EndThreadState(ThreadState& state, DWORD exitCode) {
    std::vector<std::shared_ptr<void>> doomed;  // destroyed after the lock is released
    std::lock_guard guard(KernelLock());
    EndThreadMessagesLocked(state, doomed);
    for (auto& weak : state.ownedMutexes) {
        auto mutex = weak.lock();
        // A mutex still owned here was not released by its thread. It becomes free but marked, so
        // the next thread to take it gets WAIT_ABANDONED_0.
        if (mutex && mutex->owner == state.id) {
            mutex->owner = 0;
            mutex->count = 0;
            mutex->abandoned = true;
            mutex->WakeWaiters();
        }
    }
    state.ownedMutexes.clear();
    state.object->exitCode = exitCode;
    state.object->finished = true;
    state.object->WakeWaiters();
    Threads().erase(state.id);
}

// Ends the record of a thread that StartThread did not create, such as the main thread, when its
// thread-local data goes. For started threads the trampoline has done so already and sets ended,
// which prevents a second pass.
struct StateHolder {
    std::shared_ptr<ThreadState> state;
    bool ended = false;
    ~StateHolder() {
        if (state && !ended) EndThreadState(*state, t_exitCode);
    }
};
thread_local StateHolder t_holder;

}  // namespace

// Makes the record on a thread's first call. That path locks KernelLock, which is not recursive,
// so code that needs both must call this before locking.
ThreadState& CurrentThreadState() {
    if (!t_holder.state) t_holder.state = NewThreadState();
    return *t_holder.state;
}

// The caller holds KernelLock. Null means the id is unknown or the thread has ended.
std::shared_ptr<ThreadState> FindThreadStateLocked(DWORD threadId) {
    auto it = Threads().find(threadId);
    return it == Threads().end() ? nullptr : it->second.lock();
}

// ---- waitable objects ---------------------------------------------------------------------------

void Waitable::RemoveWaiter(ThreadState* waiter) {
    // Erases one entry per call; WaitEngine calls it once per handle, matching its AddWaiter
    // calls.
    auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
    if (it != waiters_.end()) waiters_.erase(it);
}

// Called with KernelLock held. It wakes all waiters rather than one, because being woken grants
// nothing: each tests the object again, and those that come too late go back to sleep.
void Waitable::WakeWaiters() {
    for (ThreadState* waiter : waiters_) waiter->wake.notify_all();
}

// The lock file is closed with the last reference to the mutex, not with the first closed handle.
MutexObject::~MutexObject() { CloseNamedMutexFile(lockFd); }

// Called when the mutex is free or already owned by self, so a non-zero owner means a nested
// acquire: two acquires need two ReleaseMutex calls. The abandoned mark is cleared here, so just
// one taker is told of it.
bool MutexObject::Acquire(ThreadState& self, Snapshot) {
    if (owner == 0) {
        owner = self.id;
        count = 1;
        self.ownedMutexes.push_back(weak_from_this());
    } else {
        ++count;
    }
    bool wasAbandoned = abandoned;
    abandoned = false;
    return wasAbandoned;
}

namespace {

// The Windows pseudo-handle for the calling thread. It is not looked up in the handle table and
// means a different thread to each caller.
constexpr UINT_PTR kCurrentThreadPseudo = static_cast<UINT_PTR>(-2);

std::shared_ptr<Waitable> ResolveWaitable(HANDLE handle) {
    if (reinterpret_cast<UINT_PTR>(handle) == kCurrentThreadPseudo) return CurrentThreadState().object;
    return LookupHandleAs<Waitable>(handle);
}

}  // namespace

std::size_t WaitingThreadCount(HANDLE object) {
    // Resolved before locking, since the pseudo-handle may create the thread's record, which takes
    // the same lock.
    auto waitable = ResolveWaitable(object);
    if (!waitable) return 0;
    std::lock_guard guard(KernelLock());
    return waitable->WaiterCount();
}

// Like ResolveWaitable, but a handle to an event, mutex or semaphore gives null.
std::shared_ptr<ThreadObject> ThreadObjectFromHandle(HANDLE handle) {
    if (reinterpret_cast<UINT_PTR>(handle) == kCurrentThreadPseudo) return CurrentThreadState().object;
    return LookupHandleAs<ThreadObject>(handle);
}

// ---- the wait engine ----------------------------------------------------------------------------

DWORD WaitEngine(std::span<const HANDLE> handles, bool waitAll, DWORD milliseconds, DWORD wakeMask,
                 bool anyAvailable) {
    // No handles are accepted only together with a wake mask, when the wait is for messages alone.
    if (handles.size() > MAXIMUM_WAIT_OBJECTS || (handles.empty() && wakeMask == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // On the stack: sound and frame code polls thread handles every frame.
    std::array<std::shared_ptr<Waitable>, MAXIMUM_WAIT_OBJECTS> held;
    const DWORD count = static_cast<DWORD>(handles.size());
    const std::span<std::shared_ptr<Waitable>> objects(held.data(), count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = ResolveWaitable(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Compares objects, not handle values, so two handles to one object are caught as well.
        // Taking the same object twice could use up a signal that was only tested once.
        if (waitAll && std::find(objects.begin(), objects.begin() + i, object) != objects.begin() + i) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects[i] = std::move(object);
    }

    // Fetched before the lock below, because the first call on a thread takes that lock itself.
    ThreadState& self = CurrentThreadState();
    const bool forever = milliseconds == INFINITE;
    // Fixed once, so that wake-ups which lead to nothing do not lengthen the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);

    std::unique_lock lock(KernelLock());
    std::array<Waitable::Snapshot, MAXIMUM_WAIT_OBJECTS> snapshots;
    // Taken before the first test and kept for the whole wait, so that IsSignalled can compare an
    // object with how it stood when the wait began.
    for (DWORD i = 0; i < count; ++i) snapshots[i] = objects[i]->Begin();
    bool registered = false;
    // Leaves the waiter lists on every return below. It is declared after the lock and therefore
    // runs while the lock is still held.
    struct Unregister {
        std::span<std::shared_ptr<Waitable>> objects;
        ThreadState& self;
        bool& registered;
        ~Unregister() {
            if (registered)
                for (auto& object : objects) object->RemoveWaiter(&self);
        }
    } unregister{objects, self, registered};

    // A wait that cannot wait leaves the host's input to the thread's next look at its queue.
    const bool pumps = milliseconds != 0 || wakeMask != 0;
    for (;;) {
        std::optional<Clock::duration> pumpLimit;
        // Both calls are handed the lock and may let go of it while they work, so the objects have
        // to be tested after them.
        if (self.queue) {
            HandleSentMessagesLocked(lock, self);
            if (pumps) pumpLimit = RunInputPump(lock, self);
        }

        // Tests everything before taking anything: if a mutex is free but a semaphore is at zero,
        // the mutex stays free for others. With no handles, "all" would be true at once, hence the
        // count check.
        if (waitAll && count > 0) {
            bool all = true;
            for (DWORD i = 0; i < count && all; ++i) all = objects[i]->IsSignalled(self, snapshots[i]);
            if (all) {
                DWORD result = WAIT_OBJECT_0;
                // Acquire stands left of && so that it runs for every object, even once the result
                // is settled. The result names the first abandoned one: with objects 1 and 2
                // abandoned it is WAIT_ABANDONED_0 + 1.
                for (DWORD i = 0; i < count; ++i)
                    if (objects[i]->Acquire(self, snapshots[i]) && result == WAIT_OBJECT_0)
                        result = WAIT_ABANDONED_0 + i;
                return result;
            }
        } else {
            // The lowest index wins and only that object is taken; others that are also signalled
            // keep their signal.
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->IsSignalled(self, snapshots[i]))
                    return (objects[i]->Acquire(self, snapshots[i]) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
            }
        }
        // Messages are reported as the index after the last handle, so 2 with two handles, and
        // only when no object could be taken.
        if (wakeMask != 0 && self.queue && QueueHasNewLocked(self, wakeMask, anyAvailable))
            return WAIT_OBJECT_0 + count;

        // Checked after the objects, so a zero timeout still tests them once and a signal that is
        // there at the deadline beats the timeout.
        Clock::time_point now = Clock::now();
        if (!forever && now >= deadline) return WAIT_TIMEOUT;

        // Put off until the thread is about to sleep, so a poll leaves the lists alone. The lock
        // is held from the test to the sleep, so no signal can slip in between.
        if (!registered) {
            for (auto& object : objects) object->AddWaiter(&self);
            registered = true;
        }
        // Sleeps until the earliest of the deadline, the next timer and the pump's limit. With 500
        // ms left, a timer due in 40 ms and a limit of 10 ms, it wakes after 10 ms and goes round
        // again.
        std::optional<Clock::time_point> wakeAt;
        if (!forever) wakeAt = deadline;
        if (wakeMask != 0 && self.queue) {
            if (auto due = NextTimerDueLocked(self); due && (!wakeAt || *due < *wakeAt)) wakeAt = due;
        }
        if (pumpLimit && (!wakeAt || now + *pumpLimit < *wakeAt)) wakeAt = now + *pumpLimit;
        if (wakeAt) self.wake.wait_until(lock, *wakeAt);
        else self.wake.wait(lock);
    }
}

}  // namespace tqwin

using namespace tqwin;

// ---- threads ------------------------------------------------------------------------------------

namespace {

// What the new thread needs to begin. The creator makes the state, so the id and the handle exist
// before the thread runs.
struct StartBlock {
    std::shared_ptr<ThreadState> state;
    std::function<DWORD()> run;
};

void* ThreadTrampoline(void* raw) {
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(raw));
    // Must come before anything that asks for the current thread, or CurrentThreadState would make
    // a second record with another id.
    t_holder.state = block->state;
    {
        // A thread created suspended really exists and waits here until ResumeThread clears the
        // flag.
        std::unique_lock lock(KernelLock());
        block->state->wake.wait(lock, [&] { return !block->state->object->suspended; });
    }
    // Runs on return and on ExitThread (pthread_exit unwinds through it).
    struct Finisher {
        ~Finisher() {
            // Setting ended afterwards keeps the StateHolder destructor, which runs later on this
            // thread, from ending the record again.
            EndThreadState(*t_holder.state, t_exitCode);
            t_holder.ended = true;
        }
    } finisher;
    // Stored before the scope closes, as the Finisher reads it.
    t_exitCode = block->run();
    return nullptr;
}

HANDLE StartThread(SIZE_T stackSize, std::function<DWORD()> run, DWORD flags, DWORD* threadId) {
    auto state = NewThreadState();
    // Set before the thread exists, so no lock is needed.
    state->object->suspended = (flags & CREATE_SUSPENDED) != 0;
    HANDLE handle = RegisterHandle(state->object);
    auto block = std::make_unique<StartBlock>(StartBlock{state, std::move(run)});

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nothing joins these threads; their end is waited for through the ThreadObject.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Small requests are raised to 256 KiB, and 0 keeps the platform's default.
    if (stackSize != 0) pthread_attr_setstacksize(&attr, std::max<SIZE_T>(stackSize, 256 * 1024));
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadTrampoline, block.get());
    pthread_attr_destroy(&attr);
    // The new thread will not run to clean up, so its handle and record are taken back here; the
    // block is still owned by this function and goes on return.
    if (rc != 0) {
        UnregisterHandle(handle);
        std::lock_guard guard(KernelLock());
        Threads().erase(state->id);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block.release();  // the thread owns it now
    // Read from the local state, because the thread may already have finished and freed the block.
    if (threadId) *threadId = state->id;
    return handle;
}

bool IsValidPriority(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: return true;
    default: return false;
    }
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return StartThread(stackSize, [start, parameter] { return start(parameter); }, creationFlags, threadId);
}

std::uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* argument,
                              unsigned initFlag, unsigned* threadId) {
    // The C runtime call reports a missing start routine through errno and 0, where CreateThread
    // uses the last error and null.
    if (!start) {
        errno = EINVAL;
        return 0;
    }
    DWORD id = 0;
    HANDLE handle = StartThread(stackSize, [start, argument] { return static_cast<DWORD>(start(argument)); },
                                initFlag, &id);
    // Through the local id, the caller's variable is left untouched when the thread could not be
    // started.
    if (handle && threadId) *threadId = id;
    return reinterpret_cast<std::uintptr_t>(handle);
}

// The code is stored first because pthread_exit unwinds the stack and the cleanup on the way reads
// it. Locals of the calling functions are destroyed too.
void ExitThread(DWORD exitCode) {
    t_exitCode = exitCode;
    pthread_exit(nullptr);
}

void _endthreadex(unsigned exitCode) { ExitThread(exitCode); }

// Suspension is a flag, not a count: the first call on a suspended thread returns 1, later ones 0.
DWORD ResumeThread(HANDLE thread) {
    auto object = ThreadObjectFromHandle(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard guard(KernelLock());
    DWORD previous = object->suspended ? 1 : 0;
    if (object->suspended) {
        object->suspended = false;
        if (auto state = FindThreadStateLocked(object->id)) state->wake.notify_all();
    }
    return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto object = ThreadObjectFromHandle(thread);
    if (!object || !exitCode) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Finished and exit code are read under the lock that EndThreadState writes them under. A
    // thread that ends with the value of STILL_ACTIVE cannot be told from a running one.
    std::lock_guard guard(KernelLock());
    *exitCode = object->finished ? object->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD GetCurrentThreadId() { return CurrentThreadState().id; }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(kCurrentThreadPseudo); }

DWORD GetThreadId(HANDLE thread) {
    auto object = ThreadObjectFromHandle(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Needs no lock: the id is set before the handle is given out, and it stays readable after the
    // thread has ended.
    return object->id;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto object = ThreadObjectFromHandle(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!IsValidPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The value is kept for GetThreadPriority; it is not passed on to the host's scheduler here.
    std::lock_guard guard(KernelLock());
    object->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    auto object = ThreadObjectFromHandle(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    std::lock_guard guard(KernelLock());
    return object->priority;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

// ---- critical sections --------------------------------------------------------------------------

namespace tqwin {
// Recursive because a Windows critical section may be entered again by the thread that holds it; a
// plain mutex would deadlock there.
class CriticalSectionImpl {
public:
    std::recursive_mutex lock;
};
}  // namespace tqwin

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    section->impl = new CriticalSectionImpl;  // owned by the structure until DeleteCriticalSection
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
    InitializeCriticalSection(section);
    return TRUE;
}

// Uses impl without a check, as do the try and leave calls, so the section must be initialized and
// not yet deleted.
void EnterCriticalSection(LPCRITICAL_SECTION section) { section->impl->lock.lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) { return section->impl->lock.try_lock() ? TRUE : FALSE; }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { section->impl->lock.unlock(); }

// No thread may be inside the section or waiting for it, as the mutex is destroyed here.
void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    delete section->impl;
    section->impl = nullptr;
}

// ---- events, mutexes, semaphores ----------------------------------------------------------------

namespace {

// Names of events, mutexes and semaphores share one space inside the process.
std::map<std::string, std::weak_ptr<Waitable>>& Names() {
    // Weak entries let a name end with its object; a dead entry is removed when it is next looked
    // up. Guarded by KernelLock.
    static auto& names = *new std::map<std::string, std::weak_ptr<Waitable>>;
    return names;
}

// A live object of this name (null when none); with another type it fails with ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> FindNamedLocked(const std::string& name, bool& wrongType) {
    wrongType = false;
    auto it = Names().find(name);
    if (it == Names().end()) return nullptr;
    auto object = it->second.lock();
    if (!object) {
        Names().erase(it);
        return nullptr;
    }
    // Null alone means the name is free to use; null with wrongType set means that another kind of
    // object has it.
    auto typed = std::dynamic_pointer_cast<T>(object);
    wrongType = !typed;
    return typed;
}

// Sets the last error itself, so callers just return FALSE on null.
template <class T>
std::shared_ptr<T> ObjectFromHandle(HANDLE handle) {
    auto object = LookupHandleAs<T>(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    std::shared_ptr<EventObject> event;
    {
        std::lock_guard guard(KernelLock());
        if (name && *name) {
            bool wrongType = false;
            event = FindNamedLocked<EventObject>(name, wrongType);
            if (wrongType) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
        }
        // An existing event is returned as it is, with both state arguments ignored. The caller
        // gets a valid handle and learns of this from ERROR_ALREADY_EXISTS alone.
        if (event) {
            SetLastError(ERROR_ALREADY_EXISTS);
        } else {
            event = std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
            if (name && *name) Names()[name] = event;
            SetLastError(ERROR_SUCCESS);
        }
    }
    // The last error is part of the result, so it is kept across RegisterHandle, which might
    // change it.
    DWORD error = GetLastError();
    HANDLE handle = RegisterHandle(std::move(event));
    SetLastError(error);
    return handle;
}

BOOL SetEvent(HANDLE handle) {
    auto event = ObjectFromHandle<EventObject>(handle);
    if (!event) return FALSE;
    std::lock_guard guard(KernelLock());
    // A flag, not a count: setting the event twice before anyone waits is the same as setting it
    // once.
    event->signalled = true;
    event->WakeWaiters();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = ObjectFromHandle<EventObject>(handle);
    if (!event) return FALSE;
    std::lock_guard guard(KernelLock());
    event->signalled = false;
    return TRUE;
}

BOOL PulseEvent(HANDLE handle) {
    auto event = ObjectFromHandle<EventObject>(handle);
    if (!event) return FALSE;
    std::lock_guard guard(KernelLock());
    // Waiters need the lock held here, so by the time they look the event is already unsignalled.
    // The raised count and the token are what they can still see of the pulse.
    ++event->pulses;
    event->pulseToken = true;
    event->signalled = false;
    event->WakeWaiters();
    return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    ThreadState& self = CurrentThreadState();
    std::shared_ptr<MutexObject> mutex;
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard guard(KernelLock());
        const bool named = name && *name;
        if (named) {
            bool wrongType = false;
            mutex = FindNamedLocked<MutexObject>(name, wrongType);
            if (wrongType) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            // With a mutex already open in this process initialOwner has no effect; the caller has
            // to wait for it.
            if (mutex) error = ERROR_ALREADY_EXISTS;
        }
        if (!mutex) {
            mutex = std::make_shared<MutexObject>();
            if (named) {
                bool existed = false;
                // Names() covers this process only; the lock file tells whether another one
                // already has a mutex of this name.
                mutex->lockFd = OpenNamedMutexFile(name, existed);
                if (mutex->lockFd < 0) {
                    SetLastError(ERROR_ACCESS_DENIED);
                    return nullptr;
                }
                mutex->name = name;
                Names()[name] = mutex;
                if (existed) error = ERROR_ALREADY_EXISTS;
            }
            // Another process's instance exists: the caller does not own it (it is not ours to take).
            if (initialOwner && error == ERROR_SUCCESS) mutex->Acquire(self, 0);
        }
    }
    HANDLE handle = RegisterHandle(std::move(mutex));
    SetLastError(error);
    return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = ObjectFromHandle<MutexObject>(handle);
    if (!mutex) return FALSE;
    ThreadState& self = CurrentThreadState();
    std::lock_guard guard(KernelLock());
    if (mutex->owner != self.id) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Only the last of the nested releases frees the mutex and wakes waiters.
    if (--mutex->count == 0) {
        mutex->owner = 0;
        // Entries of mutexes destroyed in the meantime are cleared out on the same pass.
        std::erase_if(self.ownedMutexes, [&](const std::weak_ptr<MutexObject>& weak) {
            auto owned = weak.lock();
            return !owned || owned == mutex;
        });
        mutex->WakeWaiters();
    }
    return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<SemaphoreObject> semaphore;
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard guard(KernelLock());
        if (name && *name) {
            bool wrongType = false;
            semaphore = FindNamedLocked<SemaphoreObject>(name, wrongType);
            if (wrongType) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            if (semaphore) error = ERROR_ALREADY_EXISTS;
        }
        // The counts apply to a new semaphore only; one found by name keeps its own.
        if (!semaphore) {
            semaphore = std::make_shared<SemaphoreObject>(initialCount, maximumCount);
            if (name && *name) Names()[name] = semaphore;
        }
    }
    HANDLE handle = RegisterHandle(std::move(semaphore));
    SetLastError(error);
    return handle;
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount) {
    auto semaphore = ObjectFromHandle<SemaphoreObject>(handle);
    if (!semaphore) return FALSE;
    std::lock_guard guard(KernelLock());
    // Written as a subtraction because adding releaseCount to count could overflow. With a maximum
    // of 5 and a count of 3, releasing 2 works, while releasing 3 fails and adds nothing.
    if (releaseCount <= 0 || releaseCount > semaphore->maximumCount - semaphore->count) {
        SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (previousCount) *previousCount = semaphore->count;
    semaphore->count += releaseCount;
    semaphore->WakeWaiters();
    return TRUE;
}

// ---- waits --------------------------------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitEngine(std::span<const HANDLE>(&handle, 1), false, milliseconds, 0, false);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    // WaitEngine reads the array without checking the pointer, so null is stopped here.
    if (count == 0 || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return WaitEngine(std::span<const HANDLE>(handles, count), waitAll != FALSE, milliseconds, 0, false);
}

// The alertable flag is ignored, so this is a plain wait.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL) {
    return WaitForSingleObject(handle, milliseconds);
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, BOOL) {
    return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}

// ---- interlocked ----------------------------------------------------------------------------------

LONG InterlockedIncrement(LONG volatile* addend) { return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(LONG volatile* addend) { return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the value it found into comparand; on a match comparand
    // already equals it. Returning comparand therefore gives the old value either way.
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;  // the value found
}

LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
    // Adding 3 to 5 returns 5 and leaves 8.
    return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}

PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange, PVOID comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
