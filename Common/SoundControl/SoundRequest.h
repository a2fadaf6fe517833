// The sound system's face to the rest of the game: requests by category and channel (BGM, SE,
// voice), voices by id, states, and the four sound types and banks registered on the manager.
// The object of category c and channel n has the id c << 24 | (n - 1) and plays content n - 1 of
// the category's bank.
#pragma once

#include <windows.h>

#include "Common/SoundControl/SndManager.h"

enum SoundCategory : DWORD { kSoundBgm = 0, kSoundSe = 1, kSoundVoice = 2, kSoundCgVoice = 3 };

bool RegisterSoundTypes(AdvSound::CSndManager* manager);
bool RegisterSoundBanks(AdvSound::CSndManager* manager);
// The bank callbacks (index, player, description).
HRESULT BgmBankOpen(DWORD index, COV* player, std::string* description);
HRESULT SeBankOpen(DWORD index, COV* player, std::string* description);
HRESULT VoiceBankOpen(DWORD index, COV* player, std::string* description);
HRESULT CgVoiceBankOpen(DWORD index, COV* player, std::string* description);
// The folder the voice archives live in (ends with '\'); the data folder when never set.
void SetVoiceFolder(const char* folder);
const char* GetVoiceFolder();

// op 0 stop, 1 play, 2 volume.
HRESULT RequestSound(int op, LONG channel, LONG character, bool loop, DWORD fadeMs, LONG volume, DWORD category);
HRESULT RequestBgm(int op, LONG channel, bool loop, DWORD fadeMs, LONG volume);
HRESULT RequestSe(int op, LONG channel, bool loop, DWORD fadeMs, LONG volume);
HRESULT RequestVoice(int op, LONG channel, LONG character, bool loop, DWORD fadeMs);
HRESULT PlayVoiceById(DWORD voiceId);
bool StopVoicesExcept(DWORD keep, DWORD fadeMs);
bool StopBgmExcept(LONG keepChannel, DWORD fadeMs);

DWORD MakeSoundId(DWORD number, DWORD character);
inline DWORD SoundIdLow(DWORD id) { return id % 100000; }
inline DWORD SoundIdHigh(DWORD id) { return id / 100000; }

// 0 none, 1 stopped, 2 playing, 3 fading (a module under key 1).
int GetSoundState(LONG channel, DWORD type);
bool IsBgmChannelPlaying(LONG channel);
bool IsSeChannelPlaying(LONG channel);
bool IsVoiceChannelPlaying(LONG channel);
bool IsBgmPlaying();
bool IsVoicePlaying();

HRESULT AttachFadeModule(AdvSound::CSndManager* manager, AdvSound::CSndObject* object, DWORD fadeMs, LONG target,
                         bool stop);
HRESULT FadeInObject(AdvSound::CSndManager* manager, AdvSound::CSndObject* object, DWORD fadeMs);
HRESULT FadeOutAndStop(AdvSound::CSndManager* manager, AdvSound::CSndObject* object, DWORD fadeMs);
HRESULT StopSoundObject(AdvSound::CSndManager* manager, DWORD id, DWORD fadeMs);
HRESULT StopSoundsOfType(AdvSound::CSndManager* manager, DWORD type, DWORD fadeMs);
HRESULT PlaySoundObject(AdvSound::CSndManager* manager, DWORD id, LONG content, LONG character, DWORD fadeMs,
                        LONG volume, bool loop);

// Deletes every sound object (all sounds stop at once).
void StopScenarioSounds();

namespace AdvSound {
using ::AttachFadeModule;
using ::FadeInObject;
using ::FadeOutAndStop;
}  // namespace AdvSound
