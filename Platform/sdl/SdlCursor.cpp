/*
 * Turns a cursor picture into ARGB pixels and then into an SDL cursor; the pixel step stands alone
 * and needs no SDL call.
 */
#include "Platform/sdl/SdlCursor.h"

#include <SDL.h>

namespace tqsdl {

SCursorImage CursorImageOf(const tqwin::CursorPicture& picture) {
    SCursorImage image;
    image.width = static_cast<int>(picture.width);
    image.height = static_cast<int>(picture.height);
    image.hotSpot = picture.hotSpot;
    image.argb.reserve(picture.pixels.size());
    for (tqwin::CursorPixel p : picture.pixels) {
        switch (p) {
        case tqwin::CursorPixel::White: image.argb.push_back(0xFFFFFFFFu); break;
        case tqwin::CursorPixel::Clear: image.argb.push_back(0x00000000u); break;
        case tqwin::CursorPixel::Black:
        // Plain ARGB cannot express inversion, so both kinds become opaque black.
        case tqwin::CursorPixel::Invert: image.argb.push_back(0xFF000000u); break;
        }
    }
    return image;
}

SDL_Cursor* CreateSdlCursor(const tqwin::CursorPicture& picture) {
    // The surface only borrows these pixels, so image has to live until the surface is freed. SDL
    // copies them for the cursor, which the caller then owns.
    SCursorImage image = CursorImageOf(picture);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.argb.data(), image.width, image.height, 32,
                                                              image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotSpot.x, image.hotSpot.y);
    SDL_FreeSurface(surface);
    return cursor;
}

}  // namespace tqsdl
