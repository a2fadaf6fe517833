// A part menu's entry list (the shortcut-menu layout's lists) turned into popup-menu entries with
// their labels from the caller's image: the title's menu and the adventure's system menu.
#pragma once

#include <windows.h>

#include "Common/Menu/PopupMenu.h"
#include "Common/Menu/ShortcutMenuLayout.h"

// One row appended at the end: a command entry, a submenu owner (id 0 with a sub-list, whose rows
// go into its submenu) or a separator (id 0 without one). An entry with the id `disabledId`
// (0 none) starts disabled. A failing insert is logged and returned.
HRESULT AddPartMenuRow(GsMenu::CMenu* menu, const SPartMenuRow& row, CTexture* image, DWORD disabledId = 0);
// The rows up to the closing id -1; none for a null list.
HRESULT AddPartMenuRows(GsMenu::CMenu* menu, const SPartMenuRow* rows, CTexture* image, DWORD disabledId = 0);

// The part menus' sound switches, in their order: 0 BGM, 1 sound effects, 2 voices, 3 system
// sounds. The setting is inverted; the first two update the live sound objects.
void ToggleMenuSoundSwitch(DWORD which);
