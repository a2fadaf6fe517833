/*
 * Wraps a work's drawing in one device scene. EndQuizScene runs only after a begin that succeeded,
 * and a failed begin or a work that is no TWork_I3DDraw skips the frame quietly, since DrawI3DTask
 * returns kStepDone either way.
 */
#include "Game/QuizCore/QuizTaskBase.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"

void RegisterI3DDraw(ITaskWork*, CTaskInfo* task) { SetTaskDrawProc(task, DrawI3DTask, nullptr); }

HRESULT BeginQuizScene(bool transforms) {
    const HRESULT hr = g_Graphics.BeginScene();
    if (FAILED(hr)) return hr;
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    if (transforms) g_Graphics.SetDefaultTransforms();
    return S_OK;
}

void EndQuizScene() { g_Graphics.EndScene(); }

StepResult DrawI3DTask(CTaskInfo* task) {
    auto* work = task ? dynamic_cast<TWork_I3DDraw*>(task->GetWork()) : nullptr;
    if (!work || FAILED(BeginQuizScene(false))) return kStepDone;
    work->DrawInScene(&g_Graphics);
    EndQuizScene();
    return kStepDone;
}
