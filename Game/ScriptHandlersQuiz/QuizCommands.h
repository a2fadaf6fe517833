// The quiz's script commands: the quiz (an interrupt of the adventure that runs the character and
// question-set select and then one quiz, its outcome in "rv": 2 cleared, 1 played, 0 none), the
// quiz result (the result screen of the last run) and the partner select ("rv" = partner + 1).
// No opcode of the adventure's table binds them: tests and the scenario runner bind the handlers
// below to opcodes of their own (BindAdventureOpcode).
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Game/BootInter/BootInter.h"
#include "Game/QuestionSelect/QuestionSelect.h"

namespace AdvPart {
class CTWork_Adventure;
}

class TBoot_CQuiz : public IBootInter {
public:
    HRESULT CreateInterruptTask(CTaskInfo** task) override;

    LONG* variable = nullptr;  // the character number, 1-based, 0 none yet
    DWORD marks = 0;           // bits 0-5: faces 1-6 show their mark
};

class TWork_CQuiz : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CQuiz"; }

    LONG* variable = nullptr;
    DWORD marks = 0;
    CTaskInfo* charaSelect = nullptr;
    CTaskInfo* quizMain = nullptr;
    LONG questionSet = 0;
    LONG character = 0;
    SCharaSelectParam param;
};

class CVeskQuizResultHandler : public IScriptCommandWork {
public:
    ~CVeskQuizResultHandler() override;
    CTaskInfo* task = nullptr;
};

class CVeskAssortSelectHandler : public IScriptCommandWork {
public:
    ~CVeskAssortSelectHandler() override;
    CTaskInfo* task = nullptr;
};

// Argument 0: the variable of the character number; 1-6: the marks of faces 1-6.
HRESULT QuizCommand(CTaskInfo* scenario, CParamCtrl3* args, DWORD word, AdvPart::CTWork_Adventure* adventure);
// Argument 0: the character number.
HRESULT QuizResultCommand(CTaskInfo* scenario, CParamCtrl3* args);
HRESULT AssortSelectCommand(CTaskInfo* scenario);
HRESULT QuizResultWaitStep(CTaskInfo* scenario, CTWork_Scenario* work, bool* again);
HRESULT AssortSelectWaitStep(CTaskInfo* scenario, CTWork_Scenario* work, bool* again);

// The command handlers to bind.
HRESULT APS_Quiz(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_QuizResult(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_AssortSelect(CTaskInfo* task, CTWork_Scenario* work, bool* again);
