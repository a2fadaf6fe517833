/*
 * Checks that a dirty area turns added rectangles into a sorted list of separate rectangles, or
 * gives the list up and reports itself as wholly dirty. The fixture starts each of its tests on an
 * empty 100 by 100 area, set up in the order Create, SetSize, Reset. Fixed cases pin exact lists,
 * bounds and the overflow flag, and another test has two areas share one work list. The random
 * test then repaints every result into a pixel map and compares it with an independently painted
 * one.
 */
#include "Common/Utilitys/DirtyArea.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Lib/app/TraceLog.h"

namespace {

// GetRects copies no more than the array holds, so a list of over 64 rectangles would come back
// cut short here.
std::vector<RECT> Rects(CDirtyArea& area) {
    RECT out[64];
    const std::size_t n = area.GetRects(out);
    return {out, out + n};
}

// RECT has neither operator== nor a gtest printer, so rectangles are compared as text, which also
// makes a failure readable.
std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}
std::string Text(const std::vector<RECT>& rects) {
    std::string s;
    for (const RECT& r : rects) s += Text(r);
    return s;
}

class DirtyAreaTest : public ::testing::Test {
protected:
    // SetSize marks the whole area dirty, so without the Reset each test would start in the whole
    // state, where added rectangles are not listed.
    void SetUp() override {
        ASSERT_TRUE(area_.Create(10, 10));
        ASSERT_TRUE(area_.SetSize({100, 100}));
        area_.Reset();
    }
    CDirtyArea area_;
};

struct AddCase {
    const char* what;
    std::vector<RECT> added;
    // Expected list in the order GetRects returns it; empty both when nothing is dirty and when
    // the whole area is.
    std::vector<RECT> want;
    // The bounds start from an empty rectangle at the origin and only grow, so left and top stay
    // 0: adding (10,10,20,20) and (15,15,30,30) gives (0,0,30,30), not (10,10,30,30).
    RECT bounds;
    bool whole;
};

TEST_F(DirtyAreaTest, AddingRectangles) {
    // In the first case the bands follow the tops and bottoms: rows 10 to 15 hold only the first
    // rectangle, rows 15 to 20 hold both and span 10 to 30, and rows 20 to 30 hold only the
    // second.
    const AddCase cases[] = {
        {"overlap splits into three bands",
         {{10, 10, 20, 20}, {15, 15, 30, 30}},
         {{10, 10, 20, 15}, {10, 15, 30, 20}, {15, 20, 30, 30}},
         {0, 0, 30, 30},
         false},
        {"stacked with equal edges join", {{0, 0, 50, 10}, {0, 10, 50, 20}}, {{0, 0, 50, 20}}, {0, 0, 50, 20}, false},
        {"a shared vertical edge joins", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}, {0, 0, 20, 10}, false},
        {"a shared horizontal edge with other widths stays apart",
         {{0, 0, 10, 10}, {5, 10, 20, 20}},
         {{0, 0, 10, 10}, {5, 10, 20, 20}},
         {0, 0, 20, 20},
         false},
        {"inside an earlier one changes nothing", {{10, 10, 50, 50}, {20, 20, 30, 30}}, {{10, 10, 50, 50}},
         {0, 0, 50, 50}, false},
        {"covering an earlier one replaces it", {{20, 20, 30, 30}, {10, 10, 50, 50}}, {{10, 10, 50, 50}},
         {0, 0, 50, 50}, false},
        {"kept in order of their tops", {{50, 50, 60, 60}, {0, 5, 5, 10}}, {{0, 5, 5, 10}, {50, 50, 60, 60}},
         {0, 0, 60, 60}, false},
        {"clipped to the area", {{-10, 90, 20, 150}}, {{0, 90, 20, 100}}, {0, 0, 20, 100}, false},
        {"empty after clipping changes nothing", {{-5, -5, 0, 10}}, {}, {0, 0, 0, 0}, false},
        {"empty rectangle changes nothing", {{30, 30, 30, 40}}, {}, {0, 0, 0, 0}, false},
        {"larger than the area is the whole area", {{-1, -1, 101, 101}}, {}, {0, 0, 100, 100}, true},
        {"two halves make the whole area", {{0, 0, 100, 50}, {0, 50, 100, 100}}, {}, {0, 0, 100, 100}, true},
    };
    for (const AddCase& k : cases) {
        SCOPED_TRACE(k.what);
        area_.Reset();
        // An addition that is clipped away or empty still counts as success; only the unchanged
        // list and bounds show that it had no effect.
        for (const RECT& r : k.added) EXPECT_TRUE(area_.AddRect(&r));
        EXPECT_EQ(Text(Rects(area_)), Text(k.want));
        EXPECT_EQ(Text(area_.GetBounds()), Text(k.bounds));
        EXPECT_EQ(area_.IsWholeArea(), k.whole);
        // Reaching the whole area by covering it is not an overflow; that flag is kept for a list
        // that ran out of room.
        EXPECT_FALSE(area_.IsOverflow());
    }
}

TEST_F(DirtyAreaTest, WholeAreaUntilReset) {
    // A null rectangle stands for the whole area.
    EXPECT_TRUE(area_.AddRect(nullptr));
    EXPECT_TRUE(area_.IsWholeArea());
    const RECT r{1, 1, 2, 2};
    EXPECT_TRUE(area_.AddRect(&r));
    // Once whole, further additions succeed but are not recorded, so the list stays empty while
    // the bounds cover the full size.
    EXPECT_EQ(Rects(area_).size(), 0u);
    EXPECT_EQ(Text(area_.GetBounds()), Text(RECT{0, 0, 100, 100}));
    area_.Reset();
    EXPECT_FALSE(area_.IsWholeArea());
    EXPECT_EQ(Text(area_.GetBounds()), Text(RECT{0, 0, 0, 0}));

    ASSERT_TRUE(area_.SetSize({40, 30}));
    // Changing the size makes everything dirty again, even though the area had just been reset.
    EXPECT_TRUE(area_.IsWholeArea());
    EXPECT_EQ(Text(area_.GetBounds()), Text(RECT{0, 0, 40, 30}));
    EXPECT_FALSE(area_.SetSize({-1, 30}));
    EXPECT_FALSE(area_.SetSize({40, -1}));
}

TEST_F(DirtyAreaTest, TenthSeparateRectangleOverflows) {
    for (int i = 0; i < 9; ++i) {
        // Each square is 5 wide on a step of 10, so neighbours neither overlap nor touch and each
        // takes its own entry.
        const RECT r{i * 10, i * 10, i * 10 + 5, i * 10 + 5};
        ASSERT_TRUE(area_.AddRect(&r));
        ASSERT_FALSE(area_.IsWholeArea()) << i;
    }
    EXPECT_EQ(Rects(area_).size(), 9u);
    // Far from the nine squares, so it cannot merge. With a capacity of 10 the ninth rectangle
    // still fits and the tenth switches to the whole area.
    const RECT last{95, 0, 99, 3};
    ASSERT_TRUE(area_.AddRect(&last));
    EXPECT_TRUE(area_.IsWholeArea());
    EXPECT_TRUE(area_.IsOverflow());
    EXPECT_EQ(Rects(area_).size(), 0u);
    area_.Reset();
    EXPECT_FALSE(area_.IsOverflow());
}

TEST_F(DirtyAreaTest, CopyIsBoundedByTheCallersArray) {
    for (int i = 0; i < 5; ++i) {
        const RECT r{i * 10, i * 10, i * 10 + 5, i * 10 + 5};
        ASSERT_TRUE(area_.AddRect(&r));
    }
    RECT out[3] = {};
    // Five rectangles are kept but the span has room for two: the first two in order are copied,
    // the count returned is the number copied, and out[2] keeps its zeros.
    EXPECT_EQ(area_.GetRects(std::span<RECT>(out, 2)), 2u);
    EXPECT_EQ(Text(out[0]), Text(RECT{0, 0, 5, 5}));
    EXPECT_EQ(Text(out[1]), Text(RECT{10, 10, 15, 15}));
    EXPECT_EQ(Text(out[2]), Text(RECT{0, 0, 0, 0}));
    EXPECT_EQ(area_.GetRects({}), 0u);
}

TEST(DirtyAreaShared, AreasShareTheWorkListAndLetGo) {
    // Areas created, used and destroyed in any order keep working.
    auto a = std::make_unique<CDirtyArea>();
    auto b = std::make_unique<CDirtyArea>();
    ASSERT_TRUE(a->Create(10, 4));
    ASSERT_TRUE(b->Create(10, 16));
    ASSERT_TRUE(a->Create(10, 4));  // recreating the list keeps its one reference
    for (auto* area : {a.get(), b.get()}) {
        ASSERT_TRUE(area->SetSize({50, 50}));
        area->Reset();
    }
    const RECT r1{0, 0, 10, 10}, r2{5, 5, 15, 15};
    EXPECT_TRUE(a->AddRect(&r1));
    EXPECT_TRUE(b->AddRect(&r2));
    // Destroying one area must leave the shared work list usable, because the next addition to the
    // other one needs it for a real split.
    a.reset();
    EXPECT_TRUE(b->AddRect(&r1));
    // The two squares overlap between 5 and 10, giving the bands (0,0,10,5), (0,5,15,10) and
    // (5,10,15,15).
    EXPECT_EQ(Rects(*b).size(), 3u);
    // Unlocking twice and then destroying must not upset the sharing; the new area below shows
    // that the list can be set up again afterwards.
    b->Unlock();
    b->Unlock();
    b.reset();
    CDirtyArea c;
    ASSERT_TRUE(c.Create(10, 10));
    ASSERT_TRUE(c.SetSize({50, 50}));
    c.Reset();
    EXPECT_TRUE(c.AddRect(&r2));
    EXPECT_EQ(Rects(c).size(), 1u);
}

// Random rectangles: the kept rectangles never overlap, never touch vertically with equal sides,
// lie inside the area, cover exactly the union of what was added, and the area falls back to
// whole when the list runs out of nodes.
TEST(DirtyAreaProperties, RandomAdditionsKeepTheInvariants) {
    constexpr int W = 48, H = 36;
    std::mt19937 rng(1234);
    // Coordinates run past all four sides of the 48 by 36 area and sizes include 0, so clipped,
    // fully outside and empty rectangles all occur.
    std::uniform_int_distribution<int> coord(-6, 54), size(0, 20);
    for (std::size_t capacity : {10u, 64u}) {
        CDirtyArea area;
        ASSERT_TRUE(area.Create(capacity, 10));
        ASSERT_TRUE(area.SetSize({W, H}));
        int wholeCount = 0;
        for (int round = 0; round < 3000; ++round) {
            area.Reset();
            // Reference picture with one cell per pixel, painted without any of the splitting or
            // merging under test.
            std::vector<char> want(W * H, 0);
            RECT bbox{0, 0, 0, 0};
            const int adds = 1 + static_cast<int>(rng() % 12);
            for (int i = 0; i < adds; ++i) {
                const int x = coord(rng), y = coord(rng);
                const RECT r{x, y, x + size(rng), y + size(rng)};
                ASSERT_TRUE(area.AddRect(&r));
                const RECT c{std::max(0, x), std::max(0, y), std::min<LONG>(r.right, W), std::min<LONG>(r.bottom, H)};
                // Without this test an outside rectangle would spoil the expected bounds: x = 50
                // with width 4 clips to left 50, right 48, and would push the right bound to 48.
                if (c.left < c.right && c.top < c.bottom) {
                    for (int yy = c.top; yy < c.bottom; ++yy)
                        for (int xx = c.left; xx < c.right; ++xx) want[yy * W + xx] = 1;
                    bbox = {std::min(bbox.left, c.left), std::min(bbox.top, c.top), std::max(bbox.right, c.right),
                            std::max(bbox.bottom, c.bottom)};
                }
                SCOPED_TRACE("capacity " + std::to_string(capacity) + " round " + std::to_string(round) + " add " +
                             std::to_string(i));
                if (area.IsWholeArea()) {
                    ++wholeCount;
                    EXPECT_EQ(Rects(area).size(), 0u);
                    EXPECT_EQ(Text(area.GetBounds()), Text(RECT{0, 0, W, H}));
                    break;  // stays whole until reset
                }
                const std::vector<RECT> rects = Rects(area);
                // A merge may take a node or two beyond the pool before the fallback is tested.
                EXPECT_LE(rects.size(), capacity + 2) << "a full list falls back to the whole area";
                std::vector<char> got(W * H, 0);
                for (std::size_t a = 0; a < rects.size(); ++a) {
                    const RECT& ra = rects[a];
                    ASSERT_TRUE(ra.left >= 0 && ra.top >= 0 && ra.right <= W && ra.bottom <= H && ra.left < ra.right &&
                                ra.top < ra.bottom)
                        << Text(ra);
                    if (a > 0) {
                        EXPECT_LE(rects[a - 1].top, ra.top) << "order of tops";
                    }
                    // Tops may be equal, so each pair is tested in both vertical directions; two
                    // rectangles with the same sides that touch should have been joined into one.
                    for (std::size_t b = a + 1; b < rects.size(); ++b) {
                        const RECT& rb = rects[b];
                        const bool sameSides = ra.left == rb.left && ra.right == rb.right;
                        EXPECT_FALSE(sameSides && (ra.bottom == rb.top || rb.bottom == ra.top))
                            << Text(ra) << " touches " << Text(rb);
                    }
                    for (int yy = ra.top; yy < ra.bottom; ++yy)
                        for (int xx = ra.left; xx < ra.right; ++xx) {
                            // A cell already set means two kept rectangles share a pixel.
                            ASSERT_EQ(got[yy * W + xx], 0) << "overlap at " << xx << "," << yy << " in " << Text(rects);
                            got[yy * W + xx] = 1;
                        }
                }
                // Equality catches both a lost pixel and one marked dirty that was never added.
                ASSERT_EQ(got, want) << Text(rects);
                EXPECT_EQ(Text(area.GetBounds()), Text(bbox));
            }
        }
        // Proves that the small list really reached the fallback; otherwise the checks for the
        // whole state might never have run.
        if (capacity == 10) {
            EXPECT_GT(wholeCount, 0);
        }
    }
}

}  // namespace
