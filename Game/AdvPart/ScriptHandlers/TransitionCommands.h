// The adventure's transition commands: one of 39 screen transitions over the current screen, the
// wait for it, and the fade-outs to black, white or a colour that then clear the scene to a plain
// colour plate.
#pragma once

#include <windows.h>

#include "Common/ScenarioControl/ScenarioTask.h"

namespace AdvPart {

inline constexpr DWORD kTransitionEffects = 39;
inline constexpr DWORD kTransitionLimitMs = 30000;
inline constexpr DWORD kFadeOutPriority = 0x6000000;  // band 0 with the default band 3

// The colour, blend and kept colour of a fade-out command (opcode 126, 128 or 130) from its
// second argument.
struct SFadeOutKind {
    DWORD colour = 0;
    DWORD blend = 0;
};
SFadeOutKind FadeOutKind(WORD opcode, LONG value);

HRESULT APS_Transition(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_TransitionWait(CTaskInfo* task, CTWork_Scenario* work, bool* again);
HRESULT APS_FadeOut(CTaskInfo* task, CTWork_Scenario* work, bool* again);
// Opcodes 127, 129 and 131.
HRESULT APS_FadeOutReserved(CTaskInfo* task, CTWork_Scenario* work, bool* again);

}  // namespace AdvPart
