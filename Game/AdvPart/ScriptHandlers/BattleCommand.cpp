/*
 * Starts a battle for the script and polls it through two callbacks until it ends. Battle5829Body
 * checks the screen, creates the battle task and names BattleOpeningWait as the next step; that
 * one clears the backgrounds and hands over to BattleClosingWait, which ends the command. They
 * share the adventure's environmentTask slot and the wait object whose result word the battle
 * fills in.
 */
#include "Game/AdvPart/ScriptHandlers/BattleCommand.h"

#include <new>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/ScriptHandlers/CommandRunners.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/AdvPart/VeskWork.h"
#include "Game/Battle5829/Battle5829.h"

namespace AdvPart {

using namespace handler_detail;

namespace {

constexpr LONG kDefaultLives = 4;
constexpr LONG kDefaultHitPoints = 1000000;

// A missing argument reads as 0, so a command given only the number 3 starts with 3 lives, enemy
// type 0 and the default 1000000 hit points.
LONG Arg(const CParamCtrl3* args, DWORD i) { return args && i < args->Count() ? args->GetInt(i) : 0; }

// The closing fade is over: the battle goes, its outcome lands in "rv", the tray comes back.
HRESULT BattleClosingWait(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (!IsBattleEffectDone(adv->environmentTask)) return S_OK;
    HRESULT hr = S_OK;
    const auto* handler = GetVeskWork<CVeskBattle5829Handler>(work, &hr);
    if (!handler) return hr;
    // The result word sits in the wait object, not in the battle task, so it can still be read
    // after this kill. A missing "rv" is no error here; the outcome is then dropped.
    KillTask(adv->environmentTask);
    if (LONG* rv = FindScenarioVariable("rv")) *rv = handler->result;
    adv->ResumeTray();
    return CompleteNextFrame(task);
}

// The opening fade is over and the battle covers the screen: the backgrounds behind it go.
HRESULT BattleOpeningWait(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (!IsBattleEffectFinished(adv->environmentTask)) return S_OK;
    DeleteAllAdvObjectsOfType(&AdvObject::GlobalManager());
    work->SetCommandCallback(BattleClosingWait, nullptr);
    return S_OK;
}

}  // namespace

HRESULT Battle5829Body(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler* next) {
    SAdventureWorkRecord record;
    if (HRESULT hr = GetAdventureWork(task, &record); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    CTWork_Adventure* adv = record.adventure;
    // The black screen of the script's fade-out, which the battle takes over, and no scene effect.
    if (!IsTaskAlive(adv->overlayTask) || !IsBlackFade(adv->overlayTask) || adv->environmentTask)
        return ReportHResult(TQ_HERE, E_FAIL);
    auto* handler = new (std::nothrow) CVeskBattle5829Handler;
    if (!handler) return ReportHResult(TQ_HERE, E_OUTOFMEMORY);
    // The battle writes through &handler->result and BattleClosingWait fetches the handler from
    // the work, so this object must stay in place for as long as the battle runs.
    record.scenario->SetWaitObject(handler);
    const LONG lives = Arg(args, 0) < 1 ? kDefaultLives : Arg(args, 0);
    const LONG hitPoints = Arg(args, 2) < 1 ? kDefaultHitPoints : Arg(args, 2);
    const HRESULT hr = CreateBattleTask(&adv->environmentTask, task, &adv->overlayTask, &handler->result, lives,
                                        Arg(args, 1), hitPoints, BattleTimeStep(Arg(args, 3)));
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Comes after the battle was created, so a failed start leaves the tray as it was;
    // BattleClosingWait undoes it.
    adv->SuspendTray();
    *next = BattleOpeningWait;
    return S_OK;
}

HRESULT APS_Battle5829(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return RunScriptCommandWithParams(task, work, again, Battle5829Body, nullptr);
}

}  // namespace AdvPart
