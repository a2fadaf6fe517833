/*
 * Checks the filling of discs in 8-bit images, both the table of half-widths per row and the
 * pixels written. Image supplies a zeroed buffer together with the descriptor the fill function
 * takes, and Run reads a row back as its first and last filled column. The tests compare those
 * runs with rows worked out by hand, including negative, zero and clipped radii.
 */
#include "Common/EffectControl/Geometric/DiscFill.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Image {
    // The descriptor points into bytes, so bytes must stay declared before image, as members are
    // initialised in that order.
    Image(LONG w, LONG h) : bytes(static_cast<std::size_t>(w * h), 0), image{bytes.data(), w, h, w} {}
    // The filled run of a row: {first, last}, or {-1, -1}.
    std::pair<LONG, LONG> Run(LONG y) const {
        LONG first = -1, last = -1;
        for (LONG x = 0; x < image.width; ++x)
            if (bytes[y * image.pitch + x]) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
    std::vector<BYTE> bytes;
    SImage8 image;
};

TEST(DiscFill, RadiusThreeCoversSixRows) {
    LONG h[4];
    FillCircleSpans(3, h);
    // Entry k serves rows cy - k and cy + k - 1, which makes six rows for radius 3 and leaves
    // entry 0 undrawn.
    EXPECT_EQ((std::vector<LONG>{h[0], h[1], h[2], h[3]}), (std::vector<LONG>{3, 3, 2, 1}));
    Image img(20, 20);
    EXPECT_TRUE(FillDiscInImage(&img.image, 10, 10, 3, 255, nullptr));
    // rows cy - 3 .. cy + 2 with half-widths 1, 2, 3, 3, 2, 1
    const LONG widths[6] = {1, 2, 3, 3, 2, 1};
    for (LONG y = 0; y < 20; ++y) {
        if (y >= 7 && y <= 12) {
            const LONG w = widths[y - 7];
            EXPECT_EQ(img.Run(y), std::make_pair(10 - w, 10 + w)) << y;
        } else {
            EXPECT_EQ(img.Run(y).first, -1) << y;
        }
    }
    Image neg(20, 20);
    LONG spans[4];
    EXPECT_TRUE(FillDiscInImage(&neg.image, 10, 10, -3, 7, spans));  // a negative radius is its size
    for (LONG y = 0; y < 20; ++y) EXPECT_EQ(neg.Run(y), img.Run(y));
}

TEST(DiscFill, ClipsAtTheEdgesAndSkipsNothingToDo) {
    Image img(8, 8);
    EXPECT_TRUE(FillDiscInImage(&img.image, 0, 0, 4, 1, nullptr));
    EXPECT_EQ(img.Run(0), (std::pair<LONG, LONG>(0, 4)));  // row cy + 0 from k = 1, half-width 4
    EXPECT_EQ(img.Run(3), (std::pair<LONG, LONG>(0, 1)));  // h = 4, 4, 3, 3, 1
    EXPECT_EQ(img.Run(4).first, -1);
    Image none(8, 8);
    EXPECT_TRUE(FillDiscInImage(&none.image, 4, 4, 0, 1, nullptr));
    EXPECT_EQ(none.bytes, std::vector<BYTE>(64, 0));
    EXPECT_FALSE(FillDiscInImage(nullptr, 4, 4, 3, 1, nullptr));
}

}  // namespace
