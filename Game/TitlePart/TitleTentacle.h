// The title popup menu: filled from the title list of the shortcut-menu layout with the four sound
// switches, the settings entry and the screen-mode switch, opened as a popup menu task, and the
// commands it reports carried out.
#pragma once

#include <windows.h>

class CTaskInfo;
class CTexture;
namespace GsMenu {
class CMenu;
}

inline constexpr DWORD kTitleCmdBgm = 1, kTitleCmdSe = 2, kTitleCmdVoice = 3, kTitleCmdSystemSe = 4,
                       kTitleCmdSettings = 5, kTitleCmdScreenMode = 6;

// Empties the menu and fills it from list 4 of the layout, with check marks from the switches.
HRESULT TitlePartMenu_Fill(GsMenu::CMenu* menu, CTexture* popupImage);
HRESULT OpenTitlePopupMenu(CTaskInfo** ownerSlot, CTaskInfo* parent, GsMenu::CMenu* menu, CTexture* popupImage,
                           DWORD flag);
// 1 when done, 0 when the caller has to open the in-game settings screen.
int ExecuteTitlePopupCommand(DWORD command);
