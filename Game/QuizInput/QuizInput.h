// Answer mode 5, the spelled answer: for each character of the answer four candidate buttons (the
// right one and three of its kind); a right pick moves into the answer row and the next four
// come, a wrong one ends the question.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Texture.h"
#include "Game/QuizCore/QuizQuestion.h"
#include "Game/morviutility/morviTextRender.h"

#include <span>

class TWork_CQuizInputMain : public TWork_I3DDraw, public TWork_IQuizQuestion {
public:
    const char* GetClassName() const override { return "TWork_CQuizInputMain"; }
    HRESULT DrawInScene(CGraphics*) override;
    LONG Count() const { return static_cast<LONG>(answerLength / 2); }
    static LONG SlotX(LONG n, LONG i) { return (800 - (n * 60 - 8)) / 2 + 60 * i; }

    CTaskInfo* candidates[4] = {};
    CTaskInfo* spelled[12] = {};
    CTaskInfo* answerChars[12] = {};
    LONG serial = 0;
    CTexture* sheet = nullptr;
    DWORD answerLength = 0;
    char rows[12][9] = {};
    LONG gone = 0;
    LONG awaited = 0;
    LONG position = 0;
    LONG rowAlpha = 204;
    CQuizTimeSpan closeTimer;
};

class TWork_CQuizInput : public TWork_I3DDraw2<TWork_CQuizInput> {
public:
    TWork_CQuizInput() { SetDrawFunc(&TWork_CQuizInput::DrawFull); }
    const char* GetClassName() const override { return "TWork_CQuizInput"; }
    HRESULT DrawFull(CGraphics*);
    HRESULT DrawText(CGraphics*);
    void MoveTo(LONG px, LONG py) {
        x = px, y = py;
        text.SetPosition(x + 120, y + 26);
    }

    LONG x = 0, y = 0;
    LONG armed = 0;
    TaskProc keptStep = nullptr, keptNext = nullptr;
    LONG id = 0;
    LONG alpha = 0;
    CTexture* sheet = nullptr;
    DWORD fadeStart = 0, fadeDuration = 0;
    bool fast = false;
    LONG look = 0;
    CMrvTextRender text;
    char character[3] = {};
};

// The class of a character's other candidates (sorted two-byte codes).
std::span<const WORD> QuizCandidateClass(WORD code);
// Row a of the candidates: the character at offset 0, three different ones of its class after it.
void BuildQuizCandidateRow(const char* character, char row[9]);

LONG CreateQuizInputTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, const char* answer, DWORD length);
// The buttons' frozen/fading steps, exposed for the mode.
void QuizInputFreeze(CTaskInfo* button);
void QuizInputFadeOut(CTaskInfo* button, bool fast);
