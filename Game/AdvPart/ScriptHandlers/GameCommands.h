// The game's own commands (opcodes 335-375 but the battle): black fades over the scene effects
// and over everything, the environment effects of the adventure's one effect slot (weather, light,
// distortion, the image animation) and the other scene effects it holds (pentagram, petals, light
// balls, leaves, the basin, the background scroll), the one-shot overlay effects, the full-screen
// frame animation, a variable fill, the summary record's list colour and difficulty, and the
// seen-picture marks of the CG gallery.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

inline constexpr DWORD kBlackFadePriority = 0x0600270F;     // band 3 + 9999: over the scene effects
inline constexpr DWORD kTopBlackFadePriority = 0xFE00273C;  // band 4 + 10044: over every task
inline constexpr DWORD kBlackFadeMovePriority = 40;
// Below this many milliseconds an environment effect's ending removes it at once.
inline constexpr DWORD kShortestEndingMs = 17;

HRESULT APS_GameReserved(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 335
HRESULT APS_BlackFadeIn(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 336
HRESULT APS_BlackFadeOut(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 337
HRESULT APS_BlackFadeClear(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 338, 375
HRESULT APS_FillVariables(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 339
HRESULT APS_Pentagram(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 342
HRESULT APS_EnvironmentWaitEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 343
HRESULT APS_EnvironmentEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 344
HRESULT APS_Environment(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 345
HRESULT APS_OnePetal(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 346
HRESULT APS_OverlayEffect(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 347
HRESULT APS_OverlayEffectClear(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 348
HRESULT APS_PpaLoad(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 349
HRESULT APS_PpaWaitLoad(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 350
HRESULT APS_PpaGo(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 351
HRESULT APS_PpaWaitEnd(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 352
HRESULT APS_PpaFadeOut(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 353
HRESULT APS_FullAnm(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 354
HRESULT APS_LightBall(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 355
HRESULT APS_LightBallSecond(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 356
HRESULT APS_EffectStop(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 357
HRESULT APS_WaveOn(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 358
HRESULT APS_WaveOff(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 359
HRESULT APS_RasterOn(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 360
HRESULT APS_RasterOff(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 361
HRESULT APS_WindLeaf(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 362
HRESULT APS_Basin(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 363
HRESULT APS_EffectKill(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 364
HRESULT APS_SummarySet(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 367
HRESULT APS_SummaryGet(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 368
HRESULT APS_RegExtraCG(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 369
HRESULT APS_Scroll(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 370
HRESULT APS_TopBlackFadeIn(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 373
HRESULT APS_TopBlackFadeOut(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 374
HRESULT APS_GameNotImplemented(CTaskInfo* task, CTWork_Scenario* work, bool* again);  // 377

}  // namespace AdvPart
