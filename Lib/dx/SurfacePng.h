// Writing a Direct3D surface, or any 8/24/32-bit pixel rows, to a PNG file.
#pragma once

#include <d3d9.h>

// A render target (or any surface) through a system-memory copy of the same size and format.
HRESULT SaveRenderTargetAsPng(const char* fileName, IDirect3DSurface9* surface);
// An A8R8G8B8 or X8R8G8B8 surface as an 8-bit RGB PNG.
HRESULT SaveD3DSurfaceAsPng(const char* fileName, IDirect3DSurface9* surface);
// 0, or -1 when the file cannot be written. Input pixels are blue, green, red (and alpha or
// padding) at inBits per pixel; output is palette (8, with 256 four-byte entries: red, green,
// blue, unused), RGB (24) or RGBA (32).
int WritePngFile(const char* fileName, const BYTE* pixels, int outBits, int width, int height, int pitch,
                 const BYTE* palette, int inBits);
