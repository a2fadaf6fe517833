// The worker thread: background jobs run one at a time in submission order at the lowest
// priority; the main thread submits them, polls, waits for or cancels them by id, and gets the
// notify message (wParam 0, lParam the id) when each one ends.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <memory>

#include "Lib/app/HandleList.h"

// Worker result codes.
enum : UINT {
    kTwOk = 0,
    kTwTimeout = 1,
    kTwFailed = 3,
    kTwNullJob = 5,
    kTwNullResult = 6,
    kTwUnknownId = 7,
    kTwNoThread = 8,
    kTwNotStarted = 11,
    kTwNoFreeId = 12,
    kTwOnWorker = 14,
};

// Job results (r1).
inline constexpr DWORD kJobSucceeded = 0;
inline constexpr DWORD kJobNotYet = 1;
inline constexpr DWORD kJobCancelled = 2;
inline constexpr DWORD kJobFailed = 13;

// Wake message posted to the worker thread.
inline constexpr UINT kMsgWorkerWake = 0x8001;

class IThreadJobHandlerInterface {
public:
    virtual ~IThreadJobHandlerInterface() = default;
    virtual bool IsCancelRequested() = 0;
    // Re-entrant use of the worker's lock around data shared with the main thread.
    virtual DWORD Lock() = 0;
    virtual void Unlock() = 0;
    // The job's HRESULT (r2).
    virtual void SetResult(DWORD value) = 0;
};

class IThreadJob {
public:
    virtual ~IThreadJob() = default;
    virtual const char* GetName() = 0;
    // Runs on the worker: 0 success, 2 cancelled, anything else failure (after SetResult).
    virtual DWORD Execute(IThreadJobHandlerInterface* handler) = 0;
    // Runs on the main thread, inside the worker's lock, while Execute runs.
    virtual void Cancel() {}
    // Parameters for the error log.
    virtual HRESULT GetInfo(char* buffer, std::size_t size);
};

class CThreadWorker;

// The worker's record of one submitted job.
class CThreadJobHandlerInterface : public IThreadJobHandlerInterface {
public:
    enum : DWORD { kQueued = 0, kRunning = 1, kDone = 2 };

    CThreadJobHandlerInterface() = default;
    ~CThreadJobHandlerInterface() override;
    CThreadJobHandlerInterface(const CThreadJobHandlerInterface&) = delete;
    CThreadJobHandlerInterface& operator=(const CThreadJobHandlerInterface&) = delete;

    bool IsCancelRequested() override;
    DWORD Lock() override;
    void Unlock() override;
    void SetResult(DWORD value) override;

    UINT Attach(std::unique_ptr<IThreadJob>& job);
    // Called under the worker's lock.
    void RequestCancel();
    DWORD Run(CThreadWorker* worker);
    void Finish();
    UINT WaitDone(DWORD milliseconds);

    DWORD lockDepth = 0;
    DWORD waited = 0;
    DWORD threshold = 0;
    CThreadWorker* worker = nullptr;
    DWORD id = 0xFFFFFFFFu;
    std::unique_ptr<IThreadJob> job;
    DWORD state = kQueued;
    DWORD flags = 0;  // bit 0: cancel requested
    DWORD r1 = 0;
    DWORD r2 = 0;
    HANDLE doneEvent = nullptr;
    char name[MAX_PATH] = {};
};

// A class that overrides the thread hooks stops the worker in its own destructor.
class CThreadWorker {
public:
    CThreadWorker() = default;
    virtual ~CThreadWorker();
    CThreadWorker(const CThreadWorker&) = delete;
    CThreadWorker& operator=(const CThreadWorker&) = delete;

    UINT Start(HWND notifyWindow, UINT notifyMessage);
    // On success the worker owns the job (job is emptied) and *id holds its id.
    UINT Submit(DWORD* id, std::unique_ptr<IThreadJob>& job, DWORD boostThreshold);
    template <class T>
    UINT Submit(DWORD* id, std::unique_ptr<T>& job, DWORD boostThreshold) {
        std::unique_ptr<IThreadJob> j(job.release());
        UINT r = Submit(id, j, boostThreshold);
        job.reset(static_cast<T*>(j.release()));
        return r;
    }
    // Never blocks: r1 = 1 while queued or running; once done, r1/r2 are handed out and the
    // record is gone.
    UINT GetJobResult(DWORD id, DWORD* r1, DWORD* r2);
    // Blocks until the job is done (does not collect it).
    UINT WaitJob(DWORD id);
    UINT CancelJob(DWORD id, UINT unknownCode);
    UINT CancelJobOrIgnore(DWORD id) { return CancelJob(id, kTwUnknownId); }
    UINT CancelAll();
    void Stop();
    UINT Pause();
    UINT Resume();
    UINT SetPaused(bool paused) { return paused ? Pause() : Resume(); }
    bool IsPaused();
    bool IsBusy();
    bool IsQueued(DWORD id);
    UINT Tick(DWORD elapsed);
    UINT WaitRunning(CThreadJobHandlerInterface* record, bool requestCancel);

    DWORD ThreadId() const { return threadId_; }

protected:
    // On the worker thread before its loop: non-zero ends the thread with that result.
    virtual UINT OnThreadStart() { return 0; }
    virtual void OnThreadEnd() {}

private:
    friend class CThreadJobHandlerInterface;
    enum : DWORD { kStarted = 1, kCancelling = 2, kPaused = 4, kRaised = 8 };

    static unsigned ThreadEntry(void* self);
    UINT ThreadProc();
    bool OnWorkerThread() const;
    std::shared_ptr<CThreadJobHandlerInterface> FindLocked(DWORD id);
    // The queue's or the worker's reference to the record, null once both have dropped it.
    std::shared_ptr<CThreadJobHandlerInterface> HoldLocked(const CThreadJobHandlerInterface* record);
    // Done, and the worker no longer uses it.
    bool OverLocked(const CThreadJobHandlerInterface& record) const;
    void RemoveLocked(const CThreadJobHandlerInterface* record);
    void PostWake();
    bool Started() const { return (flags_ & kStarted) != 0; }

    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0xFFFFFFFFu;
    CHandleList ids_;
    // Shared: the worker keeps the record it took (current_) until it has finished with it, and a
    // waiter keeps the record whose event it waits on, whoever drops it from the queue meanwhile.
    std::deque<std::shared_ptr<CThreadJobHandlerInterface>> queue_;
    CRITICAL_SECTION lock_{};
    bool lockReady_ = false;
    HANDLE startEvent_ = nullptr;
    DWORD flags_ = 0;
    std::shared_ptr<CThreadJobHandlerInterface> current_;
    DWORD notifyThread_ = 0;
    HWND notifyWindow_ = nullptr;
    UINT notifyMessage_ = 0;
    UINT startResult_ = 0;
};

// A job that runs a callback: its HRESULT decides the result (cancelled gives 2).
class CFunctionJob : public IThreadJob {
public:
    using Callback = HRESULT (*)(IThreadJobHandlerInterface* handler, ULONG_PTR user);
    CFunctionJob(Callback callback, ULONG_PTR user) : callback_(callback), user_(user) {}
    const char* GetName() override { return "CFunctionJob"; }
    DWORD Execute(IThreadJobHandlerInterface* handler) override;

private:
    Callback callback_;
    ULONG_PTR user_;
};

class CTSTSE {
public:
    virtual ~CTSTSE() = default;
};

// Result of a job of the application's worker: 1 (S_FALSE) while it runs, S_OK, its failure,
// 0x800704C7 when cancelled, E_FAIL when it cannot be asked.
HRESULT PollThreadJob(DWORD id);
// Blocks until the application's worker has finished the job.
HRESULT WaitThreadJob(DWORD id);
