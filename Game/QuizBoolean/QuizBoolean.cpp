/*
 * Builds the two-button mode on top of the shared choice-mode and button steps, and supplies the
 * answer symbol for a takeover. Build makes the buttons once and hands over to the shared wait for
 * a decision. The answer symbol is a child task with its own chain: start, 400 ms zoom, then a
 * hold that ends by killing the task, which is what the mode waits for.
 */
#include "Game/QuizBoolean/QuizBoolean.h"

#include "Common/MainWindow/MainWindow.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Ids select the column and looks the row, with a gap of 2 pixels between cells. Id 2 with look 1
// gives left 170, top 151.
SQuizCell Cell(LONG id, LONG look) { return {id == 1 ? 1 : 170, 1 + 150 * look, 167, 148}; }

TWork_CQuizBooleanAnswer* Answer(CTaskInfo* task) { return QuizWork<TWork_CQuizBooleanAnswer>(task); }

StepResult AnswerHold(CTaskInfo* task) {
    // A trigger or the end of the 2000 ms ends the task; the mode sees that it is no longer alive
    // and moves on.
    if (MainInput().IsTrigger(0x1) || Answer(task)->span.Finished()) KillTask(task);
    return kStepDone;
}

StepResult AnswerZoom(CTaskInfo* task) {
    TWork_CQuizBooleanAnswer* w = Answer(task);
    bool done = false;
    const float t = static_cast<float>(w->span.Check(&done));
    // Scale runs from 6 to 2 while the angle falls from 90 degrees: at t = 200 they are 4 and 45
    // degrees.
    w->scale = 6.0f - 4.0f * t / 400.0f;
    if (!done) {
        w->angle = (90.0f - 90.0f * t / 400.0f) * kPi / 180.0f;
        return kStepDone;
    }
    // The parent is the mode task and its parent the main task, which takes the sound request.
    QuizMain_RequestSe(GetTaskParent(GetTaskParent(task)), 10, 3);
    w->span.Start(2000);
    SetTaskProc(task, AnswerHold, nullptr);
    return kStepDone;
}

StepResult AnswerStart(CTaskInfo* task) {
    Answer(task)->span.Start(400);
    ShowTask(task);
    SetTaskProc(task, AnswerZoom, nullptr);
    return AnswerZoom(task);
}

StepResult Build(CTaskInfo* task) {
    auto* w = QuizWork<TWork_CQuizBooleanMain>(task);
    // Indexed by id - 1, so id 1 stands on the right of the screen although its cells are in the
    // left column of the sheet.
    const POINT centres[2] = {{491, 518}, {308, 518}};
    for (LONG id = 1; id <= 2; ++id) {
        auto* b = CreateQuizTask<TWork_CQuizBoolean>(&w->buttons[id - 1], task, "", 230,
                                                     0x8000135 + static_cast<DWORD>(id), ChoiceButtonWaitStep);
        // A button that could not be made is left out of the created count, so the mode does not
        // wait for it to fade.
        if (!b) continue;
        ++w->created;
        HideTask(w->buttons[id - 1]);
        b->mode = task;
        b->id = id;
        b->sheet = w->sheet;
        b->x = centres[id - 1].x;
        b->y = centres[id - 1].y;
        for (LONG look = 0; look < 3; ++look) b->cells[look] = Cell(id, look);
        b->pivotX = 83.5f;
        b->pivotY = 74.0f;
        // Whole-number halves of the 167 by 148 cell. For id 1 the hit box starts at 491 - 83 =
        // 408 and ends before 575.
        b->boxX = 83;
        b->boxY = 74;
    }
    w->faded = 0;
    SetTaskProc(task, ChoiceModeWaitDecision, nullptr);
    return kStepDone;
}

}  // namespace

bool TWork_CQuizBooleanMain::CreateAnswerDisplay(CTaskInfo* task) {
    auto* a = CreateQuizTask<TWork_CQuizBooleanAnswer>(&answerDisplay, task, "", 232, 0x800014A, AnswerStart);
    if (!a) {
        ReportErrorSimple(TQ_HERE, "QuizBooleanAnswer タスクの起動に失敗しました。");
        TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        return false;
    }
    HideTask(answerDisplay);
    a->sheet = sheet;
    // Uses the pointer-over look of the correct button's symbol.
    a->cell = Cell(correct, 1);
    return true;
}

HRESULT TWork_CQuizBooleanAnswer::Draw(CGraphics*) {
    return QuizDrawCell(sheet, cell, static_cast<float>(x), static_cast<float>(y), 83.5f, 74.0f, scale, angle);
}

LONG CreateQuizBooleanTask(CTaskInfo** slot, CTaskInfo* main, bool correctIsSecond, CTexture* sheet) {
    CQuizChoiceMode* w = CreateChoiceModeTask(slot, main, CTaskWorkAlloc<TWork_CQuizBooleanMain>(), Build);
    if (!w) return -1;
    // Sheet and correct id are set after creation but before Build runs on a later frame; Build
    // copies the sheet into the buttons.
    w->sheet = sheet;
    // These values match the button ids, because the decision is judged by comparing the chosen id
    // with this one.
    w->correct = correctIsSecond ? 2 : 1;
    return 0;
}
