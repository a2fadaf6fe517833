// The true-false mode under a stand-in main task on the sample's sheet: a press inside and a
// release outside decides nothing, a release over a button decides, the other fades at once and
// the mode reports after both fades; the takeover's zoom and the time-up path.
#include "tests/Game/QuizCore/QuizModeWorld.h"

#include "Game/QuizBoolean/QuizBoolean.h"

namespace {

class QuizBoolean : public quiztest::ModeWorld {
protected:
    void Create(bool correctIsSecond) {
        ASSERT_EQ(CreateQuizBooleanTask(&mode_, main_, correctIsSecond, sheet_), 0);
        ASSERT_TRUE(Frames(30));  // built, grown in
    }
    TWork_CQuizBooleanMain* Mode() const { return QuizWork<TWork_CQuizBooleanMain>(mode_); }
    TWork_CQuizBoolean* Button(int id) const { return QuizWork<TWork_CQuizBoolean>(Mode()->buttons[id - 1]); }
    CTaskInfo* mode_ = nullptr;
};

TEST_F(QuizBoolean, APressInsideAndAReleaseOutsideDecidesNothing) {
    Create(false);
    ASSERT_NE(Button(1), nullptr);
    EXPECT_FLOAT_EQ(Button(1)->scale, 1.0f);
    ASSERT_TRUE(PressRelease(491, 518, 700, 300));
    ASSERT_TRUE(Frames(3));
    EXPECT_EQ(Mode()->chosen, 0);
    EXPECT_EQ(fake_->timerStops, 0);
    EXPECT_TRUE(fake_->judges.empty());
    // Over the button: the look follows the pointer and the sound is asked for each frame.
    ASSERT_TRUE(MoveTo(308, 518));
    EXPECT_EQ(Button(2)->look, 1);
    EXPECT_EQ(fake_->sounds.back(), (std::pair<LONG, LONG>(0, 2)));
    ASSERT_TRUE(Step(16, {VK_LBUTTON}, 308, 518));
    EXPECT_EQ(Button(2)->look, 2);
    SavePng("quiz-form1-true-false.png");
}

TEST_F(QuizBoolean, AReleaseOverAButtonDecidesTheOtherFadesAndTheModeReportsAfterBoth) {
    fake_->autoJudge = false;
    Create(true);
    ASSERT_TRUE(PressRelease(308, 518, 308, 518));  // id 2, the correct one
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(Mode()->chosen, 2);
    EXPECT_EQ(fake_->timerStops, 1);
    ASSERT_EQ(fake_->judges.size(), 1u);
    EXPECT_EQ(fake_->judges[0].verdict, 1);
    EXPECT_EQ(fake_->judges[0].expression, 2);
    EXPECT_EQ(fake_->judges[0].form, 1);
    ASSERT_TRUE(Frames(30));  // the other one has faded; the decided one waits for the judgement
    EXPECT_EQ(Mode()->buttons[0], nullptr);
    ASSERT_NE(Mode()->buttons[1], nullptr);
    EXPECT_TRUE(fake_->finished.empty());
    fake_->judgeDone = true;
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 16));
    EXPECT_EQ(fake_->finished[0], 1);
    EXPECT_EQ(fake_->dismissed, 1);
    EXPECT_EQ(fake_->feelings.back(), (std::pair<LONG, LONG>(1, 0)));
    ASSERT_TRUE(Frames(1));
    EXPECT_FALSE(IsTaskAlive(mode_));
}

TEST_F(QuizBoolean, TheTakeoverZoomsTheCorrectSymbolUprightAndScoresNothing) {
    Create(false);
    mode_->SendMessage(kQuizMsgTakeover, 0);
    ASSERT_TRUE(Frames(1));
    auto* answer = QuizWork<TWork_CQuizBooleanAnswer>(Mode()->answerDisplay);
    ASSERT_NE(answer, nullptr);
    ASSERT_TRUE(Frames(2));
    EXPECT_GT(answer->scale, 5.0f);
    EXPECT_GT(answer->angle, 1.0f);
    EXPECT_EQ(fake_->feelings.back(), (std::pair<LONG, LONG>(2, 0)));
    ASSERT_TRUE(Frames(25));  // 400 ms on
    EXPECT_FLOAT_EQ(answer->scale, 2.0f);
    EXPECT_EQ(fake_->sounds.back(), (std::pair<LONG, LONG>(10, 3)));
    SavePng("quiz-form1-takeover.png");
    ASSERT_TRUE(Click(10, 10));  // a new click ends the hold
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 16));
    EXPECT_EQ(fake_->finished[0], 0);
    EXPECT_EQ(fake_->signsHidden, 1);
}

TEST_F(QuizBoolean, TimeUpJudgesTwoWithFeelingFourAndFadesBoth) {
    Create(false);
    mode_->SendMessage(kQuizMsgTimeUp, 0);
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 16));
    ASSERT_EQ(fake_->judges.size(), 1u);
    EXPECT_EQ(fake_->judges[0].verdict, 2);
    EXPECT_EQ(fake_->judges[0].expression, 4);
    EXPECT_EQ(fake_->finished[0], 0);
}

}  // namespace
