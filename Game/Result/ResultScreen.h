// The quiz result screen: one board with the character's clears, failures and clear rate and the
// run's questions, correct answers, accuracy, total and fastest answer time. The parts fade and
// wipe in, the ten numbers count up one after another with a tick, a pass or fail stamp slams
// down with a sound and a ring; after a pause the stamp fades, a click fades the board out and
// the task ends itself.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskWork.h"
#include "Common/TaskSystem/TaskTypes.h"
#include "Common/Utilitys/CountDown.h"
#include "Common/Utilitys/Tween.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Common/DirectGraphics/Texture.h"
#include "Game/morviutility/TextureLoader.h"
#include "Game/morviutility/morviTLObject.h"
#include "Game/morviutility/morviTextRender.h"

struct SQuizCharaRecord;
class CVTexture;

// A linear count over the frame's milliseconds in 32 bits (the result's values pass 32767),
// jumping to its end on fast-forward like the count-downs.
class CResultCountUp {
public:
    void Start(LONG ms, LONG from, LONG to);
    bool Update(LONG ms);
    LONG GetValue() const { return value_; }
    bool IsRunning() const { return elapsed_ < duration_; }

private:
    LONG duration_ = 0, elapsed_ = 0;
    LONG from_ = 0, to_ = 0, value_ = 0;
};

// The ten values the board shows, from one record.
void ResultValues(const CQuizResultParam& record, LONG out[10]);

class CResultWork : public ITaskWork {
public:
    ~CResultWork() override;
    const char* GetClassName() const override { return "CResultWork"; }

    bool OwnPictures() const { return !supplied[0] && !supplied[1]; }
    const char* StampName() const { return final.cleared ? "QuizStamp.png" : "QuizStamp2.png"; }
    void SetUp();
    void StartIntro();
    bool Intro(LONG ms);
    bool CountUps(LONG ms);
    bool Stamp(float seconds);
    void StartOutro();
    bool Outro(LONG ms, float seconds);
    void Draw();

    CMrvNumTexResouce glyphs;
    CQarcMulTextureLoader loader;
    CMrvTLSquareRender parts[10];
    CMrvNumberRender numbers[10];
    CCountDown partFades[10];
    SMrvDrawParam board;  // angle in degrees
    CQuizResultParam start, final;
    CResultCountUp countUps[10];
    CMrvTLSquareRender stamps[2];
    CTween stampTweens[2];
    CTween pause, boardFade, stampFade;
    CVTexture* supplied[2] = {};  // parts picture, stamp picture
    SQuizCharaRecord* characterRecord = nullptr;
    LONG value = 0;
    bool stampSound = false;
    bool missingLogged = false;
};

// textures: the parts and stamp pictures, or null for the screen's own.
HRESULT CreateResultScreen(CTaskInfo** slot, CTaskInfo* parent, LONG movePriority, LONG drawPriority,
                           const CQuizResultParam* start, const CQuizResultParam* final, CVTexture* const* textures,
                           SQuizCharaRecord* characterRecord, LONG value);
