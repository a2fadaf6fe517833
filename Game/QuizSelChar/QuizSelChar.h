// Answer mode 4, character pick: the answer's characters mixed with decoys as shuffled tiles; a
// click sends a tile into the next answer slot, the right button takes the last one back, OK
// judges once every slot is filled.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Texture.h"
#include "Game/QuizCore/QuizModeSteps.h"
#include "Game/morviutility/morviTextRender.h"

inline constexpr DWORD kQuizSelCharPackBytes = 53;

class TWork_CQuizSelCharMain : public TWork_I3DDraw, public CQuizModeBase {
public:
    TWork_CQuizSelCharMain() { form = 4; }
    const char* GetClassName() const override { return "TWork_CQuizSelCharMain"; }
    // The tiles fade (counted), the OK darkens, the slot frames fade.
    void StartFadeOuts(CTaskInfo* task) override;
    bool Faded() const override;
    void WhileEnding() override { slotAlpha = timer.Lerp(204, 0); }
    HRESULT DrawInScene(CGraphics*) override;
    LONG Filled() const { return moving + placed; }
    LONG Slots() const { return static_cast<LONG>(answerBytes / 2); }
    static LONG SlotX(LONG m, LONG i) { return (8 - 60 * m + 800) / 2 + 60 * i; }

    CTaskInfo* ok = nullptr;
    CTaskInfo* tiles[24] = {};
    CTaskInfo* slots[24] = {};
    CTaskInfo* answerChars[12] = {};
    CTexture* sheet = nullptr;
    DWORD answerBytes = 0;
    BYTE pack[kQuizSelCharPackBytes] = {};
    LONG moving = 0;
    LONG placed = 0;
    LONG lastKey = 0, lastKind = -1;
    LONG slotAlpha = 204;
    CQuizTimeSpan timer;
};

class TWork_CQuizSelChar : public TWork_I3DDraw2<TWork_CQuizSelChar> {
public:
    TWork_CQuizSelChar() { SetDrawFunc(&TWork_CQuizSelChar::DrawFull); }
    const char* GetClassName() const override { return "TWork_CQuizSelChar"; }
    HRESULT DrawFull(CGraphics*);
    HRESULT DrawText(CGraphics*);
    void PlaceText() { text.SetPosition(x + xOffset + 17, y + yOffset + 24); }
    void GoHome();

    LONG x = 0, y = 0;
    LONG xOffset = 0, yOffset = 0;
    LONG travelX = 0, travelY = 0;
    CTaskInfo* mode = nullptr;
    LONG id = 0;
    LONG tileAlpha = 255, textAlpha = 255;
    CTexture* sheet = nullptr;
    CQuizTimeSpan horizontal, vertical;
    LONG hover = 0;
    LONG placement = 0;  // 0 home, 1 moving, 2 in a slot
    CMrvTextRender text;
    char character[3] = {};
};

class TWork_CQuizSelCharOK : public TWork_I3DDraw {
public:
    const char* GetClassName() const override { return "TWork_CQuizSelCharOK"; }
    HRESULT DrawInScene(CGraphics*) override;

    CTaskInfo* mode = nullptr;
    CTexture* sheet = nullptr;
    LONG look = 0;
    LONG x = 650;
    LONG shade = 170;
    CQuizTimeSpan fade;
};

// The caller writes one record {answer + decoy bytes, answer, decoys} into the pack.
LONG CreateQuizSelCharTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, BYTE** pack, DWORD* size,
                           DWORD answerBytes);
