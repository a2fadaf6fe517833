// Answer mode 1, true or false: two symbol buttons under the question; the one released on
// decides. On a takeover the correct symbol zooms in turning upright.
#pragma once

#include <windows.h>

#include "Game/QuizCore/QuizChoiceButton.h"

class TWork_CQuizBooleanMain : public CQuizChoiceMode {
public:
    TWork_CQuizBooleanMain() { form = 1; }
    const char* GetClassName() const override { return "TWork_CQuizBooleanMain"; }
    bool CreateAnswerDisplay(CTaskInfo* task) override;
};

class TWork_CQuizBoolean : public TWork_I3DDraw2<TWork_CQuizBoolean>, public CQuizChoiceButton {
public:
    TWork_CQuizBoolean() { SetDrawFunc(&TWork_CQuizBoolean::Draw); }
    const char* GetClassName() const override { return "TWork_CQuizBoolean"; }
    HRESULT Draw(CGraphics*) { return DrawButton(faded); }
};

class TWork_CQuizBooleanAnswer : public TWork_I3DDraw2<TWork_CQuizBooleanAnswer> {
public:
    TWork_CQuizBooleanAnswer() { SetDrawFunc(&TWork_CQuizBooleanAnswer::Draw); }
    const char* GetClassName() const override { return "TWork_CQuizBooleanAnswer"; }
    HRESULT Draw(CGraphics*);

    CTexture* sheet = nullptr;
    LONG x = 400, y = 300;
    float scale = 5.0f;
    float angle = 0;
    CQuizTimeSpan span;
    SQuizCell cell{};
};

// 0, or -1 (logged) when the task or its work cannot be made.
LONG CreateQuizBooleanTask(CTaskInfo** slot, CTaskInfo* main, bool correctIsSecond, CTexture* sheet);
