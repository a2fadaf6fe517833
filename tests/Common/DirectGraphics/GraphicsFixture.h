// The global device wrapper over a windowed software device (800 x 600 back buffer, 1920 x 1080 for
// full screen), with helpers to read pixels back and to fill textures.
#pragma once

#include <d3d9.h>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Surface.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Lib/app/TraceLog.h"
#include "Platform/d3d9/D3D9Debug.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gfxtest {

// Log lines written while a test runs.
inline std::vector<std::string>& LogLines() {
    // A static local of an inline function is one list for the whole program, so it must be
    // cleared before a test counts lines.
    static std::vector<std::string> lines;
    return lines;
}
inline int CaptureLine(DWORD, const char* line) {
    // The text is copied, so the pointer need not outlive the call.
    LogLines().emplace_back(line);
    return 0;
}
inline int CountLines(const char* text) {
    int n = 0;
    // Counts lines, not matches: a line that holds the text twice adds 1. Case matters.
    for (const auto& l : LogLines()) n += l.find(text) != std::string::npos;
    return n;
}

// The device window: one window of a class with the stock black brush, like the program's own.
inline HWND FakeWindow() {
    // Made on first use and kept for the rest of the run, so the class is registered once.
    static HWND window = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &DefWindowProcA;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = "GraphicsFixtureWindow";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "GraphicsFixtureWindow", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                               nullptr);
    }();
    return window;
}

// Creates g_Graphics before a test and destroys it afterwards. A derived fixture changes
// presenter_, displayFormat_ or mipmaps_ in its constructor, because SetUp reads them when it
// creates the device.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        tqd3d::ResetConfiguration();
        LogLines().clear();
        // Installed before Create, so lines logged during creation are kept too.
        SetTraceOutputHook(CaptureLine);
        SetPresenterEnabled(presenter_);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = FakeWindow();
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        // Mode 0 is the window and has to agree with pp.Windowed.
        g_Graphics.SetScreenMode(0);
        ASSERT_EQ(g_Graphics.Create(d3d_, 0, D3DDEVTYPE_HAL, FakeWindow(),
                                    D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                    displayFormat_, D3DFMT_A8R8G8B8, 1, 1920, 1080, 800, 600, mipmaps_),
                  S_OK);
        device_ = g_Graphics.GetDevice();
        ASSERT_NE(device_, nullptr);
    }

    void TearDown() override {
        // The target is given up while the device still exists; the Direct3D object goes after the
        // device.
        g_VFS.ReleaseTarget();
        g_Graphics.Destroy();
        g_Graphics.SetScreenMode(0);
        // TearDown also runs when an ASSERT stopped SetUp, so d3d_ may still be null.
        if (d3d_) d3d_->Release();
        SetPresenterEnabled(true);
        tqd3d::ResetConfiguration();
        SetTraceOutputHook(nullptr);
    }

    // Pixels of level 0 of a texture (A8R8G8B8 words).
    static std::vector<std::uint32_t> TexturePixels(IDirect3DTexture9* texture) {
        IDirect3DSurface9* level = nullptr;
        // ASSERT needs a void function, so a failed call is handled by hand with an empty result.
        // On success the level carries a reference that is released below.
        EXPECT_EQ(texture->GetSurfaceLevel(0, &level), S_OK);
        if (!level) return {};
        auto pixels = tqd3d::ReadPixels(level);
        level->Release();
        return pixels;
    }

    static std::uint32_t SurfacePixel(IDirect3DSurface9* surface, int x, int y) {
        return tqd3d::ReadPixel(surface, x, y);
    }

    // Fills a lockable texture's level 0 with f(x, y) (A8R8G8B8 words).
    template <class F>
    static void FillTexture(CTexture& texture, F f) {
        void* bits = nullptr;
        INT pitch = 0;
        ASSERT_EQ(texture.LockRect(0, nullptr, 0, &bits, &pitch), S_OK);
        // The width serves for both axes, so the texture has to be square.
        for (UINT y = 0; y < texture.GetWidth(); ++y) {
            // The pitch is in bytes and may exceed width * 4, so rows are found through a byte
            // pointer.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(bits) + y * pitch);
            for (UINT x = 0; x < texture.GetWidth(); ++x) row[x] = f(static_cast<int>(x), static_cast<int>(y));
        }
        ASSERT_EQ(texture.UnlockRect(0), S_OK);
    }

    // The caller gets a reference and has to release it before the device is destroyed.
    IDirect3DSurface9* BackBuffer() {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), S_OK);
        return surface;
    }

    bool presenter_ = false;
    D3DFORMAT displayFormat_ = D3DFMT_X8R8G8B8;
    bool mipmaps_ = true;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

}  // namespace gfxtest
