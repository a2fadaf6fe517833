// The title select `CTWork_TitleSelect`: two large logos over a background let the player choose
// the adventure (application mode 1) or the quiz (mode 2); the return button, the right button or
// the cancel key chooses neither (mode 0). The pictures slide in and out with tweens, the chosen
// logo grows and fades, then the task ends itself; what follows reads the application mode.
// Nothing in the game opens it: `CreateTitleSelect` makes such a task.
#pragma once

#include <windows.h>

#include "Common/TaskSystem/TaskTypes.h"
#include "Common/TaskSystem/TaskWork.h"
#include "Common/Utilitys/Tween.h"
#include "Game/QuizCore/SelectionSound.h"
#include "Game/morviutility/TextureLoader.h"
#include "Game/morviutility/morviTLObject.h"

// A quad with one source rectangle per look: 0 normal, 1 hovered, 2 decided.
class CTitleSelectLogo : public CMrvTLSquareRender {
public:
    const RECT* rects = nullptr;
    LONG look = 0;
};
void SelectQuadRect(CTitleSelectLogo* quad, LONG look);

inline constexpr LONG kTitleSelectReturn = 4;

class CTWork_TitleSelect : public ITaskWork {
public:
    ~CTWork_TitleSelect() override;
    const char* GetClassName() const override { return "CTWork_TitleSelect"; }

    void SetUp();
    // One frame of the intro or outro; true while it still runs.
    bool Intro(int ms);
    bool Outro(int ms);
    // One frame of the selection: true once an item is decided (stored in `selection`).
    bool Select();
    // Sets the application mode of the selection.
    void Apply();
    void Draw();

    CMrvTLSquareRender background;
    CTitleSelectLogo logos[2], titleLogo, returnButton;
    CQarcMulTextureLoader loader;
    CTween a, b, c, d, e, f;
    CSelectionSound sound;
    LONG selection = -1;
    CTaskInfo* fadeTask = nullptr;
    DWORD movePriority = 0, drawPriority = 0;

private:
    void SlideLogos();
};

// The screen's first move step: queues and starts the loads.
StepResult TitleSelectStartStep(CTaskInfo* task);
// Clears the loader, deletes the work and ends the task.
StepResult TitleSelectCloseStep(CTaskInfo* task);
bool IsTitleSelectTask(CTaskInfo* task);
// The device's default states and the viewport for a title-select task; false for another task.
bool ResetTitleSelectDevice(CTaskInfo* task);
// A task running the screen in the slot, under parent (or free); E_FAIL when it cannot be made.
HRESULT CreateTitleSelect(CTaskInfo** slot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority);
