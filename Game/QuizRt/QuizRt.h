// The quiz's caption: the judgement (wrong, correct, time up), the end of the quiz, or the title
// of a question set, cut from "qDataStr.png"; it tells the main task when it is done.
#pragma once

#include <windows.h>

#include "Game/QuizCore/QuizQuestion.h"

class TWork_CQuizRt : public TWork_IQuizStd2<TWork_CQuizRt> {
public:
    TWork_CQuizRt() { SetDrawFunc(&TWork_CQuizRt::DrawSingle); }
    const char* GetClassName() const override { return "TWork_CQuizRt"; }
    HRESULT DrawSingle(CGraphics*);
    HRESULT DrawCross(CGraphics*);

    CQuizTimeSpan span;
    POINT place{}, place2{};
    SQuizCell cell{}, cell2{};
    LONG alpha = 255;
    LONG mode = 0;
    LONG index = 0;
};

// mode 0 wrong, 1 correct, 2 time up, 3 end, 4 title of set index (0-5).
HRESULT CreateQuizCaptionTask(CTaskInfo* parent, CTexture* sheet, LONG mode, LONG index);
