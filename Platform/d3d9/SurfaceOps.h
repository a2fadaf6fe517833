// Pixel operations on whole surfaces: converting and scaling copies, fills, mip-level building, and
// the device contexts of GetDC. Shared by the device and the D3DX functions.
#pragma once

#include "Platform/d3d9/DeviceImpl.h"

namespace tqd3d {

// Every surface and texture handed out is one of ours.
inline SurfaceImpl* ToImpl(IDirect3DSurface9* s) { return static_cast<SurfaceImpl*>(s); }
inline TextureImpl* ToImpl(IDirect3DBaseTexture9* t) {
    return t ? static_cast<TextureImpl*>(static_cast<IDirect3DTexture9*>(t)) : nullptr;
}

// Copies a rectangle, converting the format; a different size scales with point or linear filtering.
// Both rectangles must lie inside their surfaces.
void CopyRect(SurfaceImpl& src, const RECT& srcRect, SurfaceImpl& dst, const RECT& dstRect,
              D3DTEXTUREFILTERTYPE filter);
void FillRect(SurfaceImpl& dst, const RECT& rect, D3DCOLOR color);
// The fill alone: no access hook, no new contents generation (for the frame stream's bands).
void FillPixels(SurfaceImpl& dst, const RECT& rect, D3DCOLOR color);
// 2x2 box filter of one level into the next.
void BuildMipLevel(SurfaceImpl& src, SurfaceImpl& dst);

HDC SurfaceDCAcquire(void* bits, int pitch, int width, int height, D3DFORMAT format);
void SurfaceDCRelease(HDC dc);

bool RectInSurface(const RECT& r, const SurfaceImpl& s);

}  // namespace tqd3d
