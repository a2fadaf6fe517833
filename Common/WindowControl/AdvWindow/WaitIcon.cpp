/*
 * Runs the wait icon as one task whose work object holds the skin's animation description, a
 * texture and a screen position. WaitIcon_Create builds and registers the task without a picture;
 * WaitIcon_Attach then supplies one, and WaitIcon_SetPosition only moves it. The move callback
 * advances the cell counter, and the draw callback cuts that cell out of the texture. Until a
 * definition is attached the texture is null and nothing is drawn.
 */
#include "Common/WindowControl/AdvWindow/WaitIcon.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/WindowControl/AdvWindow/SkinImages.h"
#include "Lib/app/TraceLog.h"

// The texture is looked up before any member changes, so a failed lookup leaves the old picture
// running.
HRESULT CTWork_WaitIcon::SetDefinition(const SkinWaitIcon* next, const AdvWindow::CSkinVTextureList* textures) {
    if (!next || !textures) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTexture* t = nullptr;
    const HRESULT hr = textures->GetTexture(static_cast<DWORD>(next->image), &t);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Only a change of picture restarts the animation; timing, placement and blend do not.
    if (next->image != icon.image || next->dx != icon.dx || next->dy != icon.dy || next->width != icon.width ||
        next->height != icon.height || next->sourceX != icon.sourceX || next->sourceY != icon.sourceY ||
        next->frameCount != icon.frameCount || t != texture) {
        // This also covers a changed frameCount, which keeps frame below the new count.
        frame = 0;
        elapsed = 0;
    }
    icon = *next;
    // Borrowed pointer: nothing here releases it, so it must stay valid for as long as the icon
    // can be drawn.
    texture = t;
    return S_OK;
}

void CTWork_WaitIcon::Advance(DWORD dt) {
    // Also keeps the modulo below from dividing by zero.
    if (icon.frameCount == 0) return;
    elapsed += dt;
    // One cell a frame at most: the rest carries over.
    if (elapsed >= icon.interval) {
        // With interval 100 and elapsed 250, frame moves on by one and 150 stays, so the next call
        // steps again.
        frame = (frame + 1) % icon.frameCount;
        elapsed -= icon.interval;
    }
}

HRESULT WaitIcon_Create(CTaskInfo** slot, CTaskInfo* parent, const WaitIconPriorities* priorities) {
    if (!priorities) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* work = dynamic_cast<CTWork_WaitIcon*>(
        AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_WaitIcon>()));
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    SetTaskMovePriority(task, priorities->move);
    SetTaskDrawPriority(task, priorities->draw);
    SetTaskProc(task, WaitIcon_Move, nullptr);
    SetTaskDrawProc(task, WaitIcon_Draw, nullptr);
    RegisterTask(parent, task);
    work->task = task;
    return S_OK;
}

namespace {
HRESULT Locate(CTaskInfo* task, CTWork_WaitIcon** work) {
    const HRESULT hr = GetTaskWork<CTWork_WaitIcon>(task, work);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}
}  // namespace

HRESULT WaitIcon_Attach(CTaskInfo* task, const SkinWaitIcon* icon, const AdvWindow::CSkinVTextureList* textures, int x,
                        int y) {
    if (!icon || !textures) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTWork_WaitIcon* work = nullptr;
    HRESULT hr = Locate(task, &work);
    if (FAILED(hr)) return hr;
    // The position is written only once the definition is accepted, so a failure keeps the old
    // place as well as the old picture.
    if (FAILED(hr = work->SetDefinition(icon, textures))) return hr;
    work->x = x;
    work->y = y;
    return S_OK;
}

HRESULT WaitIcon_SetPosition(CTaskInfo* task, int x, int y) {
    CTWork_WaitIcon* work = nullptr;
    const HRESULT hr = Locate(task, &work);
    if (FAILED(hr)) return hr;
    work->x = x;
    work->y = y;
    return S_OK;
}

StepResult WaitIcon_Move(CTaskInfo* task) {
    CTWork_WaitIcon* work = nullptr;
    if (HRESULT hr = GetTaskWork<CTWork_WaitIcon>(task, &work); FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    // A hidden icon keeps frame and elapsed, so it resumes at the cell where it stopped.
    if (IsTaskVisible(task)) work->Advance(GetScenarioFrameElapsed());
    return kStepDone;
}

StepResult WaitIcon_Draw(CTaskInfo* task) {
    CTWork_WaitIcon* work = nullptr;
    if (HRESULT hr = GetTaskWork<CTWork_WaitIcon>(task, &work); FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    // Gives up this frame's drawing only; the task goes on.
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    if (work->icon.frameCount != 0 && work->texture) {
        const SkinWaitIcon& i = work->icon;
        // With sourceX 10, dx 32 and frame 3 the cell starts at 106. A dy of 0 means the cells lie
        // in one row.
        const LONG sx = i.sourceX + static_cast<LONG>(work->frame) * i.dx;
        const LONG sy = i.sourceY + static_cast<LONG>(work->frame) * i.dy;
        const RECT source{sx, sy, sx + i.width, sy + i.height};
        // A failed draw is only logged, so EndScene is still reached.
        if (FAILED(DrawTexture(&g_Graphics, nullptr, work->x, work->y, work->texture, &source, 0, 0, 1, 1, 0, 0xFFFFFF,
                               work->alpha, 0)))
            Trace(TQ_HERE, kLogError, "error");
    }
    g_Graphics.EndScene();
    return kStepDone;
}
