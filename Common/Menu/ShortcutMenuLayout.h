// "ShortcutMenu.rcinfo.cd3" of "tq5810.bin": the popup menu's sizes and picture positions, its
// caps and decorations, and the four part-menu entry lists the title and the adventure fill
// their menus from.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// A picture with a size, an offset inside the entry and a source per look
// (normal, hover, pressed, disabled).
struct SMenuMark {
    std::int32_t width = 0, height = 0;
    std::int32_t offsetX = 0, offsetY = 0;
    POINT looks[4] = {};
    std::uint32_t blend = 0;
};

struct SPopupMenuLayout {
    std::int32_t itemSpacing = 0;
    std::int32_t buttonWidth = 0, buttonHeight = 0;
    POINT buttonLooks[4] = {};
    POINT disabledHover = {};
    std::int32_t separatorWidth = 0, separatorHeight = 0;
    POINT separator = {};
    SMenuMark subMenu1, subMenu2, checkFrame, checkMark;
};

struct SMenuRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct SMenuDecoration {
    std::int32_t offsetX = 0, offsetY = 0;  // from the top-left of the top cap
    std::int32_t sourceX = 0, sourceY = 0;
    std::int32_t width = 0, height = 0;
    std::uint32_t blend = 0;
};

// One entry of a part menu; a list ends with a row whose id is -1.
struct SPartMenuRow {
    std::int32_t id = -1;  // command code; 0 separator or sub-list opener
    std::int32_t labelX = 0, labelY = 0;
    std::int32_t labelWidth = 0, labelHeight = 0;
    bool checkable = false;
    const SPartMenuRow* subList = nullptr;  // list 1, 2 or 3, or none
};

inline constexpr int kPartMenuLists = 4;
inline constexpr std::uint32_t kMenuHeaderValues = 94;
inline constexpr std::uint32_t kPartMenuRowBytes = 17;
inline constexpr std::uint32_t kMenuDecorationBytes = 24;

HRESULT PopupMenu_LoadResources();
// Safe when nothing was loaded.
void PopupMenu_FreeLayout();

// Sets an entry's four label source positions to (x, y) plus each look's label source offset.
void PlaceMenuItemRects(POINT (&labelSources)[4], std::int32_t x, std::int32_t y);

const SPopupMenuLayout& GetPopupMenuLayout();
const SMenuRect& GetMenuTopCap();
const SMenuRect& GetMenuBottomCap();
const std::vector<SMenuDecoration>& GetMenuDecorations();
// list: 1-4; the first row, or null before loading.
const SPartMenuRow* GetPartMenuList(int list);
SIZE GetPartMenuLabelSize();
POINT GetPartMenuLabelOffset();
std::int32_t GetAutoSaveEntryPosition();
POINT GetAutoSaveLabel();
// i: 0-2
POINT GetAutoSaveLabel2(int i);
