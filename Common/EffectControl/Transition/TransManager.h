// The one capture surface and capture texture shared by every transition: the surface receives the
// old screen in the frame a transition starts, the texture is where each transition uploads its own
// old screen just before drawing it.
#pragma once

#include <windows.h>

#include "Lib/app/DebugHierarchy.h"

class CGraphics;
class CSTexture;
class CTexture;
class CVSurface;
class CVTexture;
class TWork_ITransition;

class CTransManager : public virtual CDebugHierarchy {
public:
    CTransManager() = default;
    ~CTransManager() override { Release(); }
    CTransManager(const CTransManager&) = delete;
    CTransManager& operator=(const CTransManager&) = delete;

    // S_OK when a large enough texture is there already, S_FALSE when both were (re)made.
    HRESULT Create(CGraphics* graphics);
    void Release();
    // Null while another work holds the surface.
    CVSurface* ClaimCapture(TWork_ITransition* work);
    void ReleaseCapture(TWork_ITransition* work);
    UINT GetCaptureTextureSize() const;
    // Uploads the system copy into the capture texture; the capture texture (or null) either way.
    CTexture* UploadTexture(CSTexture* source);

    CVSurface* GetCaptureSurface() const { return captureSurface_; }
    CVTexture* GetCaptureTexture() const { return captureTexture_; }
    TWork_ITransition* GetOwner() const { return owner_; }

private:
    CVTexture* captureTexture_ = nullptr;
    CVSurface* captureSurface_ = nullptr;
    CGraphics* graphics_ = nullptr;
    TWork_ITransition* owner_ = nullptr;
    CSTexture* uploaded_ = nullptr;  // the system copy the capture texture holds
};

extern CTransManager g_TransManager;

// Start-up (after the device exists) and shutdown.
HRESULT InitTransitionManager();
void ReleaseTransitionManager();
