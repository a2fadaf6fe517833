// What every transition shares: the work bases, the two capture steps put in front of a kind's own
// steps, the release of a finished transition before the next start, and the end on device loss.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"

class CTransManager;

// Every work that captures the screen.
class TWork_ITransition : public ITaskWork {
public:
    ~TWork_ITransition() override { privateCapture_.Release(); }
    virtual CTexture* GetCaptureTexture() = 0;

    // Used when another work holds the manager's capture surface.
    CSSurface privateCapture_;
};

class CTWork_TransitionBase : public TWork_ITransition {
public:
    ~CTWork_TransitionBase() override;
    const char* GetClassName() const override { return "CTWork_TransitionBase"; }
    CTexture* GetCaptureTexture() override { return &oldScreen_; }
    // The old screen uploaded into the manager's capture texture; null (logged) without a manager.
    CTexture* GetCapturedTexture();

    IDirect3DSurface9* capturedSurface_ = nullptr;
    const char* kindName_ = "";
    DWORD flags_ = 0;  // bit 0: captured
    CTransManager* manager_ = nullptr;
    CSTexture oldScreen_;
};

HRESULT RegisterTransitionTask(CTaskInfo* task, const char* kindName, TaskProc moveStep, TaskProc drawStep);
HRESULT ReleaseFinishedTransition(CTaskInfo** handle);

StepResult TransitionCaptureDrawStep(CTaskInfo* task);
StepResult TransitionCaptureMoveStep(CTaskInfo* task);
bool TransitionDeviceLostHook(CTaskInfo* task);

inline constexpr HRESULT kHrTransitionRunning = static_cast<HRESULT>(0x80040200u);
inline constexpr DWORD kTransitionMovePriority = 10010;
