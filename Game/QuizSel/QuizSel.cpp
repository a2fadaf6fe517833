/*
 * Builds a shuffled set of text buttons from packed strings and shows the enlarged correct answer
 * when asked. CreateQuizSelTask hands out the pack inside the new work, and the caller must fill
 * it before Build runs. Build indexes the strings, shuffles the pointers and rewrites the correct
 * number to match the new order, then leaves the decision to the shared choice-mode steps.
 * CreateAnswerDisplay uses that rewritten number, so it depends on Build having run. The answer
 * task then swells, settles, holds and kills itself.
 */
#include "Game/QuizSel/QuizSel.h"

#include "Common/MainWindow/MainWindow.h"
#include "Game/QuizCore/QuizDataCursor.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr SQuizCell kCells[3] = {{339, 1, 396, 71}, {339, 74, 396, 71}, {339, 147, 396, 71}};
constexpr POINT kCentres[4] = {{202, 493}, {598, 493}, {202, 564}, {598, 564}};

TWork_CQuizSelAnswer* Answer(CTaskInfo* task) { return QuizWork<TWork_CQuizSelAnswer>(task); }
// The answer display is a child of the mode task, which is a child of the main task, hence two
// steps up.
CTaskInfo* MainOfChild(CTaskInfo* task) { return GetTaskParent(GetTaskParent(task)); }

// The text of a packed string ({length, text, 0}).
const char* PackedText(const char* record, DWORD* length) {
    CQuizDataCursor c;
    // The length comes first in the record and must be read before the text. A failed read gives
    // an empty string, so callers never have to handle null.
    c.InitField(record);
    *length = c.ReadInt();
    const char* text = c.TakeString(*length);
    return text ? text : "";
}

StepResult AnswerHold(CTaskInfo* task) {
    if (MainInput().IsTrigger(0x1) || Answer(task)->span.Finished()) KillTask(task);
    return kStepDone;
}

StepResult AnswerSettle(CTaskInfo* task) {
    TWork_CQuizSelAnswer* w = Answer(task);
    // Shrinks from 2 to 1.5 over 200 ms: at 100 ms the scale is 2 - 0.5 * 100 / 200 = 1.75. It
    // starts where AnswerSwell ended, so the size does not jump.
    w->scale = 2.0f - 0.5f * static_cast<float>(w->span.Check()) / 200.0f;
    w->text.SetScale(w->scale, w->scale);
    if (!w->span.Finished()) return kStepDone;
    QuizMain_RequestSe(MainOfChild(task), 10, 5);
    w->span.Start(2000);
    SetTaskProc(task, AnswerHold, nullptr);
    return kStepDone;
}

StepResult AnswerSwell(CTaskInfo* task) {
    TWork_CQuizSelAnswer* w = Answer(task);
    // Grows from 1 to 2 over 200 ms; the text gets the same scale as the plate so that both swell
    // together.
    w->scale = 1.0f + static_cast<float>(w->span.Check()) / 200.0f;
    w->text.SetScale(w->scale, w->scale);
    if (!w->span.Finished()) return kStepDone;
    w->span.Start(200);
    SetTaskProc(task, AnswerSettle, nullptr);
    return kStepDone;
}

StepResult AnswerStart(CTaskInfo* task) {
    QuizMain_RequestSe(MainOfChild(task), 0, 5);
    Answer(task)->span.Start(200);
    ShowTask(task);
    SetTaskProc(task, AnswerSwell, nullptr);
    // scale is still 0 here, so the first swell step runs at once to give the newly shown task a
    // real size.
    return AnswerSwell(task);
}

StepResult Build(CTaskInfo* task) {
    auto* w = QuizWork<TWork_CQuizSelMain>(task);
    CQuizDataCursor cursor;
    cursor.InitBuffer(sizeof w->pack, w->pack);
    const DWORD found = cursor.IndexStrings(w->records, static_cast<DWORD>(w->count));
    // Clears the entries for which no string was found, so the button loop can skip them.
    for (DWORD i = found; i < 4; ++i) w->records[i] = nullptr;
    // The correct answer is remembered by its pointer, because the shuffle changes its index. If
    // number 2 ends up first, the loop below finds the pointer at i = 0 and sets correct to 1.
    const char* correctRecord = w->correct >= 1 && w->correct <= w->count ? w->records[w->correct - 1] : nullptr;
    for (LONG i = 0; i < w->count; ++i) {
        const LONG j = std::rand() % w->count;
        if (j != i) std::swap(w->records[i], w->records[j]);
    }
    for (LONG i = 0; i < w->count; ++i) {
        const LONG id = i + 1;
        if (w->records[i] == correctRecord) w->correct = id;
        if (!w->records[i]) continue;
        auto* b = CreateQuizTask<TWork_CQuizSel>(&w->buttons[i], task, "", 230, 0x8000135 + static_cast<DWORD>(id),
                                                 ChoiceButtonWaitStep);
        if (!b) continue;
        // Counts only buttons that were really made; skipped records and failed tasks are left
        // out.
        ++w->created;
        HideTask(w->buttons[i]);
        b->mode = task;
        b->id = id;
        b->sheet = w->sheet;
        b->x = kCentres[i].x;
        b->y = kCentres[i].y;
        for (LONG look = 0; look < 3; ++look) b->cells[look] = kCells[look];
        // Half of the 396 by 71 cell, so x and y name the button's centre.
        b->pivotX = 198.0f;
        b->pivotY = 35.5f;
        b->boxX = 198;
        b->boxY = 35;
        b->inputMask = 0x81;
        DWORD length = 0;
        const char* text = PackedText(w->records[i], &length);
        QuizSetCharText(&b->text, text);
        b->text.SetPosition(b->x - 110, b->y - 13);
    }
    w->faded = 0;
    SetTaskProc(task, ChoiceModeWaitDecision, nullptr);
    return kStepDone;
}

}  // namespace

bool TWork_CQuizSelMain::CreateAnswerDisplay(CTaskInfo* task) {
    auto* a = CreateQuizTask<TWork_CQuizSelAnswer>(&answerDisplay, task, "", 234, 0x800015E, AnswerStart);
    if (!a) {
        ReportErrorSimple(TQ_HERE, "QuizSelAnswer タスクの起動に失敗しました。");
        TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        return false;
    }
    HideTask(answerDisplay);
    a->sheet = sheet;
    a->cell = kCells[0];
    DWORD length = 0;
    const char* text = correct >= 1 && correct <= 4 && records[correct - 1] ? PackedText(records[correct - 1], &length)
                                                                             : "";
    a->text.SetText(text, 24, 400);
    // Two bytes make one character 24 wide: a length of 10 gives 5 characters, 120 in width, and x
    // = (800 - 120) / 2 = 340.
    a->text.SetPosition((800 - static_cast<LONG>(length / 2) * 24) / 2, 280);
    return true;
}

HRESULT TWork_CQuizSel::Draw(CGraphics*) {
    const HRESULT hr = DrawButton(faded);
    // The text is left out while the button is faded or below full size.
    if (!faded && scale >= 1.0f) text.Draw();
    return hr;
}

HRESULT TWork_CQuizSelAnswer::Draw(CGraphics*) {
    const HRESULT hr = QuizDrawCell(sheet, cell, static_cast<float>(x), static_cast<float>(y), 198.0f, 35.5f, scale);
    text.Draw();
    return hr;
}

LONG CreateQuizSelTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, LONG correctIndex, LONG count,
                       BYTE** pack, DWORD* size) {
    CQuizChoiceMode* base = CreateChoiceModeTask(slot, main, CTaskWorkAlloc<TWork_CQuizSelMain>(), Build);
    auto* w = dynamic_cast<TWork_CQuizSelMain*>(base);
    if (!w) return -1;
    w->sheet = sheet;
    w->correct = correctIndex;
    // Build needs 1 to 4: it takes rand() modulo count, and records has four entries. So 0 becomes
    // 1 and 9 becomes 4.
    w->count = count < 1 ? 1 : count > 4 ? 4 : count;
    if (pack) *pack = w->pack;
    if (size) *size = sizeof w->pack;
    return 0;
}
