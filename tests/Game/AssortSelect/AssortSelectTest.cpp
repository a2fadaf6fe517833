// The partner select on the sample's pictures: the three pictures slide in one after another, a
// click cross-fades to the partner's large picture, a right click goes back, Enter confirms and
// the result is reported once after the fade.
#include "tests/Game/QuizCore/QuizScreenWorld.h"

#include "Game/AssortSelect/AssortSelect.h"

namespace {

class AssortScreen : public quiztest::ScreenWorld {
protected:
    void TearDown() override {
        KillTask(task_);
        Frame(16);
        ScreenWorld::TearDown();
    }
    CTWork_AssortSelect* Work() const { return task_ ? dynamic_cast<CTWork_AssortSelect*>(task_->GetWork()) : nullptr; }
    CTaskInfo* task_ = nullptr;
};

TEST_F(AssortScreen, SlideInChooseGoBackAndConfirm) {
    ASSERT_EQ(CreateAssortSelect(&task_, nullptr, 1010, 0x080003E8, nullptr), S_OK);
    ASSERT_TRUE(Until([&] { return Work()->windows[0].GetTexture() != nullptr; }));
    // Window 1 starts only once window 0's tween has reached 0.7.
    bool checked = false;
    ASSERT_TRUE(Until([&] {
        if (Work()->slides[1].GetValue() > 0 && !checked) {
            EXPECT_GE(Work()->slides[0].GetValue(), 0.7f);
            checked = true;
        }
        return !Work()->slides[2].IsRunning() && Work()->slides[2].GetValue() == 1.0f;
    }));
    EXPECT_EQ(Work()->windows[0].param.x, 232);
    EXPECT_EQ(Work()->windows[1].param.x, 147);
    EXPECT_EQ(Work()->windows[2].param.x, 50);
    ASSERT_TRUE(Step(16, {}, 147 + 200, 216 + 80));
    EXPECT_EQ(Work()->windows[1].look, 1);
    SavePng("quiz-assort-select.png");
    EXPECT_EQ(GetAssortSelectResult(task_), -1);
    ASSERT_TRUE(Click(147 + 200, 216 + 80));
    const auto largeShown = [&] {
        return Work()->large.GetTexture() && !Work()->largeTween.IsRunning() && Work()->large.param.Alpha() == 255;
    };
    ASSERT_TRUE(Until(largeShown));
    ASSERT_TRUE(Frames(2));
    SavePng("quiz-assort-select-large.png");
    ASSERT_TRUE(Click(400, 300, VK_RBUTTON));  // back to the three pictures
    ASSERT_TRUE(Until([&] { return Work()->background.param.Alpha() == 255 && !Work()->backgroundTween.IsRunning(); }));
    ASSERT_TRUE(Frames(2));
    ASSERT_TRUE(Click(232 + 200, 24 + 80));  // partner 0
    ASSERT_TRUE(Until(largeShown));
    ASSERT_TRUE(Frames(2));
    ASSERT_TRUE(Step(16, {VK_RETURN}));
    ASSERT_TRUE(Step(16));
    LONG result = -1;
    ASSERT_TRUE(Until([&] { return (result = GetAssortSelectResult(task_)) != -1; }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(task_, nullptr);  // collected and killed
}

}  // namespace
