// A frame of scene objects (background, three bust-ups, a colour plate) through the task
// controller's passes, and a memcpy of the same bytes.
#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskFrameHost.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Platform/d3d9/D3D9Debug.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Destination pixels of one frame: clear, background, three bust-ups, the plate.
constexpr std::size_t kFramePixels = 800 * 600 + 800 * 600 + 3 * 400 * 600 + 800 * 200;

class CDrawingHost final : public CNullTaskFrameHost {
public:
    bool HasDevice() override { return true; }
};

struct Scene {
    IDirect3D9* d3d = nullptr;
    CDrawingHost host;
    CTaskController tasks;
    AdvObject::CImageBuffer atlas;

    Scene() {
        SetMainThread();
        tqd3d::ResetConfiguration();
        SetPresenterEnabled(false);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;  // measure the drawing, not the display's pace
        const HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        pp.hDeviceWindow = w;
        g_Graphics.Create(d3d, 0, D3DDEVTYPE_HAL, w, D3DCREATE_MULTITHREADED | D3DCREATE_MIXED_VERTEXPROCESSING, &pp,
                          D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 800, 600, 800, 600, false);
        g_TaskController = &tasks;
        tasks.Initialize(&host);
        SetTaskProc(tasks.GetRoot(), EmptyTaskStep, nullptr);
        AdvObject::GlobalManager().Initialize(800, 600, &tasks, &g_Graphics, 10);
        atlas.Create(&g_Graphics, 512, 2, 6);
        AdvObject::GlobalManager().SetImageBuffer(&atlas);
    }
    ~Scene() {
        AdvObject::GlobalManager().Release();
        tasks.ReleaseAll();
        g_TaskController = nullptr;
        atlas.Release();
        g_Graphics.Destroy();
        d3d->Release();
    }

    // A blank-picture object of the given size, its picture filled with a pattern of that alpha.
    void Picture(DWORD id, DWORD order, LONG x, LONG y, LONG w, LONG h, std::uint32_t alpha) {
        AdvObject::CObject* o = AdvObject::GlobalManager().CreateObject(id, order, 0, "bench");
        o->SetSizeWH(w, h);
        o->SetImage(60000000, false);
        o->SetPositionXY(x, y);
        o->RefreshImage();
        CSTexture* picture = o->GetImage(0, nullptr);
        void* bits = nullptr;
        INT pitch = 0;
        picture->LockRect(0, nullptr, 0, &bits, &pitch);
        for (LONG j = 0; j < h; ++j) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(bits) + j * pitch);
            for (LONG i = 0; i < w; ++i) row[i] = alpha << 24 | ((i * 7) & 255) << 16 | ((j * 3) & 255) << 8 | ((i ^ j) & 255);
        }
        picture->UnlockRect(0);
        o->MarkDirty(nullptr);
    }
};

// Argument 0: the device's frame cache off, so every frame is rasterised; 1: the cache on, so the
// unchanged frame is answered with the previous picture (what a still scene costs).
void BM_AdventureFrameObjects(benchmark::State& state) {
    Scene s;
    tqd3d::SetFrameCacheMode(state.range(0) ? tqd3d::FrameCacheMode::On : tqd3d::FrameCacheMode::Off);
    s.Picture(1, 0, 0, 0, 800, 600, 255);
    s.Picture(11, 1, 0, 0, 400, 600, 200);
    s.Picture(12, 2, 200, 0, 400, 600, 255);
    s.Picture(13, 3, 400, 0, 400, 600, 128);
    AdvObject::CreateAdvObjectEx(&AdvObject::GlobalManager(), 2, 4, 0, 1, 0x00402010);
    AdvObject::CObject* plate = AdvObject::GlobalManager().FindObject(2);
    plate->SetSizeWH(800, 200);
    plate->SetPositionXY(0, 400);
    plate->SetOpacity(128);
    plate->RequestImageRefresh();
    s.tasks.Frame();  // builds the blocks; the measured frames only draw them
    s.tasks.Frame();
    for (auto _ : state) {
        g_Graphics.Clear();
        s.tasks.Frame();
        g_Graphics.Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFramePixels * 4));
}
BENCHMARK(BM_AdventureFrameObjects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyFrameBytes(benchmark::State& state) {
    std::vector<std::uint8_t> src(kFramePixels * 4, 1), dst(kFramePixels * 4);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFramePixels * 4));
}
BENCHMARK(BM_MemcpyFrameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
