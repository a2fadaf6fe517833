/*
 * Owner and depth decide who holds the lock and change only inside the family's critical section;
 * the event merely puts waiters to sleep and wakes one when the last level is released.
 */
#include "Common/DirectGraphics/ObjectLock.h"

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {
constexpr DWORD kNoOwner = static_cast<DWORD>(-1);
}

CObjectLock::CObjectLock(SLockFamily& family) : family_(family) {
    // The count needs its own mutex because the critical section does not exist before the first
    // object.
    std::lock_guard<std::mutex> guard(family_.countGuard);
    if (family_.instances++ == 0) InitializeCriticalSection(&family_.section);
}

CObjectLock::~CObjectLock() {
    // Must precede the count drop, since closing enters the section that may be deleted below.
    Close();
    std::lock_guard<std::mutex> guard(family_.countGuard);
    if (--family_.instances == 0) DeleteCriticalSection(&family_.section);
}

HRESULT CObjectLock::Open() {
    Close();
    HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    if (!event) return HResultFromLastError();
    EnterCriticalSection(&family_.section);
    event_ = event;
    depth_ = 0;
    owner_ = kNoOwner;
    LeaveCriticalSection(&family_.section);
    return S_OK;
}

void CObjectLock::Close() {
    EnterCriticalSection(&family_.section);
    HANDLE event = event_;
    event_ = nullptr;
    depth_ = 0;
    owner_ = kNoOwner;
    LeaveCriticalSection(&family_.section);
    if (event) CloseHandle(event);
}

bool CObjectLock::Acquire() {
    const DWORD self = GetCurrentThreadId();
    EnterCriticalSection(&family_.section);
    if (!event_) {
        LeaveCriticalSection(&family_.section);
        return false;
    }
    // Another thread may take the lock between our wake-up and re-entering the section: wait again.
    while (owner_ != kNoOwner && owner_ != self) {
        HANDLE event = event_;
        // Waiting inside the section would deadlock, as the owner must enter it to release.
        LeaveCriticalSection(&family_.section);
        const DWORD wait = WaitForSingleObject(event, INFINITE);
        EnterCriticalSection(&family_.section);
        // A different event means the lock was closed or reopened during the wait, so the attempt
        // fails.
        if (wait != WAIT_OBJECT_0 || event_ != event) {
            LeaveCriticalSection(&family_.section);
            Trace(TQ_HERE, kLogError, "WaitForSingleObject:%u", static_cast<unsigned>(wait));
            return false;
        }
    }
    owner_ = self;
    // An uncontended acquire never waited, so the event is still signalled and would let later
    // waiters spin through.
    if (depth_ == 0) ResetEvent(event_);
    ++depth_;
    LeaveCriticalSection(&family_.section);
    return true;
}

void CObjectLock::Release() {
    EnterCriticalSection(&family_.section);
    if (event_ && depth_ > 0 && --depth_ == 0) {
        owner_ = kNoOwner;
        SetEvent(event_);
    }
    LeaveCriticalSection(&family_.section);
}
