/*
 * Runs the closing phase of an answer mode as a chain of task steps, each installing the next with
 * SetTaskProc. Time-up goes through the judgement wait and a takeover through the display wait and
 * hold; both meet in QuizModeEnd. The mode's work carries the result and fade counts along the
 * chain, and the parent task receives the report.
 */
#include "Game/QuizCore/QuizModeSteps.h"

#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"

namespace {

CTaskInfo* Main(CTaskInfo* task) { return GetTaskParent(task); }

StepResult EndWait(CTaskInfo* task) {
    CQuizModeBase* w = QuizModeOf(task);
    w->WhileEnding();
    if (!w->Faded()) return kStepDone;
    QuizMain_SetCharaFeeling(Main(task), 1, 0);
    // Reported before KillTask because the result lives in this task's work.
    QuizMain_FinishQuestion(Main(task), w->result);
    KillTask(task);
    return kStepDone;
}

StepResult Hold(CTaskInfo* task) {
    if (!MainInput().IsTrigger(0x1) && !QuizModeOf(task)->hold.Finished()) return kStepDone;
    QuizMain_HideTakeoverSigns(Main(task));
    SetTaskProc(task, QuizModeEnd, nullptr);
    return QuizModeEnd(task);
}

}  // namespace

CQuizModeBase* QuizModeOf(CTaskInfo* task) { return task ? dynamic_cast<CQuizModeBase*>(task->GetWork()) : nullptr; }

StepResult QuizModeEnd(CTaskInfo* task) {
    QuizModeOf(task)->StartFadeOuts(task);
    QuizMain_DismissQuestionObject(Main(task));
    SetTaskProc(task, EndWait, nullptr);
    // Called at once, so a mode with no fades counted (0 >= 0) can finish in the same frame.
    return EndWait(task);
}

StepResult QuizModeWaitJudge(CTaskInfo* task) {
    if (!QuizMain_IsJudgeDone(Main(task))) return kStepDone;
    SetTaskProc(task, QuizModeEnd, nullptr);
    return QuizModeEnd(task);
}

StepResult QuizModeTimeUp(CTaskInfo* task) {
    CQuizModeBase* w = QuizModeOf(task);
    w->result = 0;
    QuizMain_ShowJudge(Main(task), 2, 4, w->form);
    SetTaskProc(task, QuizModeWaitJudge, nullptr);
    return kStepDone;
}

StepResult QuizModeWaitDisplay(CTaskInfo* task) {
    CQuizModeBase* w = QuizModeOf(task);
    // Without an answer display the hold starts immediately.
    if (w->answerDisplay && !IsQuizTaskIdle(w->answerDisplay)) return kStepDone;
    w->hold.Start(2000);
    SetTaskProc(task, Hold, nullptr);
    return kStepDone;
}
