/*
 * Loads scene files built in memory and checks what the scene object makes of them: materials,
 * textures, elements, objects, the render list, and then the map and view data. A test usually
 * starts from a small valid scene, changes one part, turns it into bytes and loads it through a
 * temporary file. Loading has two stages, the second resting on the first. Some tests pass a
 * device and some do not, which decides whether vertex and index data are kept.
 */
#include "Game/tashenUtility/RenderObjectScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/Game/tashenUtility/SceneTestFiles.h"

namespace {

using scenetest::Bytes;
using scenetest::CSceneDevice;
using scenetest::CTempSceneFile;
using scenetest::Join;
using scenetest::Le32;
using namespace tq::wed;

// A scene file opened and loaded whole: content, map and view.
struct SLoaded {
    // The second stage is given no handle and relies on what LoadAll set up, so it runs only after
    // that succeeded.
    explicit SLoaded(const Bytes& bytes, IDirect3DDevice9* device = nullptr) : file(bytes) {
        all = scene.LoadAll(device, file.Handle(), file.Size());
        if (all) mapAndInfo = scene.LoadMapAndInfo(INVALID_HANDLE_VALUE, 0);
    }
    // Declared before the scene, so the file is destroyed after the scene that was loaded from it.
    CTempSceneFile file;
    CRenderObjectScene scene;
    bool all = false;
    bool mapAndInfo = false;
};

class RenderObjectScene : public ::testing::Test {
protected:
    CSceneDevice device;
};

TEST_F(RenderObjectScene, ASceneLoadsItsMaterialsTexturesElementsAndObjectsAndBindsThem) {
    ASSERT_NE(device.Get(), nullptr);
    SLoaded l(BuildScene(scenetest::SmallScene()), device.Get());
    ASSERT_TRUE(l.all);
    CRenderObjectScene& s = l.scene;
    EXPECT_EQ(s.GetVersion(), 0x10002u);

    ASSERT_EQ(s.Materials().Count(), 2);
    const SSceneMaterial* red = s.Materials().Find("red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->flags, 0x100u);
    EXPECT_EQ(red->material.Diffuse.r, 1.0f);
    EXPECT_EQ(red->material.Ambient.r, 0.5f);
    EXPECT_EQ(red->material.Power, 8.0f);
    EXPECT_EQ(red->textureNames[0], "wall.png");
    EXPECT_EQ(red->textureNames[1], "");
    EXPECT_EQ(s.Materials().Find("glass")->textureNames[1], "sky.png");
    EXPECT_EQ(s.Textures().Count(), 2);

    ASSERT_EQ(s.GetElementCount(), 1);
    CRenderElementEx& e = s.Element(0);
    EXPECT_EQ(e.Name(), "quad");
    EXPECT_EQ(e.GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
    // Three floats of position and two of texture coordinates: 12 + 8 bytes.
    EXPECT_EQ(e.GetVertexSize(), 20u);
    EXPECT_EQ(e.GetVertexCount(), 4);
    EXPECT_NE(e.GetVertexBuffer(), nullptr);
    ASSERT_EQ(e.GetSubsetCount(), 1);
    // The addresses are compared: a subset points at the entry in the scene's material list and
    // holds no copy of it.
    EXPECT_EQ(e.GetSubsetMaterial(0), red);
    EXPECT_EQ(e.GetTriangleCount(), 2);
    EXPECT_NE(e.Subset(0).indexBuffer, nullptr);
    // The six indices of the two triangles come down to the four vertices they use.
    EXPECT_EQ(e.GetDistinctList(0), (std::vector<WORD>{0, 1, 2, 3}));
    EXPECT_EQ(e.GetChannelCount(), 2);
    EXPECT_TRUE(e.FillIndexBuffer(0));

    ASSERT_EQ(s.GetObjectCount(), 1);
    CRenderObject& o = s.Object(0);
    EXPECT_EQ(o.GetElement(), &e);
    EXPECT_EQ(o.GetPriority(), 2u);
    EXPECT_EQ(o.GetFlags(), 7u);
    EXPECT_EQ(o.Base(0), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(o.Initial(1), D3DXVECTOR3(0, 90, 0));
    EXPECT_EQ(o.Base(2), D3DXVECTOR3(2, 2, 2));
    ASSERT_NE(s.GetRenderList(), nullptr);
    ASSERT_NE(s.GetRenderList()->NextNode(), nullptr);
    // Two calls in a row both give the node of the only object.
    EXPECT_EQ(s.GetRenderList()->NextNode()->Object(), &o);

    // The stored digests are those of the chunks' data.
    const SceneChunks chunks = ChunksOf(scenetest::SmallScene());
    // Room for the 32 hex digits of an MD5 and the terminating zero.
    char text[33] = {};
    ASSERT_TRUE(s.GetMd5String(4, text, sizeof text));  // "SURF"
    EXPECT_EQ(std::string(text), Md5Hex(chunks.scene[0].data));
    EXPECT_FALSE(s.GetMd5String(6, text, sizeof text));  // no "MAP "
    EXPECT_FALSE(s.GetMd5String(8, text, sizeof text));
    EXPECT_TRUE(s.HasMd5Chunk());
}

TEST_F(RenderObjectScene, WithoutADeviceElementsKeepTheirStructureButNoData) {
    SLoaded l(BuildScene(scenetest::SmallScene()));
    ASSERT_TRUE(l.all);
    CRenderElementEx& e = l.scene.Element(0);
    EXPECT_EQ(e.Name(), "quad");
    EXPECT_EQ(e.GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
    EXPECT_EQ(e.GetSubsetCount(), 1);
    // The FVF and the number of subsets are known without a device, but the vertex and triangle
    // counts are those of data actually kept, so they stay 0.
    EXPECT_EQ(e.GetVertexCount(), 0);
    EXPECT_EQ(e.GetVertexData(), nullptr);
    EXPECT_EQ(e.GetVertexBuffer(), nullptr);
    EXPECT_EQ(e.GetTriangleCount(), 0);
    // Binding by name does not need a device.
    EXPECT_EQ(e.GetSubsetMaterial(0), l.scene.Materials().Find("red"));
}

TEST_F(RenderObjectScene, AMainChunkAtTheTopLevelShadowsTheOneInsideScen) {
    SceneChunks file;
    file.version = 0x10002;
    Material top, inner;
    top.name = "top";
    inner.name = "inner";
    // Both levels carry the same chunk type with a different material. A count of 1 below shows
    // that the two are not merged.
    file.top.push_back({wed::kSurf, SurfData({top})});
    file.scene.push_back({wed::kSurf, SurfData({inner})});
    SLoaded l(BuildSceneFile(file));
    ASSERT_TRUE(l.all);
    EXPECT_EQ(l.scene.Materials().Count(), 1);
    EXPECT_NE(l.scene.Materials().Find("top"), nullptr);
}

// The old layout's "SCEN" and "MAP " begin with 32 bytes before their sub-chunks; the current one
// does not; both load the same content.
TEST_F(RenderObjectScene, AnOldLayoutFileWithItsPrefixLoadsLikeACurrentOne) {
    for (std::uint32_t version : {0x10001u, 0x10002u}) {
        Scene scene = scenetest::SmallScene();
        scene.version = version;
        // A point and a node give the \"MAP \" chunk content. A prefix skipped wrongly there would
        // shift these records, which the name and the 3.0 in the position would reveal.
        scene.points.push_back({"p0", {}, {}, {}, {1, 2, 3}});
        scene.nodes.push_back({{0, 0, 0, 0}, {}});
        const Bytes bytes = BuildScene(scene);
        SLoaded l(bytes, device.Get());
        ASSERT_TRUE(l.all) << std::hex << version;
        ASSERT_TRUE(l.mapAndInfo) << std::hex << version;
        EXPECT_EQ(l.scene.GetVersion(), version);
        EXPECT_EQ(l.scene.Materials().Count(), 2);
        EXPECT_EQ(l.scene.GetElementCount(), 1);
        EXPECT_EQ(l.scene.GetObjectCount(), 1);
        ASSERT_EQ(l.scene.Points().size(), 1u);
        EXPECT_EQ(l.scene.Points()[0].name, "p0");
        EXPECT_EQ(l.scene.Points()[0].position[2], 3.0f);
        EXPECT_EQ(l.scene.Nodes().size(), 1u);
    }
    // Without "VERA" the file is of the old layout too.
    Scene scene = scenetest::SmallScene();
    // Without a version no \"VERA\" is written, and the loader then reports version 0.
    scene.version.reset();
    SLoaded l(BuildScene(scene));
    EXPECT_TRUE(l.all);
    EXPECT_EQ(l.scene.GetVersion(), 0u);
    EXPECT_EQ(l.scene.Materials().Count(), 2);
}

// Damaged files load nothing and fail without reading past their data.
TEST_F(RenderObjectScene, DamagedFilesFailCleanly) {
    const Bytes vera = ChunkBytes(wed::kVera, Le32(0x10002));
    auto withMesh = [](Mesh mesh) {
        Scene s;
        s.meshes = {std::move(mesh)};
        return BuildScene(s);
    };
    Mesh noSize = scenetest::Quad("q", "red");
    noSize.fvf = 0;
    Mesh partVertex = scenetest::Quad("q", "red");
    // Vertices are 20 bytes, so taking 4 away leaves the last one incomplete.
    partVertex.vertices.resize(partVertex.vertices.size() - 4);
    Mesh farIndex = scenetest::Quad("q", "red");
    // The quad has vertices 0 to 3, so 4 is the first index out of range.
    farIndex.subsets[0].indices[5] = 4;
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        // A 68-byte file whose "SCEN" claims 4 GiB: no list holds it.
        {"SCEN claims 4 GiB", Join({vera, Le32(wed::kScen), Le32(0xFFFFFFF0), Bytes(48, 0)})},
        {"SCEN claims one byte more", Join({vera, Le32(wed::kScen), Le32(9), ChunkBytes(wed::kSurf, {})})},
        {"no SCEN", vera},
        {"old-layout SCEN shorter than its prefix", Join({ChunkBytes(wed::kVera, Le32(0x10001)), ChunkBytes(wed::kScen, Bytes(20, 0))})},
        {"VERA of two bytes", Join({ChunkBytes(wed::kVera, Bytes(2, 0)), ChunkBytes(wed::kScen, {})})},
        {"FVF without a size", withMesh(noSize)},
        {"vertex data not whole vertices", withMesh(partVertex)},
        {"index past the vertices", withMesh(farIndex)},
        {"material name longer than its chunk", BuildSceneFile({0x10002, true, {}, {{wed::kSurf, Join({Le32(1), ChunkBytes(wed::kMtrl, Le32(1000))})}}})},
    };
    // The sizes sit just past their limits: SCEN claims 9 bytes where 8 follow, and the old-layout
    // one holds 20 bytes where its prefix alone takes 32.
    for (const Case& c : cases) {
        // A device is passed so that the vertex and index data are kept as in a normal load.
        SLoaded l(c.bytes, device.Get());
        EXPECT_FALSE(l.all) << c.what;
        EXPECT_EQ(l.scene.GetElementCount(), 0) << c.what;
        EXPECT_EQ(l.scene.GetObjectCount(), 0) << c.what;
    }
}

TEST_F(RenderObjectScene, APartTheFileLacksLoadsEmpty) {
    Scene s = scenetest::SmallScene();
    s.meshes.clear();
    SLoaded noElements(BuildScene(s));
    ASSERT_TRUE(noElements.all);
    EXPECT_EQ(noElements.scene.Materials().Count(), 2);
    EXPECT_EQ(noElements.scene.GetObjectCount(), 0);  // not read without elements
    // Without objects there is no list at all, so a caller has to test the pointer before drawing.
    EXPECT_EQ(noElements.scene.GetRenderList(), nullptr);

    s = scenetest::SmallScene();
    // No element has this name. The load still succeeds and the object stays with a null element,
    // which users of GetElement must expect.
    s.objects[0].name = "nothing";
    SLoaded unbound(BuildScene(s));
    ASSERT_TRUE(unbound.all);
    ASSERT_EQ(unbound.scene.GetObjectCount(), 1);
    EXPECT_EQ(unbound.scene.Object(0).GetElement(), nullptr);
}

TEST_F(RenderObjectScene, TheProjectionFallsBackToTheDefaultsWhenItCannotBeUsed) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float fov, nearClip, farClip;
        bool kept;
    } cases[] = {
        {60, 10, 1000, true}, {nan, 10, 1000, false}, {0, 10, 1000, false}, {180, 10, 1000, false},
        {60, 0, 1000, false}, {60, -1, 1000, false},  {60, 10, inf, false}, {60, 10, 10, false},
    };
    // A usable view has an angle above 0 and below 180, a near distance above 0 and a finite far
    // distance greater than the near one; 10 and 10 is refused.
    for (const Case& c : cases) {
        Scene s = scenetest::SmallScene();
        s.projection.emplace();
        s.projection->fieldOfView = c.fov;
        s.projection->nearClip = c.nearClip;
        s.projection->farClip = c.farClip;
        s.projection->fogOn = 1;
        s.projection->bloomShade = 7;
        SLoaded l(BuildScene(s));
        ASSERT_TRUE(l.mapAndInfo);
        const SSceneProjection& p = l.scene.GetProjection();
        EXPECT_TRUE(l.scene.IsInfoRead());
        // The three values fall back together: a near distance of -1 also replaces the valid angle
        // 60 by 43.53 and the far distance by 6000. The fog and bloom fields keep what the file
        // says.
        EXPECT_EQ(p.fieldOfView, c.kept ? c.fov : 43.53f) << c.fov << " " << c.nearClip << " " << c.farClip;
        EXPECT_EQ(p.nearClip, c.kept ? c.nearClip : 50.0f);
        EXPECT_EQ(p.farClip, c.kept ? c.farClip : 6000.0f);
        EXPECT_EQ(p.fogOn, 1u);
        EXPECT_EQ(p.bloomShade, 7);
        EXPECT_EQ(p.params[3], 1500.0f);
    }
}

TEST_F(RenderObjectScene, NodesKeepAtMostEightLinksAndPointsWithoutANameHaveNone) {
    Scene s = scenetest::SmallScene();
    auto links = [](int n) {
        std::vector<std::array<std::uint8_t, 12>> out(n);
        // Link i begins with i + 1, so a value tells which link was copied, and 0 marks a slot
        // left empty.
        for (int i = 0; i < n; ++i) out[i][0] = static_cast<std::uint8_t>(i + 1);
        return out;
    };
    // The fourth state value is the number of links in use. Here it is 3 although 5 are stored, so
    // the fourth slot must stay 0.
    s.nodes.push_back({{0, 0, 0, 3}, links(5)});
    s.nodes.push_back({{0, 0, 0, 12}, links(12)});
    s.nodes.push_back({{0, 0, 0, 0xFFFFFFFF}, links(2)});
    s.points.push_back({"", {}, {}, {}, {}});
    s.points.push_back({"named", Bytes(300, 9), {}, {}, {}});
    SLoaded l(BuildScene(s));
    ASSERT_TRUE(l.mapAndInfo);
    const auto& nodes = l.scene.Nodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].state[3], 3u);
    EXPECT_EQ(nodes[0].links[2][0], 3);
    EXPECT_EQ(nodes[0].links[3][0], 0);
    EXPECT_EQ(nodes[1].state[3], 8u);
    // Of 12 links the first eight are kept, the last beginning with 8, and the stored count is
    // lowered to match.
    EXPECT_EQ(nodes[1].links[7][0], 8);
    EXPECT_EQ(nodes[2].links[0][0], 0);  // a negative count copies nothing
    const auto& points = l.scene.Points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].nameSize, 0u);
    // The size counts the terminating zero: five letters and one.
    EXPECT_EQ(points[1].nameSize, 6u);
    EXPECT_EQ(points[1].state[243], 9);  // cut to 244 bytes
}

TEST_F(RenderObjectScene, CamerasAndScriptsAreRead) {
    Scene s = scenetest::SmallScene();
    // One script for each channel in order, the second empty, so the channels hold 1, 0 and 2
    // commands.
    s.objects[0].scripts = {{{1, 500, 0, 1, 2, 3, 0}}, {}, {{0, 100, 0}, {7, 0, 0}}, {{0, 1, 0}}};
    s.meshes[0].subsets[0].scripts = {{}, {{1, 1000, 0, 0.5f, 0}}};
    s.cameras.push_back({"cam", {1, 2, 3}, {{1, 100, 0, 4}}, {0, 45, 0}, {{2, 200, 1, 5}, {0, 10, 0}}});
    SLoaded l(BuildScene(s), device.Get());
    ASSERT_TRUE(l.all);
    ASSERT_TRUE(l.mapAndInfo);
    CRenderObject& o = l.scene.Object(0);
    EXPECT_EQ(o.Channel(0).Count(), 1u);
    EXPECT_EQ(o.Channel(0).GetCommand()->z, 3.0f);
    EXPECT_EQ(o.Channel(1).Count(), 0u);
    EXPECT_EQ(o.Channel(2).Count(), 2u);  // a fourth script is ignored
    // The scripts run as soon as they are loaded; nothing here starts them.
    EXPECT_TRUE(o.HasRunningScript());
    CRenderElementEx& e = l.scene.Element(0);
    EXPECT_EQ(e.Channel(0).Count(), 0u);
    EXPECT_EQ(e.Channel(1).Count(), 1u);
    ASSERT_EQ(l.scene.Cameras().size(), 1u);
    const SSceneCameraPath& cam = l.scene.Cameras()[0];
    EXPECT_EQ(cam.name, "cam");
    EXPECT_EQ(cam.position[2], 3.0f);
    ASSERT_EQ(cam.positionKeys.size(), 1u);
    EXPECT_EQ(cam.positionKeys[0].x, 4.0f);
    EXPECT_EQ(cam.rotation[1], 45.0f);
    ASSERT_EQ(cam.rotationKeys.size(), 2u);
    // The mode is the third value of a key: {2, 200, 1, 5} gives 1.
    EXPECT_EQ(cam.rotationKeys[0].mode, 1);
}

// The callback is a plain function with no context argument, so it collects into a global, which
// the test has to clear first.
std::vector<std::pair<int, std::string>> g_messages;
int Collect(int level, const char* text, int, int) {
    // The text is copied into a string, so the message outlasts the call.
    g_messages.emplace_back(level, text);
    return 1;
}

TEST_F(RenderObjectScene, TheLoadersReportThroughTheLogCallback) {
    g_messages.clear();
    CTempSceneFile file(BuildScene(scenetest::SmallScene()));
    CRenderObjectScene scene;
    // Set before loading, since the messages come while LoadAll runs.
    scene.SetLogCallback(Collect);
    ASSERT_TRUE(scene.LoadAll(nullptr, file.Handle(), file.Size()));
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.front().first, 0);
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // number after 0x open.
    EXPECT_EQ(g_messages.front().second.rfind("CRenderObjectScene::LoadMaterial - [0x", 0), 0u);
    int items = 0;
    // Level 1 is reported once for each item loaded, while the opening message has level 0; the
    // comparison adds 1 or 0.
    for (const auto& [level, text] : g_messages) items += level == 1;
    EXPECT_EQ(items, 2 + 2 + 1 + 1 + 1);  // materials, textures, the element, its subset, the object
    scene.SetLogCallback(nullptr);
}

}  // namespace
