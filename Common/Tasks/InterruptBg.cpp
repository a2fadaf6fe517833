/*
 * Puts a still picture behind a modal screen as a task with an idle move step and a draw step of
 * its own. Creation checks the picture, attaches the work that carries it and registers the task
 * under the parent only when all else is set. From then on the draw step paints the picture inside
 * its own scene.
 */
#include "Common/Tasks/InterruptBg.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

HRESULT CreateInterruptBgTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CTexture* picture) {
    if (!picture || !picture->GetD3DObject()) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, nullptr);
    auto* work = task ? static_cast<CTWork_InterruptBg*>(
                            AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_InterruptBg>()))
                      : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    // The work only borrows the picture, which therefore has to outlive the task: the draw step
    // passes it on without testing it again.
    work->picture = picture;
    SetTaskMovePriority(task, 10);
    SetTaskDrawPriority(task, 0);
    SetTaskProc(task, EmptyTaskStep, nullptr);
    SetTaskDrawProc(task, InterruptBgDraw, nullptr);
    ShowTask(task);
    ShowTaskIfAny(task);
    RegisterTask(parent, task);
    return S_OK;
}

StepResult InterruptBgDraw(CTaskInfo* task) {
    auto* work = task ? dynamic_cast<CTWork_InterruptBg*>(task->GetWork()) : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    // A scene that cannot begin costs just this frame's picture; a failed draw is fatal, but still
    // closes the scene before it is reported.
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    const RECT source{0, 0, work->width, work->height};
    const HRESULT hr = DrawTexture(&g_Graphics, nullptr, work->x, work->y, work->picture, &source, 0, 0, 1, 1, 0,
                                   0xFFFFFF, 255, 0);
    if (FAILED(hr)) {
        g_Graphics.EndScene();
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    g_Graphics.EndScene();
    return kStepDone;
}
