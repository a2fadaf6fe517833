// Pixel formats of the software device: sizes, and conversion of rows to and from 32-bit ARGB.
#pragma once

#include <d3d9.h>

#include <cstdint>

namespace tqd3d {

// Bytes per pixel of a format the device stores, 0 for any other.
UINT BytesPerPixel(D3DFORMAT format);
bool IsColorFormat(D3DFORMAT format);     // formats textures, surfaces and render targets may have
bool IsDepthFormat(D3DFORMAT format);
bool HasAlphaChannel(D3DFORMAT format);

// Rows of pixels to and from A8R8G8B8. Formats without alpha read as opaque; writing drops what the
// format cannot hold (channels are rounded to the nearest level).
void RowToArgb(D3DFORMAT format, const void* src, std::uint32_t* dst, int count);
void RowFromArgb(D3DFORMAT format, const std::uint32_t* src, void* dst, int count);

std::uint32_t PixelToArgb(D3DFORMAT format, const void* src);
void PixelFromArgb(D3DFORMAT format, std::uint32_t argb, void* dst);

}  // namespace tqd3d
