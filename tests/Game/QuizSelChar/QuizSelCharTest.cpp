// The character-pick mode under a stand-in main task: the right button takes back the last filled
// slot even while its tile still flies there, the OK stays dimmed until every slot is filled, the
// slots spelling the answer judge correct; two rows for more than six tiles.
#include "tests/Game/QuizCore/QuizModeWorld.h"

#include "Game/QuizCore/QuizDataCursor.h"
#include "Game/QuizSelChar/QuizSelChar.h"

#include <cstring>

namespace {

class QuizSelChar : public quiztest::ModeWorld {
protected:
    void Create(const char* answer, const char* decoys) {
        BYTE* pack = nullptr;
        DWORD size = 0;
        const DWORD a = static_cast<DWORD>(std::strlen(answer)), d = static_cast<DWORD>(std::strlen(decoys));
        ASSERT_EQ(CreateQuizSelCharTask(&mode_, main_, sheet_, &pack, &size, a), 0);
        ASSERT_EQ(size, 53u);
        CQuizDataCursor c;
        c.InitBuffer(size, pack);
        ASSERT_EQ(c.WriteInt(a + d), S_OK);
        ASSERT_EQ(c.WriteBytes(a, answer), S_OK);
        ASSERT_EQ(c.WriteBytes(d, decoys), S_OK);
        ASSERT_TRUE(Frames(3));
    }
    TWork_CQuizSelCharMain* Mode() const { return QuizWork<TWork_CQuizSelCharMain>(mode_); }
    // The first tile at home showing this character.
    TWork_CQuizSelChar* Tile(const char* ch) const {
        for (CTaskInfo* t : Mode()->tiles) {
            auto* w = QuizWork<TWork_CQuizSelChar>(t);
            if (w && w->placement == 0 && std::memcmp(w->character, ch, 2) == 0) return w;
        }
        return nullptr;
    }
    bool ClickTile(const char* ch) {
        TWork_CQuizSelChar* t = Tile(ch);
        return t && Click(t->x + 20, t->y + 30);
    }
    CTaskInfo* mode_ = nullptr;
};

TEST_F(QuizSelChar, TheRightButtonTakesBackTheLastFilledSlotWhileItsTileStillMoves) {
    Create("じゅうに", "さんよん");
    LONG rows[2] = {};
    for (CTaskInfo* t : Mode()->tiles)
        if (auto* w = QuizWork<TWork_CQuizSelChar>(t)) ++rows[w->y == 452 ? 0 : 1];
    EXPECT_EQ(rows[0], 4);  // eight candidates: two rows of four
    EXPECT_EQ(rows[1], 4);
    ASSERT_TRUE(ClickTile("じ"));
    ASSERT_TRUE(Frames(40));  // 400 ms flight, 200 ms settle
    EXPECT_EQ(Mode()->placed, 1);
    TWork_CQuizSelChar* second = Tile("ゅ");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(ClickTile("ゅ"));
    EXPECT_EQ(second->placement, 1);  // on its way
    EXPECT_EQ(Mode()->moving, 1);
    ASSERT_TRUE(Click(5, 5, VK_RBUTTON));
    EXPECT_EQ(second->placement, 0);
    EXPECT_EQ(second->xOffset, 0);
    EXPECT_EQ(Mode()->moving, 0);
    EXPECT_EQ(Mode()->placed, 1);
    EXPECT_EQ(Mode()->slots[1], nullptr);
    EXPECT_EQ(fake_->sounds.back(), (std::pair<LONG, LONG>(2, second->id)));
    ASSERT_TRUE(Frames(30));
    EXPECT_EQ(second->placement, 0);  // taken back while moving: it never arrives
}

TEST_F(QuizSelChar, TheOkWaitsForEverySlotAndTheSlotsSpellingTheAnswerJudgeCorrect) {
    Create("じゅうに", "さんよん");
    auto* ok = QuizWork<TWork_CQuizSelCharOK>(Mode()->ok);
    ASSERT_NE(ok, nullptr);
    for (const char* ch : {"じ", "ゅ", "う"}) ASSERT_TRUE(ClickTile(ch));
    ASSERT_TRUE(Step(16, {VK_LBUTTON}, 700, 430));
    EXPECT_EQ(ok->shade, 170);  // three of four: dimmed, no input
    EXPECT_TRUE(fake_->judges.empty());
    ASSERT_TRUE(Step(16));
    ASSERT_TRUE(ClickTile("に"));
    ASSERT_TRUE(Frames(20));
    SavePng("quiz-form4-character-pick.png");
    ASSERT_TRUE(Step(16, {VK_LBUTTON}, 700, 430));
    EXPECT_EQ(ok->shade, 255);
    EXPECT_EQ(fake_->timerStops, 1);
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 16));
    ASSERT_EQ(fake_->judges.size(), 1u);
    EXPECT_EQ(fake_->judges[0].verdict, 1);
    EXPECT_EQ(fake_->judges[0].form, 4);
    EXPECT_EQ(fake_->finished[0], 1);
}

TEST_F(QuizSelChar, SixCandidatesLieInOneRowAndTheTakeoverSlidesTheAnswerIn) {
    Create("ねこ", "いぬとり");
    for (CTaskInfo* t : Mode()->tiles)
        if (auto* w = QuizWork<TWork_CQuizSelChar>(t)) {
            EXPECT_EQ(w->y, 526);
        }
    mode_->SendMessage(kQuizMsgTakeover, 0);
    ASSERT_TRUE(Frames(20));
    EXPECT_EQ(fake_->feelings.back(), (std::pair<LONG, LONG>(2, 0)));
    SavePng("quiz-form4-takeover.png");
    ASSERT_TRUE(Until([&] { return !fake_->finished.empty(); }, 100));
    EXPECT_EQ(fake_->finished[0], 0);
}

}  // namespace
