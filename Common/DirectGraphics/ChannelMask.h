// Pixel layouts and the small shared helpers of the pixel code: channel masks of the formats the
// software pixel routines handle, channel shifts, rectangle clipping and union, blend-mode names.
#pragma once

#include <d3d9.h>

// Bytes per pixel and channel masks of a pixel format.
struct SFormatMasks {
    DWORD bytesPerPixel;
    DWORD red;
    DWORD green;
    DWORD blue;
    DWORD alpha;
};

// The layout of A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A4R4G4B4, X4R4G4B4 (UNKNOWN: all zero). Logs
// "error" and returns false for a null out pointer or any other format (bytes per pixel then 0).
bool GetFormatChannelMasks(D3DFORMAT format, SFormatMasks* out);

// How an 8-bit value v goes into the channel of `mask`: (v >> loss) << position; width counts the
// bits from the lowest to the highest set bit. Channels wider than 8 bits give loss and position 0.
void GetChannelShiftAndBits(DWORD mask, DWORD bytesPerPixel, BYTE* loss, BYTE* position, BYTE* width);

// Clips `rect` against `clip`, moving each edge that lies outside; `offsets` (may be null) receives
// how far each edge moved (left, top, right, bottom). True when something is left.
bool ClipRect(RECT* offsets, const RECT* clip, RECT* rect);

// Bounding rectangle of a and b (result may be a or b).
void UnionRect(RECT* result, const RECT* a, const RECT* b);

// Name of software blend mode 0-19, "unknown" for any other.
const char* GetBlendModeName(DWORD mode);
