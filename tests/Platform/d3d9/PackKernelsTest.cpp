// The packing kernels against the byte layout written out per pixel, for every set the processor runs,
// on every length up to a few vector groups (each loop and tail) and at odd addresses.
#include "Platform/d3d9/PackKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::uint8_t>;

std::vector<const tqd3d::kernels::PackSet*> Sets() {
    std::vector<const tqd3d::kernels::PackSet*> sets{&tqd3d::kernels::PackBaseline()};
    if (const auto* ssse3 = tqd3d::kernels::PackSsse3()) sets.push_back(ssse3);
    return sets;
}

TEST(PackKernels, EveryKernelWritesTheBytesOfItsLayoutAndNothingBeyond) {
    using Kernel = void (*)(const std::uint8_t*, std::uint8_t*, int);
    struct Case {
        const char* what;
        Kernel tqd3d::kernels::PackSet::*kernel;
        int srcBytes;
        int order[4];  // source byte of each output byte; -1: alpha 255
    };
    const Case cases[] = {
        {"RGB into B, G, R, A", &tqd3d::kernels::PackSet::rgbToBgra, 3, {2, 1, 0, -1}},
        {"RGB into R, G, B, A", &tqd3d::kernels::PackSet::rgbToRgba, 3, {0, 1, 2, -1}},
        {"RGBA into B, G, R, A", &tqd3d::kernels::PackSet::rgbaToBgra, 4, {2, 1, 0, 3}},
    };
    std::mt19937 rng(5830);
    for (const auto* set : Sets()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(set->name) + ": " + c.what);
            for (int n = 0; n <= 70; ++n) {
                const int offset = n % 3;  // the rows start off any alignment
                // The source ends exactly at its last pixel, so that a load past it shows under ASan.
                std::vector<std::uint8_t> src(offset + std::size_t(n) * c.srcBytes);
                for (auto& b : src) b = static_cast<std::uint8_t>(rng());
                Row dst(offset + std::size_t(n) * 4 + 8, 0xA5);
                (set->*c.kernel)(src.data() + offset, dst.data() + offset, n);
                Row expect(dst.size(), 0xA5);
                for (int i = 0; i < n; ++i)
                    for (int k = 0; k < 4; ++k)
                        expect[offset + 4 * i + k] =
                            c.order[k] < 0 ? 255 : src[offset + std::size_t(i) * c.srcBytes + c.order[k]];
                ASSERT_EQ(dst, expect) << "n=" << n;
            }
        }
    }
}

}  // namespace
