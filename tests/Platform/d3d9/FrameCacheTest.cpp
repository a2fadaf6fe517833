// The frame cache keeps a frame only when drawing it again would give the same picture: every scene
// below is run frame by frame with the cache on and off, and the presented pictures must be equal.
#include "tests/Platform/d3d9/DeviceFixture.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using d3dtest::Vertex;

struct TransformedVertex {  // FVF XYZ | DIFFUSE
    float x, y, z;
    DWORD color;
};

class FrameCacheTest : public d3dtest::DeviceTest {
protected:
    void TearDown() override {
        ReleaseScene();
        d3dtest::DeviceTest::TearDown();
    }

    // A fresh device for one run of a scene (presents do not wait for a refresh).
    void NewDevice() {
        ReleaseScene();
        if (backBuffer_) backBuffer_->Release();
        backBuffer_ = nullptr;
        EXPECT_EQ(dev_->Release(), 0u);
        D3DPRESENT_PARAMETERS pp = Params();
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, d3dtest::FakeWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                     &dev_),
                  D3D_OK);
        ASSERT_EQ(dev_->GetRenderTarget(0, &backBuffer_), D3D_OK);
        Prepare2D();
        std::vector<std::uint32_t> texels(16 * 16);
        for (int i = 0; i < 256; ++i) texels[i] = (static_cast<std::uint32_t>(i % 3 == 0 ? 255 : 128) << 24) | (i * 0x010307u);
        sprite_ = MakeTexture(16, 16, texels);
        ASSERT_EQ(dev_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target_, nullptr),
                  D3D_OK);
        target_->GetSurfaceLevel(0, &targetLevel_);
        ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front_, nullptr),
                  D3D_OK);
        ASSERT_EQ(dev_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &screen_,
                                      nullptr),
                  D3D_OK);
        screen_->GetSurfaceLevel(0, &screenLevel_);
    }

    void ReleaseScene() {
        if (!dev_) return;
        dev_->SetTexture(0, nullptr);
        for (auto** p : {&sprite_, &target_, &screen_}) {
            if (*p) (*p)->Release();
            *p = nullptr;
        }
        for (auto** p : {&targetLevel_, &front_, &screenLevel_}) {
            if (*p) (*p)->Release();
            *p = nullptr;
        }
    }

    // Runs `frames` frames of the scene and returns what each Present showed.
    std::vector<std::vector<std::uint32_t>> Run(tqd3d::FrameCacheMode mode, int frames,
                                                const std::function<void(int)>& scene) {
        tqd3d::SetFrameCacheMode(mode);
        NewDevice();
        std::vector<std::vector<std::uint32_t>> shown;
        for (int f = 0; f < frames && !HasFatalFailure(); ++f) {
            scene(f);
            EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            EXPECT_EQ(dev_->GetFrontBufferData(0, front_), D3D_OK);
            shown.push_back(tqd3d::ReadPixels(front_));
        }
        kept_ = tqd3d::GetKeptFrameCount(dev_);
        return shown;
    }

    void Sprites(DWORD color) {
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev_->SetTexture(0, sprite_);
        Quad(3.5f, 2.5f, 40.5f, 30.5f, color);
        Quad(20, 10, 36, 26, 0x80FFFFFF);
    }

    // A page that stands (clear, sprites) and a textured 8 x 8 icon that moves and changes cell.
    void StillPageWithIcon(int f) {
        Clear(0xFF102030);
        Sprites(0xFFFFFFFF);
        dev_->SetTexture(0, sprite_);
        const float x = 4.0f + 3.0f * static_cast<float>(f), u = f % 2 ? 0.5f : 0.0f;
        Quad(x, 36, x + 8, 44, 0xFFFFFFFF, u, 0, u + 0.5f, 0.5f);
    }

    // A red triangle in front of a green one (transformed vertices, depth as the states have it).
    void DepthTestedTriangles() {
        const TransformedVertex near[3] = {{-0.5f, -0.5f, 0.3f, 0xFFFF0000}, {0, 0.6f, 0.3f, 0xFFFF0000},
                                           {0.5f, -0.5f, 0.3f, 0xFFFF0000}};
        const TransformedVertex far[3] = {{-0.8f, -0.2f, 0.6f, 0xFF00FF00}, {0, 0.8f, 0.6f, 0xFF00FF00},
                                          {0.8f, -0.2f, 0.6f, 0xFF00FF00}};
        dev_->BeginScene();
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, near, sizeof(TransformedVertex));
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, far, sizeof(TransformedVertex));
        dev_->EndScene();
    }

    IDirect3DTexture9* sprite_ = nullptr;
    IDirect3DTexture9* target_ = nullptr;
    IDirect3DSurface9* targetLevel_ = nullptr;
    IDirect3DSurface9* front_ = nullptr;
    IDirect3DTexture9* screen_ = nullptr;  // of the back buffer's size
    IDirect3DSurface9* screenLevel_ = nullptr;
    std::uint64_t kept_ = 0;
};

struct SceneCase {
    std::string name;
    int frames;
    bool someKept;  // frames that repeat the previous one are kept
    std::function<void(int)> frame;
    bool someRepeated = false;  // drawn frames begin with draws that repeat the last frame's
    bool somePartial = false;   // new frames drawn in their changed rectangles only
};

TEST_F(FrameCacheTest, EveryFrameIsTheSameWithTheCacheOnAndOff) {
    const std::vector<SceneCase> cases = {
        {"sprites, colour changed at 3, texture contents at 6", 9, true,
         [this](int f) {
             if (f == 6) {
                 IDirect3DTexture9* other = MakeTexture(16, 16, std::vector<std::uint32_t>(256, 0xFF204080u));
                 IDirect3DTexture9* sys = nullptr;
                 dev_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr);
                 D3DLOCKED_RECT lr;
                 sys->LockRect(0, &lr, nullptr, 0);
                 std::memset(lr.pBits, 0x7F, static_cast<std::size_t>(lr.Pitch) * 16);
                 sys->UnlockRect(0);
                 dev_->UpdateTexture(sys, sprite_);
                 sys->Release();
                 other->Release();
             }
             Clear(0xFF102030);
             Sprites(f < 3 ? 0xFFFFFFFF : 0xC0FF8040);
         }},
        {"the same draws, with a state set after them changed at 3", 6, true,
         [this](int f) {
             Clear(0xFF102030);
             Sprites(0xFFFFFFFF);
             dev_->SetRenderState(D3DRS_TEXTUREFACTOR, f < 3 ? 0xFFFFFFFF : 0xFF808080);
         },
         true},
        {"a render-target texture drawn, then shown", 6, true,
         [this](int f) {
             dev_->SetRenderTarget(0, targetLevel_);
             dev_->Clear(0, nullptr, D3DCLEAR_TARGET, f < 3 ? 0xFF00FF00 : 0xFF0000FF, 1.0f, 0);
             dev_->SetTexture(0, sprite_);
             Quad(4, 4, 20, 20, 0xFFFFFFFF);
             dev_->SetRenderTarget(0, backBuffer_);
             Clear(0);
             dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
             dev_->SetTexture(0, target_);
             Quad(0, 0, 64, 48, 0xFFFFFFFF);
         }},
        {"a target that adds to itself every frame", 5, false,
         [this](int) {
             dev_->SetRenderTarget(0, targetLevel_);
             Untextured();
             dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
             Quad(0, 0, 32, 32, 0xFF101010);
             dev_->SetRenderTarget(0, backBuffer_);
             Prepare2D();
             dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
             Clear(0);
             dev_->SetTexture(0, target_);
             Quad(0, 0, 64, 48, 0xFFFFFFFF);
         }},
        {"the shown texture filled from outside at 3", 6, true,
         [this](int f) {
             if (f == 0) dev_->ColorFill(targetLevel_, nullptr, 0xFF808000);
             if (f == 3) dev_->ColorFill(targetLevel_, nullptr, 0xFF008080);
             Clear(0);
             dev_->SetTexture(0, target_);
             Quad(8, 8, 40, 40, 0xFFFFFFFF);
         }},
        {"a texture factor changed at 2 and a transform at 4, depth tested", 6, true,
         [this](int f) {
             dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
             dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
             dev_->SetRenderState(D3DRS_TEXTUREFACTOR, f < 2 ? 0xFFFFFFFF : 0xFF808080);
             dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
             dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
             dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
             D3DMATRIX world{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, f < 4 ? 0.0f : 0.25f, 0, 0, 1}}};
             dev_->SetTransform(D3DTS_WORLD, &world);
             dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
             DepthTestedTriangles();
             dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
             Prepare2D();
         }},
        {"a texture drawn and shown, sprites, then a quad that moves at 2 and 4", 6, true,
         [this](int f) {
             dev_->SetRenderTarget(0, targetLevel_);
             dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
             dev_->SetTexture(0, sprite_);
             Quad(0, 0, 32, 32, 0xFFFFFFFF);  // the whole target, nothing of it read
             dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             Quad(4, 4, 20, 20, 0x80FFFFFF);
             dev_->SetRenderTarget(0, backBuffer_);
             Clear(0xFF102030);
             Sprites(0xFFFFFFFF);
             dev_->SetTexture(0, target_);
             Quad(30, 20, 62, 46, 0xFFFFFFFF);
             Untextured();
             const float x = f < 2 ? 5.0f : f < 4 ? 12.0f : 20.0f;
             Quad(x, 30, x + 10, 40, 0xFFFFFF00);
             Prepare2D();
         },
         true},
        {"depth-tested triangles, then a quad that moves at 3", 5, true,
         [this](int f) {
             dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
             dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
             Untextured();
             dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
             DepthTestedTriangles();
             dev_->SetFVF(d3dtest::kFvf);
             const float y = f < 3 ? 2.0f : 8.0f;
             Quad(10, y, 30, y + 12, 0xFF0000FF);  // depth-tested at z 0 too
             dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
             Prepare2D();
         },
         true},
        {"a still page with a small icon that moves and animates every frame", 8, false,
         [this](int f) { StillPageWithIcon(f); }, true, true},
        {"an icon that comes at 2 and goes at 5 between blended layers, and two far apart", 7, true,
         [this](int f) {
             Clear(0xFF102030);
             Sprites(0xFFFFFFFF);
             Untextured();
             if (f >= 2 && f < 5) Quad(44, 4, 52, 12, 0x80FF0000);
             Quad(40, 2, 60, 10, 0x6000FF00);  // over the icon's place, the same every frame
             const DWORD blink = f % 2 ? 0xFFFFFF00 : 0xFF0000FF;
             Quad(1, 1, 5, 5, f >= 5 ? blink : 0xFF000000);
             Quad(58, 42, 63, 47, f >= 5 ? blink : 0xFF000000);
             Prepare2D();
         },
         false, true},
        {"the page with its icon drawn into a texture, shown one to one and moved, and scaled down", 8, false,
         [this](int f) {
             dev_->SetRenderTarget(0, screenLevel_);
             StillPageWithIcon(f);
             dev_->SetRenderTarget(0, backBuffer_);
             Clear(0xFF000000);
             dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
             dev_->SetTexture(0, screen_);
             Quad(2, 1, 2 + kWidth, 1 + kHeight, 0xFFFFFFFF);
             Quad(40, 30, 56, 42, 0xFFFFFFFF);
         },
         false, true},
        {"a frame read back between its draws", 5, false,
         [this](int f) {
             Clear(0xFF000040);
             Sprites(0xFFFFFFFF);
             EXPECT_NE(Pixel(10, 10), 0u) << f;
             dev_->SetTexture(0, nullptr);
             Quad(50, 30, 60, 40, 0xFFFFFF00);
         }},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto on = Run(tqd3d::FrameCacheMode::On, c.frames, c.frame);
        const std::uint64_t keptOn = kept_;
        const std::uint64_t repeated = tqd3d::GetRepeatedDrawCount(dev_);
        const std::uint64_t partial = tqd3d::GetPartialFrameCount(dev_);
        const auto off = Run(tqd3d::FrameCacheMode::Off, c.frames, c.frame);
        EXPECT_EQ(kept_, 0u);
        EXPECT_EQ(tqd3d::GetRepeatedDrawCount(dev_), 0u);
        EXPECT_EQ(tqd3d::GetPartialFrameCount(dev_), 0u);
        // Verify draws every partial frame whole as well and stops the process on a difference.
        const auto verified = Run(tqd3d::FrameCacheMode::Verify, c.frames, c.frame);
        EXPECT_EQ(tqd3d::GetPartialFrameCount(dev_), partial);
        if (c.someRepeated) {
            EXPECT_GT(repeated, 0u);
        }
        if (c.somePartial) {
            EXPECT_GT(partial, 0u);
        }
        ASSERT_EQ(on.size(), off.size());
        ASSERT_EQ(verified.size(), off.size());
        for (std::size_t f = 0; f < on.size(); ++f) {
            EXPECT_TRUE(on[f] == off[f]) << "frame " << f;
            EXPECT_TRUE(verified[f] == off[f]) << "frame " << f;
        }
        if (c.someKept)
            EXPECT_GT(keptOn, 0u);
        else
            EXPECT_EQ(keptOn, 0u);
    }
}

TEST_F(FrameCacheTest, AnUnchangedFrameIsNeitherDrawnNorPresentedAgain) {
    int delivered = 0;
    tqd3d::SetPresentSink([&](const tqd3d::PresentFrame&) { ++delivered; });
    Run(tqd3d::FrameCacheMode::On, 4, [&](int) {
        Clear(0xFF102030);
        Sprites(0xFFFFFFFF);
    });
    // The first frame is drawn, the second starts from other states (the first one's last), the
    // rest repeat the second.
    EXPECT_EQ(kept_, 2u);
    EXPECT_EQ(delivered, 2);
    // Nothing drawn at all: the picture stands as well.
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(delivered, 2);
    tqd3d::SetPresentSink(nullptr);
}

// A sink that still shows the picture a frame names as its previous one gets the whole new picture
// by copying the frame's changed rectangles over it.
TEST_F(FrameCacheTest, AFrameDiffersFromThePictureBeforeOnlyInItsChangedRectangles) {
    struct Shown {
        std::uint64_t picture, previous;
        bool changedOnly;
        std::vector<RECT> changed;
        std::vector<std::uint32_t> pixels;
    };
    std::vector<Shown> shown;
    tqd3d::SetPresentSink([&](const tqd3d::PresentFrame& p) {
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        for (UINT y = 0; y < kHeight; ++y)
            std::memcpy(&pixels[y * kWidth], static_cast<const std::uint8_t*>(p.pixels) + y * p.pitch, kWidth * 4);
        shown.push_back({p.picture, p.previous, p.changedOnly, {p.changed.begin(), p.changed.end()}, pixels});
    });
    Run(tqd3d::FrameCacheMode::On, 8, [&](int f) { StillPageWithIcon(f); });
    tqd3d::SetPresentSink(nullptr);
    ASSERT_EQ(shown.size(), 8u);
    int changedOnly = 0;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        EXPECT_NE(s.picture, 0u);
        EXPECT_EQ(s.previous, shown[i - 1].picture);
        if (!s.changedOnly) continue;
        ++changedOnly;
        std::vector<std::uint32_t> built = shown[i - 1].pixels;
        int area = 0;
        for (const RECT& r : s.changed) {
            area += (r.right - r.left) * (r.bottom - r.top);
            for (LONG y = r.top; y < r.bottom; ++y)
                for (LONG x = r.left; x < r.right; ++x) built[y * kWidth + x] = s.pixels[y * kWidth + x];
        }
        EXPECT_TRUE(built == s.pixels) << "frame " << i;
        EXPECT_LT(area, static_cast<int>(kWidth * kHeight / 4)) << "frame " << i;
    }
    EXPECT_GE(changedOnly, 5);
}

}  // namespace

namespace {

// A clear is left out only where the next quad covers it with pixels that do not depend on it.
TEST_F(FrameCacheTest, AClearIsSkippedOnlyUnderAnOpaqueQuadThatCoversIt) {
    NewDevice();
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    std::vector<std::uint32_t> texels(64 * 48, 0xFF808080u);
    IDirect3DTexture9* opaque = MakeTexture(64, 48, texels);
    texels[5 * 64 + 7] = 0x00808080u;  // one transparent texel
    IDirect3DTexture9* holed = MakeTexture(64, 48, texels);
    struct Case {
        const char* name;
        IDirect3DTexture9* texture;
        float right;  // of the quad
        DWORD color;
        int x, y;              // a pixel to look at
        std::uint32_t expect;  // the clear colour where the quad does not hide it
    } cases[] = {
        {"opaque, covering", opaque, 64, 0xFFFFFFFF, 10, 10, 0xFF808080u},
        {"opaque, one column short", opaque, 63, 0xFFFFFFFF, 63, 10, 0xFF0000FFu},
        {"a transparent texel", holed, 64, 0xFFFFFFFF, 7, 5, 0xFF0000FFu},
        {"a translucent colour", opaque, 64, 0x00FFFFFF, 10, 10, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(0xFF0000FF);
        dev_->SetTexture(0, c.texture);
        Quad(0, 0, c.right, 48, c.color);
        EXPECT_EQ(Pixel(c.x, c.y), c.expect);
        ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    dev_->SetTexture(0, nullptr);
    opaque->Release();
    holed->Release();
}

// A picture in the corner of a larger texture (a power-of-two size) hides a clear where its quad
// samples only the picture's opaque texels: the frame equals the one whose clear is kept apart
// from the quad by another draw, whatever the target held before.
TEST_F(FrameCacheTest, AClearUnderAPictureInALargerTextureIsSkippedOnlyWhereItSamplesThePicture) {
    NewDevice();
    std::vector<std::uint32_t> texels(128 * 64, 0x00FFFFFFu);  // transparent beside and below the picture
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) texels[y * 128 + x] = 0xFF000040u | (x * 4) << 16 | (y * 5) << 8;
    IDirect3DTexture9* picture = MakeTexture(128, 64, texels);
    struct Case {
        const char* name;
        DWORD filter;
        float u0, u1, v1;  // the quad from (-0.5, -0.5) to (63.5, 47.5), texture coordinates from u0, 0
    } cases[] = {
        {"one to one, point", D3DTEXF_POINT, 0, 0.5f, 0.75f},
        {"one texel wider, bilinear", D3DTEXF_LINEAR, 0, 65.0f / 128, 0.75f},
        {"one row more, point", D3DTEXF_POINT, 0, 0.5f, 49.0f / 64},
        {"half a texel wider, bilinear", D3DTEXF_LINEAR, 0, 64.5f / 128, 0.75f},
        {"half a texel to the right, bilinear", D3DTEXF_LINEAR, 0.5f / 128, 64.5f / 128, 0.75f},
        {"one to one, bilinear", D3DTEXF_LINEAR, 0, 0.5f, 0.75f},
    };
    auto frame = [&](const Case& c, bool apart) {
        for (int i = 0; i < 2; ++i) {  // both buffers red
            Clear(0xFFFF0000);
            EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        }
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        Clear(0xFF0000FF);
        if (apart) {
            dev_->SetTexture(0, nullptr);
            Quad(0, 0, 1, 1, 0x00000000);
        }
        dev_->SetTexture(0, picture);
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        dev_->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        Quad(-0.5f, -0.5f, 63.5f, 47.5f, 0xFFFFFFFF, c.u0, 0, c.u1, c.v1);
        return tqd3d::ReadPixels(backBuffer_);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(frame(c, false) == frame(c, true));
    }
    EXPECT_EQ(Pixel(63, 47) & 0xFFFFFFu, texels[47 * 128 + 63] & 0xFFFFFFu);  // the last quad, one to one
    dev_->SetTexture(0, nullptr);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    picture->Release();
}

}  // namespace

namespace {

// A batch that ends in a one-to-one copy of a whole picture over the whole back buffer (the
// program's screen texture shown) takes the picture's memory instead of copying it; each side
// gets memory of its own when it is written, and the copy's pixels (the forced alpha of
// X8R8G8B8 too) are what a copy gives.
TEST_F(FrameCacheTest, AWholeOneToOneCopyTakesThePicturesMemoryUntilEitherIsWritten) {
    struct Case {
        const char* name;
        D3DFORMAT format;  // of the picture and the back buffer
        bool fromOutside;  // the picture's bytes put in by a copy, alpha 0, instead of drawn whole
        float offset;      // of the copy quad, in pixels
        DWORD filter;
        bool drawnOver;  // a quad drawn over the copy in the same frame
        bool shared;
    } cases[] = {
        {"drawn whole, copied one to one", D3DFMT_X8R8G8B8, false, 0, D3DTEXF_POINT, false, true},
        {"bilinear on the texel centres", D3DFMT_X8R8G8B8, false, 0, D3DTEXF_LINEAR, false, true},
        {"a picture with alpha", D3DFMT_A8R8G8B8, false, 0, D3DTEXF_POINT, false, true},
        {"alpha bytes of 0 copied in from outside", D3DFMT_X8R8G8B8, true, 0, D3DTEXF_POINT, false, false},
        {"alpha bytes of 0, a picture with alpha", D3DFMT_A8R8G8B8, true, 0, D3DTEXF_POINT, false, true},
        {"moved by a pixel", D3DFMT_X8R8G8B8, false, 1, D3DTEXF_POINT, false, false},
        {"a quad drawn over it", D3DFMT_X8R8G8B8, false, 0, D3DTEXF_POINT, true, false},
    };
    const RECT over{10, 12, 20, 18}, fill{30, 5, 41, 9};
    const std::uint32_t kYellow = 0xFFFFFF00u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
    std::vector<std::uint32_t> raw;  // the bytes of the last picture presented
    tqd3d::SetPresentSink([&](const tqd3d::PresentFrame& p) {
        raw.assign(kWidth * kHeight, 0);
        for (UINT y = 0; y < kHeight; ++y)
            std::memcpy(&raw[y * kWidth], static_cast<const std::uint8_t*>(p.pixels) + y * p.pitch, kWidth * 4);
    });
    for (const Case& c : cases)
        for (tqd3d::FrameCacheMode mode : {tqd3d::FrameCacheMode::Off, tqd3d::FrameCacheMode::On, tqd3d::FrameCacheMode::Verify})
            for (int flow = 0; flow < 2; ++flow) {
                SCOPED_TRACE(testing::Message() << c.name << ", cache mode " << static_cast<int>(mode) << ", flow " << flow);
                tqd3d::SetFrameCacheMode(mode);
                NewDevice();
                if (c.format != D3DFMT_X8R8G8B8) {
                    // A back buffer of the picture's format.
                    ReleaseScene();
                    backBuffer_->Release();
                    backBuffer_ = nullptr;
                    ASSERT_EQ(dev_->Release(), 0u);
                    D3DPRESENT_PARAMETERS pp = Params();
                    pp.BackBufferFormat = c.format;
                    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
                    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, d3dtest::FakeWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                                 &pp, &dev_),
                              D3D_OK);
                    ASSERT_EQ(dev_->GetRenderTarget(0, &backBuffer_), D3D_OK);
                    Prepare2D();
                    std::vector<std::uint32_t> texels(16 * 16);
                    for (int i = 0; i < 256; ++i) texels[i] = 0x80000000u | (i * 0x010307u);
                    sprite_ = MakeTexture(16, 16, texels);
                    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front_,
                                                                nullptr),
                              D3D_OK);
                }
                IDirect3DTexture9* picture = nullptr;
                IDirect3DSurface9* level = nullptr;
                ASSERT_EQ(dev_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &picture,
                                              nullptr),
                          D3D_OK);
                picture->GetSurfaceLevel(0, &level);
                // Frame 1: the picture, then shown on the back buffer.
                if (c.fromOutside) {
                    IDirect3DSurface9* bytes = nullptr;
                    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kWidth, kHeight, c.format, D3DPOOL_SYSTEMMEM, &bytes, nullptr),
                              D3D_OK);
                    D3DLOCKED_RECT lr;
                    ASSERT_EQ(bytes->LockRect(&lr, nullptr, 0), D3D_OK);
                    for (UINT y = 0; y < kHeight; ++y)
                        for (UINT x = 0; x < kWidth; ++x)
                            static_cast<std::uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = (x * 0x030000u) | (y * 0x000500u) | 0x40u;
                    bytes->UnlockRect();
                    ASSERT_EQ(dev_->UpdateSurface(bytes, nullptr, level, nullptr), D3D_OK);
                    bytes->Release();
                } else {
                    dev_->SetRenderTarget(0, level);
                    StillPageWithIcon(0);
                }
                const std::vector<std::uint32_t> pixels = tqd3d::ReadPixels(level);
                std::vector<std::uint32_t> bytesOfPicture(kWidth * kHeight);
                for (std::size_t i = 0; i < pixels.size(); ++i)
                    bytesOfPicture[i] = c.fromOutside ? pixels[i] & (c.format == D3DFMT_X8R8G8B8 ? 0x00FFFFFFu : 0xFFFFFFFFu) : pixels[i];
                auto showPicture = [&] {
                    dev_->SetRenderTarget(0, backBuffer_);
                    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
                    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                    dev_->SetTexture(0, picture);
                    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
                    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
                    Quad(c.offset - 0.5f, c.offset - 0.5f, c.offset + kWidth - 0.5f, c.offset + kHeight - 0.5f, 0xFFFFFFFFu);
                    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
                    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
                    Prepare2D();
                };
                showPicture();
                if (c.drawnOver) {
                    Untextured();
                    Quad(static_cast<float>(over.left), static_cast<float>(over.top), static_cast<float>(over.right),
                         static_cast<float>(over.bottom), kYellow);
                    Prepare2D();
                }
                // What a copy gives, byte by byte: the picture moved by the offset, the forced alpha
                // of an X8R8G8B8 target, the quad over it.
                const int shift = static_cast<int>(c.offset);
                const std::uint32_t force = c.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
                std::vector<std::uint32_t> expect(kWidth * kHeight, 0xFF000000u);
                for (int y = shift; y < static_cast<int>(kHeight); ++y)
                    for (int x = shift; x < static_cast<int>(kWidth); ++x)
                        expect[y * kWidth + x] = bytesOfPicture[(y - shift) * kWidth + (x - shift)] | force;
                if (c.drawnOver)
                    for (LONG y = over.top; y < over.bottom; ++y)
                        for (LONG x = over.left; x < over.right; ++x) expect[y * kWidth + x] = kYellow;
                auto argb = [&](std::vector<std::uint32_t> v) {
                    for (std::uint32_t& p : v) p |= force;
                    return v;
                };
                EXPECT_TRUE(tqd3d::ReadPixels(backBuffer_) == argb(expect));  // drawn now
                EXPECT_EQ(tqd3d::SharePixelMemory(level, backBuffer_), c.shared);
                ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
                EXPECT_TRUE(raw == expect);
                EXPECT_EQ(dev_->GetFrontBufferData(0, front_), D3D_OK);
                EXPECT_TRUE(tqd3d::ReadPixels(front_) == argb(expect));
                if (flow == 0) {
                    // The picture drawn over whole: the shown one stays, and the next copy takes the new one.
                    dev_->SetRenderTarget(0, level);
                    Clear(kBlue);
                    EXPECT_TRUE(tqd3d::ReadPixels(level) == std::vector<std::uint32_t>(kWidth * kHeight, kBlue));
                    EXPECT_EQ(dev_->GetFrontBufferData(0, front_), D3D_OK);
                    EXPECT_TRUE(tqd3d::ReadPixels(front_) == argb(expect));
                    showPicture();
                    EXPECT_TRUE(tqd3d::ReadPixel(backBuffer_, 0, 0) == (c.offset == 0 ? kBlue : 0xFF000000u));
                    EXPECT_EQ(tqd3d::SharePixelMemory(level, backBuffer_), c.offset == 0);
                    // The back buffer written in part: the picture stays.
                    ASSERT_EQ(dev_->ColorFill(backBuffer_, &fill, kGreen), D3D_OK);
                    EXPECT_FALSE(tqd3d::SharePixelMemory(level, backBuffer_));
                    EXPECT_TRUE(tqd3d::ReadPixels(level) == std::vector<std::uint32_t>(kWidth * kHeight, kBlue));
                    EXPECT_EQ(tqd3d::ReadPixel(backBuffer_, fill.left, fill.top), kGreen);
                    EXPECT_EQ(tqd3d::ReadPixel(backBuffer_, fill.right, fill.top), kBlue);
                } else {
                    // A frame of the back buffer alone, then the buffer that held the shared memory
                    // swapped back and written in part: the picture stays.
                    Clear(0xFF203040u);
                    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
                    ASSERT_EQ(dev_->ColorFill(backBuffer_, &fill, kGreen), D3D_OK);
                    EXPECT_EQ(tqd3d::ReadPixel(backBuffer_, fill.left, fill.top), kGreen);
                    EXPECT_TRUE(tqd3d::ReadPixels(level) == pixels);
                    EXPECT_FALSE(tqd3d::SharePixelMemory(level, backBuffer_));
                }
                dev_->SetTexture(0, nullptr);
                dev_->SetRenderTarget(0, backBuffer_);
                level->Release();
                picture->Release();
            }
    tqd3d::SetPresentSink(nullptr);
}

}  // namespace

namespace {

// A StretchRect of the back buffer into a texture at the same place (a transition's screen copy) is
// taken by reference: draws that sample inside the copy read the back buffer's memory as it was, the
// rest makes the copy first, and a later copy over all of it makes it unneeded. Every case gives the
// pixels of the copy made at once (the texture read right after the StretchRect), frame after frame.
// Rectangles read one texel a pixel need no texel to spare around the copy (one at the target's
// edges); drawn over the whole target in parts, they leave the held memory as it was.
TEST_F(FrameCacheTest, AScreenCopyIsReadWhereItLiesByDrawsInsideIt) {
    struct Draw {
        RECT source;  // texels of the copy's texture
        RECT dest;
        DWORD filter;
        DWORD alpha;
        float shift = 0;    // the quad moved up and left (half a pixel: each pixel on its texel's centre)
        bool shot = true;   // a faint picture over the whole target after it
    };
    struct Case {
        const char* name;
        std::vector<RECT> copies;  // in turn, into the texture at the same place
        std::vector<Draw> draws;
        bool backWrittenFirst;  // the back buffer written in part between the copy and the draws
        bool pending;           // the copy still held by reference after the frame
        bool drawnInto = false;  // the copy's texture drawn into in part after each frame
    };
    const RECT area{6, 4, 58, 44}, inside{8, 6, 56, 42}, whole{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    const Case cases[] = {
        {"magnified about the centre, bilinear, then blended", {area}, {{inside, whole, D3DTEXF_LINEAR, 255}, {inside, {4, 3, 60, 45}, D3DTEXF_LINEAR, 90}}, false, true},
        {"magnified, point", {area}, {{inside, whole, D3DTEXF_POINT, 255}}, false, true},
        {"drawn smaller, in part of the target", {area}, {{inside, {16, 12, 40, 30}, D3DTEXF_LINEAR, 255}}, false, true},
        {"one to one inside the copy", {area}, {{inside, inside, D3DTEXF_POINT, 200}}, false, true},
        {"reaching a texel past the copy", {area}, {{{7, 5, 57, 43}, whole, D3DTEXF_LINEAR, 255}}, false, false},
        {"the whole texture, beyond the copy", {area}, {{{0, 0, 128, 64}, whole, D3DTEXF_LINEAR, 255}}, false, false},
        {"a second copy over the first", {{10, 10, 30, 30}, area}, {{inside, whole, D3DTEXF_LINEAR, 255}}, false, true},
        {"two copies side by side", {{0, 0, 32, 48}, {32, 0, 64, 48}}, {{{2, 2, 62, 46}, whole, D3DTEXF_LINEAR, 255}}, false, false},
        {"the back buffer written before the draws", {area}, {{inside, whole, D3DTEXF_LINEAR, 255}}, true, true},
        {"the texture drawn into after the frame", {area}, {{inside, whole, D3DTEXF_POINT, 255}}, false, true, true},
        {"one to one on texel centres, at the target's edges", {{32, 0, 64, 48}},
         {{{32, 0, 64, 48}, {32, 0, 64, 48}, D3DTEXF_LINEAR, 255, 0.5f}, {{33, 0, 64, 48}, {0, 0, 31, 48}, D3DTEXF_POINT, 200, 0.5f}},
         false, true},
        {"one to one on texel centres, a column left of the copy", {{32, 0, 64, 48}},
         {{{31, 0, 63, 48}, {0, 0, 32, 48}, D3DTEXF_LINEAR, 255, 0.5f}}, false, false},
        {"one to one on texel centres, a row below the copy", {{32, 0, 64, 40}},
         {{{32, 1, 64, 41}, {32, 0, 64, 40}, D3DTEXF_POINT, 255, 0.5f}}, false, false},
        {"one to one between texel centres, at the target's edges", {{32, 0, 64, 48}},
         {{{32, 0, 64, 48}, {32, 0, 64, 48}, D3DTEXF_LINEAR, 255}}, false, false},
        {"one to one over the whole target in two parts", {{31, 0, 64, 48}},
         {{{32, 0, 64, 48}, {0, 0, 32, 48}, D3DTEXF_LINEAR, 255, 0.5f, false},
          {{32, 0, 64, 48}, {32, 0, 64, 48}, D3DTEXF_POINT, 255, 0.5f, false}},
         false, true},
        {"two parts but for a column", {{31, 0, 64, 48}},
         {{{32, 0, 63, 48}, {0, 0, 31, 48}, D3DTEXF_LINEAR, 255, 0.5f, false},
          {{32, 0, 64, 48}, {32, 0, 64, 48}, D3DTEXF_POINT, 255, 0.5f, false}},
         false, true},
        {"two parts, the second blended", {{31, 0, 64, 48}},
         {{{32, 0, 64, 48}, {0, 0, 32, 48}, D3DTEXF_LINEAR, 255, 0.5f, false},
          {{32, 0, 64, 48}, {32, 0, 64, 48}, D3DTEXF_POINT, 160, 0.5f, false}},
         false, true},
    };
    std::vector<std::uint32_t> picture(kWidth * kHeight), old(kWidth * kHeight);
    for (UINT i = 0; i < kWidth * kHeight; ++i) {
        picture[i] = 0xFF000000u | (i * 0x0B0705u);
        old[i] = 0xFF000000u | (i * 0x030D11u);
    }
    const RECT fill{20, 10, 30, 20};
    for (const Case& c : cases)
        for (tqd3d::FrameCacheMode mode : {tqd3d::FrameCacheMode::Off, tqd3d::FrameCacheMode::Verify}) {
            std::vector<std::vector<std::uint32_t>> atOnce;  // what the copies made at once give
            for (bool madeAtOnce : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.name << ", cache mode " << static_cast<int>(mode)
                                                << (madeAtOnce ? ", made at once" : ", by reference"));
                tqd3d::SetFrameCacheMode(mode);
                NewDevice();
                IDirect3DTexture9* scene = MakeTexture(kWidth, kHeight, picture, D3DFMT_X8R8G8B8);
                IDirect3DTexture9* shot = MakeTexture(kWidth, kHeight, old, D3DFMT_X8R8G8B8);
                IDirect3DTexture9* copy = nullptr;
                IDirect3DSurface9* level = nullptr;
                ASSERT_EQ(dev_->CreateTexture(128, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &copy, nullptr),
                          D3D_OK);
                copy->GetSurfaceLevel(0, &level);
                ASSERT_EQ(dev_->ColorFill(level, nullptr, 0xFF3060A0u), D3D_OK);  // what the copy does not cover
                std::vector<std::vector<std::uint32_t>> seen;  // the pictures, then the copy's texture
                constexpr int kFrames = 3;
                for (int f = 0; f < kFrames; ++f) {
                    // The scene (moving by a pixel a frame), its copy, the draws that read it.
                    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                    dev_->SetTexture(0, scene);
                    Quad(static_cast<float>(f), 0, static_cast<float>(f + kWidth), kHeight, 0xFFFFFFFFu);
                    for (const RECT& r : c.copies) {
                        ASSERT_EQ(dev_->StretchRect(backBuffer_, &r, level, &r, D3DTEXF_NONE), D3D_OK);
                        if (madeAtOnce) tqd3d::ReadPixels(level);
                    }
                    if (c.backWrittenFirst) {
                        ASSERT_EQ(dev_->ColorFill(backBuffer_, &fill, 0xFF00FF00u), D3D_OK);
                    }
                    for (const Draw& d : c.draws) {
                        dev_->SetTexture(0, copy);
                        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, d.filter);
                        dev_->SetSamplerState(0, D3DSAMP_MINFILTER, d.filter);
                        Quad(static_cast<float>(d.dest.left) - d.shift, static_cast<float>(d.dest.top) - d.shift,
                             static_cast<float>(d.dest.right) - d.shift, static_cast<float>(d.dest.bottom) - d.shift,
                             d.alpha << 24 | 0xFFFFFFu, d.source.left / 128.0f, d.source.top / 64.0f,
                             d.source.right / 128.0f, d.source.bottom / 64.0f);
                        if (!d.shot) continue;
                        dev_->SetTexture(0, shot);
                        Quad(0, 0, kWidth, kHeight, 0x20FFFFFFu);
                    }
                    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
                    if (!madeAtOnce) {
                        EXPECT_EQ(tqd3d::HoldsPendingCopy(level), c.pending) << "frame " << f;
                    }
                    ASSERT_EQ(dev_->GetFrontBufferData(0, front_), D3D_OK);
                    seen.push_back(tqd3d::ReadPixels(front_));
                    if (c.drawnInto) {
                        // Over the copy's corner and beside it: the rest of the copy stays.
                        dev_->SetRenderTarget(0, level);
                        Untextured();
                        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                        Quad(50, 30, 100, 60, 0xFFFF0000u);
                        dev_->SetRenderTarget(0, backBuffer_);
                        Prepare2D();
                    }
                }
                // The copy's texture read at last (each frame's copy left the one before it unmade).
                seen.push_back(tqd3d::ReadPixels(level));
                EXPECT_FALSE(tqd3d::HoldsPendingCopy(level));
                if (madeAtOnce)
                    atOnce = seen;
                else
                    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i] == atOnce[i]) << "picture " << i;
                dev_->SetTexture(0, nullptr);
                level->Release();
                copy->Release();
                shot->Release();
                scene->Release();
            }
        }
}

}  // namespace
