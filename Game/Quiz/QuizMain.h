// One quiz run for one quiz character and question set: music, background, host and sheets, the
// set's title, the questions chosen and handed one by one to the answer mode of their form, the
// time limit and the host who may answer first, the judgement and score of every answer, the end
// caption and fade, and the result record.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/CdReader3.h"
#include "Game/Quiz/ProbabilityTime.h"
#include "Game/QuizChar/QuizChar.h"
#include "Game/QuizCore/QuizConfig.h"
#include "Game/QuizCore/QuizData.h"
#include "Game/QuizCore/QuizQuestion.h"
#include "Game/morviutility/TextureLoader.h"

#include <functional>
#include <vector>

struct SQuizChoice {
    int form = 0;
    DWORD index = 0;
};

// count places of set (0: a random form per place) from tableSize questions; offers(index, form)
// tests a question. Too few questions of a form warn and repeat the first chosen.
HRESULT ChooseQuizQuestions(int set, LONG count, DWORD tableSize, const std::function<bool(DWORD, int)>& offers,
                            std::vector<SQuizChoice>* out);
// The configuration and the character's set entry fit a run (0x8007000D, logged, when not).
HRESULT ValidateQuizRun(const SQuizConfig& config, const SQuizCharaRecord* record, int set);
// The host's answer time of a question of set 0 (0: the host does not answer).
DWORD QuizHostTime(const SQuizConfig& config, const SQuizCharaRecord& record, int form, LONG answerChars,
                   CProbabilityTime* picker);

class TWork_CQuizMain : public TWork_I3DDraw, public IQuizMain {
public:
    ~TWork_CQuizMain() override;
    const char* GetClassName() const override { return "TWork_CQuizMain"; }
    HRESULT DrawInScene(CGraphics*) override;

    void RequestSe(LONG sound, LONG key) override;
    void ForceSe(LONG sound, LONG key) override;
    void HoldSe(bool on) override;
    void StopTimer() override;
    void ShowJudge(LONG verdict, LONG expression, LONG voiceChoice) override;
    bool IsJudgeDone() const override { return captionDone != 0; }
    void SetCharaFeeling(LONG expression, LONG voiceChoice) override;
    void HideTakeoverSigns() override;
    void DismissQuestionObject() override;
    void FinishQuestion(LONG correct) override;
    void SetCaptionDone() override { captionDone = 1; }

    HRESULT Dispatch(CTaskInfo* task, LONG* answerChars);
    HRESULT WriteResult();

    CTaskInfo* endFade = nullptr;
    CTaskInfo* soundPlayer = nullptr;
    CTaskInfo* background = nullptr;
    CTaskInfo* host = nullptr;
    CTaskInfo* timer = nullptr;
    CTaskInfo* window = nullptr;
    CTaskInfo* object = nullptr;
    CTaskInfo* answer = nullptr;
    SQuizCharaRecord* record = nullptr;
    SQuizQuestion question;
    CQarcMulTextureLoader loader;
    CTexture* sheet = nullptr;
    CTexture* captions = nullptr;
    LONG captionDone = 0;
    LONG answerDone = 0;
    CCdReader3Factor table;
    LONG answerCorrect = 0;
    LONG objectKind = 0;
    int set = 0;
    DWORD tableSize = 0;
    std::vector<SQuizChoice> chosen;
    LONG asked = 0;
    CProbabilityTime picker;
    DWORD hostTime = 0;
    bool missingLogged = false;
};

// set 0 mixed, 1-5 one form. E_FAIL (logged) when the task cannot be made; the configuration and
// the record are validated first (0x8007000D).
HRESULT CreateQuizMainTask(CTaskInfo** slot, CTaskInfo* parent, SQuizCharaRecord* record, int set);
