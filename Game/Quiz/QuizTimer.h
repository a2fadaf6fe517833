// The quiz's time limit and score display: the remaining time and its bar, the marks of the run,
// the score and its gauge against the clear score, the question counts; it sends the answer mode
// the time-up or takeover message and keeps the score and the answer times of the run.
#pragma once

#include <windows.h>

#include "Game/QuizCore/QuizConfig.h"
#include "Game/QuizCore/QuizQuestion.h"

inline constexpr int kQuizMaxQuestions = 30;

// count x countPer / 100 x (timePer x (limit / 1000) / 100) x 10, left to right in integers.
LONG QuizClearScore(LONG count, LONG countPer, LONG timePer, DWORD limit);
// The points of a correct answer with remaining ms left of limit, for form 1-5.
DWORD QuizAnswerPoints(const SQuizConfig& config, DWORD limit, DWORD remaining, int form);

class TWork_CQuizTimer : public TWork_I3DDraw2<TWork_CQuizTimer> {
public:
    TWork_CQuizTimer() { SetDrawFunc(&TWork_CQuizTimer::DrawFrame); }
    const char* GetClassName() const override { return "TWork_CQuizTimer"; }
    HRESULT DrawFrame(CGraphics*);
    HRESULT DrawFull(CGraphics*);

    void Setup(LONG count, DWORD limit, LONG countPer, LONG timePer);
    void Start(CTaskInfo* task, DWORD hostTime);
    // The running step's work; true once it went idle.
    bool Run(CTaskInfo* task);
    void AddAnswerTime(bool correct);
    bool Record(bool correct, int form);
    bool Cleared() const { return score >= static_cast<DWORD>(clearScore); }

    DWORD remaining = 0;
    LONG questions = 0;
    LONG asked = 0;
    LONG correct = 0;
    LONG rate = 100;
    DWORD score = 0;
    LONG clearScore = 1;
    BYTE marks[kQuizMaxQuestions] = {};
    DWORD totalTime = 0;
    DWORD fastest = 0;
    CTexture* sheet = nullptr;
    DWORD limit = 0;
    DWORD start = 0;
    SQuizCharaRecord* record = nullptr;
    DWORD hostTime = 0;
    CTaskInfo* signs[6] = {};
    bool signsTriggered = false;
    CTaskInfo* mode = nullptr;  // the answer mode the messages go to
    const SQuizConfig* config = &g_QuizConfig;
};

HRESULT CreateQuizTimerTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, SQuizCharaRecord* record);
void QuizTimer_Setup(CTaskInfo* task, LONG count, DWORD limit, LONG countPer, LONG timePer);
void QuizTimer_Start(CTaskInfo* task, DWORD hostTime, CTaskInfo* mode);
bool QuizTimer_Record(CTaskInfo* task, bool correct, int form);
void QuizTimer_AddAnswerTime(CTaskInfo* task, bool correct);
void QuizTimer_Stop(CTaskInfo* task);
