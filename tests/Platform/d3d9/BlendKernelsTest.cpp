// The span kernels against the blend arithmetic written out per channel, on spans that mix opaque,
// transparent and partly transparent groups, for every kernel set the processor runs.
#include "Platform/d3d9/BlendKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

std::uint32_t Div255(std::uint32_t v) { return (v * 2 + 255) / 510; }  // round(v / 255), halves up

std::uint32_t Over(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t a = s >> 24;
    std::uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) out |= Div255(((s >> c) & 255) * a + ((d >> c) & 255) * (255 - a)) << c;
    return out;
}

std::uint32_t Modulate(std::uint32_t x, std::uint32_t y) {
    std::uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) out |= Div255(((x >> c) & 255) * ((y >> c) & 255)) << c;
    return out;
}

// The additive blend (source alpha, one), alpha included: round((s * As + d * 255) / 255), clamped.
std::uint32_t AddBlend(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t a = s >> 24;
    std::uint32_t out = 0;
    for (int c = 0; c < 32; c += 8)
        out |= Div255(std::min(65025u, ((s >> c) & 255) * a + ((d >> c) & 255) * 255)) << c;
    return out;
}

// Runs of 8 opaque, 8 transparent and 8 mixed texels, then random ones; 203 pixels leave a tail.
std::vector<std::uint32_t> Texels(std::mt19937& rng) {
    std::vector<std::uint32_t> t(203);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::uint32_t rgb = rng() & 0xFFFFFF;
        const std::size_t group = (i / 8) % 4;
        const std::uint32_t a = group == 0 ? 255 : group == 1 ? 0 : group == 2 ? (i % 2 ? 255 : 0) : rng() & 255;
        t[i] = (a << 24) | rgb;
    }
    return t;
}

std::vector<const tqd3d::kernels::Set*> Sets() {
    std::vector<const tqd3d::kernels::Set*> sets{&tqd3d::kernels::Baseline()};
    if (const auto* avx2 = tqd3d::kernels::Avx2()) sets.push_back(avx2);
    if (const auto* avx512 = tqd3d::kernels::Avx512()) sets.push_back(avx512);
    return sets;
}

TEST(BlendKernels, EveryKernelMatchesTheArithmeticPerChannel) {
    std::mt19937 rng(5830);
    const std::uint32_t colors[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF804020u, 0x00FFFFFFu, 0x40102030u};
    for (const auto* k : Sets()) {
        SCOPED_TRACE(k->name);
        for (int round = 0; round < 20; ++round) {
            const std::vector<std::uint32_t> src = Texels(rng);
            std::vector<std::uint32_t> dst(src.size());
            for (auto& d : dst) d = rng();
            for (const std::uint32_t orMask : {0u, 0xFF000000u}) {
                std::vector<std::uint32_t> got = dst;
                k->blendSrcAlpha(src.data(), got.data(), static_cast<int>(src.size()), orMask);
                for (std::size_t i = 0; i < src.size(); ++i)
                    ASSERT_EQ(got[i], Over(src[i], dst[i]) | orMask) << "blend " << i;
                // A colour per pixel, in the same groups of opaque, transparent and mixed alpha.
                const std::vector<std::uint32_t> colours = Texels(rng);
                for (const std::uint32_t texelOr : {0u, 0xFF000000u}) {
                    got = dst;
                    k->modulateColoursBlend(src.data(), texelOr, colours.data(), got.data(), static_cast<int>(src.size()),
                                            orMask);
                    for (std::size_t i = 0; i < src.size(); ++i)
                        ASSERT_EQ(got[i], Over(Modulate(src[i] | texelOr, colours[i]), dst[i]) | orMask)
                            << "modulate-blend per pixel " << i;
                }
                for (const std::uint32_t color : colors) {
                    got = dst;
                    k->modulateBlend(src.data(), color, got.data(), static_cast<int>(src.size()), orMask, nullptr);
                    for (std::size_t i = 0; i < src.size(); ++i)
                        ASSERT_EQ(got[i], Over(Modulate(src[i], color), dst[i]) | orMask)
                            << "modulate-blend " << std::hex << color << " at " << std::dec << i;
                    for (const std::uint32_t texelOr : {0u, 0xFF000000u}) {
                        const int n = static_cast<int>(src.size());
                        got = dst;
                        k->modulateBlendRect(src.data(), n, color, got.data(), n, n, 1, orMask, false, texelOr);
                        for (std::size_t i = 0; i < src.size(); ++i)
                            ASSERT_EQ(got[i], Over(Modulate(src[i] | texelOr, color), dst[i]) | orMask)
                                << "modulate-blend rectangle " << std::hex << color << " at " << std::dec << i;
                        got = dst;
                        k->modulateAddRect(src.data(), n, color, got.data(), n, n, 1, orMask, false, texelOr);
                        for (std::size_t i = 0; i < src.size(); ++i)
                            ASSERT_EQ(got[i], AddBlend(Modulate(src[i] | texelOr, color), dst[i]) | orMask)
                                << "modulate-add " << std::hex << color << " at " << std::dec << i;
                    }
                }
                got = dst;
                k->addSaturate(src.data(), got.data(), static_cast<int>(src.size()), orMask);
                for (std::size_t i = 0; i < src.size(); ++i) {
                    std::uint32_t sum = 0;
                    for (int c = 0; c < 32; c += 8)
                        sum |= std::min(255u, ((src[i] >> c) & 255) + ((dst[i] >> c) & 255)) << c;
                    ASSERT_EQ(got[i], sum | orMask) << "add " << i;
                }
            }
            std::vector<std::uint32_t> out(src.size());
            k->modulate(src.data(), dst.data(), out.data(), static_cast<int>(src.size()));
            for (std::size_t i = 0; i < src.size(); ++i) ASSERT_EQ(out[i], Modulate(src[i], dst[i])) << "modulate " << i;
        }
    }
}

// Spans of every length up to two AVX-512 groups and a half: the tails of each set, and nothing
// written past a span's end.
TEST(BlendKernels, SpansOfEveryLengthEndWhereTheyEnd) {
    std::mt19937 rng(16);
    const std::vector<std::uint32_t> src = Texels(rng);
    std::vector<std::uint32_t> dst(src.size());
    for (auto& d : dst) d = rng();
    for (const auto* k : Sets()) {
        SCOPED_TRACE(k->name);
        for (int n = 1; n <= 40; ++n) {
            for (const std::uint32_t color : {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF804020u}) {
                std::vector<std::uint32_t> got = dst;
                k->modulateBlend(src.data() + 3, color, got.data() + 3, n, 0xFF000000u, src.data() + 50);
                for (int i = 0; i < static_cast<int>(got.size()); ++i) {
                    const bool in = i >= 3 && i < 3 + n;
                    ASSERT_EQ(got[i], in ? Over(Modulate(src[i], color), dst[i]) | 0xFF000000u : dst[i])
                        << "modulate-blend of " << n << " at " << i;
                }
            }
            // Three rows of n with pitches 61 and 67 as a rectangle: each row as the span would do it.
            for (const std::uint32_t color : {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF804020u, 0x00FFFFFFu}) {
                std::vector<std::uint32_t> rect = dst, rows = dst;
                k->modulateBlendRect(src.data() + 2, 61, color, rect.data() + 1, 67, n, 3, 0xFF000000u, false, 0);
                for (int r = 0; r < 3; ++r)
                    k->modulateBlend(src.data() + 2 + 61 * r, color, rows.data() + 1 + 67 * r, n, 0xFF000000u, nullptr);
                ASSERT_TRUE(rect == rows) << "modulate-blend rectangle " << std::hex << color << " of " << std::dec << n;
                rect = dst;
                k->modulateAddRect(src.data() + 2, 61, color, rect.data() + 1, 67, n, 3, 0, false, 0);
                for (int i = 0; i < static_cast<int>(rect.size()); ++i) {
                    const int r = (i - 1) / 67, col = (i - 1) % 67;
                    const bool in = i >= 1 && r < 3 && col < n;
                    ASSERT_EQ(rect[i], in ? AddBlend(Modulate(src[2 + 61 * r + col], color), dst[i]) : dst[i])
                        << "modulate-add rectangle " << std::hex << color << " of " << std::dec << n << " at " << i;
                }
            }
            std::vector<std::uint32_t> got = dst;
            const std::vector<std::uint32_t> colours(src.rbegin(), src.rend());
            k->modulateColoursBlend(src.data() + 3, 0, colours.data() + 3, got.data() + 3, n, 0xFF000000u);
            for (int i = 0; i < static_cast<int>(got.size()); ++i) {
                const bool in = i >= 3 && i < 3 + n;
                ASSERT_EQ(got[i], in ? Over(Modulate(src[i], colours[i]), dst[i]) | 0xFF000000u : dst[i])
                    << "modulate-blend per pixel of " << n << " at " << i;
            }
            got = dst;
            k->blendSrcAlpha(src.data() + 5, got.data() + 5, n, 0);
            for (int i = 0; i < static_cast<int>(got.size()); ++i)
                ASSERT_EQ(got[i], i >= 5 && i < 5 + n ? Over(src[i], dst[i]) : dst[i]) << "blend of " << n << " at " << i;
            got = dst;
            k->modulate(src.data() + 1, dst.data() + 1, got.data() + 1, n);
            for (int i = 0; i < static_cast<int>(got.size()); ++i)
                ASSERT_EQ(got[i], i >= 1 && i < 1 + n ? Modulate(src[i], dst[i]) : dst[i]) << "modulate of " << n << " at " << i;
        }
    }
}

// Runs of one texel (1 to 40 pixels long, and one pixel each) blend as the row they make would, for
// texels of every kind of alpha and colours of each kind; nothing written past the last run.
TEST(BlendKernels, RunsOfOneTexelBlendAsTheRowTheyMake) {
    std::mt19937 rng(38);
    const std::vector<std::uint32_t> texels = Texels(rng);
    std::vector<std::uint32_t> dst(300);
    for (auto& d : dst) d = rng();
    std::vector<std::vector<std::int32_t>> layouts;
    for (std::int32_t n = 1; n <= 40; ++n) layouts.push_back({n, 41 - n, n % 7 + 1, 3});
    layouts.push_back(std::vector<std::int32_t>(30, 1));
    layouts.push_back({203});
    for (const auto* k : Sets()) {
        SCOPED_TRACE(k->name);
        for (const std::uint32_t color : {0xFFFFFFFFu, 0x80FFFFFFu, 0xFF804020u, 0x00FFFFFFu, 0x40102030u}) {
            for (const std::uint32_t orMask : {0u, 0xFF000000u}) {
                for (std::size_t l = 0; l < layouts.size(); ++l) {
                    const std::vector<std::int32_t>& counts = layouts[l];
                    // Opaque, transparent, nearly either and half transparent texels, and any.
                    const std::uint32_t alphas[] = {255, 0, 1, 254, 128, static_cast<std::uint32_t>(rng() & 255)};
                    std::vector<std::uint32_t> runTexels(counts.size());
                    for (std::size_t r = 0; r < counts.size(); ++r)
                        runTexels[r] = (alphas[(r + l) % 6] << 24) | (texels[(r * 29 + l * 7) % texels.size()] & 0xFFFFFF);
                    std::vector<std::uint32_t> got = dst;
                    k->modulateBlendRuns(runTexels.data(), counts.data(), static_cast<int>(counts.size()), color,
                                         got.data() + 5, orMask);
                    std::vector<std::uint32_t> want = dst;
                    std::size_t at = 5;
                    for (std::size_t r = 0; r < counts.size(); ++r)
                        for (std::int32_t i = 0; i < counts[r]; ++i, ++at)
                            want[at] = Over(Modulate(runTexels[r], color), dst[at]) | orMask;
                    for (std::size_t i = 0; i < dst.size(); ++i)
                        ASSERT_EQ(got[i], want[i]) << "layout " << l << ", colour " << std::hex << color << ", mask "
                                                   << orMask << " at " << std::dec << i;
                }
            }
        }
    }
}

// A colour channel from its interpolated value, as the rasterizer makes it.
std::uint32_t ToByte(float f) {
    if (!(f > 0.0f)) return 0;
    if (f >= 255.0f) return 255;
    return static_cast<std::uint32_t>(f + 0.5f);
}

// The soft edge's blend, its colour's alpha from a plane along the row: planes rising and falling
// through 0..255 and past both ends, steep and flat, a NaN and infinite ones, white and tinted
// channels, forced and own texel alphas, spans of every length up to three AVX-512 groups at several
// offsets, nothing written outside the span.
TEST(BlendKernels, PlaneAlphasBlendAsTheirRowOfColours) {
    std::mt19937 rng(39);
    std::vector<std::uint32_t> src = Texels(rng);
    std::vector<std::uint32_t> dst(src.size());
    for (auto& d : dst) d = rng();
    const double inf = std::numeric_limits<double>::infinity();
    const tqd3d::kernels::AlphaPlane planes[] = {
        {-40.0, 3.984375, 0.0, -2.5},          {300.0, -4.1, -7.25, 10.0}, {127.5, 0.0, 0.0, 0.0},
        {0.49999, 1e-7, 0.0, 0.0},             {254.5, 0.015625, -0.0078125, 3.0}, {-1e3, 97.3, 12.0, -1.0},
        {std::nan(""), 1.0, 0.0, 0.0},          {inf, 0.0, 0.0, 0.0},       {0.0, -inf, 0.0, 5.0},
        {12.3456789, 2.8284271247, 0.33, 41.75},
    };
    for (const auto* k : Sets()) {
        SCOPED_TRACE(k->name);
        for (const auto& plane : planes)
            for (const std::uint32_t rgb : {0x00FFFFFFu, 0x00804020u, 0x00FF00FFu})
                for (const std::uint32_t texelOr : {0u, 0xFF000000u})
                    for (const std::uint32_t orMask : {0u, 0xFF000000u})
                        for (const int at : {0, 3})
                            for (int n = 1; n <= 48 && at + n <= static_cast<int>(src.size()); ++n) {
                                std::vector<std::uint32_t> got = dst;
                                k->modulatePlaneBlend(src.data() + at, texelOr, rgb, plane, got.data() + at, n, orMask);
                                for (int i = 0; i < static_cast<int>(got.size()); ++i) {
                                    std::uint32_t want = dst[i];
                                    if (i >= at && i < at + n) {
                                        const double v = plane.a0 + plane.dx * (plane.px0 + (i - at)) + plane.dyPy;
                                        const std::uint32_t colour = rgb | ToByte(static_cast<float>(v)) << 24;
                                        want = Over(Modulate(src[i] | texelOr, colour), dst[i]) | orMask;
                                    }
                                    ASSERT_EQ(got[i], want) << "plane " << (&plane - planes) << " rgb " << std::hex << rgb
                                                            << " or " << texelOr << std::dec << " n " << n << " at " << i;
                                }
                            }
    }
}

// (a (256 - w) + b w + 128) >> 8 per channel: one round of the rasterizer's bilinear filter.
std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    std::uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) out |= ((((a >> c) & 255) * (256 - w) + ((b >> c) & 255) * w + 128) >> 8) << c;
    return out;
}

// Both halves of a bilinear sample on spans of every length, weights 0 and 256 included, with and
// without a forced alpha; nothing written past a span's end.
TEST(BlendKernels, LerpsMatchTheBilinearArithmetic) {
    std::mt19937 rng(39);
    const std::vector<std::uint32_t> line = Texels(rng);
    const int width = static_cast<int>(line.size());
    std::vector<std::int32_t> x0(48), x1(48), wx(48);
    for (std::size_t i = 0; i < x0.size(); ++i) {
        x0[i] = static_cast<std::int32_t>(rng() % width);
        x1[i] = i % 3 == 0 ? static_cast<std::int32_t>(rng() % width) : std::min(x0[i] + 1, width - 1);
        wx[i] = i % 7 == 0 ? 0 : i % 7 == 1 ? 256 : static_cast<std::int32_t>(rng() % 257);
    }
    std::vector<std::uint32_t> other(48);
    for (auto& t : other) t = rng();
    for (const auto* k : Sets()) {
        SCOPED_TRACE(k->name);
        for (int n = 1; n <= 40; ++n) {
            for (const std::uint32_t texelOr : {0u, 0xFF000000u}) {
                std::vector<std::uint32_t> got(other);
                k->lerpColumns(line.data(), x0.data() + 2, x1.data() + 2, wx.data() + 2, texelOr, got.data() + 1, n);
                for (int i = 0; i < static_cast<int>(got.size()); ++i) {
                    const int j = i - 1 + 2;
                    const std::uint32_t want =
                        i >= 1 && i < 1 + n ? Lerp(line[x0[j]] | texelOr, line[x1[j]] | texelOr, static_cast<std::uint32_t>(wx[j]))
                                            : other[i];
                    ASSERT_EQ(got[i], want) << "columns of " << n << " at " << i;
                }
            }
            for (const std::uint32_t wy : {0u, 1u, 128u, 255u, 256u, static_cast<std::uint32_t>(rng() % 257)}) {
                std::vector<std::uint32_t> got(other);
                k->lerpRows(line.data() + 3, line.data() + 90, wy, got.data() + 2, n);
                for (int i = 0; i < static_cast<int>(got.size()); ++i) {
                    const bool in = i >= 2 && i < 2 + n;
                    ASSERT_EQ(got[i], in ? Lerp(line[i + 1], line[i + 88], wy) : other[i])
                        << "rows of " << n << " by " << wy << " at " << i;
                }
            }
        }
    }
}

// Layers of opaque texels at constant alphas, as one blend after the other gives them into an
// X8R8G8B8 target: every span length up to 40 and past a group, 1 to kMaxLayers layers, alphas 0,
// 1, 254 and 255 among them, nothing written outside the span.
TEST(BlendKernels, StackedLayersMatchOneBlendAfterTheOther) {
    std::mt19937 rng(39);
    constexpr int kLayers = tqd3d::kernels::kMaxLayers;
    std::vector<std::vector<std::uint32_t>> texels(kLayers);
    for (auto& t : texels) {
        t.resize(45);
        for (auto& x : t) x = rng();
    }
    std::vector<std::uint32_t> other(50);
    for (auto& t : other) t = rng();
    const std::uint32_t edges[] = {0, 1, 254, 255};
    for (const auto* k : Sets()) {
        SCOPED_TRACE(k->name);
        for (const int count : {1, 2, 3, 7, kLayers}) {
            std::uint32_t alpha[kLayers];
            const std::uint32_t* src[kLayers];
            for (int j = 0; j < count; ++j) {
                alpha[j] = j < 4 && count > 4 ? edges[j] : rng() & 255;
                src[j] = texels[static_cast<std::size_t>(j)].data() + j % 3;
            }
            for (const int n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 40}) {
                std::vector<std::uint32_t> got(other);
                k->blendLayers(src, alpha, count, got.data() + 3, n, 0xFF000000u);
                for (int i = 0; i < static_cast<int>(got.size()); ++i) {
                    std::uint32_t want = other[i];
                    if (i >= 3 && i < 3 + n)
                        for (int j = 0; j < count; ++j)
                            want = Over((src[j][i - 3] & 0xFFFFFFu) | alpha[j] << 24, want) | 0xFF000000u;
                    ASSERT_EQ(got[i], want) << count << " layers over " << n << " at " << i;
                }
            }
        }
    }
}

// Layers that each cover a part of a span (shifted copies of one row: each starts and stops within
// a few groups of the span's ends, or covers it whole), as one blend after the other over the
// columns each covers gives them: every span length up to 70 and past a few groups, 2 to
// kMaxLayers layers, alphas 0, 1, 254 and 255 among them, nothing written outside the span.
TEST(BlendKernels, LayersOverPartsOfASpanMatchOneBlendAfterTheOther) {
    std::mt19937 rng(3939);
    constexpr int kLayers = tqd3d::kernels::kMaxLayers;
    std::vector<std::uint32_t> texels(200);
    for (auto& x : texels) x = rng();
    std::vector<std::uint32_t> other(90);
    for (auto& t : other) t = rng();
    const std::uint32_t edges[] = {0, 1, 254, 255};
    for (const auto* k : Sets()) {
        SCOPED_TRACE(k->name);
        for (const int count : {2, 3, 7, kLayers})
            for (const int n : {1, 2, 5, 8, 9, 16, 17, 23, 31, 33, 40, 47, 64, 70}) {
                std::uint32_t alpha[kLayers];
                const std::uint32_t* src[kLayers];
                std::int32_t from[kLayers], to[kLayers];
                for (int j = 0; j < count; ++j) {
                    alpha[j] = j < 4 && count > 4 ? edges[j] : rng() & 255;
                    // Layer 0 covers the span; the others start up to 20 columns in and stop as far
                    // from its end.
                    from[j] = j == 0 ? 0 : static_cast<std::int32_t>(rng() % std::min(21, n));
                    to[j] = j == 0 ? n : std::max(from[j] + 1, n - static_cast<std::int32_t>(rng() % 21));
                    src[j] = texels.data() + 5 + rng() % 100;
                }
                std::vector<std::uint32_t> got(other);
                k->blendLayerSpans(src, from, to, alpha, count, got.data() + 7, n, 0xFF000000u);
                for (int i = 0; i < static_cast<int>(got.size()); ++i) {
                    std::uint32_t want = other[i];
                    const int c = i - 7;
                    if (c >= 0 && c < n) {
                        for (int j = 0; j < count; ++j)
                            if (c >= from[j] && c < to[j])
                                want = Over((src[j][c - from[j]] & 0xFFFFFFu) | alpha[j] << 24, want);
                        want |= 0xFF000000u;
                    }
                    ASSERT_EQ(got[i], want) << count << " layers over " << n << " at " << c;
                }
            }
    }
}

// The columns of a picture drawn `scale` times its size (negative: mirrored) from texture column
// `from` on, as the rasteriser's linear taps give them: clamped at the texture's edges, weights 0
// to 256.
struct Columns {
    std::vector<std::int32_t> x0, x1, w;
};

Columns Scaled(int width, double scale, double from, int n) {
    Columns c;
    for (int i = 0; i < n; ++i) {
        const double f = from + (i + 0.5) / scale - 0.5, fl = std::floor(f);
        const int x = static_cast<int>(fl);
        c.x0.push_back(std::clamp(x, 0, width - 1));
        c.x1.push_back(std::clamp(x + 1, 0, width - 1));
        c.w.push_back(static_cast<std::int32_t>((f - fl) * 256.0 + 0.5));
    }
    return c;
}

// Planned and unplanned column lerps over pictures drawn larger and smaller (down to where two
// pixels' texels no longer lie within four, and past it), mirrored, at both edges of the line, at
// random columns and at close columns in random steps with weights 0 and 256, each span starting at
// a group of the plan; nothing read outside the line (it ends where the texture row does) and
// nothing written past a span; whether every pixel written is opaque.
TEST(BlendKernels, ColumnLerpsOfScaledPicturesMatchTheArithmetic) {
    std::mt19937 rng(5830);
    const std::vector<std::uint32_t> line = Texels(rng);
    const int width = static_cast<int>(line.size()), n = 100;
    std::vector<Columns> cases = {Scaled(width, 1.0, 0, n),     Scaled(width, 1.069, 3.5, n), Scaled(width, 2.56, 0, n),
                                  Scaled(width, 50, 100, n),    Scaled(width, 0.5, 2, n),     Scaled(width, 0.3, 0, n),
                                  Scaled(width, 8.0 / 7, 7, n), Scaled(width, -1.5, 150, n),  Scaled(width, 1.3, 140, n),
                                  Scaled(width, 1.0, 110, n),   Scaled(width, 0.6, 36, n),    Scaled(width, -0.7, 180, n),
                                  Scaled(width, 0.45, 1, n)};
    Columns random;
    for (int i = 0; i < n; ++i) {
        random.x0.push_back(static_cast<std::int32_t>(rng() % width));
        random.x1.push_back(static_cast<std::int32_t>(rng() % width));
        random.w.push_back(static_cast<std::int32_t>(rng() % 257));
    }
    cases.push_back(random);
    Columns steps;
    for (int i = 0, x = 0; i < n; ++i, x = std::min(x + static_cast<int>(rng() % 3), width - 2)) {
        steps.x0.push_back(x);
        steps.x1.push_back(x + 1);
        steps.w.push_back(i % 5 == 0 ? 0 : i % 5 == 1 ? 256 : static_cast<std::int32_t>(rng() % 257));
    }
    cases.push_back(steps);
    for (const auto* k : Sets()) {
        SCOPED_TRACE(k->name);
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const Columns& col = cases[c];
            std::vector<std::int32_t> plan(static_cast<std::size_t>((n + k->groupColumns - 1) / k->groupColumns) *
                                           k->planStride);
            k->planColumns(col.x0.data(), col.x1.data(), col.w.data(), n, plan.data());
            for (const std::uint32_t texelOr : {0u, 0xFF000000u}) {
                auto want = [&](int j) {
                    return Lerp(line[col.x0[j]] | texelOr, line[col.x1[j]] | texelOr, static_cast<std::uint32_t>(col.w[j]));
                };
                for (const int group : {0, 1, 3}) {
                    const int first = group * k->groupColumns;
                    for (int m = 1; first + m <= n; m += m < 40 ? 1 : 13) {
                        std::vector<std::uint32_t> got(n + 2, 0x12345678u);
                        const bool opaque = k->lerpPlanned(line.data(),
                                                           plan.data() + static_cast<std::size_t>(group) * k->planStride,
                                                           texelOr, got.data() + 1, m, group == 1 ? line.data() : nullptr);
                        // The span's pixels as the set keeps them.
                        for (int i = 1; i <= m; ++i) got[i] ^= k->keptBias;
                        for (int i = 0; i < n + 2; ++i)
                            ASSERT_EQ(got[i], i >= 1 && i <= m ? want(first + i - 1) : 0x12345678u)
                                << "case " << c << " from group " << group << ", " << m << " columns, at " << i;
                        ASSERT_EQ(opaque, std::all_of(got.begin() + 1, got.begin() + 1 + m,
                                                      [](std::uint32_t p) { return p >> 24 == 255; }))
                            << "case " << c << " from group " << group << ", " << m << " columns";
                    }
                }
                std::vector<std::uint32_t> got(n);
                k->lerpColumns(line.data(), col.x0.data(), col.x1.data(), col.w.data(), texelOr, got.data(), n);
                for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], want(i)) << "case " << c << " unplanned at " << i;
            }
        }
        // Opaque texels up to column 5, others after (transparent, alpha 127, 254): a span that ends
        // inside a group is opaque while it keeps to them, whatever the group's other columns hold.
        for (const std::uint32_t after : {0x00FFFFFFu, 0x7FFFFFFFu, 0xFE000000u}) {
            std::vector<std::uint32_t> edge(40, after);
            std::fill_n(edge.begin(), 5, 0xFF102030u);
            const Columns col = Scaled(static_cast<int>(edge.size()), 1.0, 0, 20);
            std::vector<std::int32_t> plan(static_cast<std::size_t>(20 / k->groupColumns + 1) * k->planStride);
            k->planColumns(col.x0.data(), col.x1.data(), col.w.data(), 20, plan.data());
            for (int m = 1; m <= 20; ++m) {
                std::vector<std::uint32_t> got(20);
                EXPECT_EQ(k->lerpPlanned(edge.data(), plan.data(), 0, got.data(), m, nullptr), m <= 5)
                    << std::hex << after << std::dec << ", " << m << " columns";
            }
        }
    }
}

// Two rows mixed and blended in one pass are the mix blended by modulateBlend: every kind of
// colour (alpha 0 leaves the target), with and without the target's forced alpha, rows of every
// kind of texel and rows of opaque ones (said so), spans of every length, nothing written past them.
// The rows go in as lerpPlanned keeps them.
TEST(BlendKernels, RowsLerpedIntoTheBlendAreTheBlendOfTheirMix) {
    std::mt19937 rng(39);
    const std::vector<std::uint32_t> mixedTop = Texels(rng), mixedBottom = Texels(rng);
    std::vector<std::uint32_t> dst(mixedTop.size());
    for (auto& d : dst) d = rng();
    for (const auto* k : Sets()) {
        SCOPED_TRACE(k->name);
        for (const bool opaque : {false, true}) {
            std::vector<std::uint32_t> top = mixedTop, bottom = mixedBottom;
            if (opaque)
                for (std::size_t i = 0; i < top.size(); ++i) top[i] |= 0xFF000000u, bottom[i] |= 0xFF000000u;
            for (const std::uint32_t color : {0xFFFFFFFFu, 0x07FFFFFFu, 0x01FFFFFFu, 0x80FFFFFFu, 0xFEFFFFFFu, 0xFF804020u,
                                              0x00FFFFFFu, 0x40102030u}) {
                for (const std::uint32_t wy : {0u, 1u, 77u, 128u, 255u, 256u}) {
                    for (const std::uint32_t orMask : {0u, 0xFF000000u}) {
                        auto want = [&](std::uint32_t t, std::uint32_t b, std::uint32_t d) {
                            return color >> 24 == 0 ? d | orMask : Over(Modulate(Lerp(t, b, wy), color), d) | orMask;
                        };
                        std::vector<std::uint32_t> keptTop = top, keptBottom = bottom;
                        for (auto& p : keptTop) p ^= k->keptBias;
                        for (auto& p : keptBottom) p ^= k->keptBias;
                        for (int n = 1; n <= 40; ++n) {
                            std::vector<std::uint32_t> got = dst;
                            k->lerpRowsBlend(keptTop.data() + 3, keptBottom.data() + 5, wy, color, got.data() + 2, n,
                                             orMask, opaque);
                            for (int i = 0; i < static_cast<int>(got.size()); ++i)
                                ASSERT_EQ(got[i], i >= 2 && i < 2 + n ? want(top[i + 1], bottom[i + 3], dst[i]) : dst[i])
                                    << std::hex << color << std::dec << " by " << wy << ", " << n << " pixels, at " << i;
                        }
                        // A long span: every group kind of the texels.
                        std::vector<std::uint32_t> got = dst;
                        const int n = static_cast<int>(top.size());
                        k->lerpRowsBlend(keptTop.data(), keptBottom.data(), wy, color, got.data(), n, orMask, opaque);
                        for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], want(top[i], bottom[i], dst[i])) << "long span at " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
