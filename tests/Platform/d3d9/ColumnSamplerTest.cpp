// The kept-rows sampler of pictures turned about the vertical axis, every version the processor
// runs, against the row kernels' coordinates of each pixel and BilinearTexel: rows walked down and
// up, spans of one pixel, odd ones and ones across blocks, magnified and minified pictures (up to
// four texels a column), rows spread too far for the ring, both axes' modes at the texture's edges,
// forced alpha, and nothing written past a span.
#include "Platform/d3d9/ColumnSampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using tqd3d::ColumnSampler;

std::vector<const tqd3d::rows::Set*> Sets() {
    std::vector<const tqd3d::rows::Set*> sets{&tqd3d::rows::Baseline()};
    if (const auto* avx2 = tqd3d::rows::Avx2()) sets.push_back(avx2);
    return sets;
}

TEST(ColumnSampler, KeptRowsGiveTheSamplesOfEachPixel) {
    std::mt19937 random(11);
    constexpr int kWidth = 64, kHeight = 32, kFrom = 3, kTo = 60, kRows = 40;
    constexpr double x0 = 2.5, y0 = -1.25;
    const struct {
        double farScale;      // 1/w at the last column over 1/w at the first
        double u0, u1;        // u at the first and last column
        double texelsPerRow;  // v's step down the first column, in texels
    } cases[] = {
        {0.6, 0.02, 0.9, 0.55},  {1.7, 0.0, 1.0, 0.8},   {0.9, -0.1, 1.1, 1.0},
        {1.3, 0.95, 0.1, 2.5},   {0.7, 0.3, 0.6, 23.0},  {1.0, 0.2, 0.8, -0.7},
        // Three and four texels a column: a block's texels in three or four windows of eight.
        {1.0, -0.5, 2.0, 0.9},   {0.8, 2.9, -0.6, 1.2},
    };
    for (const int pitch : {kWidth, kWidth + 16}) {
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(pitch) * kHeight);
        for (std::uint32_t& t : texels) t = random();
        for (const auto& c : cases)
            for (const DWORD mu : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP})
                for (const DWORD mv : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP})
                    for (const std::uint32_t force : {0u, 0xFF000000u})
                        for (const auto* set : Sets())
                            for (const bool up : {false, true}) {
                                tqd3d::SamplerSetup s;
                                s.texels = texels.data();
                                s.pitch = pitch;
                                s.width = kWidth;
                                s.height = kHeight;
                                s.alphaForce = force;
                                s.addressU = mu;
                                s.addressV = mv;
                                // 1/w linear along the columns; u/w and v/w so that u runs from u0 to u1 and
                                // v starts near the top and steps texelsPerRow down the first column.
                                const double pxFrom = kFrom - x0, pxTo = (kTo - 1) - x0;
                                const double qFrom = 1.0 / 700, qTo = qFrom * c.farScale;
                                const ColumnSampler::Plane q{qFrom - (qTo - qFrom) / (pxTo - pxFrom) * pxFrom,
                                                             (qTo - qFrom) / (pxTo - pxFrom), 0.0};
                                const double uqFrom = c.u0 * qFrom, uqTo = c.u1 * qTo;
                                const ColumnSampler::Plane u{uqFrom - (uqTo - uqFrom) / (pxTo - pxFrom) * pxFrom,
                                                             (uqTo - uqFrom) / (pxTo - pxFrom), -0.0};
                                const ColumnSampler::Plane v{0.1 * qFrom, 0.2 / kWidth * qFrom,
                                                             c.texelsPerRow / kHeight * qFrom};
                                ColumnSampler sampler;
                                ASSERT_TRUE(sampler.Start(s, kFrom, kTo, x0, y0, q, u, v));
                                for (int r = 0; r < kRows; ++r) {
                                    const int y = up ? kRows - 1 - r : r;
                                    const double py = y - y0;
                                    // The row in spans of several lengths, left to right.
                                    int x = kFrom + r % 4;
                                    const int end = kTo - r % 3;
                                    for (int k = 0; x < end; ++k) {
                                        const int lengths[] = {1, 3, 8, 13, 5, 64};
                                        const int n = std::min(lengths[k % 6], end - x);
                                        double qs[64 + tqd3d::rows::kRowSlack];
                                        float us[64 + tqd3d::rows::kRowSlack], vs[64 + tqd3d::rows::kRowSlack];
                                        const double px0 = x - x0;
                                        const auto& rows = tqd3d::rows::Baseline();
                                        rows.inverse(q.a0, q.dx, q.dy * py, px0, n, qs);
                                        rows.scaled(u.a0, u.dx, u.dy * py, px0, n, qs, us);
                                        rows.scaled(v.a0, v.dx, v.dy * py, px0, n, qs, vs);
                                        std::vector<std::uint32_t> out(static_cast<std::size_t>(n) + 8, 0xDEADBEEFu);
                                        sampler.Sample(y, x, n, out.data(), *set);
                                        for (int i = 0; i < n; ++i)
                                            ASSERT_EQ(out[i], tqd3d::BilinearTexel(s, us[i], vs[i]))
                                                << set->name << " pitch " << pitch << " case " << (&c - cases) << " modes "
                                                << mu << "," << mv << (up ? " up" : " down") << " pixel " << x + i << "," << y;
                                        for (std::size_t i = n; i < out.size(); ++i)
                                            ASSERT_EQ(out[i], 0xDEADBEEFu) << set->name << " past the span";
                                        x += n;
                                    }
                                }
                            }
    }
}

TEST(ColumnSampler, TakesOnlyPlanesWithoutSlopeDownTheColumns) {
    std::vector<std::uint32_t> texels(64 * 64, 0);
    tqd3d::SamplerSetup s;
    s.texels = texels.data();
    s.pitch = s.width = s.height = 64;
    s.addressU = s.addressV = D3DTADDRESS_WRAP;
    const ColumnSampler::Plane q{1.0 / 700, 1e-6, 0.0}, u{0.0, 1e-5, 0.0}, v{0.0, 0.0, 1e-5};
    ColumnSampler sampler;
    EXPECT_TRUE(sampler.Start(s, 0, 40, 0.0, 0.0, q, u, v));
    EXPECT_FALSE(sampler.Start(s, 0, 40, 0.0, 0.0, {q.a0, q.dx, 1e-12}, u, v));
    EXPECT_FALSE(sampler.Active());
    EXPECT_FALSE(sampler.Start(s, 0, 40, 0.0, 0.0, q, {u.a0, u.dx, 1e-9}, v));
    EXPECT_FALSE(sampler.Start(s, 0, 40, 0.0, 0.0, {0.0, 0.0, 0.0}, u, v));  // 1/w of 0
    s.addressV = D3DTADDRESS_MIRROR;
    EXPECT_FALSE(sampler.Start(s, 0, 40, 0.0, 0.0, q, u, v));
}

}  // namespace
