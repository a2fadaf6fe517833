// The rasteriser's row steps, every version the processor runs, against their one-pixel arithmetic:
// bilinear samples of a row against BilinearTexel pixel by pixel, a row's depth values and tests
// against the clamp, the 1/65535 steps and the comparison, a plane along a row against its value at
// each pixel, a colour channel's row against its value's byte, the fog mix against the scalar mix;
// over values at the edges (negative zero, texel centres, the float grid's end, huge, infinite, NaN)
// and rows that end inside a vector.
#include "Platform/d3d9/RowKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// Holds vectorised row functions to exact agreement with one-pixel code, which is either a library
// function (BilinearTexel, ToByte, FogScalar) or arithmetic written out in the test. Sets gathers
// the function tables to run: the baseline one, and the AVX2 one when its accessor returns a
// pointer, so where that is null the baseline is tested alone. Each test builds awkward inputs
// from a seeded generator, runs rows of several lengths through every table and compares pixel by
// pixel. Except in the plane test, output entries past the row's end are compared too, to catch a
// write that goes too far.
std::vector<const tqd3d::rows::Set*> Sets() {
    std::vector<const tqd3d::rows::Set*> sets{&tqd3d::rows::Baseline()};
    if (const auto* avx2 = tqd3d::rows::Avx2()) sets.push_back(avx2);
    return sets;
}

TEST(SamplingRows, BilinearRowsGiveTheSamplesOfEachPixel) {
    std::mt19937 random(5);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 / 64 is the centre of texel 0 in a texture 64 wide, where one blend weight reaches zero.
    // 8388608 / 64 scales back to 2^23, from where neighbouring floats lie a whole 1 apart and no
    // fraction is left to blend with.
    std::vector<float> coords = {0.0f, -0.0f, 0.5f / 64, 1.0f, -1.0f, 1e7f, -1e7f, 1e9f, 8388608.0f / 64, inf, -inf, nan};
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    while (coords.size() < 260) coords.push_back(spread(random));
    const DWORD modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR, D3DTADDRESS_BORDER};
    // Wrapping by masking with width - 1 works for 64 x 32 but not for 48 x 20, so the second size
    // catches a kernel that counts on powers of two.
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
                    // The rows of texels lie without padding, so the pitch, counted in texels
                    // here, equals the width.
                    s.pitch = size.width;
                    s.width = size.width;
                    s.height = size.height;
                    s.alphaForce = force;
                    s.addressU = mu;
                    s.addressV = mv;
                    // Four different bytes, so that a swapped channel shows in samples that take
                    // the border colour.
                    s.border = 0x12345678;
                    for (const auto* set : Sets())
                    for (int n : {1, 3, 4, 9, 13, 256}) {
                        std::vector<float> u(256), v(256);
                        std::vector<std::uint8_t> keep(256);
                        for (int i = 0; i < 256; ++i) {
                            // 7 shares no factor with the 260 coordinates, so the 256 entries of u
                            // come from different places. 13 divides 260, so v repeats after 20
                            // pixels, and 3 * n picks where its cycle starts.
                            u[i] = coords[(i * 7 + n) % coords.size()];
                            v[i] = coords[(i * 13 + 3 * n) % coords.size()];
                            // Pixels 1, 4, 7 and so on are masked out. A period of three drifts
                            // against vectors of four or eight, so each lane meets both kept and
                            // skipped pixels.
                            keep[i] = (i % 3) != 1;
                        }
                        std::vector<std::uint32_t> all(256, 0), kept(256, 0);
                        // A null mask asks for a sample at each pixel. With a mask, the entries of
                        // skipped pixels are left unspecified, which is why kept is compared just
                        // where keep is set.
                        set->bilinear(s, u.data(), v.data(), n, nullptr, all.data());
                        set->bilinear(s, u.data(), v.data(), n, keep.data(), kept.data());
                        for (int i = 0; i < n; ++i) {
                            const std::uint32_t expected = tqd3d::BilinearTexel(s, u[i], v[i]);
                            // The packed colours must be equal, so a rounding difference of a
                            // single step in one channel fails.
                            ASSERT_EQ(all[i], expected) << set->name << " " << size.width << " modes " << mu << "," << mv << " pixel " << i
                                                        << " at " << u[i] << "," << v[i];
                            if (keep[i]) {
                                ASSERT_EQ(kept[i], expected) << set->name << " kept pixel " << i;
                            }
                        }
                        // The tail must still hold its initial zeros: a row of 13 may not be
                        // finished by storing further samples beyond it.
                        for (int i = n; i < 256; ++i) ASSERT_EQ(all[i], 0u) << set->name << " past the row";
                    }
                }
    }
}

TEST(SamplingRows, DepthRowsGiveEachPixelsValueAndTest) {
    std::mt19937 random(9);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 / 65535 scales back to about 0.5, and the added 0.5 puts it right at the edge between
    // steps 0 and 1.
    std::vector<float> z = {0.0f, -0.0f, 1.0f, 0.5f, -0.25f, 1.5f, inf, -inf, nan, 1.0f / 65535, 0.5f / 65535};
    std::uniform_real_distribution<float> spread(-0.1f, 1.1f);
    while (z.size() < 256) z.push_back(spread(random));
    std::vector<std::uint16_t> row(256);
    // A stored 0 can't be passed by LESS nor a stored 65535 by GREATER. Values above 32767 also
    // show up a comparison that takes the 16 bits as signed.
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = i % 5 == 0 ? 0 : i % 5 == 1 ? 65535 : static_cast<std::uint16_t>(random());
    // Both depth ranges map z = 0.5 to 0.5 (0.25 + 0.5 x 0.5), so this tie holds for either. In a
    // row of 21 it is the last pixel, beyond two whole groups of eight.
    row[20] = 32768, z[20] = 0.5f;  // equal values: 0.5 x 65535 + 0.5 rounds to 32768
    for (const auto* set : Sets())
    for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func)
        for (auto [minZ, maxZ] : {std::pair{0.0f, 1.0f}, std::pair{0.25f, 0.75f}})
            for (int n : {1, 7, 8, 15, 16, 21, 256}) {
                // 7 rather than 0, so that a tail that was cleared is noticed as well as one that
                // got values.
                std::vector<std::uint16_t> depth(256, 7);
                std::vector<std::uint8_t> pass(256, 7);
                const float range = maxZ - minZ;
                const int passed = set->depth(func, minZ, range, z.data(), row.data(), n, depth.data(), pass.data());
                int expectedPassed = 0;
                for (int i = 0; i < n; ++i) {
                    // The clamp comes before the scaling: with the range 0 to 1, z = 1.5 becomes 1
                    // and is stored as 65535, and z = -0.25 becomes 0.
                    const float zf = std::clamp(minZ + z[i] * range, 0.0f, 1.0f);
                    // Adding 0.5 before the cut to an integer rounds to the nearest step: 0.75 x
                    // 65535 + 0.5 = 49151.75 gives 49151.
                    const auto d = static_cast<std::uint16_t>(zf * 65535.0f + 0.5f);
                    const std::uint16_t b = row[i];
                    // The new depth stands on the left and the stored one on the right, so LESS
                    // lets the nearer new pixel through.
                    const bool ok = func == D3DCMP_NEVER          ? false
                                    : func == D3DCMP_LESS         ? d < b
                                    : func == D3DCMP_EQUAL        ? d == b
                                    : func == D3DCMP_LESSEQUAL    ? d <= b
                                    : func == D3DCMP_GREATER      ? d > b
                                    : func == D3DCMP_NOTEQUAL     ? d != b
                                    : func == D3DCMP_GREATEREQUAL ? d >= b
                                                                  : true;
                    ASSERT_EQ(depth[i], d) << set->name << " func " << func << " pixel " << i << " z " << z[i];
                    // Any nonzero flag counts as a pass, so a kernel may store 1 or a full byte
                    // mask.
                    ASSERT_EQ(pass[i] != 0, ok) << "func " << func << " pixel " << i;
                    expectedPassed += ok;
                }
                // The return value is the number of passing pixels among the first n.
                EXPECT_EQ(passed, expectedPassed) << set->name << " func " << func << " n " << n;
                for (int i = n; i < 256; ++i) ASSERT_TRUE(depth[i] == 7 && pass[i] == 7) << set->name << " past the row";
            }
}

// A plane's value (and its reciprocal, and its value times a factor) at each pixel of a row, as
// the one-pixel arithmetic gives it: (a0 + dx (px0 + i)) + dy py in doubles.
TEST(SamplingRows, PlaneRowsGiveEachPixelsValue) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> spread(-2.0, 2.0);
    // The second plane stays near 4e-9, so its reciprocal is about 2.5e8. The zero plane makes the
    // reciprocal infinite, and equal infinities compare as equal.
    const struct {
        double a0, dx, dy, px0, py;
    } planes[] = {{0.5, 1e-3, -2e-3, -0.25, 3.0}, {1e-9, 3e-12, 1e-12, 799.0, 599.0},
                  {0.0, 0.0, 0.0, 0.0, 0.0},  // 1 / 0
                  {spread(random), spread(random), spread(random), spread(random) * 400, spread(random) * 300}};
    for (const auto* set : Sets())
        for (const auto& p : planes)
            for (int n : {1, 2, 3, 5, 9, 255}) {
                // kRowSlack spare elements follow the longest row in inputs and outputs alike, and
                // entries past n are not compared here.
                std::vector<double> q(256 + tqd3d::rows::kRowSlack, -1.0), factor(256 + tqd3d::rows::kRowSlack);
                for (double& f : factor) f = spread(random);
                std::vector<float> plain(256 + tqd3d::rows::kRowSlack), scaled(plain.size());
                // dy * py is the same along a row, so it is passed as one finished term.
                set->inverse(p.a0, p.dx, p.dy * p.py, p.px0, n, q.data());
                set->scaled(p.a0, p.dx, p.dy * p.py, p.px0, n, nullptr, plain.data());
                set->scaled(p.a0, p.dx, p.dy * p.py, p.px0, n, factor.data(), scaled.data());
                for (int i = 0; i < n; ++i) {
                    // Floating-point sums depend on their grouping. Adding dx from pixel to pixel,
                    // or adding the dy term first, could round differently and fail the exact
                    // comparison below.
                    const double at = p.a0 + p.dx * (p.px0 + i) + p.dy * p.py;
                    ASSERT_EQ(q[i], 1.0 / at) << set->name << " pixel " << i;
                    ASSERT_EQ(plain[i], static_cast<float>(at)) << set->name << " pixel " << i;
                    // The product is formed in double and narrowed once; narrowing the plane's
                    // value before multiplying would round twice.
                    ASSERT_EQ(scaled[i], static_cast<float>(at * factor[i])) << set->name << " pixel " << i;
                }
            }
}

TEST(SamplingRows, ChannelRowsOrInEachPixelsByte) {
    // Planes across 0..255 and past both ends, through a byte's rounding edges, flat ones, NaN and
    // infinite values, with and without perspective factors.
    std::mt19937 random(4);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Without factors, the first plane starts at -20 - 4.11 + 1 = -23.11, rises above 0 at pixel
    // 17 and passes 255 at pixel 203. The second climbs from 254.4 through 254.5 in steps of 0.05.
    const struct {
        double a0, dx, dy, px0, py;
    } planes[] = {{-20.0, 1.37, 0.5, -3.0, 2.0}, {254.4, 0.05, 0.0, 0.0, 0.0}, {0.5, 0.25, 0.0, -1.0, 0.0},
                  {128.0, 0.0, 0.0, 0.0, 0.0},   {nan, 1.0, 0.0, 0.0, 0.0},   {inf, 0.0, 0.0, 0.0, 0.0},
                  {-inf, 0.0, 0.0, 0.0, 0.0},    {300.0, -1.9, 0.1, 17.0, 9.0}};
    std::uniform_real_distribution<double> spread(0.2, 1.6);
    for (const auto* set : Sets())
        for (const auto& p : planes)
            for (const bool perspective : {false, true})
                for (int shift : {0, 8, 24})
                    for (int n : {1, 3, 4, 7, 8, 9, 13, 256}) {
                        std::vector<double> q(256 + tqd3d::rows::kRowSlack);
                        for (double& f : q) f = spread(random);
                        const double* factor = perspective ? q.data() : nullptr;
                        std::vector<float> values(256 + tqd3d::rows::kRowSlack);
                        // The reference starts from the same table's scaled row, which the plane
                        // test checks by itself. What is left to test here is the rounding to a
                        // byte, the shift and the OR.
                        set->scaled(p.a0, p.dx, p.dy * p.py, p.px0, n, factor, values.data());
                        std::vector<std::uint32_t> out(257), expected(257);
                        // Bytes 0 and 2 start with random bits and bytes 1 and 3 empty. Shift 0
                        // therefore shows whether old bits are kept, while shifts 8 and 24 show
                        // the new byte alone.
                        for (std::size_t i = 0; i < out.size(); ++i) out[i] = expected[i] = random() & 0x00FF00FFu;
                        set->channel(p.a0, p.dx, p.dy * p.py, p.px0, n, factor, shift, out.data());
                        for (int i = 0; i < n; ++i) expected[i] |= tqd3d::rows::ToByte(values[i]) << shift;
                        // Entry 256 lies beyond even the longest row and guards its end.
                        for (int i = 0; i < 257; ++i)
                            ASSERT_EQ(out[i], expected[i]) << set->name << " plane " << (&p - planes) << " n " << n << " pixel " << i;
                    }
}

TEST(SamplingRows, FogRowsMixEachPixelAsOnePixelDoes) {
    std::mt19937 random(11);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // 1 / 512 and 255.5 / 256 fall halfway between two weights when the factor is counted in
    // 256ths.
    std::vector<float> factors = {0.0f, -0.0f, 1.0f, 0.5f, -3.0f, 2.0f, inf, -inf, nan, 1.0f / 512, 255.5f / 256, 0.998f};
    std::uniform_real_distribution<float> spread(-0.2f, 1.2f);
    while (factors.size() < 256) factors.push_back(spread(random));
    std::vector<std::uint32_t> colours(256);
    for (std::uint32_t& c : colours) c = random();
    colours[0] = 0xFFFFFFFF, colours[1] = 0, colours[2] = 0x80FF00FF;
    for (const auto* set : Sets())
        for (std::uint32_t fog : {0xFF6080A0u, 0x00FFFFFFu, 0x12000000u})
            for (int n : {1, 3, 4, 7, 8, 13, 256}) {
                std::vector<std::uint32_t> out(256, 7), expected(256, 7);
                set->fog(colours.data(), factors.data(), n, fog, out.data());
                tqd3d::rows::FogScalar(colours.data(), factors.data(), n, fog, expected.data());
                // Both buffers start filled with 7, so running over all 256 entries also finds a
                // tail that one of the two has changed.
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(out[i], expected[i]) << set->name << " pixel " << i << " factor " << factors[i] << " n " << n;
            }
    // The scalar mix itself at the ends and the middle.
    std::uint32_t mixed[4];
    const float ends[4] = {1.0f, 0.0f, 0.5f, nan};
    const std::uint32_t in[4] = {0x40102030u, 0x40102030u, 0x40000000u, 0x40102030u};
    // Until here the scalar mix was itself the reference, so an error shared with the row versions
    // would go unseen; these four results are worked out by hand. Alpha stays the pixel's own 0x40
    // although the fog colour's top byte is 0xFF.
    tqd3d::rows::FogScalar(in, ends, 4, 0xFFFFFFFFu, mixed);
    EXPECT_EQ(mixed[0], 0x40102030u);
    EXPECT_EQ(mixed[1], 0x40FFFFFFu);
    EXPECT_EQ(mixed[2], 0x40808080u);  // (0 x 128 + 255 x 128 + 128) >> 8
    EXPECT_EQ(mixed[3], 0x40FFFFFFu);  // all fog
}

}  // namespace
