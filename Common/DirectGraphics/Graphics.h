// The one Direct3D 9 device of the program: creation from the boot settings, the re-entrant device
// lock shared by the main and the worker thread, the rule that scene, present and state calls come
// from the creating thread only, the default states of the 800 x 600 logical screen, and the
// registry of the video textures and surfaces that survive device loss.
#pragma once

#include <d3d9.h>

#include "Lib/app/LinkList.h"
#include "Lib/app/SrcPos.h"

#include <functional>
#include <vector>

class CDebugHierarchy;
class CTexture;
class CVTexture;
class CVSurface;
class CGraphics;

inline constexpr HRESULT kHrWrongThread = static_cast<HRESULT>(0x80040202u);
inline constexpr HRESULT kHrNoDevice = static_cast<HRESULT>(0x80040203u);

// Called with the graphics object and the user word; the result is not used for control flow by
// the device itself.
using GraphicsDeviceHook = bool (*)(CGraphics* graphics, UINT_PTR user);

struct SWindowStyle {
    DWORD style;
    DWORD exStyle;
};

class CGraphics {
public:
    CGraphics();
    virtual ~CGraphics();
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;

    // Creation and modes.
    HRESULT Create(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                   D3DPRESENT_PARAMETERS* params, D3DFORMAT displayFormat, D3DFORMAT defaultTextureFormat,
                   int filterIndex, UINT fullScreenWidth, UINT fullScreenHeight, UINT windowWidth, UINT windowHeight,
                   bool mipmaps);
    void Destroy();
    bool SetDeviceHooks(GraphicsDeviceHook lost, GraphicsDeviceHook reset, UINT_PTR user);
    bool SetWindowStyles(int index, SWindowStyle style);
    void SetWindowPosition(int x, int y);
    void ApplyWindowPlacement(HWND window, int mode, UINT width, UINT height, bool show);
    void FillPresentParameters(int mode, D3DPRESENT_PARAMETERS* params);
    void SetScreenMode(int mode) { screenMode_ = mode; }
    int GetScreenMode() const { return screenMode_; }

    // Frame.
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND windowOverride, const RGNDATA* dirtyRegion);
    HRESULT Clear();
    void SetClearColor(COLORREF color);
    D3DCOLOR GetClearColor() const { return clearColor_; }
    void ApplyDefaultStateBlock();
    void SetDefaultTransforms();
    HRESULT SetDefaultViewport();
    bool ResetViewport();
    // Device state (the full protocol of loss and reset lives with the video-memory registry).
    HRESULT TestCooperativeLevel();
    bool IsDeviceLost() const { return (flags_ & kFlagLost) != 0; }

    // Sampler filters.
    HRESULT SetMinMagFilter(DWORD stage);
    HRESULT SetPointFilter(DWORD stage);
    HRESULT SetMipmapEnable(DWORD stage, bool enable);
    DWORD GetMagFilter() const { return magFilter_; }
    DWORD GetMinFilter() const { return minFilter_; }
    DWORD GetMaxAnisotropy() const { return maxAnisotropy_; }
    D3DFORMAT GetDefaultTextureFormat() const { return defaultTextureFormat_; }
    bool IsMipmapDisabled() const { return !mipmaps_; }
    bool IsHardwareVertexProcessing();
    bool IsPresentIntervalSynced();

    void SetReleasePending(bool pending);
    bool IsReleasePending() const { return (flags_ & kFlagReleasePending) != 0; }

    // Accessors without the lock.
    IDirect3DDevice9* GetDevice() const { return device_; }
    static UINT GetScreenWidth() { return 800; }
    static UINT GetScreenHeight() { return 600; }
    UINT GetWindowModeWidth() const { return windowWidth_; }
    UINT GetWindowModeHeight() const { return windowHeight_; }
    UINT GetFullScreenWidth() const { return fullScreenWidth_; }
    UINT GetFullScreenHeight() const { return fullScreenHeight_; }
    HWND GetFocusWindow() const { return focusWindow_; }
    D3DFORMAT GetBackBufferFormat() const { return presentParams_.BackBufferFormat; }
    UINT GetAvailableTextureMem() const { return device_->GetAvailableTextureMem(); }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return presentParams_; }
    const D3DCAPS9& GetCaps() const { return caps_; }
    const D3DADAPTER_IDENTIFIER9& GetAdapterIdentifier() const { return identifier_; }
    bool IsOwnerThread() const;
    int DrawDebugText(int x, int y, D3DCOLOR color, D3DCOLOR shadow, const char* text);

    // The device lock (CGraphicsLock holds it for a scope).
    bool AcquireLock();
    void ReleaseLock();

    // Video textures and surfaces made through the device, in creation order.
    void DeleteAllVTextures();
    void DeleteAllVSurfaces();

    // Loss and reset: mode 0 window, 1 full screen.
    HRESULT Reset(int mode, bool keepWindow);
    HRESULT CheckAndRestoreDevice(bool force);
    void ClearResetFlag() { flags_ &= ~kFlagResetDone; }
    // The video-memory registry; textures and surfaces may be made and deleted from any thread.
    HRESULT CreateVTexture(CVTexture** out, UINT edge, UINT levels, D3DFORMAT format, bool renderTarget,
                           const char* name);
    HRESULT CreateVSurface(CVSurface** out, UINT width, UINT height, D3DFORMAT format, bool renderTarget,
                           bool lockable, const char* name);
    bool DeleteVTexture(CVTexture* texture);
    bool DeleteVSurface(CVSurface* surface);
    HRESULT ReleasePendingResources();
    HRESULT RemoveResource(CDebugHierarchy* resource);
    bool IsResourceRegistered(const CDebugHierarchy* resource) const;
    void UnregisterResource(const CDebugHierarchy* resource);
    // Screen capture: the presenter's target when the presenter is on, else the back buffer; only
    // `area` of it (inside the screen) where given, into the same place.
    HRESULT CopyScreenToTexture(CTexture* texture, const RECT* area = nullptr);
    HRESULT CopyScreenToSurface(IDirect3DSurface9* surface, const RECT* area = nullptr);
    HRESULT CopyScreenToSurfaceD3DX(IDirect3DSurface9* surface, const RECT* area = nullptr);

    static constexpr DWORD kFlagResetting = 1;
    static constexpr DWORD kFlagLost = 2;
    static constexpr DWORD kFlagResetDone = 4;
    static constexpr DWORD kFlagReleasePending = 8;

protected:
    void PaintWindowBackground();
    void PlaceOnMonitor();
    bool ReleaseVideoResources();
    bool RestoreVideoResources();

    // The lock.
    HANDLE lockEvent_ = nullptr;
    DWORD lockDepth_ = 0;
    DWORD lockOwner_ = static_cast<DWORD>(-1);
    DWORD lockWaiters_ = 0;       // threads waiting on the event
    bool lockSignalled_ = false;  // the event's state (set and reset only under the section)
    // SetDefaultTransforms' view and projection, for the aspect they were made for.
    D3DMATRIX defaultView_{};
    D3DMATRIX defaultProjection_{};
    float defaultAspect_ = 0.0f;
    bool defaultTransformsMade_ = false;
    HWND focusWindow_ = nullptr;
    DWORD creatingThread_ = static_cast<DWORD>(-1);
    UINT fullScreenWidth_ = 0;
    UINT fullScreenHeight_ = 0;
    UINT windowWidth_ = 0;
    UINT windowHeight_ = 0;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS presentParams_{};
    D3DFORMAT displayFormat_ = D3DFMT_UNKNOWN;
    UINT adapter_ = static_cast<UINT>(-1);
    bool hardwareVertexProcessing_ = false;
    bool mipmaps_ = false;
    SWindowStyle styles_[2]{};
    int windowX_ = 0;
    int windowY_ = 0;
    int screenMode_ = 0;
    D3DADAPTER_IDENTIFIER9 identifier_{};
    D3DCAPS9 caps_{};
    DWORD flags_ = 0;
    D3DFORMAT defaultTextureFormat_ = D3DFMT_UNKNOWN;
    DWORD magFilter_ = 0;
    DWORD minFilter_ = 0;
    DWORD maxAnisotropy_ = 0;
    CLinkList<CVTexture*, CVTexture*, std::less<CVTexture*>> vTextures_;
    CLinkList<CVSurface*, CVSurface*, std::less<CVSurface*>> vSurfaces_;
    std::vector<CDebugHierarchy*> registry_;  // every video texture and surface, in creation order
    GraphicsDeviceHook lostHook_ = nullptr;
    GraphicsDeviceHook resetHook_ = nullptr;
    UINT_PTR hookUser_ = 0;
    IDirect3DStateBlock9* defaultStateBlock_ = nullptr;
    D3DCOLOR clearColor_ = 0xFF000000;
};

// Scope guard of the device lock.
class CGraphicsLock {
public:
    explicit CGraphicsLock(CGraphics* graphics) : graphics_(graphics), held_(graphics && graphics->AcquireLock()) {}
    ~CGraphicsLock() {
        if (held_) graphics_->ReleaseLock();
    }
    CGraphicsLock(const CGraphicsLock&) = delete;
    CGraphicsLock& operator=(const CGraphicsLock&) = delete;

private:
    CGraphics* graphics_;
    bool held_;
};

// Ends a scene that drawing code began outside the frame's own scene.
class CSceneGuard {
public:
    explicit CSceneGuard(CGraphics* graphics) : graphics_(graphics) {}
    ~CSceneGuard() {
        if (begun_) graphics_->EndScene();
    }
    CSceneGuard(const CSceneGuard&) = delete;
    CSceneGuard& operator=(const CSceneGuard&) = delete;
    CGraphics* GetGraphics() const { return graphics_; }
    void SetBegun() { begun_ = true; }
    bool IsBegun() const { return begun_; }

private:
    CGraphics* graphics_;
    bool begun_ = false;
};

extern CGraphics g_Graphics;
IDirect3DDevice9* GetGraphicsDevice();
// The draw step of a screen in a scene of its own, on the default states and viewport: a scene that
// cannot begin is logged at `where` and the draw still runs (ending no scene); answers the draw's result.
HRESULT DrawInDefaultScene(const CSrcPos* where, const std::function<HRESULT()>& draw);

HRESULT GetFilterSamplerValues(int index, DWORD* magFilter, DWORD* minFilter, DWORD* maxAnisotropy);
HRESULT CheckFullScreenMode(IDirect3D9* d3d, UINT adapter, const D3DPRESENT_PARAMETERS* params);
HRESULT FindAdapterMode(IDirect3D9* d3d, UINT adapter, const D3DPRESENT_PARAMETERS* params);
