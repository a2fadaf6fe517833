// The software blend kernels over an 800 x 600 picture: the context kernels in the variants a
// caller meets most, the word-saturating table beside the plain one, and an affine walk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Common/DirectGraphics/SoftBlend/AffineBlendKernels.h"
#include "Common/DirectGraphics/SoftBlend/BlendKernels.h"

namespace {

constexpr int kW = 800, kH = 600;

// The pictures take bpp bytes a pixel, the three alpha planes one byte.
struct Images {
    std::vector<BYTE> src, dst, res, alpha, dstAlpha, resAlpha;
    explicit Images(int bpp)
        : src(kW * kH * bpp), dst(kW * kH * bpp), res(kW * kH * bpp), alpha(kW * kH), dstAlpha(kW * kH),
          resAlpha(kW * kH) {
        // The fixed seed gives the same bytes in each run, so timings can be compared. The top
        // byte is taken because the low bits of such a generator repeat quickly; the first value
        // is 5. The result planes stay zero.
        std::uint32_t x = 12345;
        for (auto* v : {&src, &dst, &alpha, &dstAlpha})
            for (BYTE& b : *v) b = static_cast<BYTE>((x = x * 1664525u + 1013904223u) >> 24);
    }
};

// The context borrows the vectors of img, which must outlive it. A null alpha pointer means that
// the plane is absent, even though its pitch is set. Rows have no padding: 4 bytes a pixel give a
// pitch of 3200.
SBlendContext Context(Images& img, int bpp, bool sourceAlpha, bool alphaOverAlpha, int opacity) {
    SBlendContext c{};
    c.width = kW;
    c.height = kH;
    c.bytesPerPixel = bpp;
    c.source = img.src.data();
    c.sourcePitch = kW * bpp;
    c.sourceAlpha = sourceAlpha ? img.alpha.data() : nullptr;
    c.sourceAlphaPitch = kW;
    c.destination = img.dst.data();
    c.destinationPitch = kW * bpp;
    c.destinationAlpha = alphaOverAlpha ? img.dstAlpha.data() : nullptr;
    c.destinationAlphaPitch = kW;
    c.result = img.res.data();
    c.resultPitch = kW * bpp;
    c.resultAlpha = alphaOverAlpha ? img.resAlpha.data() : nullptr;
    c.resultAlphaPitch = kW;
    c.opacity = opacity;
    c.masks[0] = 0xF800;
    c.masks[1] = 0x07E0;
    c.masks[2] = 0x001F;
    return c;
}

// Arguments: mode, bytes per pixel, source alpha, alpha over alpha, opacity, word-saturating table.
void BM_BlendKernel(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0)), bpp = static_cast<int>(state.range(1));
    Images img(bpp);
    const SBlendContext c = Context(img, bpp, state.range(2) != 0, state.range(3) != 0, static_cast<int>(state.range(4)));
    // Bytes per pixel is the table index itself, not a running number, so the arguments must name
    // an entry that exists.
    const BlendKernel kernel = (state.range(5) ? g_BlendKernelsMmx : g_BlendKernels)[mode][bpp];
    for (auto _ : state) {
        // The result goes to its own buffer, so the inputs do not change and the iterations do
        // equal work.
        kernel(&c);
        benchmark::DoNotOptimize(img.res.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
// Rows one and two, and rows five and six, differ in the table alone and can be compared directly.
BENCHMARK(BM_BlendKernel)
    ->ArgNames({"mode", "bpp", "srcA", "aoa", "opacity", "mmx"})
    ->Args({0, 4, 1, 0, 256, 0})
    ->Args({0, 4, 1, 0, 256, 1})
    ->Args({0, 4, 1, 1, 256, 0})
    ->Args({0, 2, 1, 0, 256, 0})
    ->Args({1, 4, 0, 0, 128, 0})
    ->Args({1, 4, 0, 0, 128, 1})
    ->Args({2, 3, 0, 0, 200, 0})
    ->Args({19, 2, 0, 0, 256, 0})
    ->Unit(benchmark::kMillisecond);

void BM_AffineRotated(benchmark::State& state) {
    const int bpp = 4;
    Images img(bpp);
    SAffineBlendContext c{};
    c.bytesPerPixel = bpp;
    c.sourceWidth = kW;
    c.sourceHeight = kH;
    c.source = img.src.data();
    c.sourcePitch = kW * bpp;
    c.sourceAlpha = img.alpha.data();
    c.sourceAlphaPitch = kW;
    c.destination = img.dst.data();
    c.destinationPitch = kW * bpp;
    c.result = img.res.data();
    c.resultPitch = kW * bpp;
    c.opacity = 256;
    const RECT rect{0, 0, kW, kH};
    // In units of 1/65536 pixel: 60000 and 20000 are 0.916 and 0.305, a step of about 0.965 source
    // pixels, hence an enlargement of about 1.04. The walk starts at source x = 100.
    const SAffineStep step{60000, 20000, -20000, 60000};  // about 18 degrees, slightly enlarged
    for (auto _ : state) {
        g_AffineBlendKernels[0][bpp](&c, &rect, 100 * 65536, 0, &step);
        benchmark::DoNotOptimize(img.res.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_AffineRotated)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
