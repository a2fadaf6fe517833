/*
 * Runs a task that loads an animated mesh hierarchy from an .x file in an archive and draws it,
 * optionally through a camera driven by one of its animations. D3DX calls CAllocateHierarchy back
 * to build frames and mesh containers, whose textures are queued in a shared loader. The task
 * steps go from load to wait to animate, each installing the next. Local matrices are multiplied
 * down the tree into `combined`, which both rigid and skinned drawing read. A message selects the
 * camera track that the animate and draw steps then follow.
 */
#include "Game/morviutility/SkinMeshTask.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr double kRadians = 0.017453292519943295;

// A null name becomes an empty string, so a null result means only that memory ran out. The buffer
// comes from new[] and is freed with delete[] in the Destroy callbacks.
char* CopyName(const char* name) {
    const char* s = name ? name : "";
    char* out = new (std::nothrow) char[std::strlen(s) + 1];
    if (out) std::strcpy(out, s);
    return out;
}

// Copies at most 1023 characters and ends the text itself, since strncpy writes no terminator when
// the source fills the buffer.
void CopyText(char (&to)[1024], const char* from) {
    std::strncpy(to, from ? from : "", sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

// Null when the task does not carry a CSkinMeshTaskWork; the steps below turn that into
// kStepError.
CSkinMeshTaskWork* WorkOf(CTaskInfo* task) {
    CSkinMeshTaskWork* work = nullptr;
    return SUCCEEDED(GetTaskWork<CSkinMeshTaskWork>(task, &work)) ? work : nullptr;
}

}  // namespace

// D3DX callback for each frame of the file. It allocates the larger SSkinFrame, so that the casts
// from D3DXFRAME elsewhere hold, and starts both matrices as identity. The output stays null
// unless the frame is complete.
HRESULT CAllocateHierarchy::CreateFrame(const char* name, D3DXFRAME** newFrame) {
    *newFrame = nullptr;
    auto* frame = new (std::nothrow) SSkinFrame{};
    if (!frame) return E_OUTOFMEMORY;
    frame->Name = CopyName(name);
    if (!frame->Name) {
        delete frame;
        return E_FAIL;
    }
    D3DXMatrixIdentity(&frame->TransformationMatrix);
    D3DXMatrixIdentity(&frame->combined);
    *newFrame = frame;
    return S_OK;
}

// D3DX callback for each mesh. It takes a reference on the mesh or clones it, copies materials and
// adjacency, queues the textures and, for a skinned mesh, converts it to a blended one. The
// container reaches D3DX only when complete.
HRESULT CAllocateHierarchy::CreateMeshContainer(const char* name, const D3DXMESHDATA* meshData,
                                                const D3DXMATERIAL* materials, const D3DXEFFECTINSTANCE*,
                                                DWORD numMaterials, const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                                D3DXMESHCONTAINER** newMeshContainer) {
    *newMeshContainer = nullptr;
    auto* c = new (std::nothrow) SSkinMeshContainer{};
    if (!c) return E_OUTOFMEMORY;
    c->Name = CopyName(name);
    if (!c->Name) {
        delete c;
        return E_FAIL;
    }
    // The container was zero-initialised, so DestroyMeshContainer can free one that is only partly
    // filled: the members not yet set are null.
    auto fail = [&](HRESULT hr) {
        DestroyMeshContainer(c);
        return hr;
    };
    ID3DXMesh* mesh = meshData->pMesh;
    c->MeshData.Type = D3DXMESHTYPE_MESH;
    if (mesh->GetFVF() & D3DFVF_NORMAL) {
        c->MeshData.pMesh = mesh;
        mesh->AddRef();
    } else {
        IDirect3DDevice9* device = nullptr;
        mesh->GetDevice(&device);
        // A mesh without normals is cloned with room for them, and they are computed from the
        // faces. GetDevice added a reference, which is given back right after the clone.
        const HRESULT hr = mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF() | D3DFVF_NORMAL, device,
                                              &c->MeshData.pMesh);
        if (device) device->Release();
        if (FAILED(hr)) return fail(E_FAIL);
        D3DXComputeNormals(c->MeshData.pMesh, nullptr);
    }
    // At least one material slot exists even when the file names none, so subset 0 can be drawn
    // with the grey default set below.
    const DWORD n = numMaterials ? numMaterials : 1;
    const DWORD faces = c->MeshData.pMesh->GetNumFaces();
    c->NumMaterials = n;
    c->pMaterials = new (std::nothrow) D3DXMATERIAL[n]{};
    c->textures = new (std::nothrow) IDirect3DTexture9*[n]{};
    // Three neighbours per face: a mesh of 12 faces needs 36 entries. Without adjacency data they
    // are all filled with 0xFFFFFFFF, which D3DX reads as no neighbour.
    c->pAdjacency = new (std::nothrow) DWORD[faces * 3];
    if (!c->pMaterials || !c->textures || !c->pAdjacency) return fail(E_FAIL);
    c->textureTable.assign(n, {});
    if (adjacency) std::memcpy(c->pAdjacency, adjacency, sizeof(DWORD) * faces * 3);
    else std::memset(c->pAdjacency, 0xFF, sizeof(DWORD) * faces * 3);
    if (materials && numMaterials) {
        for (DWORD i = 0; i < n; ++i) {
            c->pMaterials[i] = materials[i];
            // The name is recorded only when its request was accepted; an empty entry makes
            // DrawContainer use no texture for this material.
            if (materials[i].pTextureFilename && *materials[i].pTextureFilename &&
                SUCCEEDED(loader.AddRequest(textureArchive_, materials[i].pTextureFilename, true)))
                c->textureTable[i] = materials[i].pTextureFilename;
            // The copied struct still points at the file name held by D3DX. The container keeps
            // its own copy in textureTable, so the borrowed pointer is dropped.
            c->pMaterials[i].pTextureFilename = nullptr;
        }
        loader.Execute();
    } else {
        D3DMATERIAL9& m = c->pMaterials[0].MatD3D;
        m.Diffuse.r = m.Diffuse.g = m.Diffuse.b = 0.5f;
        m.Specular = m.Diffuse;
    }
    if (skinInfo) {
        c->pSkinInfo = skinInfo;
        skinInfo->AddRef();
        const DWORD bones = skinInfo->GetNumBones();
        c->boneOffsets = new (std::nothrow) D3DXMATRIX[bones ? bones : 1];
        if (!c->boneOffsets) return fail(E_FAIL);
        // The offsets are copied because drawing multiplies them with the bone matrices for each
        // bone combination.
        for (DWORD b = 0; b < bones; ++b) c->boneOffsets[b] = *skinInfo->GetBoneOffsetMatrix(b);
        ID3DXMesh* blended = nullptr;
        // Splits the mesh into subsets that each use a limited set of bones. The combination table
        // says which bones and which material belong to each subset, and the blended mesh replaces
        // the plain one, whose reference is released.
        if (FAILED(skinInfo->ConvertToBlendedMesh(c->MeshData.pMesh, 0, c->pAdjacency, nullptr, nullptr, nullptr,
                                                  &c->maxFaceInfluences, &c->numBoneCombinations,
                                                  &c->boneCombinations, &blended)))
            return fail(E_FAIL);
        c->MeshData.pMesh->Release();
        c->MeshData.pMesh = blended;
    }
    *newMeshContainer = c;
    return S_OK;
}

// Frees this frame alone; D3DXFrameDestroy walks to the children and siblings itself. The cast
// makes delete see the type that CreateFrame allocated.
HRESULT CAllocateHierarchy::DestroyFrame(D3DXFRAME* frame) {
    delete[] frame->Name;
    delete static_cast<SSkinFrame*>(frame);
    return S_OK;
}

HRESULT CAllocateHierarchy::DestroyMeshContainer(D3DXMESHCONTAINER* container) {
    auto* c = static_cast<SSkinMeshContainer*>(container);
    delete[] c->Name;
    delete[] c->pAdjacency;
    delete[] c->pMaterials;
    delete[] c->boneOffsets;
    delete[] c->boneMatrices;
    if (c->textures)
        for (DWORD i = 0; i < c->NumMaterials; ++i)
            if (c->textures[i]) c->textures[i]->Release();
    delete[] c->textures;
    loader.Clear();
    if (c->boneCombinations) c->boneCombinations->Release();
    if (c->MeshData.pMesh) c->MeshData.pMesh->Release();
    if (c->pSkinInfo) c->pSkinInfo->Release();
    delete c;
    return S_OK;
}

HRESULT CAllocateHierarchy::LoadXFile(const char* archive, const char* xfile, const char* textureArchive,
                                      DWORD options) {
    // The paths are stored before parsing because CreateMeshContainer, called during the load,
    // reads textureArchive_ for its requests, and DrawContainer uses it again to find them.
    CopyText(archive_, archive);
    CopyText(xfile_, xfile);
    CopyText(textureArchive_, textureArchive);
    if (!device_) return E_POINTER;
    CArchiveReader reader;
    HRESULT hr = OpenArchiveContent(&reader, archive_, xfile_);
    if (FAILED(hr)) return hr;
    ULONGLONG size = 0;
    std::vector<std::uint8_t> bytes;
    // The size is limited to 2 GB less one byte, so the casts to DWORD below lose nothing.
    if (FAILED(reader.GetSize64(&size)) || size > 0x7FFFFFFF) return E_POINTER;
    bytes.resize(static_cast<std::size_t>(size));
    hr = reader.Read(bytes.data(), static_cast<DWORD>(size));
    reader.Close();
    if (FAILED(hr)) return E_POINTER;
    return LoadXFromMemory(bytes.data(), static_cast<DWORD>(size), options);
}

HRESULT CAllocateHierarchy::LoadXFromMemory(const void* data, DWORD size, DWORD options) {
    if (!device_) return E_POINTER;
    // Passing `this` as allocator makes D3DX call CreateFrame and CreateMeshContainer before this
    // call returns.
    HRESULT hr = D3DXLoadMeshHierarchyFromXInMemory(data, size, options, device_, this, nullptr, &root, &controller);
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "Xファイルの読み込みに失敗しました");
        return hr;
    }
    // Bones are linked only after the whole tree exists, since a mesh may refer to frames that
    // come later in the file. A failure here gives up the entire hierarchy.
    if (FAILED(SetupBoneMatrices(root))) {
        Trace(TQ_HERE, kLogError, "ボーン行列のメモリ確保に失敗しました");
        Release();
        return E_FAIL;
    }
    return S_OK;
}

// Loops over siblings and recurses into children, while each bone is searched from `root`, as it
// may lie in any branch. A bone name without a frame fails the whole setup. A null frame counts as
// success and ends the recursion.
HRESULT CAllocateHierarchy::SetupBoneMatrices(D3DXFRAME* frame) {
    for (; frame; frame = frame->pFrameSibling) {
        for (D3DXMESHCONTAINER* mc = frame->pMeshContainer; mc; mc = mc->pNextMeshContainer) {
            auto* c = static_cast<SSkinMeshContainer*>(mc);
            if (!c->pSkinInfo) continue;
            const DWORD bones = c->pSkinInfo->GetNumBones();
            delete[] c->boneMatrices;
            c->boneMatrices = new (std::nothrow) D3DXMATRIX*[bones ? bones : 1]{};
            if (!c->boneMatrices) return E_FAIL;
            for (DWORD b = 0; b < bones; ++b) {
                D3DXFRAME* bone = D3DXFrameFind(root, c->pSkinInfo->GetBoneName(b));
                if (!bone) return E_FAIL;
                // Stores the address of the frame's matrix, not its value, so every later
                // UpdateCombined shows up in drawing without linking the bones again.
                c->boneMatrices[b] = &static_cast<SSkinFrame*>(bone)->combined;
            }
        }
        if (FAILED(SetupBoneMatrices(frame->pFrameFirstChild))) return E_FAIL;
    }
    return S_OK;
}

void CAllocateHierarchy::UpdateCombined(D3DXFRAME* frame, const D3DXMATRIX& parent) {
    for (; frame; frame = frame->pFrameSibling) {
        auto* f = static_cast<SSkinFrame*>(frame);
        // D3DX uses row vectors, so the local matrix stands on the left of the parent's. A frame
        // must be finished before its children, which take its result as their parent; siblings
        // share the same parent.
        f->combined = f->TransformationMatrix * parent;
        UpdateCombined(f->pFrameFirstChild, f->combined);
    }
}

void CAllocateHierarchy::Draw(IDirect3DDevice9* device) { DrawFrame(device, root); }

void CAllocateHierarchy::DrawFrame(IDirect3DDevice9* device, D3DXFRAME* frame) {
    for (; frame; frame = frame->pFrameSibling) {
        for (D3DXMESHCONTAINER* mc = frame->pMeshContainer; mc; mc = mc->pNextMeshContainer)
            DrawContainer(device, frame, static_cast<SSkinMeshContainer*>(mc));
        DrawFrame(device, frame->pFrameFirstChild);
    }
}

// A container without skin info is drawn with its frame's matrix, one subset per material. A
// skinned one is drawn one subset per bone combination, with a world matrix for each bone in use.
void CAllocateHierarchy::DrawContainer(IDirect3DDevice9* device, D3DXFRAME* frame, SSkinMeshContainer* c) {
    auto texture = [&](DWORD material) -> IDirect3DTexture9* {
        if (material >= c->textureTable.size() || c->textureTable[material].empty()) return nullptr;
        // Looked up when drawn: a failed start empties the loader's queue.
        const CLoadRequest* r = loader.Find(textureArchive_, c->textureTable[material].c_str());
        // Null until the picture is loaded and has a video texture, so the mesh is drawn
        // untextured rather than held back.
        return r && r->loaded && r->pair.video ? r->pair.video->GetD3DObject() : nullptr;
    };
    if (!c->pSkinInfo) {
        device->SetTransform(D3DTS_WORLD, &static_cast<SSkinFrame*>(frame)->combined);
        for (DWORD i = 0; i < c->NumMaterials; ++i) {
            device->SetMaterial(&c->pMaterials[i].MatD3D);
            device->SetTexture(0, texture(i));
            c->MeshData.pMesh->DrawSubset(i);
        }
        return;
    }
    if (!c->boneMatrices || !c->boneCombinations) return;
    const auto* combos = static_cast<const D3DXBONECOMBINATION*>(c->boneCombinations->GetBufferPointer());
    for (DWORD i = 0; i < c->numBoneCombinations; ++i) {
        DWORD blend = 0;
        for (DWORD j = 0; j < c->maxFaceInfluences; ++j) {
            const DWORD b = combos[i].BoneId[j];
            // UINT_MAX marks a slot that this combination leaves empty.
            if (b == UINT_MAX) continue;
            blend = j;
            // The offset takes a vertex from mesh space to bone space, then the bone's combined
            // matrix takes it to its posed place.
            const D3DXMATRIX world = c->boneOffsets[b] * *c->boneMatrices[b];
            device->SetTransform(D3DTS_WORLDMATRIX(j), &world);
        }
        // The state counts stored weights, one fewer than the matrices, since the last weight is
        // what remains to 1. With matrices 0 to 2 in use, blend is 2; with a single matrix it is
        // 0, which turns blending off.
        device->SetRenderState(D3DRS_VERTEXBLEND, blend);
        const DWORD attrib = combos[i].AttribId;
        if (attrib < c->NumMaterials) device->SetMaterial(&c->pMaterials[attrib].MatD3D);
        device->SetTexture(0, texture(attrib));
        // Subsets of the blended mesh are numbered by combination, not by material, hence i and
        // not attrib.
        c->MeshData.pMesh->DrawSubset(i);
    }
}

void CAllocateHierarchy::Release() {
    // D3DXFrameDestroy hands every frame and container back to the Destroy callbacks above, so the
    // loader must still be alive here. Clearing the pointers makes a repeated call do nothing.
    if (root) D3DXFrameDestroy(root, this);
    root = nullptr;
    if (controller) controller->Release();
    controller = nullptr;
}

// Puts the eye 375 units in front of the origin, which UpdateAngles turns into a distance of 375,
// a yaw of -90 and a pitch of 0, then sends both matrices to the device.
void COrbitCamera::Reset() {
    eye = D3DXVECTOR3(0, 0, -375);
    target = D3DXVECTOR3(0, 0, 0);
    up = D3DXVECTOR3(0, 1, 0);
    fov = 43.531f;
    aspect = 1;
    if (device_) {
        IDirect3DSurface9* back = nullptr;
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
            back->GetDesc(&desc);
            back->Release();
            // A back buffer of 1280 by 720 gives about 1.78; the aspect stays 1 without a device,
            // when the query fails or when the height is 0.
            if (desc.Height) aspect = static_cast<float>(desc.Width) / static_cast<float>(desc.Height);
        }
    }
    nearZ = 0.5f;
    farZ = 10000.5f;
    roll = 0;
    UpdateAngles();
    UpdateView();
    UpdateProjection();
}

// Yaw is measured in the XZ plane from the +X axis and pitch upwards from that plane, both in
// degrees. The test avoids a division by zero when eye and target coincide.
void COrbitCamera::UpdateAngles() {
    const D3DXVECTOR3 d = eye - target;
    distance = D3DXVec3Length(&d);
    yaw = static_cast<float>(std::atan2(d.z, d.x) * kDegrees);
    pitch = distance > 0 ? static_cast<float>(std::asin(d.y / distance) * kDegrees) : 0.0f;
}

// Turns the eye around the target at an unchanged distance; the arguments are degrees. The angles
// are derived from the eye first, so a preceding SetEye is taken into account. From (0, 0, -375),
// a dyaw of 90 brings the yaw from -90 to 0 and the eye to (375, 0, 0).
void COrbitCamera::Orbit(float dyaw, float dpitch, float droll) {
    UpdateAngles();
    const double a = (yaw + dyaw) * kRadians, b = (pitch + dpitch) * kRadians;
    eye = target + D3DXVECTOR3(static_cast<float>(std::cos(b) * std::cos(a)), static_cast<float>(std::sin(b)),
                               static_cast<float>(std::cos(b) * std::sin(a))) *
                       distance;
    // droll is not added to the member, so the tilt counts from the stored roll on each call. A
    // total of 90 degrees lays `up` along +X.
    const double r = (roll + droll) * kRadians;
    up.x = static_cast<float>(std::sin(r));
    up.y = static_cast<float>(std::cos(r));
    UpdateView();
}

// Leaves yaw, pitch and distance as they were; the next Orbit derives them anew.
void COrbitCamera::SetEye(float x, float y, float z) {
    eye = D3DXVECTOR3(x, y, z);
    UpdateView();
}

void COrbitCamera::UpdateView() {
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    if (device_) device_->SetTransform(D3DTS_VIEW, &view);
}

void COrbitCamera::UpdateProjection() {
    // `fov` is kept in degrees and D3DX wants radians: 43.531 becomes about 0.76.
    D3DXMatrixPerspectiveFovLH(&projection, fov * 0.017453292f, aspect, nearZ, farZ);
    if (device_) device_->SetTransform(D3DTS_PROJECTION, &projection);
}

// Both devices are set first: LoadXFile refuses to run without one, and Reset needs one to read
// the aspect of the back buffer.
void CSkinMeshTaskWork::Load() {
    hierarchy.SetDevice(g_Graphics.GetDevice());
    hierarchy.LoadXFile(param.archive, param.xfile, param.textureArchive, param.meshOptions);
    camera.SetDevice(g_Graphics.GetDevice());
    camera.Reset();
}

// Records the set and animation index of each animation whose name contains "Camera" or "camera";
// other spellings such as "CAMERA" do not match. tracksFound means that the search is over, so it
// becomes 1 even when nothing was found.
void CSkinMeshTaskWork::FindCameraTracks() {
    ID3DXAnimationController* c = hierarchy.controller;
    for (UINT s = 0; c && s < c->GetNumAnimationSets(); ++s) {
        ID3DXAnimationSet* set = nullptr;
        if (FAILED(c->GetAnimationSet(s, &set))) continue;
        for (UINT a = 0; a < set->GetNumAnimations(); ++a) {
            const char* name = nullptr;
            if (SUCCEEDED(set->GetAnimationNameByIndex(a, &name)) && name &&
                (std::strstr(name, "Camera") || std::strstr(name, "camera")))
                tracks.push_back({0, a, s, 0});
        }
        set->Release();
    }
    tracksFound = 1;
}

void CSkinMeshTaskWork::SelectCameraTrack(const SSkinMeshMessage& message) {
    for (SCameraTrack& t : tracks)
        if (t.set == message.set && t.animation == message.animation) {
            // Points into `tracks`, so the list must not grow or shrink once a track is selected.
            // A message that matches no entry changes nothing.
            currentTrack = &t;
            t.selected = 1;
            t.value = message.value;
            animating = 1;
            return;
        }
}

// Advances the controller by one step per call, then rebuilds the combined matrices, because
// AdvanceTime writes only the local matrices of the frames.
void CSkinMeshTaskWork::Animate() {
    ID3DXAnimationController* c = hierarchy.controller;
    if (!c) return;
    ID3DXAnimationSet* set = nullptr;
    if (FAILED(c->GetAnimationSet(currentTrack ? currentTrack->set : defaultSet, &set))) return;
    const double period = set->GetPeriod();
    set->Release();
    // The step is the reciprocal of the period, not the time elapsed: a period of 4 advances the
    // controller by 0.25 per call. The test keeps a period of 0 out of the division.
    if (period > 0) c->AdvanceTime(1.0 / period, nullptr);
    D3DXMATRIX identity;
    hierarchy.UpdateCombined(hierarchy.root, *D3DXMatrixIdentity(&identity));
}

void CSkinMeshTaskWork::ApplyCameraTrack() {
    ID3DXAnimationController* c = hierarchy.controller;
    if (!c || !currentTrack) return;
    ID3DXAnimationSet* set = nullptr;
    if (FAILED(c->GetAnimationSet(currentTrack->set, &set))) return;
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    // The controller's time keeps growing; GetPeriodicPosition maps it into the period of the set
    // before the track is sampled.
    const HRESULT hr = set->GetSRT(set->GetPeriodicPosition(c->GetTime()), currentTrack->animation, &scale, &rotation,
                                   &translation);
    set->Release();
    if (FAILED(hr)) return;
    // The eye comes first, because Orbit takes its distance and starting angles from it.
    camera.SetEye(translation.x, translation.y, translation.z);
    camera.Orbit(rotation.x, rotation.y, rotation.z);
}

void CSkinMeshTaskWork::DrawBody() {
    if (currentTrack) {
        // Orbit builds on the current eye, so the camera starts afresh each frame; otherwise the
        // turns would add up. The eye at 0.8 remains in use when ApplyCameraTrack returns early.
        camera.Reset();
        camera.SetEye(0, 0, 0.8f);
        ApplyCameraTrack();
    }
    if (drawHook) (this->*drawHook)(hookArgument);
    hierarchy.Draw(g_Graphics.GetDevice());
}

// Makes the task with its work and load step, and places it under the parent. `param` must not be
// null, while `slot` and `result` are tested before they are written. On failure the task is
// deleted and the slot cleared.
HRESULT CreateSkinMeshTask(HRESULT* result, CTaskInfo** slot, CTaskInfo* parent, const SSkinMeshParam* param) {
    SetAppPhase(0);
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    auto* work = task ? dynamic_cast<CSkinMeshTaskWork*>(
                            AttachTaskWork(task, SkinMeshTask_OnRelease, CTaskWorkAlloc<CSkinMeshTaskWork>()))
                      : nullptr;
    if (!work) {
        if (task) DeleteTask(task, __FILE__, __LINE__);
        if (slot) *slot = nullptr;
        Trace(TQ_HERE, kLogError, "error");
        if (result) *result = E_FAIL;
        return E_FAIL;
    }
    task->SetDeviceLostHook(SkinMeshTask_OnLost);
    task->SetDeviceResetHook(SkinMeshTask_OnReset);
    SetTaskProc(task, SkinMeshTask_LoadStep, nullptr);
    // Nothing is drawn until the wait step installs the real draw step.
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    SetTaskMovePriority(task, param->movePriority);
    SetTaskDrawPriority(task, param->drawPriority);
    ShowTask(task);
    RegisterTask(parent, task, 1);
    // Has to happen before the first move step, as Load reads the paths and options from here.
    work->param = *param;
    if (slot) *slot = task;
    if (result) *result = S_OK;
    return S_OK;
}

// 1 once the wait step has searched for camera tracks, 0 before that or for a task of another
// kind.
DWORD CSkinMeshTask_GetState(CTaskInfo* task) {
    CSkinMeshTaskWork* work = WorkOf(task);
    return work ? work->tracksFound : 0;
}

LRESULT CSkinMeshTask_OnMessage(CTaskInfo* task, const SSkinMeshMessage* message) {
    CSkinMeshTaskWork* work = WorkOf(task);
    // Only messages with bit 0 set in their flags select a track.
    if (work && message && (message->flags & 1)) work->SelectCameraTrack(*message);
    return 0;
}

StepResult SkinMeshTask_LoadStep(CTaskInfo* task) {
    CSkinMeshTaskWork* work = WorkOf(task);
    if (!work) return kStepError;
    work->Load();
    SetTaskProc(task, SkinMeshTask_WaitStep, nullptr);
    return kStepDone;
}

StepResult SkinMeshTask_WaitStep(CTaskInfo* task) {
    CSkinMeshTaskWork* work = WorkOf(task);
    if (!work) return kStepError;
    // Anything but 1 keeps this step in place, and the loader is polled again on the next run.
    if (work->hierarchy.loader.Poll() != 1) return kStepDone;
    work->FindCameraTracks();
    D3DXMATRIX identity;
    // Frames start with an identity `combined`, so one pass is needed even if Animate never runs;
    // otherwise all parts would be drawn at the origin.
    work->hierarchy.UpdateCombined(work->hierarchy.root, *D3DXMatrixIdentity(&identity));
    SetTaskProc(task, SkinMeshTask_AnimateStep, nullptr);
    SetTaskDrawProc(task, SkinMeshTask_Draw, nullptr);
    return kStepDone;
}

StepResult SkinMeshTask_AnimateStep(CTaskInfo* task) {
    CSkinMeshTaskWork* work = WorkOf(task);
    if (!work) return kStepError;
    if (work->animating) work->Animate();
    return kStepDone;
}

StepResult SkinMeshTask_Draw(CTaskInfo* task) {
    CSkinMeshTaskWork* work = WorkOf(task);
    if (!work) return kStepError;
    // A scene that cannot begin costs this one frame; the task goes on.
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    g_Graphics.ResetViewport();
    // The defaults come before the settings below, which would otherwise be overwritten.
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.SetDefaultTransforms();
    // Both sides of each triangle are drawn, whatever its winding.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZENABLE, 1);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRS_LIGHTING, 1);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    d->SetRenderState(D3DRS_DITHERENABLE, 1);
    d->SetRenderState(D3DRS_SPECULARENABLE, 1);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    // Overrides the value set above, so the meshes are drawn unlit unless the draw hook changes
    // it; the diffuse part of the texture stage is then the vertex colour.
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->LightEnable(0, FALSE);
    work->DrawBody();
    g_Graphics.EndScene();
    return kStepDone;
}

StepResult SkinMeshTask_OnRelease(CTaskInfo* task) {
    CSkinMeshTaskWork* work = WorkOf(task);
    // The hierarchy is torn down while the work still exists, since the destroy callbacks run on
    // it. The task's pointer is then cleared so that it does not refer to the deleted work.
    if (work) work->hierarchy.Release();
    delete work;
    task->SetWork(nullptr);
    KillTask(task);
    return kStepDone;
}

// Releases nothing and only reports a task whose work cannot be fetched; the answer is true either
// way.
bool SkinMeshTask_OnLost(CTaskInfo* task) {
    CSkinMeshTaskWork* work = nullptr;
    const HRESULT hr = GetTaskWork<CSkinMeshTaskWork>(task, &work);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return true;
}

bool SkinMeshTask_OnReset(CTaskInfo* task) {
    (void)task;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    return true;
}
