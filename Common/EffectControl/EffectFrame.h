// What the transitions and screen effects share: the frame timer they advance by (handed in by
// the engine; tests hand in their own) and the shared 1024 x 1024 screen copy the start-up makes.
#pragma once

#include <windows.h>

class CFrameTimer;
class CVTexture;

void SetEffectFrameTimer(CFrameTimer* timer);
// The frame's elapsed milliseconds (clamped); 0 without a timer.
DWORD GetEffectFrameElapsed();
// The running total of clamped frame times: the clock of the scene effects' ticks; 0 without a timer.
DWORD GetEffectClock();
// The next frame reports 0 ms.
void SkipNextEffectFrame();

// The shared screen copy (g_SharedScreenTexture of the start-up); its content is valid only within
// the draw step that copied the screen into it.
CVTexture* GetScreenCopyTexture();

// 0xRRGGBB as the drawing functions' COLORREF (0x00BBGGRR).
inline COLORREF ColorRefFromRgb(DWORD rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }
