#include "Platform/d3d9/BandPool.h"
#include "Platform/d3d9/D3D9Debug.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tqd3d {

namespace {

// One primitive's bands; workers that wake late find it finished and do nothing.
struct RunState {
    const std::function<void(int)>* fn;
    int count;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
};

class Pool {
public:
    explicit Pool(int threads) {
        for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }
    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    void Run(int count, const std::function<void(int)>& fn) {
        std::lock_guard serial(runMutex_);  // one primitive at a time
        auto state = std::make_shared<RunState>();
        state->fn = &fn;
        state->count = count;
        {
            std::lock_guard lock(mutex_);
            current_ = state;
            ++generation_;
        }
        wake_.notify_all();
        Drain(*state);
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return state->done.load() == count; });
        current_.reset();
    }

private:
    void Drain(RunState& st) {
        for (;;) {
            const int band = st.next.fetch_add(1);
            if (band >= st.count) return;
            (*st.fn)(band);
            if (st.done.fetch_add(1) + 1 == st.count) {
                std::lock_guard lock(mutex_);
                finished_.notify_all();
            }
        }
    }
    void Work() {
        unsigned seen = 0;
        for (;;) {
            std::shared_ptr<RunState> st;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
                st = current_;
            }
            if (st) Drain(*st);
        }
    }

    std::vector<std::thread> workers_;
    std::mutex runMutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::shared_ptr<RunState> current_;
    unsigned generation_ = 0;
    bool stop_ = false;
};

int ConfiguredThreads() {
    if (const char* v = std::getenv("TQ_D3D9_THREADS"); v && *v) {
        const int n = std::atoi(v);
        if (n >= 1) return std::min(n, 16);
    }
    // Measured (bench/d3d9, a loaded 15-core machine, AVX-512 kernels, bands of rows kept in the
    // cache): the 800 x 600 adventure frame takes about 0.3 ms on one thread and no less on two to
    // four; it is bound by memory and set-up, not arithmetic. One thread, then: helpers only where
    // asked for.
    return 1;
}

std::mutex g_poolMutex;
std::unique_ptr<Pool> g_pool;

Pool& ThePool() {
    std::lock_guard lock(g_poolMutex);
    if (!g_pool) g_pool = std::make_unique<Pool>(ConfiguredThreads());
    return *g_pool;
}

}  // namespace

void SetBandThreads(int threads) {
    std::lock_guard lock(g_poolMutex);
    g_pool = std::make_unique<Pool>(std::clamp(threads, 1, 16));
}

int BandThreads() { return ThePool().Threads(); }

void RunBands(int count, const std::function<void(int)>& fn) {
    Pool& pool = ThePool();
    if (count <= 1 || pool.Threads() == 1) {
        for (int i = 0; i < count; ++i) fn(i);
        return;
    }
    pool.Run(count, fn);
}

}  // namespace tqd3d
