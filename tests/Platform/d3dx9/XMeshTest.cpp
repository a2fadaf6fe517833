// X-file hierarchies, meshes, skins and animation: the hand-written skinned strip loaded through a
// minimal allocator, its blended mesh drawn on a small software device, and malformed files refused
// without leaking what was made before the fault.
#include <d3dx9.h>

#include "Platform/d3d9/D3D9Debug.h"
#include "tests/Platform/d3dx9/SkinnedX.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/xfile/XBinaryWriter.h"

namespace {

using d3dxtest::Allocator;

// Loads X files from memory and checks the resulting frames, meshes, skins and animations, and
// that nothing stays allocated. The Load overloads hand text or bytes to the D3DX loader with the
// fixture's device and alloc_, which counts live frames and containers. A test must release its
// controller, sets and extra meshes and destroy the hierarchy through alloc_ before TearDown,
// which wants a count of zero and the device's last reference gone. Describe turns a model into
// text, so that two forms of a file can be compared as strings. One test draws a blended mesh and
// reads the back buffer's pixels.
class XMeshTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 32;
    void SetUp() override {
        tqd3d::ResetConfiguration();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = kSize;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        // The drawing test locks the back buffer to read it, which Direct3D 9 refuses without this
        // flag.
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.hDeviceWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                     &dev_),
                  D3D_OK);
    }
    void TearDown() override {
        // A container left alive also keeps its mesh, and through it the device, so this check
        // fails ahead of the one below and points at the nearer cause.
        EXPECT_EQ(alloc_.alive, 0);
        EXPECT_EQ(dev_->Release(), 0u);
        d3d_->Release();
    }
    // The length is passed along, so the text needs no terminating zero. Tests that don't look at
    // the animation pass a null controller.
    HRESULT Load(std::string_view text, D3DXFRAME** root, ID3DXAnimationController** controller) {
        return D3DXLoadMeshHierarchyFromXInMemory(text.data(), static_cast<DWORD>(text.size()), D3DXMESH_MANAGED, dev_,
                                                  &alloc_, nullptr, root, controller);
    }
    HRESULT Load(const std::vector<std::uint8_t>& bytes, D3DXFRAME** root, ID3DXAnimationController** controller) {
        // The view carries its length, so the zero bytes in a binary file don't end it early.
        return Load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), root, controller);
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    Allocator alloc_;
};

TEST_F(XMeshTest, LoadsFramesMeshMaterialsAndSkin) {
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    ASSERT_EQ(Load(d3dxtest::kSkinnedX, &root, &controller), S_OK);
    EXPECT_STREQ(root->Name, "Root");
    D3DXFRAME* tip = D3DXFrameFind(root, "Tip");
    ASSERT_EQ(tip, root->pFrameFirstChild);
    EXPECT_EQ(tip->TransformationMatrix._41, 1.0f);
    // Camera01 is the name of an animation without a frame, and the loader must not make up a
    // frame for it.
    EXPECT_EQ(D3DXFrameFind(root, "Camera01"), nullptr);

    D3DXMESHCONTAINER* c = root->pMeshContainer;
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Name, "Strip");
    ID3DXMesh* mesh = c->MeshData.pMesh;
    EXPECT_EQ(mesh->GetNumVertices(), 6u);
    EXPECT_EQ(mesh->GetNumFaces(), 4u);  // two quads as fans
    // The file gives texture coordinates but no normals, so the format has none;
    // NormalsAreComputedOnAClone relies on that.
    EXPECT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_TEX1));
    ASSERT_EQ(c->NumMaterials, 1u);
    EXPECT_STREQ(c->pMaterials[0].pTextureFilename, "skin.png");
    EXPECT_FLOAT_EQ(c->pMaterials[0].MatD3D.Diffuse.g, 0.8f);
    EXPECT_FLOAT_EQ(c->pMaterials[0].MatD3D.Power, 8.0f);

    // One entry for each edge of the four triangles, 4 x 3 = 12. 0xFFFFFFFF marks an edge without
    // a neighbour, and each of the three inner edges is counted from both its sides.
    DWORD adjacency[12];
    ASSERT_EQ(mesh->GenerateAdjacency(0, adjacency), S_OK);
    int shared = 0;
    for (DWORD a : adjacency) shared += a != 0xFFFFFFFFu;
    EXPECT_EQ(shared, 6);  // each quad's diagonal, and the edge x = 1 between the quads

    ID3DXSkinInfo* skin = c->pSkinInfo;
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetNumBones(), 2u);
    EXPECT_STREQ(skin->GetBoneName(1), "Tip");
    // The offset matrix takes a vertex into the bone's own space. Tip rests at x = 1, so it moves
    // by -1.
    EXPECT_EQ(skin->GetBoneOffsetMatrix(1)->_41, -1.0f);

    DWORD maxInfl = 0, combos = 0;
    ID3DXBuffer* table = nullptr;
    ID3DXMesh* blended = nullptr;
    // Allocator doesn't store the adjacency it is given, so pAdjacency is null here and the
    // conversion has to do without it.
    ASSERT_EQ(skin->ConvertToBlendedMesh(mesh, 0, c->pAdjacency, nullptr, nullptr, nullptr, &maxInfl, &combos, &table,
                                         &blended),
              S_OK);
    // The middle vertices belong to both bones, so two influences are the largest number at one
    // vertex. Two bones and one material fit a single combination.
    EXPECT_EQ(maxInfl, 2u);
    ASSERT_EQ(combos, 1u);
    // XYZB1 stores one weight for two matrices; the second weight is what is left to 1.
    EXPECT_EQ(blended->GetFVF(), static_cast<DWORD>(D3DFVF_XYZB1 | D3DFVF_TEX1));
    // BoneId tells which bone's matrix belongs in which world matrix slot when this combination is
    // drawn.
    const auto* entry = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
    EXPECT_EQ(entry->FaceCount, 4u);
    EXPECT_EQ(entry->BoneId[0], 0u);
    EXPECT_EQ(entry->BoneId[1], 1u);
    // Must match the vertex format checked above: position, one weight, one pair of texture
    // coordinates.
    struct V {
        float x, y, z, w0, u, v;
    };
    V* vertices = nullptr;
    ASSERT_EQ(blended->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)), S_OK);
    for (DWORD i = 0; i < blended->GetNumVertices(); ++i)  // Root's share falls from 1 at x = 0 to 0 at x = 2
        EXPECT_FLOAT_EQ(vertices[i].w0, 1.0f - vertices[i].x / 2) << "vertex " << i;
    blended->UnlockVertexBuffer();
    blended->Release();
    table->Release();

    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->GetNumAnimationSets(), 1u);
    ID3DXAnimationSet* set = nullptr;
    ASSERT_EQ(controller->GetAnimationSet(0, &set), S_OK);
    EXPECT_STREQ(set->GetName(), "Bend");
    // The last key is at tick 9600, and 9600 / 4800 ticks per second gives 2 seconds. Position 4.5
    // is two whole periods and 0.5.
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 2.0);
    EXPECT_DOUBLE_EQ(set->GetPeriodicPosition(4.5), 0.5);
    ASSERT_EQ(set->GetNumAnimations(), 2u);
    const char* name = nullptr;
    set->GetAnimationNameByIndex(0, &name);
    EXPECT_STREQ(name, "Tip");
    set->GetAnimationNameByIndex(1, &name);
    EXPECT_STREQ(name, "Camera01");
    D3DXVECTOR3 s, t;
    D3DXQUATERNION q;
    // Animation 1 is the camera track, which rises from 0 to 2 over two seconds, so y is 0.5 after
    // half a second. It has no rotation keys and must report the identity rotation.
    ASSERT_EQ(set->GetSRT(0.5, 1, &s, &q, &t), S_OK);
    EXPECT_FLOAT_EQ(t.y, 0.5f);  // linear between the keys
    EXPECT_FLOAT_EQ(q.w, 1.0f);

    // AdvanceTime writes straight into the matrices of the loaded frames, so tip can be read below
    // without another call.
    controller->AdvanceTime(3.5, nullptr);  // half way back in the second period: 45 degrees
    EXPECT_DOUBLE_EQ(controller->GetTime(), 3.5);
    D3DXMATRIX expected, turn, move;
    D3DXMatrixRotationZ(&turn, D3DX_PI / 4);
    D3DXMatrixTranslation(&move, 1, 0, 0);
    // The turn comes first, so Tip rotates about its own origin and stays at x = 1.
    expected = turn * move;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(tip->TransformationMatrix.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-5f) << i;
    set->Release();
    // The controller writes into the frames' matrices, so it goes before the frames do.
    controller->Release();
    EXPECT_EQ(D3DXFrameDestroy(root, &alloc_), S_OK);
}

// A blended vertex lands between the places its two world matrices put it, by its weight.
TEST_F(XMeshTest, BlendedMeshIsDrawnWithItsWorldMatrices) {
    struct Case {
        float weight0;  // the share of world matrix 0 (identity); matrix 1 moves by +1 in x
        // Columns of the middle row. Unmoved, the triangle spans x from -0.9 to -0.1, about
        // columns 2 to 14 of 32. Moved by 1 it covers about 18 to 30, and moved by half about 10
        // to 22, which leaves column 4 dark.
        int litColumn, darkColumn;
    } cases[] = {{1.0f, 8, 24}, {0.0f, 24, 8}, {0.5f, 16, 4}};
    for (const Case& c : cases) {
        ID3DXMesh* mesh = nullptr;
        ASSERT_EQ(D3DXCreateMeshFVF(1, 3, 0, D3DFVF_XYZB1, dev_, &mesh), S_OK);
        struct V {
            float x, y, z, w0;
        } * v;
        mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
        v[0] = {-0.9f, -0.9f, 0.5f, c.weight0};
        v[1] = {-0.9f, 0.9f, 0.5f, c.weight0};
        v[2] = {-0.1f, 0.0f, 0.5f, c.weight0};
        mesh->UnlockVertexBuffer();
        // The mesh was created without the 32-bit option, so its indices have 16 bits.
        std::uint16_t* idx = nullptr;
        mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&idx));
        idx[0] = 0, idx[1] = 1, idx[2] = 2;
        mesh->UnlockIndexBuffer();
        D3DXMATRIX identity, shift;
        D3DXMatrixIdentity(&identity);
        D3DXMatrixTranslation(&shift, 1, 0, 0);
        // With identity view and projection the vertex positions are already screen coordinates
        // from -1 to 1. D3DTS_WORLD is matrix 0 of the blend and D3DTS_WORLD1 is matrix 1.
        for (D3DTRANSFORMSTATETYPE s : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD}) dev_->SetTransform(s, &identity);
        dev_->SetTransform(D3DTS_WORLD1, &shift);
        // The value 1 means one weight per vertex, that is, two matrices blended.
        dev_->SetRenderState(D3DRS_VERTEXBLEND, 1);
        // The vertices have no colour, and Direct3D takes a missing diffuse colour as white. With
        // lighting off the triangle is therefore bright against the black clear.
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Without culling the order of the three vertices doesn't matter.
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
        dev_->BeginScene();
        EXPECT_EQ(mesh->DrawSubset(0), S_OK);
        dev_->EndScene();
        D3DXMATRIX world;
        dev_->GetTransform(D3DTS_WORLD, &world);
        EXPECT_EQ(world, identity);  // restored after the draw
        IDirect3DSurface9* back = nullptr;
        dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        D3DLOCKED_RECT r;
        ASSERT_EQ(back->LockRect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
        auto pixel = [&](int x) {
            // Row 16 passes by the triangle's tip at y = 0, where it is widest. Dividing the byte
            // offset by 4 gives a pixel index, and the mask drops alpha so that colour alone
            // decides.
            return static_cast<const std::uint32_t*>(r.pBits)[kSize / 2 * r.Pitch / 4 + x] & 0xFFFFFF;
        };
        EXPECT_NE(pixel(c.litColumn), 0u) << "weight " << c.weight0;
        EXPECT_EQ(pixel(c.darkColumn), 0u) << "weight " << c.weight0;
        back->UnlockRect();
        back->Release();
        mesh->Release();
    }
}

TEST_F(XMeshTest, MalformedFilesAreRefusedWithoutLeaks) {
    const std::string good(d3dxtest::kSkinnedX);
    // Changes the first place where the piece occurs. The check on the position matters: if the
    // sample text is edited and a piece no longer occurs, the case fails instead of testing
    // something else.
    auto replace = [&](std::string_view from, std::string_view to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    // The cases without a note: a face with material 3 in a list of one, a weight for vertex 6
    // when the last is 5, five texture coordinates for six vertices, nine keys announced where
    // three follow, zero ticks in a second, and a string in place of a number.
    const std::string cases[] = {
        "",
        "xof 0303bin 0032",                              // a binary file of no objects
        "xof 0303bzip0032",                              // the compressed forms are not read
        good.substr(0, good.size() / 2),                 // cut inside an object
        replace("4;0,1,3,2;", "4;0,1,3,9;"),             // a face index past the vertices
        replace("    6;\n", "    600;\n"),               // more vertices than values
        replace("MeshMaterialList { 1; 2; 0, 0;;", "MeshMaterialList { 1; 2; 0, 3;;"),
        replace("{ Skin }", "{ Nothing }"),              // a material that is not there
        replace("\"Tip\"; 4; 2, 3, 4, 5;", "\"Tip\"; 4; 2, 3, 4, 6;"),
        replace("MeshTextureCoords { 6;", "MeshTextureCoords { 5;"),
        replace("AnimationKey { 0; 3;", "AnimationKey { 0; 9;"),
        replace("AnimTicksPerSecond { 4800; }", "AnimTicksPerSecond { 0; }"),
        replace("1.0, 0.0, 0.0, 0.0;;,", "1.0, 0.0, \"x\", 0.0;;,"),
    };
    for (const std::string& text : cases) {
        // Starts as a non-null junk value, so the null check below proves that the loader clears
        // the pointer when it fails.
        D3DXFRAME* root = reinterpret_cast<D3DXFRAME*>(1);
        ID3DXAnimationController* controller = nullptr;
        EXPECT_EQ(Load(text, &root, &controller), D3DXERR_INVALIDDATA) << text.substr(0, 200);
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(controller, nullptr);
        // Checked inside the loop, so that a leak is noticed at the file that caused it.
        EXPECT_EQ(alloc_.alive, 0);
    }
}

// What a loaded model holds, written out exactly (floats by their bits): the frames and their
// matrices, each mesh's vertex, index and attribute buffers, materials and skin, and every animation
// sampled over its set's period.
std::string Describe(const D3DXFRAME* frame, int depth = 0) {
    std::ostringstream out;
    // Writes memory as hex bytes, so two descriptions are equal only if the values agree to the
    // bit; 0 and -0 would differ. The cast to int makes the stream print a number instead of a
    // character, and std::dec undoes the lasting switch to hex.
    auto bytes = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) out << std::hex << static_cast<int>(b[i]) << ' ';
        out << std::dec << '\n';
    };
    // Siblings are walked by this loop and children by the recursion at its end, with the depth
    // printed so that a different nesting gives a different text. A null frame gives an empty
    // string and ends the recursion.
    for (; frame; frame = frame->pFrameSibling) {
        out << depth << " frame " << (frame->Name ? frame->Name : "-") << ": ";
        bytes(&frame->TransformationMatrix, sizeof(D3DXMATRIX));
        for (const D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer) {
            ID3DXMesh* mesh = c->MeshData.pMesh;
            out << "mesh " << (c->Name ? c->Name : "-") << " fvf " << mesh->GetFVF() << ": ";
            void* data = nullptr;
            mesh->LockVertexBuffer(0, &data);
            bytes(data, static_cast<std::size_t>(mesh->GetNumVertices()) * mesh->GetNumBytesPerVertex());
            mesh->UnlockVertexBuffer();
            mesh->LockIndexBuffer(0, &data);
            // Three indices of two bytes per face. This holds for meshes with 16-bit indices;
            // 32-bit ones would be described by half their buffer.
            bytes(data, static_cast<std::size_t>(mesh->GetNumFaces()) * 3 * 2);
            mesh->UnlockIndexBuffer();
            DWORD* attributes = nullptr;
            mesh->LockAttributeBuffer(0, &attributes);
            bytes(attributes, static_cast<std::size_t>(mesh->GetNumFaces()) * 4);
            mesh->UnlockAttributeBuffer();
            for (DWORD m = 0; m < c->NumMaterials; ++m) {
                out << "material " << (c->pMaterials[m].pTextureFilename ? c->pMaterials[m].pTextureFilename : "-") << ": ";
                // The material is a plain run of floats without padding, so its raw bytes can be
                // compared.
                bytes(&c->pMaterials[m].MatD3D, sizeof(D3DMATERIAL9));
            }
            if (ID3DXSkinInfo* skin = c->pSkinInfo) {
                for (DWORD b = 0; b < skin->GetNumBones(); ++b) {
                    // The number of influences has to be known first, to size the two arrays that
                    // GetBoneInfluence fills.
                    const DWORD n = skin->GetNumBoneInfluences(b);
                    std::vector<DWORD> vertices(n);
                    std::vector<float> weights(n);
                    skin->GetBoneInfluence(b, vertices.data(), weights.data());
                    out << "bone " << skin->GetBoneName(b) << ": ";
                    bytes(skin->GetBoneOffsetMatrix(b), sizeof(D3DXMATRIX));
                    bytes(vertices.data(), 4 * n);
                    bytes(weights.data(), 4 * n);
                }
            }
        }
        out << Describe(frame->pFrameFirstChild, depth + 1);
    }
    return out.str();
}

std::string Describe(ID3DXAnimationController* controller) {
    std::ostringstream out;
    // The pointer is tested before it is used, so a null controller gives an empty string.
    for (UINT i = 0; controller && i < controller->GetNumAnimationSets(); ++i) {
        ID3DXAnimationSet* set = nullptr;
        controller->GetAnimationSet(i, &set);
        out << "set " << set->GetName() << " period " << set->GetPeriod() << '\n';
        for (UINT a = 0; a < set->GetNumAnimations(); ++a) {
            const char* name = nullptr;
            set->GetAnimationNameByIndex(a, &name);
            out << "animation " << name << ':';
            // Nine samples, both ends included: for a period of 2 seconds they lie 0.25 seconds
            // apart, which falls between keys as well as on them.
            for (int step = 0; step <= 8; ++step) {
                D3DXVECTOR3 scale, translation;
                D3DXQUATERNION rotation;
                set->GetSRT(set->GetPeriod() * step / 8, a, &scale, &rotation, &translation);
                const float v[10] = {scale.x, scale.y, scale.z, rotation.x, rotation.y, rotation.z, rotation.w,
                                     translation.x, translation.y, translation.z};
                for (float f : v) {
                    // Printed as a decimal the float would be rounded to six digits; its bits show
                    // the smallest difference.
                    std::uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    out << ' ' << std::hex << bits << std::dec;
                }
            }
            out << '\n';
        }
        set->Release();
    }
    return out.str();
}

// The binary copies of the hand-written strip and of the sample's model load to the same model as
// their text; the sample's copy is left in the build tree.
TEST_F(XMeshTest, TheBinaryFormLoadsTheSameModelAsTheText) {
    std::ifstream file(TQ_SOURCE_DIR "/sample/model/tiny_4anim_.x", std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as an empty string, and this stops the test there.
    ASSERT_FALSE(sample.empty());
    for (const std::string_view text : {d3dxtest::kSkinnedX, std::string_view(sample)}) {
        const std::vector<std::uint8_t> binary = xtool::TextToBinary(text);
        // The header is exactly 16 characters and is text in the binary form too.
        ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(binary.data()), 16), "xof 0303bin 0032");
        if (text == sample) {
            // The name has no directory, so the copy lands in the directory the test runs in.
            std::ofstream("tiny_4anim_bin.x", std::ios::binary)
                .write(reinterpret_cast<const char*>(binary.data()), static_cast<std::streamsize>(binary.size()));
        }
        std::string described[2];
        // Form 0 is the text and form 1 the binary. Each model is destroyed before the next is
        // loaded; their strings are what gets compared.
        for (int form = 0; form < 2; ++form) {
            D3DXFRAME* root = nullptr;
            ID3DXAnimationController* controller = nullptr;
            ASSERT_EQ(form == 0 ? Load(text, &root, &controller) : Load(binary, &root, &controller), S_OK) << form;
            ASSERT_NE(controller, nullptr);
            described[form] = Describe(root) + Describe(controller);
            controller->Release();
            D3DXFrameDestroy(root, &alloc_);
        }
        // Two descriptions that both lack the skin or the camera track would also be equal, so
        // their presence is checked first.
        EXPECT_NE(described[0].find("bone "), std::string::npos);
        EXPECT_NE(described[0].find("animation Camera01"), std::string::npos);
        EXPECT_EQ(described[1], described[0]);
    }
}

// Binary files by hand: a frame whose matrix is one float list, then the same with one fault each.
TEST_F(XMeshTest, MalformedBinaryFilesAreRefusedWithoutLeaks) {
    using Bytes = std::vector<std::uint8_t>;
    // Numbers are written with the low byte first, and u32 likewise writes its low half first.
    auto u16 = [](Bytes& b, std::uint32_t v) { b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); };
    auto u32 = [&](Bytes& b, std::uint32_t v) { u16(b, v & 0xFFFF), u16(b, v >> 16); };
    // A name is the token 1, a length and the characters. The length is passed apart from the text
    // so that a case can claim a wrong one.
    auto name = [&](Bytes& b, std::string_view s, std::uint32_t count) {
        u16(b, 1), u32(b, count);
        b.insert(b.end(), s.begin(), s.end());
    };
    // The defaults describe a well-formed file of floats, and each case overrides what it needs.
    // The cases fill the members by position, so inserting or reordering members here would shift
    // their values.
    struct Fault {
        const char* what;
        std::string_view header = "xof 0303bin 0032";
        std::uint32_t nameCount = 4;      // of "Root"
        std::uint32_t listCount = 16;     // of the matrix
        std::uint32_t last = 0x3F800000;  // the matrix's _44 (1.0f)
        std::uint16_t open = 10;          // the matrix's brace
        bool cut = false;                 // the final brace cut in half
        bool doubles = false;
    };
    // 0x40000000 floats of four bytes are 2^32 bytes, which turns to 0 in 32-bit arithmetic, so a
    // length check that multiplies in 32 bits would let that list through.
    const Fault cases[] = {
        {"a name longer than the file", "xof 0303bin 0032", 400},
        {"a list longer than the file", "xof 0303bin 0032", 4, 0x40000000},
        {"a NaN", "xof 0303bin 0032", 4, 16, 0x7FC00000},
        {"an unknown token", "xof 0303bin 0032", 4, 16, 0x3F800000, 99},
        {"a keyword in a data object", "xof 0303bin 0032", 4, 16, 0x3F800000, 41},
        {"a token cut in half", "xof 0303bin 0032", 4, 16, 0x3F800000, 10, true},
        {"doubles in a file of floats", "xof 0303bin 0032", 4, 16, 0x3F800000, 10, false, true},
        {"floats in a file of doubles", "xof 0303bin 0064"},
    };
    // Builds the tokens in order: Frame, Root, opening brace, FrameTransformMatrix, its brace, a
    // list of 16 values and two closing braces. Token 7 starts the list, 10 opens and 11 closes.
    auto file = [&](const Fault& f) {
        Bytes b(f.header.begin(), f.header.end());
        name(b, "Frame", 5);
        name(b, "Root", f.nameCount);
        u16(b, 10);
        name(b, "FrameTransformMatrix", 20);
        u16(b, f.open);
        u16(b, 7), u32(b, f.listCount);
        for (int i = 0; i < 16; ++i) {
            // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix. The last is left at 0
            // here because its value is put in below, from f.last for floats and as 1.0 for
            // doubles.
            const float v = i == 15 ? 0.0f : (i % 5 == 0 ? 1.0f : 0.0f);
            if (f.doubles) {
                std::uint64_t bits;
                const double d = i == 15 ? 1.0 : v;
                std::memcpy(&bits, &d, 8);
                u32(b, static_cast<std::uint32_t>(bits)), u32(b, static_cast<std::uint32_t>(bits >> 32));
            } else {
                std::uint32_t bits;
                std::memcpy(&bits, &v, 4);
                u32(b, i == 15 ? f.last : bits);
            }
        }
        u16(b, 11), u16(b, 11);
        // A token has two bytes, so dropping one leaves half of the frame's closing brace.
        if (f.cut) b.pop_back();
        return b;
    };
    // These two files must load. They show that the builder's output is well formed, so that a
    // refusal further down comes from the case's own change.
    const Fault good{"floats"}, goodDoubles{"doubles", "xof 0303bin 0064", 4, 16, 0x3F800000, 10, false, true};
    for (const Fault& f : {good, goodDoubles}) {
        D3DXFRAME* root = nullptr;
        ASSERT_EQ(Load(file(f), &root, nullptr), S_OK) << f.what;
        EXPECT_STREQ(root->Name, "Root");
        EXPECT_EQ(root->TransformationMatrix._44, 1.0f) << f.what;
        EXPECT_EQ(root->TransformationMatrix._22, 1.0f) << f.what;
        D3DXFrameDestroy(root, &alloc_);
    }
    for (const Fault& f : cases) {
        D3DXFRAME* root = reinterpret_cast<D3DXFRAME*>(1);
        EXPECT_EQ(Load(file(f), &root, nullptr), D3DXERR_INVALIDDATA) << f.what;
        EXPECT_EQ(root, nullptr) << f.what;
        EXPECT_EQ(alloc_.alive, 0) << f.what;
    }
    // Every cut of the sample strip's binary form loads or is refused, and leaves nothing behind.
    const Bytes whole = xtool::TextToBinary(d3dxtest::kSkinnedX);
    int refused = 0;
    // Tries each proper prefix. One that happens to end after a complete object may load, so both
    // results are accepted, but no other code is.
    for (std::size_t n = 1; n < whole.size(); ++n) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        D3DXFRAME* root = nullptr;
        ID3DXAnimationController* controller = nullptr;
        const HRESULT hr = Load(part, &root, &controller);
        ASSERT_TRUE(hr == S_OK || hr == D3DXERR_INVALIDDATA) << n;
        refused += hr == D3DXERR_INVALIDDATA;
        if (controller) controller->Release();
        // A refused file leaves root null, so for such cuts D3DXFrameDestroy is called with null
        // and must put up with it.
        D3DXFrameDestroy(root, &alloc_);
        ASSERT_EQ(alloc_.alive, 0) << n;
    }
    // Guards against a loader that takes whatever part it could read: of 2000 cuts, more than 1800
    // would have to be refused.
    EXPECT_GT(refused, static_cast<int>(whole.size()) * 9 / 10);
}

TEST_F(XMeshTest, NormalsAreComputedOnAClone) {
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(Load(d3dxtest::kSkinnedX, &root, nullptr), S_OK);
    ID3DXMesh* mesh = root->pMeshContainer->MeshData.pMesh;
    ID3DXMesh* clone = nullptr;
    // The clone keeps the options and adds room for normals. The loaded mesh stays without them,
    // which the next call needs.
    ASSERT_EQ(mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF() | D3DFVF_NORMAL, dev_, &clone), S_OK);
    EXPECT_EQ(D3DXComputeNormals(mesh, nullptr), D3DERR_INVALIDCALL);  // no normals to write
    ASSERT_EQ(D3DXComputeNormals(clone, nullptr), S_OK);
    // The order follows the vertex format's fixed one: position, normal, then texture coordinates.
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    } * v;
    clone->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    for (DWORD i = 0; i < 6; ++i) {
        // For the triangle 0, 1, 3 the edges are (0, 1, 0) and (1, 1, 0), and their cross product
        // is (0, 0, -1).
        EXPECT_NEAR(v[i].nz, -1.0f, 1e-6f) << i;  // the strip faces the camera down -z
        EXPECT_EQ(v[i].u, i < 2 ? 0.0f : i < 4 ? 0.5f : 1.0f);  // texture coordinates carried over
    }
    clone->UnlockVertexBuffer();
    clone->Release();
    D3DXFrameDestroy(root, &alloc_);
}

}  // namespace
