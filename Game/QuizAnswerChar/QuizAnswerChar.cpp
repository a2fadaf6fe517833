/*
 * Flies the characters of an answer into a centred row. CreateQuizAnswerRow makes one hidden task
 * per character with a growing delay; each waits, shows itself, moves and scales to its target and
 * goes idle. One time span serves first the delay, then the flight.
 */
#include "Game/QuizAnswerChar/QuizAnswerChar.h"

#include "Lib/app/TraceLog.h"

namespace {

TWork_CQuizAnswerChar* Work(CTaskInfo* task) { return QuizWork<TWork_CQuizAnswerChar>(task); }

StepResult Flight(CTaskInfo* task) {
    TWork_CQuizAnswerChar* w = Work(task);
    bool done = false;
    w->span.Check(&done);
    w->Place(w->span.Lerp(w->startX, w->targetX), w->span.Lerp(w->startY, w->targetY),
             w->span.LerpF(w->startScale, w->endScale));
    if (!done) return kStepDone;
    // Only odd places ask for a sound, so a row of one is silent. The place serves as the key,
    // which tells one landing from the next.
    if (w->index % 2) QuizMain_RequestSe(GetTaskParent(GetTaskParent(task)), 10, w->index);
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

StepResult FlightStart(CTaskInfo* task) {
    Work(task)->span.Start(Work(task)->duration);
    ShowTask(task);
    SetTaskProc(task, Flight, nullptr);
    return Flight(task);
}

StepResult DelayWait(CTaskInfo* task) {
    if (!Work(task)->span.Finished()) return kStepDone;
    return FlightStart(task);
}

StepResult First(CTaskInfo* task) {
    TWork_CQuizAnswerChar* w = Work(task);
    QuizSetCharText(&w->text, w->character);
    const SIZE s = w->text.Measure();
    // Anchoring at the middle makes the character scale about its centre, as the frame does.
    w->text.SetAnchor(s.cx / 2, s.cy / 2);
    w->span.Start(w->delay);
    w->Place(w->startX, w->startY, w->startScale);
    SetTaskProc(task, DelayWait, nullptr);
    return kStepDone;
}

}  // namespace

// For 4 items of width 62 and gap 4 the row starts at 270, so the centres run from 301 to 499,
// symmetric about 400.
LONG QuizRowCentre(LONG n, LONG i, LONG w, LONG g) { return (g - n * (w + g) + 800) / 2 + i * (w + g) + w / 2; }

void TWork_CQuizAnswerChar::Place(LONG px, LONG py, float s) {
    x = px, y = py, scale = s;
    const CMrvCharRender* c = text.GetChar(0);
    // Takes the first glyph's body offset out of the position; with no glyph the offset is 0.
    const LONG bx = c ? c->GetCellInfo().bodyX : 0, by = c ? c->GetCellInfo().bodyY : 0;
    text.SetPosition(x - bx, y - by);
    text.SetScale(scale, scale);
}

HRESULT TWork_CQuizAnswerChar::Draw(CGraphics*) {
    const HRESULT hr = QuizDrawCell(sheet, cell, static_cast<float>(x), static_cast<float>(y), 26, 26, scale, 0,
                                    0xFFFFC4C4u);
    text.Draw();
    return hr;
}

HRESULT CreateQuizAnswerCharTask(CTaskInfo** slot, CTaskInfo* parent, CTexture* sheet, LONG n, LONG i,
                                 const char* character, DWORD delay, DWORD duration, LONG style) {
    auto* w = CreateQuizTask<TWork_CQuizAnswerChar>(slot, parent, "", 250, 0x8000208 + static_cast<DWORD>(i), First);
    if (!w) return E_FAIL;
    HideTask(*slot);
    w->sheet = sheet;
    w->index = i;
    if (character) {
        w->character[0] = character[0];
        // The second byte is read only after a non-zero first one, so an empty string is not read
        // past its end.
        w->character[1] = character[0] ? character[1] : 0;
    }
    w->targetX = QuizRowCentre(n, i, 62, 4);
    w->targetY = 300;
    w->endScale = 1.2f;
    switch (style) {
    case 0:
        w->startX = 800, w->startY = 300, w->startScale = 1.2f;
        break;
    case 1:
        // The start row is packed at 20 per character without gaps: 4 characters start at 370,
        // 390, 410 and 430.
        w->startX = QuizRowCentre(n, i, 20, 0), w->startY = 200, w->startScale = 0.5f;
        break;
    default:
        w->startX = w->targetX, w->startY = w->targetY, w->startScale = 0.5f;
        break;
    }
    w->delay = delay;
    w->duration = duration;
    return S_OK;
}

HRESULT CreateQuizAnswerRow(CTaskInfo** slots, CTaskInfo* parent, CTexture* sheet, const char* text, LONG n,
                            LONG style, const char* who, CTaskInfo** last) {
    for (LONG i = 0; i < n; ++i) {
        // Dividing before multiplying rounds the spacing down: 6 characters start 66 ms apart, the
        // last at 330. With n at 0 the loop body, and so the division, is not reached.
        const HRESULT hr = CreateQuizAnswerCharTask(&slots[i], parent, sheet, n, i, text + 2 * i,
                                                    400u / static_cast<DWORD>(n) * static_cast<DWORD>(i), 400, style);
        // Stops at the first failure; the characters already made stay in their slots.
        if (FAILED(hr)) {
            ReportErrorSimple(TQ_HERE, "QuizAnswerChar タスク（for %s）の起動に失敗しました。", who);
            Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(hr), static_cast<int>(i));
            return hr;
        }
        if (last) *last = slots[i];
    }
    return S_OK;
}
