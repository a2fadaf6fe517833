// Sound start-up and shutdown: the wave-out and codec checks, the DirectSound object, the primary
// buffer and its format, SoundReady, and the silent loop that plays for the whole run. Sound is
// optional: without a usable output the user is told once and the game runs silently.
#pragma once

#include <windows.h>

#include "Lib/dx/OV.h"

// Set while the DirectSound start-up has succeeded.
bool IsSoundReady();
void SetSoundReady(bool ready);
extern COV g_SilentPlayer;

// Always true; a failure leaves SoundReady clear and shows one box.
bool InitSoundSystem(HWND mainWindow);
void ShutdownSoundSystem();
// `acmMetrics` codec count (also asks the largest format size when there are codecs).
DWORD CountAcmCodecs();
