// Loading a scene with large index subsets, and one frame of its scripts.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Game/tashenUtility/RenderObjectScene.h"
#include "Platform/d3d9/D3D9Debug.h"
#include "tools/wed/SceneFileWriter.h"

namespace {

// A device for the loader to create its resources on. The back buffer is only 64 x 48 because
// nothing is drawn here.
struct SDevice {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    SDevice() {
        tqd3d::ResetConfiguration();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 48;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // A constant in place of a window handle; no window is created.
        pp.hDeviceWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        pp.Windowed = TRUE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    }
    ~SDevice() {
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
};

// A mesh of n / 3 vertices {x, y, z, u, v} and one subset of n indices that visit each three times.
tq::wed::Scene Big(int n, int objects, int subsets) {
    tq::wed::Scene s;
    for (int m = 0; m < subsets; ++m) {
        tq::wed::Mesh mesh;
        mesh.name = "mesh" + std::to_string(m);
        mesh.fvf = D3DFVF_XYZ | D3DFVF_TEX1;
        // n must be at least 3, or the modulo below divides by zero. The largest case, 30000,
        // gives 10000 vertices, which 16-bit indices can reach.
        const int vertices = n / 3;
        // 20 bytes are the five floats that the vertex format names: three for position, two for
        // texture coordinates. They stay zero.
        mesh.vertices.resize(static_cast<std::size_t>(vertices) * 20);
        tq::wed::Subset subset;
        // Stepping by 7 scatters the indices: with 100 vertices they run 0, 7, ... 98, 5. Each
        // vertex is reached only because 7 shares no factor with the vertex counts used here (100,
        // 1000, 10000); a multiple of 7 would leave some out.
        for (int i = 0; i < n; ++i) subset.indices.push_back(static_cast<std::uint16_t>((i * 7) % vertices));
        subset.scripts = {{{2, 100000, 0, 0.1f, 0.1f, 0.2f, 0.2f}}};
        mesh.subsets.push_back(subset);
        s.meshes.push_back(mesh);
    }
    for (int o = 0; o < objects; ++o) {
        tq::wed::Object object;
        // Objects refer to meshes by name and share them in turn: with 16 meshes, objects 0, 16,
        // 32 and 48 all use mesh0.
        object.name = "mesh" + std::to_string(o % subsets);
        object.priority = static_cast<std::uint32_t>(o);
        object.scripts = {{{3, 4000, 0, 0, 360, 0}}, {{1, 1000, 2, 0, 10, 0}, {1, 1000, 1, 0, -10, 0}}};
        s.objects.push_back(object);
    }
    return s;
}

// Puts the scene bytes into a temporary file, since LoadAll reads from a file handle, and owns
// both the handle and the file.
struct SFile {
    std::filesystem::path path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD size = 0;
    explicit SFile(const tq::wed::Bytes& bytes) {
        path = std::filesystem::temp_directory_path() / ("tq-bench-scene-" + std::to_string(GetCurrentProcessId()));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        size = static_cast<DWORD>(bytes.size());
    }
    ~SFile() {
        // Closed first, because the handle was opened without delete sharing and Windows would
        // refuse to remove the file.
        CloseHandle(handle);
        std::filesystem::remove(path);
    }
};

void BM_SceneLoad(benchmark::State& state) {
    SDevice d;
    SFile file(tq::wed::BuildScene(Big(static_cast<int>(state.range(0)), 1, 1)));
    for (auto _ : state) {
        // All iterations share one handle, and the load before has moved its position, so it goes
        // back to the start.
        SetFilePointer(file.handle, 0, nullptr, FILE_BEGIN);
        CRenderObjectScene scene;
        if (!scene.LoadAll(d.device, file.handle, file.size)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(scene.Element(0).GetDistinctCount(0));
        scene.Close(false);
    }
}
BENCHMARK(BM_SceneLoad)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_SceneScripts(benchmark::State& state) {
    SDevice d;
    // 64 objects over 16 meshes; building and loading them happens once, outside the timed loop.
    SFile file(tq::wed::BuildScene(Big(3000, 64, 16)));
    CRenderObjectScene scene;
    if (!scene.LoadAll(d.device, file.handle, file.size)) state.SkipWithError("load failed");
    for (auto _ : state) {
        // The scene is kept between iterations, so the scripts go on from where the last step left
        // them instead of starting over.
        for (int e = 0; e < scene.GetElementCount(); ++e) scene.Element(e).StepScripts(0.016f);
        for (int o = 0; o < scene.GetObjectCount(); ++o) scene.Object(o).StepScripts(0.016f);
    }
}
BENCHMARK(BM_SceneScripts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
