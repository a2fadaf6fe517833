// The program's own resources, found as the platform finds any module's: through the exported
// `tq_resource` (Platform/win32/CursorResource.h). Cursor 221 is the program's mouse cursor of
// cursor style 1: a dart with a diamond tail, black with a white rim so that it shows on dark and
// light pictures alike, its hot spot at the tip.
#include "Platform/win32/CursorResource.h"

#include <array>
#include <vector>

namespace {

// 'X' black, 'o' white, '.' clear; rows below these are clear.
constexpr std::array kDart = {
    "oooo............................",
    "oXXooooo........................",
    "oXXXXXXooooo....................",
    "ooXXXXXXXXXo....................",
    ".oXXXXXXXXXo....................",
    ".oXXXXXXXooo....................",
    ".oXXXXXXoo......................",
    ".ooXXXXXXoo.....................",
    "..oXXXoXXXoo....................",
    "..oXXoooXXXoo...................",
    "..oXXo.ooXXXoooo................",
    "..oooo..ooXXXoXoo...............",
    ".........ooXXXXXoo..............",
    "..........ooXXXXXoo.............",
    "..........oXXXXXXXo.............",
    "..........ooXXXXXoo.............",
    "...........ooXXXoo..............",
    "............ooXoo...............",
    ".............ooo................",
    "................................",
};
constexpr LONG kSide = 32;
constexpr POINT kHotSpot{1, 1};

const std::vector<BYTE>& DartCursor() {
    static const std::vector<BYTE> bytes = [] {
        tqwin::CursorPicture picture;
        picture.width = picture.height = kSide;
        picture.hotSpot = kHotSpot;
        picture.pixels.assign(static_cast<size_t>(kSide * kSide), tqwin::CursorPixel::Clear);
        for (size_t y = 0; y < kDart.size(); ++y)
            for (size_t x = 0; kDart[y][x]; ++x)
                if (kDart[y][x] != '.')
                    picture.pixels[y * kSide + x] = kDart[y][x] == 'X' ? tqwin::CursorPixel::Black : tqwin::CursorPixel::White;
        return tqwin::WriteCursorResource(picture);
    }();
    return bytes;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tq_resource(unsigned type, unsigned id, const unsigned char** data,
                                                                  unsigned* size) {
    if (!data || !size || type != RT_CURSOR_ID || id != 221) return 0;
    *data = DartCursor().data();
    *size = static_cast<unsigned>(DartCursor().size());
    return 1;
}
