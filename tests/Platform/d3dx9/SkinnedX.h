// What X-file tests share: an allocator that keeps what the loader hands over as it comes, and a
// hand-written skinned X file: a strip of two quads over the bones "Root" (at the origin) and
// "Tip" (one unit along x); the middle vertices are shared half and half. The set "Bend" (two seconds)
// turns Tip by 90 degrees about z and back, and "Camera01" is a camera track rising by 2.
#pragma once

#include <d3dx9.h>

#include <cstring>
#include <string_view>

namespace d3dxtest {

inline char* Copy(const char* s) {
    if (!s) return nullptr;
    char* out = new char[std::strlen(s) + 1];
    std::strcpy(out, s);
    return out;
}

// Keeps what the loader hands over as it comes; counts the live frames and containers.
class Allocator : public ID3DXAllocateHierarchy {
public:
    int alive = 0;
    HRESULT CreateFrame(const char* name, D3DXFRAME** out) override {
        auto* f = new D3DXFRAME{};
        f->Name = Copy(name);
        D3DXMatrixIdentity(&f->TransformationMatrix);
        *out = f;
        ++alive;
        return S_OK;
    }
    HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* data, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE*, DWORD count, const DWORD*, ID3DXSkinInfo* skin,
                                D3DXMESHCONTAINER** out) override {
        auto* c = new D3DXMESHCONTAINER{};
        c->Name = Copy(name);
        c->MeshData = *data;
        data->pMesh->AddRef();
        c->NumMaterials = count;
        c->pMaterials = new D3DXMATERIAL[count ? count : 1]{};
        for (DWORD i = 0; i < count; ++i) {
            c->pMaterials[i] = materials[i];
            c->pMaterials[i].pTextureFilename = Copy(materials[i].pTextureFilename);
        }
        c->pSkinInfo = skin;
        if (skin) skin->AddRef();
        *out = c;
        ++alive;
        return S_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* f) override {
        delete[] f->Name;
        delete f;
        --alive;
        return S_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* c) override {
        delete[] c->Name;
        for (DWORD i = 0; i < c->NumMaterials; ++i) delete[] c->pMaterials[i].pTextureFilename;
        delete[] c->pMaterials;
        c->MeshData.pMesh->Release();
        if (c->pSkinInfo) c->pSkinInfo->Release();
        delete c;
        --alive;
        return S_OK;
    }
};

inline constexpr std::string_view kSkinnedX = R"(xof 0303txt 0032
template Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }
AnimTicksPerSecond { 4800; }
Material Skin { 1.0;0.8;0.6;1.0;; 8.0; 0.1;0.1;0.1;; 0.0;0.0;0.0;; TextureFilename { "skin.png"; } }
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
  Mesh Strip {
    6;
    0;0;0;, 0;1;0;, 1;0;0;, 1;1;0;, 2;0;0;, 2;1;0;;
    2;
    4;0,1,3,2;, 4;2,3,5,4;;
    MeshTextureCoords { 6; 0;1;, 0;0;, 0.5;1;, 0.5;0;, 1;1;, 1;0;; }
    MeshMaterialList { 1; 2; 0, 0;; { Skin } }
    XSkinMeshHeader { 2; 4; 2; }
    SkinWeights { "Root"; 4; 0, 1, 2, 3; 1.0, 1.0, 0.5, 0.5; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }
    SkinWeights { "Tip"; 4; 2, 3, 4, 5; 0.5, 0.5, 1.0, 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, -1,0,0,1;; }
  }
  Frame Tip {
    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;; }
  }
}
AnimationSet Bend {
  Animation { { Tip }
    AnimationKey { 0; 3; 0; 4; 1.0, 0.0, 0.0, 0.0;;, 4800; 4; 0.7071068, 0.0, 0.0, 0.7071068;;, 9600; 4; 1.0, 0.0, 0.0, 0.0;;; }
    AnimationKey { 1; 2; 0; 3; 1.0, 1.0, 1.0;;, 9600; 3; 1.0, 1.0, 1.0;;; }
    AnimationKey { 2; 2; 0; 3; 1.0, 0.0, 0.0;;, 9600; 3; 1.0, 0.0, 0.0;;; }
  }
  Animation Camera01 {
    AnimationKey { 2; 2; 0; 3; 0.0, 0.0, -5.0;;, 9600; 3; 0.0, 2.0, -5.0;;; }
  }
}
)";

}  // namespace d3dxtest
