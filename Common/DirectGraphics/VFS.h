// The presenter: every frame draws into an 800 x 600 render-target texture, which is then drawn as
// one quad into the largest centred 4:3 rectangle of the back buffer; the same rectangle maps mouse
// positions from the window's client area back to the 800 x 600 screen.
#pragma once

#include <d3d9.h>

class CVFS {
public:
    CVFS();
    virtual ~CVFS();
    CVFS(const CVFS&) = delete;
    CVFS& operator=(const CVFS&) = delete;

    // The render-target texture in the current back buffer's format.
    HRESULT Create(IDirect3DDevice9* device, UINT width, UINT height);
    HRESULT ReleaseTarget();
    // Makes the target render target 0 for the frame, keeping the back buffer.
    HRESULT BeginTarget();
    // Puts the back buffer back as render target 0.
    HRESULT EndTarget();
    // Draws the target into (x, y, width, height) of the back buffer with the given filters.
    HRESULT Present(LONG x, LONG y, LONG width, LONG height, DWORD minFilter, DWORD magFilter);
    // The target's surface with a reference added; 0x80070490 without a target.
    HRESULT GetTargetSurface(IDirect3DSurface9** surface);

private:
    struct SVertex {
        float x, y, z, rhw, u, v;
    };
    SVertex vertices_[4];  // bottom-left, top-left, bottom-right, top-right
    D3DVIEWPORT9 viewport_;
    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DSurface9* surface_ = nullptr;
    IDirect3DSurface9* savedTarget_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;  // the target's depth buffer
    IDirect3DSurface9* savedDepth_ = nullptr;
};

extern CVFS g_VFS;

// On unless the "DisableVFS" marker switched it off at start-up.
bool IsPresenterEnabled();
void SetPresenterEnabled(bool enabled);

// The finished frame: the presenter's target when the presenter is on, else back buffer 0 of swap
// chain 0. The caller releases the surface.
HRESULT GetScreenSurface(IDirect3DDevice9* device, IDirect3DSurface9** surface);

// The centred 4:3 rectangle of the 800 x 600 screen in back-buffer pixels.
struct SScreenViewport {
    LONG x, y, width, height;
    double scaleX, scaleY;
};

extern SScreenViewport g_ScreenViewport;

void CalcLetterboxViewport(SScreenViewport* viewport, double* scaleX, double* scaleY, UINT backWidth, UINT backHeight);
// Client point to screen point, clamped to the screen.
void MapWindowPointToScreen(const SScreenViewport& viewport, LONG* x, LONG* y, LONG screenWidth, LONG screenHeight);
// False, with the point unchanged, when the client point lies outside the picture.
bool ScaledPointToGame(const SScreenViewport& viewport, LONG* x, LONG* y, LONG screenWidth, LONG screenHeight);
void ScaledPointToGameNoClip(const SScreenViewport& viewport, LONG* x, LONG* y, LONG screenWidth, LONG screenHeight);
// Where a popup menu opens, by the settings record's popup position: 0 (800, 600), 1 (0, 0), 2 the
// mouse in screen coordinates (in client coordinates when it is outside the picture).
void GetStartCursorPosition(POINT* point);
// Whether the client point, mapped to the screen, lies in the screen rectangle.
bool HitTestScaledPoint(const SScreenViewport& viewport, LONG clientX, LONG clientY, LONG left, LONG top, LONG width,
                        LONG height);

template <class T>
void SafeRelease(T** object) {
    if (*object) {
        (*object)->Release();
        *object = nullptr;
    }
}

template <class T>
void ReleaseAndClear(T** object) {
    (*object)->Release();
    *object = nullptr;
}
