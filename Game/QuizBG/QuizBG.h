// The quiz's background: one picture of a background file, faded in under everything else.
#pragma once

#include <windows.h>

#include "Game/QuizCore/QuizQuestion.h"
#include "Game/morviutility/TextureLoader.h"

class TWork_CQuizBG : public TWork_IQuizStd {
public:
    const char* GetClassName() const override { return "TWork_CQuizBG"; }
    HRESULT DrawInScene(CGraphics* graphics) override;

    CQuizTimeSpan span;
    CMrv4agMTTextureLoader loader;
    SIZE size{};
    LONG alpha = 0;
    LONG ready = 0;
    DWORD pictureId = 0;  // packed: file << 9 | index
    DWORD fadeTime = 0;
    char fileName[MAX_PATH] = {};
};

// field: the record's packed picture id + 1; 0 makes no background (S_OK, no task).
HRESULT CreateQuizBGTask(CTaskInfo** slot, CTaskInfo* parent, DWORD field, DWORD fadeTime);
