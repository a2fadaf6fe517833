// A typical 800 x 600 adventure frame and a full-screen cross-fade drawn through the software device,
// each next to a memcpy of the bytes the frame writes: the ratio shows how far from the memory
// bandwidth limit the rasteriser runs. The argument is the number of drawing threads. An unchanged
// frame (the same frame again) costs what recording and comparing it costs.
#include <d3d9.h>

#include "Platform/d3d9/BlendKernels.h"
#include "Platform/d3d9/D3D9Debug.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Vertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};

struct Scene {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::vector<IDirect3DTexture9*> textures;

    Scene() {
        tqd3d::ResetConfiguration();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 800;
        pp.BackBufferHeight = 600;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        const HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        pp.hDeviceWindow = w;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, w, D3DCREATE_MULTITHREADED | D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev);
    }
    ~Scene() {
        dev->SetTexture(0, nullptr);
        for (auto* t : textures) t->Release();
        dev->Release();
        d3d->Release();
    }

    // A video texture filled through a system copy; alpha as given, colours a pattern.
    IDirect3DTexture9* Texture(UINT w, UINT h, std::uint32_t alpha) {
        IDirect3DTexture9* sys = nullptr;
        IDirect3DTexture9* tex = nullptr;
        dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr);
        dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr);
        D3DLOCKED_RECT lr;
        sys->LockRect(0, &lr, nullptr, 0);
        for (UINT y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch);
            for (UINT x = 0; x < w; ++x) row[x] = (alpha << 24) | ((x * 7) & 255) << 16 | ((y * 3) & 255) << 8 | ((x ^ y) & 255);
        }
        sys->UnlockRect(0);
        dev->UpdateTexture(sys, tex);
        sys->Release();
        textures.push_back(tex);
        return tex;
    }

    // The 2D state of the program's sprites: normal blend, alpha test, texture x diffuse, linear filter.
    void SpriteStates() {
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        dev->SetRenderState(D3DRS_ALPHAREF, 1);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }

    // An unscaled quad of the texture's (sx, sy, w, h) texels at (x, y), corners moved by -0.5.
    void Quad(IDirect3DTexture9* t, float x, float y, float sx, float sy, float w, float h, DWORD color) {
        D3DSURFACE_DESC d;
        t->GetLevelDesc(0, &d);
        const float u0 = sx / d.Width, v0 = sy / d.Height, u1 = (sx + w) / d.Width, v1 = (sy + h) / d.Height;
        const float l = x - 0.5f, tp = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
        const Vertex v[4] = {{l, b, 0, 1, color, u0, v1}, {l, tp, 0, 1, color, u0, v0},
                             {r, b, 0, 1, color, u1, v1}, {r, tp, 0, 1, color, u1, v0}};
        dev->SetTexture(0, t);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
    }
};

// Destination pixels written by one adventure frame: clear, background, three bust-ups, window,
// 150 glyphs, six buttons.
constexpr std::size_t kFramePixels =
    800 * 600 + 800 * 600 + 3 * 400 * 600 + 760 * 160 + 150 * 16 * 16 + 6 * 64 * 32;
constexpr std::size_t kFadePixels = 2 * 800 * 600;

struct Adventure {
    Scene s;
    IDirect3DTexture9* bg = s.Texture(1024, 1024, 255);
    IDirect3DTexture9* bust[3] = {s.Texture(512, 1024, 200), s.Texture(512, 1024, 255), s.Texture(512, 1024, 128)};
    IDirect3DTexture9* window = s.Texture(1024, 256, 255);
    IDirect3DTexture9* glyphs = s.Texture(256, 256, 160);
    IDirect3DTexture9* buttons = s.Texture(512, 64, 230);

    Adventure() { s.SpriteStates(); }
    // `blink` changes one button's colour, so that no two frames in a row are the same.
    void Frame(bool blink) {
        s.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        s.dev->BeginScene();
        s.Quad(bg, 0, 0, 0, 0, 800, 600, 0xFFFFFFFF);
        for (int i = 0; i < 3; ++i) s.Quad(bust[i], 0.0f + 200 * i, 0, 0, 0, 400, 600, 0xFFFFFFFF);
        s.Quad(window, 20, 420, 0, 0, 760, 160, 0x80FFFFFF);
        for (int i = 0; i < 150; ++i)
            s.Quad(glyphs, 40.0f + (i % 40) * 18, 440.0f + (i / 40) * 24, static_cast<float>((i * 16) % 256),
                   static_cast<float>((i / 16) * 16 % 256), 16, 16, 0xFFFFFFFF);
        for (int i = 0; i < 6; ++i)
            s.Quad(buttons, 420.0f + 64 * i, 566, 64.0f * (i % 8), 0, 64, 32, i == 0 && blink ? 0xFFFFFFFE : 0xFFFFFFFF);
        s.dev->EndScene();
        s.dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

void BM_AdventureFrame(benchmark::State& state) {
    tqd3d::SetBandThreads(static_cast<int>(state.range(0)));
    Adventure a;
    bool blink = false;
    for (auto _ : state) {
        a.Frame(blink);
        blink = !blink;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFramePixels * 4));
}
BENCHMARK(BM_AdventureFrame)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->UseRealTime();

void BM_UnchangedFrame(benchmark::State& state) {
    tqd3d::SetBandThreads(1);
    Adventure a;
    a.Frame(false);  // the second frame starts from the states the first left
    a.Frame(false);
    const std::uint64_t before = tqd3d::GetKeptFrameCount(a.s.dev);
    for (auto _ : state) a.Frame(false);
    if (tqd3d::GetKeptFrameCount(a.s.dev) - before < static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("frames were drawn again");
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMillisecond);

void BM_CrossFade(benchmark::State& state) {
    tqd3d::SetBandThreads(static_cast<int>(state.range(0)));
    Scene s;
    IDirect3DTexture9* a = s.Texture(1024, 1024, 255);
    IDirect3DTexture9* b = s.Texture(1024, 1024, 255);
    s.SpriteStates();
    DWORD alpha = 0;
    for (auto _ : state) {
        s.dev->BeginScene();
        s.Quad(a, 0, 0, 0, 0, 800, 600, 0xFFFFFFFF);
        s.Quad(b, 0, 0, 0, 0, 800, 600, (alpha << 24) | 0xFFFFFF);
        s.dev->EndScene();
        s.dev->Present(nullptr, nullptr, nullptr, nullptr);
        alpha = (alpha + 5) & 255;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFadePixels * 4));
}
BENCHMARK(BM_CrossFade)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->UseRealTime();

void Memcpy(benchmark::State& state, std::size_t bytes) {
    std::vector<std::uint8_t> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_MemcpyFrameBytes(benchmark::State& state) { Memcpy(state, kFramePixels * 4); }
BENCHMARK(BM_MemcpyFrameBytes)->Unit(benchmark::kMillisecond);
void BM_MemcpyCrossFadeBytes(benchmark::State& state) { Memcpy(state, kFadePixels * 4); }
BENCHMARK(BM_MemcpyCrossFadeBytes)->Unit(benchmark::kMillisecond);

// The modulated blend kernel of each set on 16 rows that stay in the L2 cache: what the arithmetic
// costs without the trips to memory. Arguments: the set (0 SSE2, 1 AVX2, 2 AVX-512), the texels'
// alpha, the colour and the span's width (800: a background's row; 13: a glyph's, mostly tail).
void BM_ModulateBlendKernel(benchmark::State& state) {
    const tqd3d::kernels::Set* sets[] = {&tqd3d::kernels::Baseline(), tqd3d::kernels::Avx2(), tqd3d::kernels::Avx512()};
    const tqd3d::kernels::Set* k = sets[state.range(0)];
    if (!k) {
        state.SkipWithError("not on this processor");
        return;
    }
    state.SetLabel(k->name);
    constexpr int kRows = 16, kPitch = 800;
    const auto alpha = static_cast<std::uint32_t>(state.range(1));
    const auto color = static_cast<std::uint32_t>(state.range(2));
    const auto width = static_cast<int>(state.range(3));
    std::vector<std::uint32_t> src(kPitch * kRows), dst(kPitch * kRows, 0xFF402010u);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = (alpha << 24) | (static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF);
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) k->modulateBlend(&src[r * kPitch], color, &dst[r * kPitch], width, 0, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * kRows);
}
BENCHMARK(BM_ModulateBlendKernel)
    ->ArgsProduct({{0, 1, 2}, {255, 200}, {0xFFFFFFFF, 0x80FFFFFF}, {800, 13}})
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
