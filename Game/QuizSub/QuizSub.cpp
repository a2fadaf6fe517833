/*
 * Runs a puzzle of putting characters in order as a chain of task steps that replace one another.
 * Build shuffles the answer into tiles, then ResetSelection, ChooseFirst, ChooseSecond and
 * Swapping form a loop that ends in Judge or on a message. The order of the mode's tiles array is
 * the player's current answer, and Judge reads it directly. During a swap the tiles run their own
 * steps and report back by zeroing firstIndex and secondIndex, which Swapping polls. Hook raises
 * flags and LeftForMessage acts on them.
 */
#include "Game/QuizSub/QuizSub.h"

#include "Common/MainWindow/MainWindow.h"
#include "Game/QuizAnswerChar/QuizAnswerChar.h"
#include "Game/QuizCore/QuizData.h"
#include "Game/QuizCore/QuizDataCursor.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

#include <cstdlib>
#include <utility>

namespace {

// Indexed by look: 0 idle, 1 under the mouse, 2 pressed, 3 selected. InHome repeats the 59 by 74
// size, so the two have to change together.
constexpr SQuizCell kTileCells[4] = {{737, 1, 59, 74}, {737, 77, 59, 74}, {737, 153, 59, 74}, {737, 229, 59, 74}};
constexpr SQuizCell kOkCells[3] = {{339, 284, 130, 62}, {339, 348, 130, 62}, {339, 412, 130, 62}};

TWork_CQuizSubMain* Mode(CTaskInfo* task) { return QuizWork<TWork_CQuizSubMain>(task); }
TWork_CQuizSub* Tile(CTaskInfo* task) { return QuizWork<TWork_CQuizSub>(task); }
CTaskInfo* Main(CTaskInfo* task) { return GetTaskParent(task); }
CInputPlus& In() { return MainInput(); }

// The answer's text and byte count from the pack.
const char* AnswerText(TWork_CQuizSubMain* w, DWORD* bytes) {
    CQuizDataCursor c;
    c.InitBuffer(sizeof w->answer, w->answer);
    *bytes = c.ReadInt();
    // A string that cannot be taken gives zero bytes and an empty text instead of null, so callers
    // can loop over bytes / 2 characters without a null test.
    const char* t = c.TakeString(*bytes);
    if (!t) *bytes = 0;
    return t ? t : "";
}

StepResult TileFadeOut(CTaskInfo* task) {
    TWork_CQuizSub* t = Tile(task);
    bool done = false;
    t->horizontal.Check(&done);
    t->alpha = t->horizontal.Lerp(255, 0);
    t->text.SetAlpha(static_cast<BYTE>(t->alpha));
    if (!done) return kStepDone;
    // The task is killed right after this, so a tile is counted once. Faded compares the count
    // with created.
    if (TWork_CQuizSubMain* m = Mode(t->mode)) ++m->faded;
    KillTask(task);
    return kStepDone;
}

StepResult OkFadeOut(CTaskInfo* task) {
    auto* o = QuizWork<TWork_CQuizSubOK>(task);
    o->alpha = o->fade.Lerp(255, 0);
    if (o->fade.Finished()) KillTask(task);
    return kStepDone;
}

StepResult TileSecondHalf(CTaskInfo* task);

// The vertical span covers 100 and the horizontal one 200, so a tile makes two vertical legs
// during one sideways trip. At a reading of 50 in the first leg, hop 50 gives yOffset 25 and
// distance 126 gives xOffset 31.
void SwapOffsets(TWork_CQuizSub* t) {
    t->yOffset = static_cast<LONG>(t->vertical.Check()) * t->hop / 100;
    t->xOffset = static_cast<LONG>(t->horizontal.Check()) * t->distance / 200;
    t->PlaceText();
}

StepResult TileFirstHalf(CTaskInfo* task) {
    TWork_CQuizSub* t = Tile(task);
    SwapOffsets(t);
    if (!t->vertical.Finished()) return kStepDone;
    // Turning point: the height reached moves into y, so the second leg can count from 0 with the
    // opposite hop. The horizontal span is not restarted because it covers both legs.
    t->hop = -t->hop;
    t->y += t->yOffset;
    t->yOffset = 0;
    t->vertical.Start(100);
    SetTaskProc(task, TileSecondHalf, nullptr);
    return TileSecondHalf(task);
}

StepResult TileSecondHalf(CTaskInfo* task) {
    TWork_CQuizSub* t = Tile(task);
    SwapOffsets(t);
    if (!t->vertical.Finished()) return kStepDone;
    t->hop = -t->hop;
    t->y += t->yOffset;
    t->yOffset = 0;
    t->PlaceText();
    // Tells Swapping that this tile has arrived. xOffset keeps its end value until Swapping
    // exchanges the x values; clearing it here would show the tile back at its old place.
    if (t->busy) *t->busy = 0;
    t->busy = nullptr;
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

// Both tiles must be started before either x changes, as each distance comes from the two x
// values. A positive hop moves down the screen first, a negative one up.
void StartSwap(CTaskInfo* task, CTaskInfo* toward, LONG hop, LONG* busy) {
    TWork_CQuizSub* t = Tile(task);
    t->distance = Tile(toward)->x - t->x;
    t->hop = hop;
    t->busy = busy;
    t->horizontal.Start(200);
    t->vertical.Start(100);
    SetTaskProc(task, TileFirstHalf, nullptr);
}

StepResult TileFirst(CTaskInfo* task) {
    TWork_CQuizSub* t = Tile(task);
    QuizSetCharText(&t->text, t->character);
    t->PlaceText();
    // Build hid the tile; it appears only now that its text is set and placed.
    ShowTask(task);
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

// Stops tiles in mid-swap where they are, without clearing the mode's indexes, so it suits only a
// mode that is leaving the choosing steps.
void IdleTiles(TWork_CQuizSubMain* w) {
    for (CTaskInfo* t : w->tiles)
        if (t) SetTaskProc(t, EmptyTaskStep, nullptr);
}

StepResult ChooseFirst(CTaskInfo* task);
StepResult ResetSelection(CTaskInfo* task);

// Compares two-byte characters, not tile identities, so two tiles with the same character are
// interchangeable. The result is only ever lowered here, and a missing tile counts as wrong.
StepResult Judge(CTaskInfo* task) {
    TWork_CQuizSubMain* w = Mode(task);
    DWORD bytes = 0;
    const char* answer = AnswerText(w, &bytes);
    for (DWORD i = 0; i < bytes / 2; ++i) {
        TWork_CQuizSub* t = i < 12 ? Tile(w->tiles[i]) : nullptr;
        if (!t || CompareCommandName(answer + 2 * i, t->character, 2) != 0) w->result = 0;
    }
    QuizMain_ShowJudge(Main(task), w->result, w->result ? 2 : 3, 3);
    SetTaskProc(task, QuizModeWaitJudge, nullptr);
    return kStepDone;
}

StepResult TakeoverShow(CTaskInfo* task) {
    TWork_CQuizSubMain* w = Mode(task);
    w->result = 0;
    DWORD bytes = 0;
    const char* answer = AnswerText(w, &bytes);
    // answerChars has 12 entries, so the row is cut to that.
    const LONG n = static_cast<LONG>(bytes / 2 > 12 ? 12 : bytes / 2);
    if (FAILED(CreateQuizAnswerRow(w->answerChars, task, w->sheet, answer, n, 1, "Sub", &w->answerDisplay)))
        return kStepError;
    QuizMain_SetCharaFeeling(Main(task), 2, 0);
    SetTaskProc(task, QuizModeWaitDisplay, nullptr);
    return kStepDone;
}

// The message test of the interactive steps: true when the mode left for time up or takeover.
bool LeftForMessage(CTaskInfo* task) {
    // Each interactive step calls this first, so a message wins over input of the same frame. If
    // both flags are set, time up goes before takeover.
    TWork_CQuizSubMain* w = Mode(task);
    if (!w->HasMessage()) return false;
    IdleTiles(w);
    SetTaskProc(task, w->IsTimeUp() ? QuizModeTimeUp : TakeoverShow, nullptr);
    return true;
}

// 1 a first tile selected, 2 a second, 0 none.
int TileInput(TWork_CQuizSubMain* w) {
    const LONG mx = In().GetMouseX(), my = In().GetMouseY();
    int selected = 0;
    for (LONG k = 0; k < 12; ++k) {
        CTaskInfo* task = w->tiles[k];
        TWork_CQuizSub* t = Tile(task);
        // Selected tiles are skipped, which keeps their look at 3 and stops a tile from being
        // paired with itself.
        if (!t || task == w->firstTile || task == w->secondTile) continue;
        if (!t->InHome(mx, my)) {
            t->look = 0;
            continue;
        }
        t->look = In().IsPress(0x1) ? 2 : 1;
        bool now = false;
        if (In().IsRelease(0x1) && !selected) {
            if (!w->firstTile) {
                // The index is stored as k + 1 so that 0 can mean no selection, and later that the
                // swap has ended.
                w->firstTile = task, w->firstIndex = k + 1, selected = 1;
            } else {
                w->secondTile = task, w->secondIndex = k + 1, selected = 2;
            }
            t->look = 3;
            now = true;
        }
        QuizMain_RequestSe(GetTaskParent(t->mode), now ? 1 : 0, t->id);
    }
    return selected;
}

StepResult Swapping(CTaskInfo* task) {
    if (LeftForMessage(task)) return kStepDone;
    TWork_CQuizSubMain* w = Mode(task);
    // Each tile zeroes its own index on arrival, so this waits for both.
    if (w->firstIndex || w->secondIndex) return kStepDone;
    TWork_CQuizSub* a = Tile(w->firstTile);
    TWork_CQuizSub* b = Tile(w->secondTile);
    if (a && b) {
        // Exchanging homes and zeroing offsets in one step leaves the picture unchanged: a tile at
        // x 276 with xOffset 63 becomes x 339 with offset 0.
        std::swap(a->x, b->x);
        std::swap(a->y, b->y);
        a->xOffset = a->yOffset = b->xOffset = b->yOffset = 0;
        a->distance = a->hop = b->distance = b->hop = 0;
        a->PlaceText();
        b->PlaceText();
    }
    SetTaskProc(task, ResetSelection, nullptr);
    return ResetSelection(task);
}

StepResult ChooseSecond(CTaskInfo* task) {
    if (LeftForMessage(task)) return kStepDone;
    TWork_CQuizSubMain* w = Mode(task);
    if (In().IsPress(0x2)) return kStepDone;
    // Cancelling happens on release; while the button is held, tile input is ignored.
    if (In().IsRelease(0x2)) {
        if (TWork_CQuizSub* f = Tile(w->firstTile)) f->look = 0;
        w->firstTile = nullptr;
        w->firstIndex = 0;
        SetTaskProc(task, ChooseFirst, nullptr);
        return kStepDone;
    }
    if (TileInput(w) != 2) return kStepDone;
    for (CTaskInfo* t : w->tiles)
        if (Tile(t)) Tile(t)->look = 0;
    // The array order changes before the animation starts, while both indexes still hold slot
    // numbers. From here on they serve only as busy flags.
    SwapTaskHandles(&w->tiles[w->firstIndex - 1], &w->tiles[w->secondIndex - 1]);
    StartSwap(w->firstTile, w->secondTile, 50, &w->firstIndex);
    StartSwap(w->secondTile, w->firstTile, -50, &w->secondIndex);
    SetTaskProc(task, Swapping, nullptr);
    return kStepDone;
}

StepResult ChooseFirst(CTaskInfo* task) {
    if (LeftForMessage(task)) return kStepDone;
    TWork_CQuizSubMain* w = Mode(task);
    CTaskInfo* main = Main(task);
    if (In().IsPress(0x2) || In().IsRelease(0x2)) {
        QuizMain_HoldSe(main, true);
        return kStepDone;
    }
    QuizMain_HoldSe(main, false);
    if (auto* o = QuizWork<TWork_CQuizSubOK>(w->ok)) {
        const LONG mx = In().GetMouseX(), my = In().GetMouseY();
        o->look = 0;
        // The same place and 130 by 62 size as the button drawn by TWork_CQuizSubOK::DrawInScene.
        if (mx >= 654 && mx < 784 && my >= 400 && my < 462) {
            o->look = 1;
            bool decided = false;
            if (In().IsPress(0x81)) {
                QuizMain_StopTimer(main);
                o->look = 2;
                decided = true;
                SetTaskProc(task, Judge, nullptr);
            }
            QuizMain_RequestSe(main, decided ? 1 : 0, 12);
            // Leaves before TileInput, which could otherwise lead to ChooseSecond replacing Judge.
            if (decided) return kStepDone;
        }
    }
    if (TileInput(w) == 1) SetTaskProc(task, ChooseSecond, nullptr);
    return kStepDone;
}

StepResult ResetSelection(CTaskInfo* task) {
    TWork_CQuizSubMain* w = Mode(task);
    w->firstIndex = w->secondIndex = 0;
    w->firstTile = w->secondTile = nullptr;
    SetTaskProc(task, ChooseFirst, nullptr);
    return kStepDone;
}

StepResult Build(CTaskInfo* task) {
    TWork_CQuizSubMain* w = Mode(task);
    DWORD bytes = 0;
    const char* answer = AnswerText(w, &bytes);
    if (FAILED(ValidateQuizAnswer(answer, bytes))) {
        TraceHr(kHrQuizBadData, TQ_HERE, kLogError, "error");
        return kStepError;
    }
    const LONG n = static_cast<LONG>(bytes / 2);
    LONG offsets[12];
    // Byte offsets into the answer are shuffled, not the text itself. Swapping keeps them a
    // permutation, so each character lands on exactly one tile. n must not exceed 12, the size of
    // offsets and tiles.
    for (LONG i = 0; i < n; ++i) offsets[i] = 2 * i;
    for (LONG i = 0; i < n; ++i) {
        const LONG j = std::rand() % n;
        if (j != i) std::swap(offsets[i], offsets[j]);
    }
    // Centres the row on 800 pixels with a pitch of 63, a 59 pixel tile and a gap of 4. For n = 4
    // it starts at 276 and the last tile ends at 524, leaving 276 on both sides.
    LONG x = (4 - 63 * n + 800) / 2;
    for (LONG k = 0; k < n; ++k, x += 63) {
        auto* t = CreateQuizTask<TWork_CQuizSub>(&w->tiles[k], task, "", 230, 0x800013F + static_cast<DWORD>(k + 1),
                                                 TileFirst);
        // A tile that failed leaves a gap in the row and stays out of created, so Faded does not
        // wait for it.
        if (!t) continue;
        ++w->created;
        HideTask(w->tiles[k]);
        t->x = x, t->y = 464;
        t->mode = task;
        t->id = k + 1;
        t->sheet = w->sheet;
        t->character[0] = answer[offsets[k]];
        t->character[1] = answer[offsets[k] + 1];
    }
    auto* ok = CreateQuizTask<TWork_CQuizSubOK>(&w->ok, task, "", 220, 0x8000136, EmptyTaskStep);
    if (!ok) return kStepError;
    ok->sheet = w->sheet;
    ShowTask(w->ok);
    SetTaskProc(task, ResetSelection, nullptr);
    return kStepDone;
}

HRESULT Hook(CTaskInfo* task, DWORD code, LPARAM) {
    TWork_CQuizSubMain* w = Mode(task);
    if (w && code == kQuizMsgTimeUp) w->SetTimeUp();
    if (w && code == kQuizMsgTakeover) w->SetTakenOver();
    return S_OK;
}

}  // namespace

void TWork_CQuizSubMain::StartFadeOuts(CTaskInfo*) {
    for (CTaskInfo* t : tiles) {
        if (!t) continue;
        // The swap's horizontal span is reused for the fade, and the new step replaces any swap
        // still running. The OK fades too but is not counted.
        Tile(t)->horizontal.Start(400);
        SetTaskProc(t, TileFadeOut, nullptr);
    }
    if (auto* o = QuizWork<TWork_CQuizSubOK>(ok)) {
        o->fade.Start(400);
        SetTaskProc(ok, OkFadeOut, nullptr);
    }
}

bool TWork_CQuizSubMain::Faded() const {
    bool any = false;
    for (CTaskInfo* t : tiles) any = any || t;
    return faded >= created || !any;
}

void TWork_CQuizSub::PlaceText() { text.SetPosition(x + xOffset + 17, y + yOffset + 24); }

HRESULT TWork_CQuizSub::DrawInScene(CGraphics*) {
    const HRESULT hr = QuizDrawCell(sheet, kTileCells[look < 0 || look > 3 ? 0 : look],
                                    static_cast<float>(x + xOffset), static_cast<float>(y + yOffset), 0, 0, 1, 0,
                                    QuizAlpha(alpha));
    text.SetAlpha(static_cast<BYTE>(alpha));
    text.Draw();
    return hr;
}

HRESULT TWork_CQuizSubOK::DrawInScene(CGraphics*) {
    return QuizDrawCell(sheet, kOkCells[look < 0 || look > 2 ? 0 : look], 654, 400, 0, 0, 1, 0, QuizAlpha(alpha));
}

LONG CreateQuizSubTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, BYTE** pack, DWORD* size) {
    auto* w = CreateQuizTask<TWork_CQuizSubMain>(slot, main, "", 210, 0, AdvanceToStoredStep, false);
    if (!w) return -1;
    // Build is stored as a later step, not run here, because the caller fills the pack after this
    // returns. The pack pointer leads into the work object and is valid only as long as that
    // lives.
    SetTaskProc(*slot, AdvanceToStoredStep, Build);
    (*slot)->SetMessageHook(Hook);
    w->sheet = sheet;
    if (pack) *pack = w->answer;
    if (size) *size = sizeof w->answer;
    return 0;
}
