// The question-set select screen: a picture of the quiz character, five cards that drop in (sets
// 5 to 1 from left to right) and a button under each that opens an explanation window of one or
// two pages. Sets taken with the character are greyed and inert; a card chooses its set, which is
// written into the selection dialogue's parameter block.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/Utilitys/CountDown.h"
#include "Common/Utilitys/Tween.h"
#include "Game/QuizCore/SelectionSound.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"
#include "Game/morviutility/morviTLObject.h"

#include <memory>

struct SQuizCharaRecord;

// The record of the selection dialogue, shared by the control and its two screens.
struct SCharaSelectParam {
    LONG result = 0;  // 1 a character was just chosen, 2 the dialogue is over
    LONG character = 0;  // 1-based, 0 none
    LONG questionSet = 0;  // 1..5, 0 none
    CQarcMulTextureLoader* textureLoader = nullptr;
    DWORD mode = 0;  // 1 choose the character first, 2 the question-set select is to come
    LONG movePriority = 0;
    LONG drawPriority = 0;
    DWORD markMask = 0;  // bit i: face i shows the mark
    SQuizCharaRecord* characterRecord = nullptr;
};

// A tween that runs back and forth, counting the halves it has completed.
class CBackAndForthTween {
public:
    void Start(float seconds, float from, float to, int direction);
    void Step(float seconds);
    float GetValue() const { return tween_.GetValue(); }
    int Halves() const { return halves_; }

private:
    CTween tween_;
    float seconds_ = 0, from_ = 0, to_ = 0;
    int direction_ = 0;
    int halves_ = 0;
};

struct SQuestionSetCard {
    SMrvDrawParam block;  // angle in degrees
    CMrvTLSquareRender body;
    CMrvTLSquareRender title;
    LONG state = 1;  // 0 taken, 1 normal, 2 hover, 3 chosen
};

class CQuizSelectQuestionExButton : public CMrvTLSquareRender {
public:
    void SetState(LONG state);
    LONG state = 1;  // 0 greyed, 1 normal, 2 hover, 3 pressed
};

class CQuizExMainWindow {
public:
    virtual ~CQuizExMainWindow() { loader.Clear(); }
    void Setup(CTexture* parts, LONG setIndex);
    bool Loaded();
    void ShowPages();
    void NextPage();
    bool TurnPage(LONG ms);
    void Draw();

    SMrvDrawParam block;  // angle in degrees
    CMrvTLSquareRender frame, thumbnail, title;
    CMrvTLSquareRender pages[2];  // the current page, the previous one
    CCountDown wipe[2];
    CQarcMulTextureLoader loader;
    LONG setIndex = 0;
    LONG pageCount = 1;
    LONG currentPage = 1;
    CLoadRequest* pageText[2] = {};  // current, previous
};

class CQuestionSelectWork : public ITaskWork {
public:
    const char* GetClassName() const override { return "CQuestionSelectWork"; }

    void SetUp();
    bool Intro(LONG ms);
    void Input();
    void ChosenStart();
    bool ChosenRun(LONG ms);
    void Leave();
    void OpenWindow();
    void Draw();
    LONG SetNumber(LONG index) const { return 5 - index; }
    bool IsTaken(LONG set) const;

    CQarcMulTextureLoader loader;
    SCharaSelectParam* param = nullptr;
    SQuestionSetCard cards[5];
    CTween drops[5];
    LONG selected = -1;
    LONG state = 0;  // 0 input, 1 chosen, 2 finished, 3 waiting, 4 open window, 5 turn page, 6 close, 7 leave
    CMrvTLSquareRender picture;
    CCountDown pictureReveal, pictureAlpha, buttonsAlpha;
    CQuizSelectQuestionExButton buttons[5];
    std::unique_ptr<CQuizExMainWindow> window;
    LONG windowOpen = 0;
    CTween windowFade;
    CTween othersFade, chosenScale, chosenX, chosenY, chosenShrink;
    CBackAndForthTween highlight;
    LONG blink = 0;
    LONG noCancel = 0;
    CSelectionSound sound;
    SIZE pictureSize{};
    bool missingLogged = false;
};

HRESULT CreateQuestionSelect(CTaskInfo** slot, CTaskInfo* parent, SCharaSelectParam* param, LONG waiting,
                             LONG noCancel);
HRESULT ActivateQuestionSelect(CTaskInfo* task, LONG waiting);
