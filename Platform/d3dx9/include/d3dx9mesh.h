// D3DX 9 meshes, declared by this project from their documented behaviour: system-memory meshes
// with attribute subsets, normals, adjacency and the skin information that splits a skinned mesh
// into bone combinations for non-indexed vertex blending.
#pragma once

#include <d3dx9.h>

#define D3DXMESH_32BIT 0x001
#define D3DXMESH_SYSTEMMEM 0x110
#define D3DXMESH_MANAGED 0x220

#define D3DXERR_INVALIDMESH static_cast<HRESULT>(0x88760B55)
#define D3DXERR_INVALIDDATA static_cast<HRESULT>(0x88760B59)

struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};
using LPD3DXBUFFER = ID3DXBuffer*;

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer);

struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    char* pTextureFilename;
};
using LPD3DXMATERIAL = D3DXMATERIAL*;

struct D3DXEFFECTDEFAULT;
struct D3DXEFFECTINSTANCE {
    char* pEffectFilename;
    DWORD NumDefaults;
    D3DXEFFECTDEFAULT* pDefaults;
};
using LPD3DXEFFECTINSTANCE = D3DXEFFECTINSTANCE*;

struct D3DXATTRIBUTERANGE {
    DWORD AttribId, FaceStart, FaceCount, VertexStart, VertexCount;
};

// A triangle-list mesh kept in system memory; DrawSubset draws the faces of one attribute.
struct ID3DXMesh : IUnknown {
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;  // 16-bit indices unless D3DXMESH_32BIT
    virtual HRESULT UnlockIndexBuffer() = 0;
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
    // Three neighbours per face (0xFFFFFFFF for none): faces sharing an edge whose end positions lie
    // within epsilon of each other.
    virtual HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;

protected:
    ~ID3DXMesh() = default;
};
using LPD3DXMESH = ID3DXMesh*;

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh);
// Vertex normals as the area-weighted mean of the normals of the faces around each vertex.
HRESULT D3DXComputeNormals(ID3DXMesh* mesh, const DWORD* adjacency);

struct D3DXBONECOMBINATION {
    DWORD AttribId, FaceStart, FaceCount, VertexStart, VertexCount;
    DWORD* BoneId;  // one per influence position, UINT_MAX when unused
};
using LPD3DXBONECOMBINATION = D3DXBONECOMBINATION*;

struct ID3DXSkinInfo : IUnknown {
    virtual DWORD GetNumBones() = 0;
    virtual const char* GetBoneName(DWORD bone) = 0;
    virtual D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    virtual HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) = 0;
    virtual HRESULT GetMaxFaceInfluences(DWORD* maxFaceInfluences) = 0;
    // Splits the mesh into bone combinations of at most four bones (positions in XYZBn weights);
    // the new mesh's face attributes are the combination indices.
    virtual HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn,
                                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                         DWORD* maxFaceInfl, DWORD* numBoneCombinations,
                                         ID3DXBuffer** boneCombinationTable, ID3DXMesh** newMesh) = 0;

protected:
    ~ID3DXSkinInfo() = default;
};
using LPD3DXSKININFO = ID3DXSkinInfo*;
