// The selection dialogue on the sample's pictures: with no character the six faces come first
// (hover and decide sounds, the chosen face to the centre), then the prompt changes and the
// question-set select runs; with a character known only the question sets show and cancel is
// refused; a cancel on the faces ends the dialogue with nothing after the fade.
#include "tests/Game/QuizCore/QuizScreenWorld.h"

#include "Game/CharaSelect/CharaSelect.h"
#include "Game/CharaSelectWork/CharaSelectWork.h"

namespace {

class CharaSelectDialogue : public quiztest::ScreenWorld {
protected:
    void TearDown() override {
        KillTask(task_);
        Frame(16);
        ScreenWorld::TearDown();
    }
    void Start(DWORD mode, LONG character) {
        SCharaSelectParam p;
        p.mode = mode;
        p.character = character;
        p.characterRecord = GetQuizCharaRecord(character);
        p.movePriority = 10000;
        p.drawPriority = 0x30000000;
        p.markMask = 0x2;
        ASSERT_EQ(CreateCharaSelectCtrl(&task_, nullptr, &p), S_OK);
        ASSERT_TRUE(IsCharaSelectCtrlAlive(task_));
    }
    CCharaSelectCtrlWork* Ctrl() const { return dynamic_cast<CCharaSelectCtrlWork*>(task_->GetWork()); }
    CCharaSelectWork* Faces() const {
        CTaskInfo* t = Ctrl() ? Ctrl()->charaTask : nullptr;
        return t ? dynamic_cast<CCharaSelectWork*>(t->GetWork()) : nullptr;
    }
    CQuestionSelectWork* Sets() const {
        CTaskInfo* t = Ctrl() ? Ctrl()->questionTask : nullptr;
        return t ? dynamic_cast<CQuestionSelectWork*>(t->GetWork()) : nullptr;
    }

    CTaskInfo* task_ = nullptr;
};

TEST_F(CharaSelectDialogue, FacesThenQuestionSetsThenTheFadeWithBothChoices) {
    Start(1, 0);
    ASSERT_TRUE(Until([&] { return Faces() && Faces()->faces[5].block.y == 344; }));
    EXPECT_EQ(Faces()->faces[0].block.x, 70);
    EXPECT_EQ(Faces()->faces[2].block.x, 542);
    EXPECT_EQ(Faces()->faces[1].mark.param.visible, 1);
    EXPECT_EQ(Faces()->faces[0].mark.param.visible, 0);
    ASSERT_TRUE(Step(16, {}, 306 + 100, 105 + 100));  // over face 1
    EXPECT_EQ(Faces()->faces[1].look, 2);
    SavePng("quiz-chara-select.png");
    ASSERT_TRUE(Click(306 + 100, 105 + 100));
    EXPECT_EQ(Faces()->chosen, 1);
    ASSERT_TRUE(Until([&] { return Ctrl()->param.result == 1 || Ctrl()->state != 0; }));
    ASSERT_TRUE(Until([&] { return Ctrl()->state == 0 && Sets() && Sets()->state == 0 && Sets()->picture.GetTexture() &&
                                   !Sets()->buttonsAlpha.IsRunning(); }));
    EXPECT_EQ(Ctrl()->param.character, 2);
    ASSERT_TRUE(Frames(2));
    SavePng("quiz-chara-select-sets.png");
    ASSERT_TRUE(Click(425 + 30, 300));  // set 4
    ASSERT_TRUE(Until([&] { return !IsCharaSelectCtrlAlive(task_); }));
    LONG character = 0, set = 0;
    EXPECT_EQ(GetCharaSelectResult(task_, &character, &set), S_OK);
    EXPECT_EQ(character, 2);
    EXPECT_EQ(set, 4);
}

TEST_F(CharaSelectDialogue, AKnownCharacterGoesStraightToTheSetsWithoutCancel) {
    Start(2, 1);
    ASSERT_TRUE(Until([&] { return Sets() && Sets()->picture.GetTexture() && !Sets()->buttonsAlpha.IsRunning(); }));
    EXPECT_EQ(Ctrl()->charaTask, nullptr);
    EXPECT_EQ(Sets()->cards[3].state, 0);  // set 2 was begun with character 1
    ASSERT_TRUE(Click(10, 10, VK_RBUTTON));
    ASSERT_TRUE(Frames(5));
    EXPECT_EQ(Ctrl()->param.result, 0);
    EXPECT_TRUE(IsCharaSelectCtrlAlive(task_));
}

TEST_F(CharaSelectDialogue, ACancelOnTheFacesEndsWithNothingAfterTheFade) {
    Start(1, 0);
    ASSERT_TRUE(Until([&] { return Faces() && !Faces()->fadeIns[5].IsRunning(); }));
    ASSERT_TRUE(Click(10, 10, VK_RBUTTON));
    ASSERT_TRUE(Until([&] { return !IsCharaSelectCtrlAlive(task_); }));
    LONG character = -1, set = -1;
    GetCharaSelectResult(task_, &character, &set);
    EXPECT_EQ(character, 0);
    EXPECT_EQ(set, 0);
}

}  // namespace
