// The scaling sprite object on a sample picture: nothing before the load, the fade-in, the source
// rectangle moving from its start to its end (a zoom), the fade-out on request and the finish.
#include "tests/Game/QuizCore/QuizScreenWorld.h"

#include "Game/QuizScaleObject/QuizScaleObject.h"

#include <cstring>

namespace {

class ScaleObject : public quiztest::ScreenWorld {
protected:
    void TearDown() override {
        KillTask(task_);
        Frame(16);
        ScreenWorld::TearDown();
    }
    CQuizScaleObjectWork* Work() const { return dynamic_cast<CQuizScaleObjectWork*>(task_->GetWork()); }
    CTaskInfo* task_ = nullptr;
};

TEST_F(ScaleObject, FadesInZoomsAndFadesOutOnRequest) {
    SQuizScaleObjectParam p;
    p.drawPriority = 0x80000FA;
    p.movePriority = 110;
    std::strcpy(p.archive, "QG.qarc");
    std::strcpy(p.picture, "AssortSelectBg.png");
    p.scaleTime = 1000;
    p.fadeTime = 100;
    const LONG start[4] = {0, 0, 800, 600}, end[4] = {200, 150, 600, 450}, dest[4] = {200, 16, 320, 240};
    std::memcpy(p.startRect, start, sizeof start);
    std::memcpy(p.endRect, end, sizeof end);
    std::memcpy(p.destination, dest, sizeof dest);
    ASSERT_EQ(CreateQuizScaleObject(&task_, nullptr, &p), S_OK);
    ASSERT_TRUE(Until([&] { return (Work()->color >> 24) == 255; }, 16));
    EXPECT_FALSE(QuizScaleObject_IsFinished(task_));
    ASSERT_TRUE(Frames(25, 50));  // past the second the source has moved to its end
    EXPECT_EQ(Work()->source.left, 200);
    EXPECT_EQ(Work()->source.bottom, 450);
    EXPECT_EQ(Work()->handler, CQuizScaleObjectWork::kNone);
    SavePng("quiz-scale-object.png");
    auto s = Screen();
    EXPECT_NE(At(s, 360, 130), 0u);  // inside the destination
    EXPECT_EQ(At(s, 150, 130), 0u);
    EXPECT_EQ(QuizScaleObject_FadeOut(task_), S_OK);
    ASSERT_TRUE(Until([&] { return QuizScaleObject_IsFinished(task_); }, 16));
    EXPECT_EQ(Work()->color >> 24, 0u);
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    CTaskInfo* none = nullptr;
    EXPECT_EQ(CreateQuizScaleObject(&none, nullptr, nullptr), E_FAIL);  // the caller hears of it
    SetTraceOutputHook(gfxtest::CaptureLine);
}

}  // namespace
