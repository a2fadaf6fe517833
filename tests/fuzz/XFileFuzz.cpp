// X files, text and binary: loaded as a frame hierarchy on a small software device; what loads has
// its skinned meshes blended, its meshes cloned with normals and its animation advanced over a few
// periods. Seeds: the hand-written skinned strip and the sample's model, each in both forms.
#include <d3dx9.h>

#include <cstdint>
#include <string>

#include "tests/Platform/d3dx9/SkinnedX.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/xfile/XBinaryWriter.h"

namespace {

// Loads each input as an X file from memory and runs Direct3DX over what comes out. FuzzOne needs
// the device made here, which is created once and kept, and returns early if there is none. After
// a successful load Exercise walks the frame tree, the animation is advanced, and the tree is
// destroyed with the allocator that built it.
IDirect3DDevice9* Device() {
    static IDirect3DDevice9* device = [] {
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 16;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.hDeviceWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
        IDirect3DDevice9* made = nullptr;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &made);
        // The device holds its own reference to the Direct3D object, so this one can go.
        d3d->Release();
        return made;
    }();
    return device;
}

void Exercise(D3DXFRAME* frame) {
    // Siblings are taken by the loop and children by recursion, so the stack grows only with the
    // nesting of the frames.
    for (; frame; frame = frame->pFrameSibling) {
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer) {
            ID3DXMesh* mesh = c->MeshData.pMesh;
            ID3DXMesh* clone = nullptr;
            // The normals are computed on a clone, which leaves the loaded mesh as it was for the
            // blending below.
            if (SUCCEEDED(mesh->CloneMeshFVF(0, mesh->GetFVF() | D3DFVF_NORMAL, Device(), &clone))) {
                D3DXComputeNormals(clone, nullptr);
                clone->Release();
            }
            if (!c->pSkinInfo) continue;
            ID3DXBuffer* table = nullptr;
            ID3DXMesh* blended = nullptr;
            DWORD influences = 0, combinations = 0;
            // The blended mesh and the bone table are released only on success, when the call has
            // filled them.
            if (SUCCEEDED(c->pSkinInfo->ConvertToBlendedMesh(mesh, 0, nullptr, nullptr, nullptr, nullptr, &influences,
                                                             &combinations, &table, &blended))) {
                blended->Release();
                table->Release();
            }
        }
        Exercise(frame->pFrameFirstChild);
    }
}

}  // namespace

void FuzzOne(FuzzInput input) {
    if (!Device()) return;
    d3dxtest::Allocator alloc;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    if (FAILED(D3DXLoadMeshHierarchyFromXInMemory(input.data(), static_cast<DWORD>(input.size()), D3DXMESH_MANAGED,
                                                  Device(), &alloc, nullptr, &root, &controller)))
        return;
    Exercise(root);
    // A file without animation gives no controller. Eight steps of 0.37 advance the time by 2.96
    // seconds.
    if (controller) {
        for (int step = 0; step < 8; ++step) controller->AdvanceTime(0.37, nullptr);
        controller->Release();
    }
    D3DXFrameDestroy(root, &alloc);
}

std::vector<FuzzSeed> FuzzSeeds() {
    const FuzzBytes sample = FuzzReadHostFile(TQ_SOURCE_DIR "/sample/model/tiny_4anim_.x");
    std::vector<FuzzSeed> seeds;
    for (const auto& [name, text] : {std::pair{"skinned", FuzzText(d3dxtest::kSkinnedX)}, std::pair{"sample", sample}}) {
        seeds.push_back({std::string(name) + "-text", text});
        seeds.push_back({std::string(name) + "-binary",
                         xtool::TextToBinary(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()))});
    }
    return seeds;
}
