// The skin loading job on real files, the window textures and a skinned window drawn by the
// software device.
#include "Common/WindowControl/AdvWindow/SkinImages.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Common/DirectGraphics/GsSprite.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Common/WindowControl/AdvWindow/WindowRender.h"
#include "Lib/app/HResult.h"
#include "Lib/dx/SurfacePng.h"
#include "Lib/user/gaf004/Gaf004Keys.h"
#include "tests/Common/DirectGraphics/GraphicsFixture.h"
#include "tests/Common/Utilitys/ImageTestSupport.h"
#include "tools/boottables/ScopedDataFolder.h"
#include "tools/gaf004/Gaf004Writer.h"

namespace {

// Runs the skin loading job on a skin.def and picture sets written by each test, and checks what
// it leaves behind: decoded image lists, parsed skins, or a partial result after a cancel. Execute
// is called directly rather than through a worker, and the results are then read back through the
// AdvWindow_Find functions. Skins and images outlive the job that loaded them, so the fixture
// releases them before and after each test. The last test carries a loaded set on through a
// texture list and a window renderer to pixels of the back buffer.
int Opaque(SEncodePixel* p, void*) {
    // Blue frame texels, a red centre marker at (24..40) of the picture's 64 x 64 corner.
    const bool centre = p->x >= 24 && p->x < 40 && p->y >= 24 && p->y < 40;
    // Byte 0 is red and byte 2 blue, so in the drawing test the frame reads back as 0x0000FF and
    // the centre as 0xFF0000.
    p->pixel[0] = centre ? 255 : 0, p->pixel[1] = 0, p->pixel[2] = centre ? 0 : 255;
    return 0;
}

struct FakeHandler : IThreadJobHandlerInterface {
    // The count goes up before the comparison, so the question numbered cancelAt is the first one
    // answered with true, and so are those after it. With 5, four questions pass. The default of
    // 1000 is meant to stay out of reach.
    bool IsCancelRequested() override { return ++asks >= cancelAt; }
    DWORD Lock() override { return 0; }
    void Unlock() override {}
    void SetResult(DWORD v) override { result = v; }
    int asks = 0, cancelAt = 1000;
    DWORD result = 0;
};

class SkinLoadTest : public gfxtest::ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        AdvWindow_ReleaseSkins();
    }
    void TearDown() override {
        // Released while the base fixture's graphics set-up still stands, hence before its
        // TearDown.
        AdvWindow_ReleaseSkins();
        ResourceTest::TearDown();
    }
    void WriteSkin(const std::string& text) {
        std::ofstream(data_.Path() / "skin.def", std::ios::binary) << text;
    }
    void WriteSet(const char* name, std::vector<std::pair<LONG, LONG>> sizes) {
        std::vector<gaf004tool::SPackedPicture> pictures(sizes.size());
        for (std::size_t i = 0; i < sizes.size(); ++i)
            pictures[i].color = imagetest::EncodePng(sizes[i].first, sizes[i].second, 2, Opaque);
        const auto bytes = gaf004tool::Build4ag(name, pictures, kGaf004DefaultFormatId);
        ASSERT_TRUE(data_.Write("wnd.arc", name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    }

    tq::boot::ScopedDataFolder data_;
};

TEST_F(SkinLoadTest, JobDecodesEveryImageSetIntoPowerOfTwoTextures) {
    WriteSkin("Skin \"A\" { ImageSet \"a.4ag\" ; } Skin \"B\" { ImageSet \"b.4ag\" ; }");
    WriteSet("a.4ag", {{600, 200}, {64, 64}});
    WriteSet("b.4ag", {{1024, 1024}});
    CThreadJob_WindowSkinInit job;
    FakeHandler handler;
    ASSERT_EQ(job.Execute(&handler), kJobSucceeded);
    EXPECT_TRUE(AdvWindow_AreSkinsLoaded());
    // The set is stored as "a.4ag"; asking in capitals checks that the lookup ignores case.
    AdvWindow::CSkinImageList* a = AdvWindow_FindSkinImages("A.4AG");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetImageCount(), 2u);
    CSTexture* t = nullptr;
    ASSERT_EQ(a->GetImage(0, &t), S_OK);
    // A width of 600 rounds up to 1024, the next power of two; the second picture's 64 is one
    // already and stays.
    EXPECT_EQ(t->GetWidth(), 1024u);
    ASSERT_EQ(a->GetImage(1, &t), S_OK);
    EXPECT_EQ(t->GetWidth(), 64u);
    EXPECT_EQ(a->GetImage(2, &t), E_INVALIDARG);
    ASSERT_EQ(AdvWindow_FindSkinImages("b.4ag")->GetImage(0, &t), S_OK);
    EXPECT_EQ(t->GetWidth(), 1024u);
    EXPECT_NE(AdvWindow_FindSkin("B"), nullptr);

    // Loaded: a second start queues nothing and leaves the id alone.
    DWORD id = 12345;
    EXPECT_EQ(AdvWindow_StartSkinLoading(&id), S_OK);
    EXPECT_EQ(id, 12345u);
    // The skins are loaded at this point, so the refusal shows that the null id is checked before
    // the shortcut for loaded skins.
    EXPECT_EQ(AdvWindow_StartSkinLoading(nullptr), E_INVALIDARG);

    // An image set of two pictures does not fit a window of one texture.
    AdvWindow::CSkinVTextureList one;
    const DWORD sizes[] = {1024};
    ASSERT_EQ(one.Create(&g_Graphics, 1, sizes), S_OK);
    EXPECT_EQ(one.AttachImages(a), E_INVALIDARG);
    CTexture* none = nullptr;
    // Index 1 is one past the single texture. The texture list reports this with a code of its
    // own, unlike GetImage above, which answers E_INVALIDARG.
    EXPECT_EQ(one.GetTexture(1, &none), static_cast<HRESULT>(0x80070103u));

    AdvWindow_ReleaseSkins();
    EXPECT_FALSE(AdvWindow_AreSkinsLoaded());
    EXPECT_EQ(AdvWindow_FindSkinImages("a.4ag"), nullptr);
}

TEST_F(SkinLoadTest, WithoutAnyImageSetTheJobFailsAfterParsing) {
    WriteSkin("Skin \"A\" { }");
    CThreadJob_WindowSkinInit job;
    FakeHandler handler;
    EXPECT_EQ(job.Execute(&handler), kJobFailed);
    // Execute returns only the job status; the detailed error reaches the caller through the
    // handler's SetResult.
    EXPECT_EQ(handler.result, 0x8007049Cu);
    EXPECT_FALSE(AdvWindow_AreSkinsLoaded());
    // Parsing has already filled the database when the missing image sets end the job, so the skin
    // can be found although nothing counts as loaded.
    EXPECT_NE(AdvWindow::SkinDatabase().FindSkinIndex("A"), -1);
}

TEST_F(SkinLoadTest, CancelBeforeTheThirdSetKeepsTheFirstTwo) {
    WriteSkin("Skin \"A\" { ImageSet \"a.4ag\" ; } Skin \"B\" { ImageSet \"b.4ag\" ; } Skin \"C\" { ImageSet \"c.4ag\" ; }");
    WriteSet("a.4ag", {{8, 8}});
    WriteSet("b.4ag", {{8, 8}});
    WriteSet("c.4ag", {{8, 8}});
    CThreadJob_WindowSkinInit job;
    FakeHandler handler;
    // Question 1 comes at the start, 2 after parsing, 3 before a.4ag, 4 before b.4ag and 5 before
    // c.4ag, which is the one answered with true.
    handler.cancelAt = 5;  // asked at the start, after parsing and before each set
    EXPECT_EQ(job.Execute(&handler), kJobCancelled);
    EXPECT_FALSE(AdvWindow_AreSkinsLoaded());
    EXPECT_EQ(AdvWindow_FindSkinImages("a.4ag")->GetImageCount(), 1u);
    EXPECT_EQ(AdvWindow_FindSkinImages("b.4ag")->GetImageCount(), 1u);
    // The third set has an entry too, only without pictures: the lists exist before their decoding
    // begins, so a found list does not prove that its images are there.
    EXPECT_EQ(AdvWindow_FindSkinImages("c.4ag")->GetImageCount(), 0u);
    // A cancel asked of the job itself ends it at once.
    CThreadJob_WindowSkinInit cancelled;
    cancelled.Cancel();
    EXPECT_EQ(cancelled.Execute(nullptr), kJobCancelled);
}

TEST_F(SkinLoadTest, SkinnedWindowDrawsItsFrameFittedToTheRectangle) {
    // The parts cut the 64 x 64 corner into 24 + 16 + 24 pixels each way, so the right and bottom
    // pieces start at 40 and the Center part is exactly the red marker. Zero margins spread the
    // variable layer over the whole window; the fixed layer shows the same marker unscaled.
    WriteSkin(R"(Skin "A" { ImageSet "a.4ag" ;
  MessageWindow {
    Variable {
      AreaMargin { Left Begin 0 ; Top Begin 0 ; Right End 0 ; Bottom End 0 ; }
      Opacity Frame ; Image 0 ;
      Frame { Left 24 ; Right 24 ; Top 24 ; Bottom 24 ; HCenter 16 ; VCenter 16 ; }
      Parts { TopLeft 0 0 Fixed Fixed ; TopRight 40 0 Fixed Fixed ; BottomLeft 0 40 Fixed Fixed ;
              BottomRight 40 40 Fixed Fixed ; Top 24 0 Stretch Fixed ; Bottom 24 40 Stretch Fixed ;
              Left 0 24 Fixed Stretch ; Right 40 24 Fixed Stretch ; Center 24 24 Stretch Stretch ; }
    }
    Fixed { AreaMargin { Left End -20 ; Top Begin 4 ; } Opacity Frame ; Image 0 24 24 16 16 ; }
  }
})");
    // Wide enough for the window's one 1024 texture.
    WriteSet("a.4ag", {{600, 64}});
    CThreadJob_WindowSkinInit job;
    ASSERT_EQ(job.Execute(nullptr), kJobSucceeded);
    const AdvWindow::CSkinInfo* skin = AdvWindow_FindSkin("A");
    ASSERT_NE(skin, nullptr);
    AdvWindow::CSkinVTextureList textures;
    const DWORD sizes[] = {1024};
    ASSERT_EQ(textures.Create(&g_Graphics, 1, sizes), S_OK);
    ASSERT_EQ(textures.AttachImages(AdvWindow_FindSkinImages("a.4ag")), S_OK);
    ASSERT_EQ(textures.Upload(false), S_OK);

    AdvWindow::CWindowRender render;
    ASSERT_EQ(render.Build(skin->GetMessageWindow(), &textures), S_OK);
    // The pixels are compared with the plain texel colours, so neither this opacity nor the
    // renderer's own may let the black background through.
    g_GameSystemInf.SetWindowOpacity(255);
    ASSERT_EQ(render.GetLayers().size(), 2u);
    // With this position and size the window covers x 100 to 399 and y 50 to 169, and the
    // stretched centre x 124 to 375 and y 74 to 145.
    const POINT at{100, 50};
    const SIZE size{300, 120};
    ASSERT_EQ(render.SetPosition(&at), S_OK);
    ASSERT_EQ(render.SetSize(&size), S_OK);
    render.SetOpacity(256);
    ASSERT_EQ(g_Graphics.BeginScene(), S_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(render.Draw(&g_Graphics, nullptr), S_OK);
    g_Graphics.EndScene();
    IDirect3DSurface9* back = BackBuffer();
    const std::string png = tqwin::ToWindowsPath(std::filesystem::absolute("SkinnedWindowFrame.png").string());
    EXPECT_EQ(SaveRenderTargetAsPng(png.c_str(), back), S_OK);
    // Frame texels are blue, the stretched centre red; outside stays black.
    EXPECT_EQ(SurfacePixel(back, 105, 55) & 0xFFFFFF, 0x0000FFu);   // top-left corner
    EXPECT_EQ(SurfacePixel(back, 395, 165) & 0xFFFFFF, 0x0000FFu);  // bottom-right corner
    EXPECT_EQ(SurfacePixel(back, 250, 110) & 0xFFFFFF, 0xFF0000u);  // centre
    // Columns 99 and 400 are the first ones outside the window on either side, so a frame one
    // pixel too wide would show here.
    EXPECT_EQ(SurfacePixel(back, 99, 110) & 0xFFFFFF, 0u);
    EXPECT_EQ(SurfacePixel(back, 400, 110) & 0xFFFFFF, 0u);
    // The fixed marker: 16 x 16 red at (400 - 20, 54).
    EXPECT_EQ(SurfacePixel(back, 385, 60) & 0xFFFFFF, 0xFF0000u);
    back->Release();

    // A layer whose image has no texture leaves the window without layers.
    AdvWindow::CWindowSkinInfo bad;
    // The layer is added to a copy, so the loaded skin keeps its own two layers.
    ASSERT_EQ(bad.CopyFrom(skin->GetMessageWindow()), S_OK);
    SkinFixedLayer far;
    far.image = 3;
    ASSERT_EQ(bad.AddLayer(&far), S_OK);
    EXPECT_EQ(render.Build(&bad, &textures), static_cast<HRESULT>(0x80070103u));
    // The renderer held two layers from the first Build; a failed one drops them instead of
    // keeping the old look.
    EXPECT_TRUE(render.GetLayers().empty());
    EXPECT_EQ(render.Build(&bad, nullptr), E_INVALIDARG);
    // The list refers to the loaded images, so it lets go of them before TearDown releases the
    // skins.
    textures.DetachAll();
}

}  // namespace
