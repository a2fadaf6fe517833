/*
 * Exercises Win32 events, critical sections, waits, threads, mutexes, semaphores, interlocked
 * calls and clocks on a POSIX host. Most tests start TestThread objects in an inner scope and read
 * the shared counters after it closes, so they rely on the threads having finished by then. The
 * two-process mutex tests run this same binary again with an environment variable set; an
 * initializer at namespace scope sees it and ends the process with an exit code before the test
 * runner starts. Names of shared objects carry the process id, and their lock files are removed
 * once the holders are gone.
 */
#include "SyncTestSupport.h"

#include "Platform/win32/NamedMutexFile.h"
#include "Platform/win32/WaitableObjects.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; the spawn helpers copy the environment from it.
extern char** environ;

using tqtest::ScopedHandle;
using tqtest::TestThread;

namespace {

// Child mode of the test binary for the two-process mutex tests: create the named mutex and
// report through the exit code (0 created, 1 already existed, 2 failed).
const bool g_namedMutexChild = [] {
    // Runs during static initialization, before main, so a child started with the variable never
    // reaches the tests.
    if (const char* name = std::getenv("TQ_NAMED_MUTEX_CHILD")) {
        // An existing name still yields a valid handle, so only the last error tells 0 from 1. It
        // is read straight after the call, before something else can change it.
        HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
        ::_exit(mutex ? (GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0) : 2);
    }
    return false;
}();

// Child mode standing for a program that shows a message box in a forked process: it creates the
// named mutex, forks a child that waits forever, writes that child's id on stdout and ends.
const bool g_namedMutexForker = [] {
    if (const char* name = std::getenv("TQ_NAMED_MUTEX_FORKER")) {
        // The mutex is taken before the fork, so the child inherits whatever descriptors stand
        // behind the name. That is the situation under test.
        HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
        if (!mutex) ::_exit(2);
        const pid_t box = ::fork();
        if (box == 0) {
            ::close(1);  // the test reads stdout to its end
            // pause returns after a handled signal, hence the loop.
            for (;;) ::pause();
        }
        std::printf("%d\n", static_cast<int>(box));
        // _exit does not flush stdio, and stdout is a pipe here, so without this the id would be
        // lost.
        std::fflush(stdout);
        ::_exit(0);
    }
    return false;
}();

// Runs the forker and returns its box child's id (-1 on failure).
pid_t RunNamedMutexForker(const std::string& name) {
    int out[2];
    // Both ends close on exec. The copy that adddup2 puts on descriptor 1 does not carry that
    // flag, so the forker keeps it as its stdout.
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("TQ_NAMED_MUTEX_FORKER=" + name);
    std::vector<char*> envp;
    // The pointers are taken only after the last push_back into env; a later one could move the
    // strings and leave them dangling. env must also live until the spawn call is done.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The link is resolved in the new process before it loads another image, so it names this test
    // binary. argv needs writable char pointers, hence the array.
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end has to be closed by now, or the read loop would not see the end of
    // the pipe. The box child closes its stdout for the same reason.
    std::string text;
    char buffer[32];
    ssize_t n;
    while (spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    // posix_spawn reports failure by its return value. The forker is reaped here, so on success it
    // has already ended when the caller gets the id.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<pid_t>(std::atol(text.c_str()));
}

// A process is gone once it has ended (reaped, or a zombie waiting for its new parent).
bool ProcessGone(pid_t pid) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return true;
    int ignored = 0;
    char state = 0;
    // The skipped name does not count as a conversion, so a full read gives 2. A line that does
    // not parse counts as still alive.
    const bool read = std::fscanf(stat, "%d %*s %c", &ignored, &state) == 2;
    std::fclose(stat);
    return read && (state == 'Z' || state == 'X');
}

// Starts the test binary in child mode and returns its exit code, or -1 if it could not be spawned
// or was ended by a signal. Since it waits for the end, the child's own hold on the name is over
// on return.
int RunNamedMutexChild(const std::string& name) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("TQ_NAMED_MUTEX_CHILD=" + name);
    std::vector<char*> envp;
    // As in the forker, env must be complete before pointers into it are taken.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// True once `count` threads wait on the object (a thread that merely started may not yet: a pulse
// before its wait would pass it by).
bool WaitUntilWaiting(HANDLE object, std::size_t count) {
    // Polls up to 10000 times with a 1 ms sleep, so ten seconds or more before giving up. The
    // final test is for equality: more waiters than asked for also returns false.
    for (int i = 0; i < 10000 && tqwin::WaitingThreadCount(object) < count; ++i) Sleep(1);
    return tqwin::WaitingThreadCount(object) == count;
}

// The test's names are its own: once every holder is gone their lock files can go.
void RemoveLockFiles(const std::string& name) {
    // A name may leave two files, the lock file and one with ".guard" added. The results of unlink
    // are ignored, so an absent file does no harm.
    const std::string path = tqwin::NamedMutexFilePath(name);
    ::unlink(path.c_str());
    ::unlink((path + ".guard").c_str());
}

// The process id separates test runs side by side and the counter separates calls within one, as
// in "tq-test-event-4242-0".
std::string UniqueName(const char* stem) {
    static std::atomic<int> counter{0};
    return std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

// ---- events -------------------------------------------------------------------------------------

TEST(Event, InitialStateAndResetKind) {
    struct Case {
        BOOL manual;
        BOOL initial;
        DWORD first;
        DWORD second;
    };
    const Case cases[] = {
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},   // auto reset: one wait takes the signal
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},   // manual reset: stays signalled
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        ScopedHandle event(CreateEventA(nullptr, c.manual, c.initial, nullptr));
        ASSERT_NE(event.handle, nullptr);
        // The first wait polls and may take the signal; the second shows what it left. In the
        // auto-reset row that starts set, this gives success and then a timeout.
        EXPECT_EQ(WaitForSingleObject(event, 0), c.first) << c.manual << c.initial;
        EXPECT_EQ(WaitForSingleObject(event, 10), c.second) << c.manual << c.initial;
    }
}

TEST(Event, AutoResetWakesExactlyOneWaiter) {
    ScopedHandle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> woken{0};
    std::atomic<int> timedOut{0};
    {
        std::vector<std::unique_ptr<TestThread>> waiters;
        for (int i = 0; i < 4; ++i)
            waiters.push_back(std::make_unique<TestThread>([&] {
                (WaitForSingleObject(event, 1000) == WAIT_OBJECT_0 ? woken : timedOut)++;
                return 0u;
            }));
        // Makes sure the signal meets four blocked threads. One takes it and the other three run
        // out their 1000 ms, giving 1 and 3.
        EXPECT_TRUE(WaitUntilWaiting(event, 4));
        ASSERT_TRUE(SetEvent(event));
    }
    EXPECT_EQ(woken.load(), 1);
    EXPECT_EQ(timedOut.load(), 3);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the one waiter took the signal
}

TEST(Event, ManualResetWakesAllWaitersAndStaysSet) {
    ScopedHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> woken{0};
    {
        std::vector<std::unique_ptr<TestThread>> waiters;
        for (int i = 0; i < 4; ++i)
            waiters.push_back(std::make_unique<TestThread>([&] {
                if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++woken;
                return 0u;
            }));
        // No need to see the threads waiting first: the event stays set, so a thread that comes
        // late passes too and the infinite waits end.
        ASSERT_TRUE(SetEvent(event));
    }
    EXPECT_EQ(woken.load(), 4);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Event, TimedWaitLastsItsTime) {
    ScopedHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
    // Only a lower bound, with a millisecond of slack; a busy machine may wake the thread much
    // later.
    EXPECT_GE(GetTickCount64() - start, 59u);
}

TEST(Sleep, AnOwedWaitComesFirstAndIsPaidOnce) {
    // The monotonic clock is used because a change of the system time cannot disturb the
    // differences.
    auto nanos = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000000000ll + ts.tv_nsec;
    };
    constexpr long long kMs = 1000000;
    // The sleep ends its own length after the owed time, not after the call.
    long long start = nanos();
    // The debt runs to 200 ms after start and Sleep(10) is counted from there, so 210 ms is the
    // earliest end.
    tqwin::OweWaitUntil(start + 200 * kMs);
    Sleep(10);
    EXPECT_GE(nanos() - start, 210 * kMs);
    // Paid: the next sleep counts from its call; so does one after a time already past.
    start = nanos();
    Sleep(5);
    EXPECT_GE(nanos() - start, 5 * kMs);
    // The 150 ms limit leaves room for scheduling delays but stays below the 200 ms a second
    // payment would cost.
    EXPECT_LT(nanos() - start, 150 * kMs);
    // A time one second in the past adds nothing to the next sleep.
    tqwin::OweWaitUntil(nanos() - 1000 * kMs);
    start = nanos();
    Sleep(5);
    EXPECT_LT(nanos() - start, 150 * kMs);
    // PayOwedWait waits it out on its own, once.
    start = nanos();
    tqwin::OweWaitUntil(start + 200 * kMs);
    tqwin::PayOwedWait();
    EXPECT_GE(nanos() - start, 200 * kMs);
    start = nanos();
    // With the debt paid, neither this call nor Sleep(0) may wait it out again.
    tqwin::PayOwedWait();
    Sleep(0);
    EXPECT_LT(nanos() - start, 150 * kMs);
}

TEST(Event, PulseReleasesCurrentWaitersOnly) {
    for (BOOL manual : {FALSE, TRUE}) {
        ScopedHandle event(CreateEventA(nullptr, manual, FALSE, nullptr));
        std::atomic<int> woken{0};
        {
            std::vector<std::unique_ptr<TestThread>> waiters;
            for (int i = 0; i < 3; ++i)
                waiters.push_back(std::make_unique<TestThread>([&] {
                    if (WaitForSingleObject(event, 1000) == WAIT_OBJECT_0) ++woken;
                    return 0u;
                }));
            // A pulse is not kept for later threads, so the three must be blocked before it is
            // sent.
            EXPECT_TRUE(WaitUntilWaiting(event, 3));
            ASSERT_TRUE(PulseEvent(event));
        }
        // A manual-reset pulse frees the three threads together. An auto-reset one frees a single
        // thread, and the other two time out after 1000 ms.
        EXPECT_EQ(woken.load(), manual ? 3 : 1);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "a pulse leaves the event not signalled";
    }
}

TEST(Event, NamedEventIsSharedAndTypeChecked) {
    const std::string name = UniqueName("tq-test-event");
    ScopedHandle first(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    // A successful create also sets the last error; that is how a caller learns whether the name
    // was new.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ScopedHandle second(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Set through one handle and seen through the other, so both refer to one event.
    ASSERT_TRUE(SetEvent(first));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    // Events and mutexes share one set of names, so a name in use by an event cannot become a
    // mutex.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ---- critical sections --------------------------------------------------------------------------

TEST(CriticalSection, ExcludesOtherThreadsAndNests) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    // A plain long, so two threads inside the section at once could lose increments and the total
    // would fall short of 20000.
    long counter = 0;  // deliberately not atomic
    {
        std::vector<std::unique_ptr<TestThread>> workers;
        for (int t = 0; t < 4; ++t)
            workers.push_back(std::make_unique<TestThread>([&] {
                for (int i = 0; i < 5000; ++i) {
                    EnterCriticalSection(&section);
                    EnterCriticalSection(&section);  // re-entry by the owner
                    long seen = counter;
                    // This leave falls between the read and the write of counter. If it gave up
                    // the section altogether, another thread could read the same value and one of
                    // the two increments would vanish.
                    LeaveCriticalSection(&section);
                    counter = seen + 1;  // still held once
                    LeaveCriticalSection(&section);
                }
                return 0u;
            }));
    }
    EXPECT_EQ(counter, 4 * 5000);
    DeleteCriticalSection(&section);
}

TEST(CriticalSection, TryEnterFailsOnlyForOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    // Starts as TRUE so that the check below proves the other thread ran and was refused.
    BOOL otherGot = TRUE;
    {
        TestThread other([&] {
            otherGot = TryEnterCriticalSection(&section);
            return 0u;
        });
    }
    EXPECT_FALSE(otherGot);
    // Two leaves match the enter and the successful try above; after just one the section would
    // still be held.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    {
        TestThread other([&] {
            otherGot = TryEnterCriticalSection(&section);
            // Ownership belongs to the thread that entered, so it has to leave by itself before
            // the section is deleted.
            if (otherGot) LeaveCriticalSection(&section);
            return 0u;
        });
    }
    EXPECT_TRUE(otherGot);
    DeleteCriticalSection(&section);
}

// ---- multiple waits -------------------------------------------------------------------------------

TEST(WaitMultiple, AnyReturnsLowestSignalledIndex) {
    ScopedHandle a(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle b(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle c(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE handles[] = {a, b, c};
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(c);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 2);
    // Manual-reset events survive the waits, so c is still set. With b and c both signalled the
    // lower index, 1, is returned.
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
}

TEST(WaitMultiple, AllWaitsForEveryObjectAndTakesThemTogether) {
    ScopedHandle a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    ScopedHandle b(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    HANDLE handles[] = {a, b};
    SetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "a failed wait-all takes nothing";
    // The check above consumed a's signal, so it is set again for the wait that should succeed.
    SetEvent(a);
    // Sets b about 30 ms later, so the wait below begins with just one of its two objects
    // signalled.
    TestThread setter([&] {
        Sleep(30);
        SetEvent(b);
        return 0u;
    });
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 5000), WAIT_OBJECT_0);
    // Both events are auto reset, so a successful wait-all must have cleared the two of them.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

TEST(WaitMultiple, BadArgumentsFail) {
    ScopedHandle a(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // Closed at once to keep a handle value that no longer names an object.
    HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    struct Case {
        std::vector<HANDLE> handles;
        BOOL all;
        DWORD error;
    };
    // In the first row a is signalled, yet the closed handle beside it still fails the call. The
    // last row lists one handle twice, which a wait-all refuses.
    const Case cases[] = {
        {{a, closed}, FALSE, ERROR_INVALID_HANDLE},
        {{reinterpret_cast<HANDLE>(0x7777)}, FALSE, ERROR_INVALID_HANDLE},
        {{nullptr}, FALSE, ERROR_INVALID_HANDLE},
        {{}, FALSE, ERROR_INVALID_PARAMETER},
        {{a, a}, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Clears the error left by the previous row, as neighbouring rows expect the same code and
        // a stale one would pass.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ---- threads ------------------------------------------------------------------------------------

namespace {

// Its destructor runs only if the stack is unwound, which makes the unwinding visible from outside
// the thread.
struct Flag {
    bool* set;
    ~Flag() { *set = true; }
};

void LeaveThroughExitThread(bool* unwound) {
    Flag flag{unwound};
    ExitThread(7);
}

}  // namespace

TEST(Thread, ExitCodeAndWaitingOnTheThread) {
    // Declared before the thread, so the event outlives the code that waits on it.
    ScopedHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    TestThread thread([&] {
        WaitForSingleObject(release, INFINITE);
        return 42u;
    });
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.Handle(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread.Handle(), 20), WAIT_TIMEOUT);
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(thread.Handle(), 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread.Handle(), &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(thread.Handle(), 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
}

TEST(Thread, ExitThreadUnwindsAndSetsTheCode) {
    bool unwound = false;
    TestThread thread([&]() -> DWORD {
        LeaveThroughExitThread(&unwound);
        return 1;  // never reached
    });
    // Joining first makes sure that flag and exit code are final before they are read. The 7 comes
    // from ExitThread, not from the lambda's return.
    ASSERT_TRUE(thread.Join());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.Handle(), &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(unwound);
}

TEST(Thread, IdsAreStableUniqueAndReportedAtCreation) {
    const DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);
    std::set<DWORD> ids{mine};
    for (int i = 0; i < 5; ++i) {
        DWORD seenInside = 0;
        TestThread thread([&] {
            seenInside = GetCurrentThreadId();
            return 0u;
        });
        // seenInside is written by the thread through a reference, so it may be read only after
        // the join.
        ASSERT_TRUE(thread.Join());
        EXPECT_EQ(seenInside, thread.Id());
        EXPECT_EQ(GetThreadId(thread.Handle()), thread.Id());
        EXPECT_TRUE(ids.insert(seenInside).second) << "thread ids are never reused";
    }
}

TEST(Thread, BeginThreadExRunsTheRoutine) {
    // Static, because a lambda used as a plain function pointer cannot capture locals.
    static std::atomic<unsigned> ran{0};
    unsigned id = 0;
    auto routine = [](void* arg) -> unsigned {
        ran = *static_cast<unsigned*>(arg);
        return 5;
    };
    unsigned value = 99;
    // The handle comes back as an integer, zero on failure, which the cast turns into a null
    // handle. The thread reads value through a pointer, so the local has to live until the wait
    // below returns.
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, &value, 0, &id));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(ran.load(), 99u);
    EXPECT_EQ(GetThreadId(thread), id);
    CloseHandle(thread);
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    static std::atomic<bool> ran{false};
    // Resets the static in case the test is repeated within one process.
    ran = false;
    HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { ran = true; return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 30), WAIT_TIMEOUT);
    EXPECT_FALSE(ran.load());
    // Returns the suspend count before the call: 1 for a thread created suspended, which now drops
    // to 0 and lets it run.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    CloseHandle(thread);
}

TEST(Thread, PrioritiesAreStoredPerThread) {
    ScopedHandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    TestThread thread([&] {
        WaitForSingleObject(release, INFINITE);
        return 0u;
    });
    const int valid[] = {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_HIGHEST,
                         THREAD_PRIORITY_IDLE, THREAD_PRIORITY_TIME_CRITICAL};
    for (int priority : valid) {
        EXPECT_TRUE(SetThreadPriority(thread.Handle(), priority));
        EXPECT_EQ(GetThreadPriority(thread.Handle()), priority);
    }
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL) << "another thread's setting";
    EXPECT_FALSE(SetThreadPriority(thread.Handle(), 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The refused value 7 leaves the last one from the loop in place.
    EXPECT_EQ(GetThreadPriority(thread.Handle()), THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x7777)), THREAD_PRIORITY_ERROR_RETURN);
    // The thread waits without a time limit, so it could not end if the event stayed unset.
    SetEvent(release);
}

// ---- mutexes and semaphores ---------------------------------------------------------------------------

TEST(Mutex, RecursiveOwnershipExcludesOthersUntilFullyReleased) {
    ScopedHandle mutex(CreateMutexA(nullptr, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // second level
    // Tries the mutex from a new thread, since the owner's own wait would succeed at any level. On
    // success it releases again, so a probe leaves the ownership as it found it.
    auto otherWait = [&](DWORD ms) {
        DWORD result = 0;
        TestThread other([&] {
            result = WaitForSingleObject(mutex, ms);
            if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
            return 0u;
        });
        other.Join();
        return result;
    };
    // Two levels are held here and one after the first release, so both probes time out. At zero
    // the third one gets in, and a further release by this thread fails.
    EXPECT_EQ(otherWait(0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherWait(0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherWait(0), WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(Mutex, OwnerEndingAbandonsIt) {
    ScopedHandle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    {
        // The thread ends while it owns the mutex, which is what abandons it.
        TestThread owner([&] { return WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0 ? 0u : 1u; });
        ASSERT_TRUE(owner.Join());
    }
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex)) << "the abandoned mutex is now ours";
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandonment is reported once";
    ReleaseMutex(mutex);

    // Reported with the index in a multiple wait, after an owner that took it more than once.
    ScopedHandle idle(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    {
        TestThread owner([&] {
            for (int i = 0; i < 3; ++i) {
                WaitForSingleObject(mutex, 0);
                ReleaseMutex(mutex);
            }
            // Three balanced rounds come first, then two waits without a release, so the thread
            // ends with a count of 2.
            WaitForSingleObject(mutex, 0);
            WaitForSingleObject(mutex, 0);
            return 0u;
        });
        ASSERT_TRUE(owner.Join());
    }
    HANDLE handles[] = {idle, mutex};
    // The idle event at index 0 is not set, so the result must carry index 1.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 1000), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // The new owner starts at a count of 1, not on top of the 2 left behind, so a second release
    // fails.
    EXPECT_FALSE(ReleaseMutex(mutex)) << "the abandoned count does not carry over";
}

TEST(Mutex, NamedInProcessReportsExistingUntilAllClosed) {
    const std::string name = UniqueName("tq-test-mutex");
    HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // One release is enough: the second create asked for ownership too, but on an existing mutex
    // that request is ignored.
    ReleaseMutex(first);
    CloseHandle(first);
    CloseHandle(second);
    // Both handles are closed, so the name is free and counts as new again.
    HANDLE third = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(third);
    RemoveLockFiles(name);
}

TEST(Mutex, NamedExcludesASecondProcess) {
    const std::string name = UniqueName("tq-test-instance");
    EXPECT_EQ(RunNamedMutexChild(name), 0) << "nobody holds the name yet";
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The child gets a handle but finds the name in use, which it reports as 1; its ending must
    // not take the name from this process.
    EXPECT_EQ(RunNamedMutexChild(name), 1) << "a second process sees the name taken";
    EXPECT_EQ(RunNamedMutexChild(name), 1);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    EXPECT_EQ(RunNamedMutexChild(name), 0) << "after the first closes it, a new creator is first again";
    RemoveLockFiles(name);
}

// A program killed while a forked process of its (a message box) lived: the child holds neither the
// name nor outlives the program.
TEST(Mutex, ForkedChildNeitherHoldsTheNameNorOutlivesItsParent) {
    const std::string name = UniqueName("tq-test-forker");
    const pid_t box = RunNamedMutexForker(name);
    // Stops on 0 and -1 as well: given to kill below, those would address a process group or every
    // process it may signal.
    ASSERT_GT(box, 0);
    EXPECT_EQ(RunNamedMutexChild(name), 0) << "the box child does not hold the name";
    // The box child ends on its own shortly after its parent, so it gets about three seconds,
    // checked every 10 ms.
    for (int i = 0; i < 300 && !ProcessGone(box); ++i) Sleep(10);
    EXPECT_TRUE(ProcessGone(box)) << "the box child ended with its parent";
    // Cleans up after a failed check, so that no process stays behind.
    if (!ProcessGone(box)) ::kill(box, SIGKILL);
    RemoveLockFiles(name);
}

// A name held only by processes that inherited the lock from a dead program counts as free.
TEST(Mutex, NameHeldOnlyForADeadProgramIsTakenOver) {
    const std::string name = UniqueName("tq-test-orphan");
    const pid_t dead = ::fork();
    // The child ends at once and is reaped, which gives an id whose process no longer exists.
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    // The orphan's hold: a shared lock on the file, which names the dead program as its holder.
    const std::string path = tqwin::NamedMutexFilePath(name);
    // Close-on-exec keeps this descriptor out of the spawned children, so the hold stays with this
    // process alone.
    const int orphan = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(orphan, 0);
    ASSERT_EQ(::flock(orphan, LOCK_SH), 0);
    const std::string line = std::to_string(dead) + "\n";
    // The id is written as decimal text with a line break, standing for the record of a holder
    // that died.
    ASSERT_EQ(::write(orphan, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // The shared lock is still held at this point, so success means that the recorded holder was
    // found dead.
    EXPECT_EQ(RunNamedMutexChild(name), 0) << "taken over";
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The orphan's lock has not changed, but a live process now owns the name, so the child is
    // turned away.
    EXPECT_EQ(RunNamedMutexChild(name), 1) << "a living holder keeps the name";
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    ::close(orphan);
    RemoveLockFiles(name);
}

TEST(Mutex, NamedFilePathsStaySafeAndDistinct) {
    // Longer than the 220 bytes allowed below, so the name has to be shortened and must still
    // differ from the one with a "y" added.
    const std::string longName(400, 'x');
    // "a/b" and "a%2Fb" would meet if a slash became %2F while the percent sign was left as it is.
    const std::string names[] = {"a/b",  "a%2Fb", "..",     "../../etc/passwd", "Global\\tq5830",
                                 "ソフト", "a b",   longName, longName + "y",     "QombCorp|tq5830|{0}"};
    std::set<std::string> paths;
    for (const std::string& name : names) {
        const std::string path = tqwin::NamedMutexFilePath(name);
        const std::string file = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(file.rfind("tq5830-mutex-", 0), 0u) << path;
        EXPECT_LE(file.size(), 220u) << path;
        // The cast matters for the bytes above 0x7F in such names: isalnum is undefined for
        // negative values.
        for (char c : file) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("._-%~", c)) << path;
        EXPECT_NE(file, ".");
        EXPECT_NE(file, "..");
        EXPECT_TRUE(paths.insert(path).second) << "two names share " << path;
    }
}

TEST(Semaphore, CountsAndBounds) {
    ScopedHandle semaphore(CreateSemaphoreA(nullptr, 2, 3, nullptr));
    ASSERT_NE(semaphore.handle, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // The two waits brought the count from 2 to 0, so adding 3 just reaches the maximum and
    // reports 0 as the previous count. One more would pass the limit and is refused.
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 3, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(CreateSemaphoreA(nullptr, 4, 3, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- interlocked ----------------------------------------------------------------------------------

TEST(Interlocked, ResultsAndAtomicity) {
    LONG volatile value = 5;
    // Increment and decrement return the new value, while the exchange calls return the old one: 9
    // comes back although the variable now holds 12.
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
    EXPECT_EQ(value, 12);
    // The value is 12 and the comparand 11, so nothing is stored. With 12 as comparand the next
    // call stores 1 and returns 12.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 11), 12) << "no swap on mismatch";
    EXPECT_EQ(value, 12);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
    EXPECT_EQ(value, 1);

    LONG volatile counter = 0;
    {
        std::vector<std::unique_ptr<TestThread>> workers;
        for (int t = 0; t < 4; ++t)
            workers.push_back(std::make_unique<TestThread>([&] {
                for (int i = 0; i < 20000; ++i) InterlockedIncrement(&counter);
                return 0u;
            }));
    }
    EXPECT_EQ(counter, 80000);
}

// ---- time ---------------------------------------------------------------------------------------

TEST(Time, ClocksAdvanceTogether) {
    LARGE_INTEGER frequency{}, before{}, after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10000000);
    const DWORD tick = GetTickCount();
    const DWORD mm = timeGetTime();
    QueryPerformanceCounter(&before);
    Sleep(30);
    QueryPerformanceCounter(&after);
    // At 10,000,000 counts a second, 29 ms are 290,000 counts, one millisecond less than the sleep
    // asked for.
    EXPECT_GE(after.QuadPart - before.QuadPart, 29 * frequency.QuadPart / 1000);
    // Unsigned 32-bit subtraction stays correct even if the counter wraps between the two
    // readings.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - tick), 29u);
    EXPECT_GE(static_cast<DWORD>(timeGetTime() - mm), 29u);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

TEST(Time, FileTimeConversions) {
    struct Case {
        ULONGLONG fileTime;
        SYSTEMTIME expect;
    };
    // The third field is the weekday, counted from Sunday as 0, and the day of the month comes
    // after it. In the last row 452967890000 units of 100 ns are 45296.789 s, that is
    // 12:34:56.789.
    const Case cases[] = {
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {0ull, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {125911584000000000ull + 452967890000ull, {2000, 1, 6, 1, 12, 34, 56, 789}},  // 2000-01-01 is a Saturday
    };
    for (const Case& c : cases) {
        FILETIME ft{static_cast<DWORD>(c.fileTime), static_cast<DWORD>(c.fileTime >> 32)};
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(st.wYear, c.expect.wYear);
        EXPECT_EQ(st.wMonth, c.expect.wMonth);
        EXPECT_EQ(st.wDay, c.expect.wDay);
        EXPECT_EQ(st.wDayOfWeek, c.expect.wDayOfWeek);
        EXPECT_EQ(st.wHour, c.expect.wHour);
        EXPECT_EQ(st.wMinute, c.expect.wMinute);
        EXPECT_EQ(st.wSecond, c.expect.wSecond);
        EXPECT_EQ(st.wMilliseconds, c.expect.wMilliseconds);
        // These times are whole milliseconds, so the way through SYSTEMTIME loses nothing and must
        // return both halves unchanged.
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        EXPECT_EQ(back.dwLowDateTime, ft.dwLowDateTime);
        EXPECT_EQ(back.dwHighDateTime, ft.dwHighDateTime);
    }
    // A date that the calendar does not have is refused, not carried over into March.
    SYSTEMTIME february30{2001, 2, 0, 30, 0, 0, 0, 0};
    FILETIME ft{};
    EXPECT_FALSE(SystemTimeToFileTime(&february30, &ft));
    SYSTEMTIME now{};
    GetSystemTime(&now);
    EXPECT_GE(now.wYear, 2024);
}
