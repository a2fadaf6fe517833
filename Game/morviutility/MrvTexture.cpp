/*
 * Builds and releases pairs of a system-memory texture and the video texture uploaded from it. A
 * picture first lands in the system texture, either by a 4ag load job or by a copy from a sheet;
 * the video texture is then created, attached to it and updated. CMrvTexture does this for a list
 * of rectangles and keeps all pairs or none.
 */
#include "Game/morviutility/MrvTexture.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/Utilitys/Image4ag.h"
#include "Common/Utilitys/Image4agTexture.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>
#include <new>

HRESULT MrvCreateSystemTexture(CSTexture* texture, UINT width, UINT height, D3DFORMAT format) {
    if (!texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The texture is square: a 640 by 480 picture gets an edge of 1024.
    return texture->Create(&g_Graphics, NextPowerOfTwo(std::max(width, height)), format);
}

HRESULT MrvCreateTexture(CVTexture** texture, UINT width, UINT height, D3DFORMAT format, const char* name) {
    if (!texture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return g_Graphics.CreateVTexture(texture, NextPowerOfTwo(std::max(width, height)), 1, format, false, name);
}

HRESULT MrvUploadTexture(CVTexture* video, CSTexture* system) {
    if (!video || !system) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (HRESULT hr = video->AttachSurface(system); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (HRESULT hr = video->UpdateFromSurface(true); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT MrvCreateTextureFromSurface(STexturePair* pair, CSTexture* system, D3DFORMAT format, const char* name) {
    if (!pair || !system) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The width serves for both sides, as system textures made here are square. If the upload
    // below fails, the new video texture stays in the pair, so the caller still has to release the
    // pair.
    if (HRESULT hr = MrvCreateTexture(&pair->video, system->GetWidth(), system->GetWidth(), format, name); FAILED(hr))
        return hr;
    return MrvUploadTexture(pair->video, system);
}

DWORD MrvStart4agJob(CSTexture* texture, HANDLE file, const char* fileName, DWORD index, SIZE* size) {
    // The size must be known before the job starts, because the job is given it to create the
    // texture.
    if (FAILED(Get4agImageSize(file, fileName, index, size))) return 0xFFFFFFFFu;
    DWORD id = 0xFFFFFFFFu;
    if (FAILED(Start4agTextureLoadJob(texture, size, file, index, true, 0, 0, static_cast<D3DFORMAT>(0), fileName,
                                      nullptr, 0, &id, k4agJobBoost)))
        return 0xFFFFFFFFu;
    return id;
}

void MrvReleaseTexturePair(STexturePair* pair) {
    if (!pair) return;
    if (pair->video) {
        // The video texture lets go of its restore source before either of the two is destroyed.
        pair->video->DetachSurface();
        g_Graphics.DeleteVTexture(pair->video);
    }
    if (pair->system) pair->system->Release();
    *pair = STexturePair{};
}

void CMrvTexture::Free() {
    for (DWORD i = 0; i < count_; ++i) MrvReleaseTexturePair(&pairs_[i]);
    pairs_.reset();
    count_ = 0;
}

HRESULT CMrvTexture::CreateFromRects(CSTexture* source, DWORD count, const RECT* rects) {
    Free();
    if (!source || !rects || count == 0) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    pairs_.reset(new (std::nothrow) STexturePair[count]);
    if (!pairs_) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // Set before the loop so that Free() on a failure reaches the pairs already built; those not
    // yet filled hold null pointers and are skipped.
    count_ = count;
    for (DWORD i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        STexturePair& pair = pairs_[i];
        pair.source = r;
        // A rectangle of (10, 20, 74, 52) gives 64 by 32, and so a texture with an edge of 64.
        pair.size = SIZE{r.right - r.left, r.bottom - r.top};
        HRESULT hr = S_OK;
        pair.system.reset(new (std::nothrow) CSTexture);
        if (!pair.system) hr = E_OUTOFMEMORY;
        if (SUCCEEDED(hr))
            hr = MrvCreateSystemTexture(pair.system.get(), static_cast<UINT>(pair.size.cx),
                                        static_cast<UINT>(pair.size.cy), static_cast<D3DFORMAT>(0));
        if (SUCCEEDED(hr))
            hr = GsCopyTextureToTexture(pair.system->GetD3DObject(), 0, 0, source->GetD3DObject(), &r);
        if (SUCCEEDED(hr))
            hr = MrvCreateTextureFromSurface(&pair, pair.system.get(), static_cast<D3DFORMAT>(0), "UnKnown");
        if (FAILED(hr)) {
            Free();
            return TraceHr(hr, TQ_HERE, kLogError, "error");
        }
    }
    return S_OK;
}
