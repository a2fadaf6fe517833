// The quiz host: a bust-up picture per expression (1 to 4) that speaks its reactions, and the six
// takeover signs that warn that the host is about to answer.
#pragma once

#include <windows.h>

#include "Game/QuizCore/QuizQuestion.h"
#include "Game/morviutility/TextureLoader.h"

struct SQuizVoiceList {
    DWORD count = 0;
    const DWORD* voices = nullptr;
};

class TWork_CQuizChar : public TWork_IQuizStd {
public:
    const char* GetClassName() const override { return "TWork_CQuizChar"; }
    HRESULT DrawInScene(CGraphics* graphics) override;
    // Expression 1..4 becomes the picture; 0x80070490 (and the missing-file box) without it.
    HRESULT ShowExpression(LONG n);
    // The expression's voice (the normal lists unless voiceChoice is 0), then its picture.
    HRESULT React(LONG n, LONG voiceChoice);

    CQuizTimeSpan span;
    CMrv4agMTTextureLoader loader;
    const DWORD* pictures = nullptr;  // four ids
    const DWORD* reactions = nullptr;  // four voices
    SQuizVoiceList lists[4];  // expression 2, 3 normal; 2, 3 alternative
    POINT origin{};
    LONG yPlace = 600;
    SIZE size{};
    LONG alpha = 0;
    LONG ready = 0;
    DWORD fadeTime = 0;
    LONG lastVoice = 0;  // the voice of the last reaction (0 none)
};

HRESULT CreateQuizCharTask(CTaskInfo** slot, CTaskInfo* parent, const DWORD pictures[4], const DWORD reactions[4],
                           const SQuizVoiceList lists[4], LONG hostOffset, DWORD fadeTime);
bool QuizChar_IsReady(CTaskInfo* task);
HRESULT QuizChar_React(CTaskInfo* task, LONG expression, LONG voiceChoice);

class TWork_CQuizCharFeeling : public TWork_I3DDraw2<TWork_CQuizCharFeeling> {
public:
    TWork_CQuizCharFeeling() { SetDrawFunc(&TWork_CQuizCharFeeling::DrawPlain); }
    const char* GetClassName() const override { return "TWork_CQuizCharFeeling"; }
    HRESULT DrawPlain(CGraphics*);
    HRESULT DrawDouble(CGraphics*);
    // Scale and alpha from their start to their target over the span.
    bool Animate();
    void StartAnimation(float fromScale, float toScale, BYTE fromAlpha, BYTE toAlpha, DWORD ms);

    CTexture* sheet = nullptr;
    LONG alpha = 255;
    LONG x = 0, y = 0;
    float scale = 1.0f;
    float angle = 0;
    CQuizTimeSpan span;
    LONG index = 0;
    SQuizCell cell{};
    float targetScale = 1, startScale = 1;
    BYTE targetAlpha = 255, startAlpha = 255;
    DWORD delay = 0, duration = 0;
    SHORT markBase[2] = {}, markBase2[2] = {};
};

HRESULT CreateQuizFeelingTask(CTaskInfo** slot, CTaskInfo* parent, CTexture* sheet, LONG index, DWORD delay,
                              DWORD duration, const WORD markBase[2], const WORD markBase2[2]);
void QuizFeeling_Appear(CTaskInfo* task, DWORD delay, DWORD duration);
void QuizFeeling_Change(CTaskInfo* task);
void QuizFeeling_Hide(CTaskInfo* task);
