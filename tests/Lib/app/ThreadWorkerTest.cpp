/*
 * Drives a worker that runs queued jobs one after another on its own thread, together with the
 * handle table for ids and the error box that a job may ask the main thread to show. Most tests
 * share a fixture that starts the worker, submits small jobs built from lambdas, waits for them
 * and collects their results once. Events and counters shared between the two threads put the
 * worker at a known point before a call is tried. The worker must be stopped before the counters
 * and the trace hook that its jobs use go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Lib/app/AppGlobals.h"
#include "Lib/app/HandleList.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/app/TraceLog.h"

namespace {

// Trace lines can come from the worker's thread while the test reads them, so each access made
// while a worker runs goes through this lock.
std::mutex g_linesLock;
std::vector<std::string> g_lines;
int Collect(DWORD, const char* line) {
    std::lock_guard<std::mutex> hold(g_linesLock);
    g_lines.push_back(line);
    return 0;
}
// Counts lines, not occurrences: a line holding the text twice adds one.
int CountLines(const std::string& part) {
    std::lock_guard<std::mutex> hold(g_linesLock);
    int n = 0;
    for (const auto& l : g_lines) n += l.find(part) != std::string::npos;
    return n;
}

// Lives outside the jobs because the worker deletes them, and is atomic because both threads use
// it. It must outlive each job that points to it.
struct SCounters {
    std::atomic<int> cancels{0};
    std::atomic<int> deleted{0};
    std::atomic<int> ran{0};
};

// A job whose work is a lambda and which counts its runs, its cancel calls and its deletion, so a
// test can tell a job that was dropped unrun from one that ran.
class CTestJob : public IThreadJob {
public:
    using Body = std::function<DWORD(IThreadJobHandlerInterface*)>;
    CTestJob(Body body, SCounters* counters) : body_(std::move(body)), counters_(counters) {}
    ~CTestJob() override { ++counters_->deleted; }
    const char* GetName() override { return "CTestJob"; }
    DWORD Execute(IThreadJobHandlerInterface* handler) override {
        ++counters_->ran;
        return body_(handler);
    }
    void Cancel() override { ++counters_->cancels; }
    // The worker asks for the info after it has taken the job and before it runs it.
    HRESULT GetInfo(char* buffer, std::size_t size) override {
        // Runs on the worker's thread, which lets a test hold the worker between taking the job
        // and starting it.
        if (onInfo_) onInfo_();
        return IThreadJob::GetInfo(buffer, size);
    }
    // Must be called before the job is submitted, since the worker reads the hook without a lock.
    void OnInfo(std::function<void()> hook) { onInfo_ = std::move(hook); }

private:
    Body body_;
    SCounters* counters_;
    std::function<void()> onInfo_;
};

// An event closed at the end of the test.
class CEvent {
public:
    // Manual reset and initially unset: once set it stays set, so a wait that begins later still
    // succeeds.
    CEvent() : h_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~CEvent() { CloseHandle(h_); }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    void Set() { SetEvent(h_); }
    // The time limit turns a job that does not get going into a failed check instead of a test
    // that hangs.
    bool Wait(DWORD ms = 10000) { return WaitForSingleObject(h_, ms) == WAIT_OBJECT_0; }

private:
    HANDLE h_;
};

class ThreadWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the notify thread needs a queue
        // Drops messages that earlier tests left on this thread, which would otherwise be counted
        // as notices of this test's jobs.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_lines.clear();
        // Installed before the start so that lines from the worker's first moment are caught.
        SetTraceOutputHook(&Collect);
        // Without a window the finish notices go to this thread's own message queue, where
        // FinishedIds picks them up.
        ASSERT_EQ(worker_.Start(nullptr, kMsgJobFinished), kTwOk);
    }
    void TearDown() override {
        // Stopping comes first: afterwards no job can reach the hook, the counters or the global
        // pointer.
        worker_.Stop();
        g_ThreadWorker = nullptr;
        SetTraceOutputHook(nullptr);
    }
    DWORD Submit(CTestJob::Body body, DWORD threshold = 1000) {
        std::unique_ptr<IThreadJob> job = std::make_unique<CTestJob>(std::move(body), &counters_);
        DWORD id = 0;
        EXPECT_EQ(worker_.Submit(&id, job, threshold), kTwOk);
        // A successful submit takes the job over and leaves the caller's pointer empty.
        EXPECT_EQ(job, nullptr);
        return id;
    }
    // Waits, then collects the job's results.
    std::pair<DWORD, DWORD> Finish(DWORD id) {
        EXPECT_EQ(worker_.WaitJob(id), kTwOk);
        // 99 is not a result the tests use, so a value that was not written shows up. Collecting
        // also frees the id, so this works once per job.
        DWORD r1 = 99, r2 = 99;
        EXPECT_EQ(worker_.GetJobResult(id, &r1, &r2), kTwOk);
        return {r1, r2};
    }
    // The notices of finished jobs; the worker posts each one just after the job's wait ends.
    std::vector<LPARAM> FinishedIds(size_t expected) {
        std::vector<LPARAM> ids;
        MSG msg;
        // Polls for about five seconds at most. The sweep after the loop also picks up notices
        // beyond the expected number, so a surplus makes the comparison fail.
        for (int i = 0; i < 5000 && ids.size() < expected; ++i) {
            while (PeekMessageA(&msg, nullptr, kMsgJobFinished, kMsgJobFinished, PM_REMOVE)) ids.push_back(msg.lParam);
            if (ids.size() < expected) Sleep(1);
        }
        while (PeekMessageA(&msg, nullptr, kMsgJobFinished, kMsgJobFinished, PM_REMOVE)) ids.push_back(msg.lParam);
        return ids;
    }

    CThreadWorker worker_;
    // Declared after the worker and therefore destroyed before it, which is why TearDown has to
    // stop the worker while the counters still exist.
    SCounters counters_;
};

TEST_F(ThreadWorkerTest, JobsRunOneAtATimeInSubmissionOrder) {
    std::mutex lock;
    std::vector<int> order;
    std::vector<bool> busy;
    // Pausing keeps the first job from starting before all three are queued, so the order seen is
    // the queue's.
    worker_.Pause();
    std::vector<DWORD> ids;
    for (int i = 1; i <= 3; ++i) {
        ids.push_back(Submit([&, i](IThreadJobHandlerInterface*) -> DWORD {
            std::lock_guard<std::mutex> hold(lock);
            order.push_back(i);
            busy.push_back(worker_.IsBusy());
            return 0;
        }));
    }
    worker_.Resume();
    for (DWORD id : ids) EXPECT_EQ(Finish(id).first, kJobSucceeded);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(busy, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(worker_.IsBusy());
    EXPECT_EQ(counters_.deleted, 3);
    // One notify message per finished job, with its id.
    EXPECT_EQ(FinishedIds(3), (std::vector<LPARAM>{LPARAM(ids[0]), LPARAM(ids[1]), LPARAM(ids[2])}));
}

TEST_F(ThreadWorkerTest, PollSaysNotYetThenHandsTheResultOutOnce) {
    CEvent go;
    DWORD id = Submit([&](IThreadJobHandlerInterface* h) -> DWORD {
        // Holds the job back until the first poll has been made, so that poll is certain to find
        // it unfinished.
        go.Wait();
        h->SetResult(0x1234);
        return 0;
    });
    DWORD r1 = 0, r2 = 0;
    ASSERT_EQ(worker_.GetJobResult(id, &r1, &r2), kTwOk);
    EXPECT_EQ(r1, kJobNotYet);
    EXPECT_TRUE(worker_.IsQueued(id));
    go.Set();
    auto r = Finish(id);
    EXPECT_EQ(r.first, 0u);
    EXPECT_EQ(r.second, 0x1234u);
    // The result was handed out above, and with that the id stopped being valid.
    EXPECT_EQ(worker_.GetJobResult(id, &r1, &r2), kTwUnknownId);
    EXPECT_FALSE(worker_.IsQueued(id));
    // The id is already unknown here, so this code shows that the null pointer is checked before
    // the id.
    EXPECT_EQ(worker_.GetJobResult(id, nullptr, nullptr), kTwNullResult);
}

TEST_F(ThreadWorkerTest, CancellingAQueuedJobDeletesItUnrun) {
    worker_.Pause();
    DWORD id = Submit([](IThreadJobHandlerInterface*) -> DWORD { return 0; });
    // The second argument is the code to return when the id is unknown: further down the same id
    // gives kTwUnknownId or 0, depending on what is passed.
    EXPECT_EQ(worker_.CancelJob(id, kTwUnknownId), kTwOk);
    EXPECT_EQ(counters_.ran, 0);
    // A job that has not started is simply deleted; its Cancel method is not called.
    EXPECT_EQ(counters_.cancels, 0);
    EXPECT_EQ(counters_.deleted, 1);
    EXPECT_FALSE(worker_.IsQueued(id));
    EXPECT_EQ(worker_.CancelJob(id, kTwUnknownId), kTwUnknownId);
    EXPECT_EQ(worker_.CancelJob(id, 0), kTwOk);
    // The ids 0 and 0xFFFFFFFF stand for no job, so cancelling them succeeds whatever the second
    // argument says.
    EXPECT_EQ(worker_.CancelJob(0, kTwUnknownId), kTwOk);
    EXPECT_EQ(worker_.CancelJob(0xFFFFFFFFu, kTwUnknownId), kTwOk);
}

TEST_F(ThreadWorkerTest, CancellingTheRunningJobWaitsForItAndResumes) {
    CEvent started;
    std::atomic<bool> ended{false};
    DWORD id = Submit([&](IThreadJobHandlerInterface* h) -> DWORD {
        started.Set();
        while (!h->IsCancelRequested()) Sleep(1);
        // Delays the end of the job so that a CancelJob returning too early would find the flag
        // still false.
        Sleep(20);
        ended = true;
        return kJobCancelled;
    });
    ASSERT_TRUE(started.Wait());
    // The pause does not end the running job, and the check below shows that cancelling it also
    // lifts the pause.
    worker_.Pause();
    EXPECT_EQ(worker_.CancelJob(id, kTwUnknownId), kTwOk);
    EXPECT_TRUE(ended);
    EXPECT_EQ(counters_.cancels, 1);
    EXPECT_EQ(counters_.deleted, 1);
    EXPECT_FALSE(worker_.IsPaused());
    EXPECT_FALSE(worker_.IsQueued(id));
}

// Between taking a job and running it the worker still reads the job; whatever drops the job in
// that gap returns only once the worker has let go of it, and the job is deleted unrun.
TEST_F(ThreadWorkerTest, DroppingAJobTakenButNotStartedWaitsForTheWorker) {
    // Stop has to be the last case, as the worker takes no further job after it.
    struct {
        const char* what;
        std::function<void(DWORD)> drop;
    } cases[] = {
        {"CancelJob", [&](DWORD id) { EXPECT_EQ(worker_.CancelJob(id, kTwUnknownId), kTwOk); }},
        {"CancelAll", [&](DWORD) { EXPECT_EQ(worker_.CancelAll(), kTwOk); }},
        {"Stop", [&](DWORD) { worker_.Stop(); }},
    };
    for (const auto& c : cases) {
        SCounters counters;
        CEvent taken;
        std::atomic<bool> released{false};
        auto job = std::make_unique<CTestJob>([](IThreadJobHandlerInterface*) -> DWORD { return 0; }, &counters);
        job->OnInfo([&] {
            taken.Set();
            // Keeps the worker in the gap for 30 ms while the main thread drops the job. The flag
            // is set only afterwards, so finding it true proves that the drop waited.
            Sleep(30);
            released = true;
        });
        DWORD id = 0;
        ASSERT_EQ(worker_.Submit(&id, job, 1000), kTwOk) << c.what;
        ASSERT_TRUE(taken.Wait()) << c.what;
        EXPECT_TRUE(worker_.IsBusy()) << c.what;
        c.drop(id);
        EXPECT_TRUE(released) << c.what;
        EXPECT_FALSE(worker_.IsBusy()) << c.what;
        EXPECT_FALSE(worker_.IsQueued(id)) << c.what;
        // The job had been taken but not started, so it is treated like a queued one: neither run
        // nor told to cancel, only deleted.
        EXPECT_EQ(counters.ran, 0) << c.what;
        EXPECT_EQ(counters.cancels, 0) << c.what;
        EXPECT_EQ(counters.deleted, 1) << c.what;
    }
}

// Short jobs submitted and dropped in tight loops, so that every way of dropping a record meets
// the worker at every step of its handling of one.
TEST_F(ThreadWorkerTest, JobsDroppedInTightLoopsWhileTheWorkerHandlesThem) {
    constexpr int kRounds = 4000;
    constexpr int kPerRound = 3;
    auto body = [](IThreadJobHandlerInterface* h) -> DWORD {
        // A job that was already running when it was cancelled sees the request; otherwise it
        // succeeds at once. Keeping it this short makes the worker pass through its steps as often
        // as possible.
        return h->IsCancelRequested() ? kJobCancelled : kJobSucceeded;
    };
    MSG msg;
    for (int round = 0; round < kRounds; ++round) {
        DWORD ids[kPerRound];
        for (DWORD& id : ids) id = Submit(body);
        // Four patterns take turns, 1000 rounds each, and every one of them disposes of all three
        // ids.
        switch (round % 4) {
        case 0:  // cancelled at once, first one first
            for (DWORD id : ids) ASSERT_EQ(worker_.CancelJob(id, kTwUnknownId), kTwOk) << round;
            break;
        case 1: {  // the last one cancelled, the first waited for and collected, the middle one polled away
            ASSERT_EQ(worker_.CancelJob(ids[2], kTwUnknownId), kTwOk) << round;
            ASSERT_EQ(worker_.WaitJob(ids[0]), kTwOk) << round;
            DWORD r1 = 99;
            ASSERT_EQ(worker_.GetJobResult(ids[0], &r1, nullptr), kTwOk) << round;
            EXPECT_EQ(r1, kJobSucceeded) << round;
            // Polls without sleeping, to ask for the result at the very moment the worker stores
            // it.
            do {
                ASSERT_EQ(worker_.GetJobResult(ids[1], &r1, nullptr), kTwOk) << round;
            } while (r1 == kJobNotYet);
            EXPECT_EQ(r1, kJobSucceeded) << round;
            break;
        }
        case 2:
            ASSERT_EQ(worker_.CancelAll(), kTwOk) << round;
            break;
        default:  // the first one polled until it is done, the others cancelled last first
            for (DWORD r1 = kJobNotYet; r1 == kJobNotYet;)
                ASSERT_EQ(worker_.GetJobResult(ids[0], &r1, nullptr), kTwOk) << round;
            ASSERT_EQ(worker_.CancelJob(ids[2], kTwUnknownId), kTwOk) << round;
            ASSERT_EQ(worker_.CancelJob(ids[1], kTwUnknownId), kTwOk) << round;
            break;
        }
        for (DWORD id : ids) ASSERT_FALSE(worker_.IsQueued(id)) << round;
        // Empties the queue in each round, since 12000 jobs could leave more notices than a
        // message queue holds.
        while (PeekMessageA(&msg, nullptr, kMsgJobFinished, kMsgJobFinished, PM_REMOVE)) {
        }
    }
    // Each of the 12000 jobs must be deleted exactly once; a leaked one makes the count smaller
    // and a double deletion larger.
    EXPECT_EQ(counters_.deleted, kRounds * kPerRound);
    EXPECT_LE(counters_.ran, kRounds * kPerRound);
}

TEST_F(ThreadWorkerTest, PausedWorkerTakesNoNewJob) {
    worker_.Pause();
    EXPECT_TRUE(worker_.IsPaused());
    DWORD id = Submit([](IThreadJobHandlerInterface*) -> DWORD { return 0; });
    // Gives a worker that ignored the pause enough time to start the job and be noticed.
    Sleep(50);
    DWORD r1 = 0;
    ASSERT_EQ(worker_.GetJobResult(id, &r1, nullptr), kTwOk);
    EXPECT_EQ(r1, kJobNotYet);
    EXPECT_EQ(counters_.ran, 0);
    worker_.SetPaused(false);
    EXPECT_EQ(Finish(id).first, 0u);
    EXPECT_EQ(counters_.ran, 1);
}

TEST_F(ThreadWorkerTest, FailedJobIsLoggedOnce) {
    DWORD id = Submit([](IThreadJobHandlerInterface* h) -> DWORD {
        h->SetResult(static_cast<DWORD>(E_FAIL));
        return kJobFailed;
    });
    auto r = Finish(id);
    // kJobFailed has the value 13, the number that the log line shows as r1.
    EXPECT_EQ(r.first, 13u);
    EXPECT_EQ(r.second, 0x80004005u);
    EXPECT_EQ(CountLines("job error."), 1);
    EXPECT_EQ(CountLines("r1=13()"), 1);
    EXPECT_EQ(CountLines("r2=0x80004005"), 1);
    EXPECT_EQ(CountLines("type=CTestJob, info={ no data }"), 1);
}

TEST_F(ThreadWorkerTest, ExceptionsOfAnyKindFailTheJob) {
    DWORD a = Submit([](IThreadJobHandlerInterface*) -> DWORD { throw std::runtime_error("broken"); });
    // Thrown without a std::exception, so there is no text to log. That this second job still gets
    // a result also shows that the worker lived through the first exception.
    DWORD b = Submit([](IThreadJobHandlerInterface*) -> DWORD { throw 42; });
    EXPECT_EQ(Finish(a).first, kJobFailed);
    EXPECT_EQ(Finish(b).first, kJobFailed);
    EXPECT_EQ(CountLines("broken"), 1);
    EXPECT_EQ(counters_.deleted, 2);
}

TEST_F(ThreadWorkerTest, ALockLeftHeldIsReleasedWithAWarning) {
    DWORD id = Submit([](IThreadJobHandlerInterface* h) -> DWORD {
        // Two locks and one unlock leave one level held, the count named in the warning.
        h->Lock();
        h->Lock();
        h->Unlock();
        return 0;
    });
    EXPECT_EQ(Finish(id).first, 0u);
    EXPECT_FALSE(worker_.IsBusy());  // would block if the worker still held its lock
    EXPECT_EQ(CountLines("count=1"), 1);
}

TEST_F(ThreadWorkerTest, CallsFromInsideAJobAreRefused) {
    // Filled on the worker's thread without a lock; it is read only after Finish has waited for
    // the job.
    std::vector<UINT> codes;
    DWORD id = Submit([&](IThreadJobHandlerInterface*) -> DWORD {
        std::unique_ptr<IThreadJob> inner = std::make_unique<CTestJob>(
            [](IThreadJobHandlerInterface*) -> DWORD { return 0; }, &counters_);
        DWORD innerId = 0;
        // The refused job stays with the caller and is deleted at the end of the lambda.
        codes.push_back(worker_.Submit(&innerId, inner, 0));
        // No job needs to have the id 1: the code shows that the calling thread is checked before
        // the id. A job waiting for its own worker could not end.
        codes.push_back(worker_.WaitJob(1));
        codes.push_back(worker_.CancelJob(1, 0));
        codes.push_back(worker_.CancelAll());
        return 0;
    });
    EXPECT_EQ(Finish(id).first, 0u);
    EXPECT_EQ(codes, (std::vector<UINT>{kTwOnWorker, kTwOnWorker, kTwOnWorker, kTwOnWorker}));
}

TEST_F(ThreadWorkerTest, FullIdTableRefusesTheNextJob) {
    worker_.Pause();
    // 4095 is the largest size the id table can have. The pause keeps the jobs queued, so all ids
    // stay in use.
    for (int i = 0; i < 4095; ++i) {
        std::unique_ptr<IThreadJob> job =
            std::make_unique<CTestJob>([](IThreadJobHandlerInterface*) -> DWORD { return 0; }, &counters_);
        DWORD id = 0;
        ASSERT_EQ(worker_.Submit(&id, job, 0), kTwOk) << i;
    }
    std::unique_ptr<IThreadJob> last =
        std::make_unique<CTestJob>([](IThreadJobHandlerInterface*) -> DWORD { return 0; }, &counters_);
    DWORD id = 0;
    EXPECT_EQ(worker_.Submit(&id, last, 0), kTwNoFreeId);
    EXPECT_NE(last, nullptr);  // the caller keeps it
    EXPECT_EQ(worker_.CancelAll(), kTwOk);
    EXPECT_EQ(counters_.ran, 0);
    EXPECT_EQ(counters_.deleted, 4095);
    // Cancelling everything gave the ids back, so the job refused before is now accepted.
    EXPECT_EQ(worker_.Submit(&id, last, 0), kTwOk);
}

TEST_F(ThreadWorkerTest, LongJobsAreRaisedToNormalPriority) {
    CEvent started, step1, step2;
    std::atomic<int> p1{99}, p2{99};
    CEvent read1;
    DWORD id = Submit(
        [&](IThreadJobHandlerInterface*) -> DWORD {
            started.Set();
            // The two step events fix each priority reading between known ticks.
            step1.Wait();
            p1 = GetThreadPriority(GetCurrentThread());
            read1.Set();
            step2.Wait();
            p2 = GetThreadPriority(GetCurrentThread());
            return 0;
        },
        100);
    // Waits until the job runs, so that the ticks fall on it.
    ASSERT_TRUE(started.Wait());
    // The limit of this job is 100: after one tick it stands at 60 and keeps the lowest priority,
    // after the second at 120 and is raised.
    EXPECT_EQ(worker_.Tick(60), kTwOk);
    step1.Set();
    ASSERT_TRUE(read1.Wait());
    worker_.Tick(60);
    step2.Set();
    Finish(id);
    EXPECT_EQ(p1, THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(p2, THREAD_PRIORITY_NORMAL);
}

TEST_F(ThreadWorkerTest, PollAndWaitHelpersTurnResultsIntoHResults) {
    // The helpers take no worker argument and find it through this global; TearDown clears it
    // again.
    g_ThreadWorker = &worker_;
    // The first two values are what the job returns and stores, the third what the poll makes of
    // them. A stored 5 is no failure code, so that job still counts as S_OK.
    struct {
        DWORD r1;
        DWORD r2;
        DWORD hr;
    } cases[] = {
        {0, 0, 0},
        {0, 5, 0},
        {0, 0x8007000Eu, 0x8007000Eu},
        {13, 0x8007000Eu, 0x8007000Eu},
        {13, 0, 0x80004005u},  // a failed job fails even when it stored no failure
        {2, 0, 0x800704C7u},
    };
    for (const auto& c : cases) {
        DWORD id = Submit([&c](IThreadJobHandlerInterface* h) -> DWORD {
            h->SetResult(c.r2);
            return c.r1;
        });
        // Waiting does not use up the result, so the poll after it can still collect it.
        ASSERT_EQ(WaitThreadJob(id), S_OK);
        EXPECT_EQ(static_cast<DWORD>(PollThreadJob(id)), c.hr) << c.r1 << "/" << c.r2;
    }
    CEvent go;
    DWORD id = Submit([&](IThreadJobHandlerInterface*) -> DWORD {
        go.Wait();
        return 0;
    });
    // S_FALSE means not finished yet and must not be taken for success by a check that looks only
    // at the sign.
    EXPECT_EQ(PollThreadJob(id), S_FALSE);
    go.Set();
    EXPECT_EQ(WaitThreadJob(id), S_OK);
    EXPECT_EQ(PollThreadJob(id), S_OK);
    // The poll before this one collected the result, so the id is unknown now and both helpers
    // fail.
    EXPECT_EQ(PollThreadJob(id), E_FAIL);
    EXPECT_EQ(WaitThreadJob(id), E_FAIL);
}

TEST_F(ThreadWorkerTest, FunctionJobMapsTheCallbackResult) {
    struct {
        CFunctionJob::Callback callback;
        DWORD r1;
        DWORD r2;
    } cases[] = {
        {[](IThreadJobHandlerInterface*, ULONG_PTR) -> HRESULT { return S_FALSE; }, 0, 0},
        {[](IThreadJobHandlerInterface*, ULONG_PTR) -> HRESULT { return static_cast<HRESULT>(0x800704C7u); }, 2, 0},
        {[](IThreadJobHandlerInterface*, ULONG_PTR u) -> HRESULT { return static_cast<HRESULT>(u); }, 13,
         0x80070057u},
        {nullptr, 13, 0x80070057u},
    };
    // A success code other than S_OK is not passed on, so S_FALSE ends as 0 and 0. The cancel code
    // becomes 2 without a stored result, while other failures become 13 with their code, as a
    // missing callback does.
    for (const auto& c : cases) {
        std::unique_ptr<IThreadJob> job = std::make_unique<CFunctionJob>(c.callback, 0x80070057u);
        DWORD id = 0;
        ASSERT_EQ(worker_.Submit(&id, job, 0), kTwOk);
        auto r = Finish(id);
        EXPECT_EQ(r.first, c.r1);
        EXPECT_EQ(r.second, c.r2);
    }
}

TEST(ThreadWorker, OperationsBeforeStartAreRefused) {
    CThreadWorker worker;
    DWORD r1 = 0, id = 0;
    std::unique_ptr<IThreadJob> job;
    EXPECT_EQ(worker.GetJobResult(1, &r1, nullptr), kTwNotStarted);
    EXPECT_EQ(worker.WaitJob(1), kTwNotStarted);
    EXPECT_EQ(worker.CancelJob(1, 0), kTwNotStarted);
    EXPECT_EQ(worker.Pause(), kTwNotStarted);
    EXPECT_EQ(worker.Resume(), kTwNotStarted);
    // The job is null as well, and this code shows that it is checked before whether the worker
    // has started.
    EXPECT_EQ(worker.Submit(&id, job, 0), kTwNullJob);
    EXPECT_FALSE(worker.IsPaused());
    EXPECT_FALSE(worker.IsBusy());
}

// A worker whose start hook refuses: Start reports the hook's result.
class CRefusingWorker : public CThreadWorker {
public:
    // Stops here rather than in the base destructor, because the thread calls a virtual method and
    // the derived part must still exist then.
    ~CRefusingWorker() override { Stop(); }

protected:
    UINT OnThreadStart() override { return 9; }
};

TEST(ThreadWorker, StartHookResultEndsTheStart) {
    CRefusingWorker worker;
    EXPECT_EQ(worker.Start(nullptr, 0), 9u);
    DWORD r1 = 0;
    // After the refused start the worker behaves as if Start had not been called.
    EXPECT_EQ(worker.GetJobResult(1, &r1, nullptr), kTwNotStarted);
}

TEST(HandleList, SerialsMakeFreedHandlesInvalid) {
    CHandleList ids;
    EXPECT_FALSE(ids.Create(0));
    // A table may have 1 to 4095 entries, so 0 and 4096 are both refused.
    EXPECT_FALSE(ids.Create(4096));
    ASSERT_TRUE(ids.Create(4095));
    DWORD first = ids.Alloc(0);
    // The low 12 bits of a handle are the slot and the upper 20 the serial: 0x2000 is serial 2 in
    // slot 0.
    EXPECT_EQ(first, 0x2000u);
    for (int i = 1; i < 4095; ++i) ASSERT_NE(ids.Alloc(0), CHandleList::kNone);
    EXPECT_EQ(ids.Alloc(0), CHandleList::kNone);
    EXPECT_TRUE(ids.Free(first));
    EXPECT_FALSE(ids.Free(first));
    DWORD again = ids.Alloc(7);
    // The table is full but for the slot just freed, so the new handle must reuse slot 0. Only the
    // serial tells it from the old handle, which stays invalid.
    EXPECT_EQ(again & 0xFFF, 0u);
    EXPECT_NE(again, first);
    EXPECT_EQ(ids.Lookup(first), nullptr);
    ASSERT_NE(ids.Lookup(again), nullptr);
    EXPECT_EQ(ids.Lookup(again)->word, 7u);
    EXPECT_EQ(ids.Lookup(0xFFFFFFFFu), nullptr);
    ids.FreeAll();
    EXPECT_EQ(ids.Lookup(again), nullptr);
}

TEST(HandleList, SerialWrapsAfterItsLastValue) {
    CHandleList ids;
    ASSERT_TRUE(ids.Create(1));
    DWORD h = 0;
    // With one slot each round reuses it and raises the serial by one, from 2 up to 0xFFFFE. The
    // next handle starts over at 1, so serials 0 and 0xFFFFF do not occur here.
    for (DWORD serial = 2; serial <= 0xFFFFE; ++serial) {
        h = ids.Alloc(0);
        ASSERT_EQ(h, serial << 12);
        ids.Free(h);
    }
    EXPECT_EQ(ids.Alloc(0), 0x1000u);  // serial 1 again
}

// The main window of these tests: shows the message box a report asks for, counts job notices.
std::vector<LPARAM> g_finished;
LRESULT TestMainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Runs on the window's thread, and the box's answer goes back to the sender as the message
    // result.
    if (message == kMsgShowMessageBox) {
        const auto* request = reinterpret_cast<const SMsgBoxRequest*>(lParam);
        return MessageBoxA(window, request->text, request->caption, request->style);
    }
    if (message == kMsgJobFinished) g_finished.push_back(lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateTestMainWindow() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TestMainWindowProc;
    wc.lpszClassName = "CoreTestMain";
    // Registering fails harmlessly from the second call on, because the class already exists; the
    // window is then created from the first registration.
    RegisterClassExA(&wc);
    return CreateWindowExA(0, "CoreTestMain", "test", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

TEST(ThreadWorker, ReportBoxOnTheMainThreadIsShownDirectly) {
    HWND window = CreateTestMainWindow();
    ASSERT_NE(window, nullptr);
    g_MainWindow = window;
    // Empties the record of shown boxes, so that only those of this test are counted below.
    tqwin::TakeShownMessageBoxes();
    ReportErrorBox(TQ_HERE, nullptr, MB_OK, "caption", "%d%% done", 50);
    auto shown = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "50% done");
    EXPECT_EQ(shown[0].caption, "caption");
    g_MainWindow = nullptr;
    ReportErrorBox(TQ_HERE, nullptr, MB_OK, nullptr, "no window");  // logged only
    EXPECT_TRUE(tqwin::TakeShownMessageBoxes().empty());
    DestroyWindow(window);
}

TEST(ThreadWorker, MainThreadIsTheOneRecorded) {
    SetMainThread();
    EXPECT_TRUE(IsMainThread());
    CThreadWorker worker;
    ASSERT_EQ(worker.Start(nullptr, 0), kTwOk);
    SCounters counters;
    // Starts at -1 so that a job that did not run differs from one that ran on either thread.
    std::atomic<int> onWorker{-1};
    std::unique_ptr<IThreadJob> job = std::make_unique<CTestJob>(
        [&](IThreadJobHandlerInterface*) -> DWORD {
            onWorker = IsMainThread() ? 1 : 0;
            return 0;
        },
        &counters);
    DWORD id = 0;
    ASSERT_EQ(worker.Submit(&id, job, 0), kTwOk);
    worker.WaitJob(id);
    EXPECT_EQ(onWorker, 0);
}

TEST(ThreadWorker, JobReportingInABoxWhileTheMainThreadWaitsDoesNotDeadlock) {
    HWND window = CreateTestMainWindow();
    ASSERT_NE(window, nullptr);
    g_MainWindow = window;
    tqwin::TakeShownMessageBoxes();
    // Prepares the answer in advance so that the box returns without a user.
    tqwin::PushMessageBoxAnswer(IDOK);
    g_finished.clear();

    CThreadWorker worker;
    ASSERT_EQ(worker.Start(window, kMsgJobFinished), kTwOk);
    SCounters counters;
    std::atomic<bool> returned{false};
    std::unique_ptr<IThreadJob> job = std::make_unique<CTestJob>(
        [&](IThreadJobHandlerInterface*) -> DWORD {
            ReportErrorBox(TQ_HERE, nullptr, MB_ICONERROR, nullptr, "disk %s", "full");
            returned = true;
            return 0;
        },
        &counters);
    DWORD id = 0;
    ASSERT_EQ(worker.Submit(&id, job, 1000), kTwOk);
    // The job cannot end before its box has been shown on this thread, so the wait has to handle
    // the window's messages meanwhile; a plain wait would leave both threads waiting for each
    // other.
    EXPECT_EQ(worker.WaitJob(id), kTwOk);
    EXPECT_TRUE(returned);
    auto shown = tqwin::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "disk full");
    // A null caption is replaced by the first application string.
    EXPECT_EQ(shown[0].caption, g_AppStrings[0]);
    EXPECT_EQ(shown[0].owner, window);
    // The box was asked for on the worker's thread but must appear on this one.
    EXPECT_EQ(shown[0].threadId, GetCurrentThreadId());
    EXPECT_EQ(shown[0].type, MB_ICONERROR);

    MSG msg;
    // The worker was started with a window this time, so the notice arrives through dispatching to
    // the window procedure, which stores the id.
    for (int i = 0; i < 5000 && g_finished.empty(); ++i) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (g_finished.empty()) Sleep(1);
    }
    EXPECT_EQ(g_finished, std::vector<LPARAM>{LPARAM(id)});

    // The same while the main thread cancels the running job, and while it stops the worker.
    for (bool stop : {false, true}) {
        CEvent started;
        std::unique_ptr<IThreadJob> reporter = std::make_unique<CTestJob>(
            [&](IThreadJobHandlerInterface* h) -> DWORD {
                started.Set();
                while (!h->IsCancelRequested()) Sleep(1);
                // Reached only once the cancel request is out, so the box is asked for while the
                // main thread is inside CancelJob or Stop.
                ReportErrorBox(TQ_HERE, nullptr, MB_OK, nullptr, "cancelled");
                return kJobCancelled;
            },
            &counters);
        ASSERT_EQ(worker.Submit(&id, reporter, 1000), kTwOk);
        ASSERT_TRUE(started.Wait());
        if (stop)
            worker.Stop();
        else
            EXPECT_EQ(worker.CancelJob(id, kTwUnknownId), kTwOk);
        EXPECT_EQ(tqwin::TakeShownMessageBoxes().size(), 1u);
    }
    // The last pass has already stopped the worker, so this is a second Stop on it.
    worker.Stop();
    g_MainWindow = nullptr;
    DestroyWindow(window);
}

}  // namespace
