// 3D scene files: opened, loaded whole (with the software device, or without one: the first byte
// chooses), their map and view read, their scripts stepped for a few frames and the digests read.
#include <windows.h>

#include <cstring>

#include "Game/tashenUtility/RenderObjectScene.h"
#include "tests/fuzz/FuzzDevice.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/wed/SceneFileWriter.h"

namespace {

// Turns an input into a scene file, loads it through CRenderObjectScene and exercises what came
// out, while Seed builds a small scene that BuildScene serialises for the starting inputs. FuzzOne
// takes the selector off the front and writes the remainder to scene.wed. Script stepping and
// buffer filling depend on LoadAll succeeding, whereas the digests and texture linking run either
// way.
constexpr int kFrames = 4;

// Packs each float as four bytes, low byte first, by shifting its bit pattern; 1.0f is 0x3F800000
// and becomes 00 00 80 3F.
FuzzBytes Floats(std::initializer_list<float> values) {
    FuzzBytes out;
    for (float f : values) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return out;
}

tq::wed::Scene Seed() {
    using namespace tq::wed;
    Scene s;
    Material m;
    m.name = "wall";
    m.flags = 0x10100;
    m.d3d[0] = m.d3d[3] = m.d3d[16] = 1;
    m.image1 = "wall.png";
    s.materials = {m};
    s.textures = {"wall.png", "odd"};
    Mesh mesh;
    mesh.name = "quad";
    mesh.fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    // A vertex in this format takes 8 floats: three for the position, one filling the 4-byte
    // diffuse slot and two texture coordinate pairs. The 32 values therefore make four vertices of
    // 32 bytes.
    mesh.vertices = Floats({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0,
                            1, 1, 0, 0, 1, 1, 0, 0});
    // The six indices form two triangles sharing the edge 1-2, and the highest, 3, is the last of
    // the four vertices. The subset uses the same name as the material above.
    mesh.subsets.push_back({"wall", {0, 1, 2, 2, 1, 3}, {{{1, 500, 1, 0.5f, 0}}, {{3, 400, 100, 0, 0.1f}, {2, 300, 0, 1, 2, 3, 4}}}});
    s.meshes = {mesh};
    Object o;
    o.name = "quad";
    o.priority = 3;
    o.flags = 0x2F;
    o.scripts = {{{1, 100, 2, 1, 2, 3}, {7, 0, 0}}, {{4, 300, 50, 0, 5, 0}, {8, 0, 0}}, {{5, 0, 0, 1, 1, 1}, {10, 0, 0}}};
    s.objects = {o};
    s.points.push_back({"base", FuzzBytes(10, 1), {}, {}, {1, 2, 3}});
    s.nodes.push_back({{1, 2, 3, 2}, {{}, {}}});
    s.projection.emplace();
    s.cameras.push_back({"cam", {0, 0, -10}, {{1, 100, 0, 1}}, {0, 0, 0}, {{2, 100, 0, 0, 45}}});
    return s;
}

}  // namespace

void FuzzOne(FuzzInput input) {
    const FuzzChoice choice = FuzzChoose(input, 2);
    IDirect3DDevice9* device = nullptr;
    if (choice.which == 1) {
        FuzzEnsureDevice();
        device = g_Graphics.GetDevice();
    }
    CFuzzFolder& folder = CFuzzFolder::Get();
    folder.Clear();
    const std::string path = folder.Write("scene.wed", choice.data);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    {
        // The inner scope destroys the scene before its file handle is closed.
        CRenderObjectScene scene;
        if (scene.LoadAll(device, file, static_cast<DWORD>(choice.data.size()))) {
            scene.LoadMapAndInfo(INVALID_HANDLE_VALUE, 0);
            for (int frame = 0; frame < kFrames; ++frame) {
                for (int e = 0; e < scene.GetElementCount(); ++e) scene.Element(e).StepScripts(0.016f);
                for (int o = 0; o < scene.GetObjectCount(); ++o) scene.Object(o).StepScripts(0.016f);
            }
            for (int e = 0; e < scene.GetElementCount(); ++e) {
                scene.Element(e).FillVertexBuffer();
                for (int s = 0; s < scene.Element(e).GetSubsetCount(); ++s) scene.Element(e).FillIndexBuffer(s);
            }
        }
        // An MD5 digest is 32 hex digits, plus one byte for the terminator.
        char text[33];
        for (int i = 0; i < 8; ++i) scene.GetMd5String(i, text, sizeof text);
        scene.LinkMaterialTextures();
    }
    CloseHandle(file);
}

std::vector<FuzzSeed> FuzzSeeds() {
    std::vector<FuzzSeed> seeds;
    tq::wed::Scene s = Seed();
    seeds.push_back({"current", FuzzPrefixed(1, tq::wed::BuildScene(s))});
    seeds.push_back({"no-device", FuzzPrefixed(0, tq::wed::BuildScene(s))});
    // The same Scene is edited in place from here on, so the last seed differs from the first by
    // both its version, 0x10002, and topLevel.
    s.version = 0x10001;
    seeds.push_back({"old-layout", FuzzPrefixed(1, tq::wed::BuildScene(s))});
    s.version = 0x10002;
    s.topLevel = true;
    seeds.push_back({"top-level", FuzzPrefixed(1, tq::wed::BuildScene(s))});
    return seeds;
}
