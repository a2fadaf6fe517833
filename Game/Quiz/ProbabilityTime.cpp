/*
 * Draws one time from three to ten evenly spaced values, which are first scattered over the slots
 * by random start and next free place. Up to five redraws follow, depending on form, and the last
 * value drawn stands.
 */
#include "Game/Quiz/ProbabilityTime.h"

#include "Game/QuizCore/QuizQuestion.h"

#include <cstdlib>
#include <ctime>

namespace {

void Seed() { std::srand(QuizSeed()); }

}  // namespace

LONG CProbabilityTime::Pick(LONG lo, LONG hi, LONG form) {
    Seed();
    const LONG n = std::rand() % 8 + 3;
    std::vector<SSlot> s(static_cast<std::size_t>(n));
    for (LONG k = 1; k <= n; ++k) {
        // The step is rounded down, so the last value can fall short of hi: 1000 to 2000 with n =
        // 7 steps by 142, from 1142 to 1994.
        const LONG value = lo + k * ((hi - lo) / n);
        Seed();
        const LONG start = std::rand() % n;
        LONG at = -1;
        for (LONG i = start; i < n && at < 0; ++i)
            if (!s[static_cast<std::size_t>(i)].used) at = i;
        for (LONG i = 0; i < n && at < 0; ++i)
            if (!s[static_cast<std::size_t>(i)].used) at = i;
        if (at >= 0) s[static_cast<std::size_t>(at)] = {value, true};
    }
    Seed();
    LONG r = s[static_cast<std::size_t>(std::rand() % n)].value;
    const LONG half = (hi - lo) / 2;
    for (int redraw = 0; redraw < 5; ++redraw) {
        const bool again = form <= 2 ? r > half : r < half;
        if (!again) break;
        if (redraw % 2 == 0) Seed();
        r = s[static_cast<std::size_t>(std::rand() % n)].value;
    }
    low = lo, high = hi, result = r;
    slots = std::move(s);
    picked = true;
    return r;
}
