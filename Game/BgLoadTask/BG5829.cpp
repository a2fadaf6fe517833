/*
 * Runs a chain of task steps that, at presses of the space key, loads two pictures, shows them and
 * then draws them through an off-screen target. BG5829EnterStep builds the two child tasks and the
 * target; both loads then go through StartLoad, BG5829WaitLoadStep and a step that takes the
 * texture. A third press shows the children, whose draw procedures open and close the target
 * around the task's own drawing, and CaptureStep copies the result. The task and its children
 * share one TWork_CBG5829, which the children reach through their parent.
 */
#include "Game/BgLoadTask/BG5829.h"

#include <d3dx9.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr char kFile[] = "bg0000.4ag";

// Reports the failure and yields kStepError, so a step can end with a single return.
StepResult Fatal(HRESULT hr) {
    ReportFatalHResult(TQ_HERE, hr);
    return kStepError;
}

// A failed lookup comes out as null; the steps turn that into a fatal error, while BG5829DrawStep
// just draws nothing.
TWork_CBG5829* WorkOf(CTaskInfo* task) {
    TWork_CBG5829* work = nullptr;
    return SUCCEEDED(GetTaskWork<TWork_CBG5829>(task, &work)) ? work : nullptr;
}

// The child tasks' works are their parent's work, which they do not own.
TWork_CBG5829* ParentWork(CTaskInfo* child) { return WorkOf(GetTaskParent(child)); }

// The child has an empty move step and acts only through its draw procedure. It is activated but
// not shown, so its target calls stay off until ShowTargetStep shows it. RegisterTask puts it
// under the parent, the link ParentWork follows back to the shared work.
HRESULT CreateChild(CTaskInfo** slot, CTaskInfo* parent, TWork_CBG5829* work, TaskProc draw, DWORD movePriority,
                    DWORD drawPriority) {
    CTaskInfo* child = CreateTask(TQ_HERE, slot, "");
    if (!child) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    (void)work;
    child->SetReleaseCallback(BG5829ChildReleaseStep);
    SetTaskMovePriority(child, movePriority);
    SetTaskProc(child, EmptyTaskStep, nullptr);
    SetTaskDrawPriority(child, drawPriority);
    SetTaskDrawProc(child, draw, nullptr);
    ActivateTask(child);
    RegisterTask(parent, child);
    return S_OK;
}

bool SpacePressed(const TWork_CBG5829* work) { return work->input && work->input->IsKeyTriggered(VK_SPACE); }

DWORD Now() { return timeGetTime(); }

// Queues one picture and waits for it in BG5829WaitLoadStep, then continues with `next`.
void StartLoad(CTaskInfo* task, TWork_CBG5829* work, DWORD index, DWORD slot, TaskProc next) {
    // The slot (0 or 1) picks the timer, while index names the picture inside the archive.
    work->startTime[slot] = Now();
    work->loader.Reset();
    // The result only decides whether the worker is started; whether the picture really arrived is
    // checked by the next step, through Loaded.
    const HRESULT hr = work->loader.AddRequest(kFile, index, true);
    if (SUCCEEDED(hr)) work->loader.Execute();
    work->afterLoad = next;
    SetTaskProc(task, BG5829WaitLoadStep, nullptr);
}

// Null when there is no such request or it has not loaded. The texture still belongs to the
// loader, so callers must not release it.
CVTexture* Loaded(TWork_CBG5829* work, DWORD index) {
    CLoadRequest* r = work->loader.Find(kFile, index);
    return r && r->loaded ? r->pair.video : nullptr;
}

StepResult LoadSecondStep(CTaskInfo* task);
StepResult ShowTargetStep(CTaskInfo* task);

StepResult CaptureStep(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work) return Fatal(E_FAIL);
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = work->target.GetTargetSurface(&surface);
    if (FAILED(hr)) return Fatal(hr);
    // The surface is created once and then reused; in that case hr still holds the success of
    // GetTargetSurface and the copy goes ahead.
    if (!work->capture.GetD3DObject()) hr = work->capture.Create(&g_Graphics, 800, 600, static_cast<D3DFORMAT>(0));
    if (SUCCEEDED(hr))
        hr = D3DXLoadSurfaceFromSurface(work->capture.GetD3DObject(), nullptr, nullptr, surface, nullptr, nullptr,
                                        D3DX_FILTER_NONE, 0);
    // The reference from GetTargetSurface is given back before hr is tested, so a failed create or
    // copy does not leak it.
    surface->Release();
    if (FAILED(hr)) return Fatal(hr);
    // With the children hidden nothing opens the target again, so it keeps its last picture for
    // BG5829PresentCaptureDraw to show.
    HideTask(work->children[0]);
    HideTask(work->children[1]);
    SetTaskDrawProc(task, BG5829PresentCaptureDraw, nullptr);
    SetTaskProc(task, BG5829IdleStep, nullptr);
    return kStepDone;
}

// Only shows the children and leaves the copy to a later step, since the target is filled by draw
// procedures and not by this one.
StepResult ShowTargetStep(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work) return Fatal(E_FAIL);
    if (!SpacePressed(work)) return kStepDone;
    ShowTask(work->children[0]);
    ShowTask(work->children[1]);
    SetTaskProc(task, CaptureStep, nullptr);
    return kStepDone;
}

StepResult SecondLoadedStep(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work) return Fatal(E_FAIL);
    work->textureB = Loaded(work, 81);
    if (!work->textureB) {
        Trace(TQ_HERE, kLogError, "error");
        return Fatal(E_INVALIDARG);
    }
    work->loadTime[1] = Now() - work->startTime[1];
    SetTaskProc(task, ShowTargetStep, nullptr);
    return kStepDone;
}

StepResult LoadSecondStep(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work) return Fatal(E_FAIL);
    if (SpacePressed(work)) StartLoad(task, work, 81, 1, SecondLoadedStep);
    return kStepDone;
}

StepResult FirstLoadedStep(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work) return Fatal(E_FAIL);
    work->textureA = Loaded(work, 80);
    if (!work->textureA) {
        Trace(TQ_HERE, kLogError, "error");
        return Fatal(E_INVALIDARG);
    }
    // The task stays hidden until here because BG5829DrawStep has nothing to draw without
    // textureA.
    ShowTask(task);
    // Unsigned subtraction stays right when timeGetTime wraps: a start of 0xFFFFFFF0 and an end of
    // 0x10 give 32 ms.
    work->loadTime[0] = Now() - work->startTime[0];
    SetTaskProc(task, LoadSecondStep, nullptr);
    return kStepDone;
}

StepResult LoadFirstStep(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work) return Fatal(E_FAIL);
    if (SpacePressed(work)) StartLoad(task, work, 80, 0, FirstLoadedStep);
    return kStepDone;
}

}  // namespace

HRESULT StartBG5829Task(CTaskInfo** slot, CTaskInfo* parent, const CInputPlus* input) {
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "TWork_CBG5829");
    if (!task) return E_FAIL;
    auto* work = dynamic_cast<TWork_CBG5829*>(AttachTaskWork(task, BG5829ReleaseStep, CTaskWorkAlloc<TWork_CBG5829>()));
    if (!work) return E_OUTOFMEMORY;
    work->input = input;
    SetTaskProc(task, BG5829EnterStep, nullptr);
    SetTaskDrawProc(task, BG5829DrawStep, nullptr);
    SetTaskDrawPriority(task, 10);  // between the two children, so that it draws into the target
    ActivateTask(task);
    RegisterTask(parent, task);
    return S_OK;
}

StepResult BG5829EnterStep(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work) return Fatal(E_FAIL);
    // The draw priorities 0 and 100000 enclose the task's own 10, so the target is opened first
    // and closed last. Changing one of the three would let the pictures miss the target.
    HRESULT hr = CreateChild(&work->children[0], task, work, BG5829BeginTargetDraw, 13, 0);
    if (SUCCEEDED(hr)) hr = CreateChild(&work->children[1], task, work, BG5829EndTargetDraw, 14, 100000);
    if (SUCCEEDED(hr)) hr = work->target.Create(g_Graphics.GetDevice(), 800, 600);
    if (FAILED(hr)) return Fatal(hr);
    SetTaskProc(task, LoadFirstStep, nullptr);
    return kStepDone;
}

// Polls the loader once per call, so the task never blocks on the worker; a result other than 1
// means staying on this step.
StepResult BG5829WaitLoadStep(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work) return Fatal(E_FAIL);
    if (work->loader.Finish() == 1) SetTaskProc(task, work->afterLoad, nullptr);
    return kStepDone;
}

StepResult BG5829IdleStep(CTaskInfo*) { return kStepDone; }

StepResult BG5829DrawStep(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work || !work->textureA) return kStepDone;
    CGraphicsLock lock(&g_Graphics);
    // A failed BeginScene costs only this frame's drawing; the task goes on and EndScene is not
    // called.
    if (FAILED(g_Graphics.BeginScene())) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepDone;
    }
    // 800 x 600 texels of the 1024 x 1024 picture over the whole screen, B 100 pixels further right.
    const RECT source{0, 0, 800, 600};
    DrawTexture(&g_Graphics, nullptr, 0, 0, work->textureA, &source, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0);
    if (work->textureB)
        DrawTexture(&g_Graphics, nullptr, 100, 0, work->textureB, &source, 0, 0, 1, 1, 0, 0xFFFFFF, 255, 0);
    g_Graphics.EndScene();
    return kStepDone;
}

StepResult BG5829BeginTargetDraw(CTaskInfo* task) {
    TWork_CBG5829* work = ParentWork(task);
    if (!work) return kStepError;
    return FAILED(work->target.BeginTarget()) ? kStepError : kStepDone;
}

// Drawing into the target has to end before its contents can be put on the screen, hence EndTarget
// before Present.
StepResult BG5829EndTargetDraw(CTaskInfo* task) {
    TWork_CBG5829* work = ParentWork(task);
    if (!work) return kStepError;
    if (FAILED(work->target.EndTarget())) return kStepError;
    return FAILED(work->target.Present(0, 0, 800, 600, D3DTEXF_LINEAR, D3DTEXF_LINEAR)) ? kStepError : kStepDone;
}

StepResult BG5829PresentCaptureDraw(CTaskInfo* task) {
    TWork_CBG5829* work = WorkOf(task);
    if (!work) return kStepError;
    return FAILED(work->target.Present(100, 100, 800, 600, D3DTEXF_LINEAR, D3DTEXF_LINEAR)) ? kStepError : kStepDone;
}

StepResult BG5829ReleaseStep(CTaskInfo* task) {
    if (TWork_CBG5829* work = WorkOf(task)) {
        for (CTaskInfo*& child : work->children) {
            // The child's owner slot is an element of work->children. It is detached before the
            // work is deleted, otherwise the child's later release would write into freed memory.
            if (child) child->SetOwnerSlot(nullptr);
            child = nullptr;
        }
        delete work;
    }
    // Leaves no pointer to the deleted work on the task while it is being killed.
    task->SetWork(nullptr);
    KillTask(task);
    return kStepDone;
}

StepResult BG5829ChildReleaseStep(CTaskInfo* task) {
    task->SetWork(nullptr);
    task->ClearOwnerSlot();  // the slot lives in the parent's work
    return kStepDone;
}
