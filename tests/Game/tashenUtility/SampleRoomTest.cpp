// The sample's 3D room (o3d.arc: room.wed with its textures in room0000.4ag) set up and drawn as the
// adventure part's 3D object task does, into PNGs in the build tree: as the file has it, in a dense
// fog, and in wireframe.
#include "Game/slgpart/SLGSetDefaultFilter.h"
#include "Game/tashenUtility/RenderScene.h"
#include "Game/tashenUtility/RenderStateCache.h"

#include "Lib/app/AppGlobals.h"
#include "Lib/app/ThreadWorker.h"
#include "Lib/dx/SurfacePng.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// 800 by 600 is the 4:3 that Load gives to SetProjection; a change to one needs the other.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Draws into a colour and a depth surface of its own, so that the pixels can be read back and
// compared. Tests call Load, may then change the fog members or materials, and call Frames.
class SampleRoom : public imagetest::DeviceTest {
protected:
    void SetUp() override {
        imagetest::DeviceTest::SetUp();
        SetMainThread();
        std::strcpy(saved_, g_DataFolder);
        std::snprintf(g_DataFolder, sizeof g_DataFolder, "%s", tqwin::ToWindowsPath(TQ_SAMPLE_HD).c_str());
        ASSERT_EQ(worker_.Start(nullptr, 0), kTwOk);
        g_ThreadWorker = &worker_;
        RenderStateCache_Reset();
        device_ = g_Graphics.GetDevice();
        ASSERT_EQ(device_->CreateRenderTarget(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target_,
                                              nullptr),
                  S_OK);
        ASSERT_EQ(device_->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &depth_,
                                                     nullptr),
                  S_OK);
        // The device takes its own references to both surfaces, so the Release calls in TearDown
        // give up only those the fixture got from creating them.
        device_->SetRenderTarget(0, target_);
        device_->SetDepthStencilSurface(depth_);
    }
    void TearDown() override {
        scene_.reset();
        RenderStateCache_Reset();
        // Still null if SetUp stopped at an earlier ASSERT.
        if (target_) target_->Release();
        if (depth_) depth_->Release();
        worker_.Stop();
        g_ThreadWorker = nullptr;
        std::strcpy(g_DataFolder, saved_);
        imagetest::DeviceTest::TearDown();
    }
    // The 3D object task's set-up: device, open, reads, fog, background textures, camera.
    void Load() {
        scene_ = std::make_unique<CRenderScene>();
        CRenderScene& s = *scene_;
        ASSERT_EQ(SLGSetDefaultFilter(&s), S_OK);
        ASSERT_EQ(s.OpenFile("o3d.arc", "room.wed"), S_OK) << s.GetMessage();
        ASSERT_EQ(s.ReadScene(), S_OK);
        ASSERT_EQ(s.LoadSurfElemObj(), S_OK);
        ASSERT_EQ(s.LoadTextureChunk(), S_OK);
        ASSERT_EQ(s.LoadInfo(), S_OK);
        // Kept in the fixture because Frames needs the file's fog values for every frame.
        ASSERT_EQ(s.GetSceneParams(&params_), S_OK);
        ASSERT_EQ(s.ApplyFogParams(), S_OK);
        ASSERT_EQ(s.LoadTexture(false), S_OK);
        HRESULT hr = S_OK;
        bool done = false;
        // Ends when the load is done, when a poll reports a failure, or after 5000 polls; the
        // ASSERT below catches the last two.
        for (int i = 0; i < 5000 && !done && SUCCEEDED(hr); ++i) {
            done = s.IsTextureLoadingFinished(&hr);
            if (!done) Sleep(1);
        }
        ASSERT_TRUE(done) << std::hex << hr;
        ASSERT_EQ(s.UpdateTexture(), S_OK);
        // Everything drawn later comes from memory, so the file can be closed before the first
        // frame.
        s.CloseFile();
        s.SetCameraPosition(0, 300, -700);
        s.SetCameraLookAt(0, 30, 0);
        s.SetProjection(45, 4.0f / 3.0f, 50, 40000);
    }
    // Frames of 100 ms (the scripts turn and lift the box, the water drifts); the last one's pixels.
    std::vector<std::uint32_t> Frames(int count, const char* png) {
        for (int i = 0; i < count; ++i) {
            // The tests look for this clear colour as 0x101418, without its alpha. A change here
            // has to be made there too.
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101418, 1.0f, 0);
            device_->BeginScene();
            // A scene whose file has no fog gets none, whatever the members say. In the others a
            // fogColor_ or fogNear_ of 0 means the file's own value; fogFar_ counts only together
            // with fogNear_.
            if (params_.fogOn) {
                scene_->Fog().SetColor(fogColor_ ? fogColor_ : params_.fogColor);
                if (fogNear_ > 0)
                    scene_->Fog().SetRange(fogNear_, fogFar_);
                else
                    scene_->Fog().SetRange(params_.fogStart, params_.fogEnd);
            }
            EXPECT_EQ(scene_->Draw(100, nullptr), S_OK);
            device_->EndScene();
        }
        EXPECT_EQ(SaveRenderTargetAsPng(png, target_), S_OK);
        return tqd3d::ReadPixels(target_);
    }
    // Pixels lie row by row, so (400, 5) is element 5 * 800 + 400 = 4400. The mask drops the alpha
    // byte so that colours compare as 0xRRGGBB.
    static std::uint32_t At(const std::vector<std::uint32_t>& p, int x, int y) { return p[y * kWidth + x] & 0xFFFFFF; }
    static int Colours(const std::vector<std::uint32_t>& p) {
        std::set<std::uint32_t> seen;
        for (std::uint32_t v : p) seen.insert(v & 0xFFFFFF);
        return static_cast<int>(seen.size());
    }
    static int Count(const std::vector<std::uint32_t>& p, std::uint32_t rgb) {
        int n = 0;
        for (std::uint32_t v : p) n += (v & 0xFFFFFF) == rgb;
        return n;
    }

    char saved_[MAX_PATH + 1] = {};
    CThreadWorker worker_;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* target_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
    std::unique_ptr<CRenderScene> scene_;
    SSceneParams params_{};
    D3DCOLOR fogColor_ = 0;
    float fogNear_ = 0, fogFar_ = 0;
};

TEST_F(SampleRoom, DrawnAsTheFileHasIt) {
    Load();
    ASSERT_EQ(params_.fogOn, 1u);
    ASSERT_EQ(scene_->Textures().Count(), 3);
    CRenderObject& box = scene_->Content().Object(1);
    Frames(1, "scene-room-start.png");
    EXPECT_EQ(box.changedMark, 1u);
    const float turned = box.Offset(1).y;
    // 360 degrees in four seconds is 90 a second, so 9 in the 100 ms of one frame.
    EXPECT_NEAR(turned, 9, 0.5f) << "a turn in four seconds, 100 ms of it";
    device_->BeginScene();
    EXPECT_EQ(scene_->Draw(0, nullptr), S_OK);
    device_->EndScene();
    EXPECT_EQ(box.Offset(1).y, turned) << "a step of 0 moves nothing";
    // Ten more frames, a further second of movement, on the same scene.
    const auto p = Frames(10, "scene-room.png");
    // Textured floor and box: many colours; the clear colour only above the floor's far edge.
    EXPECT_GT(Colours(p), 200);
    EXPECT_EQ(At(p, 400, 5), 0x101418u);
    EXPECT_NE(At(p, 400, 580), 0x101418u) << "the floor reaches the bottom";
    // Fewer than 240000 of the 480000 pixels may be left at the clear colour.
    EXPECT_LT(Count(p, 0x101418), kWidth * kHeight / 2);
}

TEST_F(SampleRoom, InADenseFog) {
    Load();
    fogColor_ = 0xFFC8D0D8;
    fogNear_ = 200;
    fogFar_ = 1100;
    const auto p = Frames(10, "scene-room-fog.png");
    // The floor's far edge disappears into the fog colour, its near edge keeps its texture.
    const std::uint32_t far = At(p, 200, 234), near = At(p, 200, 590);
    // Adds up the differences of the three colour bytes, from 0 for equal colours to 765. Between
    // 0x101418 and 0xC8D0D8 it is 184 + 188 + 192 = 564.
    auto distance = [](std::uint32_t a, std::uint32_t b) {
        int d = 0;
        for (int s = 0; s < 24; s += 8) d += std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF));
        return d;
    };
    EXPECT_LT(distance(far, 0xC8D0D8), distance(near, 0xC8D0D8)) << std::hex << far << " " << near;
}

TEST_F(SampleRoom, InWireframe) {
    Load();
    for (const char* name : {"stone", "wood", "water"}) {
        // Select makes the named material the current one, which the next line then changes. The
        // materials exist only after Load.
        ASSERT_TRUE(scene_->Content().Materials().Select(name)) << name;
        scene_->Content().Materials().Current()->flags |= kMaterialWireFrame;
    }
    const auto p = Frames(10, "scene-room-wire.png");
    // Lines only: the clear colour nearly everywhere, some lines drawn.
    const int clear = Count(p, 0x101418);
    // At least 80 percent, more than 384000 pixels, must be untouched. The second limit fails if
    // nothing at all was drawn.
    EXPECT_GT(clear, kWidth * kHeight * 8 / 10);
    EXPECT_LT(clear, kWidth * kHeight);
}

}  // namespace
