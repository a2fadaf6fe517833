// The rasteriser's row steps against its one-pixel arithmetic: bilinear samples of a row (four at a
// time where the address modes allow) against BilinearTexel pixel by pixel, and a row's depth values
// and tests against the clamp, the 1/65535 steps and the comparison, over coordinates and depths at
// the edges (negative zero, texel centres, the float grid's end, huge, infinite, NaN).
#include "Platform/d3d9/Rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(SamplingRows, BilinearRowsGiveTheSamplesOfEachPixel) {
    std::mt19937 random(5);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> coords = {0.0f, -0.0f, 0.5f / 64, 1.0f, -1.0f, 1e7f, -1e7f, 1e9f, 8388608.0f / 64, inf, -inf, nan};
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    while (coords.size() < 260) coords.push_back(spread(random));
    const DWORD modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR, D3DTADDRESS_BORDER};
    const struct {
        int width, height;
    } sizes[] = {{64, 32}, {48, 20}};
    for (const auto& size : sizes) {
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(size.width) * size.height);
        for (std::uint32_t& t : texels) t = random();
        for (DWORD mu : modes)
            for (DWORD mv : modes)
                for (std::uint32_t force : {0u, 0xFF000000u}) {
                    tqd3d::SamplerSetup s;
                    s.texels = texels.data();
                    s.pitch = size.width;
                    s.width = size.width;
                    s.height = size.height;
                    s.alphaForce = force;
                    s.addressU = mu;
                    s.addressV = mv;
                    s.border = 0x12345678;
                    for (int n : {1, 3, 4, 13, 256}) {
                        std::vector<float> u(256), v(256);
                        std::vector<std::uint8_t> keep(256);
                        for (int i = 0; i < 256; ++i) {
                            u[i] = coords[(i * 7 + n) % coords.size()];
                            v[i] = coords[(i * 13 + 3 * n) % coords.size()];
                            keep[i] = (i % 3) != 1;
                        }
                        std::vector<std::uint32_t> all(256, 0), kept(256, 0);
                        tqd3d::BilinearRow(s, u.data(), v.data(), n, nullptr, all.data());
                        tqd3d::BilinearRow(s, u.data(), v.data(), n, keep.data(), kept.data());
                        for (int i = 0; i < n; ++i) {
                            const std::uint32_t expected = tqd3d::BilinearTexel(s, u[i], v[i]);
                            ASSERT_EQ(all[i], expected) << size.width << " modes " << mu << "," << mv << " pixel " << i
                                                        << " at " << u[i] << "," << v[i];
                            if (keep[i]) {
                                ASSERT_EQ(kept[i], expected) << "kept pixel " << i;
                            }
                        }
                    }
                }
    }
}

TEST(SamplingRows, DepthRowsGiveEachPixelsValueAndTest) {
    std::mt19937 random(9);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> z = {0.0f, -0.0f, 1.0f, 0.5f, -0.25f, 1.5f, inf, -inf, nan, 1.0f / 65535, 0.5f / 65535};
    std::uniform_real_distribution<float> spread(-0.1f, 1.1f);
    while (z.size() < 256) z.push_back(spread(random));
    std::vector<std::uint16_t> row(256);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = i % 5 == 0 ? 0 : i % 5 == 1 ? 65535 : static_cast<std::uint16_t>(random());
    row[20] = 32768, z[20] = 0.5f;  // equal values: 0.5 x 65535 + 0.5 rounds to 32768
    for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func)
        for (auto [minZ, maxZ] : {std::pair{0.0f, 1.0f}, std::pair{0.25f, 0.75f}})
            for (int n : {1, 7, 8, 21, 256}) {
                std::vector<std::uint16_t> depth(256);
                std::vector<std::uint8_t> pass(256);
                const float range = maxZ - minZ;
                const int passed = tqd3d::DepthRow(func, minZ, range, z.data(), row.data(), n, depth.data(), pass.data());
                int expectedPassed = 0;
                for (int i = 0; i < n; ++i) {
                    const float zf = std::clamp(minZ + z[i] * range, 0.0f, 1.0f);
                    const auto d = static_cast<std::uint16_t>(zf * 65535.0f + 0.5f);
                    const std::uint16_t b = row[i];
                    const bool ok = func == D3DCMP_NEVER          ? false
                                    : func == D3DCMP_LESS         ? d < b
                                    : func == D3DCMP_EQUAL        ? d == b
                                    : func == D3DCMP_LESSEQUAL    ? d <= b
                                    : func == D3DCMP_GREATER      ? d > b
                                    : func == D3DCMP_NOTEQUAL     ? d != b
                                    : func == D3DCMP_GREATEREQUAL ? d >= b
                                                                  : true;
                    ASSERT_EQ(depth[i], d) << "func " << func << " pixel " << i << " z " << z[i];
                    ASSERT_EQ(pass[i] != 0, ok) << "func " << func << " pixel " << i;
                    expectedPassed += ok;
                }
                EXPECT_EQ(passed, expectedPassed) << "func " << func << " n " << n;
            }
}

}  // namespace
