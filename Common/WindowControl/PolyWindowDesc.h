// The nine-slice frame descriptor as layout files store it (41 consecutive u32), and the readers
// that take it and point lists from a layout file's data block.
#pragma once

#include <windows.h>

#include <cstdint>

class CCdReader31;
class CTexture;

struct SPolyWindowPart {
    std::int32_t sourceX = 0;
    std::int32_t sourceY = 0;
    std::uint32_t flags = 0;  // bits 0-1 horizontal mode, 4-5 vertical mode, 0x10000000 absent
};

struct SPolyWindowDesc {
    // left, right, top, bottom, centre width, centre height
    std::int32_t slices[6] = {};
    // TopLeft, TopRight, BottomLeft, BottomRight, Top, Bottom, Left, Right, Center
    SPolyWindowPart parts[9] = {};
    const POINT* stateOffsets = nullptr;
    std::uint32_t stateCount = 0;
    std::int32_t minWidth = 0, minHeight = 0;  // -1: the natural size
    std::int32_t maxWidth = 0, maxHeight = 0;  // -1: the screen limits
    std::int32_t inset[4] = {};                // left, top, right, bottom
    CTexture* texture = nullptr;
};

inline constexpr std::uint32_t kRcLayoutValues = 41;
inline constexpr std::uint32_t kRcLayoutBytes = kRcLayoutValues * 4;

// Coordinates and sizes of layout files are bounded where read: past every picture and screen, and
// small enough that the sums and products the layouts make of them stay within int.
inline constexpr std::int32_t kLayoutValueLimit = 32768;
// The next u32 as a signed value within +-kLayoutValueLimit.
std::int32_t ReadLayoutValue(CCdReader31& cursor);

// Reads the 41 stored values in file order (bounded); the list, count and texture are left alone.
void ReadRcLayout(CCdReader31& cursor, SPolyWindowDesc& desc);
// Reads count (x, y) pairs of u32.
void ReadRcPointList(CCdReader31& cursor, POINT* points, std::uint32_t count);
