// D3DX 9 frame hierarchies and keyframe animation, declared by this project from their documented
// behaviour. D3DXLoadMeshHierarchyFromXInMemory reads the text form of X files.
#pragma once

#include <d3dx9.h>

struct D3DXFRAME {
    char* Name;
    D3DXMATRIX TransformationMatrix;
    struct D3DXMESHCONTAINER* pMeshContainer;
    D3DXFRAME* pFrameSibling;
    D3DXFRAME* pFrameFirstChild;
};
using LPD3DXFRAME = D3DXFRAME*;

enum D3DXMESHDATATYPE : DWORD { D3DXMESHTYPE_MESH = 1, D3DXMESHTYPE_PMESH = 2, D3DXMESHTYPE_PATCHMESH = 3 };
struct D3DXMESHDATA {
    D3DXMESHDATATYPE Type;
    ID3DXMesh* pMesh;
};

struct D3DXMESHCONTAINER {
    char* Name;
    D3DXMESHDATA MeshData;
    D3DXMATERIAL* pMaterials;
    D3DXEFFECTINSTANCE* pEffects;
    DWORD NumMaterials;
    DWORD* pAdjacency;
    ID3DXSkinInfo* pSkinInfo;
    D3DXMESHCONTAINER* pNextMeshContainer;
};
using LPD3DXMESHCONTAINER = D3DXMESHCONTAINER*;

// Implemented by the program: makes and frees the frames and mesh containers of a loaded hierarchy.
struct ID3DXAllocateHierarchy {
    virtual HRESULT CreateFrame(const char* name, D3DXFRAME** newFrame) = 0;
    virtual HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                        const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                        const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                        D3DXMESHCONTAINER** newMeshContainer) = 0;
    virtual HRESULT DestroyFrame(D3DXFRAME* frameToFree) = 0;
    virtual HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainerToFree) = 0;

protected:
    ~ID3DXAllocateHierarchy() = default;
};
using LPD3DXALLOCATEHIERARCHY = ID3DXAllocateHierarchy*;

struct ID3DXLoadUserData;  // custom templates are not read
struct ID3DXAnimationCallbackHandler;  // key callbacks are not raised

// One animation set: per animation (named after the frame it moves) scale and position keys
// interpolated linearly and rotation keys spherically; times in seconds.
struct ID3DXAnimationSet : IUnknown {
    virtual const char* GetName() = 0;
    virtual double GetPeriod() = 0;
    virtual double GetPeriodicPosition(double position) = 0;
    virtual UINT GetNumAnimations() = 0;
    virtual HRESULT GetAnimationNameByIndex(UINT index, const char** name) = 0;
    virtual HRESULT GetAnimationIndexByName(const char* name, UINT* index) = 0;
    virtual HRESULT GetSRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                           D3DXVECTOR3* translation) = 0;

protected:
    ~ID3DXAnimationSet() = default;
};
using LPD3DXANIMATIONSET = ID3DXAnimationSet*;

// Drives the frames' transformation matrices from the set on track 0 (set 0 after loading).
struct ID3DXAnimationController : IUnknown {
    virtual UINT GetNumAnimationSets() = 0;
    virtual HRESULT GetAnimationSet(UINT index, ID3DXAnimationSet** animationSet) = 0;
    virtual HRESULT SetTrackAnimationSet(UINT track, ID3DXAnimationSet* animationSet) = 0;
    virtual HRESULT GetTrackAnimationSet(UINT track, ID3DXAnimationSet** animationSet) = 0;
    virtual HRESULT AdvanceTime(double timeDelta, ID3DXAnimationCallbackHandler* callbackHandler) = 0;
    virtual HRESULT ResetTime() = 0;
    virtual double GetTime() = 0;

protected:
    ~ID3DXAnimationController() = default;
};
using LPD3DXANIMATIONCONTROLLER = ID3DXAnimationController*;

HRESULT D3DXLoadMeshHierarchyFromXInMemory(const void* memory, DWORD sizeOfMemory, DWORD options,
                                           IDirect3DDevice9* device, ID3DXAllocateHierarchy* alloc,
                                           ID3DXLoadUserData* userDataLoader, D3DXFRAME** frameHierarchy,
                                           ID3DXAnimationController** animController);
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* frameRoot, const char* name);
HRESULT D3DXFrameDestroy(D3DXFRAME* frameRoot, ID3DXAllocateHierarchy* alloc);
