// The twelve system sounds of the user interface, decoded once at start-up into buffers with
// three duplicates each and played without tasks or threads, at most one new one per frame; and
// two utilities of the same unit (a preview player and the volume sliders' set-up).
#pragma once

#include <windows.h>

class COV;

inline constexpr int kStaticSeCount = 12;

bool LoadStaticSe();
void ReleaseStaticSe();
void StopStaticSe(int index);
bool PlayStaticSe(int index, DWORD flags);
bool RequestSystemSe(int index);
bool PlayPendingSystemSe();
// Tests: the sound waiting for the end of the frame (-1 none) and whether sound i loaded.
int PendingSystemSe();
bool IsStaticSeLoaded(int index);

// 0 played, 1 open failed, 2 play failed; nothing while sound is not ready.
int PlayPreviewSound(COV* player, const char* archive, DWORD index, LONG volume, bool loop);
void InitVolumeSlider(HWND trackbar);
