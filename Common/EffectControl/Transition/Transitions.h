// The eight transition kinds (zoom, wipe, roll-flip, slide out and in, scroll, mosaic, dissolve,
// cross-fade): their works, start functions and steps, and the script's effect table 0..38.
// Every start: E_INVALIDARG for a null handle, 0x80040200 while the handle's transition still runs.
#pragma once

#include <windows.h>

#include "Common/EffectControl/Transition/TransitionBase.h"

class CTWork_Trans_Zoom : public CTWork_TransitionBase {
public:
    DWORD duration = 0, elapsed = 0;
    float factor = 0;
    float scale = 0;
    INT alpha = 0;
    float secondScale = 0;
    DWORD easing = 0;
};

class CTWork_Trans_Wipe : public CTWork_TransitionBase {
public:
    float progress = 0;
    float angle = 0;
    float startX = 0, startY = 0;
    float dirX = 0, dirY = 0;
    float sideX = 0, sideY = 0;
    float travel = 0;
    float bandLength = 0;
    float edgeWidth = 0;
    DWORD duration = 0, elapsed = 0;
};

class CTWork_Trans_RollFlip : public CTWork_TransitionBase {
public:
    DWORD duration = 0, elapsed = 0;
    BYTE verticalAxis = 0;
    BYTE rollIn = 0;
    float angle = 0;
};

class CTWork_Trans_Slide : public CTWork_TransitionBase {
public:
    DWORD duration = 0, elapsed = 0;
    INT targetX = 0, targetY = 0;
    INT offsetX = 0, offsetY = 0;
};

class CTWork_Trans_Scroll : public CTWork_TransitionBase {
public:
    DWORD direction = 0;
    DWORD distance = 0;
    DWORD duration = 0, elapsed = 0;
};

class CTWork_Trans_Mosaic : public CTWork_TransitionBase {
public:
    DWORD duration = 0, elapsed = 0;
    INT half = 0;
    INT largestBlock = 100;
    INT block = 1;
};

class CTWork_Trans_Dissolve : public CTWork_TransitionBase {
public:
    DWORD duration = 0, elapsed = 0;
    INT level = 0;
    DWORD half = 0;
    BYTE firstHalf = 1;
};

class CTWork_Trans_CrossFade : public CTWork_TransitionBase {
public:
    INT level = 0;
    DWORD duration = 0, elapsed = 0;
};

HRESULT StartTransZoom(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD modeWord, float factor,
                       DWORD drawPriority);
HRESULT StartTransWipe(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, float angleRadians, DWORD edgeWidth,
                       DWORD drawPriority);
HRESULT StartTransRollFlip(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD mode, DWORD drawPriority);
HRESULT StartTransSlideOut(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD direction,
                           DWORD drawPriority);
HRESULT StartTransSlideIn(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD direction,
                          DWORD drawPriority);
HRESULT StartTransScroll(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD direction, DWORD distance,
                         DWORD drawPriority);
HRESULT StartTransMosaic(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD drawPriority);
HRESULT StartTransDissolve(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD drawPriority);
HRESULT StartTransCrossFade(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD drawPriority);

// The script transition command's effect numbers 0..38 (duration capped at 30000 ms; edgeWidth is
// the command's fourth argument, used by the wipes). E_INVALIDARG for another number.
inline constexpr DWORD kScriptTransitionCount = 39;
HRESULT StartScriptTransition(CTaskInfo** handle, CTaskInfo* parent, DWORD effect, DWORD durationMs, DWORD edgeWidth,
                              DWORD drawPriority);

// The steps after the capture, and the updates they run (exposed for their tests).
void UpdateTransZoom(CTaskInfo* task, CTWork_Trans_Zoom& work, DWORD ms, bool reverse, bool withSecond);
void UpdateTransZoomOutIn(CTaskInfo* task, CTWork_Trans_Zoom& work, DWORD ms);
// The source rectangle of a zoom by scale s (scales below 1/1024 count as 1/1024).
RECT ZoomSourceRect(float scale);
void SetupTransWipe(CTWork_Trans_Wipe& work, float angle, float edgeWidth);
void UpdateTransRollFlip(CTaskInfo* task, CTWork_Trans_RollFlip& work, DWORD ms);
void UpdateTransSlide(CTaskInfo* task, CTWork_Trans_Slide& work, DWORD ms);
void UpdateTransMosaic(CTaskInfo* task, CTWork_Trans_Mosaic& work, DWORD ms);
void UpdateTransDissolve(CTaskInfo* task, CTWork_Trans_Dissolve& work, DWORD ms);
void UpdateTransCrossFade(CTaskInfo* task, CTWork_Trans_CrossFade& work, DWORD ms);
// Screen positions of the new scene and the old screen of a scroll.
void ScrollPositions(const CTWork_Trans_Scroll& work, POINT* newScene, POINT* oldScreen);
