// One 800 x 600 frame with a scene effect running over a full-screen picture: the effect's ticks
// (17 ms of the effect clock a frame) and its draw, on the software device with one drawing
// thread; beside it the frame of the picture alone and a memcpy of one frame's bytes. The picture
// effects (leaves, petals, pentagram, snake) draw the sample game's sheets.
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
#include "Common/EffectControl/ScreenEffect/ScreenFlash.h"
#include "Common/EffectControl/ScreenEffect/ScreenShake.h"
#include "Common/EffectControl/ScreenEffect/Smooth.h"
#include "Common/EffectControl/Transition/TransManager.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Tasks/InitialSteps.h"
#include "Game/SceneEffect/EffectAnimation.h"
#include "Game/SceneEffect/LeafEffects.h"
#include "Game/SceneEffect/Pentagram.h"
#include "Game/SceneEffect/PictureEffects.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/FrameTimer.h"
#include "Lib/app/ThreadWorker.h"
#include "Platform/win32/PathMap.h"
#include "Platform/d3d9/D3D9Debug.h"

#include "bench/transitions/EffectBenchWorld.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using effectbench::g_Picture;
using effectbench::World;

// Starts the effect, lets it run for two seconds, then measures whole 17 ms frames.
void Effect(benchmark::State& state, const std::function<HRESULT(CTaskInfo**)>& start) {
    // A world is built for each run, so no effect carries over to the next benchmark. An empty
    // start function measures the picture alone.
    World w;
    w.Frame(17);
    if (start && FAILED(start(&w.handle))) {
        state.SkipWithError("start failed");
        return;
    }
    // 120 frames of 17 ms are 2040 ms of effect clock, so the timing sees the effect in full swing
    // and not its opening.
    for (int i = 0; i < 120; ++i) w.Frame(17);
    // Without this check an effect that is hidden or already over would go unnoticed, and the
    // result would be the cost of the bare picture under the effect's name.
    if (start && !IsTaskVisible(w.handle)) {
        state.SkipWithError("the effect is not shown");
        return;
    }
    for (auto _ : state) w.Frame(17);
    // A frame counts as 800 x 600 x 4 = 1,920,000 bytes, the amount BM_MemcpyFrame copies, so the
    // two throughput figures can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 800 * 600 * 4);
}

// A background distortion of the sample picture, begun at once.
HRESULT StartBg(CTaskInfo** h, HRESULT hr) {
    // The start call is written as an argument, so it has finished before this body runs, and *h
    // is read only when it succeeded.
    if (FAILED(hr)) return hr;
    auto* w = dynamic_cast<TWork_IEffectBG*>((*h)->GetWork());
    // The picture and the begin flag are set before the task is moved to the waiting step, so that
    // step finds both in place when it first runs. The step set by the start function is replaced.
    w->image = g_Picture;
    w->begin = 1;
    SetTaskProc(*h, EffectBeginWaitStep, nullptr);
    return S_OK;
}

// A null pointer gives an empty std::function, which the tests in Effect treat as no effect.
// Subtract this time from the others to get the cost of an effect.
void BM_SceneOnly(benchmark::State& s) { Effect(s, nullptr); }
void BM_Wave(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) { return StartBg(h, StartEffectWave(h, nullptr, 12, 8, 3, 2, 10, 12)); });
}
void BM_Raster(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) { return StartBg(h, StartEffectRaster(h, nullptr)); });
}
void BM_Snow(benchmark::State& s) {
    // Snow, rain and sparks take two calls. The second one uses the handle, so it is made only
    // after a successful start, and the result of the start is what Effect checks.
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

// The screen effects of the script commands, endless (or restarted when they end), with the
// blocks the commands build.
void BM_Vibrate(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        const SVibrateParam p = MakeScriptVibrateParam(8, 6, 4, 4, 20, 100, 0);
        return StartVibrate(h, nullptr, &p, 10, 0x06000000, 0);
    });
}
void BM_Shake(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        const SShakeParam p = MakeScriptShakeParam(6, 2, 160, 0, false, false);
        return StartShake(h, nullptr, &p, 0, 0x06000000, 0);
    });
}
void BM_Flash(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        return StartFlash(h, nullptr, 0xFFFFFF, 128, 1, 0, 60000, 0, 1, 10, 0x06000000);
    });
}
void BM_Surprise(benchmark::State& s) {
    Effect(s, [](CTaskInfo** h) {
        SSurpriseStart start;
        start.handle = h;
        start.look = GetSurprisePreset(5);
        start.drawPriority = 0x06000000;
        start.duration = 60000;
        return StartSurprise(start);
    });
}
void BM_Smooth(benchmark::State& s) {
    // The option is global and has to stay on while the frames run, not just during the start.
    // Effect also returns here when it skips, so the old value is put back in either case and
    // later benchmarks are not affected.
    const DWORD saved = g_GameSystemInf.GetHeavyEffectsEnabled(true);
    g_GameSystemInf.SetHeavyEffectsEnabled(1);
    Effect(s, [](CTaskInfo** h) {
        SSmoothParam p;
        p.steps = 5;
        p.strength = 1;
        p.opacity = 255;
        return StartSmooth(h, nullptr, 0, 0x06000000, &p);
    });
    g_GameSystemInf.SetHeavyEffectsEnabled(saved);
}

// The picture effects load the sample game's sheets on a worker; the leaves sway the bench's
// picture in place of scene object bg 1.
class PictureData {
public:
    PictureData() {
        // The old folder must be saved before the next line overwrites it. Passing the path
        // through a %s format keeps percent signs in it from being read as format codes.
        std::snprintf(saved_, sizeof saved_, "%s", g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", tqwin::ToWindowsPath(TQ_SAMPLE_HD).c_str());
        // The worker is started before the global pointer makes it visible to the loading code.
        worker_.Start(nullptr, 0);
        g_ThreadWorker = &worker_;
    }
    ~PictureData() {
        // Undone in the opposite order of the setup: the worker is stopped while its pointer and
        // the data folder are still in place, so a job that is still running does not see them
        // change.
        worker_.Stop();
        g_ThreadWorker = nullptr;
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", saved_);
    }

private:
    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
};

// Stands in for the effect's own search step. BM_Leaves hands it over together with
// WaitAnimationTextures, and it relies on the sheet being loaded by then, because it looks it up
// in the loader. It then passes on to the same waiting step as StartBg.
StepResult LeafFindWithPicture(CTaskInfo* task) {
    auto* w = dynamic_cast<TWork_CEffectLeaf*>(task->GetWork());
    w->background = g_Picture;
    w->sheet = LoadedVideo(w->loader.Find("tq5829.bin", "Leaf.png"));
    SetTaskProc(task, EffectBeginWaitStep, nullptr);
    return kStepDone;
}

// Frames of 0 ms until the effect shows (its pictures loaded), at most a few seconds.
bool UntilShown(World& w) {
    // The loop also ends when the handle becomes null, which means that the effect ended or failed
    // before it was shown. Sleeping 1 ms a pass gives the worker time to load; 3000 passes are
    // about three seconds.
    for (int i = 0; i < 3000 && w.handle; ++i) {
        if (IsTaskVisible(w.handle)) return true;
        w.Frame(0);
        Sleep(1);
    }
    return false;
}

// A picture effect, started again (outside the timing) whenever it has ended itself.
void PictureEffect(benchmark::State& state, const std::function<HRESULT(World&)>& start) {
    // Declared before the world, so it is destroyed after it: the worker and the data folder
    // outlive the effects that load through them.
    PictureData data;
    World w;
    w.Frame(17);
    // Used for the first start and for each restart. UntilShown is skipped when the start itself
    // fails.
    auto begin = [&] { return SUCCEEDED(start(w)) && UntilShown(w); };
    if (!begin()) {
        state.SkipWithError("the effect is not shown (is the sample data built?)");
        return;
    }
    // A shorter lead than in Effect, 60 x 17 = 1020 ms. An effect that ends within it is caught by
    // the null handle test in the loop.
    for (int i = 0; i < 60; ++i) w.Frame(17);
    for (auto _ : state) {
        if (!w.handle) {
            // Starting and loading stay outside the timing. A restarted effect gets no lead-in
            // frames, so its opening frames are measured.
            state.PauseTiming();
            const bool shown = begin();
            state.ResumeTiming();
            if (!shown) {
                // The library does not leave the loop by itself after an error, so the break is
                // needed to stop drawing frames without an effect.
                state.SkipWithError("the effect did not start again");
                break;
            }
        }
        w.Frame(17);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 800 * 600 * 4);
}

void BM_Leaves(benchmark::State& s) {
    PictureEffect(s, [](World& w) {
        const HRESULT hr = StartEffectLeaf(&w.handle, nullptr);
        if (FAILED(hr)) return hr;
        // These frames let the task reach the point where its sheet is queued. Replacing its step
        // any earlier would skip the queueing, and LeafFindWithPicture would have no sheet to
        // find.
        w.Frame(17);
        w.Frame(17);  // the sheet is queued
        SetTaskProc(w.handle, WaitAnimationTextures, LeafFindWithPicture);
        BeginAnimationEffect(w.handle);
        return S_OK;
    });
}
void BM_CherryPetals(benchmark::State& s) {
    PictureEffect(s, [](World& w) {
        const HRESULT hr = StartEffectCherry(&w.handle, nullptr);
        if (SUCCEEDED(hr)) BeginAnimationEffect(w.handle);
        return hr;
    });
}
void BM_Pentagram(benchmark::State& s) {
    // No begin call here: the start alone must make this effect visible, or UntilShown gives up.
    PictureEffect(s, [](World& w) { return StartEffectPentagram(&w.handle, nullptr); });
}
void BM_Snake(benchmark::State& s) {
    PictureEffect(s, [](World& w) {
        const HRESULT hr = StartEffectSnake(&w.handle, nullptr, 1);
        if (SUCCEEDED(hr)) BeginEffect(w.handle);
        return hr;
    });
}

// The effects are reported on CPU time, the library's default, which covers the benchmark thread
// and leaves out the worker.
BENCHMARK(BM_SceneOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sparks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightBall0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FocusLinesWithEcho)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vibrate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shake)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Surprise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Leaves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CherryPetals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pentagram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snake)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
    const std::size_t bytes = 800 * 600 * 4;
    // Both buffers are written once here, so the loop does not pay for the first touch of their
    // memory pages.
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        // Together these two make the copied bytes count as used; the compiler could otherwise
        // drop a copy whose target is never read.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
