/*
 * Keeps the capture surface and capture texture that the transitions share. Create sizes both from
 * the screen and Release gives them back; in between, owner_ records which work holds the surface,
 * and uploaded_ records which system texture the capture texture holds. Until Create has
 * succeeded, a claim yields null and an upload fails.
 */
#include "Common/EffectControl/Transition/TransManager.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"

CTransManager g_TransManager;

HRESULT InitTransitionManager() {
    const HRESULT hr = g_TransManager.Create(&g_Graphics);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return hr;
}

void ReleaseTransitionManager() { g_TransManager.Release(); }

HRESULT CTransManager::Create(CGraphics* graphics) {
    if (!graphics) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    const DWORD w = NextPowerOfTwo(CGraphics::GetScreenWidth());
    const DWORD h = NextPowerOfTwo(CGraphics::GetScreenHeight());
    if (w == static_cast<DWORD>(-1) || h == static_cast<DWORD>(-1))
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The texture is square, with the larger side: 800 by 600 rounds up to 1024 and 1024, so the
    // edge is 1024.
    const UINT edge = w > h ? w : h;
    if (captureTexture_ && captureTexture_->GetWidth() >= edge) return S_OK;
    Release();
    HRESULT hr = graphics->CreateVTexture(&captureTexture_, edge, 1, D3DFMT_UNKNOWN, false, "TransCapture");
    if (FAILED(hr)) {
        captureTexture_ = nullptr;
        return ReportHResult(TQ_HERE, hr);
    }
    hr = graphics->CreateVSurface(&captureSurface_, CGraphics::GetScreenWidth(), CGraphics::GetScreenHeight(),
                                  kSurfaceFormatBackBuffer, true, true, "TransCapture");
    if (FAILED(hr)) {
        captureSurface_ = nullptr;
        // graphics_ is not set yet, so Release would return early and leave this texture behind;
        // it has to be deleted here.
        graphics->DeleteVTexture(captureTexture_);
        captureTexture_ = nullptr;
        return ReportHResult(TQ_HERE, hr);
    }
    graphics_ = graphics;
    owner_ = nullptr;
    return S_FALSE;
}

void CTransManager::Release() {
    if (!graphics_) return;
    graphics_->DeleteVTexture(captureTexture_);
    graphics_->DeleteVSurface(captureSurface_);
    captureTexture_ = nullptr;
    captureSurface_ = nullptr;
    graphics_ = nullptr;
    // Forgotten along with the texture, so that a new texture is not taken to hold the old picture
    // already.
    uploaded_ = nullptr;
}

CVSurface* CTransManager::ClaimCapture(TWork_ITransition* work) {
    // The current holder may claim again and gets the same surface.
    if (owner_ && owner_ != work) return nullptr;
    owner_ = work;
    return captureSurface_;
}

void CTransManager::ReleaseCapture(TWork_ITransition* work) {
    // A call from a work that is not the holder changes nothing.
    if (owner_ == work) owner_ = nullptr;
}

UINT CTransManager::GetCaptureTextureSize() const { return captureTexture_ ? captureTexture_->GetWidth() : 0; }

CTexture* CTransManager::UploadTexture(CSTexture* source) {
    if (!source) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error"), nullptr;
    if (!captureTexture_) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error"), nullptr;
    // An old screen does not change after its copy, and a reset restores the attached one: while the
    // same copy stays attached, the texture already holds it.
    if (captureTexture_->GetAttached() == source && uploaded_ == source) return captureTexture_;
    HRESULT hr = S_OK;
    if (captureTexture_->GetAttached() != source && FAILED(hr = captureTexture_->AttachSurface(source)))
        ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = captureTexture_->UpdateFromSurface(false))) {
        ReportHResult(TQ_HERE, hr);
        // Makes the next call upload again even for the same source.
        uploaded_ = nullptr;
    } else {
        // Records what is really attached, not the source asked for: after a failed attach the two
        // can differ, and the next call must not skip its upload.
        uploaded_ = captureTexture_->GetAttached();
    }
    return captureTexture_;
}
