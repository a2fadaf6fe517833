// A task that exercises background loading on the worker and drawing through an off-screen render
// target: two pictures of "bg0000.4ag" at two presses of the space key, then the screen drawn
// into the target between two child tasks, captured and shown shifted by 100 pixels.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Game/morviutility/TextureLoader.h"

class CInputPlus;
class CVTexture;

class TWork_CBG5829 : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CBG5829"; }

    CMrv4agMTTextureLoader loader;
    CSSurface capture;
    CVFS target;
    CVTexture* textureA = nullptr;  // owned by the loader's requests
    CVTexture* textureB = nullptr;
    DWORD startTime[2] = {};
    DWORD loadTime[2] = {};
    CTaskInfo* children[2] = {};
    const CInputPlus* input = nullptr;  // the space key is read from it
    TaskProc afterLoad = nullptr;
};

// Creates the task as a child of parent (hidden until its first picture is shown).
HRESULT StartBG5829Task(CTaskInfo** slot, CTaskInfo* parent, const CInputPlus* input);

StepResult BG5829EnterStep(CTaskInfo* task);
StepResult BG5829WaitLoadStep(CTaskInfo* task);
StepResult BG5829IdleStep(CTaskInfo* task);
StepResult BG5829DrawStep(CTaskInfo* task);
StepResult BG5829BeginTargetDraw(CTaskInfo* task);
StepResult BG5829EndTargetDraw(CTaskInfo* task);
StepResult BG5829PresentCaptureDraw(CTaskInfo* task);
StepResult BG5829ReleaseStep(CTaskInfo* task);
StepResult BG5829ChildReleaseStep(CTaskInfo* task);
