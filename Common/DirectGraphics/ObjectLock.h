// The re-entrant lock of textures and surfaces: one critical section per family of objects
// (made with the family's first object, deleted with its last), and per object an auto-reset
// event, an owner thread and a depth. An object without an event (not created, or released)
// has an inert lock: acquiring it holds nothing.
#pragma once

#include <windows.h>

#include <mutex>

struct SLockFamily {
    std::mutex countGuard;
    LONG instances = 0;
    CRITICAL_SECTION section{};
};

class CObjectLock {
public:
    explicit CObjectLock(SLockFamily& family);
    ~CObjectLock();
    CObjectLock(const CObjectLock&) = delete;
    CObjectLock& operator=(const CObjectLock&) = delete;

    // Makes the event (auto-reset, signalled); a failure is the last Win32 error as an HRESULT.
    HRESULT Open();
    // Closes the event; depth 0, no owner.
    void Close();

    // True when the calling thread now holds one more level.
    bool Acquire();
    void Release();

private:
    SLockFamily& family_;
    HANDLE event_ = nullptr;
    DWORD depth_ = 0;
    DWORD owner_ = static_cast<DWORD>(-1);
};

class CObjectLockGuard {
public:
    explicit CObjectLockGuard(CObjectLock& lock) : lock_(lock), held_(lock.Acquire()) {}
    ~CObjectLockGuard() {
        if (held_) lock_.Release();
    }
    CObjectLockGuard(const CObjectLockGuard&) = delete;
    CObjectLockGuard& operator=(const CObjectLockGuard&) = delete;

private:
    CObjectLock& lock_;
    bool held_;
};
