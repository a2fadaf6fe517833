// Cursors of a module's resources: the resource layout, its reader and writer, and the loaded
// cursors behind LoadCursorA / LoadImageA(IMAGE_CURSOR).
//
// A module's cursor is resource type RT_CURSOR (1), asked of the module's exported
// `tq_resource(type, id, &bytes, &size)` (as accelerators are, WinAccel.h), in the original's
// binary layout, little-endian:
//   WORD hot spot x, WORD hot spot y,
//   BITMAPINFOHEADER: DWORD size (40 or more), LONG width w, LONG height 2 x h (the two masks),
//     WORD planes 1, WORD bit count 1, DWORD compression 0, then five fields not read,
//   the colour table (two RGBQUADs when its count field is 0; not used: the masks are black and white),
//   the XOR mask and then the AND mask: h rows each, the bottom row first, one bit per pixel (the
//   most significant bit leftmost), every row padded to 4 bytes.
// Only monochrome (1-bit) cursors are read; the hot spot lies inside the picture.
#pragma once

#include "Platform/win32/WinTypes.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

#define RT_CURSOR_ID 1

namespace tqwin {

// A pixel as its two mask bits make it: (AND << 1) | XOR.
enum class CursorPixel : BYTE { Black = 0, White = 1, Clear = 2, Invert = 3 };

struct CursorPicture {
    LONG width = 0;
    LONG height = 0;
    POINT hotSpot{0, 0};
    std::vector<CursorPixel> pixels;  // rows top first

    CursorPixel At(LONG x, LONG y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

inline constexpr size_t kCursorHotSpotSize = 4;
inline constexpr size_t kCursorInfoHeaderSize = 40;
inline constexpr LONG kCursorMaxSide = 256;

// Nothing when the bytes are no monochrome cursor of this layout.
std::optional<CursorPicture> ReadCursorResource(std::span<const BYTE> bytes);
// The picture in the layout above (what a resource compiler makes of a cursor file).
std::vector<BYTE> WriteCursorResource(const CursorPicture& picture);
// Nearest-neighbour to another size; the hot spot moves with the picture.
CursorPicture ScaleCursorPicture(const CursorPicture& picture, LONG width, LONG height);

// The work of LoadImageA(IMAGE_CURSOR): a module's cursor resource (module null: the system cursors
// by IDC_ number), at its own size, or at width x height where given, or at the system's cursor
// size (SM_CXCURSOR) for `defaultSize` where a side is 0. A shared cursor is loaded once per module,
// name and size and lives as long as the process. Null with ERROR_RESOURCE_NAME_NOT_FOUND when the
// module has no such cursor, ERROR_RESOURCE_DATA_NOT_FOUND when its bytes are no cursor.
HCURSOR LoadModuleCursor(HINSTANCE module, LPCSTR name, int width, int height, bool defaultSize, bool shared);
// The picture of a cursor loaded from a module; null for the system cursors and for other handles.
std::shared_ptr<const CursorPicture> CursorPictureOf(HCURSOR cursor);

}  // namespace tqwin
