// The lowering of the music while voices play: voices are listed when their line starts, the BGM
// volume moves towards the lowered level over the ramp time and back once the last listed voice
// has ended.
#pragma once

#include <windows.h>

HRESULT InitVoicePlaybackFade();
void ReleaseVoicePlaybackFade();
void UpdateVoiceFadeTime();
bool RegisterVoiceForFade(DWORD voiceId);
bool SetVoiceFadeValue(DWORD voiceId, DWORD stage);
void UnregisterVoiceForFade(DWORD voiceId);
bool UpdateVoicePlaybackFade(DWORD elapsedMs);
LONG ApplyBgmLowering(LONG bgmVolume);
// 0 unless sound is ready, lowering and BGM are on and a BGM plays; else 1 not lowered, 2 moving,
// 3 lowered.
int GetVoiceFadeState();
DWORD VoiceFadeCount();
// Tests: the ramp position in ms.
DWORD VoiceFadePosition();
