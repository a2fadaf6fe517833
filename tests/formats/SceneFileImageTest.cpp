// A ".wed" scene file by hand: "VERA" 0x10002; "SCEN" holding "TXTR" (one "IMG " of five bytes and
// its pad), "ELEM" (one "MESH" "q" of three XYZ vertices, odd in size and padded, with one "INDX"
// 0, 1, 2 of no material name) and "OBJ " (one "OBJS" "q", odd and padded); "MD5 " with the digests
// of "VERA", "SCEN", "ELEM", "OBJ " and "TXTR", computed with another MD5 than ours when the image
// was written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Game/tashenUtility/RenderObjectScene.h"
#include "tests/Game/tashenUtility/SceneTestFiles.h"
#include "tests/formats/ByteImage.h"
#include "tools/wed/SceneFileWriter.h"

namespace {

constexpr const char* kDigests[][2] = {
    {"VERA", "a159f2b21d2754542e64d9e4f3cb4c93"}, {"SCEN", "631887ca96c5be8c2da58c554636777a"},
    {"ELEM", "c7582a1f6fce2e1834f3892a98a585fa"}, {"OBJ ", "73b14961cbdbace68d4adf48d8fa7dfb"},
    {"TXTR", "cb2f6b54f0a455f03537e50753075c2a"},
};

fmt::Image& Floats(fmt::Image& i, std::initializer_list<std::uint32_t> bits) {
    for (std::uint32_t b : bits) i.U32(b);
    return i;
}

fmt::Image SceneImage() {
    constexpr std::uint32_t one = 0x3F800000;  // 1.0f
    fmt::Image f;
    f.Tag("VERA").U32(4).U32(0x10002);
    f.Tag("SCEN").U32(192);
    f.Tag("TXTR").U32(18).U32(1);                          // one texture
    f.Tag("IMG ").U32(5).Raw(std::string("a.png")).U8(0);  // odd: a pad byte
    f.Tag("ELEM").U32(88).U32(1);                          // one element
    f.Tag("MESH").U32(75).U32(1).Raw(std::string("q"));    // odd: padded after the subsets
    f.U32(0x002).U32(36);                                  // XYZ, three vertices of 12 bytes
    Floats(f, {0, 0, 0, one, 0, 0, 0, one, 0});
    f.U32(1);                                              // one subset
    f.Tag("INDX").U32(14).U32(0).U32(6).U16(0).U16(1).U16(2);
    f.U8(0);                                               // the mesh's pad
    f.Tag("OBJ ").U32(62).U32(1);                          // one object
    f.Tag("OBJS").U32(49).U32(1).Raw(std::string("q")).U32(0).U32(1);  // priority 0, flags 1
    Floats(f, {0, 0, 0, 0, 0, 0, one, one, one});          // position, rotation, scale
    f.U8(0);
    f.Tag("MD5 ").U32(200);
    for (const auto& [tag, hex] : kDigests) f.Raw(std::string(tag)).U32(32).Raw(std::string(hex));
    return f;
}

constexpr const char* kListing = R"(# the same scene as a listing
version 0x10002
texture a.png
mesh q 2
vertex 0 0 0  1 0 0  0 1 0
subset - 0 1 2
object q 0 1  0 0 0  0 0 0  1 1 1
)";

TEST(SceneFileImage, TheReaderReadsEachFieldAndTheWriterWritesTheSameBytes) {
    const fmt::Image image = SceneImage();
    ASSERT_EQ(image.Size(), 420u);
    scenetest::CSceneDevice device;
    ASSERT_NE(device.Get(), nullptr);
    scenetest::CTempSceneFile file(image.Data());
    CRenderObjectScene scene;
    ASSERT_TRUE(scene.LoadAll(device.Get(), file.Handle(), file.Size()));
    EXPECT_EQ(scene.GetVersion(), 0x10002u);
    ASSERT_TRUE(scene.HasMd5Chunk());
    const int entries[] = {0, 1, 2, 3, 5};  // VERA, SCEN, ELEM, OBJ, TXTR
    for (int i = 0; i < 5; ++i) {
        char text[33] = {};
        ASSERT_TRUE(scene.GetMd5String(entries[i], text, sizeof text)) << kDigests[i][0];
        EXPECT_EQ(std::string(text), kDigests[i][1]);
    }
    char none[33];
    EXPECT_FALSE(scene.GetMd5String(4, none, sizeof none));  // no "SURF"

    ASSERT_TRUE(scene.Textures().SelectAt(0));
    EXPECT_EQ(std::string(scene.Textures().CurrentName()), "a.png");
    ASSERT_EQ(scene.GetElementCount(), 1);
    CRenderElementEx& e = scene.Element(0);
    EXPECT_EQ(e.Name(), "q");
    EXPECT_EQ(e.GetFVF(), 2u);
    EXPECT_EQ(e.GetVertexCount(), 3);
    float v[9];
    std::memcpy(v, e.GetVertexData(), sizeof v);
    EXPECT_EQ(v[3], 1.0f);
    EXPECT_EQ(v[7], 1.0f);
    EXPECT_EQ(e.GetTriangleCount(), 1);
    EXPECT_EQ(e.Subset(0).indices, (std::vector<WORD>{0, 1, 2}));
    EXPECT_EQ(e.GetSubsetMaterial(0), DefaultSceneMaterial());
    ASSERT_EQ(scene.GetObjectCount(), 1);
    CRenderObject& o = scene.Object(0);
    EXPECT_EQ(o.Name(), "q");
    EXPECT_EQ(o.GetPriority(), 0u);
    EXPECT_EQ(o.GetFlags(), 1u);
    EXPECT_EQ(o.Base(2), D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(o.GetElement(), &e);

    const tq::wed::Bytes written = tq::wed::BuildScene(tq::wed::ParseSceneListing(kListing));
    EXPECT_EQ(written, image.Data()) << fmt::FirstDifference(written, image.Data());
}

}  // namespace
