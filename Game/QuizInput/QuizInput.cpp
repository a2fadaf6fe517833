/*
 * Runs a question whose answer is spelled one character at a time, each picked from four buttons.
 * Offer creates the buttons, Choose moves the picked one into spelled, Judge checks it, Accept
 * fades the others and Place sets it into its slot and offers again or finishes. Success, a wrong
 * pick, time up and a takeover all end in Close and Closing, which reports the result to the
 * parent task. Fading buttons report through gone, and a step that must wait for them compares it
 * with awaited, so both are reset before a new group fades.
 */
#include "Game/QuizInput/QuizInput.h"

#include "Common/MainWindow/MainWindow.h"
#include "Game/QuizAnswerChar/QuizAnswerChar.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The lists of double-byte characters, as two-byte codes lead byte first.
std::vector<WORD> Codes(const char* text) {
    std::vector<WORD> out;
    // Reads two bytes at a time, so the literals must be compiled as double-byte text; in UTF-8 a
    // kana has three bytes and would be split wrongly.
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); p[0] && p[1]; p += 2)
        out.push_back(static_cast<WORD>(p[0] << 8 | p[1]));
    return out;
}

// Every valid Shift-JIS code of the first kanji level, 0x889F to 0x9872.
std::vector<WORD> FirstLevelKanji() {
    std::vector<WORD> out;
    for (unsigned lead = 0x88; lead <= 0x98; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const unsigned code = lead << 8 | trail;
            // 0x7F is no valid trail byte in Shift-JIS, and the two limits trim the first and last
            // lead bytes.
            if (trail == 0x7F || code < 0x889F || code > 0x9872) continue;
            out.push_back(static_cast<WORD>(code));
        }
    return out;
}

// The small kana lists must stay in ascending code order for the binary search. The table's lists
// must ascend by their first codes, since QuizCandidateClass compares only those.
struct SClasses {
    std::vector<WORD> smallHiragana = Codes("ぁぃぅぇぉっゃゅょゎ");
    std::vector<WORD> smallKatakana = Codes("ァィゥェォッャュョヮヵヶ");
    std::vector<WORD> table[6] = {
        Codes("・！ー×☆○◎□△"),
        Codes("０１２３４５６７８９"),
        Codes("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ"),
        Codes("あいうえおかがきぎくぐけげこごさざしじすずせぜそぞただちぢつづてでとどなにぬねのはばぱひびぴふぶぷへべぺほぼぽまみむめもやゆよらりるれろわゐゑをん"),
        Codes("アイウエオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂツヅテデトドナニヌネノハバパヒビピフブプヘベペホボポマミムメモヤユヨラリルレロワヰヱヲンヴ"),
        FirstLevelKanji(),
    };
};

const SClasses& Classes() {
    static const SClasses classes;
    return classes;
}

bool Contains(const std::vector<WORD>& list, WORD code) { return std::binary_search(list.begin(), list.end(), code); }

WORD CodeOf(const char* c) {
    // Without the unsigned casts a byte from 0x80 up would be negative and spoil the code.
    return static_cast<WORD>(static_cast<unsigned char>(c[0]) << 8 | static_cast<unsigned char>(c[1]));
}

constexpr POINT kPlaces[4] = {{132, 446}, {398, 446}, {132, 525}, {398, 525}};
constexpr SQuizCell kSlotCell{737, 305, 52, 52};
// The looks lie 79 apart in the sheet, so look 2 starts at 378; a look outside 0 to 3 falls back
// to 0.
SQuizCell FrameCell(LONG look) { return {471, 220 + 79 * (look < 0 || look > 3 ? 0 : look), 264, 77}; }

TWork_CQuizInputMain* Mode(CTaskInfo* task) { return QuizWork<TWork_CQuizInputMain>(task); }
TWork_CQuizInput* Button(CTaskInfo* task) { return QuizWork<TWork_CQuizInput>(task); }
CTaskInfo* Main(CTaskInfo* task) { return GetTaskParent(task); }
CInputPlus& In() { return MainInput(); }

// Once a button is armed its steps are also recorded, so that QuizInputFadeOut can resume them
// after a freeze. The idle step of a freeze is set directly, bypassing this, or it would overwrite
// the record.
void SetStep(CTaskInfo* task, TaskProc step, TaskProc next) {
    SetTaskProc(task, step, next);
    TWork_CQuizInput* b = Button(task);
    if (b && b->armed) b->keptStep = task->GetMoveProc(), b->keptNext = GetTaskNextStep(task);
}

StepResult ButtonGone(CTaskInfo* task) {
    // Counted before the kill; Place and Closing wait for this number.
    if (TWork_CQuizInputMain* m = Mode(GetTaskParent(task))) ++m->gone;
    KillTask(task);
    return kStepDone;
}

StepResult ButtonFadeOut(CTaskInfo* task) {
    TWork_CQuizInput* b = Button(task);
    DWORD e = QuizNow() - b->fadeStart;
    if (e > b->fadeDuration) e = b->fadeDuration;
    // Elapsed time is capped first, so alpha never drops below 0, and a duration of 0 gives 0
    // without a division. After 50 of 100 ms it is 255 - 127 = 128.
    b->alpha = b->fadeDuration ? 255 - static_cast<LONG>(e * 255 / b->fadeDuration) : 0;
    if (e >= b->fadeDuration) SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

StepResult ButtonStartFadeOut(CTaskInfo* task) {
    TWork_CQuizInput* b = Button(task);
    b->alpha = 255;
    b->fadeDuration = b->fast ? 100 : 400;
    b->fadeStart = QuizNow();
    SetStep(task, ButtonFadeOut, ButtonGone);
    return kStepDone;
}

StepResult ButtonFadeIn(CTaskInfo* task) {
    TWork_CQuizInput* b = Button(task);
    const DWORD e = std::min<DWORD>(QuizNow() - b->fadeStart, 400);
    b->alpha = static_cast<LONG>(e * 255 / 400);
    if (e >= 400) SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

// CreateButton fills in the character and the place after the task exists, so text and position
// are set up here, and the hidden button is shown only once its alpha is 0.
StepResult ButtonFirst(CTaskInfo* task) {
    TWork_CQuizInput* b = Button(task);
    QuizSetCharText(&b->text, b->character);
    b->MoveTo(b->x, b->y);
    b->alpha = 0;
    b->fadeDuration = 400;
    b->fadeStart = QuizNow();
    ShowTask(task);
    SetStep(task, ButtonFadeIn, EmptyTaskStep);
    return kStepDone;
}

LONG CreateButton(CTaskInfo** slot, CTaskInfo* mode, LONG id, POINT at, const char* character, CTexture* sheet) {
    auto* b = CreateQuizTask<TWork_CQuizInput>(slot, mode, "", 220, 0x8000136 + static_cast<DWORD>(id), ButtonFirst);
    if (!b) return -1;
    HideTask(*slot);
    b->id = id;
    b->sheet = sheet;
    b->x = at.x, b->y = at.y;
    b->character[0] = character[0];
    b->character[1] = character[1];
    return 0;
}

void Offer(CTaskInfo* task) {
    TWork_CQuizInputMain* w = Mode(task);
    // Byte offsets of the four two-byte characters in a row; swapping them scatters the right one,
    // which is stored at offset 0.
    LONG order[4] = {0, 2, 4, 6};
    for (LONG j = 0; j < 4; ++j) {
        const LONG k = std::rand() % 4;
        if (k != j) std::swap(order[j], order[k]);
    }
    w->gone = 0;
    w->awaited = 0;
    for (LONG p = 0; p < 4; ++p) {
        const LONG id = ++w->serial;
        // Only buttons really created are counted, so a failed one is not waited for.
        if (CreateButton(&w->candidates[p], task, id, kPlaces[p], w->rows[w->position] + order[p], w->sheet) == 0)
            ++w->awaited;
    }
}

StepResult TimeUpFreeze(CTaskInfo* task);
StepResult TakeoverFreeze(CTaskInfo* task);

// Leaves for time up (flag bit 0) or takeover.
StepResult Leave(CTaskInfo* task) {
    // Time up wins when both messages have arrived.
    SetTaskProc(task, Mode(task)->IsTimeUp() ? TimeUpFreeze : TakeoverFreeze, nullptr);
    return kStepDone;
}

// Fades the row of slots from 204 to 0 in 400 ms, so it stands at 102 after 200. The result is
// handed over only when the last awaited button has gone, and before this task kills itself.
StepResult Closing(CTaskInfo* task) {
    TWork_CQuizInputMain* w = Mode(task);
    const LONG e = static_cast<LONG>(std::min<DWORD>(QuizNow() - w->closeTimer.start, 400));
    w->rowAlpha = 204 - 204 * e / 400;
    if (w->gone < w->awaited) return kStepDone;
    QuizMain_SetCharaFeeling(Main(task), 1, 0);
    QuizMain_FinishQuestion(Main(task), w->result);
    KillTask(task);
    return kStepDone;
}

// With remaining set, the candidates and the characters spelled before position fade; otherwise
// the complete answer does. Empty handles are not counted, as nothing would ever report them gone.
void Close(CTaskInfo* task, bool remaining) {
    TWork_CQuizInputMain* w = Mode(task);
    w->gone = 0;
    w->awaited = 0;
    auto fade = [w](CTaskInfo* b) {
        if (!b) return;
        QuizInputFadeOut(b, false);
        ++w->awaited;
    };
    if (remaining) {
        for (CTaskInfo* b : w->candidates) fade(b);
        for (LONG i = 0; i < w->position; ++i) fade(w->spelled[i]);
    } else {
        for (LONG i = 0; i < w->Count(); ++i) fade(w->spelled[i]);
    }
    w->closeTimer.Start(400);
    QuizMain_DismissQuestionObject(Main(task));
    SetTaskProc(task, Closing, nullptr);
}

// A step takes only the task, so the choice for Close travels as a template argument.
template <bool Remaining>
StepResult WaitAndClose(CTaskInfo* task) {
    if (!QuizMain_IsJudgeDone(Main(task))) return kStepDone;
    Close(task, Remaining);
    return kStepDone;
}

void FreezeAll(TWork_CQuizInputMain* w) {
    for (CTaskInfo* b : w->candidates) QuizInputFreeze(b);
    for (LONG i = 0; i < w->position; ++i) QuizInputFreeze(w->spelled[i]);
}

StepResult TimeUpJudge(CTaskInfo* task) {
    Mode(task)->result = 0;
    QuizMain_ShowJudge(Main(task), 2, 4, 5);
    SetTaskProc(task, WaitAndClose<true>, nullptr);
    return kStepDone;
}

StepResult TimeUpFreeze(CTaskInfo* task) {
    FreezeAll(Mode(task));
    SetTaskProc(task, TimeUpJudge, nullptr);
    return kStepDone;
}

StepResult TakeoverHold(CTaskInfo* task) {
    // A trigger of input 0x1 cuts the two seconds short.
    if (!In().IsTrigger(0x1) && !Mode(task)->closeTimer.Finished()) return kStepDone;
    QuizMain_HideTakeoverSigns(Main(task));
    Close(task, true);
    return kStepDone;
}

StepResult TakeoverWait(CTaskInfo* task) {
    TWork_CQuizInputMain* w = Mode(task);
    if (w->answerDisplay && !IsQuizTaskIdle(w->answerDisplay)) return kStepDone;
    // The hold starts only when the answer display is idle, so the finished answer stays up for
    // the full time.
    w->closeTimer.Start(2000);
    SetTaskProc(task, TakeoverHold, nullptr);
    return kStepDone;
}

StepResult TakeoverShow(CTaskInfo* task) {
    TWork_CQuizInputMain* w = Mode(task);
    w->result = 0;
    const LONG n = w->Count();
    char answer[24] = {};
    // The right character is the first in its row, so the first two bytes of the rows spell the
    // answer.
    for (LONG i = 0; i < n; ++i) std::memcpy(answer + 2 * i, w->rows[i], 2);
    if (FAILED(CreateQuizAnswerRow(w->answerChars, task, w->sheet, answer, n, 2, "Input", &w->answerDisplay)))
        return kStepError;
    QuizMain_SetCharaFeeling(Main(task), 2, 0);
    SetTaskProc(task, TakeoverWait, nullptr);
    return kStepDone;
}

StepResult TakeoverFreeze(CTaskInfo* task) {
    FreezeAll(Mode(task));
    SetTaskProc(task, TakeoverShow, nullptr);
    return kStepDone;
}

StepResult Correct(CTaskInfo* task) {
    Mode(task)->result = 1;
    QuizMain_ShowJudge(Main(task), 1, 2, 5);
    SetTaskProc(task, WaitAndClose<false>, nullptr);
    return kStepDone;
}

StepResult Choose(CTaskInfo* task);

StepResult Place(CTaskInfo* task) {
    TWork_CQuizInputMain* w = Mode(task);
    // A message no longer interrupts once the last character is accepted, because the answer is
    // then complete.
    if (w->HasMessage() && w->position < w->Count()) return Leave(task);
    if (w->gone < w->awaited) return kStepDone;
    // These buttons have killed themselves, so their handles are dropped before new ones are
    // offered.
    for (CTaskInfo*& c : w->candidates) c = nullptr;
    if (TWork_CQuizInput* b = Button(w->spelled[w->position - 1])) {
        // 106 is half of 264 - 52 and centres the wide button on its slot: a slot at 300 gives x =
        // 194, and both centres lie at 326. From then on only the text is drawn.
        b->MoveTo(w->SlotX(w->Count(), w->position - 1) - 106, 230);
        b->SetDrawFunc(&TWork_CQuizInput::DrawText);
    }
    if (w->position < w->Count()) {
        Offer(task);
        SetTaskProc(task, Choose, nullptr);
    } else {
        SetTaskProc(task, Correct, nullptr);
    }
    return kStepDone;
}

StepResult Accept(CTaskInfo* task) {
    TWork_CQuizInputMain* w = Mode(task);
    if (w->HasMessage() && w->position + 1 < w->Count()) return Leave(task);
    w->gone = 0;
    for (CTaskInfo* b : w->candidates)
        if (b) QuizInputFadeOut(b, true);
    ++w->position;
    // The picked button is not fading: of four offered, three are awaited.
    --w->awaited;
    SetTaskProc(task, Place, nullptr);
    return kStepDone;
}

// Compares the picked character with the first two bytes of its row. A wrong one ends the question
// with result 0. A right last one stops the timer and goes on even if a message is waiting; before
// that, a message takes precedence.
StepResult Judge(CTaskInfo* task) {
    TWork_CQuizInputMain* w = Mode(task);
    TWork_CQuizInput* b = Button(w->spelled[w->position]);
    if (!b || CompareCommandName(b->character, w->rows[w->position], 2) != 0) {
        w->result = 0;
        QuizMain_ShowJudge(Main(task), 0, 3, 5);
        SetTaskProc(task, WaitAndClose<true>, nullptr);
        QuizMain_StopTimer(Main(task));
        return kStepDone;
    }
    const bool last = w->position + 1 >= w->Count();
    if (w->HasMessage() && !last) return Leave(task);
    if (last) QuizMain_StopTimer(Main(task));
    SetTaskProc(task, Accept, nullptr);
    return kStepDone;
}

StepResult Choose(CTaskInfo* task) {
    TWork_CQuizInputMain* w = Mode(task);
    if (w->HasMessage()) return Leave(task);
    const LONG mx = In().GetMouseX(), my = In().GetMouseY();
    bool picked = false;
    for (LONG i = 0; i < 4; ++i) {
        TWork_CQuizInput* b = Button(w->candidates[i]);
        if (!b) continue;
        // A negative difference becomes a huge unsigned number, so one comparison checks both
        // edges: 0 to 76 down and 0 to 263 across.
        const bool over = static_cast<DWORD>(my - b->y) < 77u && static_cast<DWORD>(mx - b->x) < 264u;
        if (!over) {
            b->look = 0;
            continue;
        }
        bool now = false;
        if (In().IsPress(0x1)) b->look = 2;
        else if (In().IsRelease(0x1) && !picked) {
            b->look = 3;
            // Out of candidates, the button escapes the fade that Accept gives to the rest.
            MoveTaskHandle(&w->spelled[w->position], &w->candidates[i]);
            picked = now = true;
        } else b->look = 1;
        QuizMain_RequestSe(Main(task), now ? 1 : 0, b->id);
    }
    if (picked) SetTaskProc(task, Judge, nullptr);
    return kStepDone;
}

StepResult OfferStep(CTaskInfo* task) {
    if (Mode(task)->HasMessage()) return Leave(task);
    Offer(task);
    SetTaskProc(task, Choose, nullptr);
    return kStepDone;
}

StepResult ShowStep(CTaskInfo* task) {
    ShowTask(task);
    SetTaskProc(task, OfferStep, nullptr);
    return kStepDone;
}

// Only sets flags; the steps test them where they can leave cleanly, so a message never cuts
// through a half-done step.
HRESULT Hook(CTaskInfo* task, DWORD code, LPARAM) {
    TWork_CQuizInputMain* w = Mode(task);
    if (w && code == kQuizMsgTimeUp) w->SetTimeUp();
    if (w && code == kQuizMsgTakeover) w->SetTakenOver();
    return S_OK;
}

}  // namespace

// Small kana are tested first, because their codes are mixed in with the large ones and the table
// would offer those. The table is then searched from the top for the last list starting at or
// below the code: 0x82A2 passes over 0x889F and 0x8341 and stops at 0x82A0. The span points into
// lists that live as long as the program.
std::span<const WORD> QuizCandidateClass(WORD code) {
    const SClasses& c = Classes();
    if (Contains(c.smallHiragana, code)) return c.smallHiragana;
    if (Contains(c.smallKatakana, code)) return c.smallKatakana;
    for (int i = 5; i >= 0; --i)
        if (c.table[i].front() <= code) return c.table[i];
    return c.table[5];
}

// Puts the right character first, then three others of its class, and leaves the ninth byte zero
// as the terminator.
void BuildQuizCandidateRow(const char* character, char row[9]) {
    std::memset(row, 0, 9);
    row[0] = character[0];
    row[1] = character[1];
    const std::span<const WORD> list = QuizCandidateClass(CodeOf(character));
    for (int offset = 2; offset <= 6; offset += 2) {
        WORD pick = 0;
        bool again = true;
        // Draws again until the code differs from those already in the row. This ends only if the
        // class has at least four codes; the shortest list has nine.
        while (again) {
            pick = list[static_cast<std::size_t>(std::rand()) % list.size()];
            again = false;
            for (int o = 0; o < offset; o += 2) again = again || CodeOf(row + o) == pick;
        }
        row[offset] = static_cast<char>(pick >> 8);
        row[offset + 1] = static_cast<char>(pick & 0xFF);
    }
}

// Stops a button where it is. One not yet armed gets a fade-out recorded as the step to resume,
// with the duration set here because ButtonStartFadeOut is skipped; one already fading keeps its
// own record.
void QuizInputFreeze(CTaskInfo* task) {
    TWork_CQuizInput* b = Button(task);
    if (!b) return;
    if (!b->armed) {
        b->armed = 1;
        b->fadeDuration = 400;
        SetStep(task, ButtonFadeOut, ButtonGone);
    }
    SetTaskProc(task, EmptyTaskStep, nullptr);
}

void QuizInputFadeOut(CTaskInfo* task, bool fast) {
    TWork_CQuizInput* b = Button(task);
    if (!b) return;
    if (b->armed) {
        // Sets the start back so that the fade continues from the present alpha: at 128 with 400
        // ms, 127 * 400 / 255 = 199 ms count as elapsed.
        b->fadeStart = QuizNow() - static_cast<DWORD>(255 - b->alpha) * b->fadeDuration / 255;
        SetTaskProc(task, b->keptStep, b->keptNext);
        return;
    }
    b->armed = 1;
    b->fast = fast;
    SetStep(task, ButtonStartFadeOut, nullptr);
}

// Draws only the slots; the characters in them are drawn by their own button tasks.
HRESULT TWork_CQuizInputMain::DrawInScene(CGraphics*) {
    for (LONG i = 0; i < Count(); ++i)
        QuizDrawCell(sheet, kSlotCell, static_cast<float>(SlotX(Count(), i)), 242, 0, 0, 1, 0, QuizAlpha(rowAlpha));
    return S_OK;
}

HRESULT TWork_CQuizInput::DrawFull(CGraphics* g) {
    QuizDrawCell(sheet, FrameCell(look), static_cast<float>(x), static_cast<float>(y), 0, 0, 1, 0, QuizAlpha(alpha));
    return DrawText(g);
}

HRESULT TWork_CQuizInput::DrawText(CGraphics*) {
    text.SetAlpha(static_cast<BYTE>(alpha));
    return text.Draw();
}

LONG CreateQuizInputTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, const char* answer, DWORD length) {
    if (FAILED(ValidateQuizAnswer(answer, length))) {
        TraceHr(static_cast<HRESULT>(0x8007000Du), TQ_HERE, kLogError, "error");
        return -1;
    }
    auto* w = CreateQuizTask<TWork_CQuizInputMain>(slot, main, "", 210, 0x800012C, AdvanceToStoredStep);
    if (!w) return -1;
    SetTaskProc(*slot, AdvanceToStoredStep, ShowStep);
    (*slot)->SetMessageHook(Hook);
    HideTask(*slot);
    w->sheet = sheet;
    w->answerLength = length;
    // The rows are fixed here once, before any offer, and hold copies of the characters, so answer
    // is not needed afterwards.
    for (LONG a = 0; a < w->Count(); ++a) BuildQuizCandidateRow(answer + 2 * a, w->rows[a]);
    return 0;
}
