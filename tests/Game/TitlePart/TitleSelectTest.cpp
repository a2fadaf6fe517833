// The title select on the sample's pictures: the intro, the hover looks and their sound, the two
// games' outros to application modes 1 and 2, the return by button, right button or cancel key
// wherever the pointer is (a 600 ms black fade, then mode 0), and the skip key finishing every tween.
#include "tests/Game/QuizCore/QuizScreenWorld.h"

#include "Common/EffectControl/Transition/ColorFade.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/TitlePart/TitleSelect.h"

namespace {

constexpr DWORD kMove = 1010, kDraw = 0x080003E8;
// Centres of logo 0, logo 1 and the return button once the intro has ended (logo 0's left edge is
// 400 - 391 / 2 - 200, cut to 4).
constexpr POINT kLogo0 = {4 + 195, 200 + 118}, kLogo1 = {457 + 161, 200 + 114}, kReturn = {258 + 142, 478 + 21};

class TitleSelect : public quiztest::ScreenWorld {
protected:
    void SetUp() override {
        ScreenWorld::SetUp();
        if (HasFatalFailure()) return;
        MainInput().Assign(0x100, 0, VK_ESCAPE);
        SetApplicationMode(1);
    }
    void TearDown() override {
        KillTask(task_);
        Frame(16);
        PlayPendingSystemSe();
        ScreenWorld::TearDown();
    }
    CTWork_TitleSelect* Work() const { return task_ ? dynamic_cast<CTWork_TitleSelect*>(task_->GetWork()) : nullptr; }
    // Created, loaded and through the intro; the pointer away from every item.
    void Open(std::initializer_list<UINT> held = {}) {
        ASSERT_EQ(CreateTitleSelect(&task_, nullptr, kMove, kDraw), S_OK);
        ASSERT_TRUE(Until([&] { return Work()->logos[0].GetTexture() != nullptr; }, 16));
        ASSERT_TRUE(Until([&] { return !Work()->c.IsRunning() && !Work()->a.IsRunning(); }, 50));
        ASSERT_TRUE(Step(16, held, 780, 20));  // the intro's last frame
        PlayPendingSystemSe();
    }
    int SoundOf(const std::function<bool()>& frame) {
        PlayPendingSystemSe();
        EXPECT_TRUE(frame());
        return PendingSystemSe();
    }
    CTaskInfo* task_ = nullptr;
};

TEST_F(TitleSelect, IntroHoverAndTheAdventure) {
    ASSERT_EQ(CreateTitleSelect(&task_, nullptr, kMove, kDraw), S_OK);
    ASSERT_TRUE(Until([&] { return Work()->logos[0].GetTexture() != nullptr; }, 16));
    // The logos wait for the background and the heading, then slide apart from the centre.
    ASSERT_TRUE(Until([&] { return !Work()->a.IsRunning(); }, 50));
    EXPECT_EQ(Work()->logos[0].param.Alpha(), 0);
    EXPECT_EQ(Work()->background.param.Alpha(), 255);
    ASSERT_TRUE(Until([&] { return !Work()->c.IsRunning(); }, 50));
    ASSERT_TRUE(Step(16, {}, 780, 20));  // the intro's last frame
    EXPECT_EQ(Work()->logos[0].param.x - Work()->logos[0].param.pivotX, 4);
    EXPECT_EQ(Work()->logos[1].param.x - Work()->logos[1].param.pivotX, 457);
    EXPECT_EQ(Work()->logos[1].param.Alpha(), 255);

    // The hover look follows the pointer, with the cursor sound on each change only.
    EXPECT_EQ(SoundOf([&] { return Step(16, {}, kLogo1.x, kLogo1.y); }), 0);
    EXPECT_EQ(Work()->logos[1].look, 1);
    EXPECT_EQ(SoundOf([&] { return Step(16, {}, kLogo1.x, kLogo1.y); }), -1);
    SavePng("title-select.png");
    EXPECT_EQ(SoundOf([&] { return Step(16, {}, kReturn.x, kReturn.y); }), 0);
    EXPECT_EQ(Work()->logos[1].look, 0);
    EXPECT_EQ(Work()->returnButton.look, 1);
    EXPECT_EQ(SoundOf([&] { return Step(16, {}, 780, 20); }), -1);
    EXPECT_EQ(Work()->returnButton.look, 0);
    EXPECT_EQ(Work()->selection, -1);

    // The adventure: the decide sound, the other logo fades while both slide back, the chosen one
    // grows to five times and fades, then the rest; mode 1 and the task ends itself.
    SetApplicationMode(2);
    ASSERT_TRUE(Step(16, {}, kLogo0.x, kLogo0.y));
    EXPECT_EQ(SoundOf([&] { return Step(16, {VK_LBUTTON}, kLogo0.x, kLogo0.y); }), 1);
    EXPECT_EQ(Work()->selection, 0);
    EXPECT_EQ(Work()->logos[0].look, 2);
    ASSERT_TRUE(Until([&] { return !Work()->c.IsRunning(); }, 50));
    EXPECT_EQ(Work()->logos[1].param.Alpha(), 0);
    EXPECT_EQ(Work()->logos[0].param.Alpha(), 255);
    EXPECT_EQ(Work()->logos[0].param.x - Work()->logos[0].param.pivotX, 204);
    ASSERT_TRUE(Until([&] { return !Work()->e.IsRunning(); }, 50));
    EXPECT_FLOAT_EQ(Work()->logos[0].param.scaleX, 5.0f);
    EXPECT_EQ(Work()->logos[0].param.Alpha(), 0);
    EXPECT_EQ(Work()->background.param.Alpha(), 255);
    EXPECT_EQ(GetApplicationMode(), 2u);
    ASSERT_TRUE(Until([&] { return task_ == nullptr; }, 50));
    EXPECT_EQ(GetApplicationMode(), 1u);
}

TEST_F(TitleSelect, TheQuizSetsModeTwo) {
    Open();
    ASSERT_TRUE(Click(kLogo1.x, kLogo1.y));
    EXPECT_EQ(Work()->selection, 1);
    ASSERT_TRUE(Until([&] { return task_ == nullptr; }, 50));
    EXPECT_EQ(GetApplicationMode(), 2u);
}

TEST_F(TitleSelect, ReturnDecidesFourAnywhereFadesAndSetsModeZero) {
    struct Case {
        const char* name;
        UINT vk;
        POINT at;
    } cases[] = {
        {"right button over logo 0", VK_RBUTTON, kLogo0},
        {"cancel key over logo 1", VK_ESCAPE, kLogo1},
        {"right button over nothing", VK_RBUTTON, {780, 20}},
        {"left button on the return button", VK_LBUTTON, kReturn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetApplicationMode(1);
        Open();
        ASSERT_TRUE(Step(16, {}, c.at.x, c.at.y));
        EXPECT_EQ(SoundOf([&] { return Step(16, {c.vk}, c.at.x, c.at.y); }), 1);
        EXPECT_EQ(Work()->selection, kTitleSelectReturn);
        EXPECT_EQ(Work()->returnButton.look, 2);
        EXPECT_EQ(Work()->logos[0].look, 0);
        CTaskInfo* fade = Work()->fadeTask;
        ASSERT_NE(fade, nullptr);
        auto* f = dynamic_cast<CTWrok_Fade*>(fade->GetWork());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->duration, 600u);
        EXPECT_EQ(f->colour, 0u);
        EXPECT_EQ(GetTaskMovePriority(fade), kMove + 100);
        EXPECT_EQ(GetTaskDrawPriority(fade), kDraw + 100);
        ASSERT_TRUE(Frames(36));  // 576 ms: still fading
        EXPECT_NE(task_, nullptr);
        EXPECT_EQ(GetApplicationMode(), 1u);
        ASSERT_TRUE(Until([&] { return task_ == nullptr; }, 16, 10));
        EXPECT_EQ(GetApplicationMode(), 0u);
    }
}

TEST_F(TitleSelect, HeldSkipFinishesEveryTween) {
    ASSERT_EQ(CreateTitleSelect(&task_, nullptr, kMove, kDraw), S_OK);
    ASSERT_TRUE(Until([&] { return Work()->logos[0].GetTexture() != nullptr; }, 16));
    // One frame per stage of the intro: background and heading, then the logos.
    ASSERT_TRUE(Step(16, {VK_CONTROL}, 780, 20));
    EXPECT_FALSE(Work()->a.IsRunning());
    EXPECT_EQ(Work()->background.param.Alpha(), 255);
    ASSERT_TRUE(Step(16, {VK_CONTROL}, 780, 20));
    EXPECT_FALSE(Work()->c.IsRunning());
    EXPECT_EQ(Work()->logos[1].param.x - Work()->logos[1].param.pivotX, 457);
    ASSERT_TRUE(Step(16, {VK_CONTROL}, 780, 20));
    // And of the outro: slide, growth, the rest; then the task ends.
    ASSERT_TRUE(Step(16, {VK_CONTROL, VK_LBUTTON}, kLogo1.x, kLogo1.y));
    ASSERT_EQ(Work()->selection, 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Step(16, {VK_CONTROL}));
    EXPECT_FALSE(Work()->a.IsRunning() || Work()->c.IsRunning() || Work()->e.IsRunning());
    EXPECT_FLOAT_EQ(Work()->logos[1].param.scaleX, 5.0f);
    ASSERT_TRUE(Step(16, {VK_CONTROL}));
    EXPECT_EQ(task_, nullptr);
    EXPECT_EQ(GetApplicationMode(), 2u);
}

TEST_F(TitleSelect, TheCloseStepAndTheHelpersKnowTheirTask) {
    ASSERT_EQ(CreateTitleSelect(&task_, nullptr, kMove, kDraw), S_OK);
    EXPECT_TRUE(IsTitleSelectTask(task_));
    EXPECT_TRUE(ResetTitleSelectDevice(task_));
    EXPECT_FALSE(IsTitleSelectTask(scene_));
    EXPECT_FALSE(ResetTitleSelectDevice(nullptr));
    ASSERT_TRUE(Frames(2));
    SetTaskProc(task_, TitleSelectCloseStep, nullptr);
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(task_, nullptr);
}

}  // namespace
