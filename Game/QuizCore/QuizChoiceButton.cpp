/*
 * Runs the buttons and the mode that owns them as separate tasks which talk through the mode's
 * work object. A button reports its release with Decide, and its siblings notice the chosen id on
 * their own steps. The mode waits for that id, judges it and passes on to the shared mode steps,
 * while time-up and takeover messages replace its current step. Finished fades are counted in the
 * mode, which is how it knows that its buttons are gone.
 */
#include "Game/QuizCore/QuizChoiceButton.h"

#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"

namespace {

CQuizChoiceMode* ModeOf(const CQuizChoiceButton* b) { return QuizWork<CQuizChoiceMode>(b->mode); }

StepResult FadeOutStep(CTaskInfo* task) {
    CQuizChoiceButton* b = ChoiceButtonOf(task);
    bool done = false;
    const DWORD e = b->span.Check(&done);
    // Falls from 255 to 0 over 400 ms; at 100 ms it is 255 - 63 = 192.
    b->alpha = 255 - static_cast<LONG>(255 * e / 400);
    if (!done) return kStepDone;
    // Counted before the task is killed, because the mode compares this count with the number of
    // buttons created.
    if (CQuizChoiceMode* m = ModeOf(b)) m->ButtonFaded();
    KillTask(task);
    return kStepDone;
}

StepResult InteractiveStep(CTaskInfo* task) {
    CQuizChoiceButton* b = ChoiceButtonOf(task);
    CQuizChoiceMode* m = ModeOf(b);
    // Checked before any input, so once a choice exists no other button can react. The chosen
    // button idles and stays visible until StartFadeOuts; the others fade at once.
    if (m && m->ChosenId() > 0) {
        if (m->ChosenId() == b->id) SetTaskProc(task, EmptyTaskStep, nullptr);
        else ChoiceButtonStartFadeOut(task);
        return kStepDone;
    }
    CInputPlus& in = MainInput();
    if (!b->Inside(in.GetMouseX(), in.GetMouseY())) {
        b->look = 0;
        return kStepDone;
    }
    CTaskInfo* main = GetTaskParent(b->mode);
    if (in.IsPress(b->inputMask)) {
        b->look = 2;
        QuizMain_RequestSe(main, 0, b->id);
    } else if (in.IsRelease(b->inputMask)) {
        b->look = 0;
        // Only the decision that was accepted stops the timer; the release sound is requested
        // either way.
        if (m && m->Decide(b->id, task)) QuizMain_StopTimer(main);
        QuizMain_RequestSe(main, 1, b->id);
    } else {
        b->look = 1;
        QuizMain_RequestSe(main, 0, b->id);
    }
    return kStepDone;
}

StepResult GrowStep(CTaskInfo* task) {
    CQuizChoiceButton* b = ChoiceButtonOf(task);
    bool done = false;
    // Elapsed time is the scale, so 100 ms gives 0.25. The end sets exactly 1.
    b->scale = static_cast<float>(b->span.Check(&done)) / 400.0f;
    if (done) {
        b->scale = 1.0f;
        SetTaskProc(task, InteractiveStep, nullptr);
    }
    return kStepDone;
}

StepResult DelayStep(CTaskInfo* task) {
    CQuizChoiceButton* b = ChoiceButtonOf(task);
    if (!b->span.Finished()) return kStepDone;
    ShowTask(task);
    b->span.Start(400);
    SetTaskProc(task, GrowStep, nullptr);
    return GrowStep(task);
}

}  // namespace

CQuizChoiceButton* ChoiceButtonOf(CTaskInfo* task) {
    // The button class is a base beside the task work, so only a dynamic cast reaches it. A null
    // task or work of another kind gives null.
    return task ? dynamic_cast<CQuizChoiceButton*>(task->GetWork()) : nullptr;
}

bool CQuizChoiceButton::Inside(LONG mx, LONG my) const {
    const LONG left = x - boxX, top = y - boxY;
    // Left and top edges are inside, right and bottom are not. The normal cell's size counts for
    // every look, and the scale is ignored.
    return mx >= left && mx < left + cells[0].width && my >= top && my < top + cells[0].height;
}

HRESULT CQuizChoiceButton::DrawButton(bool fadedLook) const {
    // A look outside 0 to 2 falls back to the normal cell.
    const SQuizCell& cell = cells[look < 0 || look > 2 ? 0 : look];
    if (fadedLook) return QuizDrawCell(sheet, cell, static_cast<float>(x), static_cast<float>(y), pivotX, pivotY, 1.0f,
                                       0, QuizAlpha(alpha));
    return QuizDrawCell(sheet, cell, static_cast<float>(x), static_cast<float>(y), pivotX, pivotY, scale);
}

StepResult ChoiceButtonWaitStep(CTaskInfo* task) {
    CQuizChoiceButton* b = ChoiceButtonOf(task);
    b->span.Start(b->delay);
    SetTaskProc(task, DelayStep, nullptr);
    return DelayStep(task);
}

StepResult ChoiceButtonFrozenStep(CTaskInfo* task) {
    if (CQuizChoiceButton* b = ChoiceButtonOf(task)) b->look = 0;
    return kStepDone;
}

void ChoiceButtonFreeze(CTaskInfo* task) {
    // Replacing the step takes the button away from the input code, so it can no longer decide.
    if (ChoiceButtonOf(task)) SetTaskProc(task, ChoiceButtonFrozenStep, nullptr);
}

void ChoiceButtonStartFadeOut(CTaskInfo* task) {
    CQuizChoiceButton* b = ChoiceButtonOf(task);
    // A second call must not restart the fade, or the button would take longer to be counted.
    if (!b || b->faded) return;
    b->faded = true;
    b->alpha = 255;
    b->span.Start(400);
    SetTaskProc(task, FadeOutStep, nullptr);
}

// The mode.
namespace {

CQuizChoiceMode* Mode(CTaskInfo* task) { return QuizWork<CQuizChoiceMode>(task); }
CTaskInfo* Main(CTaskInfo* task) { return GetTaskParent(task); }

StepResult WaitAnswerDisplay(CTaskInfo* task) {
    // The display ends itself by killing its task, so being alive is the only signal needed.
    if (IsTaskAlive(Mode(task)->answerDisplay)) return kStepDone;
    QuizMain_HideTakeoverSigns(Main(task));
    SetTaskProc(task, QuizModeEnd, nullptr);
    return QuizModeEnd(task);
}

StepResult Takeover(CTaskInfo* task) {
    CQuizChoiceMode* w = Mode(task);
    // A takeover counts as not answered correctly, whatever the player was doing.
    w->result = 0;
    if (!w->CreateAnswerDisplay(task)) return kStepError;
    QuizMain_SetCharaFeeling(Main(task), 2, 0);
    SetTaskProc(task, WaitAnswerDisplay, nullptr);
    return kStepDone;
}

}  // namespace

void CQuizChoiceMode::StartFadeOuts(CTaskInfo*) {
    if (chosen > 0) ChoiceButtonStartFadeOut(chosenTask);
    else
        for (CTaskInfo* b : buttons) ChoiceButtonStartFadeOut(b);
}

bool CQuizChoiceMode::Faded() const {
    bool any = false;
    for (CTaskInfo* b : buttons) any = any || b;
    // With no button tasks at all there is nothing to wait for, so the mode counts as faded.
    return faded >= created || !any;
}

bool CQuizChoiceMode::Decide(LONG id, CTaskInfo* button) {
    // Zero means undecided, so button ids must start at 1.
    if (chosen) return false;
    chosen = id;
    chosenTask = button;
    return true;
}

StepResult ChoiceModeWaitDecision(CTaskInfo* task) {
    CQuizChoiceMode* w = Mode(task);
    if (w->chosen <= 0) return kStepDone;
    w->result = w->chosen == w->correct ? 1 : 0;
    QuizMain_ShowJudge(Main(task), w->result, w->result ? 2 : 3, w->form);
    SetTaskProc(task, QuizModeWaitJudge, nullptr);
    return kStepDone;
}

HRESULT ChoiceModeHook(CTaskInfo* task, DWORD code, LPARAM) {
    CQuizChoiceMode* w = Mode(task);
    if (!w || (code != kQuizMsgTimeUp && code != kQuizMsgTakeover)) return S_OK;
    // All buttons are frozen before the step changes, so none can decide during the time-up or
    // takeover path. A null slot is ignored.
    for (CTaskInfo* b : w->buttons) ChoiceButtonFreeze(b);
    SetTaskProc(task, code == kQuizMsgTimeUp ? QuizModeTimeUp : Takeover, nullptr);
    return S_OK;
}

CQuizChoiceMode* CreateChoiceModeTask(CTaskInfo** slot, CTaskInfo* main, const ITaskWorkAlloc& alloc, TaskProc build) {
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    auto* w = task ? dynamic_cast<CQuizChoiceMode*>(AttachTaskWork(task, ReleaseWorkCallback, alloc)) : nullptr;
    if (!w) {
        // A task without usable work is deleted and the slot cleared, so the caller is not left
        // with a pointer to it.
        if (task) DeleteTask(task, __FILE__, __LINE__);
        if (slot) *slot = nullptr;
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    SetTaskMovePriority(task, 210);
    SetTaskProc(task, AdvanceToStoredStep, build);
    task->SetMessageHook(ChoiceModeHook);
    // Registering under the main task makes it the parent, which the steps use to reach it.
    RegisterTask(main, task, 1);
    return w;
}
