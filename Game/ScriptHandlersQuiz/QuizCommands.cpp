/*
 * Runs a quiz inside an interrupt of the adventure, and shows the result screen and the partner
 * select as commands the scenario waits on. QuizCommand puts -1 into "rv", hands a TBoot_CQuiz to
 * the adventure and begins the interrupt; the quiz task then goes from SelectCharacter through
 * WaitCharacter, StartMain and WaitMain to Finish by replacing its own step procedure. The outcome
 * comes back in "rv", by way of the CQuizResultParam under key 1. The two screens instead hang a
 * handler on the scenario work, and their wait steps call NextCommand once the screen is done.
 */
#include "Game/ScriptHandlersQuiz/QuizCommands.h"

#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/AdvPart/ScriptHandlers/CommandRunners.h"
#include "Game/AssortSelect/AssortSelect.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/CharaSelectWork/CharaSelectWork.h"
#include "Game/Quiz/QuizMain.h"
#include "Game/QuizCore/QuizConfig.h"
#include "Game/Result/ResultScreen.h"
#include "Lib/app/TraceLog.h"

#include <memory>
#include <new>

namespace {

constexpr HRESULT kHrNoResult = static_cast<HRESULT>(0x80040203u);

// Without an "rv" variable the write is dropped, and Rv() then answers 0, which Finish does not
// take for an unset result.
void SetRv(LONG value) {
    if (LONG* rv = FindScenarioVariable("rv")) *rv = value;
}
LONG Rv() {
    const LONG* rv = FindScenarioVariable("rv");
    return rv ? *rv : 0;
}

TWork_CQuiz* Work(CTaskInfo* task) { return task ? dynamic_cast<TWork_CQuiz*>(task->GetWork()) : nullptr; }

// Last step of the quiz task. QuizCommand put -1 into "rv", so finding it here means that no step
// stored an outcome; it is reported and replaced by 0 before the script goes on.
StepResult Finish(CTaskInfo* task) {
    if (Rv() == -1) {
        Trace(TQ_HERE, kLogWarning, "rv=-1");
        ReportError(TQ_HERE, nullptr, MB_OK | MB_ICONWARNING, nullptr,
                    "quiz 命令（InterQuiz タスク）は戻り値をセットせずに終了しました。");
        SetRv(0);
    }
    DeactivateTask(task);
    return kStepDone;
}

StepResult WaitMain(CTaskInfo* task) {
    TWork_CQuiz* w = Work(task);
    if (IsTaskAlive(w->quizMain)) return kStepDone;
    auto* result = dynamic_cast<CQuizResultParam*>(FindApplicationParam(1));
    if (!result) {
        TraceHr(kHrNoResult, TQ_HERE, kLogError, "error");
        return kStepError;
    }
    SetRv(result->cleared ? 2 : 1);
    // Finish is installed and also called at once, so the task is deactivated in the same step
    // that stored the result.
    SetTaskProc(task, Finish, nullptr);
    return Finish(task);
}

StepResult StartMain(CTaskInfo* task) {
    TWork_CQuiz* w = Work(task);
    // A questionSet of 0 is valid here: it comes from the forced path in SelectCharacter, while
    // WaitCharacter takes 0 as no set chosen.
    const HRESULT hr = CreateQuizMainTask(&w->quizMain, task, GetQuizCharaRecord(w->character), w->questionSet);
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "error");
        return kStepError;
    }
    SetTaskProc(task, WaitMain, nullptr);
    return kStepDone;
}

// Writes the character back to the script's variable, so a later quiz given the same variable
// starts with it known, and marks the set by its bit: set 3 sets 0x8, the forced set 0 sets bit 0.
StepResult BeginQuiz(CTaskInfo* task, LONG character, LONG set) {
    TWork_CQuiz* w = Work(task);
    if (w->variable) *w->variable = character;
    w->character = character;
    w->questionSet = set;
    if (SQuizCharaRecord* r = GetQuizCharaRecord(character)) r->setsTaken |= 1u << set;
    SetTaskProc(task, StartMain, nullptr);
    return kStepDone;
}

StepResult SelectCharacter(CTaskInfo* task);

StepResult WaitCharacter(CTaskInfo* task) {
    TWork_CQuiz* w = Work(task);
    if (IsCharaSelectCtrlAlive(w->charaSelect)) return kStepDone;
    LONG character = 0, set = 0;
    // The result must be read before KillTask ends the control that holds it.
    const HRESULT hr = GetCharaSelectResult(w->charaSelect, &character, &set);
    KillTask(w->charaSelect);
    w->charaSelect = nullptr;
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "error");
        return kStepError;
    }
    // Character 0 ends the command with "rv" 0. A character with set 0 opens the select again; the
    // script variable is written in BeginQuiz, so the new select still starts from its earlier
    // value.
    if (character == 0) {
        SetRv(0);
        SetTaskProc(task, Finish, nullptr);
    } else if (set == 0) {
        SetTaskProc(task, SelectCharacter, nullptr);
    } else {
        return BeginQuiz(task, character, set);
    }
    return kStepDone;
}

StepResult SelectCharacter(CTaskInfo* task) {
    TWork_CQuiz* w = Work(task);
    const LONG character = w->variable ? *w->variable : 0;
    SQuizCharaRecord* record = GetQuizCharaRecord(character);
    // With forcedMixedPlays 5, a record with 3 plays still opens the select (3 < 4), while one
    // with 4 plays goes straight to set 0. The 64-bit subtraction lets a setting of 0 give -1
    // instead of wrapping.
    if (character != 0 && record &&
        static_cast<long long>(record->plays) >= static_cast<long long>(g_QuizConfig.forcedMixedPlays) - 1)
        return BeginQuiz(task, character, 0);
    // Kept in the work and not on the stack, so the address given to the control outlives this
    // step.
    w->param = SCharaSelectParam{};
    w->param.character = character;
    w->param.mode = character == 0 ? 1 : 2;
    w->param.movePriority = 10000;
    w->param.drawPriority = 0x30000000;
    w->param.markMask = w->marks;
    w->param.characterRecord = character == 0 ? nullptr : record;
    const HRESULT hr = CreateCharaSelectCtrl(&w->charaSelect, task, &w->param);
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "error");
        return kStepError;
    }
    SetTaskProc(task, WaitCharacter, nullptr);
    return kStepDone;
}

HRESULT Logged(HRESULT hr, const CSrcPos* where) { return TraceHr(hr, where, kLogError, "error"); }

HRESULT QuizBody(CTaskInfo* task, CParamCtrl3* args, DWORD value, AdvPart::CTWork_Adventure* adv) {
    return QuizCommand(task, args, value, adv);
}

HRESULT QuizResultBody(CTaskInfo* task, CParamCtrl3* args, DWORD, ScenarioCommandHandler* continuation) {
    *continuation = QuizResultWaitStep;
    return QuizResultCommand(task, args);
}

HRESULT AssortSelectBody(CTaskInfo* task, CParamCtrl3*, DWORD, ScenarioCommandHandler* continuation) {
    *continuation = AssortSelectWaitStep;
    return AssortSelectCommand(task);
}

CTWork_Scenario* ScenarioOf(CTaskInfo* task) {
    return task ? dynamic_cast<CTWork_Scenario*>(task->GetWork()) : nullptr;
}

}  // namespace

// Copies the variable and the marks into the task's work, where the steps read them, so they do
// not depend on the boot object. *task is written on success only.
HRESULT TBoot_CQuiz::CreateInterruptTask(CTaskInfo** task) {
    CTaskInfo* t = CreateTask(TQ_HERE, nullptr, "");
    auto* w = t ? dynamic_cast<TWork_CQuiz*>(AttachTaskWork(t, ReleaseWorkCallback, CTaskWorkAlloc<TWork_CQuiz>()))
                : nullptr;
    if (!w) {
        if (t) DeleteTask(t, __FILE__, __LINE__);
        return Logged(E_OUTOFMEMORY, TQ_HERE);
    }
    w->variable = variable;
    w->marks = marks;
    SetTaskMovePriority(t, 0);
    SetTaskDrawPriority(t, 0);
    SetTaskProc(t, SelectCharacter, nullptr);
    SetTaskDrawProc(t, EmptyTaskStep, nullptr);
    *task = t;
    return S_OK;
}

// Destroying a handler ends its screen as well, also on the failure paths below that delete the
// handler.
CVeskQuizResultHandler::~CVeskQuizResultHandler() { KillTask(task); }
CVeskAssortSelectHandler::~CVeskAssortSelectHandler() { KillTask(task); }

HRESULT QuizCommand(CTaskInfo*, CParamCtrl3* args, DWORD, AdvPart::CTWork_Adventure* adventure) {
    if (!args || !adventure) return Logged(E_INVALIDARG, TQ_HERE);
    SetRv(-1);
    // Nothing else loads the quiz's configuration and characters: the first quiz does.
    if (g_QuizConfig.timeLimit == 0 && FAILED(LoadQuizConfig())) Trace(TQ_HERE, kLogError, "error");
    // The run writes its result into the record under key 1: without it every run ends in the exit error.
    if (HRESULT hr = EnsureQuizResultParam(); FAILED(hr)) return Logged(hr, TQ_HERE);
    std::unique_ptr<TBoot_CQuiz> boot(new (std::nothrow) TBoot_CQuiz);
    if (!boot) return Logged(E_OUTOFMEMORY, TQ_HERE);
    boot->variable = args->GetVariableRef(0);
    // Arguments 1 to 6 become bits 0 to 5, and missing ones leave their bits clear: non-zero
    // arguments 1 and 3 give 1 | 4 = 5.
    for (DWORD i = 1; i <= 6 && i < args->Count(); ++i)
        if (args->GetInt(i) != 0) boot->marks |= 1u << (i - 1);
    // The boot object must be in place before BeginInterrupt; the adventure owns it from here on.
    adventure->pendingBoot = std::move(boot);
    const HRESULT hr = adventure->BeginInterrupt();
    return FAILED(hr) ? Logged(hr, TQ_HERE) : S_OK;
}

HRESULT QuizResultCommand(CTaskInfo* scenario, CParamCtrl3* args) {
    auto* result = dynamic_cast<CQuizResultParam*>(FindApplicationParam(1));
    if (!result) return Logged(kHrNoResult, TQ_HERE);
    CTWork_Scenario* work = ScenarioOf(scenario);
    if (!work) return Logged(E_INVALIDARG, TQ_HERE);
    // Made before the screen, because its task member is the slot that receives the screen's task.
    auto* handler = new (std::nothrow) CVeskQuizResultHandler;
    if (!handler) return Logged(E_OUTOFMEMORY, TQ_HERE);
    const CQuizResultParam start;
    const LONG character = args ? args->GetInt(0) : 0;
    const HRESULT hr = CreateResultScreen(&handler->task, scenario, 1010, 0x80003E8, &start, result, nullptr,
                                          GetQuizCharaRecord(character), 0);
    if (FAILED(hr)) {
        delete handler;
        return Logged(hr, TQ_HERE);
    }
    work->SetWaitObject(handler);
    return S_OK;
}

HRESULT AssortSelectCommand(CTaskInfo* scenario) {
    CTWork_Scenario* work = ScenarioOf(scenario);
    if (!work) return Logged(E_INVALIDARG, TQ_HERE);
    auto* handler = new (std::nothrow) CVeskAssortSelectHandler;
    if (!handler) return Logged(E_OUTOFMEMORY, TQ_HERE);
    const HRESULT hr = CreateAssortSelect(&handler->task, scenario, 1010, 0x80003E8, nullptr);
    if (FAILED(hr)) {
        delete handler;
        return Logged(hr, TQ_HERE);
    }
    work->SetWaitObject(handler);
    return S_OK;
}

HRESULT QuizResultWaitStep(CTaskInfo* scenario, CTWork_Scenario* work, bool*) {
    auto* handler = work ? dynamic_cast<CVeskQuizResultHandler*>(work->GetWaitObject()) : nullptr;
    // A missing handler, or one of another type, lets the script go on instead of waiting.
    if (handler && IsTaskAlive(handler->task)) return S_OK;
    return NextCommand(scenario, nullptr, 0);
}

HRESULT AssortSelectWaitStep(CTaskInfo* scenario, CTWork_Scenario* work, bool*) {
    auto* handler = work ? dynamic_cast<CVeskAssortSelectHandler*>(work->GetWaitObject()) : nullptr;
    // -1 means the choice is still open. Partner 0 gives "rv" 1 and partner 2 gives 3; a missing
    // handler counts as -2, which leaves "rv" alone and moves on.
    const LONG partner = handler ? GetAssortSelectResult(handler->task) : -2;
    if (partner == -1) return S_OK;
    if (partner >= 0) SetRv(partner + 1);
    return NextCommand(scenario, nullptr, 0);
}

HRESULT APS_Quiz(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return AdvPart::RunInterruptCommand(task, work, again, QuizBody);
}

HRESULT APS_QuizResult(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return AdvPart::RunScriptCommandWithParams(task, work, again, QuizResultBody, QuizResultWaitStep);
}

HRESULT APS_AssortSelect(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return AdvPart::RunScriptCommandWithParams(task, work, again, AssortSelectBody, AssortSelectWaitStep);
}
