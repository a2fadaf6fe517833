// A task that shows a skinned mesh hierarchy from an X file inside an archive: textures loaded in the
// background, animation tracks whose names mark them as camera tracks found, and the mesh drawn
// every frame with a camera that follows the selected track. Nothing in the game starts it: the
// programmers' test task does (Game/TestTasks).
#pragma once

#include <d3dx9.h>

#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Game/morviutility/TextureLoader.h"

#include <string>
#include <vector>

struct SSkinMeshParam {
    char archive[1024];
    char xfile[1024];
    char textureArchive[1024];
    DWORD movePriority;
    DWORD drawPriority;
    DWORD meshOptions;  // D3DXMESH flags for loading
};

struct SSkinFrame : D3DXFRAME {
    D3DXMATRIX combined;  // transformation x parent's combined
};

struct SSkinMeshContainer : D3DXMESHCONTAINER {
    IDirect3DTexture9** textures;  // per material, all null
    DWORD maxFaceInfluences;
    DWORD numBoneCombinations;
    ID3DXBuffer* boneCombinations;
    D3DXMATRIX** boneMatrices;  // per bone: a frame's combined matrix
    D3DXMATRIX* boneOffsets;
    std::vector<std::string> textureTable;  // per material: the file queued in the loader, or empty
};

class CAllocateHierarchy : public ID3DXAllocateHierarchy {
public:
    CAllocateHierarchy() = default;
    virtual ~CAllocateHierarchy() { Release(); }
    CAllocateHierarchy(const CAllocateHierarchy&) = delete;
    CAllocateHierarchy& operator=(const CAllocateHierarchy&) = delete;

    HRESULT CreateFrame(const char* name, D3DXFRAME** newFrame) override;
    HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials, const DWORD* adjacency,
                                ID3DXSkinInfo* skinInfo, D3DXMESHCONTAINER** newMeshContainer) override;
    HRESULT DestroyFrame(D3DXFRAME* frame) override;
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override;

    void SetDevice(IDirect3DDevice9* device) { device_ = device; }
    // A failed load logs its reason and answers the failure.
    HRESULT LoadXFile(const char* archive, const char* xfile, const char* textureArchive, DWORD options);
    HRESULT LoadXFromMemory(const void* data, DWORD size, DWORD options);
    HRESULT SetupBoneMatrices(D3DXFRAME* frame);
    // Combined matrices down the tree from the transformation matrices.
    void UpdateCombined(D3DXFRAME* frame, const D3DXMATRIX& parent);
    void Draw(IDirect3DDevice9* device);
    void Release();

    CQarcMulTextureLoader loader;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;  // owned

private:
    void DrawFrame(IDirect3DDevice9* device, D3DXFRAME* frame);
    void DrawContainer(IDirect3DDevice9* device, D3DXFRAME* frame, SSkinMeshContainer* c);

    IDirect3DDevice9* device_ = nullptr;
    char archive_[1024] = {};
    char xfile_[1024] = {};
    char textureArchive_[1024] = {};
};

class COrbitCamera {
public:
    void SetDevice(IDirect3DDevice9* device) { device_ = device; }
    void Reset();
    void UpdateAngles();
    void Orbit(float dyaw, float dpitch, float droll);
    void SetEye(float x, float y, float z);
    void UpdateView();
    void UpdateProjection();

    IDirect3DDevice9* device_ = nullptr;
    D3DXMATRIX view{}, projection{};
    D3DXVECTOR3 eye{}, target{}, up{};
    float fov = 0, nearZ = 0, farZ = 0, aspect = 1, distance = 0, yaw = 0, pitch = 0, roll = 0;
};

struct SCameraTrack {
    DWORD selected;
    DWORD animation;
    DWORD set;
    DWORD value;
};

struct SSkinMeshMessage {
    DWORD flags;  // bit 0: select a camera track
    DWORD set;
    DWORD animation;
    DWORD value;
};

class CSkinMeshTaskWork;
using SkinMeshDrawHook = void (CSkinMeshTaskWork::*)(void* argument);

class CSkinMeshTaskWork : public ITaskWork {
public:
    const char* GetClassName() const override { return "CSkinMeshTaskWork"; }

    void Load();
    void FindCameraTracks();
    void SelectCameraTrack(const SSkinMeshMessage& message);
    void Animate();
    void ApplyCameraTrack();
    void DrawBody();

    SSkinMeshParam param{};
    CAllocateHierarchy hierarchy;
    COrbitCamera camera;
    std::vector<SCameraTrack> tracks;
    SkinMeshDrawHook drawHook = nullptr;
    unsigned char hookArgument[16] = {};
    DWORD defaultSet = 0;
    SCameraTrack* currentTrack = nullptr;
    DWORD animating = 0;
    DWORD tracksFound = 0;
};

HRESULT CreateSkinMeshTask(HRESULT* result, CTaskInfo** task, CTaskInfo* parent, const SSkinMeshParam* param);
DWORD CSkinMeshTask_GetState(CTaskInfo* task);
LRESULT CSkinMeshTask_OnMessage(CTaskInfo* task, const SSkinMeshMessage* message);

StepResult SkinMeshTask_LoadStep(CTaskInfo* task);
StepResult SkinMeshTask_WaitStep(CTaskInfo* task);
StepResult SkinMeshTask_AnimateStep(CTaskInfo* task);
StepResult SkinMeshTask_Draw(CTaskInfo* task);
StepResult SkinMeshTask_OnRelease(CTaskInfo* task);
bool SkinMeshTask_OnLost(CTaskInfo* task);
bool SkinMeshTask_OnReset(CTaskInfo* task);
