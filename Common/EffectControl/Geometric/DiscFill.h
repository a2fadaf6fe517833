// The disc fill of the geometry helpers: one byte value written into every pixel of a disc in an
// 8-bit image (the save screen's thumbnail mask).
#pragma once

#include <windows.h>

// An 8-bit image: one byte per pixel from the first byte, rows a pitch apart.
struct SImage8 {
    BYTE* pixels;
    LONG width, height, pitch;
};

// Rows cy - r .. cy + r - 1 (half-widths by the midpoint circle rule), clipped to the image; a
// negative radius counts as its size. spanBuffer, when given, holds r + 1 integers. False only
// when there is no image.
bool FillDiscInImage(const SImage8* image, LONG cx, LONG cy, LONG radius, BYTE value, LONG* spanBuffer);
// The half-widths h[0..r] of the disc's rows.
void FillCircleSpans(LONG radius, LONG* h);
