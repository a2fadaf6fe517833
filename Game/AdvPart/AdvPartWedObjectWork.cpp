/*
 * Runs the 3D scene task: Setup opens the scene and starts it loading, the move step polls the
 * textures and advances the animation, and the draw step renders once loading is done. They share
 * the parameter block: the creation record, the setters and the animation write to it, and the
 * camera, projection, fog and fade are taken from it. Its values are clamped before the projection
 * is set. The device hooks release the renderer's state block on a lost device and restore filter
 * and textures after a reset.
 */
#include "Game/AdvPart/AdvPartWedObjectWork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/slgpart/SLGSetDefaultFilter.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvPart {

namespace {

constexpr float kAspect = 1.3333334f;
constexpr float kMaxDistance = 60000.0f;
// The projection stays regular: a field of view strictly inside (0, 180), far above near.
constexpr float kMinFov = 0.1f, kMaxFov = 179.9f, kMinDepthRange = 1.0f;
constexpr HRESULT kHrNameTooLong = static_cast<HRESULT>(0x8007007Au);  // the formatting's insufficient buffer

// NaN gives the lower end.
float Clamp(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }
// Truncated to an integer and clamped (non-finite values give the lower end).
LONG ClampInt(float v, LONG lo, LONG hi) {
    // NaN fails this comparison and gives lo; positive infinity gives hi on the next line. The
    // limits are tested before the cast because converting a float outside the range of LONG is
    // undefined.
    if (!(v >= static_cast<float>(lo))) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<LONG>(v);
}
DWORD Channel(float v) { return static_cast<DWORD>(ClampInt(v, 0, 255)); }

using StateFunction = HRESULT (CTWork_AdvWedObject::*)(DWORD);

}  // namespace

void ClampSceneParams(SWedSceneParams* p) {
    p->fieldOfView = Clamp(p->fieldOfView, kMinFov, kMaxFov);
    p->nearPlane = Clamp(p->nearPlane, 0, kMaxDistance);
    p->farPlane = Clamp(p->farPlane, 0, kMaxDistance);
    // The far plane gives way, not the near one: near 500 and far 100 become 500 and 501. With
    // near at 60000, far ends at 60001, just past the common limit.
    if (p->farPlane < p->nearPlane + kMinDepthRange) p->farPlane = p->nearPlane + kMinDepthRange;
    p->fogStart = Clamp(p->fogStart, 0, kMaxDistance);
    p->fogEnd = Clamp(p->fogEnd, 0, kMaxDistance);
    p->bloomBlur = std::clamp<LONG>(p->bloomBlur, 0, 8);
    p->bloomPower = std::clamp<LONG>(p->bloomPower, 0, 255);
    p->bloomShade = std::clamp<LONG>(p->bloomShade, 0, 255);
}

CTWork_AdvWedObject::~CTWork_AdvWedObject() {
    renderer.Release();
    animation.Clear();
}

// Update uses the state as an index into its table, so an out-of-range value must not get in.
HRESULT CTWork_AdvWedObject::SetState(LONG next) {
    if (next < 0 || next >= kStateCount) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error : state=%d", static_cast<int>(next));
    state = next;
    return S_OK;
}

void CTWork_AdvWedObject::ApplyProjection() {
    // Whatever a script or an animation asked for, the renderer gets a regular projection.
    ClampSceneParams(&params);
    renderer.SetProjection(params.fieldOfView, kAspect, params.nearPlane, params.farPlane);
}

// Replaces the whole block, so a caller changing one value starts from a copy of the current one.
// Projection and camera are pushed at once; the fog waits until drawing.
void CTWork_AdvWedObject::SetParams(const SWedSceneParams& block) {
    params = block;
    ApplyProjection();
    renderer.SetCameraPosition(params.cameraPosition[0], params.cameraPosition[1], params.cameraPosition[2]);
    renderer.SetCameraLookAt(params.cameraTarget[0], params.cameraTarget[1], params.cameraTarget[2]);
}

// Drops the results of an earlier load before starting. On success the scene file stays open until
// PollLoading finds the textures finished.
HRESULT CTWork_AdvWedObject::Setup(CTaskInfo* task, const SWedObjectCreate* record) {
    if (!task || !record || !record->sceneName) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    loaded = 0;
    renderer.CloseFile();
    renderer.ReleaseContents();
    renderer.ReleaseStateBlock();
    playing = 0;
    SetTaskProc(task, MoveStep, nullptr);
    SetTaskDrawProc(task, DrawStep, nullptr);
    task->SetDeviceLostHook(OnDeviceLost);
    task->SetDeviceResetHook(OnDeviceReset);

    char content[kObject3DMaxContentName + 1];
    const int n = std::snprintf(content, sizeof content, "%s%s", record->sceneName, kObject3DSceneExtension);
    if (n < 0 || static_cast<DWORD>(n) > kObject3DMaxContentName) return TraceHr(kHrNameTooLong, TQ_HERE, kLogError, "error");

    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    HRESULT hr = SLGSetDefaultFilter(&renderer);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    SSceneParams scene{};
    if (FAILED(hr = renderer.OpenFile(kObject3DArchive, content)) || FAILED(hr = renderer.ReadScene()) ||
        FAILED(hr = renderer.LoadSurfElemObj()) || FAILED(hr = renderer.LoadTextureChunk()) ||
        FAILED(hr = renderer.LoadInfo()) || FAILED(hr = renderer.GetSceneParams(&scene)) ||
        FAILED(hr = renderer.ApplyFogParams()) || FAILED(hr = renderer.LoadTexture(false)))
        return TraceHr(hr, TQ_HERE, kLogError, "error : %s : %s", content, renderer.GetMessage());

    SWedSceneParams block;
    if (record->params) {
        block = *record->params;
    } else {
        // Without a given block, fog and bloom values come from the scene file, while the camera
        // keeps the block's own defaults.
        block.fogColor = scene.fogColor;
        block.fogStart = scene.fogStart;
        block.fogEnd = scene.fogEnd;
        block.bloomBlur = static_cast<LONG>(scene.bloomBlur);
        block.bloomPower = static_cast<LONG>(scene.bloomPower);
        block.bloomShade = static_cast<LONG>(scene.bloomShade);
    }
    // The switches come from the scene file even when the record brings its own block.
    fog = scene.fogOn != 0 ? 1 : 0;
    bloom = scene.bloomOn != 0 ? 1 : 0;
    SetParams(block);
    playing = 0;
    return SetState(kStateLoading);
}

// Turns the S_FALSE of a load in progress into S_OK, so the step reports plain success or a
// failure.
HRESULT CTWork_AdvWedObject::StateLoading(DWORD) {
    const HRESULT hr = PollLoading();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTWork_AdvWedObject::PollLoading() {
    if (state != kStateLoading) return loaded ? S_OK : S_FALSE;
    HRESULT result = S_OK;
    if (!renderer.IsTextureLoadingFinished(&result)) return FAILED(result) ? result : S_FALSE;
    if (FAILED(result)) return result;
    // The textures are updated before loaded is set, because DrawScene starts drawing on that
    // flag. If the update fails, the state remains at loading.
    if (HRESULT hr = renderer.UpdateTexture(); FAILED(hr)) return hr;
    renderer.CloseFile();
    loaded = 1;
    return SetState(kStateReady);
}

// Tracks without keys leave their parameters as they were, so an animation can move the camera and
// keep the scene's fog.
HRESULT CTWork_AdvWedObject::ApplyAnimation() {
    if (animation.GetLength() == 0) return S_OK;
    SObject3DAnimOutput out;
    if (HRESULT hr = animation.Evaluate(&out, &animationTime); FAILED(hr)) return hr;
    // Field of view and depth range share one projection, so it is set once at the end, after both
    // are stored.
    bool projection = false;
    const auto& v = out.values;
    // Packed as ARGB from keys in the order red, green, blue, alpha: 255, 128, 0, 255 gives
    // 0xFFFF8000.
    if (out.present[kObject3DBgColor])
        params.backgroundColor = Channel(v[0][3]) << 24 | Channel(v[0][0]) << 16 | Channel(v[0][1]) << 8 | Channel(v[0][2]);
    if (out.present[kObject3DCamPosition]) {
        std::copy_n(v[kObject3DCamPosition], 3, params.cameraPosition);
        renderer.SetCameraPosition(v[1][0], v[1][1], v[1][2]);
    }
    if (out.present[kObject3DCamLookAt]) {
        std::copy_n(v[kObject3DCamLookAt], 3, params.cameraTarget);
        renderer.SetCameraLookAt(v[2][0], v[2][1], v[2][2]);
    }
    if (out.present[kObject3DCamFov]) {
        // A coarse clamp; ApplyProjection narrows it to 0.1 to 179.9 before the renderer gets it.
        params.fieldOfView = Clamp(v[kObject3DCamFov][0], 0, 180);
        projection = true;
    }
    if (out.present[kObject3DCamRange]) {
        params.nearPlane = Clamp(v[kObject3DCamRange][0], 0, kMaxDistance);
        params.farPlane = Clamp(v[kObject3DCamRange][1], 0, kMaxDistance);
        projection = true;
    }
    if (out.present[kObject3DFogColor]) {
        const float* c = v[kObject3DFogColor];
        params.fogColor = 0xFF000000u | Channel(c[0]) << 16 | Channel(c[1]) << 8 | Channel(c[2]);
    }
    if (out.present[kObject3DFogRange]) {
        params.fogStart = Clamp(v[kObject3DFogRange][0], 0, kMaxDistance);
        params.fogEnd = Clamp(v[kObject3DFogRange][1], 0, kMaxDistance);
    }
    if (out.present[kObject3DBloomBlur]) params.bloomBlur = ClampInt(v[kObject3DBloomBlur][0], 0, 8);
    if (out.present[kObject3DBloomPower]) params.bloomPower = ClampInt(v[kObject3DBloomPower][0], 0, 255);
    if (out.present[kObject3DBloomShade]) params.bloomShade = ClampInt(v[kObject3DBloomShade][0], 0, 255);
    if (out.present[kObject3DFadeColor]) {
        const float* c = v[kObject3DFadeColor];
        // Red goes into the low byte here, the reverse of the other two colours: 255, 128, 0 gives
        // 0x000080FF. The alpha is kept apart in fadeAlpha.
        params.fadeColor = Channel(c[0]) | Channel(c[1]) << 8 | Channel(c[2]) << 16;
        params.fadeAlpha = static_cast<BYTE>(Channel(c[3]));
    }
    if (projection) ApplyProjection();
    return S_OK;
}

// A playing animation advances in every valid state, so its time also passes while textures are
// loading.
HRESULT CTWork_AdvWedObject::Update(DWORD elapsed) {
    static const StateFunction kStates[kStateCount] = {
        &CTWork_AdvWedObject::StateNothing, &CTWork_AdvWedObject::StateLoading, &CTWork_AdvWedObject::StateNothing,
        &CTWork_AdvWedObject::StateNothing, &CTWork_AdvWedObject::StateNothing};
    HRESULT hr = S_OK;
    if (playing) {
        if (FAILED(hr = animation.Advance(elapsed))) return hr;
        // The last step may pass the end, so the tracks are put on the length itself and evaluated
        // once more below.
        if (!animation.GetLoop() && animation.IsFinished()) {
            playing = 0;
            if (FAILED(hr = animation.Seek(animation.GetLength()))) return hr;
        }
        if (FAILED(hr = ApplyAnimation())) return hr;
    }
    if (state < 0 || state >= kStateCount) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return (this->*kStates[state])(elapsed);
}

HRESULT CTWork_AdvWedObject::DrawScene(DWORD elapsed) {
    if (!loaded) return S_OK;
    // Puts the device back to defaults before the scene and after it, so states set by the
    // renderer do not reach what is drawn next.
    const auto reset = [] {
        g_Graphics.ResetViewport();
        g_Graphics.SetDefaultTransforms();
        g_Graphics.ApplyDefaultStateBlock();
    };
    reset();
    // Evaluated even when not playing, so a seek since the move step shows in this frame and
    // animated parameters keep overriding the setters.
    HRESULT hr = ApplyAnimation();
    if (FAILED(hr)) return hr;
    if (fog) {
        renderer.Fog().SetColor(params.fogColor);
        renderer.Fog().SetRange(params.fogStart, params.fogEnd);
    }
    if (FAILED(hr = renderer.Draw(elapsed, nullptr))) return hr;
    reset();
    // The rectangle depends on fade keys in the loaded animation; a fade colour in the block alone
    // draws nothing.
    if (animation.HasKeys(kObject3DFadeColor)) {
        reset();
        hr = DrawColorRect(&g_Graphics, nullptr, 0, 0, 1, 1, 0, params.fadeColor, params.fadeAlpha, 0);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

StepResult CTWork_AdvWedObject::MoveStep(CTaskInfo* task) {
    return AdvanceTaskWork(task, &CTWork_AdvWedObject::Update, GetScenarioFrameElapsed(), TQ_HERE);
}

StepResult CTWork_AdvWedObject::DrawStep(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    HRESULT hr = GetTaskWork(task, &work);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    // A device that cannot begin a scene costs this frame, not the task.
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    hr = work->DrawScene(GetScenarioFrameElapsed());
    // Ends the scene before the result is checked, so a failed draw does not leave it open.
    g_Graphics.EndScene();
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

// Direct3D needs state blocks released before a device reset; OnDeviceReset sets the filter again
// afterwards.
bool CTWork_AdvWedObject::OnDeviceLost(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    if (FAILED(GetTaskWork(task, &work))) return false;
    work->renderer.ReleaseStateBlock();
    return true;
}

bool CTWork_AdvWedObject::OnDeviceReset(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    if (FAILED(GetTaskWork(task, &work))) return false;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    HRESULT hr = SLGSetDefaultFilter(&work->renderer);
    // Textures still loading are left to PollLoading, which updates them when they are done.
    if (SUCCEEDED(hr) && work->loaded) hr = work->renderer.UpdateTexture();
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        return false;
    }
    return true;
}

}  // namespace AdvPart
