// The lock of a multithreaded device. A frame makes hundreds of device calls, each taking it once, and
// almost never meets another thread: taking and giving it back is one atomic exchange each, with no
// call into the C library; a waiting thread sleeps on the lock word. Recursive, since a child's call
// can come back into the device.
#pragma once

#include <atomic>
#include <cstdint>

namespace tqd3d {

class DeviceLock {
public:
    DeviceLock() = default;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    void lock() {
        const std::uintptr_t self = Self();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        std::uint32_t free = kFree;
        if (!word_.compare_exchange_strong(free, kTaken, std::memory_order_acquire, std::memory_order_relaxed))
            Wait();
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }

    void unlock() {
        if (--depth_ > 0) return;
        owner_.store(0, std::memory_order_relaxed);
        if (word_.exchange(kFree, std::memory_order_release) == kWaited) word_.notify_one();
    }

private:
    static constexpr std::uint32_t kFree = 0, kTaken = 1, kWaited = 2;  // kWaited: someone may be asleep on it

    // Only this thread ever stores its own value in owner_, and clears it before letting go, so
    // reading its own value means holding the lock.
    static std::uintptr_t Self() {
        static thread_local const char tag = 0;
        return reinterpret_cast<std::uintptr_t>(&tag);
    }

    void Wait() {
        while (word_.exchange(kWaited, std::memory_order_acquire) != kFree) word_.wait(kWaited, std::memory_order_relaxed);
    }

    std::atomic<std::uint32_t> word_{kFree};
    std::atomic<std::uintptr_t> owner_{0};
    int depth_ = 0;  // touched by the owner only
};

}  // namespace tqd3d
