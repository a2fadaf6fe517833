// Answer mode 2, multiple choice: four text buttons in two rows, shuffled on every question; the
// one released on (left button or the confirm key) decides. On a takeover the correct text swells.
#pragma once

#include <windows.h>

#include "Game/QuizCore/QuizChoiceButton.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/morviTextRender.h"

inline constexpr DWORD kQuizSelPackBytes = 116;

class TWork_CQuizSelMain : public CQuizChoiceMode {
public:
    TWork_CQuizSelMain() { form = 2; }
    const char* GetClassName() const override { return "TWork_CQuizSelMain"; }
    bool CreateAnswerDisplay(CTaskInfo* task) override;

    BYTE pack[kQuizSelPackBytes] = {};
    const char* records[4] = {};  // packed strings in display order
    LONG count = 4;
};

class TWork_CQuizSel : public TWork_I3DDraw2<TWork_CQuizSel>, public CQuizChoiceButton {
public:
    TWork_CQuizSel() { SetDrawFunc(&TWork_CQuizSel::Draw); }
    const char* GetClassName() const override { return "TWork_CQuizSel"; }
    HRESULT Draw(CGraphics*);

    CMrvTextRender text;
};

class TWork_CQuizSelAnswer : public TWork_I3DDraw2<TWork_CQuizSelAnswer> {
public:
    TWork_CQuizSelAnswer() { SetDrawFunc(&TWork_CQuizSelAnswer::Draw); }
    const char* GetClassName() const override { return "TWork_CQuizSelAnswer"; }
    HRESULT Draw(CGraphics*);

    CTexture* sheet = nullptr;
    LONG x = 400, y = 300;
    float scale = 0;
    float angle = 0;
    CQuizTimeSpan span;
    SQuizCell cell{};
    CMrvTextRender text;
};

// The pack the caller fills with count packed strings, the correct one at correctIndex (1-based).
LONG CreateQuizSelTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, LONG correctIndex, LONG count,
                       BYTE** pack, DWORD* size);
