// The quiz's selection dialogue (`CreateCharaSelectCtrl`): the selection background and a prompt
// plate, the character select when no character is fixed, then the question-set select; both
// choices are collected in the control's `SCharaSelectParam`. At the end the screen fades to
// black, both screens go and the music stops; the caller polls `IsCharaSelectCtrlAlive` and reads
// `GetCharaSelectResult`.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/Utilitys/CountDown.h"
#include "Game/QuestionSelect/QuestionSelect.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"
#include "Game/morviutility/morviTLObject.h"
#include "Game/morviutility/morviTextRender.h"

struct SCharaSelectPrompt {
    SMrvDrawParam block;  // angle in degrees
    CMrvTLSquareRender plate;
    CMrvTextRender text;
    CCountDown textAlpha;
};

class CCharaSelectCtrlWork : public ITaskWork {
public:
    ~CCharaSelectCtrlWork() override { ReleaseMembers(); }
    const char* GetClassName() const override { return "CCharaSelectCtrlWork"; }

    void SetUp();
    void SetPrompt(const char* text);
    bool FadeIn(LONG ms);
    void CreateScreens(LONG waiting, LONG noCancel);
    void WaitForChoice(LONG ms);
    void SwapPrompt(LONG ms);
    void ShowPrompt(LONG ms);
    void WaitForFade(LONG ms);
    void Draw();
    void ReleaseMembers();

    CQarcMulTextureLoader loader;
    CMrvTLSquareRender background;
    CCountDown backgroundFade;
    SCharaSelectParam param;
    CTaskInfo* charaTask = nullptr;
    CTaskInfo* questionTask = nullptr;
    CTaskInfo* self = nullptr;
    CTaskInfo* fadeTask = nullptr;
    LONG state = 0;  // 0..3 running, -1 finished, -1000 released
    SCharaSelectPrompt prompt;
    CCountDown promptSlide;
};

HRESULT CreateCharaSelectCtrl(CTaskInfo** slot, CTaskInfo* parent, const SCharaSelectParam* param);
bool IsCharaSelectCtrlAlive(CTaskInfo* task);
HRESULT GetCharaSelectResult(CTaskInfo* task, LONG* character, LONG* questionSet);
