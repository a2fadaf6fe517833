// The wait icon: the small animated picture the adventure shows while the text waits for the
// player. Its picture and animation come from the current skin's wait-icon description; the owner
// places it and shows or hides the task (a hidden icon does not animate).
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskInfo.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"

class CTexture;

namespace AdvWindow {
class CSkinVTextureList;
}

class CTWork_WaitIcon : public ITaskWork {
public:
    const char* GetClassName() const override { return "CTWork_WaitIcon"; }
    HRESULT SetDefinition(const SkinWaitIcon* icon, const AdvWindow::CSkinVTextureList* textures);
    void Advance(DWORD elapsedMs);

    SkinWaitIcon icon{};
    DWORD elapsed = 0;
    DWORD frame = 0;
    int x = 0, y = 0;
    CTexture* texture = nullptr;
    WORD alpha = 256;
    CTaskInfo* task = nullptr;
};

struct WaitIconPriorities {
    DWORD move, draw;
};

HRESULT WaitIcon_Create(CTaskInfo** slot, CTaskInfo* parent, const WaitIconPriorities* priorities);
HRESULT WaitIcon_Attach(CTaskInfo* task, const SkinWaitIcon* icon, const AdvWindow::CSkinVTextureList* textures, int x,
                        int y);
HRESULT WaitIcon_SetPosition(CTaskInfo* task, int x, int y);
StepResult WaitIcon_Move(CTaskInfo* task);
StepResult WaitIcon_Draw(CTaskInfo* task);
