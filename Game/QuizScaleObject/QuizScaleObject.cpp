/*
 * Loads a picture asynchronously, then fades it in, moves its source rectangle and waits to be
 * faded out. CreateQuizScaleObject copies the parameters and starts the step chain; drawing stays
 * off until the loader reports completion. The fade steps write only the alpha byte of the work's
 * colour, and the edge countdowns advance only once the fade-in is over. QuizScaleObject_FadeOut
 * replaces whatever step is current, and its last step sets the flag that
 * QuizScaleObject_IsFinished reads. The task then idles rather than deleting itself, so its owner
 * must remove it.
 */
#include "Game/QuizScaleObject/QuizScaleObject.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/MrvRenderState.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/QuizCore/QuizTaskBase.h"
#include "Game/morviutility/morviTLObject.h"
#include "Lib/app/TraceLog.h"

namespace {

// Gives null for a null task and for work of another type; the two exported functions at the end
// rely on this to accept a task that was never made.
CQuizScaleObjectWork* Work(CTaskInfo* task) {
    return task ? dynamic_cast<CQuizScaleObjectWork*>(task->GetWork()) : nullptr;
}

LONG Elapsed() { return static_cast<LONG>(GetEffectFrameElapsed()); }

StepResult FadeInStep(CTaskInfo* task);
StepResult RunStep(CTaskInfo* task);

StepResult DrawStep(CTaskInfo* task) {
    if (CQuizScaleObjectWork* w = Work(task)) DrawInOwnScene([w] { w->Draw(); }, true);
    return kStepDone;
}

StepResult FadeInStartStep(CTaskInfo* task) {
    CQuizScaleObjectWork* w = Work(task);
    w->fade.Start(w->param.fadeTime, 0, 255);
    SetTaskProc(task, FadeInStep, nullptr);
    // Called at once so that the fade's first update happens in this step instead of one step
    // later.
    return FadeInStep(task);
}

StepResult WaitStep(CTaskInfo* task) {
    CQuizScaleObjectWork* w = Work(task);
    if (!w->loader.Poll()) return kStepDone;
    // The edges are armed here but move only when ScaleHandler updates them. The cast keeps the
    // low 16 bits as a signed value, so 0xFFF0 becomes -16 and an edge may lie outside the
    // picture.
    for (int i = 0; i < 4; ++i)
        w->edges[i].Start(w->param.scaleTime, static_cast<SHORT>(w->param.startRect[i]),
                          static_cast<SHORT>(w->param.endRect[i]));
    SetTaskDrawProc(task, DrawStep, nullptr);
    SetTaskProc(task, FadeInStartStep, nullptr);
    return kStepDone;
}

StepResult LoadStep(CTaskInfo* task) {
    CQuizScaleObjectWork* w = Work(task);
    if (!w) return kStepError;
    HRESULT hr = w->loader.AddRequest(w->param.archive, w->param.picture, true);
    if (SUCCEEDED(hr)) hr = w->loader.Execute();
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    SetTaskProc(task, WaitStep, nullptr);
    return kStepDone;
}

StepResult FadeInStep(CTaskInfo* task) {
    CQuizScaleObjectWork* w = Work(task);
    const bool running = w->fade.Update(Elapsed());
    // Replaces the top byte and keeps the RGB part: a fade value of 128 turns 0x00FFFFFF into
    // 0x80FFFFFF.
    w->color = (w->color & 0xFFFFFFu) | static_cast<DWORD>(w->fade.GetValue() & 0xFF) << 24;
    if (!running) SetTaskProc(task, RunStep, nullptr);
    return kStepDone;
}

StepResult RunStep(CTaskInfo* task) {
    CQuizScaleObjectWork* w = Work(task);
    w->RunHandler();
    return kStepDone;
}

StepResult FadeOutStep(CTaskInfo* task) {
    CQuizScaleObjectWork* w = Work(task);
    const bool running = w->fade.Update(Elapsed());
    w->color = (w->color & 0xFFFFFFu) | static_cast<DWORD>(w->fade.GetValue() & 0xFF) << 24;
    if (!running) {
        // Set only after the last alpha has been stored, so a caller that sees the flag can drop
        // the object without cutting the fade short.
        w->finished = 1;
        SetTaskProc(task, EmptyTaskStep, nullptr);
    }
    return kStepDone;
}

}  // namespace

void CQuizScaleObjectWork::RunHandler() {
    if (handler == kStart) StartHandler();
    else if (handler == kScale) ScaleHandler();
}

void CQuizScaleObjectWork::StartHandler() {
    // With autoStart at 0 the handler stays kStart and is asked again on each RunStep, so setting
    // the flag later still begins the movement.
    if (autoStart) handler = kScale;
}

void CQuizScaleObjectWork::ScaleHandler() {
    bool any = false;
    // Update must stand left of the ||: the other way round, one running edge would short-circuit
    // the rest and they would not advance in that step.
    for (CCountDown& e : edges) any = e.Update(Elapsed()) || any;
    if (!any) handler = kNone;
}

void CQuizScaleObjectWork::Draw() {
    CLoadRequest* entry = loader.Find(param.archive, param.picture);
    CVTexture* texture = entry ? entry->pair.video : nullptr;
    if (!texture) return;
    // The countdown values become the source rectangle, while the destination stays fixed. A
    // shrinking source therefore looks like a zoom in, and one moving at constant size like a pan.
    source = RECT{edges[0].GetValue(), edges[1].GetValue(), edges[2].GetValue(), edges[3].GetValue()};
    const SMrvRectF rect{static_cast<float>(source.left), static_cast<float>(source.top),
                         static_cast<float>(source.right), static_cast<float>(source.bottom)};
    const SIZE size{static_cast<LONG>(texture->GetWidth()), static_cast<LONG>(texture->GetWidth())};
    DWORD blend = kMrvBlendNormal;
    MrvDrawQuadImmediateColor(g_Graphics.GetDevice(), nullptr, static_cast<float>(param.destination[0]),
                              static_cast<float>(param.destination[1]), static_cast<float>(param.destination[2]),
                              static_cast<float>(param.destination[3]), texture->GetD3DObject(), &rect, &size,
                              pivot[0], pivot[1], 1, 1, 0, color, MrvImmediateDefaultState, &blend);
}

HRESULT CreateQuizScaleObject(CTaskInfo** slot, CTaskInfo* parent, const SQuizScaleObjectParam* param) {
    SetAppPhase(0);
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    ITaskWork* base = task ? AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<CQuizScaleObjectWork>()) : nullptr;
    auto* work = dynamic_cast<CQuizScaleObjectWork*>(base);
    // The caller waits on this task: without it, it must hear of the failure.
    if (!work || !param) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    // Copied, so the caller's structure need not outlive this call; LoadStep reads the archive and
    // picture names from the copy.
    work->param = *param;
    SetTaskProc(task, LoadStep, nullptr);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    SetTaskMovePriority(task, static_cast<DWORD>(param->movePriority));
    SetTaskDrawPriority(task, static_cast<DWORD>(param->drawPriority));
    ShowTask(task);
    RegisterTask(parent, task, 1);
    task->SetReleaseCallback(ReleaseWorkAndKill);
    return S_OK;
}

HRESULT QuizScaleObject_FadeOut(CTaskInfo* task) {
    CQuizScaleObjectWork* w = Work(task);
    if (!w) return S_OK;
    w->fade.Start(w->param.fadeTime, 255, 0);
    // Replacing the step also stops RunHandler, so an unfinished zoom freezes at its current
    // rectangle while the picture fades.
    SetTaskProc(task, FadeOutStep, nullptr);
    return S_OK;
}

bool QuizScaleObject_IsFinished(CTaskInfo* task) {
    CQuizScaleObjectWork* w = Work(task);
    // A missing task counts as not finished, so a caller that polls this must first have checked
    // that creation succeeded.
    return w && w->finished == 1;
}
