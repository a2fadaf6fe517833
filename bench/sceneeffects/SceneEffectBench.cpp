// One 800 x 600 frame with a scene effect running over a full-screen picture: the effect's ticks
// (17 ms of the effect clock a frame) and its draw, on the software device with one drawing
// thread; beside it the frame of the picture alone and a memcpy of one frame's bytes.
#include <d3d9.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/EffectControl/SceneEffect/Curtains.h"
#include "Common/EffectControl/SceneEffect/SparkLamp.h"
#include "Common/EffectControl/SceneEffect/Weather.h"
#include "Common/EffectControl/ScreenEffect/FocusLine.h"
#include "Common/EffectControl/Transition/TransManager.h"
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

// Starts the effect, lets it run for two seconds, then measures whole 17 ms frames.
void Effect(benchmark::State& state, const std::function<HRESULT(CTaskInfo**)>& start) {
    World w;
    w.Frame(17);
    if (start && FAILED(start(&w.handle))) {
        state.SkipWithError("start failed");
        return;
    }
    for (int i = 0; i < 120; ++i) w.Frame(17);
    if (start && !IsTaskVisible(w.handle)) {
        state.SkipWithError("the effect is not shown");
        return;
    }
    for (auto _ : state) w.Frame(17);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 800 * 600 * 4);
}

// A background distortion of the sample picture, begun at once.
HRESULT StartBg(CTaskInfo** h, HRESULT hr) {
    if (FAILED(hr)) return hr;
    auto* w = dynamic_cast<TWork_IEffectBG*>((*h)->GetWork());
    w->image = g_Picture;
    w->begin = 1;
    SetTaskProc(*h, EffectBeginWaitStep, nullptr);
    return S_OK;
}

void BM_SceneOnly(benchmark::State& s) { Effect(s, nullptr); }
void BM_Wave(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) { return StartBg(h, StartEffectWave(h, nullptr, 12, 8, 3, 2, 10, 12)); });
}
void BM_Raster(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) { return StartBg(h, StartEffectRaster(h, nullptr)); });
}
void BM_Snow(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        const HRESULT hr = StartEffectSnow(h, nullptr);
        if (SUCCEEDED(hr)) BeginSnowEffect(*h);
        return hr;
    });
}
void BM_Rain(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        const HRESULT hr = StartEffectRain(h, nullptr);
        if (SUCCEEDED(hr)) BeginRainEffect(*h);
        return hr;
    });
}
void BM_Sparks(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        const HRESULT hr = StartEffectSpark(h, nullptr);
        if (SUCCEEDED(hr)) BeginSparkEffect(*h);
        return hr;
    });
}
void BM_LightBall0(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) { return StartEffectLightBall0(h, nullptr, 0xFFFFFF); });
}
void BM_FocusLinesWithEcho(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        FocusLineParams p;
        MakeFocusLineParams(&p, 11, nullptr, 0xFFFFFF, 1, 1);
        return StartFocusLine(h, nullptr, 0, &p, 10, 0x06000000, 0);
    });
}

BENCHMARK(BM_SceneOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sparks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightBall0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusLinesWithEcho)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
    const std::size_t bytes = 800 * 600 * 4;
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
