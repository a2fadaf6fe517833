// The steps every answer mode ends with: the wait for the judgement, the time-up judgement, the
// hold after a takeover's answer display, and the end (the mode's fade-outs, the question object
// sent away, then the report to the main task once the faded objects are counted).
#pragma once

#include <windows.h>

#include "Game/QuizCore/QuizQuestion.h"

class CQuizModeBase : public TWork_IQuizQuestion {
public:
    virtual ~CQuizModeBase() = default;
    // Starts the end's fade-outs.
    virtual void StartFadeOuts(CTaskInfo* task) = 0;
    // The objects whose fades the end waits for are gone.
    virtual bool Faded() const { return faded >= created; }
    // Each frame of the end's wait (a fade of the mode's own).
    virtual void WhileEnding() {}

    LONG form = 0;  // the question type handed to the judgement
    LONG faded = 0;
    LONG created = 0;
    CQuizTimeSpan hold;
};

CQuizModeBase* QuizModeOf(CTaskInfo* task);
StepResult QuizModeEnd(CTaskInfo* task);
StepResult QuizModeWaitJudge(CTaskInfo* task);
// Result 0, the time-up judgement (2, feeling 4), then the wait for it.
StepResult QuizModeTimeUp(CTaskInfo* task);
// Once the answer display (the last answer character) rests: 2000 ms or a new click, the signs
// hidden, the end.
StepResult QuizModeWaitDisplay(CTaskInfo* task);
