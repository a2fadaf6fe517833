/*
 * Gives the answer modes their common services: calls to the main task, quad drawing, task handle
 * upkeep and double-byte text checks. The QuizMain_ functions look up the IQuizMain interface in
 * the task's work on each call, so a null task or one with other work turns them into no-ops. The
 * drawing helpers pass straight to the graphics device and keep no state; the only state held here
 * is the random seed.
 */
#include "Game/QuizCore/QuizQuestion.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/MrvRenderState.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Game/morviutility/morviTLObject.h"
#include "Game/morviutility/morviTextRender.h"
#include "Game/QuizCore/QuizData.h"

#include <ctime>

namespace {
// Wider than unsigned so that every unsigned seed, 0 included, fits beside the negative mark for
// using the time.
long long g_seed = -1;
}

unsigned QuizSeed() { return g_seed >= 0 ? static_cast<unsigned>(g_seed) : static_cast<unsigned>(std::time(nullptr)); }
void SetQuizSeed(long long seed) { g_seed = seed; }

DWORD QuizNow() { return GetEffectClock(); }

IQuizMain* QuizMainOf(CTaskInfo* main) { return main ? dynamic_cast<IQuizMain*>(main->GetWork()) : nullptr; }

void QuizMain_RequestSe(CTaskInfo* main, LONG sound, LONG key) {
    if (IQuizMain* m = QuizMainOf(main)) m->RequestSe(sound, key);
}
void QuizMain_ForceSe(CTaskInfo* main, LONG sound, LONG key) {
    if (IQuizMain* m = QuizMainOf(main)) m->ForceSe(sound, key);
}
void QuizMain_HoldSe(CTaskInfo* main, bool on) {
    if (IQuizMain* m = QuizMainOf(main)) m->HoldSe(on);
}
void QuizMain_StopTimer(CTaskInfo* main) {
    if (IQuizMain* m = QuizMainOf(main)) m->StopTimer();
}
void QuizMain_ShowJudge(CTaskInfo* main, LONG verdict, LONG expression, LONG voiceChoice) {
    if (IQuizMain* m = QuizMainOf(main)) m->ShowJudge(verdict, expression, voiceChoice);
}
bool QuizMain_IsJudgeDone(CTaskInfo* main) {
    IQuizMain* m = QuizMainOf(main);
    // A missing main task counts as done, otherwise a step waiting for the judgement would never
    // move on.
    return !m || m->IsJudgeDone();
}
void QuizMain_SetCharaFeeling(CTaskInfo* main, LONG expression, LONG voiceChoice) {
    if (IQuizMain* m = QuizMainOf(main)) m->SetCharaFeeling(expression, voiceChoice);
}
void QuizMain_HideTakeoverSigns(CTaskInfo* main) {
    if (IQuizMain* m = QuizMainOf(main)) m->HideTakeoverSigns();
}
void QuizMain_DismissQuestionObject(CTaskInfo* main) {
    if (IQuizMain* m = QuizMainOf(main)) m->DismissQuestionObject();
}
void QuizMain_FinishQuestion(CTaskInfo* main, LONG correct) {
    if (IQuizMain* m = QuizMainOf(main)) m->FinishQuestion(correct);
}
void QuizMain_SetCaptionDone(CTaskInfo* main) {
    if (IQuizMain* m = QuizMainOf(main)) m->SetCaptionDone();
}

HRESULT QuizDrawCell(CTexture* sheet, const SQuizCell& cell, float x, float y, float pivotX, float pivotY, float scale,
                     float angle, D3DCOLOR color) {
    // A missing sheet draws nothing yet succeeds, so one lost picture does not fail the frame's
    // drawing.
    if (!sheet || !sheet->GetD3DObject()) return S_OK;
    const SMrvRectF source{static_cast<float>(cell.x), static_cast<float>(cell.y), static_cast<float>(cell.x + cell.width),
                           static_cast<float>(cell.y + cell.height)};
    // The width serves for both edges, so sheets are taken to be square.
    const LONG edge = static_cast<LONG>(sheet->GetWidth());
    const SIZE size{edge, edge};
    DWORD blend = kMrvBlendNormal;
    // The factor is 180 / pi: a quarter turn of about 1.5708 radians is passed as 90 degrees.
    return MrvDrawQuadImmediateColor(g_Graphics.GetDevice(), nullptr, x, y, static_cast<float>(cell.width),
                                     static_cast<float>(cell.height), sheet->GetD3DObject(), &source, &size, pivotX,
                                     pivotY, scale, scale, angle * 57.29577951308232f, color, MrvImmediateDefaultState,
                                     &blend);
}

HRESULT QuizDrawRect(float x, float y, float width, float height, D3DCOLOR color) {
    DWORD blend = kMrvBlendNormal;
    return MrvDrawQuadImmediateColor(g_Graphics.GetDevice(), nullptr, x, y, width, height, nullptr, nullptr, nullptr, 0,
                                     0, 1, 1, 0, color, MrvImmediateDefaultState, &blend);
}

// A null task is not idle, so a caller that may have none has to test for that itself.
bool IsQuizTaskIdle(const CTaskInfo* task) { return task && task->GetMoveProc() == EmptyTaskStep; }

TaskProc GetTaskNextStep(const CTaskInfo* task) { return task ? task->GetNextMoveProc() : nullptr; }

void MoveTaskHandle(CTaskInfo** to, CTaskInfo** from) {
    if (!to || !from || to == from) return;
    *to = *from;
    *from = nullptr;
    // The task records which slot owns it, so it must be told of the move or it would still refer
    // to the old one. A task already in the target slot is overwritten, not deleted.
    if (*to) (*to)->SetOwnerSlot(to);
}

void SwapTaskHandles(CTaskInfo** a, CTaskInfo** b) {
    CTaskInfo* t = *a;
    *a = *b;
    *b = t;
    // Either handle may be null, but both slot addresses must be valid.
    if (*a) (*a)->SetOwnerSlot(a);
    if (*b) (*b)->SetOwnerSlot(b);
}

int CompareCommandName(const char* a, const char* b, DWORD n) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (DWORD i = 0; i < n;) {
        // A lead byte at the last position is compared alone, so its partner is not read beyond n.
        // Which bytes are lead bytes depends on the system's ANSI code page.
        const bool lead = IsDBCSLeadByte(x[i]) && i + 1 < n;
        // The bytes 0x82 0xA0 compare as 0x82A0, which ranks above any single-byte character.
        const unsigned cx = lead ? (x[i] << 8 | x[i + 1]) : x[i];
        const bool leadY = IsDBCSLeadByte(y[i]) && i + 1 < n;
        const unsigned cy = leadY ? (y[i] << 8 | y[i + 1]) : y[i];
        if (cx != cy) return cx < cy ? -1 : 1;
        if (!x[i]) return 0;
        // Stepping by the width in x suits y too: equal codes have equal widths, since a pair
        // always exceeds 255.
        i += lead ? 2 : 1;
    }
    return 0;
}

STextFieldDesc MakeSimpleTextDesc(const char* text) {
    STextFieldDesc d = MrvDefaultTextDesc();
    d.text = text;
    d.face = 2;
    d.size = 24;
    d.weight = 400;
    d.color = 0xFFFFFF;
    d.effects = kMrvTextShadow;
    return d;
}

void QuizSetCharText(CMrvTextRender* render, const char* character) {
    if (render) render->SetFont(MakeSimpleTextDesc(character));
}

HRESULT ValidateQuizAnswer(const char* text, DWORD bytes) {
    // 24 bytes are the 12 characters allowed; an odd count cannot be all double-byte.
    if (!text || bytes == 0 || bytes > 24 || bytes % 2) return kHrQuizBadData;
    // An even length alone is not enough: a single-byte letter on each side of one double-byte
    // character makes 4 bytes, but fails at byte 0.
    for (DWORD i = 0; i < bytes; i += 2)
        if (!IsDBCSLeadByte(static_cast<BYTE>(text[i])) || text[i + 1] == 0) return kHrQuizBadData;
    return S_OK;
}
