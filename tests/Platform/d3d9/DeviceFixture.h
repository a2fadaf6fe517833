// A windowed software device with a small back buffer, and helpers to draw pre-transformed quads.
#pragma once

#include <d3d9.h>

#include "Platform/d3d9/D3D9Debug.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace d3dtest {

// Gives each test a fresh windowed device of 64 by 48 pixels and draws pre-transformed quads on
// it, whose pixels are then read back and compared. SetUp takes the interface, the device and a
// reference to the back buffer, in that order, and TearDown gives them back in reverse. Clear,
// Quad and Pixel share that back buffer, so a test that resets the device must release the
// reference first and fetch a new one before it reads again. Textures are filled in system memory
// and uploaded, and their caller owns the result.
struct Vertex {  // FVF 0x144: XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
// Must match Vertex field for field: 16 bytes of position, 4 of colour and 8 of texture
// coordinates, 28 in all.
inline constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A made-up handle with no window behind it; the tests only pass it on and compare it.
inline HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000)); }

class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 64;
    static constexpr UINT kHeight = 48;

    void SetUp() override {
        // Comes before the interface is made, so that settings left by an earlier test don't reach
        // this device.
        tqd3d::ResetConfiguration();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp = Params();
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev_),
                  D3D_OK);
        ASSERT_EQ(dev_->GetRenderTarget(0, &backBuffer_), D3D_OK);
        Prepare2D();
    }

    void TearDown() override {
        // This reference and the texture binding go first; the device's own Release must then
        // return 0, which exposes a reference that a test forgot.
        if (backBuffer_) backBuffer_->Release();
        if (dev_) {
            dev_->SetTexture(0, nullptr);
            EXPECT_EQ(dev_->Release(), 0u);
        }
        if (d3d_) d3d_->Release();
        tqd3d::ResetConfiguration();
    }

    static D3DPRESENT_PARAMETERS Params() {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_UNKNOWN;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = FakeWindow();
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        return pp;
    }

    // The states of the 2D drawing of the program: no culling, lighting or depth.
    void Prepare2D() {
        dev_->SetFVF(kFvf);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    // Untextured drawing: the diffuse colour passes through.
    void Untextured() {
        dev_->SetTexture(0, nullptr);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // A failed assertion in Clear or Quad leaves only the helper; the test itself runs on.
    void Clear(D3DCOLOR c) { ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0), D3D_OK); }

    // A quad over [l, r) x [t, b) in screen coordinates (corners as given, no offset added) with
    // texture coordinates u0..u1, v0..v1, drawn as a strip of two triangles.
    void Quad(float l, float t, float r, float b, DWORD color, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
        // Bottom left, top left, bottom right, top right: the strip's triangles share the diagonal
        // from top left to bottom right. With rhw 1 the texture coordinates run linearly across
        // the screen.
        Vertex v[4] = {{l, b, 0, 1, color, u0, v1}, {l, t, 0, 1, color, u0, v0},
                       {r, b, 0, 1, color, u1, v1}, {r, t, 0, 1, color, u1, v0}};
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
    }

    IDirect3DTexture9* MakeTexture(UINT w, UINT h, const std::vector<std::uint32_t>& argb,
                                   D3DFORMAT format = D3DFMT_A8R8G8B8) {
        // A DEFAULT texture without dynamic usage can't be locked, so the texels take the way over
        // a system copy. The checks are EXPECT because ASSERT can't be used in a function that
        // returns a value.
        IDirect3DTexture9* sys = nullptr;
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, format, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
        EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, format, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(sys->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y) {
            auto* row = static_cast<BYTE*>(lr.pBits) + static_cast<std::size_t>(y) * lr.Pitch;
            if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
                std::memcpy(row, argb.data() + static_cast<std::size_t>(y) * w, w * 4);
            } else {
                for (UINT x = 0; x < w; ++x) {
                    // Each channel keeps its top bits. For 0xFF336699 the 4444 texel is 0xF369;
                    // the 565 texel has red 6, green 25 and blue 19, which makes 0x3333. Another
                    // format would store zeros, two bytes a texel.
                    const std::uint32_t c = argb[y * w + x];
                    std::uint16_t p = 0;
                    if (format == D3DFMT_A4R4G4B4)
                        p = static_cast<std::uint16_t>(((c >> 28) << 12) | (((c >> 20) & 15) << 8) |
                                                       (((c >> 12) & 15) << 4) | ((c >> 4) & 15));
                    else if (format == D3DFMT_R5G6B5)
                        p = static_cast<std::uint16_t>((((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) |
                                                       ((c >> 3) & 31));
                    std::memcpy(row + 2 * x, &p, 2);
                }
            }
        }
        EXPECT_EQ(sys->UnlockRect(0), D3D_OK);
        EXPECT_EQ(dev_->UpdateTexture(sys, tex), D3D_OK);
        sys->Release();
        return tex;
    }

    std::uint32_t Pixel(int x, int y) { return tqd3d::ReadPixel(backBuffer_, x, y); }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DSurface9* backBuffer_ = nullptr;
};

inline int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }

// Every channel within `tolerance` of the expected value.
inline ::testing::AssertionResult ColorNear(std::uint32_t actual, std::uint32_t expected, int tolerance = 1) {
    // Shifts 0, 8, 16 and 24, so alpha counts as well. With tolerance 1, 0x80 against 0x81 passes
    // and 0x80 against 0x82 fails.
    for (int s = 0; s < 32; s += 8) {
        if (std::abs(Channel(actual, s) - Channel(expected, s)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " != 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace d3dtest
