// The global device wrapper over a windowed software device, made once per fuzz process, for the
// targets that load pictures into textures and surfaces.
#pragma once

#include <d3d9.h>

#include <cstdint>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/VFS.h"
#include "Platform/d3d9/D3D9Debug.h"

// Ends the device before the thread's own state goes: a thread_local made after it is destroyed
// first, whereas the device's global destructor would run after it.
struct SFuzzDeviceGuard {
    IDirect3D9* d3d = nullptr;
    ~SFuzzDeviceGuard() {
        g_Graphics.Destroy();
        if (d3d) d3d->Release();
    }
};

inline void FuzzEnsureDevice() {
    static const bool ready = [] {
        SetPresenterEnabled(false);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        D3DPRESENT_PARAMETERS pp{};
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        g_Graphics.SetScreenMode(0);
        const bool made = d3d && g_Graphics.Create(d3d, 0, D3DDEVTYPE_HAL, window,
                                                   D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                                   D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1, 1920, 1080, 800, 600,
                                                   false) == S_OK;
        thread_local SFuzzDeviceGuard guard;
        guard.d3d = d3d;
        return made;
    }();
    (void)ready;
}
