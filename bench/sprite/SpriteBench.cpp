// The adventure frame through the 2D drawing path of the game, and a memcpy of the same bytes.
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Platform/d3d9/D3D9Debug.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Destination pixels of one frame: clear, background, three bust-ups, window, 150 glyphs, six buttons,
// the wait icon.
constexpr std::size_t kFramePixels =
    800 * 600 + 800 * 600 + 3 * 400 * 600 + 760 * 160 + 150 * 16 * 16 + 6 * 64 * 32 + 32 * 32;

enum class FrameKind { Kept, Drawn, IconChanged };

struct Scene {
    IDirect3D9* d3d = nullptr;
    std::vector<std::unique_ptr<CSTexture>> copies;

    // Drawn: frame cache off, one drawing thread and presents that never wait, so that each
    // repetition draws the frame (with the defaults the repeating frame is kept and each Present
    // waits for the display's next refresh). IconChanged: the same, the frame cache on, and a
    // wait icon that moves on every frame.
    explicit Scene(FrameKind kind) {
        tqd3d::ResetConfiguration();
        if (kind != FrameKind::Kept) {
            tqd3d::SetFrameCacheMode(kind == FrameKind::Drawn ? tqd3d::FrameCacheMode::Off : tqd3d::FrameCacheMode::On);
            tqd3d::SetBandThreads(1);
            tqd3d::SetDisplayRefreshRate(0);
        }
        SetPresenterEnabled(false);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        const HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        pp.hDeviceWindow = w;
        g_Graphics.Create(d3d, 0, D3DDEVTYPE_HAL, w, D3DCREATE_MULTITHREADED | D3DCREATE_MIXED_VERTEXPROCESSING, &pp,
                          D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 800, 600, 800, 600, false);
    }
    ~Scene() {
        g_Graphics.Destroy();
        copies.clear();
        d3d->Release();
    }

    // A video texture uploaded from its system copy; alpha as given, colours a pattern.
    CVTexture* Texture(UINT edge, std::uint32_t alpha) {
        auto sys = std::make_unique<CSTexture>();
        sys->Create(&g_Graphics, edge, D3DFMT_A8R8G8B8);
        void* bits = nullptr;
        INT pitch = 0;
        sys->LockRect(0, nullptr, 0, &bits, &pitch);
        for (UINT y = 0; y < edge; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(bits) + y * pitch);
            for (UINT x = 0; x < edge; ++x)
                row[x] = (alpha << 24) | ((x * 7) & 255) << 16 | ((y * 3) & 255) << 8 | ((x ^ y) & 255);
        }
        sys->UnlockRect(0);
        CVTexture* video = nullptr;
        g_Graphics.CreateVTexture(&video, edge, 1, D3DFMT_A8R8G8B8, false, "bench");
        video->AttachSurface(sys.get());
        video->UpdateFromSurface(true);
        copies.push_back(std::move(sys));
        return video;
    }
};

void AdventureFrame(benchmark::State& state, FrameKind kind) {
    Scene s(kind);
    CVTexture* bg = s.Texture(1024, 255);
    CVTexture* bust[3] = {s.Texture(1024, 200), s.Texture(1024, 255), s.Texture(1024, 128)};
    CVTexture* window = s.Texture(1024, 255);
    CVTexture* glyphs = s.Texture(256, 160);
    CVTexture* buttons = s.Texture(512, 230);
    CGsSprite glyphBatch, buttonBatch;
    glyphBatch.Reserve(150);
    buttonBatch.Reserve(6);
    CVTexture* icons = s.Texture(256, 200);
    const RECT full{0, 0, 800, 600}, bustRect{0, 0, 400, 600}, windowRect{0, 0, 760, 160};
    int frame = 0;
    for (auto _ : state) {
        g_Graphics.Clear();
        g_Graphics.BeginScene();
        g_Graphics.SetMinMagFilter(0);
        DrawTexture(&g_Graphics, nullptr, 0, 0, bg, &full, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0);
        for (int i = 0; i < 3; ++i)
            DrawTexture(&g_Graphics, nullptr, 200 * i, 0, bust[i], &bustRect, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0);
        DrawTexture(&g_Graphics, nullptr, 20, 420, window, &windowRect, 0, 0, 1, 1, 0, 0xFFFFFF, 128, 0);
        glyphBatch.SetBlendMode(0);
        glyphBatch.SetTexture(glyphs);
        for (int i = 0; i < 150; ++i) {
            const LONG sx = (i * 16) % 256, sy = (i / 16) * 16 % 256;
            const RECT g{sx, sy, sx + 16, sy + 16};
            glyphBatch.AddRect(40 + (i % 40) * 18, 440 + (i / 40) * 24, &g, 255);
        }
        glyphBatch.Draw(&g_Graphics, nullptr);
        buttonBatch.SetBlendMode(0);
        buttonBatch.SetTexture(buttons);
        for (int i = 0; i < 6; ++i) {
            const RECT b{64 * (i % 8), 0, 64 * (i % 8) + 64, 32};
            buttonBatch.AddRect(420 + 64 * i, 566, &b, 255);
        }
        buttonBatch.Draw(&g_Graphics, nullptr);
        // The wait icon at the end of the text: a 32 x 32 cell of its animation, the next each frame
        // (in the scenes that keep it still, always the first).
        const LONG cell = kind == FrameKind::IconChanged ? 32 * (frame++ % 8) : 0;
        const RECT icon{cell, 0, cell + 32, 32};
        DrawTexture(&g_Graphics, nullptr, 740, 530, icons, &icon, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0);
        g_Graphics.EndScene();
        g_Graphics.Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFramePixels * 4));
}
void BM_AdventureFrameSprites(benchmark::State& state) { AdventureFrame(state, FrameKind::Kept); }
void BM_AdventureFrameSpritesDrawn(benchmark::State& state) { AdventureFrame(state, FrameKind::Drawn); }
// Only the wait icon changes: the frame is drawn in the icon's rectangles only.
void BM_AdventureFrameIconChanged(benchmark::State& state) { AdventureFrame(state, FrameKind::IconChanged); }
BENCHMARK(BM_AdventureFrameSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdventureFrameSpritesDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdventureFrameIconChanged)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrameBytes(benchmark::State& state) {
    std::vector<std::uint8_t> src(kFramePixels * 4, 1), dst(kFramePixels * 4);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFramePixels * 4));
}
BENCHMARK(BM_MemcpyFrameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
