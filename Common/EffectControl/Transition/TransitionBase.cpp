/*
 * Makes sure a transition has a picture of the old screen before its own steps run. Registration
 * installs the capture steps as the current ones and parks the kind's steps as the next ones. The
 * capture draw step copies the screen into a surface and sets bit 0 of flags_; a later move step
 * sees the bit, switches to the parked steps and copies the surface into oldScreen_. From then on
 * the kind's draw step gets the picture through GetCapturedTexture. A lost device deactivates the
 * task, and a handle can start again only once its task is inactive.
 */
#include "Common/EffectControl/Transition/TransitionBase.h"

#include <d3dx9.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/TransManager.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace {

bool AnswerTrue(CTaskInfo*) { return true; }

StepResult Fatal(HRESULT hr) {
    ReportFatalHResult(TQ_HERE, hr);
    return kStepError;
}

}  // namespace

// capturedSurface_ is only borrowed, from the manager's shared surface or from privateCapture_, so
// it is cleared and not released. The claim on the shared surface is given back through the
// manager.
CTWork_TransitionBase::~CTWork_TransitionBase() {
    if (manager_) manager_->ReleaseCapture(this);
    manager_ = nullptr;
    capturedSurface_ = nullptr;
    privateCapture_.Release();
    oldScreen_.Release();
}

CTexture* CTWork_TransitionBase::GetCapturedTexture() {
    if (!manager_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error"), nullptr;
    return manager_->UploadTexture(&oldScreen_);
}

// Also resets the state of the work: with bit 0 of flags_ clear, the capture move step waits until
// a new capture has been drawn.
HRESULT RegisterTransitionTask(CTaskInfo* task, const char* kindName, TaskProc moveStep, TaskProc drawStep) {
    CTWork_TransitionBase* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWork_TransitionBase>(task, &work);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    work->kindName_ = kindName ? kindName : "";
    work->flags_ = 0;
    work->manager_ = &g_TransManager;
    work->capturedSurface_ = nullptr;
    SetTaskMovePriority(task, kTransitionMovePriority);
    SetTaskProc(task, TransitionCaptureMoveStep, moveStep);
    SetTaskDrawProc(task, TransitionCaptureDrawStep, drawStep);
    task->SetDeviceLostHook(TransitionDeviceLostHook);
    task->SetDeviceResetHook(AnswerTrue);
    return S_OK;
}

// A null or empty handle counts as success, since there is nothing to release. Otherwise only the
// work is released; the task stays in the handle for the next start. An active task is refused
// first, because its steps still use that work.
HRESULT ReleaseFinishedTransition(CTaskInfo** handle) {
    if (!handle || !*handle) return S_OK;
    CTaskInfo* task = *handle;
    CTWork_TransitionBase* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWork_TransitionBase>(task, &work);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (IsTaskActive(task)) return TraceHr(kHrTransitionRunning, TQ_HERE, kLogError, "error");
    task->ReleaseWork();
    return S_OK;
}

StepResult TransitionCaptureDrawStep(CTaskInfo* task) {
    CTWork_TransitionBase* work = nullptr;
    HRESULT hr = GetTaskWork<CTWork_TransitionBase>(task, &work);
    if (FAILED(hr)) return Fatal(hr);
    if (!work->manager_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error"), kStepError;
    SkipNextEffectFrame();
    if (GetTaskDrawMode() >= 2) return kStepDone;  // the capture pass: capture in the next normal one
    if (FAILED(hr = g_Graphics.BeginScene())) {
        ReportHResult(TQ_HERE, hr);
    } else {
        IDirect3DSurface9* target = nullptr;
        // Only one work at a time can hold the shared surface. When the claim yields nothing, this
        // work makes a surface of its own at screen size, so overlapping transitions each keep
        // their own picture.
        if (CVSurface* shared = g_TransManager.ClaimCapture(work)) {
            target = shared->GetD3DObject();
        } else if (SUCCEEDED(hr = work->privateCapture_.Create(&g_Graphics, CGraphics::GetScreenWidth(),
                                                                CGraphics::GetScreenHeight(), kSurfaceFormatBackBuffer))) {
            target = work->privateCapture_.GetD3DObject();
        } else {
            ReportHResult(TQ_HERE, hr);
        }
        if (target) {
            IDirect3DSurface9* source = nullptr;
            if (FAILED(hr = GetScreenSurface(g_Graphics.GetDevice(), &source))) {
                ReportHResult(TQ_HERE, hr);
            } else {
                // Null rectangles take both surfaces whole, and D3DX_FILTER_NONE copies without
                // scaling.
                hr = D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0);
                if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
                source->Release();
            }
            work->capturedSurface_ = target;
        }
        g_Graphics.EndScene();
    }
    // Set even when the capture failed. Otherwise the move step would wait for good; instead it
    // goes on, logs the missing surface and lets the transition run to its end.
    work->flags_ |= 1;
    return kStepDone;
}

StepResult TransitionCaptureMoveStep(CTaskInfo* task) {
    CTWork_TransitionBase* work = nullptr;
    HRESULT hr = GetTaskWork<CTWork_TransitionBase>(task, &work);
    if (FAILED(hr)) return Fatal(hr);
    if (!work->manager_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error"), kStepError;
    // Moved before it was drawn: wait for the capture.
    if (!(work->flags_ & 1)) return kStepDone;
    // From now on the kind's own steps.
    SetTaskProc(task, nullptr, task->GetNextMoveProc());
    // Both steps are switched together, so the capture runs once per start and the kind's draw
    // step never runs before this point.
    SetTaskDrawProc(task, nullptr, task->GetNextDrawProc());
    if (FAILED(hr = work->oldScreen_.Create(&g_Graphics, work->manager_->GetCaptureTextureSize(), D3DFMT_UNKNOWN)))
        ReportHResult(TQ_HERE, hr);
    // Each link of this chain needs the one before it: the texture, its top level, the captured
    // surface, then the copy. The first that fails is logged and the rest are skipped.
    IDirect3DTexture9* texture = work->oldScreen_.GetD3DObject();
    IDirect3DSurface9* level = nullptr;
    if (!texture) {
        Trace(TQ_HERE, kLogError, "error");
    } else if (FAILED(hr = texture->GetSurfaceLevel(0, &level))) {
        ReportHResult(TQ_HERE, hr);
    } else if (!work->capturedSurface_) {
        Trace(TQ_HERE, kLogError, "error");
    } else if (FAILED(hr = GsCopySurfaceRect(level, 0, 0, work->capturedSurface_, nullptr))) {
        ReportHResult(TQ_HERE, hr);
    }
    // The copy is finished, so the surface is no longer needed. Giving the shared one back now,
    // not at the end of the transition, lets another work claim it; the borrowed pointer is
    // cleared because its surface may be gone.
    work->privateCapture_.Release();
    work->manager_->ReleaseCapture(work);
    work->capturedSurface_ = nullptr;
    // GetSurfaceLevel added a reference, which has to be given back here.
    if (level) level->Release();
    SkipNextEffectFrame();
    return kStepDone;
}

// Ends the transition instead of trying to restore its picture, which is why the reset hook has
// nothing to rebuild. It answers true even when the work lookup fails.
bool TransitionDeviceLostHook(CTaskInfo* task) {
    CTWork_TransitionBase* work = nullptr;
    const HRESULT hr = GetTaskWorkOrNull<CTWork_TransitionBase>(task, &work);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return true;
    }
    DeactivateTaskIfAny(task);
    return true;
}
