/*
 * Checks key-frame playback from the bottom up: which key lists are accepted, how elapsed time
 * moves the window over the keys, and how a value is formed between two of them. A sequence holds
 * the keys, and a sequencer plays it once it has been allocated, given the sequence and started. A
 * linear interpolator turns the position into a plain number, so the expected values can be worked
 * out by hand. The blink timer is tested here as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/AdvObject/KeyFrame.h"
#include "tests/Common/AdvObject/AdvObjectFixture.h"

namespace {

// Keys hold one LONG; the interpolator is linear on it, so the value shows where the window is.
bool Linear(void* out, const SKeyFrameEntry* const w[4], LONG phase, DWORD) {
    auto v = [&](int i) { return *static_cast<const LONG*>(w[i]->value); };
    *static_cast<LONG*>(out) = InterpolateKeyInt(v(0), v(1), v(2), v(3), w, phase, 2);
    return true;
}

// Keeps the values, the sequence and the sequencer in one object, since the keys are passed as
// pointers into values and the sequence by address. The vector is not resized once those pointers
// are taken.
struct Player {
    std::vector<LONG> values;
    CKeyFrameSequence sequence;
    CKeyFrameSequencer sequencer;

    Player(std::vector<LONG> vals, std::vector<LONG> lengths, DWORD options) : values(std::move(vals)) {
        std::vector<SKeyFrameInput> in;
        for (std::size_t i = 0; i < values.size(); ++i) in.push_back({lengths[i], &values[i]});
        EXPECT_TRUE(sequence.Set(static_cast<DWORD>(in.size()), in.data(), options));
        EXPECT_TRUE(sequencer.Allocate(1, sizeof(LONG)));
        EXPECT_TRUE(sequencer.SetSequence(0, &sequence));
        sequencer.SetInterpolator(Linear);
        EXPECT_TRUE(sequencer.Start(0));
    }
    LONG Value() {
        // -1 is not expected by any row, so an output left unwritten shows up.
        LONG v = -1;
        EXPECT_TRUE(sequencer.Evaluate(&v));
        return v;
    }
};

}  // namespace

TEST(KeyFrameSequencer, AdvanceTable) {
    struct Step {
        LONG delta;
        LONG value;
        bool ended;
    };
    struct Case {
        const char* what;
        std::vector<LONG> values, lengths;
        DWORD options;
        std::vector<Step> steps;
    };
    // A key's length is the time from the key before it, so key 0's own length counts just for a
    // lone key or when mode 2 wraps. In the truncating row, 29 ms is 9/10 of the last interval;
    // that phase is cut to 58982/65536, and 20 + 8.99 gives 28. With 0x10 the lengths are points
    // in time: 150 lies halfway between 100 and 300, hence 125.
    const Case cases[] = {
        {"delta 0 and below change nothing", {0, 100}, {1000, 100}, 0, {{0, 0, false}, {-5, 0, false}, {50, 50, false}}},
        {"two keys, mode 0, stops at key 1", {0, 100}, {1000, 100}, 0,
         {{50, 50, false}, {50, 100, true}, {500, 100, true}, {100, 100, true}}},
        {"one delta spans several keys (16.16 phases truncate)", {0, 10, 20, 30}, {1000, 10, 10, 10}, 0,
         {{25, 25, false}, {4, 28, false}, {1, 30, true}}},
        {"three keys end at the last key, not one interval early", {0, 10, 20}, {1000, 10, 10}, 0,
         {{10, 10, false}, {5, 15, false}, {5, 20, true}}},
        {"one key ends after its own length", {7}, {40}, 0, {{39, 7, false}, {1, 7, true}, {100, 7, true}}},
        {"mode 1 restarts at key 0", {0, 100}, {1000, 100}, 1, {{100, 0, false}, {50, 50, false}, {50, 0, false}}},
        {"mode 2 wraps back over key 0's length", {0, 100}, {200, 100}, 2,
         {{100, 100, false}, {100, 50, false}, {100, 0, false}, {50, 50, false}}},
        {"time positions", {0, 100, 200}, {1000, 100, 300}, 0x10, {{150, 125, false}, {150, 200, true}}},
    };
    for (const Case& c : cases) {
        Player p(c.values, c.lengths, c.options);
        for (const Step& s : c.steps) {
            // Steps add up within a row. Advance returns true for a delta of 0 or less and after
            // the end too, so IsEnded is what tells that playback is over.
            EXPECT_TRUE(p.sequencer.Advance(s.delta)) << c.what;
            EXPECT_EQ(p.Value(), s.value) << c.what << " after " << s.delta;
            EXPECT_EQ(p.sequencer.IsEnded(), s.ended) << c.what << " after " << s.delta;
        }
    }
}

TEST(KeyFrameSequencer, FrameZeroMayBeEmptyWithoutDividingByZero) {
    // Option 0x200 admits the zero length that is refused for key 0 without it.
    Player p({5}, {0}, 0x200);
    EXPECT_TRUE(p.sequencer.Advance(10));
    EXPECT_EQ(p.Value(), 5);
    EXPECT_TRUE(p.sequencer.IsEnded());
}

TEST(KeyFrameSequence, LengthLimitsAndMessages) {
    LONG v = 0;
    advtest::LogLines().clear();
    SetTraceOutputHook(advtest::Capture);
    struct Case {
        std::vector<LONG> lengths;
        DWORD options;
        bool ok;
        const char* message;
    };
    // 0x7FFF is the longest length. With 0x10, key 1 at 500 may lie below key 0's 1000, but from
    // key 2 on each time must exceed the one before: 500 after 500 fails, 501 passes.
    const Case cases[] = {
        {{0x7FFF}, 0, true, nullptr},
        {{0x8000}, 0, false, "フレーム 0 の長さが上限を超えています。"},
        {{0}, 0, false, "フレーム 0 の長さが 0 以下です。"},
        {{100, 0x8000}, 0, false, "フレーム 1 の長さが上限を超えています。"},
        {{100, 100, 0}, 0, false, "フレーム 2 の長さが 0 以下です。"},
        {{1000, 500, 500}, 0x10, false, "フレーム 2 の長さが前のフレーム以下です。"},
        {{1000, 500, 501}, 0x10, true, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<SKeyFrameInput> in;
        for (LONG l : c.lengths) in.push_back({l, &v});
        CKeyFrameSequence s;
        advtest::LogLines().clear();
        EXPECT_EQ(s.Set(static_cast<DWORD>(in.size()), in.data(), c.options), c.ok) << c.lengths.back();
        if (c.message) {
            EXPECT_EQ(advtest::CountLog(c.message), 1) << c.message;
        }
    }
    // Unhooked before the ASSERTs below, which would leave the test early and keep the hook
    // installed.
    SetTraceOutputHook(nullptr);
    CKeyFrameSequence flagged;
    const SKeyFrameInput one{10, &v};
    ASSERT_TRUE(flagged.Set(1, &one, 0x400));
    CKeyFrameSequencer player;
    ASSERT_TRUE(player.Allocate(1, 4));
    EXPECT_FALSE(player.SetSequence(0, &flagged)) << "0x400 cannot be played";
    // A sequencer that was never started returns false, unlike one that has reached its end.
    EXPECT_FALSE(player.Advance(5)) << "not running";
}

TEST(KeyFrameInterpolation, Types) {
    SKeyFrameEntry e[4];
    for (auto& x : e) x.length = 100;
    const SKeyFrameEntry* const w[4] = {&e[0], &e[1], &e[2], &e[3]};
    // The result lies between the second and third values. Type 0 holds the second, type 1
    // switches to the third at half phase, type 2 is linear and truncates 12.5 to 12, type 3 is a
    // spline over all four, and an unknown type gives 0.
    EXPECT_EQ(InterpolateKeyInt(0, 10, 20, 30, w, 0x8000, 0), 10);
    EXPECT_EQ(InterpolateKeyInt(0, 10, 20, 30, w, 0x7FFF, 1), 10);
    EXPECT_EQ(InterpolateKeyInt(0, 10, 20, 30, w, 0x8000, 1), 20);
    EXPECT_EQ(InterpolateKeyInt(0, 10, 20, 30, w, 0x4000, 2), 12);
    EXPECT_EQ(InterpolateKeyInt(0, 10, 20, 30, w, 0x8000, 3), 15) << "an even spline is straight";
    EXPECT_EQ(InterpolateKeyInt(0, 10, 20, 30, w, 0x8000, 9), 0);
    EXPECT_EQ(AddMulFixed16(5, -10, 0x8000), 0);
    // The exact middle is 256.5 and comes out as 257, so this one rounds up.
    EXPECT_EQ(LerpFixed8(1, 512, 128), 257);
}

TEST(BlinkTimer, FiftyFiftySixGivesElevenPhases) {
    CBlinkTimer t;
    ASSERT_TRUE(t.Start(50, 50, 6));
    std::vector<DWORD> ends;
    // Eleven phases of 50 ms take 22 steps of 25; the cap of 40 stops the loop if the timer never
    // gets there.
    for (int i = 0; i < 40 && ends.size() < 11; ++i) {
        const DWORD r = t.Advance(25);
        if (r & CBlinkTimer::kPhaseEnded) ends.push_back(r);
    }
    ASSERT_EQ(ends.size(), 11u);
    // Six phases of one kind have five of the other between them. The odd ones report 6, the even
    // ones 2, and the last adds the finished bit to give 3.
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) EXPECT_EQ(ends[i], i % 2 ? 6u : 2u) << i;
    EXPECT_EQ(ends.back(), 3u);
    EXPECT_EQ(t.Advance(25), 1u);
    EXPECT_FALSE(t.Start(50, 50, 0));
    ResetStateFlags(&t);
    EXPECT_EQ(t.Advance(1), 1u);
}
