// The picture behind a modal screen: a captured screen drawn first (draw priority 0) under the
// screen's own tasks, for as long as its parent keeps it.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"

class CTexture;

class CTWork_InterruptBg : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTWork_InterruptBg"; }
    LONG x = 0, y = 0, width = 800, height = 600;
    CTexture* picture = nullptr;  // not owned
};

// E_INVALIDARG when the picture is null or holds no texture; E_FAIL when the task cannot be made.
HRESULT CreateInterruptBgTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CTexture* picture);
StepResult InterruptBgDraw(CTaskInfo* task);
