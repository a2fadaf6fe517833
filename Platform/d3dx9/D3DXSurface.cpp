// Texture fills, surface loads and vertex sizes.
#include <d3dx9.h>

#include "Platform/d3d9/SurfaceOps.h"
#include "Platform/d3d9/VertexFormat.h"

#include <algorithm>
#include <mutex>
#include <vector>

UINT D3DXGetFVFVertexSize(DWORD fvf) { return tqd3d::DescribeFvf(fvf).size; }

// Walks the mip levels from the largest down and calls the function once per texel. A level that
// fails ends the run, and the levels before it stay filled.
HRESULT D3DXFillTexture(IDirect3DTexture9* texture, LPD3DXFILL2D function, void* data) {
    if (!texture || !function) return D3DERR_INVALIDCALL;
    const DWORD levels = texture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc;
        if (FAILED(texture->GetLevelDesc(level, &desc))) return D3DERR_INVALIDCALL;
        // Like D3DX, fill textures the CPU may not lock (the default pool) as well: write the level's memory.
        D3DLOCKED_RECT lr;
        const bool locked = SUCCEEDED(texture->LockRect(level, &lr, nullptr, 0));
        if (!locked) {
            tqd3d::SurfaceImpl* surface = tqd3d::ToImpl(texture)->Level(level);
            // A failed lock is accepted only in the default pool; in another pool it ends the
            // fill.
            if (desc.Pool != D3DPOOL_DEFAULT || !surface) return D3DERR_INVALIDCALL;
            surface->PrepareAccess();
            lr.pBits = surface->Bits();
            lr.Pitch = surface->Pitch();
        }
        const UINT bpp = tqd3d::BytesPerPixel(desc.Format);
        const D3DXVECTOR2 size(1.0f / static_cast<float>(desc.Width), 1.0f / static_cast<float>(desc.Height));
        for (UINT y = 0; y < desc.Height; ++y) {
            auto* row = static_cast<BYTE*>(lr.pBits) + static_cast<std::size_t>(y) * lr.Pitch;
            for (UINT x = 0; x < desc.Width; ++x) {
                // The coordinate is the texel's centre, not its corner: in a level 4 wide, size.x
                // is 0.25, so x = 0 gives 0.125 and x = 3 gives 0.875.
                const D3DXVECTOR2 coord((x + 0.5f) * size.x, (y + 0.5f) * size.y);
                D3DXVECTOR4 v(0, 0, 0, 0);
                function(&v, &coord, &size, data);
                // x, y, z, w are read as red, green, blue, alpha; the conversion clamps each to
                // 0..1 and rounds to 8 bits, so (1, 0.5, 0, 1) packs to 0xFFFF8000.
                const D3DCOLOR c = D3DXCOLOR(v.x, v.y, v.z, v.w);
                tqd3d::PixelFromArgb(desc.Format, c, row + static_cast<std::size_t>(x) * bpp);
            }
        }
        if (locked)
            texture->UnlockRect(level);
        else
            tqd3d::ToImpl(texture)->Level(level)->Touch();  // a new contents generation, as an unlock gives
    }
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                   IDirect3DSurface9* srcSurface, const PALETTEENTRY*, const RECT* srcRect,
                                   DWORD filter, D3DCOLOR colorKey) {
    if (!destSurface || !srcSurface) return D3DERR_INVALIDCALL;
    tqd3d::SurfaceImpl* d = tqd3d::ToImpl(destSurface);
    tqd3d::SurfaceImpl* s = tqd3d::ToImpl(srcSurface);
    if (!tqd3d::IsColorFormat(d->Format()) || !tqd3d::IsColorFormat(s->Format())) return D3DERR_INVALIDCALL;
    const RECT sr = srcRect ? *srcRect : RECT{0, 0, s->Width(), s->Height()};
    const RECT dr = destRect ? *destRect : RECT{0, 0, d->Width(), d->Height()};
    if (!tqd3d::RectInSurface(sr, *s) || !tqd3d::RectInSurface(dr, *d)) return D3DERR_INVALIDCALL;
    // One surface cannot be both source and destination, even when the two rectangles do not
    // overlap.
    if (d == s) return D3DERR_INVALIDCALL;
    // The low byte holds the filter and the flags above it are dropped: triangle with dither,
    // 0x80004, becomes 4. D3DX_DEFAULT has all bits set, so it must be tested before masking, or
    // it would become 0xFF and be refused below.
    const DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : (filter & 0xFF);
    if (kind < D3DX_FILTER_NONE || kind > D3DX_FILTER_BOX) return D3DERR_INVALIDCALL;
    std::lock_guard lock(d->Device()->Mutex());
    // Checked under the device mutex, which stays held until the function returns, through the
    // copy and the colour key pass.
    if (d->Busy() || s->Busy()) return D3DERR_INVALIDCALL;
    s->PrepareAccess();
    d->PrepareAccess();
    const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const bool sameSize = dw == sr.right - sr.left && dh == sr.bottom - sr.top;
    if (kind == D3DX_FILTER_NONE && !sameSize) {
        // No filter: the overlapping part is copied and the rest of the destination is left as it is.
        const int w = std::min<int>(dw, sr.right - sr.left), h = std::min<int>(dh, sr.bottom - sr.top);
        // Both rectangles shrink to the smaller width and height: a 100x32 source into a 64x64
        // destination copies 64x32 from the top left corners.
        tqd3d::CopyRect(*s, RECT{sr.left, sr.top, sr.left + w, sr.top + h}, *d,
                        RECT{dr.left, dr.top, dr.left + w, dr.top + h}, D3DTEXF_NONE);
    } else {
        // Linear, triangle and box all become a linear copy. No filter gets here only when the
        // sizes match, where point sampling copies texel for texel.
        tqd3d::CopyRect(*s, sr, *d, dr, kind == D3DX_FILTER_POINT || kind == D3DX_FILTER_NONE ? D3DTEXF_POINT
                                                                                              : D3DTEXF_LINEAR);
    }
    if (colorKey != 0) {
        // Pixels that matched the key in the source become transparent black.
        std::vector<std::uint32_t> row(static_cast<std::size_t>(dw));
        const UINT bpp = tqd3d::BytesPerPixel(d->Format());
        // The key needs equal sizes, since only then does column x of a source row line up with
        // column x of the destination row.
        for (int y = 0; y < dh && sameSize; ++y) {
            std::vector<std::uint32_t> src(static_cast<std::size_t>(dw));
            // The key is compared with the source's own colours, because converting to the
            // destination format may already have changed the copied ones.
            tqd3d::RowToArgb(s->Format(), s->ReadRow(sr.top + y) + static_cast<std::size_t>(sr.left) * tqd3d::BytesPerPixel(s->Format()),
                             src.data(), dw);
            BYTE* dp = d->Row(dr.top + y) + static_cast<std::size_t>(dr.left) * bpp;
            // The destination row is read back, its matching pixels are zeroed, and the whole row
            // is written again.
            tqd3d::RowToArgb(d->Format(), dp, row.data(), dw);
            for (int x = 0; x < dw; ++x)
                if (src[x] == colorKey) row[x] = 0;
            tqd3d::RowFromArgb(d->Format(), row.data(), dp, dw);
        }
    }
    d->Touch();
    return D3D_OK;
}
