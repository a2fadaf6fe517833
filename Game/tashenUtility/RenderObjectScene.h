// The in-memory content of one scene file: the chunk lists over the open file, the version, the
// stored digests, the material and texture-name tables, the render elements, the placed objects
// with their render list, the base points and nodes of the map, the projection block and the camera
// paths. Each main chunk is read into this model by its loader, which reports through a log
// callback; outside bytes are read through a cursor that never passes its chunk.
#pragma once

#include <windows.h>

#include <d3d9.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/tashenUtility/MMChankList.h"
#include "Game/tashenUtility/RenderElement.h"
#include "Game/tashenUtility/RenderObject.h"
#include "Game/tashenUtility/SceneDataCursor.h"
#include "Game/tashenUtility/SceneFileFormat.h"
#include "Game/tashenUtility/SceneMaterialTable.h"

struct SScenePoint {
    DWORD nameSize = 0;  // length + 1, 0 without a name
    std::string name;
    BYTE state[wed::kPointStateBytes] = {};
    BYTE param1[wed::kPointParamBytes] = {};
    BYTE param2[wed::kPointParamBytes] = {};
    float position[3] = {};
};

struct SSceneNode {
    DWORD state[4] = {};  // the fourth is the link count
    BYTE links[wed::kNodeLinksMax][wed::kNodeLinkBytes] = {};
};

// The "PROJ" block, 176 bytes, field by field.
struct SSceneProjection {
    float fieldOfView = 0;  // degrees
    float nearClip = 0;
    float farClip = 0;
    float params[4] = {};
    DWORD fogOn = 0;
    DWORD fogColor = 0;
    float fogStart = 0;
    float fogEnd = 0;
    DWORD color = 0;
    DWORD bloomOn = 0;
    WORD bloomBlur = 0;
    WORD bloomPower = 0;
    WORD bloomShade = 0;
    BYTE reserved[118] = {};
};

struct SSceneCameraPath {
    std::string name;
    float position[3] = {};
    std::vector<SSceneCommand> positionKeys;
    float rotation[3] = {};
    std::vector<SSceneCommand> rotationKeys;
};

// (level, message, index, count): 0 start of an operation, 1 one item read, 2 end, skip or failure.
using SceneLogCallback = int (*)(int level, const char* text, int index, int count);

class CRenderObjectScene {
public:
    CRenderObjectScene() = default;
    ~CRenderObjectScene();
    CRenderObjectScene(const CRenderObjectScene&) = delete;
    CRenderObjectScene& operator=(const CRenderObjectScene&) = delete;

    // Opens the chunk lists over size bytes from the file's current position.
    bool Open(HANDLE file, DWORD size);
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    // Closes the handle with the flag set; forgets handle, region, digests and both lists.
    void Close(bool closeFile);
    DWORD GetVersion() const { return m_version; }
    bool HasMd5Chunk();
    // Copies length bytes (at most 33) of the entry's text.
    bool GetMd5String(int entry, char* buffer, std::size_t length) const;
    // Reads the first main chunk of the tag (top level, then "SCEN") into the check.
    bool FindChunk(CMMChankCheck& check, DWORD tag);

    // With a valid handle the content is opened on it first; with an invalid one it must be open.
    bool LoadAll(IDirect3DDevice9* device, HANDLE file, DWORD size);
    bool LoadMapAndInfo(HANDLE file, DWORD size);
    bool LoadMaterial(CMMChankCheck& check, CSceneMaterialTable* table = nullptr);
    bool LoadTexture(CMMChankCheck& check, CSceneTextureTable* table = nullptr);
    bool LoadElement(IDirect3DDevice9* device, CMMChankCheck& check, const CSceneMaterialTable* materials = nullptr);
    bool LoadObject(CMMChankCheck& check);
    bool BindObjects();
    // Over the sub-chunks of "INFO".
    bool LoadInfo(CMMChankCheck& check);
    void LinkMaterialTextures() { m_materials.LinkTextures(m_textures); }
    void SetLogCallback(SceneLogCallback callback) { m_log = callback; }

    void ReleaseObjects();
    void ReleaseElements();
    void ReleasePoints() { m_points.clear(); }
    void ReleaseNodes() { m_nodes.clear(); }
    void ReleaseInfo();

    CSceneMaterialTable& Materials() { return m_materials; }
    CSceneTextureTable& Textures() { return m_textures; }
    int GetElementCount() const { return static_cast<int>(m_elements.size()); }
    CRenderElementEx& Element(int n) { return *m_elements[n]; }
    int GetObjectCount() const { return static_cast<int>(m_objects.size()); }
    CRenderObject& Object(int n) { return *m_objects[n]; }
    CRenderListNode* GetRenderList() const { return m_renderList.get(); }
    const std::vector<SScenePoint>& Points() const { return m_points; }
    const std::vector<SSceneNode>& Nodes() const { return m_nodes; }
    bool IsInfoRead() const { return m_infoRead != 0; }
    const SSceneProjection& GetProjection() const { return m_projection; }
    const std::vector<SSceneCameraPath>& Cameras() const { return m_cameras; }

private:
    int Log(int level, int index, int count, const char* format, ...);
    void ResetReader();
    bool ReadVersion();
    bool ReadMd5Chunk();
    bool LoadElementIndices(IDirect3DDevice9* device, CRenderElementEx& element, const BYTE* data, std::size_t size,
                            int vertexCount, const CSceneMaterialTable* materials);
    bool LoadPoints(CMMChankCheck& map);
    bool LoadNodes(CMMChankCheck& map);
    bool OpenFor(HANDLE file, DWORD size);
    bool LoadContent(IDirect3DDevice9* device);
    // The frame of the main-chunk loaders: the start message, the data and its count. 0 when the
    // data is missing, 1 when the count is 0 (both logged), else -1 with the cursor after the count.
    int BeginChunk(const char* name, unsigned at, const char* kind, CMMChankCheck& check, CSceneDataCursor* cursor,
                   DWORD* count);
    void ReleaseContent();

    DWORD m_version = 0;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    DWORD m_regionSize = 0;
    unsigned long long m_regionStart = 0;
    DWORD m_digestRead[wed::kDigestEntries] = {};
    char m_digests[wed::kDigestEntries][wed::kDigestChars + 1] = {};
    CMMChankList m_top;
    CMMChankList m_scene;
    CSceneMaterialTable m_materials;
    CSceneTextureTable m_textures;
    std::vector<std::unique_ptr<CRenderElementEx>> m_elements;
    std::vector<std::unique_ptr<CRenderObject>> m_objects;
    std::unique_ptr<CRenderListNode> m_renderList;
    std::vector<SScenePoint> m_points;
    std::vector<SSceneNode> m_nodes;
    DWORD m_infoRead = 0;
    SSceneProjection m_projection;
    std::vector<SSceneCameraPath> m_cameras;
    SceneLogCallback m_log = nullptr;
};
