// The adventure's 3D object scene task: a ".wed" scene of "o3d.arc" drawn into the adventure's
// picture at the scenario's draw priority, its textures loaded on the worker, its camera, fog,
// background, bloom values and a full-screen fade colour driven by a parameter animation. The
// operations on the task are in AdvPartWedObject.h.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Game/AdvPart/AdvPartObject3DSubAnimation.h"
#include "Game/tashenUtility/RenderScene.h"

namespace AdvPart {

// The scene's parameter block, saved as "AdWO".
struct SWedSceneParams {
    DWORD backgroundColor = 0;  // 0xAARRGGBB; kept, not drawn
    float cameraPosition[3] = {0, 0, 1000};
    float cameraTarget[3] = {0, 0, 0};
    float fieldOfView = 45;  // vertical, degrees
    float nearPlane = 50;
    float farPlane = 40000;
    DWORD fogColor = 0xFFFFFFFF;  // 0xFFRRGGBB
    float fogStart = 500;
    float fogEnd = 2500;
    LONG bloomBlur = 4;
    LONG bloomPower = 255;
    LONG bloomShade = 0;
    DWORD fadeColor = 0;  // 0x00BBGGRR
    BYTE fadeAlpha = 0;
};

// The block inside what the animation may set, with a regular projection: the field of view
// strictly inside (0, 180), near and far inside 0..60000 with far above near, fog range 0..60000,
// bloom blur 0..8, power and shade 0..255. Non-finite values are the caller's to refuse.
void ClampSceneParams(SWedSceneParams* params);

struct SWedObjectCreate {
    const char* sceneName = nullptr;  // without ".wed"
    DWORD movePriority = 0;
    DWORD drawPriority = 0;
    const void* reserved[2] = {};
    const SWedSceneParams* params = nullptr;  // null: the defaults with the scene's fog and bloom
};

class CTWork_AdvWedObject : public ITaskWork {
public:
    static constexpr LONG kStateIdle = 0, kStateLoading = 1, kStateReady = 2, kStateCount = 5;

    CTWork_AdvWedObject() = default;
    ~CTWork_AdvWedObject() override;
    const char* GetClassName() const override { return "CTWork_AdvWedObject"; }

    HRESULT Setup(CTaskInfo* task, const SWedObjectCreate* record);
    HRESULT SetState(LONG state);
    LONG GetState() const { return state; }
    // Stores the block and puts its camera and projection on the renderer.
    void SetParams(const SWedSceneParams& block);
    // The animation's values at its current time into the block (nothing when it is empty).
    HRESULT ApplyAnimation();
    HRESULT Update(DWORD elapsed);
    HRESULT DrawScene(DWORD elapsed);
    // 1 while the textures load, 0 once loaded, or the loader's failure.
    HRESULT PollLoading();

    static StepResult MoveStep(CTaskInfo* task);
    static StepResult DrawStep(CTaskInfo* task);
    static bool OnDeviceLost(CTaskInfo* task);
    static bool OnDeviceReset(CTaskInfo* task);

    CRenderScene renderer;
    BYTE loaded = 0;
    LONG state = kStateIdle;
    CObject3DSubAnimation animation;
    BYTE playing = 0;
    DWORD animationTime = 0;
    SWedSceneParams params;
    BYTE bloom = 0;
    BYTE fog = 0;
    BYTE compiledAnimation = 0;

private:
    void ApplyProjection();
    HRESULT StateNothing(DWORD) { return S_OK; }
    HRESULT StateLoading(DWORD);
};

}  // namespace AdvPart
