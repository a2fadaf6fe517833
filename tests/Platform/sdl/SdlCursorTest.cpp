#include "Platform/sdl/SdlCursor.h"

#include <windows.h>

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

using tqwin::CursorPixel;

namespace {

// Every kind of pixel in a row, the hot spot off the corner.
tqwin::CursorPicture FourKinds() {
    tqwin::CursorPicture p;
    p.width = 4;
    p.height = 2;
    p.hotSpot = POINT{3, 1};
    p.pixels = {CursorPixel::Black, CursorPixel::White, CursorPixel::Clear, CursorPixel::Invert,
                CursorPixel::Clear, CursorPixel::Clear, CursorPixel::White, CursorPixel::Black};
    return p;
}

TEST(SdlCursor, TheImageKeepsThePixelsAndTheHotSpot) {
    const tqsdl::SCursorImage image = tqsdl::CursorImageOf(FourKinds());
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hotSpot.x, 3);
    EXPECT_EQ(image.hotSpot.y, 1);
    // An inverting pixel shows black, as SDL shows its own monochrome cursors.
    const std::vector<std::uint32_t> argb = {0xFF000000u, 0xFFFFFFFFu, 0, 0xFF000000u, 0, 0, 0xFFFFFFFFu, 0xFF000000u};
    EXPECT_EQ(image.argb, argb);
}

// The picture a module's cursor is shown from (the fixture's cursor at 32 x 32), eight times over
// on blue with the hot spot red, for a look.
TEST(SdlCursor, AModulesCursorAtTheSystemSize) {
    HMODULE module = LoadLibraryA("accel_fixture.dll");
    ASSERT_NE(module, nullptr);
    auto picture = tqwin::CursorPictureOf(LoadCursorA(module, MAKEINTRESOURCEA(5)));
    ASSERT_NE(picture, nullptr);
    const tqsdl::SCursorImage image = tqsdl::CursorImageOf(*picture);
    EXPECT_EQ(image.hotSpot.x, 8);
    EXPECT_EQ(image.hotSpot.y, 4);
    constexpr int kScale = 8;
    const int side = image.width * kScale;
    std::vector<std::uint32_t> look(static_cast<size_t>(side * side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint32_t p = image.argb[static_cast<size_t>((y / kScale) * image.width + x / kScale)];
            const bool hot = x / kScale == image.hotSpot.x && y / kScale == image.hotSpot.y;
            look[static_cast<size_t>(y * side + x)] = hot ? 0xFFFF0000u : (p >> 24) ? p : 0xFF3060A0u;
        }
    png_image out;
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(side);
    out.height = static_cast<png_uint_32>(side);
    out.format = PNG_FORMAT_BGRA;
    EXPECT_TRUE(png_image_write_to_file(&out, "sdl_cursor.png", 0, look.data(), side * 4, nullptr));
    FreeLibrary(module);
}

}  // namespace
