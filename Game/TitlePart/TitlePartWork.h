// The alternative title screen `CTWork_Title`: one task whose work runs a table of 32 states, a
// two-page menu of toolkit buttons over "title.4ag" (three images: image 2 the screen's art,
// image 1 the popup's), the right-click popup, the load and settings keys, a page change that
// zooms the menu out, and the same title choice message as the title screen. Nothing in the game
// creates it: a task that runs it needs the work, `TitleWork_MoveProc`, `TitleWork_DrawProc`,
// `TitleWork_OnMessage` and state 1.
#pragma once

#include <windows.h>

#include <array>
#include <memory>

#include "Common/DirectGraphics/GsSprite.h"
#include "Common/Menu/PopupMenu.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/Utilitys/Tween.h"

class CSTextureArray;
class CVTexture;
namespace GsUIF {
class CItem;
}

inline constexpr int kTitleWorkStates = 32;
inline constexpr WORD kTitleWorkRootId = 1200;

struct STitleButtonSource {
    LONG x = 0, y = 0, sourceX = 0, sourceY = 0, width = 153, height = 28, reserved = 0;
};
struct STitleButtonData {
    RECT screen{};  // x, y, width, height
    STitleButtonSource states[4];
};
struct STitleButton {
    GsUIF::CItem* item = nullptr;
    int display = 0;
    const STitleButtonData* data = nullptr;
};

class CTWork_Title : public ITaskWork {
public:
    CTWork_Title();
    ~CTWork_Title() override;
    const char* GetClassName() const override { return "CTWork_Title"; }

    HRESULT SetState(int s);
    HRESULT Run(DWORD dt);
    HRESULT Draw();
    int OnItemEvent(GsUIF::CItem* item, int event, void* data);

    CTaskInfo* task = nullptr;
    CTaskInfo* fadeTask = nullptr;
    CTaskInfo* popupTask = nullptr;
    std::unique_ptr<CSTextureArray> images;
    std::array<CVTexture*, 3> video{};
    std::array<STitleButton, 4> buttons{};
    int buttonCount = 0;
    int page = 0;  // 0 main, 1 extras
    GsUIF::CItem* root = nullptr;
    bool pointer = false;
    int backgroundOpacity = 0, menuOpacity = 0;
    float scaleX = 1, scaleY = 1;
    DWORD elapsed = 0;
    LONG popupCommand = -1;  // or the load screen's result
    DWORD choice = 0;
    GsMenu::CMenu popupMenu;
    CGsSprite sprite;
    CTween tweens[2];
    bool strips[2] = {};
    int state = 0;

private:
    HRESULT LoadImages();
    HRESULT BuildPage(int which);
    void Action(int index);
    bool Skip();
    void FocusDefault();
};

StepResult TitleWork_MoveProc(CTaskInfo* task);
StepResult TitleWork_DrawProc(CTaskInfo* task);
HRESULT TitleWork_OnMessage(CTaskInfo* task, DWORD code, LPARAM parameter);
// Whether the task carries a `CTWork_Title` work; the default state block and viewport for one.
bool TitleWork_IsTitleTask(CTaskInfo* task);
void TitleWork_ApplyRenderState(CTaskInfo* task);
