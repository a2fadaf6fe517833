// The render list drawn on the software device: what shows on the back buffer tells the order and
// the states the objects were drawn with.
#include "Game/tashenUtility/RenderObjectScene.h"
#include "Game/tashenUtility/RenderStateCache.h"
#include "Platform/d3d9/D3D9Debug.h"

#include <gtest/gtest.h>

#include <bit>

#include "tests/Game/tashenUtility/SceneTestFiles.h"

namespace {

using scenetest::Bytes;
using scenetest::CSceneDevice;
using scenetest::CTempSceneFile;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr DWORD kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// The overload picks the encoding: a float appends its own bit pattern, a DWORD its value.
// Coordinates must be passed as floats, since a plain int matches both overloads equally and does
// not compile.
void Put(Bytes& out, float f) {
    const Bytes b = scenetest::Floats({f});
    out.insert(out.end(), b.begin(), b.end());
}
void Put(Bytes& out, DWORD v) {
    const Bytes b = scenetest::Le32(v);
    out.insert(out.end(), b.begin(), b.end());
}

// A screen rectangle [x0, x1) x [0, height) of pre-transformed vertices in one colour.
tq::wed::Mesh ScreenRect(const std::string& name, float x0, float x1, DWORD color,
                         std::vector<std::string> materials) {
    tq::wed::Mesh m;
    m.name = name;
    m.fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    // Corners run top-left, top-right, bottom-left, bottom-right. The indices 0 1 2 and 2 1 3 then
    // wind both triangles clockwise on screen, which Direct3D's default culling keeps.
    const float xs[] = {x0, x1, x0, x1}, ys[] = {0, 0, kHeight, kHeight};
    for (int i = 0; i < 4; ++i) {
        // The order of the writes has to match the FVF: x, y, z, rhw, then the diffuse colour, 20
        // bytes a vertex.
        Put(m.vertices, xs[i]);
        Put(m.vertices, ys[i]);
        Put(m.vertices, 0.5f);
        Put(m.vertices, 1.0f);
        Put(m.vertices, color);
    }
    // Each material gets a subset with the same two triangles, so two names would draw the
    // rectangle twice.
    for (const std::string& material : materials) m.subsets.push_back({material, {0, 1, 2, 2, 1, 3}, {}});
    return m;
}

// A rectangle [x0, x1) x [-1, 1) at depth z with identity view and projection (world space = clip space).
tq::wed::Mesh ClipRect(const std::string& name, float x0, float x1, float z, DWORD color, const std::string& material) {
    tq::wed::Mesh m;
    m.name = name;
    m.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    // Clip space has y pointing up, so the top edge is 1; the corner order and winding stay those
    // of ScreenRect. On a target 64 wide, x from -1 to -0.5 covers pixels 0 to 15.
    const float xs[] = {x0, x1, x0, x1}, ys[] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        Put(m.vertices, xs[i]);
        Put(m.vertices, ys[i]);
        Put(m.vertices, z);
        Put(m.vertices, color);
    }
    m.subsets.push_back({material, {0, 1, 2, 2, 1, 3}, {}});
    return m;
}

tq::wed::Material Material(const std::string& name, DWORD flags) {
    tq::wed::Material m;
    m.name = name;
    m.flags = flags;
    // The values are laid out as in D3DMATERIAL9: white diffuse and ambient, black specular and
    // emissive, power 1.
    m.d3d = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return m;
}

// The scene binds an object to its element by name, so this must be the name of a mesh in the same
// scene.
tq::wed::Object Placed(const std::string& element, DWORD priority, DWORD flags) {
    tq::wed::Object o;
    o.name = element;
    o.priority = priority;
    o.flags = flags;
    o.scale = {1, 1, 1};
    return o;
}

class RenderListDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(device.Get(), nullptr);
        // The state cache is reached through free functions and outlives the fixture, so it is
        // emptied before Init and again in TearDown; no test starts with states remembered from
        // another.
        RenderStateCache_Reset();
        device.Get()->GetDeviceCaps(&caps);
        ASSERT_EQ(RenderStateCache_Init(&caps, device.Get()), D3D_OK);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device.Get()->SetTransform(D3DTS_VIEW, &identity);
        device.Get()->SetTransform(D3DTS_PROJECTION, &identity);
        device.Get()->SetRenderState(D3DRS_LIGHTING, FALSE);
        device.Get()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    }
    void TearDown() override {
        // The content goes first, while its file is still open and the device that made its
        // buffers still exists.
        content.reset();
        file.reset();
        RenderStateCache_Reset();
    }
    // The scene is taken by value because the \"solid\" material, which the meshes name, is added
    // to it here.
    void Load(tq::wed::Scene scene) {
        scene.materials.push_back(Material("solid", 0x1));
        file = std::make_unique<CTempSceneFile>(tq::wed::BuildScene(scene));
        content = std::make_unique<CRenderObjectScene>();
        ASSERT_TRUE(content->LoadAll(device.Get(), file->Handle(), file->Size()));
        ASSERT_NE(content->GetRenderList(), nullptr);
    }
    // The result is held back until EndFrame and EndScene have run, so a failed Draw still closes
    // the frame and the scene.
    HRESULT DrawList(int* triangles = nullptr) {
        device.Get()->BeginScene();
        const HRESULT hr = content->GetRenderList()->Draw(nullptr, triangles);
        content->GetRenderList()->EndFrame();
        device.Get()->EndScene();
        return hr;
    }
    DWORD Pixel(int x, int y = kHeight / 2) {
        IDirect3DSurface9* back = nullptr;
        device.Get()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        // Alpha is forced to 0xFF so that the result compares directly with the opaque colour
        // constants, whatever the back buffer holds there.
        const DWORD v = tqd3d::ReadPixel(back, x, y) | 0xFF000000;
        // GetBackBuffer added a reference, which has to be given back.
        back->Release();
        return v;
    }

    CSceneDevice device;
    D3DCAPS9 caps{};
    std::unique_ptr<CTempSceneFile> file;
    std::unique_ptr<CRenderObjectScene> content;
};

TEST_F(RenderListDraw, ObjectsDrawInPriorityOrderAndAHighPriorityIsNeverDrawn) {
    // Priorities 3, 1, 3, 2 must draw 1, 2, 3 (first), 3 (second): each later one is narrower, so
    // every one keeps a strip of its own only in that order. 0x80000000 would cover everything.
    tq::wed::Scene s;
    s.meshes = {ScreenRect("a", 0, 32, kBlue, {"solid"}), ScreenRect("b", 0, 64, kRed, {"solid"}),
                ScreenRect("c", 0, 16, kWhite, {"solid"}), ScreenRect("d", 0, 48, kGreen, {"solid"}),
                ScreenRect("hidden", 0, 64, 0xFFFF00FF, {"solid"})};
    s.objects = {Placed("a", 3, 0x3), Placed("b", 1, 0x3), Placed("c", 3, 0x3), Placed("d", 2, 0x3),
                 Placed("hidden", 0x80000000u, 0x3)};
    Load(s);
    int triangles = 0;
    ASSERT_EQ(DrawList(&triangles), S_OK);
    // Four rectangles of two triangles; the hidden one would make it 10.
    EXPECT_EQ(triangles, 8);
    // The samples are the middles of the strips 0-16, 16-32, 32-48 and 48-64. White over blue at 8
    // also shows that equal priorities keep the file's order.
    EXPECT_EQ(Pixel(8), kWhite);
    EXPECT_EQ(Pixel(24), kBlue);
    EXPECT_EQ(Pixel(40), kGreen);
    EXPECT_EQ(Pixel(56), kRed);
}

TEST_F(RenderListDraw, AnAlphaSubsetDrawsAfterItsObjectsOpaqueOnesAndBeforeTheNextObject) {
    // The glass subset comes first in its element but belongs to the second pass: it must blend over
    // the same object's red, and the next object's green must cover it.
    tq::wed::Scene s;
    // Differs from \"solid\" only in bit 0x10000, which puts the subset into the second pass.
    s.materials = {Material("glass", 0x10001)};
    tq::wed::Mesh first = ScreenRect("first", 0, 64, kRed, {"solid"});
    tq::wed::Mesh glass = ScreenRect("glass", 0, 64, 0x800000FF, {"glass"});
    // The glass vertices are appended behind the four red ones, so its indices are the usual ones
    // plus 4.
    first.subsets.insert(first.subsets.begin(), tq::wed::Subset{"glass", {4, 5, 6, 6, 5, 7}, {}});
    first.vertices.insert(first.vertices.end(), glass.vertices.begin(), glass.vertices.end());
    s.meshes = {first, ScreenRect("next", 0, 32, kGreen, {"solid"})};
    s.objects = {Placed("first", 1, 0x3), Placed("next", 2, 0x3)};
    Load(s);
    ASSERT_EQ(DrawList(), S_OK);
    EXPECT_EQ(Pixel(16), kGreen);
    const DWORD mixed = Pixel(48);
    // Alpha 0x80 is 128/255: blue gives about 128 (0x80) and the red beneath keeps about 127
    // (0x7F). The tolerance of 2 allows for rounding.
    EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), 0x7F, 2) << std::hex << mixed;
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 0x80, 2) << std::hex << mixed;
}

TEST_F(RenderListDraw, FogFollowsTheObjectAndMaterialFlagsAndFarDepthKeepsToItsObject) {
    // Fog from 0 to 0.1 turns all that fogs fully into the fog colour (blue).
    device.Get()->SetRenderState(D3DRS_FOGCOLOR, kBlue);
    // SetRenderState takes a DWORD, so the float's bits are passed unchanged; a numeric conversion
    // would turn 0.1 into 0.
    const float start = 0, end = 0.1f;
    device.Get()->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(start));
    device.Get()->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(end));
    device.Get()->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // This state goes through the cache because the check at the end reads it back from there.
    RenderStateCache_SetRenderState(D3DRS_FOGENABLE, TRUE);
    D3DXMATRIX projection;
    D3DXMatrixIdentity(&projection);
    // Halving z puts the far rectangle at 20.5 * 0.5 = 10.25, outside the visible 0 to 1, so it
    // can show only if its far-depth flag gives it another projection. The value also makes the
    // restored matrix recognisable.
    projection._33 = 0.5f;
    device.Get()->SetTransform(D3DTS_PROJECTION, &projection);

    tq::wed::Scene s;
    s.materials = {Material("nofog", 0x5)};
    // Each rectangle fills a strip 16 pixels wide. At z 0.5 the linear fog factor is (0.1 - 0.5) /
    // 0.1 = -4, clamped to 0, which leaves only the fog colour.
    s.meshes = {ClipRect("fogged", -1, -0.5f, 0.5f, kRed, "solid"), ClipRect("nofog", -0.5f, 0, 0.5f, kRed, "nofog"),
                ClipRect("plain", 0, 0.5f, 0.5f, kRed, "solid"), ClipRect("far", 0.5f, 1, 20.5f, kGreen, "solid")};
    // Flag 0x20 keeps the fog; without it (plain) or with material flag 0x4 (nofog) there is none.
    // The far-depth object (0x100) loses 0x20 when drawn.
    s.objects = {Placed("fogged", 1, 0x23), Placed("nofog", 1, 0x23), Placed("far", 1, 0x123),
                 Placed("plain", 2, 0x3)};
    Load(s);
    ASSERT_EQ(DrawList(), S_OK);
    EXPECT_EQ(Pixel(8), kBlue);
    EXPECT_EQ(Pixel(24), kRed);
    EXPECT_EQ(Pixel(40), kRed);
    EXPECT_EQ(Pixel(56), kGreen);
    EXPECT_EQ(RenderStateCache_GetRenderState(D3DRS_FOGENABLE), DWORD{TRUE}) << "the scene's fog comes back";
    D3DXMATRIX after;
    device.Get()->GetTransform(D3DTS_PROJECTION, &after);
    EXPECT_EQ(after._33, 0.5f) << "the next object draws with the renderer's projection";
    EXPECT_EQ(after._43, 0.0f);
    // Object 2 is \"far\". It was placed with 0x123, so 0x100 alone means that drawing cleared
    // 0x20 in the stored flags.
    EXPECT_EQ(content->Object(2).GetFlags() & 0x1F0, 0x100u);
}

TEST_F(RenderListDraw, TheFirstFailedDrawEndsTheList) {
    tq::wed::Scene s;
    s.meshes = {ScreenRect("a", 0, 64, kRed, {"solid"}), ScreenRect("b", 0, 64, kGreen, {"solid"})};
    s.objects = {Placed("a", 1, 0x3), Placed("b", 2, 0x3)};
    Load(s);
    tqd3d::InjectFailure(tqd3d::Call::Draw, E_OUTOFMEMORY, 1, 0);
    EXPECT_EQ(DrawList(), E_OUTOFMEMORY);
    // Injected failures are not tied to the fixture's device object, so they are cleared before
    // anything else draws.
    tqd3d::ClearInjectedFailures();
    // Both rectangles cover the whole target, so the clear colour from SetUp means that neither
    // was drawn.
    EXPECT_EQ(Pixel(32), 0xFF000000u) << "nothing after the failure was drawn";
}

TEST(RenderObjectWorld, ScalingThenRotationThenTranslation) {
    CRenderObject o;
    o.SetPosition(10, 0, 0);
    o.SetRotation(0, 90, 0);
    o.SetScale(2, 2, 2);
    // The offset is added to the position: (10,0,0) + (0,5,0). Translating before the rotation
    // would instead carry the point to (0,5,-12).
    o.Offset(0) = {0, 5, 0};
    D3DXMATRIX w;
    o.GetWorldMatrix(&w);
    D3DXVECTOR3 p{1, 0, 0}, out;
    D3DXVec3TransformCoord(&out, &p, &w);
    // (1,0,0) scaled to (2,0,0), yawed 90 degrees to (0,0,-2), moved by (10,5,0).
    EXPECT_NEAR(out.x, 10, 1e-4);
    EXPECT_NEAR(out.y, 5, 1e-4);
    EXPECT_NEAR(out.z, -2, 1e-4);
}

}  // namespace
