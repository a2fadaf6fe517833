// What the picture, transition and sound handlers share: argument set-up, completing a command in
// the same or the next frame, the fast key and the effects switch, and bad-argument reports (logged
// at error level, nothing on the screen).
#pragma once

#include <windows.h>

#include <cstring>

#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/ScenarioTask.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

#define REPORT(...) ReportError(TQ_HERE, nullptr, 0, nullptr, __VA_ARGS__)

namespace AdvPart::handler_detail {

inline constexpr DWORD kFastKey = 0x1000;

inline HRESULT SetupArgs(CParamCtrl3& args, DWORD n) {
    const HRESULT hr = args.Setup(n);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

inline DWORD U(const CParamCtrl3& a, DWORD i) { return static_cast<DWORD>(a.GetInt(i)); }

// Completes the command, moving past `extra` further units; the next command runs at once.
inline HRESULT CompleteSameFrame(CTaskInfo* task, bool* again, DWORD extra = 0) {
    const HRESULT hr = NextCommand(task, nullptr, extra);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    *again = true;
    return S_OK;
}

inline HRESULT CompleteNextFrame(CTaskInfo* task, DWORD extra = 0) {
    const HRESULT hr = NextCommand(task, nullptr, extra);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

// The running adventure work; its effects and transitions run under its own task, in its slots.
inline HRESULT FindAdventure(CTaskInfo* interpreterTask, CTWork_Adventure** out) {
    SAdventureWorkRecord record;
    const HRESULT hr = GetAdventureWork(interpreterTask, &record);
    if (FAILED(hr)) return hr;
    *out = record.adventure;
    return S_OK;
}

// The overlay slot holds a black fade (a fade task's work), not another overlay effect.
inline bool IsBlackFade(CTaskInfo* overlay) {
    ITaskWork* w = overlay ? overlay->GetWork() : nullptr;
    return w && std::strncmp(w->GetClassName(), "CTWork_Fade", 12) == 0;
}

inline bool IsFastKeyHeld() { return (GetScenarioFrameInput().press & kFastKey) != 0; }
inline bool EffectsOn() { return (g_GameSystemInf.GetEffectsEnabled(false) & 1) != 0; }

}  // namespace AdvPart::handler_detail
