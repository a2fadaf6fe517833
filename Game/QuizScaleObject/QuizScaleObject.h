// The scaling sprite object: a task that shows one picture of an archive in a fixed rectangle,
// fades it in, moves the part of the picture it shows from a start to an end rectangle (a zoom or
// a pan) and, on request, fades it out and reports that it has finished.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/Utilitys/CountDown.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"

struct SQuizScaleObjectParam {
    LONG drawPriority = 0;
    LONG movePriority = 0;
    char archive[260] = {};
    char picture[260] = {};
    LONG scaleTime = 0;  // ms
    LONG fadeTime = 0;   // ms
    LONG startRect[4] = {};  // left, top, right, bottom (low 16 bits, signed)
    LONG endRect[4] = {};
    LONG destination[4] = {};  // x, y, width, height
};

class CQuizScaleObjectWork : public ITaskWork {
public:
    const char* GetClassName() const override { return "CQuizScaleObjectWork"; }

    void StartHandler();
    void ScaleHandler();
    void RunHandler();
    void Draw();

    CCountDown fade;
    LONG autoStart = 1;
    enum Handler { kNone, kStart, kScale };
    Handler handler = kStart;  // the current state handler
    LONG finished = 0;
    D3DCOLOR color = 0x00FFFFFFu;
    float pivot[2] = {0, 0};
    CQarcMulTextureLoader loader;
    SQuizScaleObjectParam param;
    CCountDown edges[4];  // left, top, right, bottom
    RECT source{};
};

// E_FAIL when the task or its work could not be made (logged).
HRESULT CreateQuizScaleObject(CTaskInfo** slot, CTaskInfo* parent, const SQuizScaleObjectParam* param);
HRESULT QuizScaleObject_FadeOut(CTaskInfo* task);
bool QuizScaleObject_IsFinished(CTaskInfo* task);
