// The sub-choice mode under a stand-in main task: a swap of two tiles (the first dips, the second
// rises) puts them in each other's places; the row in the answer's order judges correct on OK;
// right-clicking cancels a selection.
#include "tests/Game/QuizCore/QuizModeWorld.h"

#include "Game/QuizCore/QuizDataCursor.h"
#include "Game/QuizSub/QuizSub.h"

#include <cstring>

namespace {

class QuizSub : public quiztest::ModeWorld {
protected:
    void Create(const char* answer) {
        BYTE* pack = nullptr;
        DWORD size = 0;
        ASSERT_EQ(CreateQuizSubTask(&mode_, main_, sheet_, &pack, &size), 0);
        ASSERT_EQ(size, 29u);
        const DWORD n = static_cast<DWORD>(std::strlen(answer));
        CQuizDataCursor c;
        c.InitBuffer(size, pack);
        ASSERT_EQ(c.WriteInt(n), S_OK);
        ASSERT_EQ(c.WriteBytes(n, answer), S_OK);
        ASSERT_EQ(c.WriteByte(0), S_OK);
        ASSERT_TRUE(Frames(3));
        answer_ = answer;
    }
    TWork_CQuizSubMain* Mode() const { return QuizWork<TWork_CQuizSubMain>(mode_); }
    TWork_CQuizSub* Slot(int k) const { return QuizWork<TWork_CQuizSub>(Mode()->tiles[k]); }
    bool ClickSlot(int k) { return Click(Slot(k)->x + 20, Slot(k)->y + 30); }
    // Swaps until every slot holds its character.
    bool Sort() {
        const int n = static_cast<int>(std::strlen(answer_) / 2);
        for (int i = 0; i < n; ++i) {
            if (std::memcmp(Slot(i)->character, answer_ + 2 * i, 2) == 0) continue;
            int j = i + 1;
            while (j < n && std::memcmp(Slot(j)->character, answer_ + 2 * i, 2) != 0) ++j;
            if (j == n || !ClickSlot(i) || !ClickSlot(j) || !Frames(20)) return false;
        }
        return true;
    }
    CTaskInfo* mode_ = nullptr;
    const char* answer_ = "";
};

TEST_F(QuizSub, SwappedIntoTheAnswersOrderTheRowJudgesCorrectOnOk) {
    Create("さくらもち");
    EXPECT_EQ(Slot(0)->x, (4 - 63 * 5 + 800) / 2);
    // A selection, cancelled with the right button.
    ASSERT_TRUE(ClickSlot(0));
    EXPECT_EQ(Mode()->firstIndex, 1);
    ASSERT_TRUE(Click(5, 5, VK_RBUTTON));
    EXPECT_EQ(Mode()->firstTile, nullptr);
    // A swap: the two tiles change places, the first dipping under the row on the way.
    ASSERT_TRUE(Frames(2));
    TWork_CQuizSub* a = Slot(0);
    TWork_CQuizSub* b = Slot(1);
    const LONG ax = a->x, bx = b->x;
    ASSERT_TRUE(ClickSlot(0));
    ASSERT_TRUE(ClickSlot(1));
    ASSERT_TRUE(Frames(3));
    EXPECT_GT(a->yOffset, 0);
    EXPECT_LT(b->yOffset, 0);
    SavePng("quiz-form3-sub-choice.png");
    ASSERT_TRUE(Frames(20));
    EXPECT_EQ(a->x, bx);
    EXPECT_EQ(b->x, ax);
    EXPECT_EQ(a->y, 464);
    EXPECT_EQ(Slot(0), b);
    ASSERT_TRUE(Sort());
    ASSERT_TRUE(Step(16, {VK_LBUTTON}, 700, 430));  // OK decides on the press
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 16));
    ASSERT_EQ(fake_->judges.size(), 1u);
    EXPECT_EQ(fake_->judges[0].verdict, 1);
    EXPECT_EQ(fake_->judges[0].form, 3);
    EXPECT_EQ(fake_->finished[0], 1);
}

TEST_F(QuizSub, TheTakeoverSpreadsTheAnswerCharactersOutOfACompactRow) {
    Create("さくら");
    mode_->SendMessage(kQuizMsgTakeover, 0);
    ASSERT_TRUE(Frames(60));
    SavePng("quiz-form3-takeover.png");
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 100));
    EXPECT_EQ(fake_->finished[0], 0);
}

}  // namespace
