/*
 * Keeps a copy of the rendered picture for one requester at a time and hands it over as a texture.
 * SetCaptureTarget stores the requester; the move step then shows the task, and CaptureDraw copies
 * the render target on each drawn frame. ReleaseCaptureTarget copies the latest picture into the
 * receiving texture, gives up the capture surface and attaches the texture to the holder. A frame
 * has to be drawn between the two calls, or the release finds nothing to copy.
 */
#include "Common/EffectControl/Transition/CaptureTask.h"

#include <d3dx9.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/ScopedRef.h"
#include "Common/EffectControl/Transition/TransManager.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kCaptureMovePriority = 0xFFFFFFFF;  // -1: after the requesters in the move pass
constexpr DWORD kCaptureDrawPriority = 0xFEFFFFFF;  // after the scene's tasks

TWork_CCapture* WorkOf(CTaskInfo* task) {
    TWork_CCapture* w = nullptr;
    const HRESULT hr = GetTaskWork<TWork_CCapture>(task, &w);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return w;
}

StepResult WaitForRequest(CTaskInfo* task);

StepResult WaitForRelease(CTaskInfo* task) {
    auto* w = WorkOf(task);
    if (!w) return kStepError;
    if (w->requester) return kStepDone;
    HideTask(task);
    SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

// The task is not shown on creation, so drawing waits until a requester is set.
StepResult WaitForRequest(CTaskInfo* task) {
    auto* w = WorkOf(task);
    if (!w) return kStepError;
    if (!w->requester) return kStepDone;
    ShowTask(task);
    SetTaskProc(task, WaitForRelease, WaitForRequest);
    return kStepDone;
}

// captured points to one of the two surfaces, so it is cleared along with them. Clearing claimed
// keeps the destructor from releasing the same claim again.
void DropClaim(TWork_CCapture* w) {
    w->privateCapture_.Release();
    if (w->claimed) g_TransManager.ReleaseCapture(w);
    w->claimed = nullptr;
    w->captured = nullptr;
}

StepResult CaptureDraw(CTaskInfo* task) {
    auto* w = WorkOf(task);
    if (!w) return kStepError;
    HRESULT hr = g_Graphics.BeginScene();
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return kStepDone;
    }
    IDirect3DSurface9* target = nullptr;
    // A claim is kept between frames, so the manager is asked only while there is none. If it
    // gives nothing, a private screen-sized surface is created once and reused.
    if (!w->claimed) w->claimed = g_TransManager.ClaimCapture(w);
    if (w->claimed) {
        target = w->claimed->GetD3DObject();
    } else {
        if (!w->privateCapture_.GetD3DObject())
            hr = w->privateCapture_.Create(&g_Graphics, CGraphics::GetScreenWidth(), CGraphics::GetScreenHeight(),
                                           kFormatBackBuffer);
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
        target = w->privateCapture_.GetD3DObject();
    }
    if (target) {
        w->captured = target;
        TScopedRef<IDirect3DSurface9> rt;
        if (FAILED(hr = g_Graphics.GetDevice()->GetRenderTarget(0, rt.Out())))
            ReportHResult(TQ_HERE, hr);
        else if (FAILED(hr = D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, rt.Get(), nullptr, nullptr,
                                                        D3DX_FILTER_NONE, 0)))
            ReportHResult(TQ_HERE, hr);
    }
    g_Graphics.EndScene();
    return kStepDone;
}

}  // namespace

// Covers a task that dies while its request is open; the claim would otherwise stay with the
// manager under a deleted object.
TWork_CCapture::~TWork_CCapture() {
    if (claimed) g_TransManager.ReleaseCapture(this);
}

CTexture* TWork_CCapture::GetCaptureTexture() { return receiving; }

// The new task is registered under the parent of task, which makes the two siblings. If no work
// object of the right type is attached, the bare task is deleted again.
HRESULT CreateCaptureTask(CTaskInfo** slot, CTaskInfo* task) {
    CTaskInfo* t = CreateTask(TQ_HERE, slot, "");
    auto* w = t ? dynamic_cast<TWork_CCapture*>(AttachTaskWork(t, ReleaseWorkAndKill, CTaskWorkAlloc<TWork_CCapture>()))
                : nullptr;
    if (!w) {
        if (t) DeleteTask(t, __FILE__, __LINE__);
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    SetTaskMovePriority(t, kCaptureMovePriority);
    SetTaskProc(t, WaitForRequest, nullptr);
    SetTaskDrawPriority(t, kCaptureDrawPriority);
    SetTaskDrawProc(t, CaptureDraw, nullptr);
    RegisterTask(GetTaskParent(task), t, 1);
    return S_OK;
}

// Returns 1 when the request is taken and 0 when the task has no such work or already serves a
// requester, who keeps it until release.
int SetCaptureTarget(CTaskInfo* captureTask, CTaskInfo* requester, CSTexture* receiving) {
    TWork_CCapture* w = nullptr;
    if (FAILED(GetTaskWork<TWork_CCapture>(captureTask, &w)) || w->requester) return 0;
    w->requester = requester;
    w->receiving = receiving;
    return 1;
}

HRESULT CopyCaptureToTexture(TWork_CCapture* w, bool create) {
    HRESULT hr = S_OK;
    if (create && FAILED(hr = w->receiving->Create(&g_Graphics, g_TransManager.GetCaptureTextureSize(),
                                                  static_cast<D3DFORMAT>(0))))
        return ReportHResult(TQ_HERE, hr);
    IDirect3DTexture9* texture = w->receiving->GetD3DObject();
    if (!texture) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    {
        TScopedRef<IDirect3DSurface9> level;
        if (FAILED(hr = texture->GetSurfaceLevel(0, level.Out()))) return ReportHResult(TQ_HERE, hr);
        hr = w->captured ? GsCopySurfaceRect(level.Get(), 0, 0, w->captured, nullptr) : E_FAIL;
    }
    // The surface is given up whether or not the copy worked, so hr is looked at only afterwards.
    DropClaim(w);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Returns 1 and changes nothing if the caller is not the current requester or holder is null. 0
// means only that the request has ended: a failed copy or attachment is reported but not returned.
int ReleaseCaptureTarget(CTaskInfo* captureTask, CTaskInfo* requester, CVTexture** holder) {
    TWork_CCapture* w = nullptr;
    if (FAILED(GetTaskWork<TWork_CCapture>(captureTask, &w)) || !holder || w->requester != requester) return 1;
    w->requester = nullptr;
    // The receiving texture is created only for an empty holder; with an existing holder it must
    // already have its Direct3D texture.
    if (FAILED(CopyCaptureToTexture(w, *holder == nullptr))) return 0;
    HRESULT hr = S_OK;
    if (*holder) {
        if (FAILED(hr = (*holder)->AttachSurface(w->receiving)) || FAILED(hr = (*holder)->UpdateFromSurface(true)))
            ReportHResult(TQ_HERE, hr);
    } else if (FAILED(hr = g_Graphics.CreateVTexture(holder, w->receiving->GetWidth(), 1,
                                                     w->receiving->GetFormat(), false, "UnKnown")) ||
               FAILED(hr = (*holder)->AttachSurface(w->receiving)) || FAILED(hr = (*holder)->UpdateFromSurface(true))) {
        ReportHResult(TQ_HERE, hr);
    }
    return 0;
}
