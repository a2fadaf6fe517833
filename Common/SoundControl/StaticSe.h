// The twelve system sounds of the user interface, decoded once at start-up into buffers with
// three duplicates each and played without tasks or threads, at most one new one per frame; and
// the utilities of the same unit (a preview player, its error box and the volume sliders' set-up).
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
// The information box of a sound that could not be played: the kind of sound ("音声"...), the
// archive, the content and the code (PlayPreviewSound's result); the framework's caption.
void ShowSoundErrorBox(int code, const char* archive, DWORD index, const char* kind, DWORD reserved);
