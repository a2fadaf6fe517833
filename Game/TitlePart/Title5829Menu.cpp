/*
 * Runs the title menu as a chain of steps on one task: create the cursor, wait out the delay, fade
 * in, then handle a page of items by pointer or keys. A decided item switches the page, opens the
 * load screen, or stores a choice in the parent title's work, starts the title's fade and leaves
 * the menu idle. The popup runs as a separate task; its answer arrives through the message hook,
 * which hands the command to a later step. The page, cursor and decided fields are shared between
 * the input steps and the draw proc.
 */
#include "Game/TitlePart/Title5829.h"

#include "Common/SaveControl/SaveMode/SaveLoadScreen.h"

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/Menu/PopupMenuTask.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/ConfigMode/ConfigMode.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/CdReader/ApplicationConfig.h"
#include "Game/TitlePart/TitleTentacle.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kMenuMovePriority = 104, kMenuDrawPriority = 0x800000E;
constexpr DWORD kKeyLeft = 0x1, kKeyRight = 0x2, kKeyUp = 0x8, kKeyDown = 0x10, kKeyDecide = 0x80, kKeyMenu = 0x200;

DWORD Now() { return GetEffectClock(); }

TWork_CTitle5829Menu* MenuOf(CTaskInfo* menu) {
    TWork_CTitle5829Menu* work = nullptr;
    const HRESULT hr = GetTaskWork<TWork_CTitle5829Menu>(menu, &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? work : nullptr;
}

TWork_CTitle5829* TitleOf(CTaskInfo* menu) {
    TWork_CTitle5829* work = nullptr;
    // Works once the menu is registered under the title, because the title's work is reached
    // through the task's parent.
    const HRESULT hr = GetTaskWork<TWork_CTitle5829>(GetTaskParent(menu), &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? work : nullptr;
}

// Asked by both PageStep and MenuDraw; the two must agree, or an item that is not drawn could be
// selected.
bool IsCleared() { return GlobalSave_IsModeCleared(GetApplicationMode()) > 0; }

StepResult MenuIdle(CTaskInfo*) { return kStepDone; }

// Clearing decided matters for key input, where PageStep sets it but does not reset it: left set,
// it would run an action on the next page step.
void ResetPage(TWork_CTitle5829Menu* w, DWORD page) {
    w->page = page;
    w->cursor = 0;
    w->decided = false;
}

StepResult FadeTitleThen(CTaskInfo* menu, LONG choice, TaskProc post) {
    TWork_CTitle5829* title = TitleOf(menu);
    if (!title) return kStepError;
    // Stored before the fade starts, because the post step reads it when the fade is over.
    title->choice = choice;
    if (FAILED(TitleMenu_FadeThen(GetTaskParent(menu), post))) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    SetTaskProc(menu, MenuIdle, nullptr);
    return kStepDone;
}

StepResult LoadResultStep(CTaskInfo* menu) {
    TWork_CTitle5829Menu* w = MenuOf(menu);
    if (!w) return kStepError;
    // A cancelled load returns to the main page with nothing selected. Other results are passed on
    // as the choice, so 0 leads to the same message as the first item.
    if (w->loadResult == -1) {
        ResetPage(w, 0);
        SetTaskProc(menu, TitleMenu_StepMain, nullptr);
        return kStepDone;
    }
    return FadeTitleThen(menu, w->loadResult, TitleScreen_PostChoice);
}

StepResult LoadWaitCursorStep(CTaskInfo* menu) {
    TWork_CTitle5829Menu* w = MenuOf(menu);
    if (!w) return kStepError;
    // TitleCursor_HideAtOnce merely files a request that the cursor task carries out in its own
    // step, so the load screen has to wait until the bar is really hidden.
    if (IsTaskVisible(w->cursorTask)) return kStepDone;
    // Flag byte 1: the load screen leaves the focus where the player puts it.
    if (FAILED(StartSaveLoadScreen(nullptr, &w->loadResult, 1))) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    // The menu moves again once the interrupt has returned.
    SetTaskProc(menu, LoadResultStep, nullptr);
    return kStepDone;
}

// Needs a selected item: PageStep sets decided with a nonzero cursor only, so the default branches
// stand for item 4, quit on the main page and back on the extras page.
StepResult RunAction(CTaskInfo* menu, TWork_CTitle5829Menu* w) {
    if (w->page == 0) {
        switch (w->cursor) {
        case 1: return FadeTitleThen(menu, 0, TitleScreen_PostChoice);
        case 2:
            TitleCursor_HideAtOnce(w->cursorTask);
            SetTaskProc(menu, LoadWaitCursorStep, nullptr);
            return kStepDone;
        case 3:
            ResetPage(w, 1 - w->page);
            SetTaskProc(menu, TitleMenu_StepExtras, nullptr);
            return kStepDone;
        default: return FadeTitleThen(menu, 0, TitleScreen_Quit);
        }
    }
    switch (w->cursor) {
    case 1: return FadeTitleThen(menu, 4, TitleScreen_PostExtrasChoice);
    case 2: return FadeTitleThen(menu, 5, TitleScreen_PostExtrasChoice);
    case 3: return FadeTitleThen(menu, 3, TitleScreen_PostExtrasChoice);
    default:
        ResetPage(w, 1 - w->page);
        SetTaskProc(menu, TitleMenu_StepMain, nullptr);
        return kStepDone;
    }
}

// A right-button release or the menu key inside the picture opens the popup.
bool CheckPopup(CTaskInfo* menu, TWork_CTitle5829Menu* w, TaskProc page, StepResult* result) {
    // Returning true ends the caller's step with the value in result, also when opening the popup
    // failed.
    const CInputPlus& input = MainInput();
    if (!input.IsRelease(kKeyRight) && !input.IsTrigger(kKeyMenu)) return false;
    // The pointer has to be inside the 800 x 600 picture even when the menu key is used.
    if (!HitTestScaledPoint(g_ScreenViewport, input.GetMouseX(), input.GetMouseY(), 0, 0, 800, 600)) return false;
    RequestSystemSe(1);
    if (FAILED(OpenTitlePopupMenu(&w->popupTask, menu, &w->popupMenu, w->popupImage, 0))) {
        *result = kStepError;
        return true;
    }
    // Remembered so that PopupRunCommand can return to the page the popup was opened from.
    w->resumeStep = page;
    SetTaskProc(menu, TitlePopup_Wait, nullptr);
    *result = kStepDone;
    return true;
}

StepResult PageStep(CTaskInfo* menu, TaskProc self) {
    TWork_CTitle5829Menu* w = MenuOf(menu);
    if (!w) return kStepError;
    StepResult popup = kStepDone;
    if (CheckPopup(menu, w, self, &popup)) return popup;
    const CInputPlus& input = MainInput();
    const DWORD old = w->cursor;
    const bool skipExtras = w->page == 0 && !IsCleared();
    if (g_PointerMode) {
        // The selection is rebuilt from the pointer in each step, so leaving the items drops it.
        // Item 3 ends at y 452 + 41 = 493 and item 4 begins at 501, so a pointer at y 495 selects
        // nothing.
        w->cursor = 0;
        for (DWORD i = 1; i <= 4; ++i) {
            if (skipExtras && i == 3) continue;
            const POINT& p = kTitleItemPositions[i - 1];
            if (HitTestScaledPoint(g_ScreenViewport, input.GetMouseX(), input.GetMouseY(), p.x, p.y, kTitleItemWidth,
                                   kTitleItemHeight)) {
                w->cursor = i;
                break;
            }
        }
        w->decided = w->cursor != 0 && input.IsRelease(kKeyLeft);
    } else {
        if (input.IsTrigger(kKeyUp | kKeyDown)) {
            const bool up = input.IsTrigger(kKeyUp) != 0;
            // With nothing selected, up enters at item 4 and down at item 1; otherwise the
            // selection wraps around.
            if (w->cursor == 0)
                w->cursor = up ? 4 : 1;
            else
                w->cursor = up ? (w->cursor == 1 ? 4 : w->cursor - 1) : (w->cursor == 4 ? 1 : w->cursor + 1);
            // Steps over the absent extras item in the direction of travel: down from 2 gives 3
            // and then 4, up from 4 gives 3 and then 2.
            if (skipExtras && w->cursor == 3) w->cursor = up ? 2 : 4;
        }
        if (input.IsRelease(kKeyDecide) && w->cursor != 0) w->decided = true;
    }
    // With cursor 0 the empty point is not used; the bar keeps its place while it fades out.
    TitleCursor_SetTarget(w->cursorTask, w->cursor, w->cursor ? kTitleItemPositions[w->cursor - 1] : POINT{});
    if (w->decided) {
        RequestSystemSe(1);
        return RunAction(menu, w);
    }
    // Reached when nothing was decided, so a decision plays its own sound without the selection
    // sound on top.
    if (w->cursor != 0 && w->cursor != old) RequestSystemSe(0);
    return kStepDone;
}

StepResult PopupRunCommand(CTaskInfo* menu) {
    TWork_CTitle5829Menu* w = MenuOf(menu);
    if (!w) return kStepError;
    // A result of 0 leads on to the configuration screen; in either case the menu goes back to the
    // remembered page with its selection kept.
    if (ExecuteTitlePopupCommand(w->popupCommand) == 0) {
        if (FAILED(StartConfigMode(nullptr))) {
            Trace(TQ_HERE, kLogError, "error");
            return kStepError;
        }
        SkipNextEffectFrame();
    }
    SetTaskProc(menu, w->resumeStep ? w->resumeStep : TitleMenu_StepMain, nullptr);
    return kStepDone;
}

StepResult MenuEntrance(CTaskInfo* menu) {
    TWork_CTitle5829Menu* w = MenuOf(menu);
    if (!w) return kStepError;
    const DWORD e = std::min(Now() - w->phaseStart, w->phaseDuration);
    // Runs from 0 to 255, for example 400 * 255 / 800 = 127; a zero duration gives full opacity at
    // once and avoids the division.
    w->opacity = w->phaseDuration ? e * 255 / w->phaseDuration : 255;
    if (e < w->phaseDuration) return kStepDone;
    w->stateFlags |= 2;
    SetTaskProc(menu, TitleMenu_StepMain, nullptr);
    return kStepDone;
}

StepResult MenuEntranceDelay(CTaskInfo* menu) {
    TWork_CTitle5829Menu* w = MenuOf(menu);
    if (!w) return kStepError;
    if (Now() - w->phaseStart < w->entranceDelay) return kStepDone;
    ShowTask(menu);
    // The clock is restarted so that the delay does not count as part of the fade.
    w->phaseStart = Now();
    w->phaseDuration = w->entranceFade;
    SetTaskProc(menu, MenuEntrance, nullptr);
    return MenuEntrance(menu);
}

StepResult MenuCreate(CTaskInfo* menu) {
    TWork_CTitle5829Menu* w = MenuOf(menu);
    if (!w) return kStepError;
    TWork_CTitle5829* title = TitleOf(menu);
    if (!title) return kStepError;
    // The cursor is created in the first step rather than in CreateTitleMenuTask, since its image
    // comes from the title's work and that needs the parent link.
    if (FAILED(CreateTitleCursorTask(&w->cursorTask, menu, title->image1))) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    w->phaseStart = Now();
    SetTaskProc(menu, MenuEntranceDelay, nullptr);
    return MenuEntranceDelay(menu);
}

void DrawPart(CVTexture* t, LONG sx, LONG sy, LONG sw, LONG sh, float x, float y, float scaleX, float scaleY,
              DWORD opacity) {
    const RECT source{sx, sy, sx + sw, sy + sh};
    DrawTextureEx(&g_Graphics, nullptr, x, y, t, &source, 0, 0, scaleX, scaleY, 0, 0xFFFFFF, static_cast<WORD>(opacity),
                  0);
}

// Four 54 x 54 corners; the cells between them stretch the corners' inner edges.
void DrawPanel(CVTexture* t, DWORD opacity) {
    struct SBand {
        LONG source, sourceSize;
        float at, scale;
    };
    // The bands join without gaps: columns run 294 + 54 = 348, 348 + 94 = 442 and 442 + 54 = 496,
    // rows 333 + 54 = 387, 387 + 132 = 519 and 519 + 54 = 573. The middle bands take a strip one
    // pixel wide, so their scale equals their size on the screen.
    const SBand columns[3] = {{803, 54, 294, 1}, {857, 1, 348, 94}, {857, 54, 442, 1}};
    const SBand rows[3] = {{458, 54, 333, 1}, {512, 1, 387, 132}, {512, 54, 519, 1}};
    for (const SBand& r : rows)
        for (const SBand& c : columns)
            DrawPart(t, c.source, r.source, c.sourceSize, r.sourceSize, c.at, r.at, c.scale, r.scale, opacity);
}

StepResult MenuDraw(CTaskInfo* menu) {
    TWork_CTitle5829Menu* w = MenuOf(menu);
    if (!w) return kStepError;
    if (!w->sprite) return kStepDone;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepDone;
    }
    DrawPanel(w->sprite, w->opacity);
    const bool skipExtras = w->page == 0 && !IsCleared();
    for (DWORD i = 1; i <= 4; ++i) {
        // The place of the absent item stays empty; the items below it do not move up.
        if (skipExtras && i == 3) continue;
        const STitleItemRects& r = kTitleItems[w->page & 1][i - 1];
        // The decided look stays during the title's fade, because the idle menu no longer changes
        // cursor or decided.
        const POINT& s = w->cursor != i ? r.normal : (w->decided ? r.decided : r.selected);
        const POINT& p = kTitleItemPositions[i - 1];
        DrawPart(w->sprite, s.x, s.y, kTitleItemWidth, kTitleItemHeight, static_cast<float>(p.x),
                 static_cast<float>(p.y), 1, 1, w->opacity);
    }
    return kStepDone;
}

}  // namespace

HRESULT CreateTitleMenuTask(CTaskInfo* titleTask, CLoadRequest* spriteImage, CLoadRequest* popupImage,
                            DWORD entranceDelay, DWORD entranceFade) {
    CTaskInfo* task = CreateTask(TQ_HERE, nullptr, "");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* w = dynamic_cast<TWork_CTitle5829Menu*>(
        AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<TWork_CTitle5829Menu>()));
    if (!w) {
        DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    // An image that is null or not loaded becomes a null texture, and MenuDraw then draws nothing.
    w->sprite = spriteImage && spriteImage->loaded ? spriteImage->pair.video : nullptr;
    w->popupImage = popupImage && popupImage->loaded ? popupImage->pair.video : nullptr;
    w->entranceDelay = entranceDelay;
    w->entranceFade = entranceFade;
    task->SetMessageHook(TitleScreen_MenuOnMessage);
    SetTaskMovePriority(task, kMenuMovePriority);
    SetTaskDrawPriority(task, kMenuDrawPriority);
    SetTaskProc(task, MenuCreate, nullptr);
    SetTaskDrawProc(task, MenuDraw, nullptr);
    // Registered last, when procs, hook and work are in place; the first step already relies on
    // the parent link.
    RegisterTask(titleTask, task);
    return S_OK;
}

StepResult TitleMenu_StepMain(CTaskInfo* menu) { return PageStep(menu, TitleMenu_StepMain); }
StepResult TitleMenu_StepExtras(CTaskInfo* menu) { return PageStep(menu, TitleMenu_StepExtras); }

StepResult TitlePopup_Wait(CTaskInfo* menu) {
    TWork_CTitle5829Menu* w = MenuOf(menu);
    if (!w) return kStepError;
    const CInputPlus& input = MainInput();
    const bool menuKey = input.IsTrigger(kKeyMenu) != 0;
    // The menu key closes an open popup in any case, a right-button release only while the popup
    // does not have the focus. The step does not leave the wait itself; that is done by the
    // message hook.
    if ((input.IsRelease(kKeyRight) || menuKey) && PopupMenu_IsOpen(w->popupTask) &&
        (menuKey || !PopupMenu_HasFocus(w->popupTask)))
        PopupMenu_Close(w->popupTask);
    return kStepDone;
}

HRESULT TitleScreen_MenuOnMessage(CTaskInfo* menu, DWORD code, LPARAM parameter) {
    if (code != kTaskMsgResult || !parameter) return 0;
    auto* w = dynamic_cast<TWork_CTitle5829Menu*>(menu->GetWork());
    const auto* block = reinterpret_cast<const STaskResultBlock*>(parameter);
    // Accepts code 0 from the popup this menu opened and ignores other senders. The null test on
    // the sender keeps it from matching an empty popupTask. The argument is copied and the command
    // left to the next step, so it does not run inside the sender's call.
    if (!w || !block->sender || block->sender != w->popupTask || block->code != 0) return 0;
    w->popupCommand = static_cast<DWORD>(block->argument);
    SetTaskProc(menu, PopupRunCommand, nullptr);
    return 0;
}
