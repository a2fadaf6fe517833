// Vertex quads: the corner rule, texture coordinates, channel slots and drawing on the global device.
#include "Lib/dx/Vertex2D.h"

#include "Common/AdvObject/AdvObjectMath.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/VFS.h"
#include "Platform/d3d9/D3D9Debug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Corners are stored bottom left, top left, bottom right, top right, so v[1] and v[2] span the
// diagonal. A source rectangle holds x, y, width and height. At scale 1 the left edge is 100 + (0
// - 0.5) = 99.5 and the right one 100 + (64 - 0.5) = 163.5.
TEST(Vertex2D, CornerRuleMovesByHalfAPixelBeforeScaling) {
    CVertex2D quad;
    quad.SetRotatedQuad(128, 64, 100, 50, 0.25f, 0, 0, 1, 1, 0, SQuadSource{0, 0, 64, 32});
    const CTransformVertex* v = quad.Vertices();
    EXPECT_FLOAT_EQ(v[1].x, 99.5f);
    EXPECT_FLOAT_EQ(v[1].y, 49.5f);
    EXPECT_FLOAT_EQ(v[2].x, 163.5f);
    EXPECT_FLOAT_EQ(v[2].y, 81.5f);
    EXPECT_FLOAT_EQ(v[0].x, 99.5f);
    EXPECT_FLOAT_EQ(v[0].y, 81.5f);
    EXPECT_FLOAT_EQ(quad.LastVertex()->x, 163.5f);
    EXPECT_FLOAT_EQ(quad.LastVertex()->y, 49.5f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i].z, 0.25f);
    // Texture coordinates of the 64 x 32 source in a 128 x 64 texture.
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    // Edges are divided by the texture size, not the source size: 32 / 64 = 0.5 down, and for v[3]
    // 64 / 128 = 0.5 across. The half-pixel shift does not enter here.
    EXPECT_FLOAT_EQ(v[0].v, 0.5f);
    EXPECT_FLOAT_EQ(v[3].u, 0.5f);
    EXPECT_FLOAT_EQ(v[3].v, 0.0f);

    // Scale 2: the half-pixel offset is scaled with the quad.
    quad.SetRect(128, 64, SQuadSource{0, 0, 64, 32}, 100, 50, 0, 0, 0, 2, 2, 0);
    // v was taken before this call, so the quad has to rewrite the same array in place. Left is
    // 100 + (0 - 0.5) * 2 = 99, right is 100 + (64 - 0.5) * 2 = 227.
    EXPECT_FLOAT_EQ(v[1].x, 99.0f);
    EXPECT_FLOAT_EQ(v[1].y, 49.0f);
    EXPECT_FLOAT_EQ(v[2].x, 227.0f);
    EXPECT_FLOAT_EQ(v[2].y, 113.0f);

    // A pivot in the middle, scale 2 about it: (x, y) stays where the pivot is.
    quad.SetRotatedPositions(64, 32, 100, 50, 0, 32, 16, 2, 2, 0);
    // The pivot comes off before the scale: (0 - 32 - 0.5) * 2 = -65 on the left and (64 - 32 -
    // 0.5) * 2 = 63 on the right.
    EXPECT_FLOAT_EQ(v[1].x, 100.0f - 65.0f);
    EXPECT_FLOAT_EQ(v[2].x, 100.0f + 63.0f);

    // A quarter turn: (e, f) goes to (-f, e).
    quad.SetRotatedPositions(64, 32, 100, 50, 0, 0, 0, 1, 1, static_cast<float>(M_PI / 2));
    // The bottom right corner is at offset (63.5, 31.5) before the turn and (-31.5, 63.5) after
    // it. A tolerance is needed because pi / 2 rounded to float has a cosine that is not quite 0.
    EXPECT_NEAR(v[2].x, 100.0 - 31.5, 1e-4);
    EXPECT_NEAR(v[2].y, 50.0 + 63.5, 1e-4);
}

TEST(Vertex2D, RawArrayBuilders) {
    CTransformVertex v[4];
    BuildSpriteQuad(256, 256, v, 10, 20, 0, 0, 0, 1, 1, 0, SQuadSource{64, 32, 16, 8});
    EXPECT_FLOAT_EQ(v[1].x, 9.5f);
    EXPECT_FLOAT_EQ(v[2].y, 27.5f);
    EXPECT_FLOAT_EQ(v[1].u, 0.25f);
    EXPECT_FLOAT_EQ(v[1].v, 0.125f);
    // Width and height are added to the origin before the division: 64 + 16 = 80 and 32 + 8 = 40.
    EXPECT_FLOAT_EQ(v[2].u, 80.0f / 256);
    EXPECT_FLOAT_EQ(v[2].v, 40.0f / 256);
    // The float source follows the same rule: bottom (10 + 25) / 50 = 0.7, right (25 + 50) / 100 =
    // 0.75.
    SetQuadUV(v, 100, 50, SQuadSourceF{25, 10, 50, 25});
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[0].v, 0.7f);
    EXPECT_FLOAT_EQ(v[3].u, 0.75f);
    EXPECT_FLOAT_EQ(v[3].v, 0.2f);
    BuildRotatedQuad(v, 10, 10, 0, 0, 0.5f, 0, 0, 1, 1, 0);
    EXPECT_FLOAT_EQ(v[3].x, 9.5f);
    EXPECT_FLOAT_EQ(v[3].z, 0.5f);
}

// Slot 1 of IVertex2D is red, bits 16 to 23, in CVertex2D but blue, the low byte, in CVertexNT2D.
// Code that holds only the interface must not take it for a fixed colour; SetRed reaches the same
// bits in both.
TEST(Vertex2D, ChannelSlotsOfTheTwoClasses) {
    CVertex2D textured;
    IVertex2D& t = textured;
    t.SetSlot1(0x80);
    // The three bytes left at 0xFF show that a new quad starts opaque white and that a setter
    // touches one byte in all four vertices.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(textured.Vertices()[i].diffuse, 0xFF80FFFFu);
    t.SetSlot3(0x10);
    t.SetGreen(0x20);
    t.SetAlpha(0x30);
    EXPECT_EQ(textured.Vertices()[2].diffuse, 0x30802010u);
    textured.SetBlue(0x11);
    textured.SetRed(0x22);
    EXPECT_EQ(textured.Vertices()[3].diffuse, 0x30222011u);

    CVertexNT2D plain(0x11223344u, 10, 20, 30, 40);
    const CTransformVertexNT* v = plain.Vertices();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].diffuse, 0x11223344u);
    // No half-pixel shift here, unlike CVertex2D: left 10, bottom 20 + 40 = 60, right 10 + 30 =
    // 40.
    EXPECT_FLOAT_EQ(v[0].x, 10.0f);
    EXPECT_FLOAT_EQ(v[0].y, 60.0f);
    EXPECT_FLOAT_EQ(v[3].x, 40.0f);
    EXPECT_FLOAT_EQ(v[3].y, 20.0f);
    IVertex2D& p = plain;
    p.SetSlot1(0x80);
    EXPECT_EQ(v[1].diffuse, 0x11223380u);
    plain.SetRed(0x99);
    EXPECT_EQ(v[1].diffuse, 0x11993380u);
}

TEST(AdvObjectMath, SmallHelpers) {
    EXPECT_NEAR(static_cast<double>(CosF2(0.0f)), 1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(SinF2(static_cast<float>(M_PI / 6))), 0.5, 1e-7);
    CTransformVertex v[4];
    // A wrong rhw and a marker colour let the checks below tell that the helper sets the one and
    // leaves the other alone.
    for (auto& x : v) {
        x.rhw = 0.0f;
        x.diffuse = 0x12345678u;
    }
    EXPECT_EQ(InitVertexRhw4(v), v);
    for (const auto& x : v) {
        EXPECT_FLOAT_EQ(x.rhw, 1.0f);
        EXPECT_EQ(x.diffuse, 0x12345678u);
    }
    struct Case {
        RECT r;
        bool empty;
    };
    // Empty means right <= left or bottom <= top, so the inverted {5, 0, 4, 5} counts as empty,
    // while negative coordinates alone do not.
    const Case cases[] = {{{0, 0, 1, 1}, false}, {{0, 0, 0, 5}, true},  {{5, 0, 4, 5}, true},
                          {{0, 5, 5, 5}, true},  {{-3, -3, -1, -1}, false}};
    for (const auto& c : cases) EXPECT_EQ(IsRectEmpty(c.r), c.empty) << c.r.left << "," << c.r.right;
}

// Creates the global device afresh for each test and keeps its back buffer, so that drawn pixels
// can be read back.
class VertexDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        tqd3d::ResetConfiguration();
        SetPresenterEnabled(false);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        const HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        pp.hDeviceWindow = w;
        ASSERT_EQ(g_Graphics.Create(d3d_, 0, D3DDEVTYPE_HAL, w, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                    D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0, 800, 600, 800, 600, false),
                  S_OK);
        // GetBackBuffer adds a reference. TearDown gives it back before the device goes, and tests
        // for null because it also runs when the assertion above has failed.
        g_Graphics.GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_);
    }
    void TearDown() override {
        if (backBuffer_) backBuffer_->Release();
        g_Graphics.Destroy();
        d3d_->Release();
        SetPresenterEnabled(true);
    }
    std::uint32_t Pixel(int x, int y) { return tqd3d::ReadPixel(backBuffer_, x, y) & 0x00FFFFFFu; }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DSurface9* backBuffer_ = nullptr;
};

TEST_F(VertexDrawTest, QuadsDrawWithThePresetOnTheGlobalDevice) {
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    CSTexture sys;
    ASSERT_EQ(sys.Create(&g_Graphics, 8, D3DFMT_A8R8G8B8), S_OK);
    ASSERT_EQ(sys.FillARGB(0xFFFFFFFFu), S_OK);
    CVTexture* video = nullptr;
    ASSERT_EQ(g_Graphics.CreateVTexture(&video, 8, 1, D3DFMT_A8R8G8B8, false, "quad"), S_OK);
    ASSERT_EQ(video->AttachSurface(&sys), S_OK);
    ASSERT_EQ(video->UpdateFromSurface(true), S_OK);
    // Black under the quads makes the blend easy to work out, and an untouched pixel reads 0.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), S_OK);
    ASSERT_EQ(g_Graphics.BeginScene(), S_OK);

    CVertex2D quad;
    quad.SetRect(8, 8, SQuadSource{0, 0, 8, 8}, 10, 10, 0, 0, 0, 1, 1, 0);
    quad.SetRed(0);  // cyan, half transparent
    quad.SetAlpha(128);
    EXPECT_EQ(quad.PrepareAndDraw(video), S_OK);
    DWORD state = 0;
    device->GetRenderState(D3DRS_SRCBLEND, &state);
    EXPECT_EQ(state, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    // Starts as a non-null value so that the check passes only if GetTexture really writes null.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);  // unbound after the draw

    EXPECT_EQ(DrawSurfaceQuad(video, SQuadSource{0, 0, 4, 4}, 30, 10, 0, 0, 0, 1, 1, 0), S_OK);
    CVertexNT2D rect(0xFF0000FFu, 50, 10, 4, 4);
    EXPECT_EQ(rect.PrepareMode(nullptr, 0), S_OK);  // opaque
    device->SetTexture(0, nullptr);
    EXPECT_EQ(rect.Draw(nullptr), S_OK);
    ASSERT_EQ(g_Graphics.EndScene(), S_OK);

    // Cyan at alpha 128 over black gives 255 * 128 / 255 = 128 = 0x80 in green and blue. The 8
    // pixel quad at 10 covers pixels 10 to 17, so 18 stays black.
    EXPECT_EQ(Pixel(10, 10), 0x008080u);
    EXPECT_EQ(Pixel(17, 17), 0x008080u);
    EXPECT_EQ(Pixel(18, 17), 0u);
    EXPECT_EQ(Pixel(30, 10), 0xFFFFFFu);
    EXPECT_EQ(Pixel(33, 13), 0xFFFFFFu);
    EXPECT_EQ(Pixel(34, 13), 0u);
}

}  // namespace
