/*
 * Runs one caption as a chain of timed task steps, each handing over to the next when its span
 * ends. Start depends on the fields that CreateQuizCaptionTask sets after making the task. Modes 0
 * to 3 show one picture for up to three seconds, while mode 4 fades in a title, crosses it through
 * two more pictures and fades out. Both paths call Done once on the parent and end by killing
 * their own task.
 */
#include "Game/QuizRt/QuizRt.h"

#include "Common/MainWindow/MainWindow.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/InputPlus.h"

namespace {

struct SCaptionLook {
    SQuizCell cell;
    POINT place;
};
// Indexed directly by mode, so the order is fixed. Each place centres its cell in 800 by 600: (800
// - 351) / 2 = 224 and (600 - 204) / 2 = 198.
constexpr SCaptionLook kJudgements[4] = {
    {{496, 529, 351, 204}, {224, 198}},
    {{496, 735, 351, 204}, {224, 198}},
    {{496, 397, 462, 130}, {169, 235}},
    {{496, 265, 462, 130}, {169, 235}},
};
constexpr SQuizCell kTitleSecond{496, 1, 462, 130}, kTitleThird{496, 133, 462, 130};
constexpr POINT kTitlePlace{153, 184}, kTitlePlace2{169, 235};

TWork_CQuizRt* Work(CTaskInfo* task) { return QuizWork<TWork_CQuizRt>(task); }

void Done(CTaskInfo* task) { QuizMain_SetCaptionDone(GetTaskParent(task)); }

StepResult Hold(CTaskInfo* task) {
    if (!Work(task)->span.Finished() && !MainInput().IsTrigger(0x1)) return kStepDone;
    Done(task);
    KillTask(task);
    return kStepDone;
}

StepResult FadeOutLast(CTaskInfo* task) {
    TWork_CQuizRt* w = Work(task);
    w->alpha = w->span.Lerp(255, 0);
    if (w->span.Finished()) KillTask(task);
    return kStepDone;
}

StepResult CrossThird(CTaskInfo* task) {
    TWork_CQuizRt* w = Work(task);
    w->alpha = w->span.Lerp(0, 255);
    if (!w->span.Finished()) return kStepDone;
    // The parent is told before the last 300 ms fade, so it need not wait for the caption to
    // vanish.
    Done(task);
    w->SetDrawFunc(&TWork_CQuizRt::DrawSingle);
    w->span.Start(300);
    SetTaskProc(task, FadeOutLast, nullptr);
    return kStepDone;
}

StepResult CrossSecond(CTaskInfo* task) {
    TWork_CQuizRt* w = Work(task);
    // alpha belongs to cell and DrawCross gives cell2 the remainder, so this falling value brings
    // the second picture in. At 0 the first is invisible and its cell can be swapped unseen.
    w->alpha = w->span.Lerp(255, 0);
    if (!w->span.Finished()) return kStepDone;
    // The third picture takes the first's part and fades in over the second.
    w->cell = kTitleThird;
    w->place = kTitlePlace2;
    w->alpha = 0;
    w->span.Start(800);
    SetTaskProc(task, CrossThird, nullptr);
    return kStepDone;
}

StepResult TitleHold(CTaskInfo* task) {
    TWork_CQuizRt* w = Work(task);
    if (!w->span.Finished()) return kStepDone;
    w->SetDrawFunc(&TWork_CQuizRt::DrawCross);
    w->span.Start(1000);
    SetTaskProc(task, CrossSecond, nullptr);
    return kStepDone;
}

StepResult TitleIn(CTaskInfo* task) {
    TWork_CQuizRt* w = Work(task);
    w->alpha = w->span.Lerp(0, 255);
    if (!w->span.Finished()) return kStepDone;
    w->span.Start(1000);
    SetTaskProc(task, TitleHold, nullptr);
    return kStepDone;
}

StepResult Start(CTaskInfo* task) {
    TWork_CQuizRt* w = Work(task);
    ShowTask(task);
    if (w->mode == 4) {
        w->alpha = 0;
        w->span.Start(500);
        SetTaskProc(task, TitleIn, nullptr);
        return TitleIn(task);
    }
    w->span.Start(3000);
    SetTaskProc(task, Hold, nullptr);
    return kStepDone;
}

}  // namespace

HRESULT TWork_CQuizRt::DrawSingle(CGraphics*) {
    return QuizDrawCell(static_cast<CTexture*>(textureHolder), cell, static_cast<float>(place.x),
                        static_cast<float>(place.y), 0, 0, 1, 0, QuizAlpha(alpha));
}

HRESULT TWork_CQuizRt::DrawCross(CGraphics* g) {
    // The two alphas add up to 255: at alpha 55 the second picture gets 200. cell is drawn last
    // and so lies on top.
    QuizDrawCell(static_cast<CTexture*>(textureHolder), cell2, static_cast<float>(place2.x),
                 static_cast<float>(place2.y), 0, 0, 1, 0, QuizAlpha(255 - alpha));
    return DrawSingle(g);
}

HRESULT CreateQuizCaptionTask(CTaskInfo* parent, CTexture* sheet, LONG mode, LONG index) {
    if (mode < 0 || mode > 4 || index < 0 || index > 5) return E_INVALIDARG;
    TWork_CQuizRt* w = CreateQuizTask<TWork_CQuizRt>(nullptr, parent, "QuizRt", 1010, 0x80003E8, Start);
    if (!w) return E_FAIL;
    w->textureHolder = sheet;
    w->mode = mode;
    w->index = index;
    if (mode < 4) {
        w->cell = kJudgements[mode].cell;
        w->place = kJudgements[mode].place;
    } else {
        // Titles are stacked 134 apart, a height of 132 plus a gap of 2: index 2 starts at 1 + 134
        // * 2 = 269.
        w->cell = {1, 1 + 134 * index, 493, 132};
        w->place = kTitlePlace;
        w->cell2 = kTitleSecond;
        w->place2 = kTitlePlace2;
    }
    return S_OK;
}
