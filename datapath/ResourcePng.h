// The two pictures the library supplies, drawn in code and kept as PNG files in memory.
#pragma once

#include <vector>

namespace tqdatapath {

// Resource type numbers, as Win32 numbers them (RT_BITMAP, RT_ICON).
constexpr unsigned kResourceBitmap = 2;
constexpr unsigned kResourceIcon = 3;

const std::vector<unsigned char>& BootPicturePng();  // 160 x 272, RGB
const std::vector<unsigned char>& IconPng();         // 32 x 32, RGBA

// A PNG file (8-bit RGB or RGBA, no interlace) of the given rows, stored without compression.
std::vector<unsigned char> EncodePng(int width, int height, bool alpha, const std::vector<unsigned char>& pixels);

}  // namespace tqdatapath
