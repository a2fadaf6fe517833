/*
 * Runs the countdown of each question and keeps and draws the score of the run. Setup fixes the
 * limit and the clear score once; then each question goes through Start, which makes Run the
 * task's step until it sends the answer mode a time-up or takeover message and goes idle.
 * AddAnswerTime and Record both derive the time used from remaining, and Record clears it, so the
 * answer time has to be added first. DrawFull shows the same fields.
 */
#include "Game/Quiz/QuizTimer.h"

#include "Game/QuizChar/QuizChar.h"
#include "Game/QuizCore/QuizData.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>

namespace {

TWork_CQuizTimer* Work(CTaskInfo* task) { return QuizWork<TWork_CQuizTimer>(task); }

// A digit strip: glyph 0 at (x, y), w x h, the next one step further right (or down).
struct SDigits {
    LONG x, y, w, h, step;
    bool down;
};

void DrawDigit(CTexture* sheet, const SDigits& d, LONG digit, LONG sx, LONG sy) {
    // The step runs along one axis of the sheet: digit 3 of the big score strip (y 1, step 61,
    // down) is cut at y 184.
    const SQuizCell cell{d.down ? d.x : d.x + d.step * digit, d.down ? d.y + d.step * digit : d.y, d.w, d.h};
    QuizDrawCell(sheet, cell, static_cast<float>(sx), static_cast<float>(sy));
}

// Exactly n digits with leading zeros (the last n of a larger value).
void DrawFixed(CTexture* sheet, const SDigits& d, DWORD value, int n, LONG x, LONG y, LONG pitch) {
    // Works from the last place backwards, because value % 10 yields the lowest digit first.
    for (int i = n - 1; i >= 0; --i, value /= 10) DrawDigit(sheet, d, static_cast<LONG>(value % 10), x + i * pitch, y);
}

// Right-aligned in a field of n digits, growing leftwards, no leading zeros.
void DrawField(CTexture* sheet, const SDigits& d, DWORD value, int n, LONG x, LONG y, LONG pitch) {
    LONG at = x + (n - 1) * pitch;
    // The test comes last so that 0 still draws one digit. A value longer than n digits runs on to
    // the left of the field.
    do {
        DrawDigit(sheet, d, static_cast<LONG>(value % 10), at, y);
        value /= 10;
        at -= pitch;
    } while (value);
}

// The frame pieces and the score panel; the gauge (from the top cut f) when f is 0..168.
void DrawPanel(CTexture* sheet, LONG f, bool cleared) {
    QuizDrawCell(sheet, {463, 536, 53, 29}, 185, 416);
    QuizDrawCell(sheet, {518, 536, 68, 31}, 543, 416);
    QuizDrawCell(sheet, {463, 569, 309, 17}, 236, 422);
    QuizDrawCell(sheet, {841, 1, 175, 199}, 16, 32);
    // Source and target move down by f together while the height shrinks by f, so the bottom edge
    // stays put: f 0 shows all 199 rows, f 168 the lowest 31. DrawFrame passes -1 to leave the
    // gauge out.
    if (f >= 0 && f <= 168) QuizDrawCell(sheet, {841, 202 + f, 175, 199 - f}, 16, static_cast<float>(32 + f));
    if (cleared) QuizDrawCell(sheet, {841, 428, 101, 30}, 75, 193);
    else QuizDrawCell(sheet, {841, 403, 83, 23}, 75, 200);
}

StepResult RunStep(CTaskInfo* task) {
    Work(task)->Run(task);
    return kStepDone;
}

// Must run before Start, which replaces the task's step: otherwise the signs would not be created
// and the task not shown.
StepResult FirstStep(CTaskInfo* task) {
    TWork_CQuizTimer* w = Work(task);
    const WORD none[2] = {0, 0};
    for (LONG i = 0; i < 6; ++i)
        CreateQuizFeelingTask(&w->signs[i], task, w->sheet, i, 0, 0, w->record ? w->record->markBase : none,
                              w->record ? w->record->markBase2 : none);
    ShowTask(task);
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

}  // namespace

LONG QuizClearScore(LONG count, LONG countPer, LONG timePer, DWORD limit) {
    // Each division drops its remainder: 10 questions, 70, 50 and 30000 ms give 7 x 15 x 10 =
    // 1050, while 1 question with 70 gives 0, which Setup raises to 1.
    return count * countPer / 100 * (timePer * static_cast<LONG>(limit / 1000) / 100) * 10;
}

DWORD QuizAnswerPoints(const SQuizConfig& config, DWORD limit, DWORD remaining, int form) {
    const int m = std::clamp(form, 1, 5) - 1;
    // The credit has a floor, but the fast bonus goes by the real time used. With limit 30000,
    // remaining 25000, a fast time of 6000, bonus 150 and weight 100, the result is 250 x 15000 /
    // 10000 = 375; without the bonus it is 250. remaining must not exceed limit, as the
    // subtraction is unsigned.
    const DWORD credit = std::max(remaining, config.minimumCredit);
    const DWORD rate = limit - remaining <= config.fastTime[m] ? config.fastBonus : 100;
    return credit / 100 * (rate * config.weight[m]) / 10000;
}

void TWork_CQuizTimer::Setup(LONG count, DWORD timeLimit, LONG countPer, LONG timePer) {
    // Bounds the loop in DrawFull to the size of marks.
    questions = std::clamp<LONG>(count, 0, kQuizMaxQuestions);
    remaining = 0;
    asked = correct = 0;
    score = 0;
    rate = 100;
    limit = timeLimit;
    clearScore = QuizClearScore(count, countPer, timePer, timeLimit);
    if (clearScore <= 0) {
        TraceHr(static_cast<HRESULT>(0x8007000Du), TQ_HERE, kLogWarning,
                "クリアスコアが不正です。\nnClearCountPer=%d  nClearTimePer=%d  トータル=%d  時間=%d",
                static_cast<int>(countPer), static_cast<int>(timePer), static_cast<int>(count),
                static_cast<int>(timeLimit / 1000));
        // DrawFull divides by the clear score and Cleared compares it as unsigned, so it must stay
        // above zero.
        clearScore = 1;
    }
    std::fill(std::begin(marks), std::end(marks), 0);
    SetDrawFunc(&TWork_CQuizTimer::DrawFull);
}

void TWork_CQuizTimer::Start(CTaskInfo* task, DWORD host) {
    start = QuizNow();
    hostTime = host;
    remaining = limit;
    if (host != 0) {
        signsTriggered = false;
        // Spreads the six signs over the wait for the host. A host time of 4000 gives b 7200, so
        // the signs get 0, 400, up to 2000, each with d 200.
        const DWORD b = 2 * (host < 400 ? host : host - 400);
        const DWORD d = std::min<DWORD>(b / 3, 200);
        for (LONG i = 0; i < 6; ++i) QuizFeeling_Appear(signs[i], b / 18 * static_cast<DWORD>(i), d);
    }
    SetTaskProc(task, RunStep, nullptr);
}

bool TWork_CQuizTimer::Run(CTaskInfo* task) {
    const DWORD elapsed = QuizNow() - start;
    bool idle = false;
    if (elapsed < limit) {
        // Fires once, 200 ms ahead of the takeover. Adding to elapsed instead of subtracting from
        // hostTime avoids an unsigned wrap when the host time is below 200.
        if (hostTime && !signsTriggered && elapsed + 200 >= hostTime) {
            signsTriggered = true;
            for (CTaskInfo* s : signs) QuizFeeling_Change(s);
            QuizMain_RequestSe(GetTaskParent(task), 11, 99);
        }
        // Tested only inside the limit, so a host time at or past the limit ends in the time-up
        // message instead.
        if (hostTime && elapsed >= hostTime) {
            if (mode) mode->SendMessage(kQuizMsgTakeover, 0);
            idle = true;
        }
    } else {
        if (mode) mode->SendMessage(kQuizMsgTimeUp, 0);
        idle = true;
    }
    // The cap stops a late step from wrapping remaining below zero.
    remaining = limit - std::min(elapsed, limit);
    if (idle) SetTaskProc(task, EmptyTaskStep, nullptr);
    return idle;
}

void TWork_CQuizTimer::AddAnswerTime(bool isCorrect) {
    const DWORD t = limit - remaining;
    totalTime += t;
    // A fastest time of 0 stands for no correct answer yet.
    if (isCorrect && (fastest == 0 || t < fastest)) fastest = t;
}

// The points need remaining as the countdown left it, so it is cleared afterwards. Marks are 2 for
// correct, 1 for wrong and 0 for not yet asked. The result is true while questions are left.
bool TWork_CQuizTimer::Record(bool isCorrect, int form) {
    if (isCorrect) {
        ++correct;
        score += QuizAnswerPoints(*config, limit, remaining, form);
    }
    if (asked < kQuizMaxQuestions) marks[asked] = isCorrect ? 2 : 1;
    ++asked;
    // asked is already raised here, so the divisor is at least 1; 2 correct out of 3 give 66.
    rate = correct * 100 / asked;
    remaining = 0;
    return asked < questions;
}

HRESULT TWork_CQuizTimer::DrawFrame(CGraphics*) {
    DrawPanel(sheet, -1, false);
    return S_OK;
}

HRESULT TWork_CQuizTimer::DrawFull(CGraphics*) {
    const LONG n = questions;
    for (LONG i = 0; i < n; ++i) {
        const SQuizCell mark = marks[i] == 2 ? SQuizCell{737, 431, 17, 16}
                               : marks[i] == 1 ? SQuizCell{756, 413, 17, 16}
                                               : SQuizCell{737, 413, 17, 16};
        // Centres the row on a width of 800: 10 marks start at x 243 and the last ends at 557.
        QuizDrawCell(sheet, mark, static_cast<float>((16 - n * 33 + 800) / 2 + i * 33), 302);
    }
    // The gauge fills up to the clear score.
    const LONG capped = static_cast<LONG>(std::min<DWORD>(score, static_cast<DWORD>(clearScore)));
    // The cut shrinks as the score grows: 168 at score 0, 84 at half the clear score, 0 from the
    // clear score on.
    DrawPanel(sheet, 168 - capped * 168 / clearScore, Cleared());
    if (limit > 0) {
        // The bar loses its left part while its right end stays fixed: half of 30000 ms gives c
        // 153. The 64-bit product keeps long limits from overflowing.
        const LONG c = static_cast<LONG>(static_cast<unsigned long long>(limit - remaining) * 307 / limit);
        if (c < 307) QuizDrawCell(sheet, {463 + c, 593, 307 - c, 6}, static_cast<float>(236 + c), 426);
    }
    const SDigits time{841, 478, 14, 18, 16, false};
    const DWORD hundredths = remaining / 10;
    // From 10 seconds on there are four digits, below that three, starting one place further right
    // so that the point keeps its position: 12340 ms reads 12.34.
    if (hundredths >= 1000) DrawFixed(sheet, time, hundredths, 4, 552, 421, 12);
    else DrawFixed(sheet, time, hundredths, 3, 564, 421, 12);
    QuizDrawCell(sheet, {1001, 490, 7, 6}, 573, 433);
    const SDigits big{798, 1, 41, 59, 61, true};
    // The start moves by one pitch of 35 per digit, so the last digit stays at x 133; a score of 0
    // shows as 00.
    if (score >= 1000) DrawFixed(sheet, big, score, 4, 28, 92, 35);
    else if (score >= 100) DrawFixed(sheet, big, score, 3, 63, 92, 35);
    else DrawFixed(sheet, big, score, 2, 98, 92, 35);
    QuizDrawCell(sheet, {775, 413, 14, 16}, 126, 135);
    DrawField(sheet, {463, 607, 8, 13, 10, false}, static_cast<DWORD>(n), 2, 114, 68, 7);
    // Shows the number of the current question; the cap holds it at n once the last answer is
    // recorded.
    DrawField(sheet, {588, 536, 12, 20, 14, false}, static_cast<DWORD>(std::min(asked + 1, n)), 2, 60, 57, 11);
    const SDigits small{841, 460, 14, 16, 16, false};
    DrawField(sheet, small, static_cast<DWORD>(correct), 3, 114, 152, 10);
    DrawField(sheet, small, static_cast<DWORD>(rate), 3, 114, 170, 10);
    return S_OK;
}

HRESULT CreateQuizTimerTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, SQuizCharaRecord* record) {
    TWork_CQuizTimer* w = CreateQuizTask<TWork_CQuizTimer>(slot, main, "", 20, 0x80000C9, FirstStep);
    if (!w) return E_FAIL;
    w->sheet = sheet;
    w->record = record;
    return S_OK;
}

void QuizTimer_Setup(CTaskInfo* task, LONG count, DWORD limit, LONG countPer, LONG timePer) {
    if (TWork_CQuizTimer* w = Work(task)) w->Setup(count, limit, countPer, timePer);
}

void QuizTimer_Start(CTaskInfo* task, DWORD hostTime, CTaskInfo* mode) {
    if (TWork_CQuizTimer* w = Work(task)) {
        w->mode = mode;
        w->Start(task, hostTime);
    }
}

bool QuizTimer_Record(CTaskInfo* task, bool correct, int form) {
    TWork_CQuizTimer* w = Work(task);
    // A missing timer gives false, the same result as a run with no questions left.
    return w && w->Record(correct, form);
}

void QuizTimer_AddAnswerTime(CTaskInfo* task, bool correct) {
    if (TWork_CQuizTimer* w = Work(task)) w->AddAnswerTime(correct);
}

// Idles the step without touching remaining, so the time used can still be read for the answer.
void QuizTimer_Stop(CTaskInfo* task) {
    if (Work(task)) SetTaskProc(task, EmptyTaskStep, nullptr);
}
