/*
 * Drives one task through swapped step procedures: the first step asks for a skinned mesh task as
 * its child, the next polls that child until it reports a state, and the last idles while the task
 * lives on. The steps share only the work object, whose mesh slot the child is created into. The
 * draw procedure starts out empty and is replaced once the mesh has answered.
 */
#include "Game/TestTasks/MorviTest.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/morviutility/SkinMeshTask.h"
#include "Lib/app/TraceLog.h"

#include <cstring>

namespace {

CMorviTestWork* WorkOf(CTaskInfo* task) {
    CMorviTestWork* work = nullptr;
    return SUCCEEDED(GetTaskWork<CMorviTestWork>(task, &work)) ? work : nullptr;
}

}  // namespace

HRESULT StartMorviTestTask(CTaskInfo** slot, CTaskInfo* parent) {
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    // A task whose work could not be attached is deleted here, and the slot is cleared so that the
    // caller keeps no pointer to it.
    if (!task || !AttachTaskWork(task, MorviTest_OnRelease, CTaskWorkAlloc<CMorviTestWork>())) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        if (slot) *slot = nullptr;
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    task->SetDeviceLostHook(MorviTest_OnLost);
    task->SetDeviceResetHook(MorviTest_OnReset);
    SetTaskProc(task, MorviTest_CreateMeshStep, nullptr);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    ShowTask(task);
    if (parent) RegisterTask(parent, task, 1);
    return S_OK;
}

StepResult MorviTest_CreateMeshStep(CTaskInfo* task) {
    CMorviTestWork* work = WorkOf(task);
    if (!work) return kStepError;
    SSkinMeshParam param{};
    std::strcpy(param.archive, "model.qarc");
    std::strcpy(param.xfile, "tiny_4anim_.x");
    std::strcpy(param.textureArchive, "model.qarc");
    param.meshOptions = D3DXMESH_MANAGED;
    HRESULT result = S_OK;
    CreateSkinMeshTask(&result, &work->meshTask, task, &param);
    SetTaskProc(task, MorviTest_WaitStep, nullptr);
    return kStepDone;
}

StepResult MorviTest_WaitStep(CTaskInfo* task) {
    CMorviTestWork* work = WorkOf(task);
    if (!work) return kStepError;
    // An empty slot and a zero state both mean not ready, so the step stays installed and asks
    // again next time.
    if (!work->meshTask || !CSkinMeshTask_GetState(work->meshTask)) return kStepDone;
    const SSkinMeshMessage select{1, 0, 0, 0};
    CSkinMeshTask_OnMessage(work->meshTask, &select);
    SetTaskProc(task, MorviTest_IdleStep, nullptr);
    SetTaskDrawProc(task, MorviTest_Draw, nullptr);
    return kStepDone;
}

StepResult MorviTest_IdleStep(CTaskInfo*) { return kStepDone; }

StepResult MorviTest_Draw(CTaskInfo*) {
    if (SUCCEEDED(g_Graphics.BeginScene())) g_Graphics.EndScene();
    return kStepDone;
}

// The work is freed before the task is killed, and the task's pointer to it is cleared in between
// so that nothing reaches freed memory through the task.
StepResult MorviTest_OnRelease(CTaskInfo* task) {
    CMorviTestWork* work = WorkOf(task);
    if (work) work->meshTask = nullptr;
    delete work;
    task->SetWork(nullptr);
    KillTask(task);
    return kStepDone;
}

// A missing work is reported but still answered with true.
bool MorviTest_OnLost(CTaskInfo* task) {
    CMorviTestWork* work = nullptr;
    const HRESULT hr = GetTaskWork<CMorviTestWork>(task, &work);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return true;
}

bool MorviTest_OnReset(CTaskInfo* task) { return SkinMeshTask_OnReset(task); }  // the same device states
