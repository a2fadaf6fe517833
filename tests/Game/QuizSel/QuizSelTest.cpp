// The multiple-choice mode under a stand-in main task: the correct text written first lands on
// one of four shuffled buttons and deciding it judges correct; the confirm key decides the button
// under the pointer; the takeover swells the correct text.
#include "tests/Game/QuizCore/QuizModeWorld.h"

#include "Game/QuizCore/QuizDataCursor.h"
#include "Game/QuizSel/QuizSel.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class QuizSel : public quiztest::ModeWorld {
protected:
    void Create() {
        BYTE* pack = nullptr;
        DWORD size = 0;
        ASSERT_EQ(CreateQuizSelTask(&mode_, main_, sheet_, 1, 4, &pack, &size), 0);
        ASSERT_EQ(size, 116u);
        CQuizDataCursor c;
        c.InitBuffer(size, pack);
        for (const std::string text : {"りんご", "みかん", "ぶどう", "もも"}) {
            ASSERT_EQ(c.WriteInt(static_cast<DWORD>(text.size())), S_OK);
            ASSERT_EQ(c.WriteBytes(static_cast<DWORD>(text.size()), text.data()), S_OK);
            ASSERT_EQ(c.WriteByte(0), S_OK);
        }
        ASSERT_TRUE(Frames(30));
    }
    TWork_CQuizSelMain* Mode() const { return QuizWork<TWork_CQuizSelMain>(mode_); }
    TWork_CQuizSel* Button(LONG id) const { return QuizWork<TWork_CQuizSel>(Mode()->buttons[id - 1]); }
    CTaskInfo* mode_ = nullptr;
};

TEST_F(QuizSel, TheCorrectTextLandsOnAShuffledButtonAndDecidingItJudgesCorrect) {
    std::srand(3);
    Create();
    const LONG correct = Mode()->correct;
    ASSERT_GE(correct, 1);
    ASSERT_LE(correct, 4);
    EXPECT_EQ(std::memcmp(Mode()->records[correct - 1] + 4, "りんご", 6), 0);
    SavePng("quiz-form2-multiple-choice.png");
    TWork_CQuizSel* b = Button(correct);
    ASSERT_NE(b, nullptr);
    // The confirm key decides the button under the pointer like the left button.
    ASSERT_TRUE(Step(16, {VK_RETURN}, b->x, b->y));
    ASSERT_TRUE(Step(16, {}, b->x, b->y));
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 16));
    ASSERT_EQ(fake_->judges.size(), 1u);
    EXPECT_EQ(fake_->judges[0].verdict, 1);
    EXPECT_EQ(fake_->judges[0].form, 2);
    EXPECT_EQ(fake_->finished[0], 1);
}

TEST_F(QuizSel, TheTakeoverSwellsTheCorrectText) {
    Create();
    mode_->SendMessage(kQuizMsgTakeover, 0);
    ASSERT_TRUE(Frames(1));
    auto* a = QuizWork<TWork_CQuizSelAnswer>(Mode()->answerDisplay);
    ASSERT_NE(a, nullptr);
    const std::pair<LONG, LONG> landed(10, 5);
    ASSERT_TRUE(Until([&] { return !fake_->sounds.empty() && fake_->sounds.back() == landed; }, 16));
    EXPECT_FLOAT_EQ(a->scale, 1.5f);  // swelled to 2, settled at 1.5
    SavePng("quiz-form2-takeover.png");
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 100));
    EXPECT_EQ(fake_->finished[0], 0);
}

}  // namespace
