// The quiz's question window: the window picture (with the caption of the question's source when
// it has one) faded in, and the question text task that reveals the lines in it.
#pragma once

#include <windows.h>

#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/TextControl/QuestionText/QuestionText.h"
#include "Game/QuizCore/QuizQuestion.h"

class TWork_CQuizText : public TWork_IQuizStd2<TWork_CQuizText> {
public:
    TWork_CQuizText() { SetDrawFunc(&TWork_CQuizText::DrawPlain); }
    const char* GetClassName() const override { return "TWork_CQuizText"; }
    HRESULT DrawPlain(CGraphics*);
    HRESULT DrawSource(CGraphics*);

    CTaskInfo* text = nullptr;
    LONG alpha = 0;
    LONG shown = 0;
    CQuizTimeSpan fade;
    LONG source = 0;
    CAdvTextInfoPack pack;
};

HRESULT CreateQuizTextTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, DWORD fadeTime);
void QuizText_SetSource(CTaskInfo* task, LONG n);
HRESULT QuizText_SetLines(CTaskInfo* task, const SQuestionTextLine* lines, DWORD count, LONG n);
bool QuizText_IsShown(CTaskInfo* task);
