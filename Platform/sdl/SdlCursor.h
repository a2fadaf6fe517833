// A module's cursor (Platform/win32/CursorResource.h) as an SDL cursor: its pixels as 32-bit ARGB
// (black, white and clear; a pixel that inverts the screen shows black, as SDL's own monochrome
// cursors do) with the hot spot kept.
#pragma once

#include "Platform/win32/CursorResource.h"

#include <cstdint>
#include <vector>

struct SDL_Cursor;

namespace tqsdl {

struct SCursorImage {
    int width = 0;
    int height = 0;
    POINT hotSpot{0, 0};
    std::vector<std::uint32_t> argb;  // rows top first
};

SCursorImage CursorImageOf(const tqwin::CursorPicture& picture);
// Null when SDL cannot make it (SDL_GetError says why).
SDL_Cursor* CreateSdlCursor(const tqwin::CursorPicture& picture);

}  // namespace tqsdl
