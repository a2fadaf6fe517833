/*
 * Lets the player spell an answer by picking character tiles into a row of slots and confirming
 * with a button. The caller fills the pack with the answer followed by decoys; Build then lays out
 * shuffled tiles and hands over to Pick. Pick runs until the row is confirmed or a message
 * arrives, while each chosen tile flies and settles through its own steps. The tiles and the mode
 * share the slots array and the moving and placed counts, which must change together. Judge
 * compares the slots with the start of the record, so the record itself is never reordered.
 */
#include "Game/QuizSelChar/QuizSelChar.h"

#include "Common/MainWindow/MainWindow.h"
#include "Game/QuizAnswerChar/QuizAnswerChar.h"
#include "Game/QuizCore/QuizData.h"
#include "Game/QuizCore/QuizDataCursor.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

#include <cstdlib>
#include <utility>

namespace {

constexpr SQuizCell kTileCells[2] = {{737, 1, 59, 74}, {737, 77, 59, 74}};
constexpr SQuizCell kSlotCell{737, 305, 52, 52};
constexpr SQuizCell kOkCells[3] = {{339, 284, 130, 62}, {339, 348, 130, 62}, {339, 412, 130, 62}};

TWork_CQuizSelCharMain* Mode(CTaskInfo* task) { return QuizWork<TWork_CQuizSelCharMain>(task); }
TWork_CQuizSelChar* Tile(CTaskInfo* task) { return QuizWork<TWork_CQuizSelChar>(task); }
CTaskInfo* Main(CTaskInfo* task) { return GetTaskParent(task); }
CInputPlus& In() { return MainInput(); }

// The record's characters (answer, then decoys) and their byte count.
const char* Candidates(TWork_CQuizSelCharMain* w, DWORD* bytes) {
    CQuizDataCursor c;
    c.InitBuffer(sizeof w->pack, w->pack);
    *bytes = c.ReadInt();
    // The 4 bytes of the length field are taken off the limit, so a length reaching past the pack
    // is refused. Callers then get 0 bytes and an empty string.
    const char* t = *bytes <= sizeof w->pack - 4 ? c.Skip(*bytes) : nullptr;
    if (!t) *bytes = 0;
    return t ? t : "";
}

StepResult TileFadeOut(CTaskInfo* task) {
    TWork_CQuizSelChar* t = Tile(task);
    t->tileAlpha = t->textAlpha = t->horizontal.Lerp(255, 0);
    if (!t->horizontal.Finished()) return kStepDone;
    // The mode's count is raised before the task is killed, since Faded compares it with the
    // number of tiles created.
    if (TWork_CQuizSelCharMain* m = Mode(t->mode)) ++m->faded;
    KillTask(task);
    return kStepDone;
}

StepResult OkFadeOut(CTaskInfo* task) {
    auto* o = QuizWork<TWork_CQuizSelCharOK>(task);
    o->shade = o->fade.Lerp(255, 0);
    if (o->fade.Finished()) KillTask(task);
    return kStepDone;
}

StepResult TileSettle(CTaskInfo* task) {
    TWork_CQuizSelChar* t = Tile(task);
    // Only the plate fades, from 255 to 0 over 200 ms (at 100 ms it is 255 - 127 = 128); the
    // character stays opaque in its slot.
    t->tileAlpha = 255 - static_cast<LONG>(255 * t->vertical.Check() / 200);
    if (!t->vertical.Finished()) return kStepDone;
    t->placement = 2;
    // The tile passes from moving to placed in one go, so the number of occupied slots is
    // unchanged.
    if (TWork_CQuizSelCharMain* m = Mode(t->mode)) --m->moving, ++m->placed;
    t->SetDrawFunc(&TWork_CQuizSelChar::DrawText);
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

StepResult TileMove(CTaskInfo* task) {
    TWork_CQuizSelChar* t = Tile(task);
    // The casts keep the arithmetic signed, since the tile travels upwards: from y 526 to 231
    // travelY is -295, and after 100 of 400 ms the offset is -73.
    t->yOffset = static_cast<LONG>(t->vertical.Check()) * t->travelY / static_cast<LONG>(t->vertical.duration);
    t->xOffset = static_cast<LONG>(t->horizontal.Check()) * t->travelX / 400;
    t->PlaceText();
    if (!t->vertical.Finished()) return kStepDone;
    // Sets the exact target, free of rounding, before vertical is started again as the clock for
    // TileSettle.
    t->yOffset = t->travelY;
    t->xOffset = t->travelX;
    t->PlaceText();
    t->vertical.Start(200);
    SetTaskProc(task, TileSettle, nullptr);
    return kStepDone;
}

StepResult TileFirst(CTaskInfo* task) {
    TWork_CQuizSelChar* t = Tile(task);
    // Done in the tile's first step because Build fills in the character only after the task has
    // been created.
    QuizSetCharText(&t->text, t->character);
    t->PlaceText();
    ShowTask(task);
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

void IdleTiles(TWork_CQuizSelCharMain* w) {
    // unused
    for (CTaskInfo* t : w->tiles)
        if (t) SetTaskProc(t, EmptyTaskStep, nullptr);
}

StepResult Judge(CTaskInfo* task) {
    TWork_CQuizSelCharMain* w = Mode(task);
    DWORD bytes = 0;
    const char* record = Candidates(w, &bytes);
    // Slot i is compared with bytes 2i and 2i + 1 of the record, whose start is the answer.
    // Characters are compared rather than tile ids, so two tiles with the same character are
    // interchangeable. The loop only ever clears result, so it must be nonzero on entry for a
    // correct answer.
    for (LONG i = 0; i < w->Slots(); ++i) {
        TWork_CQuizSelChar* t = Tile(w->slots[i]);
        if (!t || CompareCommandName(record + 2 * i, t->character, 2) != 0) w->result = 0;
    }
    QuizMain_ShowJudge(Main(task), w->result, w->result ? 2 : 3, 4);
    SetTaskProc(task, QuizModeWaitJudge, nullptr);
    return kStepDone;
}

StepResult TakeoverShow(CTaskInfo* task) {
    TWork_CQuizSelCharMain* w = Mode(task);
    w->result = 0;
    DWORD bytes = 0;
    const char* record = Candidates(w, &bytes);
    const LONG m = w->Slots() > 12 ? 12 : w->Slots();
    if (FAILED(CreateQuizAnswerRow(w->answerChars, task, w->sheet, record, m, 0, "SelChar", &w->answerDisplay)))
        return kStepError;
    QuizMain_SetCharaFeeling(Main(task), 2, 0);
    SetTaskProc(task, QuizModeWaitDisplay, nullptr);
    return kStepDone;
}

void Sound(TWork_CQuizSelCharMain* w, CTaskInfo* main, LONG kind, LONG key) {
    if (key <= 0 || (kind != 0 && kind != 1)) return;
    // Pick calls this on each step, so without this test a resting mouse would repeat the sound.
    // Moving to empty space passes key 0 and leaves the memory alone, so coming back to the same
    // tile stays silent.
    if (key == w->lastKey && kind == w->lastKind) return;
    w->lastKey = key, w->lastKind = kind;
    QuizMain_ForceSe(main, kind, key);
}

StepResult Pick(CTaskInfo* task) {
    TWork_CQuizSelCharMain* w = Mode(task);
    // Messages come before input, so a click in the same step no longer counts. The tiles are
    // halted first, because their move steps would otherwise run on and change the counts.
    if (w->HasMessage()) {
        IdleTiles(w);
        SetTaskProc(task, w->IsTimeUp() ? QuizModeTimeUp : TakeoverShow, nullptr);
        return kStepDone;
    }
    CTaskInfo* main = Main(task);
    // The right button takes back the last tile only, which keeps the filled slots contiguous from
    // 0.
    if (In().IsRelease(0x2) && w->Filled() > 0) {
        const LONG last = w->Filled() - 1;
        if (TWork_CQuizSelChar* t = Tile(w->slots[last])) {
            QuizMain_RequestSe(main, 2, t->id);
            t->GoHome();
            // Stops a move or settle step still in progress; it would otherwise pull the tile away
            // again and adjust the counts a second time.
            SetTaskProc(w->slots[last], EmptyTaskStep, nullptr);
        }
        w->slots[last] = nullptr;
        // Tiles start in slot order and take equally long, so if any is still moving, the last one
        // is.
        if (w->moving > 0) --w->moving;
        else --w->placed;
        return kStepDone;
    }
    const LONG mx = In().GetMouseX(), my = In().GetMouseY();
    LONG kind = -1, key = 0;
    if (auto* o = QuizWork<TWork_CQuizSelCharOK>(w->ok)) {
        // Until the row is full the button is dimmed to 170 and ignores the mouse.
        if (w->Filled() < w->Slots()) {
            o->shade = 170;
            o->look = 0;
        } else {
            o->shade = 255;
            // The bounds match the 130 by 62 button cell: 650 + 130 = 780 and 400 + 62 = 462.
            if (mx >= 650 && mx < 780 && my >= 400 && my < 462) {
                o->look = 1;
                kind = 0, key = 24;
                if (In().IsPress(0x1)) {
                    QuizMain_StopTimer(main);
                    o->look = 2;
                    Sound(w, main, 1, 24);
                    SetTaskProc(task, Judge, nullptr);
                    return kStepDone;
                }
            } else {
                o->look = 0;
            }
        }
    }
    for (CTaskInfo* task2 : w->tiles) {
        TWork_CQuizSelChar* t = Tile(task2);
        // Tiles in flight or in a slot cannot be picked again; GoHome sets placement back to 0.
        if (!t || t->placement != 0) continue;
        const bool in = mx >= t->x && mx < t->x + 59 && my >= t->y && my < t->y + 74;
        t->hover = in ? 1 : 0;
        if (!in) continue;
        kind = 0, key = t->id;
        if (In().IsRelease(0x1) && w->Filled() < w->Slots()) {
            const LONG index = w->Filled();
            // Centres the 59 by 74 tile on the 52 by 52 slot: (59 - 52) / 2 gives the 3, and (74 -
            // 52) / 2 = 11 above the slot's y of 242 gives 231.
            t->travelX = w->SlotX(w->Slots(), index) - 3 - t->x;
            t->travelY = 231 - t->y;
            t->placement = 1;
            t->horizontal.Start(400);
            t->vertical.Start(400);
            SetTaskProc(task2, TileMove, nullptr);
            // The slot is taken at the pick and not on arrival, so the next pick gets the next
            // slot and Judge can read a tile that is still in flight.
            w->slots[index] = task2;
            ++w->moving;
            kind = 1;
        }
    }
    Sound(w, main, kind, key);
    return kStepDone;
}

StepResult Build(CTaskInfo* task) {
    TWork_CQuizSelCharMain* w = Mode(task);
    DWORD bytes = 0;
    const char* record = Candidates(w, &bytes);
    const LONG n = static_cast<LONG>(bytes / 2 > 24 ? 24 : bytes / 2);
    LONG offsets[24];
    for (LONG i = 0; i < n; ++i) {
        // Each character must be a two-byte one, since the tiles, slots and Judge all step through
        // the record by 2; a single-byte character would shift everything after it.
        if (!IsDBCSLeadByte(static_cast<BYTE>(record[2 * i]))) {
            TraceHr(kHrQuizBadData, TQ_HERE, kLogError, "error");
            return kStepError;
        }
        offsets[i] = 2 * i;
    }
    // Shuffles offsets instead of text, so the answer stays at the start of the record for Judge
    // and TakeoverShow. With n = 0 neither loop runs, and there is no modulo by zero.
    for (LONG i = 0; i < n; ++i) {
        const LONG j = std::rand() % n;
        if (j != i) std::swap(offsets[i], offsets[j]);
    }
    // More than six tiles are split into two rows, the upper one taking the odd tile: 9 gives 5
    // and 4.
    const LONG firstRow = n > 6 ? (n + 1) / 2 : n;
    for (LONG k = 0; k < n; ++k) {
        const bool top = n > 6 && k < firstRow;
        const LONG rowCount = n > 6 ? (top ? firstRow : n - firstRow) : n;
        const LONG inRow = top || n <= 6 ? k : k - firstRow;
        auto* t = CreateQuizTask<TWork_CQuizSelChar>(&w->tiles[k], task, "", 230,
                                                     0x800013F + static_cast<DWORD>(k + 1), TileFirst);
        if (!t) continue;
        ++w->created;
        HideTask(w->tiles[k]);
        // Each row is centred by itself: with 5 tiles it starts at (800 - 295) / 2 = 252, with 4
        // at 282. The rows touch, as 452 + 74 = 526, and a single row uses the lower position.
        t->x = (800 - 59 * rowCount) / 2 + 59 * inRow;
        t->y = top ? 452 : 526;
        t->mode = task;
        t->id = k + 1;
        t->sheet = w->sheet;
        t->character[0] = record[offsets[k]];
        t->character[1] = record[offsets[k] + 1];
    }
    auto* ok = CreateQuizTask<TWork_CQuizSelCharOK>(&w->ok, task, "", 220, 0x8000136, EmptyTaskStep);
    if (!ok) return kStepError;
    ok->mode = task;
    ok->sheet = w->sheet;
    ShowTask(w->ok);
    ShowTask(task);
    w->faded = 0;
    SetTaskProc(task, Pick, nullptr);
    return kStepDone;
}

HRESULT Hook(CTaskInfo* task, DWORD code, LPARAM) {
    TWork_CQuizSelCharMain* w = Mode(task);
    // The hook only records the message; Pick acts on it in its next step, so the step is not
    // changed from inside message delivery.
    if (w && code == kQuizMsgTimeUp) w->SetTimeUp();
    if (w && code == kQuizMsgTakeover) w->SetTakenOver();
    return S_OK;
}

}  // namespace

void TWork_CQuizSelCharMain::StartFadeOuts(CTaskInfo*) {
    for (CTaskInfo* t : tiles) {
        if (!t) continue;
        // horizontal serves as the fade clock here, which works because TileFadeOut replaces any
        // move step that was using it.
        Tile(t)->horizontal.Start(400);
        SetTaskProc(t, TileFadeOut, nullptr);
    }
    if (auto* o = QuizWork<TWork_CQuizSelCharOK>(ok)) {
        o->shade = 255;
        o->fade.Start(400);
        SetTaskProc(ok, OkFadeOut, nullptr);
    }
    timer.Start(400);
}

bool TWork_CQuizSelCharMain::Faded() const {
    bool any = false;
    for (CTaskInfo* t : tiles) any = any || t;
    return faded >= created || !any;
}

HRESULT TWork_CQuizSelCharMain::DrawInScene(CGraphics*) {
    for (LONG i = 0; i < Slots(); ++i)
        QuizDrawCell(sheet, kSlotCell, static_cast<float>(SlotX(Slots(), i)), 242, 0, 0, 1, 0, QuizAlpha(slotAlpha));
    return S_OK;
}

void TWork_CQuizSelChar::GoHome() {
    // x and y keep the home position throughout, so clearing the offsets is enough to bring the
    // tile back.
    xOffset = yOffset = travelX = travelY = 0;
    hover = 0;
    placement = 0;
    tileAlpha = 255;
    PlaceText();
    // A settled tile draws only its character, so the drawing with the plate has to be restored.
    SetDrawFunc(&TWork_CQuizSelChar::DrawFull);
}

HRESULT TWork_CQuizSelChar::DrawFull(CGraphics* g) {
    QuizDrawCell(sheet, kTileCells[hover ? 1 : 0], static_cast<float>(x + xOffset), static_cast<float>(y + yOffset), 0,
                 0, 1, 0, QuizAlpha(tileAlpha));
    return DrawText(g);
}

HRESULT TWork_CQuizSelChar::DrawText(CGraphics*) {
    text.SetAlpha(static_cast<BYTE>(textAlpha));
    return text.Draw();
}

HRESULT TWork_CQuizSelCharOK::DrawInScene(CGraphics*) {
    const DWORD s = static_cast<DWORD>(shade & 0xFF);
    // shade goes into red, green and blue alike while alpha stays 0xFF: 170 gives 0xFFAAAAAA. The
    // fade-out therefore darkens the colour instead of lowering alpha.
    return QuizDrawCell(sheet, kOkCells[look < 0 || look > 2 ? 0 : look], static_cast<float>(x), 400, 0, 0, 1, 0,
                        0xFF000000u | s << 16 | s << 8 | s);
}

LONG CreateQuizSelCharTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, BYTE** pack, DWORD* size,
                           DWORD answerBytes) {
    auto* w = CreateQuizTask<TWork_CQuizSelCharMain>(slot, main, "", 210, 0x800012C, AdvanceToStoredStep);
    if (!w) return -1;
    // Build is stored as the following step; the pack must be filled before it runs.
    SetTaskProc(*slot, AdvanceToStoredStep, Build);
    (*slot)->SetMessageHook(Hook);
    w->sheet = sheet;
    // 24 bytes are 12 two-byte characters, the same limit that TakeoverShow applies to its row.
    w->answerBytes = answerBytes > 24 ? 24 : answerBytes;
    if (pack) *pack = w->pack;
    if (size) *size = sizeof w->pack;
    return 0;
}
