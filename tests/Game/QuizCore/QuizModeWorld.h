// The answer modes under a stand-in for the quiz main task: it records the calls the modes make
// (judgements, feelings, sounds, the timer stop, the finish) and hands them the sample's sheet
// "qData.png"; helpers that run a mode to a state and press, release and move the pointer.
#pragma once

#include "tests/Game/QuizCore/QuizScreenWorld.h"

#include "Common/DirectGraphics/Texture.h"
#include "Game/QuizCore/QuizQuestion.h"
#include "Game/QuizCore/QuizPicture.h"
#include "Game/morviutility/TextureLoader.h"

#include <vector>

namespace quiztest {

struct SJudge {
    LONG verdict, expression, form;
};

class CFakeQuizMain : public ITaskWork, public IQuizMain {
public:
    const char* GetClassName() const override { return "CFakeQuizMain"; }
    void RequestSe(LONG sound, LONG key) override { sounds.push_back({sound, key}); }
    void ForceSe(LONG sound, LONG key) override { forced.push_back({sound, key}); }
    void HoldSe(bool on) override { hold = on; }
    void StopTimer() override { ++timerStops; }
    void ShowJudge(LONG verdict, LONG expression, LONG form) override {
        judges.push_back({verdict, expression, form});
        judgeDone = autoJudge;
    }
    bool IsJudgeDone() const override { return judgeDone; }
    void SetCharaFeeling(LONG expression, LONG voice) override { feelings.push_back({expression, voice}); }
    void HideTakeoverSigns() override { ++signsHidden; }
    void DismissQuestionObject() override { ++dismissed; }
    void FinishQuestion(LONG correct) override { finished.push_back(correct); }
    void SetCaptionDone() override { judgeDone = true; }

    std::vector<std::pair<LONG, LONG>> sounds, forced, feelings;
    std::vector<SJudge> judges;
    std::vector<LONG> finished;
    bool hold = false, judgeDone = false, autoJudge = true;
    int timerStops = 0, signsHidden = 0, dismissed = 0;
};

class ModeWorld : public ScreenWorld {
protected:
    void SetUp() override {
        ScreenWorld::SetUp();
        if (HasFatalFailure()) return;
        CTaskInfo* t = CreateTask(TQ_HERE, &main_, "");
        ASSERT_NE(t, nullptr);
        fake_ = dynamic_cast<CFakeQuizMain*>(AttachTaskWork(t, ReleaseWorkCallback, CTaskWorkAlloc<CFakeQuizMain>()));
        ASSERT_NE(fake_, nullptr);
        SetTaskProc(t, EmptyTaskStep, nullptr);
        SetTaskDrawProc(t, EmptyTaskStep, nullptr);
        RegisterTask(nullptr, t, 1);
        ASSERT_EQ(sheets_.AddRequest("qData.qarc", "qData.png", true), S_OK);
        ASSERT_EQ(sheets_.Execute(), S_OK);
        ASSERT_TRUE(Until([&] { return sheets_.Poll() != 0; }));
        sheet_ = QuizPictureTexture(sheets_.Find("qData.qarc", "qData.png"));
        ASSERT_NE(sheet_, nullptr);
    }
    void TearDown() override {
        KillTask(main_);
        Frame(16);
        sheets_.Clear();
        ScreenWorld::TearDown();
    }
    // The pointer held at (x, y) for one frame, then released there in the next.
    bool PressRelease(LONG x, LONG y, LONG rx, LONG ry) { return Step(16, {VK_LBUTTON}, x, y) && Step(16, {}, rx, ry); }
    bool MoveTo(LONG x, LONG y) { return Step(16, {}, x, y); }

    CTaskInfo* main_ = nullptr;
    CFakeQuizMain* fake_ = nullptr;
    CQarcMulTextureLoader sheets_;
    CTexture* sheet_ = nullptr;
};

}  // namespace quiztest
