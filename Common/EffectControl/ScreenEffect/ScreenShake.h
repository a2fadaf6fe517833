// The two trembling screen effects: the vibration (a seven-point path with scale pulse and tilt,
// holding its ranges for a time and a number of swings, then dying away) and the shake (a
// triangle or sine swing along a line, for a number of half swings or endlessly). Each frame they
// copy the screen as drawn so far and draw it back displaced over itself.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"

class CTexture;
class IRWFile;

// Lengths 16.16 pixels, scales 16.16 fractions, angles 16.16 radians, rates per second.
struct SVibrateParam {
    DWORD xRange, yDecay, yRange, xDecay;
    DWORD xScaleRange, xScaleDecay, yScaleRange, yScaleDecay;
    DWORD angleRange, angleDecay;
    DWORD speed;       // swings per second, 16.16
    DWORD holdTime;    // ms, at most 0xFFFFF; 0 endless
    DWORD swingCount;  // 0xFFFFFFFF endless
};
static_assert(sizeof(SVibrateParam) == 52);

inline constexpr DWORD kEndlessSwings = 0xFFFFFFFFu;

class CTaskWork_VibrateB : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTaskWork_VibrateB"; }
    void Advance(DWORD dt);

    CTexture* texture = nullptr;
    SVibrateParam param{};
    INT offsetX = 0, offsetY = 0;
    DWORD phase = 0;
    DWORD elapsed = 0;
    INT swing = 0;
    INT xFrom = 0, xTo = 0, yFrom = 0, yTo = 0;
    INT xScale = 0x10000, yScale = 0x10000;
    INT angle = 0;
    BYTE obeySetting = 0;
};

// The block of the script vibrate command: ranges in pixels, scale ranges in percent, the tilt in
// tenths of a degree, the rate (swings per second; every decay rate is a quarter of it, 50 below 200)
// and the hold time in ms; four swings.
SVibrateParam MakeScriptVibrateParam(DWORD xPixels, DWORD yPixels, DWORD xScalePercent, DWORD yScalePercent,
                                     DWORD angleTenths, DWORD rate, DWORD holdMs);

HRESULT StartVibrate(CTaskInfo** handle, CTaskInfo* parent, const SVibrateParam* param, DWORD movePriority,
                     DWORD drawPriority, BYTE obeySetting);
HRESULT StopVibrate(CTaskInfo* task);
HRESULT LoadVibrateParams(IRWFile* file, SVibrateParam* out);
HRESULT SaveVibrateParams(IRWFile* file, const SVibrateParam* param);
StepResult VibrateHoldStep(CTaskInfo* task);
StepResult VibrateDecayStep(CTaskInfo* task);
StepResult VibrateDrawStep(CTaskInfo* task);
// The frame's time in 16.16 seconds.
inline DWORD VibrateFrameTime(DWORD ms) { return static_cast<DWORD>(static_cast<ULONGLONG>(ms) * 65536 / 1000); }

struct SShakeParam {
    INT xRange = 0, yRange = 0;
    DWORD period = 0;      // ms of a whole swing
    DWORD halfSwings = 0;  // 0 endless
    DWORD mode = 0;        // 0 triangle, 1 sine
    BYTE decay = 0;
};

class CTaskWork_Shake : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTaskWork_Shake"; }
    // Periods below 2 ms are raised to 2 (a half period of 0 would divide every advance by 0).
    HRESULT Setup(CTaskInfo* task, CTexture* texture, INT xRange, INT yRange, DWORD period, DWORD halfSwings,
                  DWORD mode, bool decay, BYTE obeySetting);
    void Advance(DWORD ms);

    INT offsetX = 0, offsetY = 0;
    DWORD counter = 0;
    DWORD time = 0;
    DWORD mode = 0;
    DWORD halfSwings = 0;
    DWORD halfPeriod = 0;
    INT xRange = 0, yRange = 0;
    BYTE decay = 0;
    BYTE obeySetting = 0;
    DWORD quarter = 0;
    CTaskInfo* task = nullptr;
    CTexture* texture = nullptr;
};

// The block of the script shake command: a sine wave of 2 x swings half swings, one more with the
// extra half swing.
SShakeParam MakeScriptShakeParam(INT xRange, INT yRange, DWORD period, DWORD swings, bool extraHalf, bool decay);

HRESULT StartShake(CTaskInfo** handle, CTaskInfo* parent, const SShakeParam* param, DWORD movePriority,
                   DWORD drawPriority, BYTE obeySetting);
HRESULT SetShakeParam(CTaskInfo* task, DWORD halfSwings);
HRESULT LoadShakeParams(IRWFile* file, SShakeParam* out);
HRESULT SaveShakeParams(IRWFile* file, const SShakeParam* param);
StepResult ShakeMoveStep(CTaskInfo* task);
StepResult ShakeDrawStep(CTaskInfo* task);
