// The question-set select screen on the sample's pictures: the cards drop in, the taken set is
// greyed and inert, a button opens the explanation window that turns its page and closes, and
// the rightmost card chooses set 1.
#include "tests/Game/QuizCore/QuizScreenWorld.h"

#include "Game/QuestionSelect/QuestionSelect.h"

namespace {

class QuestionSelectScreen : public quiztest::ScreenWorld {
protected:
    void SetUp() override {
        ScreenWorld::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(parts_.AddRequest("QG.qarc", "QuestionSelectParts.png", true), S_OK);
        ASSERT_EQ(parts_.Execute(), S_OK);
        ASSERT_TRUE(Until([&] { return parts_.Poll() == 1; }));
        param_.character = 1;  // the sample's character 1 has begun set 2
        param_.characterRecord = GetQuizCharaRecord(1);
        param_.textureLoader = &parts_;
        param_.movePriority = 10000;
        param_.drawPriority = 0x30000000;
        ASSERT_EQ(CreateQuestionSelect(&task_, nullptr, &param_, 0, 0), S_OK);
        ASSERT_NE(task_, nullptr);
    }
    void TearDown() override {
        KillTask(task_);
        Frame(16);
        parts_.Clear();
        ScreenWorld::TearDown();
    }
    CQuestionSelectWork* Work() const { return dynamic_cast<CQuestionSelectWork*>(task_->GetWork()); }
    bool UntilInput() {
        return Until([&] { return Work()->picture.GetTexture() && !Work()->buttonsAlpha.IsRunning() &&
                                  Work()->buttons[0].param.Alpha() == 255; });
    }

    CQarcMulTextureLoader parts_;
    SCharaSelectParam param_;
    CTaskInfo* task_ = nullptr;
};

TEST_F(QuestionSelectScreen, TakenSetIsGreyedAndInertAndTheRightmostCardChoosesSetOne) {
    ASSERT_TRUE(UntilInput());
    ASSERT_TRUE(Frames(2));
    CQuestionSelectWork* w = Work();
    EXPECT_EQ(w->cards[3].state, 0);  // card 3 is set 2
    EXPECT_EQ(w->buttons[3].state, 0);
    EXPECT_EQ(w->cards[3].block.y, 102);
    SavePng("quiz-question-select.png");
    // The greyed card and button react to neither the pointer nor a click.
    ASSERT_TRUE(Step(16, {}, 579 + 30, 300));
    EXPECT_EQ(w->cards[3].state, 0);
    ASSERT_TRUE(Click(579 + 30, 300));
    ASSERT_TRUE(Click(576 + 40, 520));
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(w->state, 0);
    EXPECT_EQ(w->selected, -1);
    // Hovering a free card lights it; clicking the rightmost card chooses set 1.
    ASSERT_TRUE(Step(16, {}, 656 + 30, 300));
    EXPECT_EQ(w->cards[4].state, 2);
    ASSERT_TRUE(Click(656 + 30, 300));
    ASSERT_TRUE(Until([&] { return param_.result == 2; }));
    EXPECT_EQ(param_.questionSet, 1);
}

TEST_F(QuestionSelectScreen, AButtonOpensTheExplanationThatTurnsItsPageAndCloses) {
    ASSERT_TRUE(UntilInput());
    ASSERT_TRUE(Click(345 + 40, 520));  // the button under set 5: two pages
    ASSERT_TRUE(Until([&] { return Work()->window && Work()->state == 0 && Work()->window->block.scaleX == 1.0f; }));
    EXPECT_EQ(Work()->window->pageCount, 2);
    SavePng("quiz-question-select-window.png");
    ASSERT_TRUE(Click(400, 300, VK_RBUTTON));  // either button turns the page
    ASSERT_TRUE(Until([&] { return Work()->state == 0; }));
    EXPECT_EQ(Work()->window->currentPage, 2);
    ASSERT_TRUE(Click(400, 300));
    ASSERT_TRUE(Until([&] { return !Work()->window; }));
    EXPECT_EQ(Work()->windowOpen, 0);
    // With cancel allowed a right click leaves with set 0.
    ASSERT_TRUE(Click(10, 10, VK_RBUTTON));
    ASSERT_TRUE(Until([&] { return param_.result == 2; }));
    EXPECT_EQ(param_.questionSet, 0);
}

}  // namespace
