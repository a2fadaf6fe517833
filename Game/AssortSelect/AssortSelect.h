// The partner select screen: three wide partner pictures slide in over a background; clicking one
// cross-fades to that partner's large picture, which the player confirms (fade to black, the
// choice reported once by `GetAssortSelectResult`) or cancels (back to the three pictures).
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/Utilitys/Tween.h"
#include "Game/QuizCore/SelectionSound.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"
#include "Game/morviutility/morviTLObject.h"

class CVTexture;

class CAssortWindow : public CMrvTLSquareRender {
public:
    const RECT* rects = nullptr;  // normal, hover, decided
    LONG look = 0;
};
void SelectQuadRect(CAssortWindow* window, LONG look);

class CTWork_AssortSelect : public ITaskWork {
public:
    ~CTWork_AssortSelect() override;
    const char* GetClassName() const override { return "CTWork_AssortSelect"; }

    bool OwnPictures() const;
    void SetUp();
    bool SlideIn(LONG ms);
    void Choose();
    void SetUpLarge();
    bool CrossFade(LONG ms);
    void RestoreFifth();
    void Draw(bool large);

    CMrvTLSquareRender background, large;
    CAssortWindow windows[3];
    CQarcMulTextureLoader loaderA, loaderB;
    CTween slides[3];
    CTween backgroundTween;
    LONG chosen = -1;
    LONG result = -1;
    CTween largeTween;
    CTaskInfo* fadeTask = nullptr;
    CSelectionSound sound;
    CVTexture* supplied[5] = {};  // background, partners 0-2, the large picture's texture
    CSTexture* formerSurface = nullptr;
    LONG drawPriority = 0, movePriority = 0;
    bool chooseStarted = false;
};

// E_FAIL when the task or work cannot be made. textures: five or null (own pictures).
HRESULT CreateAssortSelect(CTaskInfo** slot, CTaskInfo* parent, LONG movePriority, LONG drawPriority,
                           CVTexture* const* textures);
// The partner 0..2 once finished (the task is killed), -1 while undecided, -2 without a work.
LONG GetAssortSelectResult(CTaskInfo* task);
