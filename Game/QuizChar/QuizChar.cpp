/*
 * Drives two kinds of task. The host loads its four expression pictures in one batch, fades in
 * with the first, and afterwards changes picture and speaks whenever QuizChar_React is called. The
 * signs stay idle until QuizFeeling_Appear or QuizFeeling_Change installs a chain of steps, each
 * of which starts a scale and alpha animation and names the step that follows it. The draw methods
 * only read the position, scale and alpha that the steps leave in the work object.
 */
#include "Game/QuizChar/QuizChar.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/Utilitys/Image4ag.h"
#include "Lib/app/TraceLog.h"

#include <cstdlib>

namespace {

TWork_CQuizChar* Host(CTaskInfo* task) { return QuizWork<TWork_CQuizChar>(task); }

StepResult HostFadeIn(CTaskInfo* task) {
    TWork_CQuizChar* w = Host(task);
    if (QuizFadeIn(w->span, &w->alpha)) {
        // QuizChar_IsReady reports this flag, so the host counts as ready only when its fade has
        // ended.
        w->ready = 1;
        SetTaskProc(task, EmptyTaskStep, nullptr);
    }
    return kStepDone;
}

StepResult HostWait(CTaskInfo* task) {
    TWork_CQuizChar* w = Host(task);
    if (!w->loader.Finish()) return kStepDone;
    // A missing first picture ends the step with an error before the task is shown.
    if (FAILED(w->ShowExpression(1))) return kStepError;
    w->span.Start(w->fadeTime);
    ShowTask(task);
    SetTaskProc(task, HostFadeIn, nullptr);
    return HostFadeIn(task);
}

StepResult HostSetup(CTaskInfo* task) {
    TWork_CQuizChar* w = Host(task);
    w->loader.Reset();
    HRESULT hr = S_OK;
    // All four pictures are queued before the one Execute, so a later change of expression only
    // has to look up its entry. The first failed request stops the loop and also skips Execute.
    for (int i = 0; i < 4 && SUCCEEDED(hr); ++i) {
        char name[MAX_PATH];
        DWORD index = 0;
        MakeBustupFileName(name, sizeof name, &index, w->pictures[i]);
        hr = w->loader.AddRequest(name, index, true);
    }
    if (SUCCEEDED(hr)) hr = w->loader.Execute();
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "error");
        return kStepError;
    }
    SetTaskProc(task, HostWait, nullptr);
    return kStepDone;
}

}  // namespace

HRESULT TWork_CQuizChar::ShowExpression(LONG n) {
    // Expressions count from 1 while the array counts from 0. A bad number returns before anything
    // is changed, so the current picture stays.
    if (n < 1 || n > 4) return E_INVALIDARG;
    char name[MAX_PATH];
    DWORD index = 0;
    // Name and index are derived from the id just as in HostSetup, so that Find meets the queued
    // request.
    MakeBustupFileName(name, sizeof name, &index, pictures[n - 1]);
    CLoadRequest* entry = loader.Find(name, index);
    if (!entry || !entry->pair.video) {
        Trace(TQ_HERE, kLogError, "error");
        ReportErrorSimple(TQ_HERE, "「%s」（%u）ファイルが見つかりません。", name, static_cast<unsigned>(index));
        return static_cast<HRESULT>(0x80070490u);
    }
    textureHolder = entry->pair.video;
    size = entry->pair.size;
    origin = POINT{0, 0};
    const HRESULT hr = Read4agFileImageOrigin(&origin, name, index, nullptr, 0);
    // A picture without an origin stands with its bottom centre on the place.
    if (FAILED(hr)) origin = POINT{size.cx / 2, size.cy};
    return S_OK;
}

// Expressions 1 and 4 have one fixed voice each; 2 and 3 draw one at random from a list. The voice
// starts before the picture is looked up, so it is heard even if the picture is missing, and the
// result tells only about the picture.
HRESULT TWork_CQuizChar::React(LONG n, LONG voiceChoice) {
    LONG voice = 0;
    if (n == 1 || n == 4) voice = static_cast<LONG>(reactions[n - 1]);
    else if (n == 2 || n == 3) {
        // Expression 2 uses list 0, or list 2 when voiceChoice is 0; expression 3 uses list 1, or
        // list 3.
        const SQuizVoiceList& list = lists[(n - 2) + (voiceChoice == 0 ? 2 : 0)];
        // An empty list leaves the voice at 0, which also keeps the remainder from dividing by
        // zero.
        if (list.count) voice = static_cast<LONG>(list.voices[static_cast<DWORD>(std::rand()) % list.count]);
    }
    // Recorded even when it is 0, so a silent reaction clears the voice of the one before.
    lastVoice = voice;
    if (voice > 0) PlayVoiceById(static_cast<DWORD>(voice));
    return ShowExpression(n);
}

HRESULT TWork_CQuizChar::DrawInScene(CGraphics*) {
    // The origin is the point of the picture that lands on (400, yPlace). A 300 by 500 picture
    // with origin (150, 500) and yPlace 600 has its top left corner at (250, 100).
    return QuizDrawCell(static_cast<CTexture*>(textureHolder), {0, 0, size.cx, size.cy},
                        static_cast<float>(400 - origin.x), static_cast<float>(yPlace - origin.y), 0, 0, 1, 0,
                        QuizAlpha(alpha));
}

HRESULT CreateQuizCharTask(CTaskInfo** slot, CTaskInfo* parent, const DWORD pictures[4], const DWORD reactions[4],
                           const SQuizVoiceList lists[4], LONG hostOffset, DWORD fadeTime) {
    TWork_CQuizChar* w = CreateQuizTask<TWork_CQuizChar>(slot, parent, "QuizChar", 510, 0x8000069, HostSetup);
    if (!w) return E_FAIL;
    // Only the pointers are kept, so both arrays must outlive the task. The lists below are
    // copied, but their voices pointers still refer to the caller's memory.
    w->pictures = pictures;
    w->reactions = reactions;
    for (int i = 0; i < 4; ++i) w->lists[i] = lists[i];
    w->yPlace = 600 + hostOffset;
    w->fadeTime = fadeTime;
    return S_OK;
}

bool QuizChar_IsReady(CTaskInfo* task) {
    TWork_CQuizChar* w = Host(task);
    return w && w->ready;
}

HRESULT QuizChar_React(CTaskInfo* task, LONG expression, LONG voiceChoice) {
    TWork_CQuizChar* w = Host(task);
    // Without a host there is nothing to do, which counts as success.
    return w ? w->React(expression, voiceChoice) : S_OK;
}

// The takeover signs.
namespace {

// The two looks of a sign on the sheet, each with the offset that is added to its mark base.
struct SSignLook {
    SQuizCell first;
    POINT offset;
    SQuizCell second;
    POINT offset2;
};
// Indexed by the sign's number. Only the first two entries have a second look; the rest leave it
// empty, and QuizFeeling_Change hides those signs instead.
constexpr SSignLook kSigns[6] = {
    {{463, 622, 37, 39}, {19, 33}, {678, 622, 77, 65}, {39, 33}},
    {{502, 622, 28, 44}, {39, 25}, {757, 622, 14, 40}, {44, 34}},
    {{532, 622, 24, 46}, {60, 23}, {}, {}},
    {{558, 622, 30, 43}, {83, 26}, {}, {}},
    {{590, 622, 39, 36}, {104, 32}, {}, {}},
    {{631, 622, 45, 28}, {121, 42}, {}, {}},
};

TWork_CQuizCharFeeling* Sign(CTaskInfo* task) { return QuizWork<TWork_CQuizCharFeeling>(task); }

// Advances the running animation and installs Next once it is done. Next is a template parameter,
// so every link of a chain is an ordinary step function without stored state. It first runs on a
// later step, not within this call.
template <StepResult (*Next)(CTaskInfo*)>
StepResult SignAnimateThen(CTaskInfo* task) {
    if (!Sign(task)->Animate()) return kStepDone;
    SetTaskProc(task, Next, nullptr);
    return kStepDone;
}

// Last link after an appearance: the sign grows from half to full size, then idles.
StepResult SignSettle(CTaskInfo* task) {
    Sign(task)->StartAnimation(0.5f, 1.0f, 255, 255, 200);
    SetTaskProc(task, SignAnimateThen<EmptyTaskStep>, nullptr);
    return kStepDone;
}

StepResult SignDelay(CTaskInfo* task) {
    TWork_CQuizCharFeeling* w = Sign(task);
    if (!w->span.Finished()) return kStepDone;
    // The delay is over, so the same span is reused for the slow shrink over the stored duration.
    w->StartAnimation(1.2f, 0.5f, 255, 255, w->duration);
    SetTaskProc(task, SignAnimateThen<SignSettle>, nullptr);
    return kStepDone;
}

StepResult SignBurstEnd(CTaskInfo* task) {
    TWork_CQuizCharFeeling* w = Sign(task);
    // The burst leaves alpha at 0, so plain drawing would show nothing without this reset. Scale
    // 1.2 matches the solid copy that DrawDouble drew.
    w->alpha = 255;
    w->scale = 1.2f;
    w->SetDrawFunc(&TWork_CQuizCharFeeling::DrawPlain);
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

StepResult SignBurst(CTaskInfo* task) {
    TWork_CQuizCharFeeling* w = Sign(task);
    // The animated copy swells from 1.2 to 1.8 while it fades to nothing; DrawDouble keeps a solid
    // copy beneath it.
    w->StartAnimation(1.2f, 1.8f, 255, 0, 400);
    w->SetDrawFunc(&TWork_CQuizCharFeeling::DrawDouble);
    SetTaskProc(task, SignAnimateThen<SignBurstEnd>, nullptr);
    return kStepDone;
}

StepResult SignGrow(CTaskInfo* task) {
    // Grows to 1.2, the size at which the burst begins, so the sign does not jump.
    Sign(task)->StartAnimation(0.5f, 1.2f, 255, 255, 200);
    SetTaskProc(task, SignAnimateThen<SignBurst>, nullptr);
    return kStepDone;
}

StepResult SignShrink(CTaskInfo* task) {
    // First of the fixed links after a change: 200 ms shrink, 200 ms growth and a 400 ms burst.
    Sign(task)->StartAnimation(0.7f, 0.5f, 255, 255, 200);
    SetTaskProc(task, SignAnimateThen<SignGrow>, nullptr);
    return kStepDone;
}

}  // namespace

void TWork_CQuizCharFeeling::StartAnimation(float fromScale, float toScale, BYTE fromAlpha, BYTE toAlpha, DWORD ms) {
    // Current values are set together with the start values, so a draw before the first Animate
    // already shows the start of the animation.
    startScale = scale = fromScale;
    targetScale = toScale;
    startAlpha = fromAlpha;
    targetAlpha = toAlpha;
    alpha = fromAlpha;
    span.Start(ms);
}

bool TWork_CQuizCharFeeling::Animate() {
    bool done = false;
    span.Check(&done);
    // Scale and alpha are updated on the finishing call too, before the caller moves to the next
    // step.
    scale = span.LerpF(startScale, targetScale);
    alpha = span.Lerp(startAlpha, targetAlpha);
    return done;
}

HRESULT TWork_CQuizCharFeeling::DrawPlain(CGraphics*) {
    return QuizDrawCell(sheet, cell, static_cast<float>(x), static_cast<float>(y), cell.width / 2.0f,
                        cell.height / 2.0f, scale, angle, QuizAlpha(alpha));
}

HRESULT TWork_CQuizCharFeeling::DrawDouble(CGraphics* g) {
    // The solid copy goes first so that the fading one lies over it. Only the result of the second
    // draw is returned.
    QuizDrawCell(sheet, cell, static_cast<float>(x), static_cast<float>(y), cell.width / 2.0f, cell.height / 2.0f,
                 1.2f, angle, QuizAlpha(255));
    return DrawPlain(g);
}

HRESULT CreateQuizFeelingTask(CTaskInfo** slot, CTaskInfo* parent, CTexture* sheet, LONG index, DWORD delay,
                              DWORD duration, const WORD markBase[2], const WORD markBase2[2]) {
    // The index later selects an entry of the six-element kSigns without another check.
    if (index < 0 || index > 5) return E_INVALIDARG;
    TWork_CQuizCharFeeling* w = CreateQuizTask<TWork_CQuizCharFeeling>(slot, parent, "QuizCharFeeling", 511,
                                                                        0x800006A + static_cast<DWORD>(index),
                                                                        EmptyTaskStep);
    if (!w) return E_FAIL;
    HideTask(*slot);
    w->sheet = sheet;
    w->index = index;
    w->delay = delay;
    w->duration = duration;
    for (int i = 0; i < 2; ++i) {
        // The words are reinterpreted as signed, so a mark can lie left of or above the screen's
        // zero: 65526 becomes -10.
        w->markBase[i] = static_cast<SHORT>(markBase[i]);
        w->markBase2[i] = static_cast<SHORT>(markBase2[i]);
    }
    return S_OK;
}

// Puts the sign back to its first look and restarts its chain, whatever step it was in. With mark
// base (100, 50), sign 0 stands at (119, 83).
void QuizFeeling_Appear(CTaskInfo* task, DWORD delay, DWORD duration) {
    TWork_CQuizCharFeeling* w = Sign(task);
    if (!w) return;
    const SSignLook& look = kSigns[w->index];
    w->cell = look.first;
    w->x = w->markBase[0] + look.offset.x;
    w->y = w->markBase[1] + look.offset.y;
    w->SetDrawFunc(&TWork_CQuizCharFeeling::DrawPlain);
    w->delay = delay;
    w->duration = duration;
    w->alpha = 255;
    w->scale = 1.2f;
    // The span measures the delay first; SignDelay restarts it with the duration.
    w->span.Start(delay);
    SetTaskProc(task, SignDelay, nullptr);
}

// Switches signs 0 and 1 to their second look and the shrink, grow and burst chain; the others are
// hidden.
void QuizFeeling_Change(CTaskInfo* task) {
    TWork_CQuizCharFeeling* w = Sign(task);
    if (!w) return;
    if (w->index >= 2) {
        HideTask(task);
        SetTaskProc(task, EmptyTaskStep, nullptr);
        return;
    }
    const SSignLook& look = kSigns[w->index];
    w->cell = look.second;
    w->x = w->markBase2[0] + look.offset2.x;
    w->y = w->markBase2[1] + look.offset2.y;
    bool done = false;
    const DWORD e = w->span.Check(&done);
    // The first shrink takes what is left of the span that was running: 300 ms into 1000 leaves
    // 700. A finished span gives 0, which avoids an unsigned wrap.
    w->StartAnimation(1.2f, 0.8f, 255, 255, done ? 0 : w->span.duration - e);
    ShowTask(task);
    SetTaskProc(task, SignAnimateThen<SignShrink>, nullptr);
}

void QuizFeeling_Hide(CTaskInfo* task) {
    if (!Sign(task)) return;
    HideTask(task);
    // Replacing the step drops the rest of the chain, so nothing goes on animating behind the
    // hidden sign.
    SetTaskProc(task, EmptyTaskStep, nullptr);
}
