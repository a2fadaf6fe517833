// The generic commands: the scene title and its stack, scene value 1, the click wait, two player
// settings, the end-of-game save prompt and the save screen, scene unlocks and completion flags,
// the end of a scene replay and the return to the title, movies, queries, messages and restore
// points.
#pragma once

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

HRESULT APS_SceneTitle(CTaskInfo* task, CTWork_Scenario* work, bool* again);           // 55
HRESULT APS_SceneTitlePush(CTaskInfo* task, CTWork_Scenario* work, bool* again);       // 56
HRESULT APS_SceneTitlePop(CTaskInfo* task, CTWork_Scenario* work, bool* again);        // 57
HRESULT APS_SceneTitleStackClear(CTaskInfo* task, CTWork_Scenario* work, bool* again); // 58
HRESULT APS_SceneValueSet(CTaskInfo* task, CTWork_Scenario* work, bool* again);        // 59
// 104: waits for a click (or auto or skip mode); with flag 0 auto and skip mode end and a held
// fast key does not pass it.
HRESULT APS_ClickWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_GetSetting(CTaskInfo* task, CTWork_Scenario* work, bool* again);      // 107
HRESULT APS_ClearSavePrompt(CTaskInfo* task, CTWork_Scenario* work, bool* again); // 167
HRESULT APS_SceneUnlock(CTaskInfo* task, CTWork_Scenario* work, bool* again);     // 168
HRESULT APS_SceneEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again);        // 169
HRESULT APS_IsSceneReplay(CTaskInfo* task, CTWork_Scenario* work, bool* again);   // 170
// 171: starts the adventure's leave sequence to the title (or the scene select); the command does
// not complete: the scenario stops here.
HRESULT APS_ReturnToTitle(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Movie(CTaskInfo* task, CTWork_Scenario* work, bool* again);           // 172
HRESULT APS_SaveScreen(CTaskInfo* task, CTWork_Scenario* work, bool* again);      // 293
HRESULT APS_Query(CTaskInfo* task, CTWork_Scenario* work, bool* again);           // 294
HRESULT APS_Message(CTaskInfo* task, CTWork_Scenario* work, bool* again);         // 295
HRESULT APS_MessageFormat(CTaskInfo* task, CTWork_Scenario* work, bool* again);   // 306
HRESULT APS_RestorePoint(CTaskInfo* task, CTWork_Scenario* work, bool* again);    // 313
HRESULT APS_SetClearFlag(CTaskInfo* task, CTWork_Scenario* work, bool* again);    // 317
HRESULT APS_QueryConfirm(CTaskInfo* task, CTWork_Scenario* work, bool* again);    // 331

// The click wait's step, once a frame (the system menu's resume point).
HRESULT ClickWaitStep(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
