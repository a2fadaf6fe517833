// The zooming choice button of the true-false and multiple-choice modes: it waits for its delay,
// grows in over 400 ms, shows its look under the pointer, decides on the release of its buttons,
// fades out over 400 ms and counts itself to its mode; frozen it keeps the normal look.
#pragma once

#include <windows.h>

#include "Game/QuizCore/QuizModeSteps.h"
#include "Game/QuizCore/QuizQuestion.h"

// The mode work of the two button modes: its buttons, the decision, the judgement, the time-up
// and takeover paths and the end; a mode adds its build and its correct-answer display.
class CQuizChoiceMode : public ITaskWork, public CQuizModeBase {
public:
    LONG ChosenId() const { return chosen; }
    // The first decision is kept (false for a later one).
    bool Decide(LONG id, CTaskInfo* button);
    void ButtonFaded() { ++faded; }
    // Creates the correct-answer display into answerDisplay (false: not made).
    virtual bool CreateAnswerDisplay(CTaskInfo* task) = 0;
    // The decided button fades (the others faded when they saw the decision), or all.
    void StartFadeOuts(CTaskInfo* task) override;
    bool Faded() const override;

    CTaskInfo* buttons[4] = {};
    CTexture* sheet = nullptr;
    LONG correct = 1;
    LONG chosen = 0;
    CTaskInfo* chosenTask = nullptr;
};

// The mode's steps after its build, and the hook of its two messages.
StepResult ChoiceModeWaitDecision(CTaskInfo* task);
HRESULT ChoiceModeHook(CTaskInfo* task, DWORD code, LPARAM parameter);
// The mode task under the main task: first step passes on, the build runs next frame.
CQuizChoiceMode* CreateChoiceModeTask(CTaskInfo** slot, CTaskInfo* main, const ITaskWorkAlloc& alloc, TaskProc build);

class CQuizChoiceButton {
public:
    virtual ~CQuizChoiceButton() = default;
    // Drawn with the current look at the current scale (unfaded) or at scale 1 with the alpha.
    HRESULT DrawButton(bool faded) const;
    bool Inside(LONG mx, LONG my) const;

    CTaskInfo* mode = nullptr;
    LONG id = 0;
    LONG alpha = 255;
    CTexture* sheet = nullptr;
    LONG x = 0, y = 0;  // centre
    float scale = 0;
    DWORD delay = 0;
    CQuizTimeSpan span;
    SQuizCell cells[3] = {};  // normal, pointer over, pressed
    float pivotX = 0, pivotY = 0;
    LONG boxX = 0, boxY = 0;  // the hit box's offsets from the centre
    DWORD inputMask = 0x1;
    LONG look = 0;
    bool faded = false;
};

CQuizChoiceButton* ChoiceButtonOf(CTaskInfo* task);
// The first step of a button; its task stays hidden until the delay has passed.
StepResult ChoiceButtonWaitStep(CTaskInfo* task);
StepResult ChoiceButtonFrozenStep(CTaskInfo* task);
void ChoiceButtonFreeze(CTaskInfo* task);
void ChoiceButtonStartFadeOut(CTaskInfo* task);
