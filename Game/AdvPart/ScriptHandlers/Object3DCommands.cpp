/*
 * Drives the adventure's 3D object scene from script commands. A handler finds the running
 * adventure, reads its arguments and acts on the adventure's object3DTask, then usually lets the
 * next command run in the same frame. Delete gives up the rest of the frame instead, the load wait
 * stays current by returning without completing, and the animation wait hands over to a step
 * callback that polls until playing has ended. Starting and stopping an animation go through both
 * the adventure work and the 3D task, so the two must be kept in step.
 */
#include "Game/AdvPart/ScriptHandlers/Object3DCommands.h"

#include <new>

#include "Common/AdvObject/ObjectCommands.h"
#include "Game/AdvPart/AdvPartWedObject.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/AdvPart/VeskWork.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

constexpr DWORD kMaxBand = 4;
// The draw order is OR-ed into the band's priority, so its limit is the largest 24-bit value.
constexpr DWORD kMaxDrawOrder = 0xFFFFFF;
constexpr DWORD kDefaultBand = 1;

using CameraSetter = HRESULT (*)(CTaskInfo*, float, float, float);

// Position and look-at read the same three arguments and differ only in the setter passed in.
// Whole script numbers become floats here: 150 arrives as 150.0f, and a script cannot give a
// fraction.
HRESULT SetCamera(CTaskInfo* task, CTWork_Scenario* work, bool* again, CameraSetter set) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 3); FAILED(hr)) return hr;
    const HRESULT hr = set(adv->object3DTask, static_cast<float>(a.GetInt(0)), static_cast<float>(a.GetInt(1)),
                           static_cast<float>(a.GetInt(2)));
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return CompleteSameFrame(task, again);
}

// Serves both the stop command and a skip during the wait, so either way the task and the
// adventure's own record of the animation end together.
void StopAnimation(CTWork_Adventure* adv) {
    AdvWedObject_Stop(adv->object3DTask);
    adv->StopObject3DAnimation();
}

// Runs in place of the command's handler once the wait is set up. A missing wait object ends the
// step with the result that GetVeskWork left in hr.
HRESULT AnimationWaitStep(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    HRESULT hr = S_OK;
    auto* w = GetVeskWork<CVeskWork_Object3DSubAnimWait>(work, &hr);
    if (!w) return hr;
    // The stop comes before the playing test, so a skip can end the wait in this same call.
    // Without the script's permission in skippable, skip mode and the skip key change nothing
    // here.
    if (w->skippable && (IsSkipMode() || IsSkipKeyDown())) StopAnimation(adv);
    if (AdvWedObject_IsPlaying(adv->object3DTask)) return S_OK;
    return CompleteSameFrame(task, again);
}

}  // namespace

HRESULT APS_Object3DCreate(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 4); FAILED(hr)) return hr;
    const DWORD band = U(a, 0), order = U(a, 1);
    if (band > kMaxBand) Trace(TQ_HERE, kLogError, "error : band=%u", static_cast<unsigned>(band));
    if (order > kMaxDrawOrder) Trace(TQ_HERE, kLogError, "error : order=0x%08X", static_cast<unsigned>(order));
    const DWORD priority = AdvObject::GetLayerBandPriority(band, kDefaultBand) | order;
    if (HRESULT hr = adv->CreateObject3DScene(priority, a.GetString(2)); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (a.GetInt(3) != 0) AdvWedObject_WaitLoadingSlice(adv->object3DTask);
    return CompleteSameFrame(task, again);
}

HRESULT APS_Object3DLoadWait(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    // The answer has three cases: a failure code, S_FALSE while loading, and any other success.
    // S_FALSE passes the FAILED test, which is why it needs its own check below.
    const HRESULT hr = AdvWedObject_IsLoading(adv->object3DTask);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (hr == S_FALSE) return S_OK;  // the command stays current until the textures are in
    return CompleteSameFrame(task, again);
}

HRESULT APS_Object3DShow(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    const bool show = a.GetInt(0) != 0;
    // The choice is recorded in the adventure work as well as applied to the task, so a change to
    // one needs the other.
    adv->object3DVisible = show ? 1 : 0;
    AdvWedObject_WaitLoadingSlice(adv->object3DTask);
    AdvWedObject_SetVisible(adv->object3DTask, show);
    return CompleteSameFrame(task, again);
}

HRESULT APS_Object3DDelete(CTaskInfo* task, CTWork_Scenario*, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    adv->DeleteObject3DScene();
    // Leaves again untouched, so the next command does not run at once after the scene is deleted.
    return CompleteNextFrame(task);
}

HRESULT APS_Object3DCameraPosition(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return SetCamera(task, work, again, AdvWedObject_SetCameraPosition);
}

HRESULT APS_Object3DCameraLookAt(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return SetCamera(task, work, again, AdvWedObject_SetCameraTarget);
}

HRESULT APS_Object3DCameraFov(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    const HRESULT hr = AdvWedObject_SetCameraFov(adv->object3DTask, static_cast<float>(a.GetInt(0)));
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return CompleteSameFrame(task, again);
}

HRESULT APS_Object3DAnimation(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    if (HRESULT hr = adv->StartObject3DAnimation(a.GetString(0), a.GetInt(1) != 0); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    AdvWedObject_Play(adv->object3DTask);  // an animation of no length shows its first keys
    return CompleteSameFrame(task, again);
}

HRESULT APS_Object3DAnimationWait(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    // A looping animation has no end to wait for, so the command completes before it reads its
    // argument or allocates anything.
    if (AdvWedObject_IsLooping(adv->object3DTask)) return CompleteSameFrame(task, again);
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    auto* w = new (std::nothrow) CVeskWork_Object3DSubAnimWait();
    if (!w) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    w->skippable = a.GetInt(0) != 0 ? 1 : 0;
    work->SetWaitObject(w);
    // Setting again runs the new step at once, so an animation that has already ended does not
    // hold the script for a frame.
    work->SetCommandCallback(AnimationWaitStep, nullptr);
    *again = true;
    return S_OK;
}

HRESULT APS_Object3DNothing(CTaskInfo* task, CTWork_Scenario*, bool* again) { return CompleteSameFrame(task, again); }

HRESULT APS_Object3DAnimationStop(CTaskInfo* task, CTWork_Scenario*, bool* again) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    StopAnimation(adv);
    return CompleteSameFrame(task, again);
}

}  // namespace AdvPart
