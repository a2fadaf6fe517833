// The title screen: the title task (background, opening animation, fades, the choice message),
// its child the menu task (panel, the two pages of four items, input, the popup menu) and the
// menu task's child the cursor task (the animated bar beside the selected item). Every picture
// comes from image 1 of "Title.4ag" in "gd.arc"; image 0 holds the popup menu's labels.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/Menu/PopupMenu.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Game/morviutility/Sprite5829.h"
#include "Game/morviutility/TextureLoader.h"

class CVTexture;

// One key of the grow and wipe tables: the size reached and how long the key lasts.
struct STitleKey {
    std::int32_t width, height, duration;
};

class CTitleKeySequencer {
public:
    void Set(const STitleKey* table, std::int32_t count);
    // Moves on to the key that holds time t (ms since the phase began).
    void AdvanceTo(std::int32_t t);
    void JumpToEnd();
    const STitleKey& Key() const { return table_[current_]; }
    bool IsFinished() const { return state_ == State::Finished; }
    std::int32_t GetCurrent() const { return current_; }

private:
    enum class State { Enter, Test, Finished };
    const STitleKey* table_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t current_ = 0;
    std::int32_t endTime_ = 0;
    State state_ = State::Enter;
};

inline constexpr STitleKey kTitleGrowTable[5] = {{19, 21, 16}, {38, 21, 16}, {57, 42, 48}, {76, 42, 80}, {96, 63, 208}};
inline constexpr STitleKey kTitleWipeTable[17] = {
    {38, 36, 16},   {76, 54, 16},   {114, 72, 16},  {152, 90, 16},  {190, 90, 16},  {228, 108, 16},
    {266, 126, 16}, {304, 126, 16}, {342, 144, 16}, {380, 162, 16}, {418, 180, 16}, {456, 180, 16},
    {494, 198, 16}, {532, 216, 16}, {570, 216, 16}, {608, 216, 16}, {619, 226, 8}};

// Phases of the opening; kTitlePhaseDone draws everything opaque while the menu runs.
inline constexpr DWORD kTitlePhaseLoading = 0;
inline constexpr DWORD kTitlePhaseDone = 7;

class TWork_CTitle5829 : public ITaskWork {
public:
    const char* GetClassName() const override { return "TWork_CTitle5829"; }
    void StartPhase(DWORD phase, DWORD duration, DWORD now);
    // Elapsed time of the phase, clamped to its duration.
    DWORD PhaseElapsed(DWORD now);

    DWORD phase = kTitlePhaseLoading;
    DWORD phaseStart = 0, phaseDuration = 0, phaseElapsed = 0;
    CMrv4agMTTextureLoader loader;
    CLoadRequest* image0 = nullptr;
    CLoadRequest* image1 = nullptr;
    CTaskInfo* fadeTask = nullptr;  // owner slot
    LONG choice = 0;
    TaskProc afterFade = nullptr;
    CTitleKeySequencer grow, wipe;
    float rise = 100.0f;
    DWORD opacity = 255;
};

class TWork_ITitleSprite : public ITaskWork {};

class TWork_CTitle5829Menu : public TWork_ITitleSprite {
public:
    const char* GetClassName() const override { return "TWork_CTitle5829Menu"; }

    DWORD stateFlags = 0;  // 2: the entrance fade has ended
    DWORD page = 0;        // 0 main, 1 extras
    DWORD itemCount = 4;
    CVTexture* sprite = nullptr;      // image 1
    CVTexture* popupImage = nullptr;  // image 0
    DWORD entranceDelay = 0, entranceFade = 800;
    DWORD phaseStart = 0, phaseDuration = 0;
    DWORD opacity = 0;
    DWORD cursor = 0;  // 0 none, 1..4
    bool decided = false;
    LONG loadResult = 0;  // the slot to load, 0 a new game, -1 cancelled
    GsMenu::CMenu popupMenu;
    DWORD popupCommand = 0;
    CTaskInfo* cursorTask = nullptr;  // owner slot
    CTaskInfo* popupTask = nullptr;   // owner slot
    TaskProc resumeStep = nullptr;
};

// The highlight bar's frame table loops from entry 30.
class CTitleCursor : public CSprite5829T<SPRANM_T> {
public:
    CTitleCursor();
    std::int32_t GetRestartEntry() const override { return 30; }
};

class TWork_CTitle5829Cursor : public TWork_IEffect {
public:
    static constexpr BYTE kShow = 1, kHide = 2, kHideAtOnce = 4;
    enum State : BYTE { kHidden = 0, kFadingIn = 1, kFadingOut = 2, kShown = 3, kImmediateHide = 4 };

    const char* GetClassName() const override { return "TWork_CTitle5829Cursor"; }
    void Update() override { sprite.Step(); }
    // 1 shown, 2 hidden, else 0.
    int UpdateFade(DWORD now);

    CVTexture* texture = nullptr;  // image 1
    CTitleCursor sprite;
    DWORD item = 0;
    LONG x = 0, y = 0;
    DWORD fadeStart = 0, fadeDuration = 300;
    BYTE from = 0, to = 0, current = 0;
    BYTE requested = kHide;
    BYTE state = kHidden;

private:
    void StartFadeTo(DWORD now, BYTE fromOpacity, BYTE toOpacity);
    void ReverseFade(DWORD now);
    bool StepFade(DWORD now);
};

// Item positions and the rectangles of image 1 (x, y, width, height).
struct STitleItemRects {
    POINT normal, selected, decided;
};
inline constexpr POINT kTitleItemPositions[4] = {{330, 370}, {330, 411}, {330, 452}, {330, 501}};
inline constexpr LONG kTitleItemWidth = 140, kTitleItemHeight = 41;
inline constexpr STitleItemRects kTitleItems[2][4] = {
    {{{1, 831}, {143, 831}, {285, 831}},
     {{1, 874}, {143, 874}, {285, 874}},
     {{1, 917}, {143, 917}, {285, 917}},
     {{1, 960}, {143, 960}, {285, 960}}},
    {{{427, 874}, {569, 874}, {711, 874}},
     {{427, 917}, {569, 917}, {711, 917}},
     {{427, 960}, {569, 960}, {711, 960}},
     {{853, 874}, {853, 960}, {853, 917}}}};

HRESULT CreateTitle5829Task(CTaskInfo** ownerSlot, CTaskInfo* parent);
HRESULT CreateTitleMenuTask(CTaskInfo* titleTask, CLoadRequest* spriteImage, CLoadRequest* popupImage,
                            DWORD entranceDelay, DWORD entranceFade);
HRESULT CreateTitleCursorTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CLoadRequest* spriteImage);
// A black fade-out under the task; the task runs step once the fade has finished.
HRESULT TitleMenu_FadeThen(CTaskInfo* task, TaskProc step);
void TitleCursor_SetTarget(CTaskInfo* cursorTask, DWORD item, POINT position);
void TitleCursor_HideAtOnce(CTaskInfo* cursorTask);

// Steps, for the tests that drive them.
StepResult TitleScreen_Start(CTaskInfo* task);
StepResult TitleScreen_Loading(CTaskInfo* task);
StepResult TitleScreen_Idle(CTaskInfo* task);
StepResult TitleScreen_PostChoice(CTaskInfo* task);
StepResult TitleScreen_PostExtrasChoice(CTaskInfo* task);
// Ends the application (the quit item, after its fade).
StepResult TitleScreen_Quit(CTaskInfo* task);
StepResult TitleMenu_StepMain(CTaskInfo* menu);
StepResult TitleMenu_StepExtras(CTaskInfo* menu);
StepResult TitlePopup_Wait(CTaskInfo* menu);
HRESULT TitleScreen_MenuOnMessage(CTaskInfo* menu, DWORD code, LPARAM parameter);
