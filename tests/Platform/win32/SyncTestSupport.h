// Helpers shared by the thread, module and message suites.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>

namespace tqtest {

// Runs a function on a thread of the layer; the handle is closed with the object.
class TestThread {
public:
    explicit TestThread(std::function<DWORD()> body) : body_(std::make_unique<std::function<DWORD()>>(std::move(body))) {
        handle_ = CreateThread(nullptr, 0, &TestThread::Run, body_.get(), 0, &id_);
    }
    ~TestThread() {
        if (handle_) {
            WaitForSingleObject(handle_, INFINITE);
            CloseHandle(handle_);
        }
    }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    HANDLE Handle() const { return handle_; }
    DWORD Id() const { return id_; }
    // Waits for the end; true when it ended within the time.
    bool Join(DWORD milliseconds = 10000) { return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0; }

private:
    static DWORD Run(LPVOID body) { return (*static_cast<std::function<DWORD()>*>(body))(); }
    std::unique_ptr<std::function<DWORD()>> body_;
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// A handle closed at the end of the scope.
struct ScopedHandle {
    HANDLE handle = nullptr;
    explicit ScopedHandle(HANDLE h) : handle(h) {}
    ~ScopedHandle() {
        if (handle) CloseHandle(handle);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    operator HANDLE() const { return handle; }
};

}  // namespace tqtest
