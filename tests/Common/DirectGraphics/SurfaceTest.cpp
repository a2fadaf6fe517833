// Surfaces, alpha planes, and the CPU fills and copies on surfaces and textures.
#include "tests/Common/DirectGraphics/GraphicsFixture.h"

#include "Common/DirectGraphics/PixelCopy.h"
#include "Common/DirectGraphics/Surface.h"
#include "Lib/app/HResult.h"

namespace {

using gfxtest::CountLines;
using gfxtest::ResourceTest;

TEST_F(ResourceTest, SurfaceCreationRulesAndFormats) {
    CSurface s;
    // The first flag does not go with the system-memory pool, although the fill test below creates
    // a default-pool surface with it. The refusal leaves no Direct3D object behind.
    EXPECT_EQ(s.Create(device_, 8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, true, false), E_INVALIDARG);
    EXPECT_EQ(s.GetD3DObject(), nullptr);
    EXPECT_EQ(s.Create(nullptr, 8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, false, false), E_INVALIDARG);
    // Both values stand for the back buffer's format, and GetFormat reports the real format rather
    // than the placeholder.
    for (D3DFORMAT f : {D3DFMT_UNKNOWN, kSurfaceFormatBackBuffer}) {
        CSSurface sys;
        ASSERT_EQ(sys.Create(&g_Graphics, 8, 4, f), S_OK);
        EXPECT_EQ(sys.GetFormat(), g_Graphics.GetBackBufferFormat());
        EXPECT_EQ(sys.GetPool(), D3DPOOL_SYSTEMMEM);
        EXPECT_EQ(sys.GetHeight(), 4u);
    }
    // One surface goes through a failed Create, calls without an object and then a successful
    // Create, so a failure must leave it reusable. Without an object, GetDesc reports a different
    // code from Fill and LockRect.
    CSSurface none;
    EXPECT_EQ(none.Create(nullptr, 8, 8, D3DFMT_X8R8G8B8), E_FAIL);
    EXPECT_EQ(none.Fill(0), E_FAIL);
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(none.GetDesc(&desc), kHrInvalidData);
    void* bits = nullptr;
    INT pitch = 0;
    EXPECT_EQ(none.LockRect(nullptr, 0, &bits, &pitch), E_FAIL);
    ASSERT_EQ(none.Create(&g_Graphics, 8, 8, D3DFMT_X8R8G8B8), S_OK);
    // The surface exists now, so the error comes from the missing output pointer alone.
    EXPECT_EQ(none.LockRect(nullptr, 0, nullptr, &pitch), E_POINTER);
}

TEST_F(ResourceTest, SystemSurfaceFillPacksTheColourAndKeepsPadding) {
    struct Case {
        D3DFORMAT format;
        COLORREF color;
        DWORD alpha;
        std::uint32_t pixel;
    };
    // A COLORREF holds red in its lowest byte, so 0x302010 means red 0x10, green 0x20, blue 0x30.
    // With alpha 0x80 that packs to 0x80102030, or to 0x8123 when each part keeps its top four
    // bits. The unused top bit of X1R5G5B5 stays 0.
    const Case cases[] = {{D3DFMT_A8R8G8B8, 0x302010, 0x80, 0x80102030u},
                          {D3DFMT_R5G6B5, 0x0000FF, 0xFF, 0xF800},
                          {D3DFMT_A4R4G4B4, 0x302010, 0x80, 0x8123},
                          {D3DFMT_X1R5G5B5, 0xFF0000, 0xFF, 0x001F}};
    for (const auto& c : cases) {
        CSurface s;
        ASSERT_EQ(s.Create(device_, 5, 3, c.format, D3DPOOL_SYSTEMMEM, false, false), S_OK);
        // Only the first format has four bytes. A case with another 4-byte format must be added to
        // this test as well, or the loops below would read the wrong offsets.
        const int bytes = c.format == D3DFMT_A8R8G8B8 ? 4 : 2;
        void* bits = nullptr;
        INT pitch = 0;
        ASSERT_EQ(s.LockRect(nullptr, 0, &bits, &pitch), S_OK);
        // Marks whole rows, padding included, so the loop after the pixel checks can tell whether
        // the fill wrote beyond the fifth pixel.
        std::memset(bits, 0xEE, static_cast<std::size_t>(pitch) * 3);
        ASSERT_EQ(s.UnlockRect(), S_OK);
        ASSERT_EQ(s.FillColorRef(c.color, c.alpha), S_OK);
        ASSERT_EQ(s.LockRect(nullptr, 0, &bits, &pitch), S_OK);
        for (int y = 0; y < 3; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(bits) + y * pitch;
            for (int x = 0; x < 5; ++x) {
                // Cleared first because a 2-byte pixel fills only the lower half on a
                // little-endian machine, and the comparison uses all 32 bits.
                std::uint32_t p = 0;
                std::memcpy(&p, row + x * bytes, bytes);
                EXPECT_EQ(p, c.pixel) << c.format;
            }
            for (int i = 5 * bytes; i < pitch; ++i) EXPECT_EQ(row[i], 0xEE) << "padding of row " << y;
        }
        s.UnlockRect();
    }
    // Default pool: the device fills it.
    CSurface rt;
    ASSERT_EQ(rt.Create(device_, 4, 4, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, true, false), S_OK);
    ASSERT_EQ(rt.Fill(0xFF123456u), S_OK);
    EXPECT_EQ(SurfacePixel(rt.GetD3DObject(), 3, 3), 0xFF123456u);
}

TEST(AlphaSurface, PlanesTheirPitchAndFills) {
    CAlphaSurface plane;
    EXPECT_FALSE(plane.Clear());
    EXPECT_FALSE(plane.Fill(1));
    ASSERT_TRUE(plane.Create(10, 4, 4, false));
    // The width of 10 is rounded up to the next multiple of the third argument, 4.
    EXPECT_EQ(plane.GetPitch(), 12);
    EXPECT_EQ(GetLockedFirstRow(plane), plane.GetData());
    EXPECT_FALSE(plane.Create(10, 4, 3, false));
    EXPECT_EQ(plane.GetPitch(), 12);  // refused before the old plane is touched
    // A width of 0 is refused as well.
    EXPECT_FALSE(plane.Create(0, 4, 0, false));
    ASSERT_TRUE(plane.Create(10, 4, 0, true));
    // With 0 as the third argument the pitch equals the width, and the last flag turns the rows
    // bottom-up. The first row then starts at byte 3 * 10 = 30 and the pitch is negative.
    EXPECT_EQ(plane.GetPitch(), -10);
    EXPECT_EQ(GetLockedFirstRow(plane), plane.GetData() + 30);
    ASSERT_TRUE(plane.Fill(0x7F));
    // All 10 * 4 bytes are checked from the start of the buffer, so a fill that ignored the
    // negative pitch would be noticed.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(plane.GetData()[i], 0x7F) << i;
    ASSERT_TRUE(plane.Clear());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(plane.GetData()[i], 0) << i;
    ASSERT_TRUE(plane.Create(3, 2, 4, false));
    std::memset(plane.GetData(), 0x55, 8);
    ASSERT_TRUE(plane.Fill(1));
    // Rows are 3 wide with a pitch of 4, so the fourth byte of each row is padding and keeps its
    // 0x55.
    const std::uint8_t expected[8] = {1, 1, 1, 0x55, 1, 1, 1, 0x55};
    EXPECT_EQ(std::memcmp(plane.GetData(), expected, 8), 0);
    plane.Free();
    EXPECT_EQ(plane.GetWidth(), 0u);
    // A row the signed pitch cannot hold fails like an allocation.
    ASSERT_TRUE(plane.Create(3, 2, 0, false));
    EXPECT_FALSE(plane.Create(0x80000000u, 2, 0, false));
    // Unlike the refused alignment above, this failure has already released the old plane.
    EXPECT_EQ(plane.GetData(), nullptr);
}

TEST_F(ResourceTest, RectangleFillsAreClippedToTheSurface) {
    CSurface s;
    ASSERT_EQ(s.Create(device_, 16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, false, false), S_OK);
    // A null rectangle means the whole surface. Clearing it first gives the later checks a known 0
    // outside the filled part.
    ASSERT_EQ(GsFillSurfaceRect(s.GetD3DObject(), 0, 0, nullptr), S_OK);
    // Right and bottom are exclusive: after clipping, columns 0 to 15 and rows 0 to 4 are filled,
    // and row 5 must stay 0.
    const RECT r{-10, -10, 20, 5};
    ASSERT_EQ(GsFillSurfaceRect(s.GetD3DObject(), 0x0000FF, 0xFF, &r), S_OK);
    EXPECT_EQ(SurfacePixel(s.GetD3DObject(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(SurfacePixel(s.GetD3DObject(), 15, 4), 0xFFFF0000u);
    EXPECT_EQ(SurfacePixel(s.GetD3DObject(), 15, 5), 0u);
    EXPECT_EQ(GsFillSurfaceRect(nullptr, 0, 0, nullptr), E_INVALIDARG);
    CSurface unknown;
    ASSERT_EQ(unknown.Create(device_, 4, 4, D3DFMT_A1R5G5B5, D3DPOOL_SYSTEMMEM, false, false), S_OK);
    // The surface can be created in this format, but the rectangle fill does not support it and
    // reports E_FAIL rather than E_INVALIDARG.
    EXPECT_EQ(GsFillSurfaceRect(unknown.GetD3DObject(), 0, 0, nullptr), E_FAIL);

    CSTexture t;
    ASSERT_EQ(t.Create(&g_Graphics, 8, D3DFMT_R5G6B5), S_OK);
    ASSERT_EQ(GsFillTextureRect(&t, 0x00FF00, 0xFF, nullptr), S_OK);
    // Index 63 is the last pixel of the 8 x 8 texture. The helper returns 32-bit colours, so full
    // 5-6-5 green reads as 0xFF00FF00.
    EXPECT_EQ(TexturePixels(t.GetD3DObject())[63], 0xFF00FF00u);
    CSTexture empty;
    EXPECT_EQ(GsFillTextureRect(&empty, 0, 0, nullptr), E_INVALIDARG);
}

TEST_F(ResourceTest, RectangleCopiesConvertAndAreNotClipped) {
    CSurface src, dst;
    ASSERT_EQ(src.Create(device_, 8, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, false, false), S_OK);
    ASSERT_EQ(dst.Create(device_, 16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, false, false), S_OK);
    ASSERT_EQ(GsFillSurfaceRect(dst.GetD3DObject(), 0, 0, nullptr), S_OK);
    ASSERT_EQ(GsFillSurfaceRect(src.GetD3DObject(), 0x0000FF, 0xFF, nullptr), S_OK);
    // Two columns and three rows placed at (5, 6) cover x 5 to 6 and y 6 to 8. The checks take the
    // first and last pixel copied and one neighbour on each far side.
    const RECT part{0, 0, 2, 3};
    ASSERT_EQ(GsCopySurfaceRect(dst.GetD3DObject(), 5, 6, src.GetD3DObject(), &part), S_OK);
    EXPECT_EQ(SurfacePixel(dst.GetD3DObject(), 5, 6), 0xFFFF0000u);
    EXPECT_EQ(SurfacePixel(dst.GetD3DObject(), 6, 8), 0xFFFF0000u);
    EXPECT_EQ(SurfacePixel(dst.GetD3DObject(), 7, 8), 0u);
    EXPECT_EQ(SurfacePixel(dst.GetD3DObject(), 5, 9), 0u);
    const RECT zero{3, 0, 3, 4};
    // Emptied so that the count below sees only the line logged for the zero-width rectangle.
    gfxtest::LogLines().clear();
    EXPECT_EQ(GsCopySurfaceRect(dst.GetD3DObject(), 0, 0, src.GetD3DObject(), &zero), E_INVALIDARG);
    EXPECT_EQ(CountLines("error"), 1);
    // Past the destination's edge: the lock refuses and nothing is written.
    EXPECT_TRUE(FAILED(GsCopySurfaceRect(dst.GetD3DObject(), 10, 10, src.GetD3DObject(), nullptr)));
    // An 8 x 8 source at (10, 10) would reach 18 on a 16-pixel surface. Pixel (12, 12) lies inside
    // the part that would fit, so a clipped copy would have changed it.
    EXPECT_EQ(SurfacePixel(dst.GetD3DObject(), 12, 12), 0u);
    // Whole source into a texture.
    CSTexture t;
    ASSERT_EQ(t.Create(&g_Graphics, 16, D3DFMT_A4R4G4B4), S_OK);
    ASSERT_EQ(GsCopySurfaceToTexture(t.GetD3DObject(), 8, 8, src.GetD3DObject(), nullptr), S_OK);
    // At (8, 8) the 8 x 8 source ends exactly at the last pixel, so a copy touching the edge is
    // accepted. Full red survives the trip through four bits per channel.
    EXPECT_EQ(TexturePixels(t.GetD3DObject())[15 * 16 + 15], 0xFFFF0000u);
    CSTexture t2;
    ASSERT_EQ(t2.Create(&g_Graphics, 16, D3DFMT_A8R8G8B8), S_OK);
    ASSERT_EQ(GsCopyTextureToTexture(t2.GetD3DObject(), 0, 0, t.GetD3DObject(), nullptr), S_OK);
    EXPECT_EQ(TexturePixels(t2.GetD3DObject())[15 * 16 + 15], 0xFFFF0000u);
    EXPECT_EQ(GsCopyTextureToTexture(nullptr, 0, 0, t.GetD3DObject(), nullptr), E_INVALIDARG);
}

// Paints each possible source in its own colour and then checks which colour the copies return. A
// derived test calls PaintScreens before ExpectCopies. An ASSERT inside either helper leaves only
// that helper, so the test body goes on after a failure.
class ScreenCopyTest : public ResourceTest {
protected:
    // The back buffer and, with the presenter on, its target, each filled with its own colour.
    void PaintScreens() {
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), S_OK);
        // The back buffer stays blue while the presenter's target turns green, so reading from the
        // wrong one gives the wrong colour. EndTarget closes the target before anything is copied.
        if (IsPresenterEnabled()) {
            ASSERT_EQ(g_VFS.Create(device_, 800, 600), S_OK);
            ASSERT_EQ(g_VFS.BeginTarget(), S_OK);
            ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), S_OK);
            ASSERT_EQ(g_VFS.EndTarget(), S_OK);
        }
    }
    void ExpectCopies(std::uint32_t expected) {
        CSTexture t;
        ASSERT_EQ(t.Create(&g_Graphics, 64, D3DFMT_A8R8G8B8), S_OK);
        // The 32 x 32 area lands on pixels 4 to 35 of the texture. Pixel (36, 36) must stay 0, and
        // the alpha byte of copied pixels is masked out of the comparison.
        const RECT r{100, 100, 132, 132};
        ASSERT_EQ(GsCopyScreenToTexture(&t, 4, 4, &g_Graphics, &r), S_OK);
        const auto pixels = TexturePixels(t.GetD3DObject());
        EXPECT_EQ(pixels[4 * 64 + 4] & 0x00FFFFFFu, expected);
        EXPECT_EQ(pixels[35 * 64 + 35] & 0x00FFFFFFu, expected);
        EXPECT_EQ(pixels[36 * 64 + 36], 0u);
        // A texture object without a Direct3D texture gives E_FAIL, whereas a null source gives
        // E_INVALIDARG.
        CSTexture none;
        EXPECT_EQ(GsCopyScreenToTexture(&none, 0, 0, &g_Graphics, nullptr), E_FAIL);
        EXPECT_EQ(GsCopyScreenToTexture(&t, 0, 0, nullptr, nullptr), E_INVALIDARG);
        // The wrapper's own capture of the whole screen.
        CVTexture* v = nullptr;
        // The side of 1024 holds the whole 800 x 600 screen, so pixel (799, 599) below is the last
        // one captured.
        ASSERT_EQ(g_Graphics.CreateVTexture(&v, 1024, 1, kFormatBackBuffer, true, "capture"), S_OK);
        ASSERT_EQ(g_Graphics.CopyScreenToTexture(v), S_OK);
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(v->GetD3DObject()->GetSurfaceLevel(0, &level), S_OK);
        EXPECT_EQ(SurfacePixel(level, 799, 599) & 0x00FFFFFFu, expected);
        // GetSurfaceLevel adds a reference to the surface it returns, and this gives it back.
        level->Release();
        EXPECT_EQ(g_Graphics.CopyScreenToTexture(nullptr), E_INVALIDARG);
    }
};

TEST_F(ScreenCopyTest, ReadsTheBackBufferWithThePresenterOff) {
    PaintScreens();
    ExpectCopies(0x0000FF);
}

class PresenterScreenCopyTest : public ScreenCopyTest {
protected:
    // Set in the constructor, which googletest runs before SetUp, so the choice is already made
    // when the fixture is set up.
    PresenterScreenCopyTest() { presenter_ = true; }
};

TEST_F(PresenterScreenCopyTest, ReadsThePresenterTargetWhenOn) {
    PaintScreens();
    // Green is the colour of the presenter's target. Blue here would mean that the copy had read
    // the back buffer.
    ExpectCopies(0x00FF00);
}

}  // namespace
