/*
 * Runs submitted jobs one after another on a single thread and lets their owner collect, wait for
 * or cancel them by id. Submit wraps a job in a record and queues it; ThreadProc takes the first
 * record that is not done into current_, runs it, marks it done, signals its event and posts the
 * notification; GetJobResult then hands out the result and drops the record. The queue, current_
 * and the state of queued records are guarded by lock_. Start must succeed before jobs are
 * accepted, and calls that wait for or collect a job refuse the worker's own thread.
 */
#include "Lib/app/ThreadWorker.h"

#include <cstring>
#include <exception>

#include "Lib/app/AppGlobals.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"

namespace {

// Logs at the position the caller passes in, not at this line, and hands the code back so that a
// check can refuse in one statement.
UINT Refuse(const CSrcPos* pos, UINT code) {
    Trace(pos, kLogError, "error");
    return code;
}

// Holds a critical section for a scope, so early returns and the continue inside ThreadProc's loop
// release it too.
class CSection {
public:
    explicit CSection(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~CSection() { LeaveCriticalSection(cs_); }
    CSection(const CSection&) = delete;
    CSection& operator=(const CSection&) = delete;

private:
    CRITICAL_SECTION* cs_;
};

}  // namespace

// ---- IThreadJob ------------------------------------------------------------------------------

HRESULT IThreadJob::GetInfo(char* buffer, std::size_t size) {
    if (!buffer || !size) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    SafeMbsnbcpy(buffer, size, "no data");
    return S_OK;
}

// ---- CThreadJobHandlerInterface --------------------------------------------------------------

CThreadJobHandlerInterface::~CThreadJobHandlerInterface() {
    // The event is closed and cleared first, so Finish only destroys the job here. WaitJob and
    // WaitRunning keep a reference to the record they wait on, so it cannot get here during their
    // wait.
    if (doneEvent) CloseHandle(doneEvent);
    doneEvent = nullptr;
    Finish();
}

bool CThreadJobHandlerInterface::IsCancelRequested() {
    Lock();
    bool requested = (flags & 1) != 0;
    Unlock();
    return requested;
}

// Enters the worker's lock on the outermost call only; nested calls just count. lockDepth itself
// has no guard, so only the worker thread may use Lock and Unlock, directly or through SetResult
// and IsCancelRequested.
DWORD CThreadJobHandlerInterface::Lock() {
    if (lockDepth++ == 0) EnterCriticalSection(&worker->lock_);
    return lockDepth;
}

void CThreadJobHandlerInterface::Unlock() {
    // An unmatched Unlock is ignored, because leaving a critical section the thread does not own
    // would upset it for the other threads.
    if (lockDepth == 0) return;
    if (--lockDepth == 0) LeaveCriticalSection(&worker->lock_);
}

void CThreadJobHandlerInterface::SetResult(DWORD value) {
    Lock();
    r2 = value;
    Unlock();
}

// Takes the job over as the last step, so after a failure newJob still belongs to the caller. A
// GetName that throws is no failure; the record just gets a substitute name.
UINT CThreadJobHandlerInterface::Attach(std::unique_ptr<IThreadJob>& newJob) {
    if (!newJob) return Refuse(TQ_HERE, kTwNullJob);
    try {
        SafeMbsnbcpy(name, sizeof name, newJob->GetName());
    } catch (const std::exception& e) {
        Trace(TQ_HERE, kLogError, "%s", e.what());
        SafeMbsnbcpy(name, sizeof name, "<unknown>");
    }
    if (doneEvent) {
        ResetEvent(doneEvent);
    } else {
        // Manual reset: once Finish has signalled it, it stays signalled, and a wait begun after
        // the job's end returns at once.
        doneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!doneEvent) return Refuse(TQ_HERE, kTwFailed);
    }
    job = std::move(newJob);
    return kTwOk;
}

// The worker's lock is held by the caller (a re-entrant critical section, never the job's
// depth-counted Lock, which belongs to the worker thread).
void CThreadJobHandlerInterface::RequestCancel() {
    // Cancelling a running job is only a request: the job sees it through IsCancelRequested or its
    // Cancel, and if it completes anyway, its own result goes into r1.
    flags |= 1;
    if (state == kRunning) {
        if (job) job->Cancel();
    } else if (state == kQueued) {
        // Finished on the spot: when Run finds the record done, it skips Execute and leaves r1 as
        // cancelled.
        state = kDone;
        r1 = kJobCancelled;
    }
}

DWORD CThreadJobHandlerInterface::Run(CThreadWorker* owner) {
    lockDepth = 0;
    if (!owner) return Refuse(TQ_HERE, kTwNullResult);
    if (!job || !doneEvent) return Refuse(TQ_HERE, kTwNotStarted);
    {
        // The check and the change to running share one hold of the lock. A cancel therefore comes
        // either before it, and the job never starts, or after it, and reaches the job through
        // Cancel, possibly just before Execute has begun.
        CSection section(&owner->lock_);
        if (state == kDone) {
            Trace(TQ_HERE, kLogWarning, "既にキャンセルされています。: id=0x%08x", id);
            return 0;
        }
        state = kRunning;
    }
    DWORD result;
    // An exception must not leave the thread procedure. It becomes a failed result, with r2 as the
    // job last set it.
    try {
        result = job->Execute(this);
    } catch (const std::exception& e) {
        Trace(TQ_HERE, kLogError, "%s", e.what());
        result = kJobFailed;
    } catch (...) {
        Trace(TQ_HERE, kLogError, "error : exception");
        result = kJobFailed;
    }
    // Only the outermost Lock entered the critical section, so one leave is enough: a job that
    // ends at depth 3 is released by a single call. Without this the worker would keep the lock
    // and block the other threads for good.
    if (lockDepth != 0) {
        DWORD depth = lockDepth;
        lockDepth = 0;
        LeaveCriticalSection(&owner->lock_);
        Trace(TQ_HERE, kLogWarning, "クリティカルセクションの参照カウントが残っていました。: count=%u", depth);
    }
    CSection section(&owner->lock_);
    r1 = result;
    return result;
}

void CThreadJobHandlerInterface::Finish() {
    // The job is destroyed before the event is signalled, so whoever wakes finds it already gone.
    job.reset();
    if (doneEvent) SetEvent(doneEvent);
}

UINT CThreadJobHandlerInterface::WaitDone(DWORD milliseconds) {
    if (!doneEvent) return Refuse(TQ_HERE, kTwNotStarted);
    switch (WaitForSingleObject(doneEvent, milliseconds)) {
    case WAIT_OBJECT_0: return kTwOk;
    case WAIT_TIMEOUT: return kTwTimeout;
    default: return Refuse(TQ_HERE, kTwFailed);
    }
}

// ---- CThreadWorker ---------------------------------------------------------------------------

CThreadWorker::~CThreadWorker() { Stop(); }

// Guards the calls in which the worker would end up waiting for itself.
bool CThreadWorker::OnWorkerThread() const { return thread_ && GetCurrentThreadId() == threadId_; }

unsigned CThreadWorker::ThreadEntry(void* self) { return static_cast<CThreadWorker*>(self)->ThreadProc(); }

void CThreadWorker::PostWake() {
    if (threadId_ != 0xFFFFFFFFu) PostThreadMessageA(threadId_, kMsgWorkerWake, 0, 0);
}

// Returns only after the worker thread has reported the outcome of OnThreadStart through
// startEvent_. When already started it changes nothing, not even the notify window or message.
UINT CThreadWorker::Start(HWND notifyWindow, UINT notifyMessage) {
    if (Started()) return kTwOk;
    InitializeCriticalSection(&lock_);
    lockReady_ = true;
    // Undoes what has been set up so far. Once the thread exists, its end must be awaited before
    // this is called, since the thread uses this object.
    auto fail = [&](UINT code) {
        Trace(TQ_HERE, kLogError, "error");
        if (thread_) CloseHandle(thread_);
        if (startEvent_) CloseHandle(startEvent_);
        thread_ = startEvent_ = nullptr;
        threadId_ = 0xFFFFFFFFu;
        DeleteCriticalSection(&lock_);
        lockReady_ = false;
        ids_.Destroy();
        return code;
    };
    if (!ids_.Create(CHandleList::kMaxSlots)) return fail(kTwFailed);
    // Without a notify window, notifications are posted to the thread that called Start.
    notifyThread_ = GetCurrentThreadId();
    notifyWindow_ = notifyWindow;
    notifyMessage_ = notifyMessage;
    startEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!startEvent_) return fail(kTwFailed);
    unsigned id = 0;
    thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CThreadWorker::ThreadEntry, this, 0, &id));
    if (!thread_) return fail(kTwNoThread);
    threadId_ = id;
    if (WaitForSingleObject(startEvent_, INFINITE) != WAIT_OBJECT_0) {
        WaitForSingleObject(thread_, INFINITE);
        return fail(kTwFailed);
    }
    CloseHandle(startEvent_);
    startEvent_ = nullptr;
    if (startResult_ != 0) {
        WaitForSingleObject(thread_, INFINITE);
        return fail(startResult_);
    }
    SetThreadPriority(thread_, THREAD_PRIORITY_LOWEST);
    flags_ |= kStarted;
    return kTwOk;
}

UINT CThreadWorker::ThreadProc() {
    Trace(TQ_HERE, kLogInfo, "ワーカースレッドを開始します : ThreadID=0x%x", GetCurrentThreadId());
    MSG msg;
    // Makes the system create this thread's message queue before Start returns; PostThreadMessageA
    // fails for a thread that has none.
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    // Written before the event is set and read by Start after its wait, so no lock is needed.
    startResult_ = OnThreadStart();
    if (startResult_ != 0) Trace(TQ_HERE, kLogError, "error");
    SetEvent(startEvent_);
    if (startResult_ != 0) {
        Trace(TQ_HERE, kLogError, "error");
        OnThreadEnd();
        return startResult_;
    }
    // Set when every record in the queue is done and only awaits collection. The loop then sleeps
    // instead of scanning the queue over and over.
    bool idle = false;
    for (;;) {
        // Messages are emptied before a job is taken, so a WM_QUIT posted during a job ends the
        // loop before the next one starts.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            if (msg.hwnd) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else if (msg.message == kMsgWorkerWake) {
                idle = false;
            }
            continue;
        }
        CThreadJobHandlerInterface* record = nullptr;  // kept alive by current_ until the worker clears it
        {
            CSection section(&lock_);
            // Looked at only between jobs: pausing or cancelling everything keeps the next job
            // from being taken but does not itself break off the current one.
            if (queue_.empty() || (flags_ & (kCancelling | kPaused)) || idle) {
                record = nullptr;
            } else {
                // Done records stay queued until they are collected, so the first one not done is
                // the oldest still to run.
                for (auto& r : queue_) {
                    if (r->state != CThreadJobHandlerInterface::kDone) {
                        current_ = r;
                        record = r.get();
                        break;
                    }
                }
                if (record) {
                    record->worker = this;
                } else {
                    idle = true;
                    current_.reset();
                    continue;
                }
            }
        }
        if (!record) {
            // A message posted since the last PeekMessageA makes this return at once, so a job
            // submitted in between is not overlooked.
            WaitMessage();
            idle = false;
            continue;
        }

        // Filled before the run for the error log; the preset texts remain if GetName throws.
        char type[512], info[512];
        SafeMbsnbcpy(type, sizeof type, "unknown");
        SafeMbsnbcpy(info, sizeof info, "no data");
        const DWORD id = record->id;
        const void* address = record->job.get();
        const DWORD started = timeGetTime();
        try {
            if (record->job) {
                SafeMbsnbcpy(type, sizeof type, record->job->GetName());
                record->job->GetInfo(info, sizeof info);
            }
        } catch (const std::exception& e) {
            Trace(TQ_HERE, kLogError, "bad cast : %s", e.what());
        }
        record->Run(this);

        CSection section(&lock_);
        // Judged by r1, not by Run's return value, which is 0 for a job cancelled before it ran.
        if (record->r1 != kJobSucceeded && record->r1 != kJobCancelled) {
            Trace(TQ_HERE, kLogError,
                  "job error. : id=0x%08x, r1=%u(%s), r2=0x%08x, time=%u, addr=0x%08x, type=%s, info={ %s }\n", id,
                  record->r1, "", record->r2, timeGetTime() - started,
                  static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(address)), type, info);
        }
        // State, event, notification and the clearing of current_ fall within one hold of the
        // lock. A receiver that calls GetJobResult right after the notification waits for the lock
        // and then finds the complete result.
        record->state = CThreadJobHandlerInterface::kDone;
        record->Finish();
        if (notifyMessage_) {
            if (notifyWindow_)
                PostMessageA(notifyWindow_, notifyMessage_, 0, static_cast<LPARAM>(id));
            else
                PostThreadMessageA(notifyThread_, notifyMessage_, 0, static_cast<LPARAM>(id));
        }
        current_.reset();  // from here on the main thread may drop the record
    }
    OnThreadEnd();
    Trace(TQ_HERE, kLogInfo, "ワーカースレッドを終了します : ThreadID=0x%x", GetCurrentThreadId());
    return startResult_;
}

// Queues the job and returns without waiting for it. If a step fails, the id is given back and the
// job stays with the caller.
UINT CThreadWorker::Submit(DWORD* id, std::unique_ptr<IThreadJob>& job, DWORD boostThreshold) {
    if (!id || !job) return Refuse(TQ_HERE, kTwNullJob);
    if (OnWorkerThread()) return Refuse(TQ_HERE, kTwOnWorker);
    if (!Started()) return Refuse(TQ_HERE, kTwNotStarted);
    CSection section(&lock_);
    DWORD newId = ids_.Alloc(0);
    if (newId == CHandleList::kNone) return Refuse(TQ_HERE, kTwNoFreeId);
    std::shared_ptr<CThreadJobHandlerInterface> record(new (std::nothrow) CThreadJobHandlerInterface);
    if (!record) {
        ids_.Free(newId);
        return Refuse(TQ_HERE, kTwFailed);
    }
    record->id = newId;
    record->threshold = boostThreshold;
    record->worker = this;
    if (UINT r = record->Attach(job)) {
        ids_.Free(newId);
        return r;
    }
    queue_.push_back(std::move(record));
    PostWake();
    *id = newId;
    return kTwOk;
}

std::shared_ptr<CThreadJobHandlerInterface> CThreadWorker::FindLocked(DWORD id) {
    for (auto& r : queue_)
        if (r->id == id) return r;
    return nullptr;
}

std::shared_ptr<CThreadJobHandlerInterface> CThreadWorker::HoldLocked(const CThreadJobHandlerInterface* record) {
    // Checked first because a record may have left the queue while the worker still uses it.
    if (current_.get() == record) return current_;
    for (auto& r : queue_)
        if (r.get() == record) return r;
    return nullptr;
}

// A job cancelled after the worker took it but before it ran is marked done at once, yet the
// worker still reads it until it clears current_.
bool CThreadWorker::OverLocked(const CThreadJobHandlerInterface& record) const {
    return record.state == CThreadJobHandlerInterface::kDone && current_.get() != &record;
}

void CThreadWorker::RemoveLocked(const CThreadJobHandlerInterface* record) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->get() == record) {
            // The id is read before the erase, which may drop the last reference to the record.
            ids_.Free(record->id);
            queue_.erase(it);
            return;
        }
    }
}

// Hands a finished result out once: the record and its id go with it, so asking again gives
// kTwUnknownId unless the id has been given out anew.
UINT CThreadWorker::GetJobResult(DWORD id, DWORD* r1, DWORD* r2) {
    if (!r1) return Refuse(TQ_HERE, kTwNullResult);
    if (!Started()) return Refuse(TQ_HERE, kTwNotStarted);
    if (OnWorkerThread()) return Refuse(TQ_HERE, kTwOnWorker);
    CSection section(&lock_);
    std::shared_ptr<CThreadJobHandlerInterface> record = FindLocked(id);
    if (!record) return kTwUnknownId;
    switch (record->state) {
    case CThreadJobHandlerInterface::kQueued:
    case CThreadJobHandlerInterface::kRunning:
        *r1 = kJobNotYet;
        return kTwOk;
    case CThreadJobHandlerInterface::kDone:
        *r1 = record->r1;
        if (r2) *r2 = record->r2;
        RemoveLocked(record.get());
        return kTwOk;
    default:
        return Refuse(TQ_HERE, kTwFailed);
    }
}

UINT CThreadWorker::WaitJob(DWORD id) {
    if (!Started()) return Refuse(TQ_HERE, kTwNotStarted);
    if (OnWorkerThread()) return Refuse(TQ_HERE, kTwOnWorker);
    std::shared_ptr<CThreadJobHandlerInterface> record;  // kept while waiting on its event
    int priority;
    {
        CSection section(&lock_);
        record = FindLocked(id);
        if (!record) return Refuse(TQ_HERE, kTwUnknownId);
        // Tick may have raised the priority already, so the present value is read and put back
        // instead of assuming the lowest.
        priority = GetThreadPriority(thread_);
        if (priority == THREAD_PRIORITY_ERROR_RETURN) return Refuse(TQ_HERE, kTwFailed);
    }
    SetThreadPriority(thread_, THREAD_PRIORITY_NORMAL);
    // Messages sent to this thread (a job's message box, say) are still handled during the wait.
    UINT r = record->WaitDone(INFINITE);
    SetThreadPriority(thread_, priority);
    if (r) Trace(TQ_HERE, kLogError, "error");
    return r;
}

UINT CThreadWorker::CancelJob(DWORD id, UINT unknownCode) {
    if (!Started()) return Refuse(TQ_HERE, kTwNotStarted);
    if (OnWorkerThread()) return Refuse(TQ_HERE, kTwOnWorker);
    // Both values count as "no job", so an owner can cancel an id it never filled in.
    if (id == 0 || id == 0xFFFFFFFFu) return kTwOk;
    EnterCriticalSection(&lock_);
    std::shared_ptr<CThreadJobHandlerInterface> record = FindLocked(id);
    if (!record) {
        LeaveCriticalSection(&lock_);
        // An unknownCode of 0 turns a missing job into a silent success; any other value is logged
        // and returned.
        if (unknownCode) Trace(TQ_HERE, kLogError, "error");
        return unknownCode;
    }
    // A job the worker has not taken is simply dropped below. For the current one the lock must be
    // released during the wait, since the worker needs it to finish; the local reference keeps the
    // record alive, and RemoveLocked searches for it afresh.
    if (record == current_) {
        LeaveCriticalSection(&lock_);
        WaitRunning(record.get(), true);
        EnterCriticalSection(&lock_);
    }
    RemoveLocked(record.get());
    LeaveCriticalSection(&lock_);
    return kTwOk;
}

UINT CThreadWorker::CancelAll() {
    if (!Started() && !thread_) return Refuse(TQ_HERE, kTwNotStarted);
    if (OnWorkerThread()) return Refuse(TQ_HERE, kTwOnWorker);
    {
        CSection section(&lock_);
        // Keeps the worker from taking another job between the end of the current one and the
        // clearing of the queue. The Resume inside WaitRunning clears only the pause, not this
        // flag.
        flags_ |= kCancelling;
    }
    WaitRunning(nullptr, true);
    CSection section(&lock_);
    queue_.clear();
    ids_.FreeAll();
    flags_ &= ~static_cast<DWORD>(kCancelling);
    PostWake();
    return kTwOk;
}

void CThreadWorker::Stop() {
    if (OnWorkerThread()) {
        Trace(TQ_HERE, kLogError, "error");
        return;
    }
    if (Started()) {
        if (thread_) {
            SetThreadPriority(thread_, THREAD_PRIORITY_NORMAL);
            // Posted before the running job is cancelled, so the worker meets it as soon as that
            // job ends.
            PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
            CancelAll();
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
            threadId_ = 0xFFFFFFFFu;
        } else {
            CancelAll();
        }
        // Deleted only after the thread has ended, because its loop enters this lock up to the
        // end.
        DeleteCriticalSection(&lock_);
        lockReady_ = false;
        flags_ &= ~static_cast<DWORD>(kStarted);
    }
    queue_.clear();
    ids_.Destroy();
}

// The current job runs on and new ones can still be submitted; only the taking of the next job
// stops.
UINT CThreadWorker::Pause() {
    if (!Started()) return kTwNotStarted;
    CSection section(&lock_);
    flags_ |= kPaused;
    return kTwOk;
}

UINT CThreadWorker::Resume() {
    if (!Started()) return Refuse(TQ_HERE, kTwNotStarted);
    CSection section(&lock_);
    flags_ &= ~static_cast<DWORD>(kPaused);
    // The worker may be asleep in WaitMessage and would not notice the changed flag by itself.
    PostWake();
    return kTwOk;
}

bool CThreadWorker::IsPaused() {
    if (!Started()) return false;
    CSection section(&lock_);
    return (flags_ & kPaused) != 0;
}

bool CThreadWorker::IsBusy() {
    if (!Started()) return false;
    CSection section(&lock_);
    // Set from the taking of a job until its notification is posted; jobs that merely wait in the
    // queue do not count as busy.
    return current_ != nullptr;
}

// Also true for the running job and for a finished one whose result has not been collected.
bool CThreadWorker::IsQueued(DWORD id) {
    if (!Started()) return false;
    CSection section(&lock_);
    return FindLocked(id) != nullptr;
}

// Adds elapsed to the current job's waited time and raises the worker to normal priority once the
// threshold is reached: with threshold 500 and steps of 200, the third call (600) does it. A later
// call that finds no current job lowers it again.
UINT CThreadWorker::Tick(DWORD elapsed) {
    if (!Started()) return kTwNotStarted;
    if (OnWorkerThread()) return Refuse(TQ_HERE, kTwOnWorker);
    CSection section(&lock_);
    if (current_) {
        // Stops at the maximum instead of wrapping: 0xFFFFFFF0 plus 0x20 gives 0xFFFFFFFF.
        current_->waited = elapsed > 0xFFFFFFFFu - current_->waited ? 0xFFFFFFFFu : current_->waited + elapsed;
        if (current_->waited >= current_->threshold && !(flags_ & kRaised)) {
            flags_ |= kRaised;
            SetThreadPriority(thread_, THREAD_PRIORITY_NORMAL);
        }
    } else if (flags_ & kRaised) {
        flags_ &= ~static_cast<DWORD>(kRaised);
        SetThreadPriority(thread_, THREAD_PRIORITY_LOWEST);
    }
    return kTwOk;
}

// Waits until the worker has finished with the given record, or, for null, with whichever job it
// holds now. The caller must not hold lock_, which the worker needs to finish.
UINT CThreadWorker::WaitRunning(CThreadJobHandlerInterface* record, bool requestCancel) {
    if (OnWorkerThread()) return Refuse(TQ_HERE, kTwOnWorker);
    // A queued record would never end while the worker is paused. The pause is not restored
    // afterwards.
    if (Started()) Resume();
    DWORD runningId = 0xFFFFFFFFu;
    std::shared_ptr<CThreadJobHandlerInterface> held;  // the record asked for, alive for the whole wait
    {
        CSection section(&lock_);
        if (record) {
            held = HoldLocked(record);
            if (!held || OverLocked(*held)) return kTwOk;
            if (requestCancel) held->RequestCancel();
        } else {
            if (!current_) return kTwOk;
            // Remembered so that the wait ends with this job even if the worker has taken another
            // by then.
            runningId = current_->id;
            if (requestCancel) current_->RequestCancel();
        }
    }
    for (;;) {
        std::shared_ptr<CThreadJobHandlerInterface> target;
        {
            CSection section(&lock_);
            bool over = held ? OverLocked(*held) : (!current_ || current_->id != runningId);
            if (over) return kTwOk;
            target = held ? held : current_;
        }
        if (UINT r = target->WaitDone(INFINITE)) {
            Trace(TQ_HERE, kLogError, "error");
            return r;
        }
        // Finish signals the event while the worker still holds lock_ and current_, so waking does
        // not yet mean the record is released; the loop checks again.
        Sleep(1);
    }
}

// ---- CFunctionJob ----------------------------------------------------------------------------

DWORD CFunctionJob::Execute(IThreadJobHandlerInterface* handler) {
    if (!callback_) {
        Trace(TQ_HERE, kLogError, "error");
        handler->SetResult(static_cast<DWORD>(E_INVALIDARG));
        return kJobFailed;
    }
    HRESULT hr = callback_(handler, user_);
    // Any success code counts, S_FALSE too, and is not stored; r2 then holds whatever the callback
    // set itself.
    if (SUCCEEDED(hr)) return kJobSucceeded;
    if (hr == kHrCancelled) return kJobCancelled;
    Trace(TQ_HERE, kLogError, "error : hr=0x%08x", static_cast<DWORD>(hr));
    handler->SetResult(static_cast<DWORD>(hr));
    return kJobFailed;
}

// ---- helpers over the application's worker ---------------------------------------------------

HRESULT PollThreadJob(DWORD id) {
    DWORD r1 = 0, r2 = 0;
    // Collecting removes the record, so once an outcome has been returned, another poll of the
    // same id normally ends here with E_FAIL.
    if (!g_ThreadWorker || g_ThreadWorker->GetJobResult(id, &r1, &r2) != kTwOk) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    const HRESULT hr = static_cast<HRESULT>(r2);
    switch (r1) {
    case kJobNotYet:
        return S_FALSE;
    case kJobSucceeded:
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        // A positive success code is logged but still returned as S_OK, because S_FALSE from this
        // function means "not finished".
        if (hr > 0) Trace(TQ_HERE, kLogError, "error : hr=0x%08x", r2);
        return S_OK;
    case kJobCancelled:
        Trace(TQ_HERE, kLogDisplayOnly, "cancel");
        return kHrCancelled;
    default:
        // A failed job fails the poll, with its own HRESULT when it stored a failure.
        Trace(TQ_HERE, kLogError, "error : r1=%u, hr=0x%08x", r1, r2);
        // A job that threw without setting a result has r1 = 13 and r2 = 0; 0 is no failure code,
        // so E_FAIL is returned.
        return FAILED(hr) ? hr : E_FAIL;
    }
}

HRESULT WaitThreadJob(DWORD id) {
    // Only waits: the outcome and the release of the record still have to come from PollThreadJob.
    UINT r = g_ThreadWorker ? g_ThreadWorker->WaitJob(id) : kTwNotStarted;
    if (r) {
        Trace(TQ_HERE, kLogError, "error : twr=%u", r);
        return E_FAIL;
    }
    return S_OK;
}
