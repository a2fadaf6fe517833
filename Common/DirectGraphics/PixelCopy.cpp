/*
 * Converts, fills and copies pixel blocks on the processor, in memory that Direct3D 9 surfaces
 * expose while locked. Format knowledge comes from the channel masks of GetFormatChannelMasks: a
 * pixel is read as an integer, split by mask into 8-bit values and packed again by the target's
 * masks. The surface functions measure, lock, run a raw kernel and unlock, also when the kernel
 * reports failure. The texture functions fetch level 0 and hand it down, so a screen-to-texture
 * copy passes through the screen-to-surface and surface-to-surface copies.
 */
#include "Common/DirectGraphics/PixelCopy.h"

#include <cstring>

#include "Common/DirectGraphics/ChannelMask.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/ScopedRef.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Lib/app/TraceLog.h"

#include <d3dx9.h>

namespace {

// These values index the channel arrays below, so every array of channel values has to be filled
// in this order.
enum { kRed, kGreen, kBlue, kAlpha, kChannels };

DWORD ChannelMask(const SFormatMasks& m, int c) {
    switch (c) {
        case kRed: return m.red;
        case kGreen: return m.green;
        case kBlue: return m.blue;
        default: return m.alpha;
    }
}

// Goes through memcpy because a pixel address need not be aligned for a wider integer. The low
// byte comes first, which matches the masks on little-endian x86.
DWORD ReadPixel(const BYTE* p, DWORD bytes) {
    switch (bytes) {
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case 1: return *p;
        // Three-byte pixels land here: bytes 10 20 30 (hex) give 0x00302010, the top byte staying
        // 0. Of a pixel wider than 4 bytes only the first 4 are read.
        default: {
            std::uint32_t v = 0;
            std::memcpy(&v, p, bytes < 4 ? bytes : 4);
            return v;
        }
    }
}

// Mirror of ReadPixel: writes exactly the pixel's own bytes (at most 4), so a 3-byte pixel does
// not spill into its neighbour.
void WritePixel(BYTE* p, DWORD bytes, DWORD value) {
    switch (bytes) {
        case 4: std::memcpy(p, &value, 4); break;
        case 2: {
            const std::uint16_t v = static_cast<std::uint16_t>(value);
            std::memcpy(p, &v, 2);
            break;
        }
        case 1: *p = static_cast<BYTE>(value); break;
        default: std::memcpy(p, &value, bytes < 4 ? bytes : 4); break;
    }
}

// How an 8-bit value fits one channel: loss is the number of low bits dropped, position the shift
// to the channel's lowest bit. A mask of 0 means that the format lacks the channel.
struct SPlacement {
    DWORD mask;
    BYTE loss;
    BYTE position;
};

SPlacement Place(DWORD mask, DWORD bytes) {
    SPlacement p{mask, 0, 0};
    GetChannelShiftAndBits(mask, bytes, &p.loss, &p.position, nullptr);
    return p;
}

// (v >> loss) << position over the channels the format has; bytes are alpha, red, green, blue.
DWORD PackChannels(const SFormatMasks& m, const DWORD (&value8)[kChannels]) {
    DWORD pixel = 0;
    for (int c = 0; c < kChannels; ++c) {
        const DWORD mask = ChannelMask(m, c);
        // An absent channel adds nothing, so its value is dropped without an error.
        if (!mask) continue;
        const SPlacement p = Place(mask, m.bytesPerPixel);
        // With mask 0xF800 (loss 3, position 11) the value 200 becomes 25, then 0xC800. The 0xFF
        // keeps a wide input from reaching into the next channel.
        pixel |= ((value8[c] & 0xFFu) >> p.loss) << p.position;
    }
    return pixel;
}

}  // namespace

bool GsConvertPixels(void* dst, INT dstPitch, D3DFORMAT dstFormat, const void* src, INT srcPitch, D3DFORMAT srcFormat,
                     UINT width, UINT height) {
    // Both formats are looked up before the equality test, so an unknown format fails even where a
    // plain copy would do.
    SFormatMasks dm{}, sm{};
    if (!GetFormatChannelMasks(dstFormat, &dm) || !GetFormatChannelMasks(srcFormat, &sm)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    auto* d = static_cast<BYTE*>(dst);
    auto* s = static_cast<const BYTE*>(src);
    // Equal formats are copied bytewise, which keeps full precision and also the bits that no mask
    // covers. Only width x bytes per pixel is copied, so row padding stays as it was; the two
    // blocks must not overlap, as memcpy requires.
    if (dstFormat == srcFormat) {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * dm.bytesPerPixel;
        for (UINT y = 0; y < height; ++y, d += dstPitch, s += srcPitch) std::memcpy(d, s, rowBytes);
        return true;
    }
    // The shifts depend only on the two formats, so they are worked out once here and the pixel
    // loop does no mask analysis.
    SPlacement out[kChannels];
    DWORD inMask[kChannels], inPos[kChannels], inMax[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        out[c] = Place(ChannelMask(dm, c), dm.bytesPerPixel);
        const SPlacement in = Place(ChannelMask(sm, c), sm.bytesPerPixel);
        inMask[c] = in.mask;
        inPos[c] = in.position;
        // Largest value the source channel can hold, 31 for mask 0xF800; it is 0 for an absent
        // channel, which the loop uses as its test before dividing.
        inMax[c] = in.mask >> in.position;
    }
    for (UINT y = 0; y < height; ++y, d += dstPitch, s += srcPitch) {
        const BYTE* sp = s;
        BYTE* dp = d;
        for (UINT x = 0; x < width; ++x, sp += sm.bytesPerPixel, dp += dm.bytesPerPixel) {
            const DWORD pixel = ReadPixel(sp, sm.bytesPerPixel);
            DWORD result = 0;
            for (int c = 0; c < kChannels; ++c) {
                if (!out[c].mask) continue;
                // Default for a channel that the source lacks: alpha becomes fully opaque, a
                // colour becomes 0.
                DWORD v8 = c == kAlpha ? 255u : 0u;
                // Scales by the channel maximum instead of shifting, so full strength maps to 255:
                // a 5-bit 31 gives 255, and 16 gives 16 * 255 / 31 = 131. Packing 131 into 5 bits
                // (>> 3) returns 16.
                if (inMax[c]) v8 = ((pixel & inMask[c]) >> inPos[c]) * 255u / inMax[c];
                result |= (v8 >> out[c].loss) << out[c].position;
            }
            WritePixel(dp, dm.bytesPerPixel, result);
        }
    }
    return true;
}

// Spreads the colour into channel values and lets PackChannels place them. The failure value 0 can
// also be a valid pixel, so a caller that must tell them apart checks the format itself, as
// GsFillSurfaceRect does.
DWORD PackColorForFormat(D3DFORMAT format, D3DCOLOR argb) {
    SFormatMasks m{};
    if (!GetFormatChannelMasks(format, &m)) {
        Trace(TQ_HERE, kLogError, "error");
        return 0;
    }
    const DWORD v[kChannels] = {(argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu, argb >> 24};
    return PackChannels(m, v);
}

DWORD PackColorForFormatAlpha(D3DFORMAT format, COLORREF color, DWORD alpha) {
    SFormatMasks m{};
    if (!GetFormatChannelMasks(format, &m)) {
        Trace(TQ_HERE, kLogError, "error");
        return 0;
    }
    // A COLORREF holds red in its low byte, the reverse of D3DCOLOR: 0x00112233 has red 0x33,
    // green 0x22 and blue 0x11.
    const DWORD v[kChannels] = {color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu, alpha & 0xFFu};
    return PackChannels(m, v);
}

namespace {
// Shared body of the three fill kernels; T sets the pixel size and value is cut to its low bits. A
// width or height of 0 or less writes nothing.
template <class T>
int FillRows(void* first, INT pitch, DWORD value, int width, int height) {
    const T v = static_cast<T>(value);
    auto* row = static_cast<BYTE*>(first);
    for (int y = 0; y < height; ++y, row += pitch) {
        if (width <= 0) continue;
        // memset repeats a single byte, so it serves only 1-byte pixels; wider ones are stored one
        // at a time through memcpy, whatever the row's alignment.
        if constexpr (sizeof(T) == 1) {
            std::memset(row, v, static_cast<std::size_t>(width));
        } else {
            for (int x = 0; x < width; ++x) std::memcpy(row + x * sizeof(T), &v, sizeof(T));
        }
    }
    // 0 is the success code that GsFillSurfaceRect tests for.
    return 0;
}
}  // namespace

int FillRows8(void* first, INT pitch, DWORD value, int width, int height) {
    return FillRows<std::uint8_t>(first, pitch, value, width, height);
}
int FillRows16(void* first, INT pitch, DWORD value, int width, int height) {
    return FillRows<std::uint16_t>(first, pitch, value, width, height);
}
int FillRows32(void* first, INT pitch, DWORD value, int width, int height) {
    return FillRows<std::uint32_t>(first, pitch, value, width, height);
}

HRESULT GsFillSurfaceRect(IDirect3DSurface9* surface, COLORREF color, DWORD alpha, const RECT* rect) {
    if (!surface) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    D3DSURFACE_DESC desc{};
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Starts as the whole surface. A given rectangle is cut to it so that the kernel stays inside:
    // on a 100 x 50 surface (-10, 20, 40, 80) becomes (0, 20, 40, 50), which is 40 x 30 pixels.
    RECT fill{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    if (rect) {
        fill = *rect;
        if (fill.left < 0) fill.left = 0;
        if (fill.top < 0) fill.top = 0;
        if (fill.right > static_cast<LONG>(desc.Width)) fill.right = static_cast<LONG>(desc.Width);
        if (fill.bottom > static_cast<LONG>(desc.Height)) fill.bottom = static_cast<LONG>(desc.Height);
    }
    SFormatMasks m{};
    if (!GetFormatChannelMasks(desc.Format, &m)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const DWORD value = PackColorForFormatAlpha(desc.Format, color, alpha);
    // The kernel is chosen before the lock, so an unsupported pixel size, such as 3 bytes, returns
    // with nothing to unlock.
    int (*kernel)(void*, INT, DWORD, int, int) = nullptr;
    switch (m.bytesPerPixel) {
        case 1: kernel = FillRows8; break;
        case 2: kernel = FillRows16; break;
        case 4: kernel = FillRows32; break;
        default:
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
    }
    D3DLOCKED_RECT locked{};
    hr = surface->LockRect(&locked, &fill, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // pBits addresses the top-left pixel of the locked rectangle, not of the surface, so the
    // kernel gets no offset, only the size.
    const int result = kernel(locked.pBits, locked.Pitch, value, fill.right - fill.left, fill.bottom - fill.top);
    // Unlocks before the result is looked at, so a failed fill does not leave the surface locked.
    surface->UnlockRect();
    if (result != 0) return ReportHResult(TQ_HERE, E_FAIL);
    return S_OK;
}

// Copies without scaling: the size comes from the source alone and (x, y) only places it.
// Differing formats are converted by GsConvertPixels.
HRESULT GsCopySurfaceRect(IDirect3DSurface9* dst, LONG x, LONG y, IDirect3DSurface9* src, const RECT* srcRect) {
    if (!dst || !src) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    D3DSURFACE_DESC dd{}, sd{};
    HRESULT hr = dst->GetDesc(&dd);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = src->GetDesc(&sd);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    RECT dstRect{x, y, x + static_cast<LONG>(sd.Width), y + static_cast<LONG>(sd.Height)};
    if (srcRect) {
        // Moves the source rectangle to (x, y) with its size kept: (5, 5, 25, 15) copied to (10,
        // 0) gives (10, 0, 30, 10). An empty or inverted rectangle is refused before anything is
        // locked.
        dstRect = RECT{x, y, x + srcRect->right - srcRect->left, y + srcRect->bottom - srcRect->top};
        if (dstRect.right - dstRect.left <= 0 || dstRect.bottom - dstRect.top <= 0)
            return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    }
    D3DLOCKED_RECT dl{}, sl{};
    hr = dst->LockRect(&dl, &dstRect, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = src->LockRect(&sl, srcRect, D3DLOCK_READONLY);
    if (FAILED(hr)) {
        // The destination is already locked here and has to be released before the early return.
        dst->UnlockRect();
        return ReportHResult(TQ_HERE, hr);
    }
    hr = S_OK;
    if (!GsConvertPixels(dl.pBits, dl.Pitch, dd.Format, sl.pBits, sl.Pitch, sd.Format,
                         static_cast<UINT>(dstRect.right - dstRect.left), static_cast<UINT>(dstRect.bottom - dstRect.top))) {
        // Does not return at once: control must still reach the two unlocks below, and hr carries
        // the failure out.
        Trace(TQ_HERE, kLogError, "error");
        hr = E_FAIL;
    }
    src->UnlockRect();
    dst->UnlockRect();
    return hr;
}

// Fills mip level 0 only; any further levels keep their old pixels. The holder releases the level
// on every return.
HRESULT GsFillTextureRect(CTexture* texture, COLORREF color, DWORD alpha, const RECT* rect) {
    if (!texture || !texture->GetD3DObject()) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    TScopedRef<IDirect3DSurface9> level;
    HRESULT hr = texture->GetD3DObject()->GetSurfaceLevel(0, level.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = GsFillSurfaceRect(level.Get(), color, alpha, rect);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT GsCopySurfaceToTexture(IDirect3DTexture9* dst, LONG x, LONG y, IDirect3DSurface9* src, const RECT* srcRect) {
    if (!dst || !src) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    TScopedRef<IDirect3DSurface9> level;
    HRESULT hr = dst->GetSurfaceLevel(0, level.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = GsCopySurfaceRect(level.Get(), x, y, src, srcRect);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Unwraps level 0 of the source, while GsCopySurfaceToTexture does the same for the destination;
// neither touches lower mip levels.
HRESULT GsCopyTextureToTexture(IDirect3DTexture9* dst, LONG x, LONG y, IDirect3DTexture9* src, const RECT* srcRect) {
    if (!dst || !src) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    TScopedRef<IDirect3DSurface9> source;
    HRESULT hr = src->GetSurfaceLevel(0, source.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = GsCopySurfaceToTexture(dst, x, y, source.Get(), srcRect);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Copies in two stages, so that the lock in GsCopySurfaceRect falls on a private copy and not on
// the screen surface. The whole screen is transferred even when srcRect is small.
HRESULT GsCopyScreenToSurface(IDirect3DSurface9* dst, LONG x, LONG y, IDirect3DDevice9* device, const RECT* srcRect) {
    if (!dst || !device) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    TScopedRef<IDirect3DSurface9> screen;
    HRESULT hr = GetScreenSurface(device, screen.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    CSSurface copy;
    hr = copy.Create(&g_Graphics, CGraphics::GetScreenWidth(), CGraphics::GetScreenHeight(), kSurfaceFormatBackBuffer);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Null rectangles take both surfaces whole, D3DX_FILTER_NONE copies without stretching, and a
    // colour key of 0 turns keying off.
    hr = D3DXLoadSurfaceFromSurface(copy.GetD3DObject(), nullptr, nullptr, screen.Get(), nullptr, nullptr,
                                    D3DX_FILTER_NONE, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = GsCopySurfaceRect(dst, x, y, copy.GetD3DObject(), srcRect);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

// Takes level 0 of the texture as the target surface. A null device is not tested here but is
// caught by GsCopyScreenToSurface.
HRESULT GsCopyScreenToTexture(CTexture* texture, LONG x, LONG y, CGraphics* graphics, const RECT* srcRect) {
    if (!texture || !graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (!texture->GetD3DObject()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    TScopedRef<IDirect3DSurface9> level;
    HRESULT hr = texture->GetD3DObject()->GetSurfaceLevel(0, level.Out());
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    hr = GsCopyScreenToSurface(level.Get(), x, y, graphics->GetDevice(), srcRect);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}
