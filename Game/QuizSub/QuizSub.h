// Answer mode 3, sub-choice: the answer's characters as a shuffled row of tiles that the player
// puts in order by swapping pairs (the first dips, the second rises), then presses OK.
#pragma once

#include <windows.h>

#include "Common/DirectGraphics/Texture.h"
#include "Game/QuizCore/QuizModeSteps.h"
#include "Game/morviutility/morviTextRender.h"

inline constexpr DWORD kQuizSubPackBytes = 29;

class TWork_CQuizSubMain : public ITaskWork, public CQuizModeBase {
public:
    TWork_CQuizSubMain() { form = 3; }
    const char* GetClassName() const override { return "TWork_CQuizSubMain"; }
    // Every tile and the OK fade out; the tiles are counted.
    void StartFadeOuts(CTaskInfo* task) override;
    bool Faded() const override;

    CTaskInfo* ok = nullptr;
    CTaskInfo* tiles[12] = {};
    CTaskInfo* answerChars[12] = {};
    CTexture* sheet = nullptr;
    BYTE answer[kQuizSubPackBytes] = {};
    LONG firstIndex = 0, secondIndex = 0;  // slot + 1 of the selected tiles; cleared when a swap ends
    CTaskInfo* firstTile = nullptr;
    CTaskInfo* secondTile = nullptr;
};

class TWork_CQuizSub : public TWork_I3DDraw {
public:
    const char* GetClassName() const override { return "TWork_CQuizSub"; }
    HRESULT DrawInScene(CGraphics*) override;
    void PlaceText();
    bool InHome(LONG mx, LONG my) const { return mx >= x && mx < x + 59 && my >= y && my < y + 74; }

    LONG x = 0, y = 0;
    LONG xOffset = 0, yOffset = 0;
    LONG distance = 0, hop = 0;
    CTaskInfo* mode = nullptr;
    LONG id = 0;
    LONG alpha = 255;
    CTexture* sheet = nullptr;
    CQuizTimeSpan horizontal, vertical;
    LONG look = 0;
    LONG* busy = nullptr;  // the mode's index this tile clears when its swap ends
    CMrvTextRender text;
    char character[3] = {};
};

class TWork_CQuizSubOK : public TWork_I3DDraw {
public:
    const char* GetClassName() const override { return "TWork_CQuizSubOK"; }
    HRESULT DrawInScene(CGraphics*) override;

    CTexture* sheet = nullptr;
    LONG look = 0;
    LONG alpha = 255;
    CQuizTimeSpan fade;
};

// The caller writes one packed string (the answer) into the pack.
LONG CreateQuizSubTask(CTaskInfo** slot, CTaskInfo* main, CTexture* sheet, BYTE** pack, DWORD* size);
