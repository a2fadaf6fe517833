// What each transition kind and screen effect adds to one 800 x 600 frame at its midpoint: its draw
// step run to the end on the software device with one drawing thread. The whole frame of the scene
// beneath (a clear and one full-screen picture) is measured too, and beside them a memcpy of one
// frame's bytes.
#include <d3d9.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/ScreenEffect/ScreenFlash.h"
#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/Transition/ColorFade.h"
#include "Common/EffectControl/Transition/TransManager.h"
#include "Common/EffectControl/Transition/Transitions.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InitialSteps.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FrameTimer.h"
#include "Platform/d3d9/D3D9Debug.h"

#include "bench/transitions/EffectBenchWorld.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using effectbench::g_Picture;
using effectbench::World;

// Starts the effect and runs it to half of a 2000 ms run; then measures its draw step there, or
// without an effect the scene's whole frame.
void Effect(benchmark::State& state, const std::function<HRESULT(CTaskInfo**)>& start) {
    // The library may call a benchmark several times while it looks for an iteration count. Each
    // call builds its own World, so every run reaches the loop from the same starting point, and
    // none of the setup is timed.
    World w;
    // The scene is drawn and presented once, so the effect starts over a finished picture and not
    // an empty target.
    w.Frame(16);
    if (start && FAILED(start(&w.handle))) {
        // The return keeps the measuring loop from being entered; World's destructor still cleans
        // up.
        state.SkipWithError("start failed");
        return;
    }
    // 3 * 16 + 10 * 100 = 1048 ms pass after the start, about 52 % of a 2000 ms transition.
    for (int i = 0; i < 3; ++i) w.Frame(16);
    for (int i = 0; i < 10; ++i) w.Frame(100);
    // The loop calls Draw on the handle directly, so the task must still be running here.
    if (start && !IsTaskActive(w.handle)) {
        state.SkipWithError("the effect ended early");
        return;
    }
    for (auto _ : state) {
        // An empty function means the scene alone: a full controller frame with no time added.
        // Otherwise the controller is left out, so neither the clear nor the scene's picture is in
        // the figure, and the clock stands still, which holds the effect at the same progress in
        // each iteration.
        if (!start) {
            w.Frame(0);
            continue;
        }
        w.handle->Draw();
        // Part of the measurement: without it the time would cover the recording of the draw calls
        // but not their execution.
        w.Present();
    }
    // One frame counts as 800 * 600 * 4 = 1,920,000 bytes however many pixels the effect touches,
    // so the rates compare directly with BM_MemcpyFrame.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 800 * 600 * 4);
}

// Has to stay above the 1048 ms run-up in Effect, or the transitions would be over before the loop
// begins.
constexpr DWORD kMs = 2000;

// nullptr makes an empty std::function, which Effect tests as false.
void BM_SceneOnly(benchmark::State& s) { Effect(s, nullptr); }
// The pattern of the benchmarks below: the lambda receives the address of World's handle, and a
// failed HRESULT from it turns into a skipped benchmark.
void BM_CrossFade(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) { return StartTransCrossFade(h, nullptr, kMs, 100); });
}
void BM_Dissolve(benchmark::State& s) { Effect(s, [](CTaskInfo** h) { return StartTransDissolve(h, nullptr, kMs, 100); }); }
void BM_ZoomIn(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) { return StartTransZoom(h, nullptr, kMs, 0x1000, 50, 100); });
}
void BM_ZoomOutAndIn(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) { return StartTransZoom(h, nullptr, kMs, 0x1003, 2.2f, 100); });
}
void BM_Wipe(benchmark::State& s) { Effect(s, [](CTaskInfo** h) { return StartTransWipe(h, nullptr, kMs, 0.785f, 64, 100); }); }
void BM_RollFlip(benchmark::State& s) { Effect(s, [](CTaskInfo** h) { return StartTransRollFlip(h, nullptr, kMs, 0, 100); }); }
void BM_SlideIn(benchmark::State& s) { Effect(s, [](CTaskInfo** h) { return StartTransSlideIn(h, nullptr, kMs, 3, 100); }); }
void BM_SlideOut(benchmark::State& s) { Effect(s, [](CTaskInfo** h) { return StartTransSlideOut(h, nullptr, kMs, 3, 100); }); }
void BM_Scroll(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) { return StartTransScroll(h, nullptr, kMs, 1, 0xFFFFFFFF, 100); });
}
void BM_Mosaic(benchmark::State& s) { Effect(s, [](CTaskInfo** h) { return StartTransMosaic(h, nullptr, kMs, 100); }); }
void BM_ColorFade(benchmark::State& s) { Effect(s, [](CTaskInfo** h) { return StartFade(h, nullptr, kMs, 0, 0, 0, 0, 100); }); }
// kMs is not used here. The shake gets the same 1048 ms run-up and must still be active after it.
void BM_Shake(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        SShakeParam p;
        p.xRange = 8;
        p.period = 300;
        p.mode = 1;
        return StartShake(h, nullptr, &p, 0, 100, 0);
    });
}
void BM_Smooth(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        const SSmoothParam p{5, 2, 255};
        return StartSmooth(h, nullptr, 0, 100, &p);
    });
}

// Registration order is also the running order, so the plain scene is reported first, as the base
// for the others. The unit changes only how times are printed.
BENCHMARK(BM_SceneOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossFade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dissolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomOutAndIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wipe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RollFlip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlideOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mosaic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorFade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
    const std::size_t bytes = 800 * 600 * 4;
    // Both buffers are written while being built, so the first touch of their memory falls outside
    // the timed loop.
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        // These two make the compiler assume the copied bytes are read; otherwise it could drop
        // the memcpy.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which reads the library's command-line flags and runs what was registered above.
BENCHMARK_MAIN();
