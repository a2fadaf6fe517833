// The appendix hub: one screen of the set at a time (the CG list, the scene replay list, the music
// room) in its sub-screen slot, the common picture lent to them, the cross-fade when a screen closes
// and the switch to the screen it chose. Nothing in the game opens it; `CreateAppendixTask` is its
// creator.
#pragma once

#include <windows.h>

#include "Game/AppendixPart/AppendixCommon.h"

class CTWork_Appendix : public ITaskWork {
public:
    ~CTWork_Appendix() override;
    const char* GetClassName() const override { return "CTWork_Appendix"; }

    CTaskInfo* subScreen = nullptr;   // owner slot
    CTaskInfo* transition = nullptr;  // owner slot of the cross-fade
    int selection = kAppendixLeave;
    CAppendixCommonRes res;
};

inline constexpr DWORD kAppendixFadeMs = 500;
inline constexpr DWORD kAppendixFadePriority = 0xFE002710;

// The hub under the parent, opening the screen of the selection (0..2): fails when the common
// picture cannot be loaded (the task is then deleted).
HRESULT CreateAppendixTask(CTaskInfo** ownerSlot, CTaskInfo* parent, int selection);
// Its message hook: message 13 from the task in the sub-screen slot.
HRESULT Appendix_OnMessage(CTaskInfo* task, DWORD code, LPARAM parameter);

// The hub's steps, one a frame.
StepResult Appendix_Wait(CTaskInfo* task);
StepResult Appendix_Switch(CTaskInfo* task);
StepResult Appendix_Create(CTaskInfo* task);
StepResult Appendix_Leave(CTaskInfo* task);
