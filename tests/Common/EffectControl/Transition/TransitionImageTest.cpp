// Every script effect 0..38 drawn from the two sample pictures at 25, 50 and 75 % of a 400 ms
// transition, checked against the geometry where it gives the picture (wipe edge, slide and scroll
// offsets, mosaic blocks, cross-fade and dissolve blends, the roll-flip's perspective at 45 degrees);
// all frames go into one contact sheet in the build tree.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/EffectControl/Transition/Transitions.h"
#include "Lib/dx/SurfacePng.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

using transtest::PictureA;
using transtest::PictureB;

constexpr DWORD kDuration = 400;
constexpr DWORD kEdge = 64;

// Which picture a screen pixel shows, and from where: 'A', 'B' or 0 when it is neither exactly.
char Decode(std::uint32_t p, int* x, int* y) {
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    if (b >= 0x30 && b < 0x40) {
        *x = ((b - 0x30) >> 2) * 256 + r;
        *y = ((b - 0x30) & 3) * 256 + g;
        return 'A';
    }
    if (b >= 0xC0 && b < 0xD0) {
        *x = ((b - 0xC0) >> 2) * 256 + g;
        *y = ((b - 0xC0) & 3) * 256 + r;
        return 'B';
    }
    return 0;
}

bool Shows(std::uint32_t p, char picture, int x, int y) {
    int px = -1, py = -1;
    return Decode(p, &px, &py) == picture && px == x && py == y;
}

bool Inside(int x, int y) { return x >= 0 && x < 800 && y >= 0 && y < 600; }

class ScriptEffects : public transtest::World {
protected:
    // The screen at `quarters` x 100 ms into effect e.
    std::vector<std::uint32_t> Run(DWORD effect, int quarters) {
        CTaskInfo* handle = nullptr;
        current_ = pictureA_;
        EXPECT_TRUE(Frame(16));
        EXPECT_EQ(StartScriptTransition(&handle, nullptr, effect, kDuration, kEdge, 100), S_OK);
        EXPECT_TRUE(Frame(16));  // capture of the old screen
        current_ = pictureB_;
        EXPECT_TRUE(Frame(16));  // copy (0 ms), first draw
        EXPECT_TRUE(Frame(16));  // first move of its own (0 ms)
        for (int i = 0; i < quarters; ++i) EXPECT_TRUE(Frame(100));
        auto screen = Screen();
        KillTask(handle);
        EXPECT_TRUE(Frame(16));
        EXPECT_EQ(handle, nullptr);
        return screen;
    }

    // Counts pixels of a sampled grid that break the rule; rule(x, y, pixel) -> true when fine.
    template <class Rule>
    int Misses(const std::vector<std::uint32_t>& s, int step, Rule rule) {
        int misses = 0;
        for (int y = 0; y < 600; y += step)
            for (int x = 0; x < 800; x += step)
                if (!rule(x, y, s[y * 800 + x] & 0xFFFFFF)) ++misses;
        return misses;
    }
};

void AddToSheet(std::vector<std::uint32_t>& sheet, int column, int row, const std::vector<std::uint32_t>& screen) {
    constexpr int kW = 200, kH = 150, kSheetW = 9 * (kW + 2);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            sheet[(row * (kH + 2) + y) * kSheetW + column * (kW + 2) + x] = screen[(y * 4 + 1) * 800 + x * 4 + 1];
}

TEST_F(ScriptEffects, EveryEffectAtAQuarterHalfAndThreeQuarters) {
    constexpr int kSheetW = 9 * 202, kSheetH = 13 * 152;
    std::vector<std::uint32_t> sheet(kSheetW * kSheetH, 0xFF404040u);
    for (DWORD e = 0; e < kScriptTransitionCount; ++e) {
        for (int q = 1; q <= 3; ++q) {
            SCOPED_TRACE("effect " + std::to_string(e) + " at " + std::to_string(q * 25) + " %");
            const auto s = Run(e, q);
            ASSERT_EQ(s.size(), 800u * 600u);
            AddToSheet(sheet, static_cast<int>(e % 3) * 3 + q - 1, static_cast<int>(e / 3), s);
            const DWORD elapsed = static_cast<DWORD>(q) * 100;
            if (e == 0) {
                // Old over new at 256 - 64q, drawn as 255 at most.
                const int op = std::min(255, 256 - static_cast<int>(elapsed * 256 / kDuration));
                EXPECT_EQ(Misses(s, 37, [&](int x, int y, std::uint32_t p) {
                              const std::uint32_t a = PictureA(x, y), b = PictureB(x, y);
                              for (int sh : {0, 8, 16}) {
                                  const int want = (static_cast<int>((a >> sh) & 255) * op +
                                                    static_cast<int>((b >> sh) & 255) * (255 - op)) / 255;
                                  if (std::abs(static_cast<int>((p >> sh) & 255) - want) > 1) return false;
                              }
                              return true;
                          }),
                          0);
            } else if (e == 1) {
                // First half: old + new x level/255 (level 256 e / half); second: new + old x level.
                const bool first = elapsed < kDuration / 2;
                const int level = first ? static_cast<int>(elapsed * 256 / (kDuration / 2))
                                        : 255 - static_cast<int>((elapsed - kDuration / 2) * 255 / (kDuration / 2));
                const int op = std::min(level, 255);
                EXPECT_EQ(Misses(s, 37, [&](int x, int y, std::uint32_t p) {
                              const std::uint32_t base = first ? PictureA(x, y) : PictureB(x, y);
                              const std::uint32_t add = first ? PictureB(x, y) : PictureA(x, y);
                              for (int sh : {0, 8, 16}) {
                                  const int want = std::min(255, static_cast<int>((base >> sh) & 255) +
                                                                     static_cast<int>((add >> sh) & 255) * op / 255);
                                  if (std::abs(static_cast<int>((p >> sh) & 255) - want) > 1) return false;
                              }
                              return true;
                          }),
                          0);
            } else if (e >= 10 && e <= 17) {
                // s = distance along the wipe direction from its start: new scene up to the progress
                // d, old screen from d + edge width on.
                const double a = (static_cast<double>(e) * 45 - 540) * std::numbers::pi / 180;
                const double dx = std::cos(a), dy = std::sin(a);
                const double hx = std::max(std::fabs(-400 * dx - 300 * dy), std::fabs(400 * dx - 300 * dy));
                const double hy = std::max(std::fabs(400 * dy - 300 * dx), std::fabs(-400 * dy - 300 * dx));
                const double sx = 400 + (-hx - kEdge) * dx + hy * dy, sy = 300 + (-hx - kEdge) * dy - hy * dx;
                const double d = elapsed * (2 * hx + kEdge) / kDuration;
                EXPECT_EQ(Misses(s, 9, [&](int x, int y, std::uint32_t p) {
                              const double along = (x - sx) * dx + (y - sy) * dy;
                              if (along < d - 1.5) return Shows(p, 'B', x, y);
                              if (along > d + kEdge + 1.5) return Shows(p, 'A', x, y);
                              return true;
                          }),
                          0);
            } else if (e >= 18 && e <= 33) {
                static constexpr int kSteps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1},
                                                     {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
                const bool in = e <= 25;
                const int dir = static_cast<int>(in ? e - 18 : e - 26);
                const int tx = 800 * kSteps[dir][0], ty = 600 * kSteps[dir][1];
                const int ox = tx * q / 4, oy = ty * q / 4;  // f = q x 16384 exactly
                EXPECT_EQ(Misses(s, 11, [&](int x, int y, std::uint32_t p) {
                              if (in) {
                                  const int nx = x - (tx - ox), ny = y - (ty - oy);
                                  return Inside(nx, ny) ? Shows(p, 'B', nx, ny) : Shows(p, 'A', x, y);
                              }
                              const int px = x - ox, py = y - oy;
                              return Inside(px, py) ? Shows(p, 'A', px, py) : Shows(p, 'B', x, y);
                          }),
                          0);
            } else if (e >= 34 && e <= 37) {
                const int dir = static_cast<int>(e - 34);
                const int dist = (dir & 1) ? 800 : 600;
                const int sft = dist * q / 4;
                const POINT fresh[4] = {{0, 600 - sft}, {sft - 800, 0}, {0, sft - 600}, {800 - sft, 0}};
                const POINT old[4] = {{0, -sft}, {sft, 0}, {0, sft}, {-sft, 0}};
                EXPECT_EQ(Misses(s, 11, [&](int x, int y, std::uint32_t p) {
                              const int ax = x - old[dir].x, ay = y - old[dir].y;
                              if (Inside(ax, ay)) return Shows(p, 'A', ax, ay);
                              const int bx = x - fresh[dir].x, by = y - fresh[dir].y;
                              return Inside(bx, by) && Shows(p, 'B', bx, by);
                          }),
                          0);
            } else if (e == 38) {
                // Blocks of (2t)^3 x 100 pixels (12 at a quarter, 100 at the half), each one uniform
                // and taken from inside itself; old screen before the half, new from it on.
                const int block = q == 2 ? 100 : 12;
                const char picture = q == 1 ? 'A' : 'B';
                int bad = 0;
                for (int by = 0; by + block <= 600; by += block)
                    for (int bx = 0; bx + block <= 800; bx += block) {
                        const std::uint32_t first = s[by * 800 + bx] & 0xFFFFFF;
                        int px = 0, py = 0;
                        if (Decode(first, &px, &py) != picture || px < bx - 1 || px > bx + block ||
                            py < by - 1 || py > by + block)
                            ++bad;
                        for (int y = by; y < by + block; y += 3)
                            for (int x = bx; x < bx + block; x += 3)
                                if ((s[y * 800 + x] & 0xFFFFFF) != first) ++bad;
                    }
                EXPECT_EQ(bad, 0);
            } else if (e == 4 && q == 2) {
                // The old screen turned away by 45 degrees about the vertical centre line, seen from
                // 1000 in front: its left edge (nearer) at 400 - 1000 x 400c / (1000 - 400s) = 5.6,
                // its right edge at 620.5, where it stands 2 x 233.9 high.
                int px = 0, py = 0;
                for (int x : {10, 100, 300, 500, 615}) EXPECT_EQ(Decode(s[300 * 800 + x], &px, &py), 'A') << x;
                for (int x : {0, 2, 624, 700, 799}) EXPECT_TRUE(Shows(s[300 * 800 + x], 'B', x, 300)) << x;
                EXPECT_EQ(Decode(s[70 * 800 + 615], &px, &py), 'A');
                EXPECT_TRUE(Shows(s[60 * 800 + 615], 'B', 615, 60));
                EXPECT_TRUE(Shows(s[540 * 800 + 615], 'B', 615, 540));
                EXPECT_EQ(Decode(s[1 * 800 + 10], &px, &py), 'A');
            }
        }
    }
    WritePngFile("transitions-contact-sheet.png", reinterpret_cast<const BYTE*>(sheet.data()), 24, kSheetW, kSheetH,
                 kSheetW * 4, nullptr, 32);
}

}  // namespace
