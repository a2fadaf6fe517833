// The quiz result screen on the sample's pictures: the ten values of a record, the board fading
// in, the count-ups in their order with a tick per new value, the stamp and its sound, the wait
// for a click and the end; values past 32767 count in 32 bits.
#include "tests/Game/QuizCore/QuizScreenWorld.h"

#include "Common/SystemOption/GameSystemInf.h"
#include "Game/Result/ResultScreen.h"

namespace {

CQuizResultParam Final() {
    CQuizResultParam r;
    r.cleared = 1;
    r.clearRate = 50;
    r.failures = 1;
    r.clears = 3;
    r.questions = 10;
    r.correct = 7;
    r.totalTime = 12345;
    r.fastestTime = 2010;
    return r;
}

TEST(ResultValues, TheTenNumbersOfARecord) {
    LONG v[10];
    ResultValues(Final(), v);
    const LONG expected[10] = {3, 1, 50, 10, 7, 70, 34, 1, 12, 2};  // 12345 ms: 12 s 34
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], expected[i]) << i;
    CQuizResultParam none;
    ResultValues(none, v);
    EXPECT_EQ(v[5], 0);  // no questions: accuracy 0
}

TEST(ResultCountUp, CountsInThirtyTwoBits) {
    g_GameSystemInf.SetUiAnimation(true);
    CResultCountUp c;
    c.Start(300, 0, 100000);
    EXPECT_TRUE(c.Update(150));
    EXPECT_EQ(c.GetValue(), 50000);
    EXPECT_FALSE(c.Update(150));
    EXPECT_EQ(c.GetValue(), 100000);
}

class ResultScreen : public quiztest::ScreenWorld {
protected:
    void TearDown() override {
        KillTask(task_);
        Frame(16);
        ScreenWorld::TearDown();
    }
    CResultWork* Work() const { return task_ ? dynamic_cast<CResultWork*>(task_->GetWork()) : nullptr; }
    CTaskInfo* task_ = nullptr;
};

TEST_F(ResultScreen, CountsUpStampsWaitsForAClickAndEnds) {
    const CQuizResultParam start, final = Final();
    ASSERT_EQ(CreateResultScreen(&task_, nullptr, 1010, 0x80003E8, &start, &final, nullptr, nullptr, 0), S_OK);
    ASSERT_TRUE(Until([&] { return Work()->glyphs.GetCount() == 17; }));
    ASSERT_TRUE(Until([&] { return !Work()->partFades[9].IsRunning(); }));
    // Number 0 counts 0 -> 3 in 300 ms with a tick at each new value, then number 1 starts.
    int ticks = 0;
    LONG shown = 0;
    for (int i = 0; i < 25 && Work()->countUps[0].IsRunning(); ++i) {
        ASSERT_TRUE(Step(16));
        if (Work()->numbers[0].GetValue() != shown) ++ticks, shown = Work()->numbers[0].GetValue();
        if (Work()->countUps[0].IsRunning()) {
            EXPECT_EQ(Work()->numbers[1].GetValue(), 0);
        }
    }
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(ticks, 3);
    ASSERT_TRUE(Until([&] { return !Work()->countUps[9].IsRunning(); }));
    EXPECT_EQ(Work()->numbers[8].GetValue(), 12);
    EXPECT_EQ(Work()->numbers[6].GetValue(), 34);
    ASSERT_TRUE(Until([&] { return Work()->stampSound && !Work()->stamps[1].param.visible; }));
    SavePng("quiz-result.png");
    ASSERT_TRUE(Until([&] { return !Work()->stampFade.IsRunning(); }));
    ASSERT_TRUE(Frames(30));
    EXPECT_TRUE(IsTaskAlive(task_));  // the board waits for the player
    ASSERT_TRUE(Click(400, 300));
    ASSERT_TRUE(Until([&] { return !IsTaskAlive(task_); }));
}

}  // namespace
