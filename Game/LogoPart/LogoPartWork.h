// The logo task: "logo.png" and then "logoFog.png" of "gd.arc", each faded in over 1000 ms, held
// for 3000 ms and faded out over 1000 ms, with 1000 ms of black between them; once the first
// picture is on screen a click or key ends it. The task deactivates itself when it is done.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskInfo.h"

// The class-name text differs from the class name, as the game has it.
class CTWrok_Logo : public ITaskWork {
public:
    static constexpr DWORD kStateCount = 10;
    static constexpr const char* kFiles[2] = {"logo.png", "logoFog.png"};

    ~CTWrok_Logo() override;
    const char* GetClassName() const override { return "CTWork_Logo"; }

    HRESULT LoadImages(CTaskInfo* logoTask);
    // E_INVALIDARG (logged) for a state of 10 or more.
    HRESULT SetState(DWORD state);
    // The handler of the current state, with the frame's time step.
    HRESULT RunState(DWORD dt);
    void FreeVideoTextures();

    CTaskInfo* task = nullptr;
    DWORD imageIndex = 0;  // 2 once both are done
    CSTexture system[2];
    CVTexture* video[2] = {};
    DWORD elapsed = 0;
    DWORD opacity = 0;
    BYTE skippable = 0;
    DWORD state = 0;
};

HRESULT CreateLogoTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority);
StepResult LogoTask_Move(CTaskInfo* task);
StepResult LogoTask_Draw(CTaskInfo* task);
