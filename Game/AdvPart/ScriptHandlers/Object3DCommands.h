// The 3D object commands (opcodes 154-165): create the adventure's 3D object scene, wait for its
// textures, show, hide and delete it, move its camera, and start, wait for and stop its
// parameter animation.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

HRESULT APS_Object3DCreate(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DLoadWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DShow(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DDelete(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DCameraPosition(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DCameraLookAt(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DCameraFov(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DAnimation(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DAnimationWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DNothing(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Object3DAnimationStop(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
