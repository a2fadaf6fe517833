// The D3DX subset: matrix formulas worked out by hand, FVF sizes, texture fills, surface loads and
// the error names.
#include <d3dx9.h>

#include "Platform/d3d9/D3D9Debug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Compares D3DX functions with results known independently of them: matrices and vectors from
// their formulas, vertex sizes added up by hand, pixels read back after fills and copies, and
// literal error names. ExpectMatrixNear serves the matrix tests; it takes sixteen values row by
// row and prints a failing element with one-based indices, as in _11 to _44. The surface tests
// share a fixture that makes a 16 x 16 device for each test and demands at the end that its last
// reference goes, so a test must release the surfaces and textures it obtains.
void ExpectMatrixNear(const D3DXMATRIX& a, const float (&e)[16], float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i / 4][i % 4], e[i], tol) << "element " << i / 4 + 1 << i % 4 + 1;
}

TEST(D3DXMathTest, BasicMatricesAndProducts) {
    D3DXMATRIX t, s, m;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixMultiply(&m, &s, &t);  // scale, then translate (row vectors)
    D3DXVECTOR3 p(1, 1, 1), out;
    D3DXVec3TransformCoord(&out, &p, &m);
    // (1, 1, 1) is scaled to (2, 3, 4) and then moved to (3, 5, 7). The product in the other order
    // would give (4, 9, 16).
    EXPECT_EQ(out, D3DXVECTOR3(3, 5, 7));
    D3DXMATRIX tr;
    D3DXMatrixTranspose(&tr, &t);
    // With row vectors a translation sits in the fourth row, so transposing takes _41 to _14 and
    // brings a zero back.
    EXPECT_EQ(tr._14, 1.0f);
    EXPECT_EQ(tr._41, 0.0f);
}

TEST(D3DXMathTest, RotationsTurnLeftHanded) {
    const float q = D3DX_PI / 2;
    // A positive quarter turn takes y to z, z to x and x to y about the three axes in turn. A
    // matrix with its sines swapped would give the negated vector.
    struct Case {
        D3DXMATRIX* (*fn)(D3DXMATRIX*, float);
        D3DXVECTOR3 in, expected;
    } cases[] = {
        {D3DXMatrixRotationX, {0, 1, 0}, {0, 0, 1}},
        {D3DXMatrixRotationY, {0, 0, 1}, {1, 0, 0}},
        {D3DXMatrixRotationZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX m;
        c.fn(&m, q);
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &c.in, &m);
        // The cosine of a quarter turn isn't exactly zero in floats, hence a tolerance.
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-6f);
    }
    // Yaw-pitch-roll: roll first, then pitch, then yaw.
    D3DXMATRIX ypr, rz, rx, ry, expected;
    // The arguments come as yaw, pitch, roll, that is y, x, z, while the product below has them
    // reversed, because the leftmost factor acts first on a row vector.
    D3DXMatrixRotationYawPitchRoll(&ypr, 0.3f, 0.5f, 0.7f);
    D3DXMatrixRotationZ(&rz, 0.7f);
    D3DXMatrixRotationX(&rx, 0.5f);
    D3DXMatrixRotationY(&ry, 0.3f);
    expected = rz * rx * ry;
    float e[16];
    std::memcpy(e, expected.m, sizeof e);
    ExpectMatrixNear(ypr, e);
}

TEST(D3DXMathTest, ViewAndProjectionFollowTheirFormulas) {
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The eye stands at z = -10, so the world's origin lies 10 in front of it, which is the 10 in
    // the fourth row.
    const float v[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    ExpectMatrixNear(view, v);
    // Looking along +x from the origin: x axis of the view = up x z = -z of the world.
    const D3DXVECTOR3 eye2(0, 0, 0), at2(5, 0, 0);
    D3DXMatrixLookAtLH(&view, &eye2, &at2, &up);
    // The view's axes stand in the columns: the first holds (0, 0, -1) and the third the viewing
    // direction (1, 0, 0).
    const float v2[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    ExpectMatrixNear(view, v2);

    D3DXMATRIX proj;
    const float fov = D3DX_PI / 4, aspect = 800.0f / 600.0f, zn = 1, zf = 1000;
    D3DXMatrixPerspectiveFovLH(&proj, fov, aspect, zn, zf);
    const float ys = 1.0f / std::tan(fov / 2), xs = ys / aspect;
    // The 1 in the third row copies z into w for the later divide. At z = 1 the result is
    // (1000/999 - 1000/999) / 1 = 0, and at z = 1000 it is (1000000 - 1000) / 999 / 1000 = 1.
    const float p[16] = {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0};
    ExpectMatrixNear(proj, p);
    // The near plane lands on z = 0 and the far plane on z = 1.
    D3DXVECTOR3 nearPt(0, 0, zn), farPt(0, 0, zf), o;
    D3DXVec3TransformCoord(&o, &nearPt, &proj);
    EXPECT_NEAR(o.z, 0.0f, 1e-6f);
    D3DXVec3TransformCoord(&o, &farPt, &proj);
    EXPECT_NEAR(o.z, 1.0f, 1e-6f);
    // This variant takes the width and height of the near plane instead of an angle: _11 = 2 x 1 /
    // 2 = 1, and _43 = -1 x 100 / (100 - 1).
    D3DXMatrixPerspectiveLH(&proj, 2, 2, 1, 100);
    EXPECT_NEAR(proj._11, 1.0f, 1e-6f);
    EXPECT_NEAR(proj._43, -100.0f / 99.0f, 1e-5f);
}

TEST(D3DXMathTest, VectorHelpers) {
    D3DXVECTOR3 v(3, 4, 0), n;
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5.0f);
    D3DXVec3Normalize(&n, &v);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    D3DXVECTOR3 zero(0, 0, 0);
    // A vector of length zero must come back as zero, not as the NaN that dividing by its length
    // would give.
    D3DXVec3Normalize(&n, &zero);
    EXPECT_EQ(n, zero);
    D3DXVECTOR2 w(0, -2), wn;
    D3DXVec2Normalize(&wn, &w);
    EXPECT_EQ(wn, D3DXVECTOR2(0, -1));
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 10, 20, 0);
    D3DXVECTOR2 pts[3] = {{0, 0}, {1, 1}, {2, 3}};
    D3DXVECTOR4 out[3];
    // The strides are in bytes. Each 2D point is taken as (x, y, 0, 1), so (2, 3) moves to (12,
    // 23, 0, 1).
    D3DXVec2TransformArray(out, sizeof(D3DXVECTOR4), pts, sizeof(D3DXVECTOR2), &t, 3);
    EXPECT_EQ(out[2], D3DXVECTOR4(12, 23, 0, 1));
    D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), c;
    D3DXVec3Cross(&c, &a, &b);
    EXPECT_EQ(c, D3DXVECTOR3(0, 0, 1));
}

TEST(D3DXFvfTest, VertexSizes) {
    // Sizes add up by parts: XYZRHW 16 + diffuse 4 + one texture pair 8 = 28, and XYZB5 12 + 5 x 4
    // + two colours 8 = 40. A texture set without size bits counts as two floats.
    struct Case {
        DWORD fvf;
        UINT size;
    } cases[] = {
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},
        {D3DFVF_XYZRHW | D3DFVF_TEX1, 24},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 24},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2, 32},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
        {D3DFVF_XYZB3 | D3DFVF_NORMAL, 36},
        {D3DFVF_XYZB5 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, 40},
        {D3DFVF_XYZ | D3DFVF_PSIZE, 16},
        {D3DFVF_XYZW, 16},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE4(1), 12 + 4 + 16},
        {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 24},
        {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

class D3DXSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        tqd3d::ResetConfiguration();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 16;
        pp.BackBufferHeight = 16;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        // The test creates no window; this is just a non-null number, so making the device must
        // not depend on a real one.
        const HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        pp.hDeviceWindow = w;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, w, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
    }
    void TearDown() override {
        // Release returns the references that remain. Resources hold on to their device, so a
        // surface or texture that a test forgot makes this nonzero.
        EXPECT_EQ(dev_->Release(), 0u);
        d3d_->Release();
    }
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
};

// Fill callback that writes its own inputs into the colour: x in red, y in green and the texel
// width in blue. The data pointer must point to an int, which counts the calls.
void Gradient(D3DXVECTOR4* out, const D3DXVECTOR2* coord, const D3DXVECTOR2* size, void* data) {
    *static_cast<int*>(data) += 1;
    *out = D3DXVECTOR4(coord->x, coord->y, size->x, 1.0f);
}

TEST_F(D3DXSurfaceTest, FillTextureCallsOncePerTexelWithCentres) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    int calls = 0;
    ASSERT_EQ(D3DXFillTexture(t, Gradient, &calls), D3D_OK);
    // Both levels are filled: eight texels of the 4 x 2 level and two of the 2 x 1 level.
    EXPECT_EQ(calls, 4 * 2 + 2 * 1);
    IDirect3DSurface9* level = nullptr;
    t->GetSurfaceLevel(0, &level);
    // Texel (1, 0): centre (0.375, 0.25), texel width 0.25.
    const std::uint32_t c = tqd3d::ReadPixel(level, 1, 0);
    // Centre x is (1 + 0.5) / 4 = 0.375, and 0.375 x 255 = 95.625 is stored as 96.
    EXPECT_EQ((c >> 16) & 255, static_cast<std::uint32_t>(std::lround(0.375 * 255)));
    EXPECT_EQ((c >> 8) & 255, static_cast<std::uint32_t>(std::lround(0.25 * 255)));
    EXPECT_EQ(c & 255, static_cast<std::uint32_t>(std::lround(0.25 * 255)));
    EXPECT_EQ(c >> 24, 255u);
    level->Release();
    t->Release();
}

TEST_F(D3DXSurfaceTest, LoadSurfaceConvertsAndCopiesRectangles) {
    IDirect3DSurface9* src = nullptr;
    IDirect3DSurface9* dst = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &src, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &dst, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(src->LockRect(&lr, nullptr, 0), D3D_OK);
    // The pitch is in bytes, so the row's address is formed on a byte pointer before the cast. The
    // left half becomes red and the right half blue.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] =
                x < 2 ? 0xFFFF0000u : 0xFF0000FFu;
    src->UnlockRect();
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, src, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    // Pure red and blue have each channel full or empty, which 5 and 6 bits hold exactly, so they
    // survive the conversion unchanged.
    EXPECT_EQ(tqd3d::ReadPixel(dst, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(tqd3d::ReadPixel(dst, 3, 3), 0xFF0000FFu);
    // Copies the blue columns 2 and 3 of the top rows over the red lower left corner. Both
    // rectangles are 2 x 2, since D3DX_FILTER_NONE does not stretch.
    RECT from{2, 0, 4, 2}, to{0, 2, 2, 4};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, &to, src, nullptr, &from, D3DX_FILTER_NONE, 0), D3D_OK);
    EXPECT_EQ(tqd3d::ReadPixel(dst, 0, 3), 0xFF0000FFu);
    // A rectangle that reaches past the 4 x 4 surface is refused, not clipped.
    RECT bad{3, 3, 5, 5};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(dst, nullptr, &bad, src, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    // The back buffer (a render target) can be read into a system surface as well.
    IDirect3DSurface9* bb = nullptr;
    IDirect3DSurface9* copy = nullptr;
    dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF804020, 1.0f, 0);
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(copy, nullptr, nullptr, bb, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    // This is the corner farthest from the start, so a copy cut short would show.
    EXPECT_EQ(tqd3d::ReadPixel(copy, 15, 15), 0xFF804020u);
    copy->Release();
    bb->Release();
    dst->Release();
    src->Release();
}

TEST(DXErrTest, NamesOfResultCodes) {
    // 0x80070490 is the Win32 error 1168 (0x490) wrapped as a result code. A code without a name
    // yields the string "Unknown", not a null pointer.
    struct Case {
        HRESULT hr;
        const char* name;
    } cases[] = {
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {S_OK, "S_OK"},
        {E_FAIL, "E_FAIL"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {static_cast<HRESULT>(0x80070490u), "ERROR_NOT_FOUND"},
        {static_cast<HRESULT>(0x80040202u), "Unknown"},
        {static_cast<HRESULT>(0x12345678u), "Unknown"},
    };
    for (const Case& c : cases) EXPECT_STREQ(DXGetErrorString(c.hr), c.name) << std::hex << c.hr;
}

}  // namespace
