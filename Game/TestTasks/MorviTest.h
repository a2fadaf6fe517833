// Programmers' test tasks that nothing in the game starts: CMorviTestWork shows the skinned mesh
// "tiny_4anim_.x" of "model.qarc" with its first camera track; TWork_CTest3D and CSpriteFactor are
// works of the capture-transition test code, kept as components.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"

class CMorviTestWork : public ITaskWork {
public:
    const char* GetClassName() const override { return "CMorviTestWork"; }
    CTaskInfo* meshTask = nullptr;  // a child: killed with this task
};

// Creates the test task under parent; its first step creates the mesh task.
HRESULT StartMorviTestTask(CTaskInfo** slot, CTaskInfo* parent);

StepResult MorviTest_CreateMeshStep(CTaskInfo* task);
StepResult MorviTest_WaitStep(CTaskInfo* task);
StepResult MorviTest_IdleStep(CTaskInfo* task);
StepResult MorviTest_Draw(CTaskInfo* task);
StepResult MorviTest_OnRelease(CTaskInfo* task);
bool MorviTest_OnLost(CTaskInfo* task);
bool MorviTest_OnReset(CTaskInfo* task);

class TWork_CTest3D : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CTest3D"; }
};

class CSpriteFactor : public ITaskWork {
public:
    const char* GetClassName() const override { return "SpriteFactor"; }
    // 1 when bit 16 of the flag word is set.
    DWORD IsFlagSet() const { return (flags & 0x10000u) ? 1 : 0; }
    DWORD flags = 0;
};
