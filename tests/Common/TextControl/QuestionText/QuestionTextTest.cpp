// The question text on the task controller with a fake clock: lines shown one after another by
// their durations, blank lines, refusals, and the revealed text on the software device.
#include "tests/Common/EffectControl/Transition/TransitionWorld.h"

#include "Common/MainWindow/MainWindow.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/FontTable.h"
#include "Common/TextControl/QuestionText/QuestionText.h"
#include "Lib/app/InputPlus.h"
#include "Lib/dx/SurfacePng.h"

#include <cstring>

namespace {

class QuestionText : public transtest::World {
protected:
    void SetUp() override {
        World::SetUp();
        if (HasFatalFailure()) return;
        HideTask(scene_);
        SFontFace face;
        std::strcpy(face.faceName, "ＭＳ ゴシック");
        face.charSet = SHIFTJIS_CHARSET;
        face.pitchAndFamily = FIXED_PITCH;
        g_FontTable.Faces()[0] = face;
        g_GameSystemInf.SetTextSpeed(0);  // revealed at once
        pack_.SetMode(1);  // lines appear at once
        SQuestionTextParam p;
        p.movePriority = 100;
        p.drawPriority = 0x8000100;
        p.lineCapacity = 16;
        p.textPack = &pack_;
        ASSERT_EQ(CreateQuestionText(&task_, nullptr, &p), S_OK);
        POINT at{60, 60};
        ASSERT_EQ(SetQuestionTextPosition(task_, &at), S_OK);
        Frame(16);  // a new task first moves in the frame after it was registered
    }
    void TearDown() override {
        KillTask(task_);
        Frame(16);
        g_FontTable.Faces().clear();
        World::TearDown();
    }
    CQuizTextWork* Work() const { return dynamic_cast<CQuizTextWork*>(task_->GetWork()); }

    CAdvTextInfoPack pack_;
    CTaskInfo* task_ = nullptr;
};

TEST_F(QuestionText, ThreeLinesShowAtOneSecondThenAtOnceThenHalfASecondLater) {
    const SQuestionTextLine lines[] = {{0, 1000, "Which river is the longest?"}, {0, 0, "A: the Nile"},
                                       {0, 500, "B: the Amazon"}};
    ASSERT_EQ(SetQuestionTextLines(task_, lines, 3), S_OK);
    std::vector<int> shownAt;  // frame numbers (100 ms each) at which a line was shown
    DWORD next = 0;
    int frame = 0;
    for (; frame < 40 && (frame == 0 || Work()->LineState() != 0); ++frame) {
        Frame(100);
        if (Work()->NextLine() > next) shownAt.push_back(frame);
        next = Work()->NextLine();
    }
    // Line 1 at once, line 2 in the frame after the second's wait, line 3 two frames later; the
    // list ends 500 ms after that.
    const std::vector<int> expected = {0, 11, 13};
    EXPECT_EQ(shownAt, expected);
    EXPECT_EQ(frame, 19);
    EXPECT_EQ(Work()->LineState(), 0);
    EXPECT_EQ(Work()->Text().Field().GetVisualLineCount(), 3u);  // each line appended, all kept
    IDirect3DSurface9* back = BackBuffer();
    EXPECT_EQ(SaveRenderTargetAsPng("quiz-question-text.png", back), S_OK);
    back->Release();
    auto s = Screen();
    int lit = 0;
    for (int y = 60; y < 200; ++y)
        for (int x = 60; x < 400; ++x) lit += At(s, x, y) != 0;
    EXPECT_GT(lit, 200);
}

TEST_F(QuestionText, ABlankLineFollowsAndFastForwardDoesNotShortenTheWait) {
    MainInput().ClearAssignments();
    MainInput().Assign(0x1000, 0, VK_CONTROL);
    const SQuestionTextLine lines[] = {{1, 300, "first"}, {0, 0, "second"}};
    ASSERT_EQ(SetQuestionTextLines(task_, lines, 2), S_OK);
    Frame(100);
    EXPECT_EQ(Work()->Text().LineCount(), 3u);  // its own line, an empty one and the line's end
    for (int i = 0; i < 3; ++i) {
        MainInput().LatchKey(VK_CONTROL);
        MainInput().UpdateKeys(false, false, 100);
        Frame(100);
        EXPECT_EQ(Work()->NextLine(), 1u) << i;
    }
    MainInput().ClearKeys();
    MainInput().UpdateKeys(false, false, 100);
    Frame(100);
    EXPECT_EQ(Work()->NextLine(), 2u);
    MainInput().ClearAssignments();
}

TEST_F(QuestionText, RefusesAnEmptyListAndClearsOnlyALiveTask) {
    SetTraceOutputHook([](DWORD, const char*) { return 0; });
    const SQuestionTextLine line{0, 0, "x"};
    EXPECT_EQ(SetQuestionTextLines(task_, &line, 0), E_INVALIDARG);
    EXPECT_EQ(SetQuestionTextLines(task_, nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(Work()->LineState(), 0);
    EXPECT_EQ(SetQuestionTextPosition(task_, nullptr), E_INVALIDARG);
    EXPECT_EQ(CreateQuestionText(nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(ClearQuestionText(nullptr), S_OK);
    SetTraceOutputHook(gfxtest::CaptureLine);
}

}  // namespace
