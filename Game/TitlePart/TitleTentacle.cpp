/*
 * Opens the title popup menu and carries out the commands picked in it. The menu is filled first,
 * then a popup task is created over it at the start cursor position; the command numbers that come
 * back are handled separately, and nothing is kept here between the two.
 */
#include "Game/TitlePart/TitleTentacle.h"

#include "Common/DirectGraphics/VFS.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/Menu/PartMenuRows.h"
#include "Common/Menu/PopupMenuTask.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"

HRESULT OpenTitlePopupMenu(CTaskInfo** ownerSlot, CTaskInfo* parent, GsMenu::CMenu* menu, CTexture* popupImage,
                           DWORD flag) {
    HRESULT hr = TitlePartMenu_Fill(menu, popupImage);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    POINT at{};
    GetStartCursorPosition(&at);
    SPopupMenuParams p;
    p.x = at.x;
    p.y = at.y;
    p.control = &g_UIControl;
    p.rootId = 100;
    p.movePriority = 0;
    p.drawPriority = 0xFE00273B;
    // A flag of 0 turns the default focus on; any other value turns it off.
    p.defaultFocus = flag == 0;
    p.menu = menu;
    hr = PopupMenu_Create(ownerSlot, parent, &p);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

int ExecuteTitlePopupCommand(DWORD command) {
    switch (command) {
    case kTitleCmdBgm:
    case kTitleCmdSe:
    case kTitleCmdVoice:
    // Commands 1 to 4 become switch indices 0 to 3, so kTitleCmdVoice (3) toggles switch 2.
    case kTitleCmdSystemSe: ToggleMenuSoundSwitch(command - kTitleCmdBgm); break;
    case kTitleCmdSettings: SkipNextEffectFrame(); return 0;
    case kTitleCmdScreenMode: PostMessageA(g_MainWindow, WM_APP, 0, 0); break;
    default: break;
    }
    return 1;
}
