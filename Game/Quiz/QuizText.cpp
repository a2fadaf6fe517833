/*
 * Fades in the question window and passes the question's lines to a text task created under it.
 * The first step creates that text task, starts the fade and hands over to FadeIn, which raises
 * alpha until the fade ends, sets shown and leaves the task idle. Both draw methods read alpha,
 * and the source number decides which of them is in use.
 */
#include "Game/Quiz/QuizText.h"

#include "Lib/app/TraceLog.h"

namespace {

TWork_CQuizText* Work(CTaskInfo* task) { return QuizWork<TWork_CQuizText>(task); }

StepResult FadeIn(CTaskInfo* task) {
    TWork_CQuizText* w = Work(task);
    if (!QuizFadeIn(w->fade, &w->alpha)) return kStepDone;
    w->shown = 1;
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

StepResult First(CTaskInfo* task) {
    TWork_CQuizText* w = Work(task);
    SQuestionTextParam p;
    p.movePriority = 22;
    p.drawPriority = 0x80000CA;
    p.itemValue = 200;
    p.links = 0;
    p.lineCapacity = 3;
    p.textPack = &w->pack;
    const HRESULT hr = CreateQuestionText(&w->text, task, &p);
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "error");
        return kStepError;
    }
    const POINT at{42, 330};
    SetQuestionTextPosition(w->text, &at);
    ShowTask(task);
    w->fade.Start(w->fade.duration);
    SetTaskProc(task, FadeIn, nullptr);
    // Runs the first fade step at once, so alpha is set in the same step that shows the task.
    return FadeIn(task);
}

}  // namespace

HRESULT TWork_CQuizText::DrawPlain(CGraphics*) {
    auto* sheet = static_cast<CTexture*>(textureHolder);
    // The backing goes first, at about three quarters of the window's opacity: alpha 255 gives
    // 192, alpha 128 gives 96.
    QuizDrawCell(sheet, {1, 715, 764, 131}, 18, 298, 0, 0, 1, 0, QuizAlpha(alpha * 192 / 255));
    return QuizDrawCell(sheet, {1, 848, 800, 165}, 0, 282, 0, 0, 1, 0, QuizAlpha(alpha));
}

HRESULT TWork_CQuizText::DrawSource(CGraphics* g) {
    auto* sheet = static_cast<CTexture*>(textureHolder);
    DrawPlain(g);
    // Captions are stacked in the sheet, one row per source from 1: source 3 takes its backing
    // from y 727 and its caption from y 887. Source 0 has no row, which is why QuizText_SetSource
    // pairs it with DrawPlain.
    QuizDrawCell(sheet, {898, 689 + 19 * (source - 1), 125, 17}, 36, 424, 0, 0, 1, 0, QuizAlpha(alpha * 192 / 255));
    return QuizDrawCell(sheet, {894, 841 + 23 * (source - 1), 129, 21}, 34, 422, 0, 0, 1, 0, QuizAlpha(alpha));
}

HRESULT CreateQuizTextTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, DWORD fadeTime) {
    TWork_CQuizText* w = CreateQuizTask<TWork_CQuizText>(slot, main, "", 21, 0x80000C8, First);
    if (!w) return E_FAIL;
    w->textureHolder = sheet;
    w->fade.duration = fadeTime;
    return S_OK;
}

void QuizText_SetSource(CTaskInfo* task, LONG n) {
    TWork_CQuizText* w = Work(task);
    if (!w) return;
    // A number outside 0 to 8 is logged and shown as a window without a caption; the question
    // still runs.
    if (n < 0 || n > 8) {
        TraceHr(1, TQ_HERE, kLogWarning, "出題元の商品名が不正です。");
        n = 0;
    }
    w->source = n;
    w->SetDrawFunc(n ? &TWork_CQuizText::DrawSource : &TWork_CQuizText::DrawPlain);
}

HRESULT QuizText_SetLines(CTaskInfo* task, const SQuestionTextLine* lines, DWORD count, LONG n) {
    TWork_CQuizText* w = Work(task);
    if (!w) return S_OK;
    QuizText_SetSource(task, n);
    ClearQuestionText(w->text);
    return SetQuestionTextLines(w->text, lines, count);
}

bool QuizText_IsShown(CTaskInfo* task) {
    TWork_CQuizText* w = Work(task);
    return w && w->shown;
}
