// The software device with textures made from a function of (x, y), and the back buffer read back:
// the world of the quiz renderers' tests.
#pragma once

#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/DirectGraphics/Texture.h"
#include "Common/TextControl/FontTable.h"
#include "Lib/dx/SurfacePng.h"

#include <functional>
#include <memory>
#include <vector>

namespace quadtest {

class QuadWorld : public gfxtest::ResourceTest {
protected:
    void TearDown() override {
        for (auto& t : textures_) {
            t.video->DetachSurface();
            g_Graphics.DeleteVTexture(t.video);
        }
        textures_.clear();
        g_FontTable.Faces().clear();
        ResourceTest::TearDown();
    }
    // Faces 0-2 of the face table on the gothic system face.
    static void RegisterFaces() {
        for (std::uint32_t id = 0; id < 3; ++id) {
            SFontFace face;
            face.faceId = id;
            std::strcpy(face.faceName, "ＭＳ ゴシック");
            face.charSet = SHIFTJIS_CHARSET;
            face.pitchAndFamily = FIXED_PITCH;
            g_FontTable.Faces()[id] = face;
        }
    }
    // A video texture of this edge filled with f (A8R8G8B8).
    CVTexture* MakeTexture(UINT edge, std::function<std::uint32_t(int, int)> f) {
        Owned t;
        t.system = std::make_unique<CSTexture>();
        EXPECT_EQ(t.system->Create(&g_Graphics, edge, D3DFMT_A8R8G8B8), S_OK);
        FillTexture(*t.system, f);
        EXPECT_EQ(g_Graphics.CreateVTexture(&t.video, edge, 1, D3DFMT_A8R8G8B8, false, "quad"), S_OK);
        EXPECT_EQ(t.video->AttachSurface(t.system.get()), S_OK);
        EXPECT_EQ(t.video->UpdateFromSurface(true), S_OK);
        textures_.push_back(std::move(t));
        return textures_.back().video;
    }
    CSTexture* SystemOf(CVTexture* video) {
        for (auto& t : textures_)
            if (t.video == video) return t.system.get();
        return nullptr;
    }
    // Clears to black, runs draw inside a scene with the default states.
    template <class F>
    void Scene(F draw) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(g_Graphics.BeginScene(), S_OK);
        g_Graphics.ResetViewport();
        g_Graphics.ApplyDefaultStateBlock();
        draw();
        g_Graphics.EndScene();
    }
    std::vector<std::uint32_t> Screen() {
        IDirect3DSurface9* back = BackBuffer();
        auto pixels = tqd3d::ReadPixels(back);
        back->Release();
        return pixels;
    }
    void SavePng(const char* name) {
        IDirect3DSurface9* back = BackBuffer();
        EXPECT_EQ(SaveRenderTargetAsPng(name, back), S_OK);
        back->Release();
    }
    static std::uint32_t At(const std::vector<std::uint32_t>& s, int x, int y) { return s[y * 800 + x] & 0xFFFFFF; }

private:
    struct Owned {
        std::unique_ptr<CSTexture> system;
        CVTexture* video = nullptr;
    };
    std::vector<Owned> textures_;
};

}  // namespace quadtest
