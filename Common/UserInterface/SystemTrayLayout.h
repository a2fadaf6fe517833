// The system button tray's layout, read once at start-up from "TrayWnd.rcinfo.cd3" in "tq5810.bin".
#pragma once

#include <windows.h>

#include "Common/WindowControl/PolyWindowDesc.h"

inline constexpr int kTrayButtons = 8;

struct STrayButtonRecord {
    std::int32_t x = 0, y = 0, width = 0, height = 0;  // item rectangle, relative to the tray
    std::int32_t drawX = 0, drawY = 0;                 // image offset from the item
    std::int32_t cellWidth = 0, cellHeight = 0;
    POINT cells[8] = {};  // by visual state; 4-7 the checked looks
    std::int32_t flag = 0;
};

struct STrayLayout {
    std::uint16_t buttonCount = 0;
    std::int32_t function[kTrayButtons] = {};   // slot -> function index
    std::int32_t enableBit[kTrayButtons] = {};  // -1: none
    std::int32_t trayX = 0, trayY = 0;
    std::int32_t insetX = 0, insetY = 0;
    RECT frame = {};  // relative to the tray position
    RECT hover = {};  // frame plus the hover margins
    SPolyWindowDesc outer;
    SPolyWindowDesc inner;
    STrayButtonRecord buttons[kTrayButtons];  // by function index
};

extern STrayLayout g_TrayLayout;

// Boot loader. A pair count that differs from the stored count is logged and leaves the rest
// of the layout zero, as the loader still succeeds.
HRESULT SystemTray_LoadLayout();
