// A binary X file by hand: "xof 0303bin 0032"; a template "Vector" (its GUID and three FLOAT
// members); the frame "Root" with its matrix (thirteen integers, the float 0.5, two integers) and
// the mesh "Tri" (one vertex count, nine floats, the face's integers) with one material list,
// material (eleven floats) and texture file name (a string closed by a semicolon token).
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstring>
#include <string>

#include "tests/Platform/d3dx9/SkinnedX.h"
#include "tests/formats/ByteImage.h"
#include "tools/xfile/XBinaryWriter.h"

namespace {

constexpr std::uint16_t kName = 1, kString = 2, kGuid = 5, kIntegers = 6, kFloats = 7, kOpen = 10, kClose = 11,
                        kSemicolon = 20, kTemplate = 31, kFloatWord = 42;
constexpr std::uint32_t kOne = 0x3F800000, kHalf = 0x3F000000;

// Writes the token, a 32-bit length and the characters with no terminator, so "Tri" takes 2 + 4 +
// 3 = 9 bytes. It returns the image so that calls can nest: the type name goes in first, then the
// instance name.
fmt::Image& Name(fmt::Image& i, const std::string& s) { return i.U16(kName).U32(static_cast<std::uint32_t>(s.size())).Raw(s); }
// One token and one count cover the whole run, followed by raw 32-bit words. Float lists therefore
// need bit patterns such as kOne; a plain 1 would be stored as a tiny denormal.
fmt::Image& List(fmt::Image& i, std::uint16_t token, std::initializer_list<std::uint32_t> words) {
    i.U16(token).U32(static_cast<std::uint32_t>(words.size()));
    for (std::uint32_t w : words) i.U32(w);
    return i;
}

fmt::Image BinaryImage() {
    fmt::Image f;
    f.Raw(std::string("xof 0303bin 0032"));
    f.U16(kTemplate);
    // The first three GUID fields go in as little-endian numbers and the last eight bytes in text
    // order. The GUID token has no length field, as its size is fixed at 16 bytes.
    Name(f, "Vector").U16(kOpen).U16(kGuid).U32(0x3D82AB5E).U16(0x62DA).U16(0x11CF);
    for (std::uint8_t b : {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}) f.U8(b);
    // Each member is a type token followed by a name: 2 + 2 + 4 + 1 = 9 bytes. The name's own
    // length ends it, so no separator is stored.
    for (const char* m : {"x", "y", "z"}) Name(f.U16(kFloatWord), m);
    f.U16(kClose);
    Name(Name(f, "Frame"), "Root").U16(kOpen);
    Name(f, "FrameTransformMatrix").U16(kOpen);
    // The matrix is split wherever the number kind changes. Thirteen integers fill elements 0 to
    // 12, so the lone float is element 13, which is row 4, column 2, checked below as _42.
    List(f, kIntegers, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0});
    List(f, kFloats, {kHalf});
    List(f, kIntegers, {0, 1}).U16(kClose);
    Name(Name(f, "Mesh"), "Tri").U16(kOpen);
    List(f, kIntegers, {3});
    List(f, kFloats, {0, 0, 0, kOne, 0, 0, 0, kOne, 0});
    // One integer run holds three things: the face count 1, the corner count 3, then the indices
    // 0, 2, 1.
    List(f, kIntegers, {1, 3, 0, 2, 1});
    Name(f, "MeshMaterialList").U16(kOpen);
    // One material, one face entry, and material 0 for that face.
    List(f, kIntegers, {1, 1, 0});
    Name(f, "Material").U16(kOpen);
    List(f, kFloats, {kOne, kOne, kOne, kOne, 0, 0, 0, 0, 0, 0, 0});
    Name(f, "TextureFilename").U16(kOpen).U16(kString).U32(5).Raw(std::string("t.png")).U16(kSemicolon).U16(kClose);
    // These close Material, MeshMaterialList, Mesh and Frame, innermost first; the texture block
    // was closed on the line above.
    f.U16(kClose).U16(kClose).U16(kClose).U16(kClose);
    return f;
}

// The spelling of each number matters here: "0" must become an integer token and "0.0" a float, or
// the list boundaries differ from the hand-made image. Of all the separators, only the semicolon
// after the string leaves a token.
constexpr const char* kText = R"(xof 0303txt 0032
template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0.5,0,1;; }
  Mesh Tri {
    3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
    1; 3;0,2,1;;
    MeshMaterialList { 1; 1; 0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "t.png"; } } }
  }
}
)";

// Checks both directions against one image: the text form must compile to exactly these bytes, and
// the loader must turn the same bytes into a frame, mesh and material with the expected values.
TEST(XFileBinaryImage, TheReaderReadsEachFieldAndTheWriterWritesTheSameBytes) {
    const fmt::Image image = BinaryImage();
    ASSERT_EQ(image.Size(), 467u);
    EXPECT_EQ(xtool::TextToBinary(kText), image.Data());

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    // The device keeps its own reference to the Direct3D object, so this one can go early.
    d3d->Release();
    d3dxtest::Allocator alloc;
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(D3DXLoadMeshHierarchyFromXInMemory(image.Data().data(), static_cast<DWORD>(image.Size()), D3DXMESH_MANAGED,
                                                 device, &alloc, nullptr, &root, nullptr),
              S_OK);
    EXPECT_STREQ(root->Name, "Root");
    EXPECT_EQ(root->TransformationMatrix._11, 1.0f);
    EXPECT_EQ(root->TransformationMatrix._42, 0.5f);
    EXPECT_EQ(root->TransformationMatrix._44, 1.0f);
    const D3DXMESHCONTAINER* c = root->pMeshContainer;
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Name, "Tri");
    ID3DXMesh* mesh = c->MeshData.pMesh;
    ASSERT_EQ(mesh->GetNumVertices(), 3u);
    ASSERT_EQ(mesh->GetNumFaces(), 1u);
    const BYTE* v = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(const_cast<BYTE**>(&v)));
    float p[3][3];
    // The stride comes from the mesh because the loader chooses the vertex layout; the position is
    // the first 12 bytes of each vertex.
    for (int i = 0; i < 3; ++i) std::memcpy(p[i], v + i * mesh->GetNumBytesPerVertex(), sizeof p[i]);
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(p[1][0], 1.0f);
    EXPECT_EQ(p[2][1], 1.0f);
    // Indices are 16 bits wide because the load options do not ask for a 32-bit mesh.
    std::uint16_t* idx = nullptr;
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&idx));
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 2);
    EXPECT_EQ(idx[2], 1);
    mesh->UnlockIndexBuffer();
    ASSERT_EQ(c->NumMaterials, 1u);
    EXPECT_EQ(c->pMaterials[0].MatD3D.Diffuse.r, 1.0f);
    EXPECT_STREQ(c->pMaterials[0].pTextureFilename, "t.png");
    // The hierarchy must be destroyed through the allocator that built it, which brings its count
    // of live objects back to zero.
    EXPECT_EQ(D3DXFrameDestroy(root, &alloc), S_OK);
    EXPECT_EQ(alloc.alive, 0);
    // Release returns the references left, so 0 shows that the loaded mesh no longer holds the
    // device.
    EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
