// The adventure's sound commands: BGM, sound effects and voices by channel, their volumes, the
// sound stack, and the waits for sound effects and voices to end.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

inline constexpr DWORD kSoundFadeLimitMs = 30000;
inline constexpr LONG kSoundFullVolume = 256;

// The request values of one command after its clamps, and whether it plays at all.
struct SSoundRequestValues {
    LONG channel = 0;
    DWORD fadeMs = 0;
    LONG volume = kSoundFullVolume;
    bool play = true;
};
// The rules of the commands, apart from the requests: `skipping` is the fast key held or skip mode.
SSoundRequestValues BgmPlayValues(LONG channel, LONG fade, LONG volume, bool skipping);
SSoundRequestValues BgmChangeValues(LONG channel, LONG fade, bool skipping);
SSoundRequestValues SeValues(LONG channel, LONG fade, LONG volume, bool loop, bool skipping);

HRESULT APS_BgmPlay(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_BgmPlayOnce(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_BgmStop(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_BgmChange(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_BgmVolume(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_Se(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SeStop(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SeVolume(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_VoicePlay(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_VoiceStop(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SoundPush(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SoundPop(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SoundClear(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_SeWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_VoiceWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
