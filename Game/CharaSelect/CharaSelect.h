// The character select screen of the quiz's selection dialogue: six faces in two rows that fade
// in; hovering one lights it, clicking it moves every face to the centre, plays the character's
// voice and fades the others out. A cancel ends the dialogue with no character.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/Utilitys/CountDown.h"
#include "Common/Utilitys/Tween.h"
#include "Game/QuestionSelect/QuestionSelect.h"
#include "Game/QuizCore/SelectionSound.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"
#include "Game/morviutility/morviTLObject.h"

struct SCharaFaceItem {
    SMrvDrawParam block;  // angle in degrees
    CMrvTLSquareRender plate, frame, face, mark, name;
    LONG look = 1;  // 1 normal, 2 hover, 3 decided
    LONG character = 1;

    void SetLook(LONG look);
    void Draw();
};

class CCharaSelectWork : public ITaskWork {
public:
    const char* GetClassName() const override { return "CCharaSelectWork"; }

    void SetUp();
    void Place(int i, LONG dy);
    bool FadeIn(LONG ms);
    // 0 go on, 1 decided, -1 cancelled
    int Choose();
    void StartCentre();
    bool Centre(LONG ms);
    bool Finish(LONG ms);
    void WriteResult();
    void Draw();

    CQarcMulTextureLoader loader;
    SCharaSelectParam* param = nullptr;
    SCharaFaceItem faces[6];
    CTween fadeIns[6];
    LONG chosen = -1;
    CTween moveX[6], moveY[6];
    CCountDown fadeOut;
    LONG decided = 0;
    CSelectionSound sound;
};

HRESULT CreateCharaSelect(CTaskInfo** slot, CTaskInfo* parent, SCharaSelectParam* param);
// Stops every music channel.
void Make01SoundCall_C();
