/*
 * Holds the adapter's settings, the frame sink and the test hooks in one process-wide object,
 * built at its first use with some starting values taken from environment variables. One mutex
 * guards it, except for the frame cache mode, the call counters and the armed count, which are
 * atomics so that device calls can read them without waiting. A failure set by InjectFailure is
 * used up by TakeInjectedFailure, which also counts the call. ResetConfiguration puts the starting
 * values back, reading the environment again.
 */
#include "Platform/d3d9/Config.h"
#include "Platform/d3d9/DeviceImpl.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace tqd3d {

namespace {

// The two counters run down one after the other: with skip 2 and count 1, two calls succeed, the
// third returns hr, and later ones succeed again.
struct Injection {
    HRESULT hr = S_OK;
    int count = 0;
    int skip = 0;
};

FrameCacheMode FrameCacheFromEnvironment() {
    const char* v = std::getenv("TQ_D3D9_FRAME_CACHE");
    if (!v || !*v) return FrameCacheMode::On;
    const std::string_view s(v);
    if (s == "0" || s == "off") return FrameCacheMode::Off;
    if (s == "verify") return FrameCacheMode::Verify;
    return FrameCacheMode::On;
}

// The number must fill the whole string: "75" gives 75, while "75Hz" and anything above 1000 fall
// back to 60. Zero is accepted and means that presents do not wait.
unsigned RefreshFromEnvironment() {
    const char* v = std::getenv("TQ_D3D9_REFRESH");
    if (!v || !*v) return 60;
    char* end = nullptr;
    const unsigned long n = std::strtoul(v, &end, 10);
    return (end && *end == '\0' && n <= 1000) ? static_cast<unsigned>(n) : 60;
}

struct Globals {
    std::mutex mutex;
    std::atomic<FrameCacheMode> frameCache{FrameCacheFromEnvironment()};  // asked at every draw
    unsigned refresh = RefreshFromEnvironment();
    AdapterConfig config{1920, 1080, D3DFMT_X8R8G8B8, 256ull << 20};
    std::array<Injection, static_cast<std::size_t>(Call::Count)> injections{};
    // Every device call counts itself and asks for an injected failure: without the lock while
    // none is armed.
    std::atomic<int> armed{0};
    std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Call::Count)> counts{};
    PresentSink sink;
};

Globals& G() {
    static Globals g;
    return g;
}

}  // namespace

AdapterConfig CurrentConfig() {
    std::lock_guard lock(G().mutex);
    return G().config;
}

void SetDesktopMode(UINT width, UINT height, D3DFORMAT format) {
    std::lock_guard lock(G().mutex);
    G().config.desktopWidth = width;
    G().config.desktopHeight = height;
    G().config.desktopFormat = format;
}

void SetFrameCacheMode(FrameCacheMode mode) { G().frameCache.store(mode); }

FrameCacheMode CurrentFrameCacheMode() { return G().frameCache.load(std::memory_order_relaxed); }

void SetDisplayRefreshRate(unsigned hz) {
    std::lock_guard lock(G().mutex);
    G().refresh = hz;
}

unsigned DisplayRefreshRate() {
    std::lock_guard lock(G().mutex);
    return G().refresh;
}

void SetVideoMemory(std::uint64_t bytes) {
    std::lock_guard lock(G().mutex);
    G().config.videoMemory = bytes;
}

std::uint64_t ConfiguredVideoMemory() { return CurrentConfig().videoMemory; }

void SetPresentSink(PresentSink sink) {
    std::lock_guard lock(G().mutex);
    G().sink = std::move(sink);
}

void DeliverFrame(const PresentFrame& frame) {
    PresentSink sink;
    {
        // The sink is copied under the lock and called after the lock is gone, so a sink may call
        // the functions of this file without locking the mutex twice.
        std::lock_guard lock(G().mutex);
        sink = G().sink;
    }
    if (sink) sink(frame);
}

void InjectFailure(Call call, HRESULT hr, int count, int skip) {
    std::lock_guard lock(G().mutex);
    G().injections[static_cast<std::size_t>(call)] = {hr, count, skip};
    // Counts arming calls, not failures left: it stays above zero when a failure is used up, so
    // calls take the lock until ClearInjectedFailures or ResetConfiguration.
    if (count > 0) G().armed.fetch_add(1);
}

void ClearInjectedFailures() {
    std::lock_guard lock(G().mutex);
    G().injections = {};
    G().armed.store(0);
}

void CountCall(Call call) { G().counts[static_cast<std::size_t>(call)].fetch_add(1, std::memory_order_relaxed); }

std::uint64_t GetCallCount(Call call) { return G().counts[static_cast<std::size_t>(call)].load(std::memory_order_relaxed); }

HRESULT TakeInjectedFailure(Call call) {
    CountCall(call);
    if (G().armed.load(std::memory_order_acquire) == 0) return S_OK;
    std::lock_guard lock(G().mutex);
    Injection& in = G().injections[static_cast<std::size_t>(call)];
    if (in.count <= 0) return S_OK;
    if (in.skip > 0) {
        --in.skip;
        return S_OK;
    }
    --in.count;
    return in.hr;
}

void ResetConfiguration() {
    std::lock_guard lock(G().mutex);
    G().config = AdapterConfig{1920, 1080, D3DFMT_X8R8G8B8, 256ull << 20};
    G().injections = {};
    G().armed.store(0);
    for (auto& c : G().counts) c.store(0, std::memory_order_relaxed);
    G().sink = nullptr;
    G().frameCache.store(FrameCacheFromEnvironment());
    G().refresh = RefreshFromEnvironment();
}

std::uint64_t LoseAtFrameSetting() {
    const char* v = std::getenv("TQ_D3D9_LOSE_AT_FRAME");
    if (!v || !*v) return 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return (end && *end == '\0') ? n : 0;
}

}  // namespace tqd3d
