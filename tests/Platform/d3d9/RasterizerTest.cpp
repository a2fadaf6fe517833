// Rendering through the software device, checked against expectations worked out from the Direct3D 9
// rules: pixel centres on integer coordinates, top-left fill rule, the blend and stage formulas.
#include "DeviceFixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace d3dtest {
namespace {

class RasterizerTest : public DeviceTest {
protected:
    // Each draw adds 1 to the blue channel of the pixels it covers: the blue channel counts coverage.
    void Counting() {
        Untextured();
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        dev_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    }
    std::vector<int> Coverage() {
        std::vector<int> out;
        for (std::uint32_t c : tqd3d::ReadPixels(backBuffer_)) out.push_back(static_cast<int>(c & 255));
        return out;
    }
    // n texels of random colours, by turns opaque, of a random alpha and transparent.
    static std::vector<std::uint32_t> MixedTexels(std::size_t n, std::uint32_t seed) {
        std::vector<std::uint32_t> texels(n);
        for (std::size_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            const std::uint32_t a = i % 3 == 0 ? 255 : i % 3 == 1 ? (seed >> 24) : 0;
            texels[i] = (a << 24) | ((seed >> 4) & 0xFFFFFF);
        }
        return texels;
    }
    // The target after draw() on a cleared one, through the general pipeline (a second stage passes the
    // first one's result on) and through the paths for one stage; asserts they are the same.
    template <class Draw>
    void ExpectPipelinesPixels(Draw draw) {
        auto drawn = [&](DWORD secondStage) {
            dev_->SetTextureStageState(1, D3DTSS_COLOROP, secondStage);
            dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
            dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, secondStage);
            dev_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
            Clear(0xFF306090);
            draw();
            return tqd3d::ReadPixels(backBuffer_);
        };
        const std::vector<std::uint32_t> pipeline = drawn(D3DTOP_SELECTARG1), rows = drawn(D3DTOP_DISABLE);
        for (std::size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i], pipeline[i]) << "pixel " << i % kWidth << "," << i / kWidth;
    }
    // The same for one call's primitives, which draw more than a few pixels of the target.
    void ExpectPrimitivesPipelinesPixels(D3DPRIMITIVETYPE type, UINT count, const Vertex* v) {
        ExpectPipelinesPixels([&] {
            EXPECT_EQ(dev_->BeginScene(), D3D_OK);
            EXPECT_EQ(dev_->DrawPrimitiveUP(type, count, v, sizeof(Vertex)), D3D_OK);
            EXPECT_EQ(dev_->EndScene(), D3D_OK);
        });
        int drawn = 0;
        for (const std::uint32_t c : tqd3d::ReadPixels(backBuffer_)) drawn += c != 0xFF306090u;
        EXPECT_GT(drawn, 300);
    }
};

struct QuadCase {
    const char* name;
    float l, t, r, b;
};

// A pixel is covered when its centre (x, y) lies in [l, r) x [t, b).
TEST_F(RasterizerTest, QuadsCoverExactlyThePixelsWhoseCentresTheyContain) {
    const QuadCase cases[] = {
        {"unit pixel", -0.5f, -0.5f, 0.5f, 0.5f},
        {"offset by -0.5", 9.5f, 4.5f, 19.5f, 14.5f},
        {"integer corners", 10.0f, 5.0f, 20.0f, 15.0f},
        {"fractional", 3.25f, 2.75f, 8.6f, 7.1f},
        {"thin", 0.2f, 0.0f, 0.7f, 30.0f},
        {"partly outside", -10.0f, -3.5f, 5.5f, 60.0f},
    };
    for (const QuadCase& q : cases) {
        SCOPED_TRACE(q.name);
        Clear(0);
        Counting();
        Quad(q.l, q.t, q.r, q.b, 0x00000001);
        const std::vector<int> cov = Coverage();
        for (int y = 0; y < static_cast<int>(kHeight); ++y)
            for (int x = 0; x < static_cast<int>(kWidth); ++x) {
                const int expected = (x >= q.l && x < q.r && y >= q.t && y < q.b) ? 1 : 0;
                ASSERT_EQ(cov[y * kWidth + x], expected) << "pixel " << x << "," << y;
            }
    }
}

// Tiles that share edges cover every pixel once: no seam and no overlap, whatever the split.
TEST_F(RasterizerTest, AdjacentQuadsNeitherOverlapNorLeaveSeams) {
    const float splitsX[] = {-0.5f, 7.5f, 13.3f, 21.5f, 40.0f, 63.5f};
    const float splitsY[] = {-0.5f, 10.5f, 17.7f, 30.25f, 47.5f};
    Clear(0);
    Counting();
    for (int i = 0; i + 1 < 6; ++i)
        for (int j = 0; j + 1 < 5; ++j) Quad(splitsX[i], splitsY[j], splitsX[i + 1], splitsY[j + 1], 0x00000001);
    for (int c : Coverage()) ASSERT_EQ(c, 1);
}

// A fan of triangles around a centre point covers each pixel of the enclosing square once.
TEST_F(RasterizerTest, TriangleFanAroundAPointCoversOnce) {
    Clear(0);
    Counting();
    const float cx = 20.3f, cy = 17.6f;
    const float ring[][2] = {{2.5f, 1.5f}, {30.1f, 1.5f}, {40.5f, 1.5f}, {40.5f, 33.5f}, {11.2f, 33.5f}, {2.5f, 33.5f}};
    Vertex v[8];
    v[0] = {cx, cy, 0, 1, 0x00000001, 0, 0};
    for (int i = 0; i < 6; ++i) v[i + 1] = {ring[i][0], ring[i][1], 0, 1, 0x00000001, 0, 0};
    v[7] = v[1];
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 6, v, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    const std::vector<int> cov = Coverage();
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            const int expected = (x >= 2.5f && x < 40.5f && y >= 1.5f && y < 33.5f) ? 1 : 0;
            ASSERT_EQ(cov[y * kWidth + x], expected) << x << "," << y;
        }
}

TEST_F(RasterizerTest, CullModesFollowScreenWinding) {
    struct Case {
        DWORD cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
    for (const Case& c : cases) {
        Clear(0);
        Untextured();
        dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
        // Clockwise on screen (y down): top-left, top-right, bottom-left.
        Vertex cw[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {20, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {0, 20, 0, 1, 0xFFFFFFFF, 0, 0}};
        Vertex ccw[3] = {{30, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {30, 20, 0, 1, 0xFFFFFFFF, 0, 0}, {50, 0, 0, 1, 0xFFFFFFFF, 0, 0}};
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(Vertex));
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(Vertex));
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        EXPECT_EQ(Pixel(3, 3) == 0xFFFFFFFFu, c.clockwiseDrawn) << c.cull;
        EXPECT_EQ(Pixel(33, 3) == 0xFFFFFFFFu, c.counterDrawn) << c.cull;
    }
}

// Expected blend result from the documented formula, in floating point.
double Factor(DWORD f, const double s[4], const double d[4], int c) {
    switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 1;
    case D3DBLEND_SRCCOLOR: return s[c];
    case D3DBLEND_INVSRCCOLOR: return 1 - s[c];
    case D3DBLEND_SRCALPHA: return s[3];
    case D3DBLEND_INVSRCALPHA: return 1 - s[3];
    case D3DBLEND_DESTALPHA: return d[3];
    case D3DBLEND_INVDESTALPHA: return 1 - d[3];
    case D3DBLEND_DESTCOLOR: return d[c];
    case D3DBLEND_INVDESTCOLOR: return 1 - d[c];
    case D3DBLEND_SRCALPHASAT: return c == 3 ? 1 : std::min(s[3], 1 - d[3]);
    default: return -1;
    }
}

std::uint32_t ExpectedBlend(std::uint32_t src, std::uint32_t dst, DWORD sf, DWORD df, DWORD op) {
    double s[4], d[4];
    const int shifts[4] = {16, 8, 0, 24};  // r, g, b, a
    for (int c = 0; c < 4; ++c) {
        s[c] = Channel(src, shifts[c]) / 255.0;
        d[c] = Channel(dst, shifts[c]) / 255.0;
    }
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const double a = s[c] * Factor(sf, s, d, c), b = d[c] * Factor(df, s, d, c);
        double v = 0;
        switch (op) {
        case D3DBLENDOP_ADD: v = a + b; break;
        case D3DBLENDOP_SUBTRACT: v = a - b; break;
        case D3DBLENDOP_REVSUBTRACT: v = b - a; break;
        case D3DBLENDOP_MIN: v = std::min(s[c], d[c]); break;
        case D3DBLENDOP_MAX: v = std::max(s[c], d[c]); break;
        }
        v = std::clamp(v, 0.0, 1.0);
        out |= static_cast<std::uint32_t>(std::lround(v * 255)) << shifts[c];
    }
    return out;
}

TEST_F(RasterizerTest, BlendFactorsAndOperationsFollowTheFormula) {
    struct Case {
        DWORD src, dst, op;
    } cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
        {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
        {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD},
        {D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLENDOP_ADD},
        {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, D3DBLENDOP_ADD},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX},
    };
    // The back buffer is X8R8G8B8: its alpha reads as 1; a render-target texture keeps real alpha.
    IDirect3DTexture9* rtTex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rtTex, nullptr),
              D3D_OK);
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(rtTex->GetSurfaceLevel(0, &rt), D3D_OK);
    const std::uint32_t sources[] = {0x80C04020, 0xFF102030, 0x00FFFFFF, 0x40FF0080};
    const std::uint32_t dests[] = {0x60204080, 0xFFFFFFFF, 0x00000000};
    for (const Case& c : cases)
        for (std::uint32_t src : sources)
            for (std::uint32_t dst : dests) {
                ASSERT_EQ(dev_->SetRenderTarget(0, rt), D3D_OK);
                Untextured();
                dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, dst, 1.0f, 0), D3D_OK);
                dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                dev_->SetRenderState(D3DRS_SRCBLEND, c.src);
                dev_->SetRenderState(D3DRS_DESTBLEND, c.dst);
                dev_->SetRenderState(D3DRS_BLENDOP, c.op);
                Quad(-0.5f, -0.5f, 7.5f, 7.5f, src);
                EXPECT_TRUE(ColorNear(tqd3d::ReadPixel(rt, 3, 3), ExpectedBlend(src, dst, c.src, c.dst, c.op)))
                    << "src " << c.src << " dst " << c.dst << " op " << c.op << std::hex << " colours " << src << " "
                    << dst;
            }
    dev_->SetRenderTarget(0, backBuffer_);
    rt->Release();
    rtTex->Release();
}

TEST_F(RasterizerTest, SeparateAlphaBlendUsesItsOwnFactors) {
    IDirect3DTexture9* rtTex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rtTex, nullptr),
              D3D_OK);
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(rtTex->GetSurfaceLevel(0, &rt), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, rt), D3D_OK);
    Untextured();
    Clear(0x40000000);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    dev_->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0x80FF0000);
    // Colour: 255 * 128/255 = 128 red; alpha: 0x80 + 0x40 = 0xC0.
    EXPECT_TRUE(ColorNear(tqd3d::ReadPixel(rt, 2, 2), 0xC0800000));
    dev_->SetRenderTarget(0, backBuffer_);
    rt->Release();
    rtTex->Release();
}

// A source-alpha blend over a pixel that fails the test must leave the target as it was, also when the
// test only rejects alpha 0; a pixel of alpha 1 passes and changes it.
TEST_F(RasterizerTest, AlphaTestBeforeBlendingLeavesRejectedPixels) {
    struct Case {
        DWORD func, ref, alpha;
        bool changed;
    } cases[] = {{D3DCMP_GREATER, 0, 0, false},      {D3DCMP_GREATER, 0, 1, true},  {D3DCMP_GREATEREQUAL, 1, 0, false},
                 {D3DCMP_GREATEREQUAL, 1, 1, true}, {D3DCMP_GREATER, 128, 100, false}, {D3DCMP_GREATER, 128, 200, true}};
    for (DWORD dest : {static_cast<DWORD>(D3DBLEND_INVSRCALPHA), static_cast<DWORD>(D3DBLEND_ONE)}) {
        for (const Case& c : cases) {
            Clear(0xFF204060);
            Untextured();
            dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            dev_->SetRenderState(D3DRS_DESTBLEND, dest);
            dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            dev_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
            dev_->SetRenderState(D3DRS_ALPHAREF, c.ref);
            Quad(-0.5f, -0.5f, 9.5f, 9.5f, (c.alpha << 24) | 0x00FFFFFF);
            EXPECT_EQ(Pixel(4, 4) != 0xFF204060u, c.changed) << c.func << " " << c.ref << " " << c.alpha;
        }
    }
}

TEST_F(RasterizerTest, AlphaTestFunctionsKeepOrDropPixels) {
    struct Case {
        DWORD func;
        DWORD ref;
        DWORD alpha;
        bool drawn;
    } cases[] = {
        {D3DCMP_NEVER, 0, 255, false},      {D3DCMP_ALWAYS, 255, 0, true},     {D3DCMP_GREATER, 0, 0, false},
        {D3DCMP_GREATER, 0, 1, true},       {D3DCMP_GREATEREQUAL, 1, 1, true}, {D3DCMP_GREATEREQUAL, 1, 0, false},
        {D3DCMP_LESS, 128, 127, true},      {D3DCMP_LESS, 128, 128, false},    {D3DCMP_LESSEQUAL, 128, 128, true},
        {D3DCMP_EQUAL, 77, 77, true},       {D3DCMP_EQUAL, 77, 78, false},     {D3DCMP_NOTEQUAL, 77, 78, true},
        {D3DCMP_NOTEQUAL, 77, 77, false},   {D3DCMP_LESSEQUAL, 128, 129, false},
    };
    for (const Case& c : cases) {
        Clear(0xFF000000);
        Untextured();
        dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        dev_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        dev_->SetRenderState(D3DRS_ALPHAREF, c.ref);
        Quad(-0.5f, -0.5f, 9.5f, 9.5f, (c.alpha << 24) | 0x00FFFFFF);
        EXPECT_EQ(Pixel(4, 4) == 0xFFFFFFFF, c.drawn) << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha;
    }
}

// Stage 0 over a known texel and diffuse colour; expected values from the documented operations.
TEST_F(RasterizerTest, StageOperationsCombineTexelAndDiffuse) {
    const std::uint32_t texel = 0x80C06020, diffuse = 0xFF4080FF, factor = 0x20FF0040;
    IDirect3DTexture9* tex = MakeTexture(1, 1, {texel});
    auto mul = [](int a, int b) { return static_cast<int>(std::lround(a * b / 255.0)); };
    auto per = [](std::uint32_t a, std::uint32_t b, auto f) {
        std::uint32_t out = 0;
        for (int s = 0; s < 32; s += 8) out |= static_cast<std::uint32_t>(std::clamp(f(Channel(a, s), Channel(b, s)), 0, 255)) << s;
        return out;
    };
    const int ta = static_cast<int>(texel >> 24);
    struct Case {
        const char* name;
        DWORD op, arg1, arg2;
        std::uint32_t rgbExpected;
    } cases[] = {
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, per(texel, diffuse, mul)},
        {"modulate2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         per(texel, diffuse, [&](int a, int b) { return 2 * mul(a, b); })},
        {"selectarg1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, texel},
        {"selectarg2", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, diffuse},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, per(texel, diffuse, [](int a, int b) { return a + b; })},
        {"subtract", D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TEXTURE, per(diffuse, texel, [](int a, int b) { return a - b; })},
        {"blend texture alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         per(texel, diffuse, [&](int a, int b) { return static_cast<int>(std::lround((a * ta + b * (255 - ta)) / 255.0)); })},
        {"tfactor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, factor},
        {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, ~texel},
        {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, ta * 0x01010101u},
        {"modulate with tfactor", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, per(texel, factor, mul)},
    };
    for (const Case& c : cases) {
        Clear(0);
        dev_->SetTexture(0, tex);
        dev_->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        Quad(-0.5f, -0.5f, 3.5f, 3.5f, diffuse);
        EXPECT_TRUE(ColorNear(Pixel(1, 1) & 0xFFFFFF, c.rgbExpected & 0xFFFFFF)) << c.name;
    }
    // Alpha operations run on their own arguments; with DISABLE the alpha of the previous stage stays.
    IDirect3DTexture9* rtTex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rtTex, nullptr),
              D3D_OK);
    IDirect3DSurface9* rt = nullptr;
    rtTex->GetSurfaceLevel(0, &rt);
    dev_->SetRenderTarget(0, rt);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x80FFFFFF);
    EXPECT_TRUE(ColorNear(tqd3d::ReadPixel(rt, 1, 1), (static_cast<std::uint32_t>(mul(ta, 0x80)) << 24) | (texel & 0xFFFFFF)));
    // A second stage that subtracts the texture from the first stage's result.
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x80FFFFFF);
    EXPECT_TRUE(ColorNear(tqd3d::ReadPixel(rt, 1, 1),
                          (static_cast<std::uint32_t>(mul(ta, 0x80)) << 24) | (~texel & 0xFFFFFF)));
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev_->SetRenderTarget(0, backBuffer_);
    rt->Release();
    rtTex->Release();
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(RasterizerTest, MissingTextureReadsAsOpaqueWhite) {
    Clear(0);
    dev_->SetTexture(0, nullptr);
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFF336699);
    EXPECT_EQ(Pixel(1, 1), 0xFF336699u);
}

// A 2 x 1 texture black | white stretched over a quad: with linear filtering the value at a pixel centre
// is the lerp at texel coordinate u * 2 - 0.5, clamped at the edges.
TEST_F(RasterizerTest, BilinearWeightsAtKnownPositions) {
    IDirect3DTexture9* tex = MakeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    dev_->SetTexture(0, tex);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    Clear(0);
    const int w = 40;
    Quad(-0.5f, -0.5f, w - 0.5f, 3.5f, 0xFFFFFFFF);
    for (int x = 0; x < w; ++x) {
        const double u = (x + 0.5) / w;
        const double t = std::clamp(u * 2 - 0.5, 0.0, 1.0);
        const int expected = static_cast<int>(std::lround(255 * t));
        EXPECT_NEAR(Channel(Pixel(x, 1), 0), expected, 2) << "x " << x;
    }
    // Point sampling picks the texel under the sample: left half black, right half white.
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    Quad(-0.5f, -0.5f, w - 0.5f, 3.5f, 0xFFFFFFFF);
    for (int x = 0; x < w; ++x) EXPECT_EQ(Channel(Pixel(x, 1), 0), x < w / 2 ? 0 : 255) << x;
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(RasterizerTest, AddressModesRepeatMirrorOrClamp) {
    IDirect3DTexture9* tex = MakeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    dev_->SetTexture(0, tex);
    struct Case {
        DWORD mode;
        int expected[8];  // for u from 0 to 2 over 8 pixels: two pixels per texel
    } cases[] = {
        {D3DTADDRESS_WRAP, {0, 0, 255, 255, 0, 0, 255, 255}},
        {D3DTADDRESS_MIRROR, {0, 0, 255, 255, 255, 255, 0, 0}},
        {D3DTADDRESS_CLAMP, {0, 0, 255, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
        Clear(0);
        Quad(-0.5f, -0.5f, 7.5f, 0.5f, 0xFFFFFFFF, 0, 0, 2, 1);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Channel(Pixel(x, 0), 8), c.expected[x]) << c.mode << " x " << x;
    }
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(RasterizerTest, UnscaledQuadCopiesTexelsExactly) {
    std::vector<std::uint32_t> texels(16 * 8);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010203);
    IDirect3DTexture9* tex = MakeTexture(16, 8, texels);
    dev_->SetTexture(0, tex);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    Clear(0);
    Quad(4.5f, 2.5f, 20.5f, 10.5f, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(Pixel(5 + x, 3 + y), texels[y * 16 + x]) << x << "," << y;
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

// A picture drawn larger, a little larger, smaller, mirrored or partly off the target as one
// rectangle under the modulated blend (its rows lerped once, or point-sampled from runs of columns,
// and blended straight into the target) gives the pixels of the general pixel pipeline for the same
// draw (a second stage passing the first one's result on), with texels of their own and of a forced
// alpha, opaque texels (sampled with the alpha forced) and opaque ones but for a row, colours of each
// kind, and texels beyond the picture clamped or of the border colour; and a picture as large as the
// target drawn one to one over all of it.
TEST_F(RasterizerTest, ScaledRectanglesUnderTheBlendGiveThePipelinesPixels) {
    struct Case {
        const char* name;
        float l, t, r, b, u0, v0, u1, v1;
    } cases[] = {
        {"2.56 x", -0.5f, -0.5f, 63.5f, 47.5f, 0.2f, 0.1f, 0.87f, 0.9f},
        {"1.07 x", 1.5f, 0.5f, 40.5f, 25.5f, 0.0f, 0.0f, 0.96f, 1.0f},
        {"smaller", 3.5f, 5.5f, 23.5f, 17.5f, 0.0f, 0.0f, 1.0f, 1.0f},
        {"mirrored", -0.5f, 2.5f, 50.5f, 44.5f, 0.9f, 0.95f, 0.1f, 0.05f},
        {"partly off", -20.25f, -7.75f, 70.5f, 39.5f, 0.0f, 0.0f, 1.0f, 1.0f},
        {"38 x wide, 1 x high", 3.5f, 1.5f, 60.5f, 24.5f, 0.3f, 0.0f, 0.34f, 1.0f},
        {"8 x", 2.5f, 3.5f, 62.5f, 20.5f, 0.1f, 0.2f, 0.3f, 0.6f},
        {"8 x, past the picture", 1.5f, 6.5f, 61.5f, 30.5f, -0.05f, 0.8f, 0.15f, 1.1f},
        {"reaching past the picture", 2.5f, 4.5f, 61.5f, 40.5f, -0.2f, -0.1f, 1.3f, 1.2f},
        {"one to one", 3.5f, 2.5f, 40.5f, 25.5f, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    struct Sampling {
        D3DTEXTUREFILTERTYPE filter;
        D3DTEXTUREADDRESS address;
    } samplings[] = {{D3DTEXF_LINEAR, D3DTADDRESS_CLAMP}, {D3DTEXF_POINT, D3DTADDRESS_CLAMP},
                     {D3DTEXF_POINT, D3DTADDRESS_BORDER}};
    // Texels of mixed alphas; opaque ones (then sampled as if the format had no alpha); opaque but for
    // the last row (which only the draws reaching past the picture sample).
    const std::vector<std::uint32_t> mixed = MixedTexels(37 * 23, 5830);
    std::vector<std::uint32_t> opaque = mixed, opaqueButARow = mixed;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        opaque[i] |= 0xFF000000u;
        opaqueButARow[i] = i < 37 * 22 ? opaque[i] : mixed[i] & 0x7FFFFFFFu;
    }
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0x80C0E010);
    struct Picture {
        D3DFORMAT format;
        const std::vector<std::uint32_t>& texels;
    } pictures[] = {{D3DFMT_A8R8G8B8, mixed}, {D3DFMT_X8R8G8B8, mixed}, {D3DFMT_A8R8G8B8, opaque},
                    {D3DFMT_A8R8G8B8, opaqueButARow}};
    for (const auto& [format, texels] : pictures) {
        IDirect3DTexture9* tex = MakeTexture(37, 23, texels, format);
        dev_->SetTexture(0, tex);
        for (const auto& [filter, address] : samplings) {
            dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
            dev_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
            dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
            dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
            for (const Case& c : cases) {
                for (const DWORD color : {0xFFFFFFFFu, 0x07FFFFFFu, 0xC0806040u}) {
                    SCOPED_TRACE(testing::Message() << c.name << ", format " << format << ", texels "
                                                    << (&texels == &mixed ? "mixed" : &texels == &opaque ? "opaque" : "opaque but a row")
                                                    << ", filter " << filter << ", address " << address << ", colour "
                                                    << std::hex << color);
                    ExpectPipelinesPixels([&] { Quad(c.l, c.t, c.r, c.b, color, c.u0, c.v0, c.u1, c.v1); });
                }
            }
        }
        dev_->SetTexture(0, nullptr);
        tex->Release();
    }
    // A picture as large as the target drawn one to one over all of it (a background).
    std::vector<std::uint32_t> whole = MixedTexels(kWidth * kHeight, 39);
    std::vector<std::uint32_t> wholeOpaque = whole;
    for (std::uint32_t& t : wholeOpaque) t |= 0xFF000000u;
    for (const std::vector<std::uint32_t>* texels : {&whole, &wholeOpaque}) {
        IDirect3DTexture9* tex = MakeTexture(kWidth, kHeight, *texels);
        dev_->SetTexture(0, tex);
        for (const D3DTEXTUREFILTERTYPE filter : {D3DTEXF_LINEAR, D3DTEXF_POINT}) {
            dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
            dev_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
            for (const DWORD color : {0xFFFFFFFFu, 0x07FFFFFFu, 0xC0806040u}) {
                SCOPED_TRACE(testing::Message() << "whole target, texels " << (texels == &whole ? "mixed" : "opaque")
                                                << ", filter " << filter << ", colour " << std::hex << color);
                ExpectPipelinesPixels([&] {
                    Quad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, color, 0.0f, 0.0f, 1.0f, 1.0f);
                });
            }
        }
        dev_->SetTexture(0, nullptr);
        tex->Release();
    }
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// A soft edge (the wipe's band: one texel per pixel, the colour's alpha or every channel varying)
// and the opaque part beyond it, at several angles, over a texture as large as the target and over a
// smaller one whose rows end inside the band, of texels with and without alpha, opaque or not where
// the draw samples them: the pixels of the general pipeline.
TEST_F(RasterizerTest, SoftEdgesGiveThePipelinesPixels) {
    const std::vector<std::uint32_t> texels = MixedTexels(kWidth * kHeight, 39);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    struct Colours {
        DWORD near, far;
    } colours[] = {{0x00FFFFFFu, 0xFFFFFFFFu}, {0x00FF8040u, 0xFF20A0FFu}, {0x40804020u, 0xC0804020u}};
    // Texels of mixed alphas; opaque ones (then sampled as if the format had no alpha); opaque but
    // for a row the draw never samples; opaque but for a row it does.
    enum class Texels { Mixed, Opaque, OpaqueWhereSampled, TranslucentRow };
    struct Kind {
        D3DFORMAT format;
        Texels texels;
    };
    const Kind kinds[] = {{D3DFMT_X8R8G8B8, Texels::Mixed},
                          {D3DFMT_A8R8G8B8, Texels::Mixed},
                          {D3DFMT_A8R8G8B8, Texels::Opaque},
                          {D3DFMT_A8R8G8B8, Texels::OpaqueWhereSampled},
                          {D3DFMT_A8R8G8B8, Texels::TranslucentRow}};
    for (const UINT side : {kWidth, 40u}) {
        for (const Kind& kind : kinds) {
            const D3DFORMAT format = kind.format;
            std::vector<std::uint32_t> part(side * side);
            for (UINT y = 0; y < side; ++y)
                for (UINT x = 0; x < side; ++x) {
                    std::uint32_t& t = part[y * side + x];
                    t = texels[(y % kHeight) * kWidth + x % kWidth];
                    if (kind.texels == Texels::Mixed) continue;
                    t |= 0xFF000000u;
                    if ((kind.texels == Texels::OpaqueWhereSampled && y == side - 1) ||
                        (kind.texels == Texels::TranslucentRow && y == kHeight / 2))
                        t &= 0x40FFFFFFu;
                }
            IDirect3DTexture9* tex = MakeTexture(side, side, part, format);
            dev_->SetTexture(0, tex);
            for (const float angle : {0.785f, 0.3f, 2.0f, -1.1f})
                for (const Colours& c : colours) {
                    SCOPED_TRACE(testing::Message() << "texture " << side << ", format " << format << ", texels "
                                                    << static_cast<int>(kind.texels) << ", angle " << angle
                                                    << ", colours " << std::hex << c.near << " " << c.far);
                    const float dx = std::cos(angle), dy = std::sin(angle), sx = -dy * 90.0f, sy = dx * 90.0f;
                    const float sx0 = 32.0f - 45.0f * dx - 0.5f * sx, sy0 = 24.0f - 45.0f * dy - 0.5f * sy;
                    const float along[3] = {30.0f, 47.0f, 90.0f};
                    Vertex v[6];
                    for (int i = 0; i < 6; ++i) {
                        const float x = sx0 + along[i % 3] * dx + (i >= 3 ? sx : 0.0f);
                        const float y = sy0 + along[i % 3] * dy + (i >= 3 ? sy : 0.0f);
                        v[i] = {x - 0.5f, y - 0.5f, 0, 1, i % 3 == 0 ? c.near : c.far, x / side, y / side};
                    }
                    const int order[12] = {0, 1, 3, 1, 3, 4, 1, 2, 4, 2, 4, 5};
                    Vertex list[12];
                    for (int i = 0; i < 12; ++i) list[i] = v[order[i]];
                    ExpectPrimitivesPipelinesPixels(D3DPT_TRIANGLELIST, 4, list);
                }
            dev_->SetTexture(0, nullptr);
            tex->Release();
        }
    }
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// A picture turned about the vertical axis (1/w and u the same down each column: the roll-flip's
// quad), nearer on either side, larger and smaller than its texels, partly off the target, under the
// blend and copied, white and coloured, of opaque texels and of their own alpha, clamped and wrapped:
// the pixels of the general pipeline (opaque texels under white go straight into the target).
TEST_F(RasterizerTest, TurnedPicturesGiveThePipelinesPixels) {
    struct Case {
        const char* name;
        float l, r, nearHalf, farScale, mid;  // the near edge's half height, the far edge's scale
        bool leftNear;
    } cases[] = {
        {"left near, larger", -0.5f, 50.25f, 30.0f, 0.55f, 23.5f, true},
        {"right near, smaller", 6.5f, 41.5f, 9.0f, 0.7f, 20.25f, false},
        {"partly off", -12.5f, 70.5f, 40.0f, 0.4f, 25.0f, true},
        {"nearly flat", 2.5f, 61.5f, 21.0f, 0.93f, 24.0f, false},
    };
    const std::vector<std::uint32_t> texels = MixedTexels(64 * 32, 17);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}) {
        IDirect3DTexture9* tex = MakeTexture(64, 32, texels, format);
        dev_->SetTexture(0, tex);
        for (const DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP})
            for (const BOOL blend : {TRUE, FALSE})
                for (const DWORD color : {0xFFFFFFFFu, 0xC0806040u})
                    for (const Case& c : cases) {
                        SCOPED_TRACE(testing::Message() << c.name << ", format " << format << ", address " << address
                                                        << ", blend " << blend << ", colour " << std::hex << color);
                        dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
                        dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
                        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
                        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                        const float nearH = c.nearHalf, farH = c.nearHalf * c.farScale;
                        const float lh = c.leftNear ? nearH : farH, rh = c.leftNear ? farH : nearH;
                        const float lw = c.leftNear ? 1.0f : c.farScale, rw = c.leftNear ? c.farScale : 1.0f;
                        const Vertex v[4] = {{c.l, c.mid + lh, 0, lw, color, 0, 1}, {c.l, c.mid - lh, 0, lw, color, 0, 0},
                                             {c.r, c.mid + rh, 0, rw, color, 1, 1}, {c.r, c.mid - rh, 0, rw, color, 1, 0}};
                        ExpectPrimitivesPipelinesPixels(D3DPT_TRIANGLESTRIP, 2, v);
                    }
        dev_->SetTexture(0, nullptr);
        tex->Release();
    }
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Untransformed vertices through world, view and a left-handed perspective (width and height 2, near
// 1, far 4): screen x = (x / z + 1) x 32, y = (1 - y / z) x 24 on the 64 x 48 target. A triangle
// whose apex lies in front of the near plane is cut there: its top edge runs at z = 1 (y 16 on the
// screen), where the uncut triangle would reach far above the screen; one beyond the far plane is
// not drawn at all.
TEST_F(RasterizerTest, TransformedTrianglesAreClippedAtTheNearAndFarPlanes) {
    struct XyzVertex {
        float x, y, z;
        DWORD color;
    };
    const D3DMATRIX identity{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    const float q = 4.0f / 3.0f;
    const D3DMATRIX projection{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q, 0}}};
    dev_->SetTransform(D3DTS_WORLD, &identity);
    dev_->SetTransform(D3DTS_VIEW, &identity);
    dev_->SetTransform(D3DTS_PROJECTION, &projection);
    Untextured();
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    Clear(0xFF000000);
    const XyzVertex cut[3] = {{-1, -1, 2, 0xFFFFFFFF}, {0, 1, 0.5f, 0xFFFFFFFF}, {1, -1, 2, 0xFFFFFFFF}};
    const XyzVertex beyond[3] = {{-1, -1, 5, 0xFFFF0000}, {0, 1, 5, 0xFFFF0000}, {1, -1, 5, 0xFFFF0000}};
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cut, sizeof cut[0]), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, beyond, sizeof beyond[0]), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    for (auto [x, y] : {std::pair{32, 17}, {32, 30}, {22, 17}, {42, 17}, {17, 35}, {47, 35}})
        EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
    for (auto [x, y] : {std::pair{32, 15}, {32, 2}, {20, 17}, {44, 17}, {15, 35}, {32, 37}})
        EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
    dev_->SetTransform(D3DTS_PROJECTION, &identity);
    Prepare2D();
}

// A white colour at one alpha over opaque texels (the cross-fade's draw) and over texels of their
// own alpha, next to each other in one row: every pixel is the blend formula with the modulated
// alpha, (texel x alpha / 255) as the weight of the texel, rounded by /255.
// Camera space = clip space but for z' = z / 10 (w 1): x and y in -1..1 cover the target.
constexpr int kW = 64, kH = 48;  // the fixture's back buffer
struct XyzColour {
    float x, y, z;
    DWORD color;
};
void Orthographic(IDirect3DDevice9* dev) {
    const D3DMATRIX identity{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    D3DMATRIX projection = identity;
    projection._33 = 0.1f;
    dev->SetTransform(D3DTS_WORLD, &identity);
    dev->SetTransform(D3DTS_VIEW, &identity);
    dev->SetTransform(D3DTS_PROJECTION, &projection);
}
DWORD FloatWord(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}
int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 255); }

TEST_F(RasterizerTest, LinearVertexFogMovesTheColourToTheFogColourByCameraDepth) {
    Orthographic(dev_);
    Untextured();
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    dev_->SetRenderState(D3DRS_FOGSTART, FloatWord(2.0f));
    dev_->SetRenderState(D3DRS_FOGEND, FloatWord(8.0f));
    // A white quad whose depth runs from 2 (left: no fog) to 8 (right: all fog colour).
    const XyzColour quad[4] = {{-1, -1, 2, 0xFFFFFFFF}, {-1, 1, 2, 0xFFFFFFFF}, {1, -1, 8, 0xFFFFFFFF}, {1, 1, 8, 0xFFFFFFFF}};
    struct Case {
        const char* what;
        BOOL enable;
        bool fogged;
    } const cases[] = {{"fog off", FALSE, false}, {"fog on", TRUE, true}};
    for (const Case& c : cases) {
        dev_->SetRenderState(D3DRS_FOGENABLE, c.enable);
        Clear(0xFF000000);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        for (int x : {0, kW / 4, kW / 2, kW - 1}) {
            // Depth at the pixel centre (on the integer coordinate), and the factor (8 - z) / 6 that
            // keeps the white.
            const double z = 2 + 6.0 * x / kW;
            const double f = c.fogged ? (8 - z) / 6 : 1;
            const std::uint32_t p = Pixel(x, kH / 2);
            EXPECT_EQ(Channel(p, 16), 255) << c.what << " x " << x;
            EXPECT_NEAR(Channel(p, 8), 255 * f, 1.5) << c.what << " x " << x;
            EXPECT_NEAR(Channel(p, 0), 255 * f, 1.5) << c.what << " x " << x;
        }
    }
    // Pre-transformed vertices are not fogged.
    Prepare2D();
    dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    Untextured();
    Clear(0xFF000000);
    const float w = static_cast<float>(kW), h = static_cast<float>(kH);
    const struct {
        float x, y, z, rhw;
        DWORD color;
    } screen[4] = {{0, h, 0.9f, 1, 0xFFFFFFFF}, {0, 0, 0.9f, 1, 0xFFFFFFFF}, {w, h, 0.9f, 1, 0xFFFFFFFF}, {w, 0, 0.9f, 1, 0xFFFFFFFF}};
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof screen[0]), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(kW - 1, 1) & 0xFFFFFF, 0xFFFFFFu);
    dev_->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

// A blended vertex lands where the weighted sum of its world matrices puts it: matrix 0 is the
// identity, 1 moves 16 pixels right, 2 moves 12 pixels up, 3 moves 8 pixels left; the last weight
// is one minus the others, and D3DRS_VERTEXBLEND never uses more weights than the format carries.
TEST_F(RasterizerTest, VertexBlendingWeighsTheWorldMatricesByTheVertexWeights) {
    Orthographic(dev_);
    Untextured();
    const D3DMATRIX moves[3] = {{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1}}},
                                {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1}}},
                                {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.25f, 0, 0, 1}}}};
    for (int j = 0; j < 3; ++j) dev_->SetTransform(D3DTS_WORLDMATRIX(j + 1), &moves[j]);
    struct Case {
        const char* what;
        DWORD position, blend;
        float w[3];
        int dx, dy;  // pixels from the unblended place
    } const cases[] = {
        {"XYZB1, one weight", D3DFVF_XYZB1, D3DVBF_1WEIGHTS, {0.25f}, 12, 0},
        {"XYZB2, two weights", D3DFVF_XYZB2, D3DVBF_2WEIGHTS, {0.5f, 0.25f}, 4, -3},
        {"XYZB3, three weights", D3DFVF_XYZB3, D3DVBF_3WEIGHTS, {0.25f, 0.25f, 0.25f}, 2, -3},
        {"XYZB3, blending off", D3DFVF_XYZB3, D3DVBF_DISABLE, {0.25f, 0.25f, 0.25f}, 0, 0},
        {"XYZB1, three asked", D3DFVF_XYZB1, D3DVBF_3WEIGHTS, {0.25f}, 12, 0},
        {"XYZB2, one asked", D3DFVF_XYZB2, D3DVBF_1WEIGHTS, {0.5f, 0.25f}, 8, 0},
    };
    for (const Case& c : cases) {
        // A 4 x 4 pixel quad round the centre: x, y, z, the format's weights, the colour.
        const int betas = static_cast<int>(c.position - D3DFVF_XYZRHW) / 2;
        const float corners[4][2] = {{-2, 2}, {-2, -2}, {2, 2}, {2, -2}};
        std::vector<std::uint32_t> data;
        auto put = [&](float f) { data.push_back(std::bit_cast<std::uint32_t>(f)); };
        for (const auto& k : corners) {
            put(k[0] / 32), put(k[1] / 24), put(5);
            for (int b = 0; b < betas; ++b) put(c.w[b]);
            data.push_back(0xFFFFFFFFu);
        }
        dev_->SetFVF(c.position | D3DFVF_DIFFUSE);
        dev_->SetRenderState(D3DRS_VERTEXBLEND, c.blend);
        Clear(0xFF000000);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, data.data(), static_cast<UINT>(4 * (4 + betas))), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        int left = kW, top = kH, right = -1, bottom = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Pixel(x, y) & 0xFFFFFF) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_EQ(left, 30 + c.dx) << c.what;
        EXPECT_EQ(right, 33 + c.dx) << c.what;
        EXPECT_EQ(top, 22 + c.dy) << c.what;
        EXPECT_EQ(bottom, 25 + c.dy) << c.what;
    }
    dev_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
}

TEST_F(RasterizerTest, WireframeDrawsTheOutlineAndCullsLikeTheSolidFill) {
    Orthographic(dev_);
    Untextured();
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Corners on the pixel centres (1, 1) .. (kW - 3, kH - 3).
    auto sx = [](float px) { return px / kW * 2 - 1; };
    auto sy = [](float py) { return 1 - py / kH * 2; };
    const float l = sx(1), r = sx(kW - 3), t = sy(1), b = sy(kH - 3);
    const XyzColour clockwise[3] = {{l, t, 5, 0xFFFFFFFF}, {r, t, 5, 0xFFFFFFFF}, {l, b, 5, 0xFFFFFFFF}};
    const XyzColour counter[3] = {{l, t, 5, 0xFFFFFFFF}, {l, b, 5, 0xFFFFFFFF}, {r, t, 5, 0xFFFFFFFF}};
    dev_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    for (const XyzColour* tri : {clockwise, counter}) {
        Clear(0xFF000000);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof tri[0]), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        const bool drawn = tri == clockwise;
        EXPECT_EQ(Pixel(kW / 2, 1) & 0xFFFFFF, drawn ? 0xFFFFFFu : 0u) << "top edge";
        EXPECT_EQ(Pixel(1, kH / 2) & 0xFFFFFF, drawn ? 0xFFFFFFu : 0u) << "left edge";
        EXPECT_EQ(Pixel(6, 6) & 0xFFFFFF, 0u) << "inside stays";
    }
    dev_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    Clear(0xFF000000);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof clockwise[0]), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(6, 6) & 0xFFFFFF, 0xFFFFFFu) << "solid fills";
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

TEST_F(RasterizerTest, NonFiniteVerticesTakeOnlyTheirOwnTrianglesAway) {
    Orthographic(dev_);
    Untextured();
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const float nan = std::nanf(""), inf = INFINITY;
    // Two triangles of one indexed draw: the left one shares nothing with the broken vertex 4.
    const XyzColour v[5] = {{-1, -1, 5, 0xFFFFFFFF}, {-1, 1, 5, 0xFFFFFFFF}, {-0.1f, -1, 5, 0xFFFFFFFF},
                            {0.1f, 1, 5, 0xFFFFFFFF}, {nan, inf, 5, 0xFFFFFFFF}};
    const WORD indices[6] = {0, 1, 2, 3, 4, 2};
    Clear(0xFF000000);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 5, 2, indices, D3DFMT_INDEX16, v, sizeof v[0]), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(2, kH / 2) & 0xFFFFFF, 0xFFFFFFu);
    for (int x = kW / 2 + 2; x < kW; x += 3)
        for (int y = 0; y < kH; y += 3) ASSERT_EQ(Pixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
}

TEST_F(RasterizerTest, WhiteAtOneAlphaBlendsOpaqueAndTranslucentTexelsByTheFormula) {
    std::vector<std::uint32_t> texels(64 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const std::uint32_t a = (i / 8) % 2 ? 0x80u + static_cast<std::uint32_t>(i % 7) : 0xFFu;  // groups of 8
        texels[i] = a << 24 | static_cast<std::uint32_t>((i * 37) & 255) << 16 |
                    static_cast<std::uint32_t>((i * 91) & 255) << 8 | static_cast<std::uint32_t>((i * 13) & 255);
    }
    IDirect3DTexture9* tex = MakeTexture(64, 4, texels);
    auto div255 = [](std::uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
    for (std::uint32_t alpha : {0u, 1u, 64u, 128u, 200u, 255u}) {
        Clear(0xFF336699);
        dev_->SetTexture(0, tex);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        Quad(-0.5f, -0.5f, 63.5f, 3.5f, alpha << 24 | 0xFFFFFF);
        int misses = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::uint32_t t = texels[y * 64 + x], d = 0x336699, a = div255((t >> 24) * alpha);
                for (int sh : {0, 8, 16}) {
                    const std::uint32_t want = div255(((t >> sh) & 255) * a + ((d >> sh) & 255) * (255 - a));
                    misses += ((Pixel(x, y) >> sh) & 255) != want;
                }
            }
        EXPECT_EQ(misses, 0) << alpha;
    }
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

// Many copies of one opaque picture laid over the target at constant alphas in one draw (the
// smoothing blur's sprite batch) give the pixels of the same copies drawn one draw each: shifted
// across, down and off the edges, more copies than one stack takes, and among them copies that are
// drawn otherwise (a tinted one, a scaled one) and must keep their place in the order; on the small
// back buffer and on a screen-sized target drawn in bands.
TEST_F(RasterizerTest, CopiesStackedInOneDrawMatchThemDrawnOneByOne) {
    struct Copy {
        float dx, dy, scale;
        DWORD color;
    };
    const std::vector<Copy> mixed = {
        {2, 0, 1, 0x73FFFFFF},  {-2, 0, 1, 0x60FFFFFF},  {4, 0, 1, 0x01FFFFFF},   {-4, 0, 1, 0xFEFFFFFF},
        {0, 3, 1, 0x40FFFFFF},  {0, -3, 1, 0xFFFFFFFF},  {7, -5, 1, 0x30FFFFFF},  {-9, 6, 1, 0x20FFFFFF},
        {1, 1, 1, 0x80FF8040},  {3, 2, 1, 0x55FFFFFF},   {-1, -1, 1, 0x66FFFFFF}, {0, 0, 1.5f, 0x77FFFFFF},
        {5, 5, 1, 0x11FFFFFF},  {-5, -5, 1, 0x22FFFFFF}, {6, -6, 1, 0x33FFFFFF},  {-6, 6, 1, 0x44FFFFFF},
        {8, 0, 1, 0x0BFFFFFF},  {-8, 0, 1, 0x16FFFFFF},  {0, 8, 1, 0x2CFFFFFF},   {0, -8, 1, 0x58FFFFFF},
        {10, 10, 1, 0x9AFFFFFF}, {-10, 2, 1, 0xC8FFFFFF}};
    // The blur's spread: five distances to both sides, first across, then down.
    std::vector<Copy> spread;
    const DWORD alphas[10] = {115, 90, 73, 60, 49, 40, 31, 24, 18, 11};
    for (int i = 0; i < 10; ++i) spread.push_back({(i % 2 ? -2.0f : 2.0f) * (i / 2 + 1), 0, 1, alphas[i] << 24 | 0xFFFFFF});
    for (int i = 0; i < 10; ++i) spread.push_back({0, (i % 2 ? -2.0f : 2.0f) * (i / 2 + 1), 1, alphas[i] << 24 | 0xFFFFFF});
    spread.insert(spread.begin() + 13, {1, 1, 1, 0x80FF8040});

    auto check = [&](IDirect3DSurface9* target, UINT w, UINT h, UINT edge, const std::vector<Copy>& copies) {
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(edge) * edge);
        std::uint32_t seed = 5830;
        for (auto& t : texels) t = seed = seed * 1664525u + 1013904223u;
        IDirect3DTexture9* tex = MakeTexture(edge, edge, texels, D3DFMT_X8R8G8B8);
        std::vector<Vertex> all;
        const float us = static_cast<float>(w) / static_cast<float>(edge), vs = static_cast<float>(h) / static_cast<float>(edge);
        for (const Copy& c : copies) {
            const float l = c.dx - 0.5f, t = c.dy - 0.5f, r = l + static_cast<float>(w) * c.scale,
                        b = t + static_cast<float>(h) * c.scale;
            const Vertex q[6] = {{l, t, 0, 1, c.color, 0, 0},   {r, t, 0, 1, c.color, us, 0}, {l, b, 0, 1, c.color, 0, vs},
                                 {r, t, 0, 1, c.color, us, 0},  {r, b, 0, 1, c.color, us, vs}, {l, b, 0, 1, c.color, 0, vs}};
            all.insert(all.end(), q, q + 6);
        }
        auto draw = [&](bool oneDraw) {
            EXPECT_EQ(dev_->SetRenderTarget(0, target), D3D_OK);
            Prepare2D();
            Clear(0xFF336699);
            dev_->SetTexture(0, tex);
            dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            EXPECT_EQ(dev_->BeginScene(), D3D_OK);
            const UINT quads = static_cast<UINT>(all.size() / 6);
            if (oneDraw)
                EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2 * quads, all.data(), sizeof(Vertex)), D3D_OK);
            else
                for (UINT k = 0; k < quads; ++k)
                    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, all.data() + 6 * k, sizeof(Vertex)), D3D_OK);
            EXPECT_EQ(dev_->EndScene(), D3D_OK);
            return tqd3d::ReadPixels(target);
        };
        const std::vector<std::uint32_t> stacked = draw(true), single = draw(false);
        ASSERT_EQ(stacked.size(), static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0; i < stacked.size(); ++i)
            ASSERT_EQ(stacked[i], single[i]) << w << " x " << h << ": pixel " << i % w << "," << i / w;
        EXPECT_NE(stacked[w * 20 + 20], 0xFF336699u);
        dev_->SetTexture(0, nullptr);
        tex->Release();
    };
    check(backBuffer_, kWidth, kHeight, 64, mixed);
    IDirect3DTexture9* screen = nullptr;
    ASSERT_EQ(dev_->CreateTexture(800, 600, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &screen, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(screen->GetSurfaceLevel(0, &level), D3D_OK);
    check(level, 800, 600, 1024, spread);
    EXPECT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);
    level->Release();
    screen->Release();
}

// A picture drawn whole and then partly covered by opaque triangles of the next draw (a wipe's opaque
// part, a lone triangle) gives the pixels of the same two draws with one between them that changes
// nothing; so do triangles that must not hide it (two making a quad with a dent, two folded over their
// shared edge, a culled one, one with a translucent corner, translucent texels). On the small back
// buffer and on a screen-sized target drawn in bands.
TEST_F(RasterizerTest, OpaqueTrianglesOverAnEarlierPictureLeaveItsPixelsAroundThem) {
    struct Corner {
        float x, y;  // in parts of the target's width and height
        DWORD color;
    };
    struct Case {
        std::string name;
        std::vector<Corner> corners;  // three per triangle
        DWORD cull = D3DCULL_NONE;
        bool translucentTexels = false;
    };
    std::vector<Case> cases;
    for (const float angle : {0.785f, 0.3f, 2.0f, -1.1f, 1.5708f, 0.0f}) {
        // A wipe: the soft edge (two triangles) and the opaque part behind it (two more).
        const float dx = std::cos(angle), dy = std::sin(angle), sx = -dy * 1.6f, sy = dx * 1.6f;
        const float sx0 = 0.5f - 0.8f * dx - 0.5f * sx, sy0 = 0.5f - 0.8f * dy - 0.5f * sy;
        const float along[3] = {0.6f, 0.75f, 1.6f};
        Corner v[6];
        for (int i = 0; i < 6; ++i)
            v[i] = {sx0 + along[i % 3] * dx + (i >= 3 ? sx : 0.0f), sy0 + along[i % 3] * dy + (i >= 3 ? sy : 0.0f),
                    i % 3 == 0 ? 0x00FFFFFFu : 0xFFFFFFFFu};
        Case c{"wipe at " + std::to_string(angle), {}};
        for (const int i : {0, 1, 3, 1, 3, 4, 1, 2, 4, 2, 4, 5}) c.corners.push_back(v[i]);
        cases.push_back(c);
    }
    const std::vector<Corner> lone = {{0.1f, 0.05f, 0xFFFFFFFF}, {0.9f, 0.3f, 0xFFFFFFFF}, {0.3f, 0.95f, 0xFFFFFFFF}};
    cases.push_back({"lone triangle", lone});
    cases.push_back({"dented quad",
                     {{0.0f, 0.0f, 0xFFFFFFFF}, {0.95f, 0.05f, 0xFFFFFFFF}, {0.3f, 0.3f, 0xFFFFFFFF},
                      {0.0f, 0.0f, 0xFFFFFFFF}, {0.3f, 0.3f, 0xFFFFFFFF}, {0.05f, 0.95f, 0xFFFFFFFF}}});
    cases.push_back({"folded pair",
                     {{0.1f, 0.9f, 0xFFFFFFFF}, {0.5f, 0.05f, 0xFFFFFFFF}, {0.9f, 0.9f, 0xFFFFFFFF},
                      {0.1f, 0.9f, 0xFFFFFFFF}, {0.9f, 0.9f, 0xFFFFFFFF}, {0.5f, 0.5f, 0xFFFFFFFF}}});
    cases.push_back({"culled", lone, D3DCULL_CCW});
    cases.push_back({"translucent corner", {lone[0], lone[1], {0.3f, 0.95f, 0xFEFFFFFF}}});
    cases.push_back({"translucent texels", lone, D3DCULL_NONE, true});

    auto check = [&](IDirect3DSurface9* target, UINT w, UINT h, UINT edge) {
        std::vector<std::uint32_t> under(static_cast<std::size_t>(edge) * edge), over(under.size());
        std::uint32_t seed = 5830;
        for (auto& t : under) t = 0xFF000000u | (seed = seed * 1664525u + 1013904223u) >> 8;
        for (auto& t : over) t = 0xFF000000u | (seed = seed * 1664525u + 1013904223u) >> 8;
        std::vector<std::uint32_t> mixed = over;
        for (std::size_t i = 0; i < mixed.size(); i += 7) mixed[i] &= 0x80FFFFFFu;
        IDirect3DTexture9* bottom = MakeTexture(edge, edge, under);
        IDirect3DTexture9* top = MakeTexture(edge, edge, over);
        IDirect3DTexture9* part = MakeTexture(edge, edge, mixed);
        const float size = static_cast<float>(edge), fw = static_cast<float>(w), fh = static_cast<float>(h);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<Vertex> tris;
            for (const Corner& k : c.corners) {
                const float x = k.x * fw, y = k.y * fh;
                tris.push_back({x - 0.5f, y - 0.5f, 0, 1, k.color, x / size, y / size});
            }
            auto draw = [&](bool between) {
                EXPECT_EQ(dev_->SetRenderTarget(0, target), D3D_OK);
                Prepare2D();
                Clear(0xFF336699);
                dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                dev_->SetTexture(0, bottom);
                Quad(-0.5f, -0.5f, fw - 0.5f, fh - 0.5f, 0xFFFFFFFF, 0, 0, fw / size, fh / size);
                // Of alpha 0: drawn as nothing, but the next draw is no longer this one's.
                if (between) Quad(-0.5f, -0.5f, fw - 0.5f, fh - 0.5f, 0x00FFFFFF, 0, 0, fw / size, fh / size);
                dev_->SetTexture(0, c.translucentTexels ? part : top);
                dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
                EXPECT_EQ(dev_->BeginScene(), D3D_OK);
                EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(tris.size() / 3), tris.data(),
                                                sizeof(Vertex)),
                          D3D_OK);
                EXPECT_EQ(dev_->EndScene(), D3D_OK);
                dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                return tqd3d::ReadPixels(target);
            };
            const std::vector<std::uint32_t> next = draw(false), apart = draw(true);
            ASSERT_EQ(next.size(), static_cast<std::size_t>(w) * h);
            int fromTop = 0;
            for (std::size_t i = 0; i < next.size(); ++i) {
                ASSERT_EQ(next[i], apart[i]) << w << " x " << h << ": pixel " << i % w << "," << i / w;
                fromTop += next[i] == over[i / w * edge + i % w];
            }
            if (c.cull == D3DCULL_NONE && !c.translucentTexels) {
                EXPECT_GT(fromTop, static_cast<int>(w * h / 8));
            }
        }
        dev_->SetTexture(0, nullptr);
        bottom->Release();
        top->Release();
        part->Release();
    };
    check(backBuffer_, kWidth, kHeight, 64);
    IDirect3DTexture9* screen = nullptr;
    ASSERT_EQ(dev_->CreateTexture(800, 600, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &screen, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(screen->GetSurfaceLevel(0, &level), D3D_OK);
    check(level, 800, 600, 1024);
    EXPECT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);
    level->Release();
    screen->Release();
}

// A picture drawn whole and then partly hidden by an opaque copy of another: the copy's pixels inside
// its rectangle, the first picture's in the rows above and below and the columns beside it, with the
// copy in the middle, at a corner and past the target's edges.
TEST_F(RasterizerTest, AnOpaqueCopyOverAnEarlierPictureLeavesThatPictureAroundIt) {
    std::vector<std::uint32_t> under(64 * 64), over(64 * 64);
    std::uint32_t seed = 39;
    for (auto& t : under) t = 0xFF000000u | (seed = seed * 1664525u + 1013904223u) >> 8;
    for (auto& t : over) t = 0xFF000000u | (seed = seed * 1664525u + 1013904223u) >> 8;
    IDirect3DTexture9* bottom = MakeTexture(64, 64, under);
    IDirect3DTexture9* top = MakeTexture(64, 64, over);
    struct Place {
        int x, y, w, h;
    };
    for (const Place& p : {Place{20, 10, 17, 21}, Place{0, 0, 9, 5}, Place{50, 40, 30, 30}, Place{-5, 12, 60, 3}}) {
        Clear(0xFF000000);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev_->SetTexture(0, bottom);
        Quad(-0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF);
        dev_->SetTexture(0, top);
        Quad(p.x - 0.5f, p.y - 0.5f, p.x + p.w - 0.5f, p.y + p.h - 0.5f, 0xFFFFFFFF, 0, 0, p.w / 64.0f, p.h / 64.0f);
        int misses = 0;
        for (int y = 0; y < static_cast<int>(kHeight); ++y)
            for (int x = 0; x < static_cast<int>(kWidth); ++x) {
                const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
                const std::uint32_t want = inside ? over[(y - p.y) * 64 + x - p.x] : under[y * 64 + x];
                misses += Pixel(x, y) != want;
            }
        EXPECT_EQ(misses, 0) << p.x << "," << p.y;
    }
    dev_->SetTexture(0, nullptr);
    bottom->Release();
    top->Release();
}

// Colours interpolate linearly in screen space for pre-transformed vertices with equal 1/w.
TEST_F(RasterizerTest, GouraudColoursInterpolateBetweenVertices) {
    Untextured();
    Clear(0);
    Vertex v[3] = {{-0.5f, -0.5f, 0, 1, 0xFF000000, 0, 0}, {40.5f, -0.5f, 0, 1, 0xFFFF0000, 0, 0},
                   {-0.5f, 40.5f, 0, 1, 0xFF0000FF, 0, 0}};
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    for (int y : {0, 7, 19}) {
        for (int x : {0, 5, 13}) {
            const double fr = (x + 0.5) / 41.0, fb = (y + 0.5) / 41.0;
            const std::uint32_t expected = 0xFF000000u | (static_cast<std::uint32_t>(std::lround(255 * fr)) << 16) |
                                           static_cast<std::uint32_t>(std::lround(255 * fb));
            EXPECT_TRUE(ColorNear(Pixel(x, y), expected)) << x << "," << y;
        }
    }
    // Flat shading takes the first vertex's colour.
    dev_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(13, 7), 0xFF000000u);
}

// With different 1/w at the corners the texture coordinate follows u/w / (1/w), not screen distance.
TEST_F(RasterizerTest, TextureCoordinatesArePerspectiveCorrect) {
    std::vector<std::uint32_t> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = 0xFF000000u | (static_cast<std::uint32_t>(i) << 8);
    IDirect3DTexture9* tex = MakeTexture(256, 1, ramp);
    dev_->SetTexture(0, tex);
    Clear(0);
    // Left edge rhw 1 (near), right edge rhw 0.25 (far).
    const float l = -0.5f, r = 63.5f;
    Vertex v[4] = {{l, 10, 0, 1.0f, 0xFFFFFFFF, 0, 0}, {l, 0, 0, 1.0f, 0xFFFFFFFF, 0, 0},
                   {r, 10, 0, 0.25f, 0xFFFFFFFF, 1, 0}, {r, 0, 0, 0.25f, 0xFFFFFFFF, 1, 0}};
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    for (int x : {8, 32, 56}) {
        const double t = (x - l) / (r - l);
        const double q = 1.0 + (0.25 - 1.0) * t;
        const double u = (0.25 * t) / q;  // (u/w interpolated) / (1/w interpolated)
        const int texel = std::min(255, static_cast<int>(std::floor(u * 256)));
        EXPECT_NEAR(Channel(Pixel(x, 5), 8), texel, 1) << x;
    }
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(RasterizerTest, ViewportAndScissorClipDrawingAndClears) {
    Untextured();
    Clear(0);
    D3DVIEWPORT9 vp{10, 8, 20, 12, 0, 1};
    ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
    Quad(-100, -100, 100, 100, 0xFFFFFFFF);
    auto inside = [](int x, int y, int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; };
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
        for (int x = 0; x < static_cast<int>(kWidth); ++x)
            ASSERT_EQ(Pixel(x, y) == 0xFFFFFFFF, inside(x, y, 10, 8, 30, 20)) << x << "," << y;
    // Clear fills the viewport only.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(10, 8), 0xFF0000FFu);
    EXPECT_EQ(Pixel(9, 8), 0xFF000000u);
    // The scissor rectangle narrows it further.
    RECT sc{12, 10, 14, 12};
    dev_->SetScissorRect(&sc);
    dev_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    Quad(-100, -100, 100, 100, 0xFF00FF00);
    EXPECT_EQ(Pixel(12, 10), 0xFF00FF00u);
    EXPECT_EQ(Pixel(14, 10), 0xFF0000FFu);
    dev_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    // A viewport reaching past the target is refused.
    D3DVIEWPORT9 bad{60, 0, 10, 10, 0, 1};
    EXPECT_EQ(dev_->SetViewport(&bad), D3DERR_INVALIDCALL);
}

TEST_F(RasterizerTest, RenderToTextureThenSample) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
    D3DVIEWPORT9 vp;
    dev_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 8u);  // the viewport follows the new target
    EXPECT_EQ(vp.Height, 8u);
    Untextured();
    Clear(0xFF202020);
    Quad(-0.5f, -0.5f, 3.5f, 7.5f, 0xFFFF8000);  // left half orange
    ASSERT_EQ(dev_->SetRenderTarget(0, backBuffer_), D3D_OK);
    Prepare2D();
    dev_->SetTexture(0, target);
    Clear(0);
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);  // magnified 2x, point sampled
    EXPECT_EQ(Pixel(3, 5), 0xFFFF8000u);
    EXPECT_EQ(Pixel(12, 5), 0xFF202020u);
    EXPECT_EQ(Pixel(20, 5), 0xFF000000u);
    dev_->SetTexture(0, nullptr);
    level->Release();
    target->Release();
}

TEST_F(RasterizerTest, SixteenBitTargetsAndTexturesConvert) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    dev_->SetRenderTarget(0, level);
    Untextured();
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFF0000);
    EXPECT_EQ(tqd3d::ReadPixel(level, 1, 1), 0xFFFF0000u);
    dev_->SetRenderTarget(0, backBuffer_);
    // An A4R4G4B4 texture sampled into the 32-bit back buffer: 4-bit channels expand by 17.
    Prepare2D();
    IDirect3DTexture9* tex = MakeTexture(1, 1, {0xF0A05010}, D3DFMT_A4R4G4B4);
    dev_->SetTexture(0, tex);
    Clear(0);
    Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(0, 0), 0xFFAA5511u);
    dev_->SetTexture(0, nullptr);
    tex->Release();
    level->Release();
    target->Release();
}

TEST_F(RasterizerTest, LinesAndIndexedTriangles) {
    Untextured();
    Clear(0);
    Vertex line[2] = {{2, 3, 0, 1, 0xFFFFFFFF, 0, 0}, {12, 3, 0, 1, 0xFFFFFFFF, 0, 0}};
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(Vertex)), D3D_OK);
    const Vertex quad[4] = {{19.5f, 19.5f, 0, 1, 0xFF00FF00, 0, 0}, {29.5f, 19.5f, 0, 1, 0xFF00FF00, 0, 0},
                            {29.5f, 29.5f, 0, 1, 0xFF00FF00, 0, 0}, {19.5f, 29.5f, 0, 1, 0xFF00FF00, 0, 0}};
    const WORD idx[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, quad, sizeof(Vertex)),
              D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    for (int x = 2; x <= 12; ++x) EXPECT_EQ(Pixel(x, 3), 0xFFFFFFFFu) << x;
    EXPECT_EQ(Pixel(1, 3), 0xFF000000u);
    EXPECT_EQ(Pixel(13, 3), 0xFF000000u);
    int covered = 0;
    for (std::uint32_t c : tqd3d::ReadPixels(backBuffer_)) covered += c == 0xFF00FF00u;
    EXPECT_EQ(covered, 100);
}

TEST_F(RasterizerTest, DepthTestKeepsTheNearerSurface) {
    Untextured();
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    auto quadAt = [&](float z, DWORD color) {
        Vertex v[4] = {{-0.5f, 9.5f, z, 1, color, 0, 0}, {-0.5f, -0.5f, z, 1, color, 0, 0},
                       {9.5f, 9.5f, z, 1, color, 0, 0}, {9.5f, -0.5f, z, 1, color, 0, 0}};
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
    };
    quadAt(0.5f, 0xFFFF0000);
    quadAt(0.7f, 0xFF00FF00);  // behind: hidden
    EXPECT_EQ(Pixel(4, 4), 0xFFFF0000u);
    quadAt(0.2f, 0xFF0000FF);  // in front
    EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
}

}  // namespace
}  // namespace d3dtest

namespace d3dtest {
namespace {

// Large primitives may be drawn in bands on several threads; the picture must not change.
TEST_F(DeviceTest, BandedDrawingGivesTheSamePicture) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev_->CreateTexture(512, 384, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    std::vector<std::uint32_t> texels(64 * 64);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0x80000000u;
    IDirect3DTexture9* tex = MakeTexture(64, 64, texels);
    auto draw = [&]() -> std::vector<std::uint32_t> {
        dev_->SetRenderTarget(0, level);
        Prepare2D();
        dev_->SetTexture(0, tex);
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
        Vertex v[4] = {{-20.3f, 370.1f, 0, 1, 0xFFFF8040, 0, 1}, {3.7f, -11.2f, 0, 1, 0xFF40FF80, 0, 0},
                       {530.2f, 401.4f, 0, 0.5f, 0x808040FF, 3, 2}, {499.9f, 20.5f, 0, 0.5f, 0xFFFFFFFF, 3, 0}};
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
        EXPECT_EQ(dev_->EndScene(), D3D_OK);
        return tqd3d::ReadPixels(level);
    };
    tqd3d::SetBandThreads(1);
    const std::vector<std::uint32_t> single = draw();
    tqd3d::SetBandThreads(4);
    const std::vector<std::uint32_t> banded = draw();
    tqd3d::SetBandThreads(1);
    EXPECT_TRUE(single == banded);
    dev_->SetRenderTarget(0, backBuffer_);
    dev_->SetTexture(0, nullptr);
    tex->Release();
    level->Release();
    target->Release();
}

// Bands of rows skip the primitives whose vertices lie a row or more outside them: points rounded
// onto a band's first row from half a row above it, the last pixel of a line that ends there and
// thin triangles over the rows where bands meet are drawn as by one pass over the whole target.
TEST_F(DeviceTest, PrimitivesWhereBandsMeetAreDrawnAsWithoutBands) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev_->CreateTexture(512, 384, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    std::vector<Vertex> points, lines, triangles;
    // One thread bands 96 rows (196,608 bytes of 2,048-byte rows), four threads 48.
    for (int edge = 48; edge < 384; edge += 48) {
        const float e = static_cast<float>(edge), x = static_cast<float>(edge);
        const DWORD c = 0xFF000000u | static_cast<DWORD>(edge) * 0x10203u;
        for (float y : {e - 0.5f, e - 0.51f, e + 0.49f, e - 1.0f, e + 1.0f})
            points.push_back({x + (y - e) * 20.0f + 30.0f, y, 0, 1, c, 0, 0});
        lines.push_back({x, e - 3.5f, 0, 1, c, 0, 0});
        lines.push_back({x, e - 0.5f, 0, 1, c, 0, 0});
        lines.push_back({x + 5.0f, e + 3.5f, 0, 1, c, 0, 0});
        lines.push_back({x + 12.0f, e + 0.5f, 0, 1, c, 0, 0});
        for (float y : {e - 0.4f, e + 0.6f}) {
            triangles.push_back({x + 70.0f, y, 0, 1, c, 0, 0});
            triangles.push_back({x + 90.0f, y, 0, 1, c, 0, 0});
            triangles.push_back({x + 70.0f, y + 0.8f, 0, 1, c, 0, 0});
        }
    }
    auto draw = [&](bool together) -> std::vector<std::uint32_t> {
        dev_->SetRenderTarget(0, level);
        Prepare2D();
        Untextured();
        dev_->SetRenderState(D3DRS_LASTPIXEL, TRUE);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // Drawn after the clear has run, the primitives are too small a batch for bands.
        if (!together) tqd3d::ReadPixels(level);
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        dev_->DrawPrimitiveUP(D3DPT_POINTLIST, static_cast<UINT>(points.size()), points.data(), sizeof(Vertex));
        dev_->DrawPrimitiveUP(D3DPT_LINELIST, static_cast<UINT>(lines.size() / 2), lines.data(), sizeof(Vertex));
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(triangles.size() / 3), triangles.data(),
                              sizeof(Vertex));
        EXPECT_EQ(dev_->EndScene(), D3D_OK);
        return tqd3d::ReadPixels(level);
    };
    tqd3d::SetBandThreads(1);
    const std::vector<std::uint32_t> whole = draw(false);
    const std::size_t drawn = static_cast<std::size_t>(
        std::count_if(whole.begin(), whole.end(), [](std::uint32_t p) { return p != 0xFF000000u; }));
    EXPECT_GT(drawn, 7u * (5 + 4 + 8 + 2 * 8));  // points, the lines' pixels, a row of each triangle
    EXPECT_TRUE(draw(true) == whole);
    tqd3d::SetBandThreads(4);
    EXPECT_TRUE(draw(true) == whole);
    tqd3d::SetBandThreads(1);
    dev_->SetRenderTarget(0, backBuffer_);
    level->Release();
    target->Release();
}

}  // namespace
}  // namespace d3dtest

namespace d3dtest {
namespace {

struct Vertex3D {  // FVF 0x142: XYZ | DIFFUSE | TEX1
    float x, y, z;
    DWORD color;
    float u, v;
};

// Transformed vertices: world, view and projection, then the viewport; the nearer surface wins in the
// depth buffer and geometry behind the eye is clipped away.
TEST_F(DeviceTest, TransformedTrianglesProjectAndDepthSort) {
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    // Orthographic-like set-up by hand: view identity, projection z' = z / 10, w = 1.
    D3DMATRIX proj = identity;
    proj._33 = 0.1f;
    dev_->SetTransform(D3DTS_WORLD, &identity);
    dev_->SetTransform(D3DTS_VIEW, &identity);
    dev_->SetTransform(D3DTS_PROJECTION, &proj);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev_->SetTexture(0, nullptr);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    auto square = [&](float z, DWORD color, float size) {
        const Vertex3D v[4] = {{-size, -size, z, color, 0, 0}, {-size, size, z, color, 0, 0},
                               {size, -size, z, color, 0, 0}, {size, size, z, color, 0, 0}};
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex3D)), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
    };
    square(5.0f, 0xFFFF0000, 0.5f);   // x, y in -0.5..0.5 cover the middle half of the target
    square(8.0f, 0xFF00FF00, 1.0f);   // farther and larger: only around the red square
    square(-3.0f, 0xFF0000FF, 1.0f);  // behind the eye (z < 0): clipped
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), 0xFFFF0000u);
    EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
    // The red square spans ndc -0.5..0.5: screen x from W/4 to 3W/4.
    EXPECT_EQ(Pixel(kWidth / 4 + 1, kHeight / 2), 0xFFFF0000u);
    EXPECT_EQ(Pixel(kWidth / 4 - 2, kHeight / 2), 0xFF00FF00u);
    const std::vector<std::uint16_t> depth = [&] {
        IDirect3DSurface9* ds = nullptr;
        dev_->GetDepthStencilSurface(&ds);
        auto d = tqd3d::ReadDepth(ds);
        ds->Release();
        return d;
    }();
    EXPECT_NEAR(depth[(kHeight / 2) * kWidth + kWidth / 2], 0.5 * 65535, 2);
    EXPECT_NEAR(depth[2 * kWidth + 2], 0.8 * 65535, 2);
    dev_->SetFVF(kFvf);
}

// A depth buffer starts at the far plane (written only once something reads it): reads and a
// depth-tested draw before any clear see 0xFFFF.
TEST_F(DeviceTest, NewDepthBuffersStartAtTheFarPlane) {
    IDirect3DSurface9* automatic = nullptr;
    ASSERT_EQ(dev_->GetDepthStencilSurface(&automatic), D3D_OK);
    for (const std::uint16_t z : tqd3d::ReadDepth(automatic)) ASSERT_EQ(z, 0xFFFFu);
    IDirect3DSurface9* made = nullptr;
    ASSERT_EQ(dev_->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &made, nullptr),
              D3D_OK);
    for (const std::uint16_t z : tqd3d::ReadDepth(made)) ASSERT_EQ(z, 0xFFFFu);
    ASSERT_EQ(dev_->SetDepthStencilSurface(made), D3D_OK);
    Untextured();
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    const Vertex v[4] = {{0, 0, 0.5f, 1, 0xFF0000FF, 0, 0}, {kWidth, 0, 0.5f, 1, 0xFF0000FF, 0, 0},
                         {0, kHeight, 0.5f, 1, 0xFF0000FF, 0, 0}, {kWidth, kHeight, 0.5f, 1, 0xFF0000FF, 0, 0}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), 0xFF0000FFu);
    EXPECT_NEAR(tqd3d::ReadDepth(made)[(kHeight / 2) * kWidth + kWidth / 2], 0.5 * 65535, 2);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev_->SetDepthStencilSurface(automatic);
    made->Release();
    automatic->Release();
}

}  // namespace
}  // namespace d3dtest

namespace d3dtest {
namespace {

// A sprite quad drawn in one call may take the rectangle path; drawn as two separate triangles it
// cannot. Both must give the same picture, for planar and for non-planar corner colours.
TEST_F(DeviceTest, QuadAsOneCallMatchesItsTwoTriangles) {
    std::vector<std::uint32_t> texels(8 * 8);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x030507);
    IDirect3DTexture9* tex = MakeTexture(8, 8, texels);
    dev_->SetTexture(0, tex);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    const DWORD planar[4] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000};     // BL + TR == TL + BR
    const DWORD nonPlanar[4] = {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000};
    for (const DWORD* c : {planar, nonPlanar}) {
        const Vertex v[4] = {{3.3f, 40.6f, 0, 1, c[0], 0, 1}, {3.3f, 2.2f, 0, 1, c[1], 0, 0},
                             {50.7f, 40.6f, 0, 1, c[2], 1, 1}, {50.7f, 2.2f, 0, 1, c[3], 1, 0}};
        Clear(0);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        const std::vector<std::uint32_t> strip = tqd3d::ReadPixels(backBuffer_);
        Clear(0);
        const Vertex first[3] = {v[0], v[1], v[2]}, second[3] = {v[2], v[1], v[3]};
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, first, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, second, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        const std::vector<std::uint32_t> pair = tqd3d::ReadPixels(backBuffer_);
        int differing = 0;
        for (std::size_t i = 0; i < strip.size(); ++i) differing += !ColorNear(strip[i], pair[i], 1);
        EXPECT_EQ(differing, 0) << (c == planar ? "planar" : "non-planar");
    }
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

}  // namespace
}  // namespace d3dtest

namespace d3dtest {
namespace {

// A sprite faded by its diffuse alpha: texel x diffuse, then blended by the product's alpha.
TEST_F(DeviceTest, FadedSpriteBlendsTheModulatedTexel) {
    const std::uint32_t texels[] = {0xFFFF8040, 0x80204080, 0x00FFFFFF, 0xC0000000};
    const DWORD diffuses[] = {0xFFFFFFFF, 0x80FFFFFF, 0x40FF8000, 0xFF000000};
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (std::uint32_t texel : texels) {
        IDirect3DTexture9* tex = MakeTexture(1, 1, {texel});
        dev_->SetTexture(0, tex);
        for (DWORD diffuse : diffuses) {
            Clear(0xFF3060C0);
            Quad(-0.5f, -0.5f, 15.5f, 3.5f, diffuse);
            std::uint32_t modulated = 0;
            for (int s = 0; s < 32; s += 8)
                modulated |= static_cast<std::uint32_t>(std::lround(Channel(texel, s) * Channel(diffuse, s) / 255.0)) << s;
            const std::uint32_t expected = ExpectedBlend(modulated, 0xFF3060C0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                                         D3DBLENDOP_ADD) | 0xFF000000u;
            for (int x : {0, 5, 13}) EXPECT_TRUE(ColorNear(Pixel(x, 1), expected)) << std::hex << texel << " " << diffuse;
        }
        dev_->SetTexture(0, nullptr);
        tex->Release();
    }
}

}  // namespace
}  // namespace d3dtest
