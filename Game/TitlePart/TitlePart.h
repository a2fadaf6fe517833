// The title part: a top-level part on the root task. It creates the title screen, waits for the
// player's choice (task message 13 from the title task) and hands the root task to the chosen
// part's entry step: a new or loaded game through the restart step, the logo, an extras screen,
// or a step that does nothing.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"

// Codes of the title choice message.
enum ETitleChoice : DWORD {
    kTitleNewGame = 0,
    kTitleLoad = 1,  // argument: the slot
    kTitleLogo = 2,
    kTitleMusicRoom = 3,
    kTitleCgGallery = 4,
    kTitleRecollection = 5,
    kTitleLeave = 6,
};

class CTWork_TitlePart : public ITaskWork {
public:
    ~CTWork_TitlePart() override;
    const char* GetClassName() const override { return "CTWork_TitlePart"; }

    CTaskInfo* titleTask = nullptr;  // owner slot
    TaskProc nextStep = nullptr;
};

StepResult TitlePart_Enter(CTaskInfo* part);
StepResult TitlePart_WaitTitle(CTaskInfo* part);
StepResult TitlePart_Leave(CTaskInfo* part);
HRESULT TitlePart_OnMessage(CTaskInfo* part, DWORD code, LPARAM parameter);
