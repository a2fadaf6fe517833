// One character of a correct answer shown after a takeover: a pink frame with the character that
// flies from its start place into a centred row across the middle of the screen, then rests.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Texture.h"
#include "Game/QuizCore/QuizQuestion.h"
#include "Game/morviutility/morviTextRender.h"

class TWork_CQuizAnswerChar : public TWork_I3DDraw2<TWork_CQuizAnswerChar> {
public:
    TWork_CQuizAnswerChar() { SetDrawFunc(&TWork_CQuizAnswerChar::Draw); }
    const char* GetClassName() const override { return "TWork_CQuizAnswerChar"; }
    HRESULT Draw(CGraphics*);
    void Place(LONG x, LONG y, float scale);

    CTexture* sheet = nullptr;
    LONG x = 0, y = 0;
    float scale = 1.0f;
    float angle = 0;
    CQuizTimeSpan span;
    SQuizCell cell{737, 305, 52, 52};
    LONG index = 0;
    LONG startX = 0, startY = 0;
    float startScale = 1.0f;
    LONG targetX = 0, targetY = 0;
    float endScale = 1.2f;
    DWORD delay = 0, duration = 0;
    CMrvTextRender text;
    char character[3] = {};
};

// The centre of item i of a row of n items of width w with gaps g, centred on the screen.
LONG QuizRowCentre(LONG n, LONG i, LONG w, LONG g);
// style: 0 slides in from the right edge, 1 spreads from a compact row above, 2 grows in place.
HRESULT CreateQuizAnswerCharTask(CTaskInfo** slot, CTaskInfo* parent, CTexture* sheet, LONG n, LONG i,
                                 const char* character, DWORD delay, DWORD duration, LONG style);
// The n characters of text (two bytes each) as answer characters in slots, one after the other
// ((400 / n) x i ms apart, 400 ms each); the last becomes *last. A character that cannot be made
// shows the error box naming the mode (who) and fails.
HRESULT CreateQuizAnswerRow(CTaskInfo** slots, CTaskInfo* parent, CTexture* sheet, const char* text, LONG n,
                            LONG style, const char* who, CTaskInfo** last);
