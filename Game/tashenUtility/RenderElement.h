// The meshes of a scene ("MESH"): a copy of the vertex data and a system-memory vertex buffer, and
// per index subset a copy of the indices, an index buffer, the material it is drawn with and its
// distinct vertices (what the texture-coordinate scripts move). The copies are the authority: the
// buffers are filled from them before each draw.
#pragma once

#include <d3d9.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/tashenUtility/ScriptChannel.h"

struct SSceneMaterial;
class CSceneMaterialTable;

struct SComRelease {
    void operator()(IUnknown* p) const { p->Release(); }
};
template <class T>
using TComOwner = std::unique_ptr<T, SComRelease>;

struct SRenderSubset {
    const SSceneMaterial* material = nullptr;
    int triangleCount = 0;
    std::vector<WORD> indices;  // 3 per triangle
    TComOwner<IDirect3DIndexBuffer9> indexBuffer;
};

// Byte offset of texture-coordinate set n inside a vertex of the format, -1 when it has none.
int TexCoordOffset(DWORD fvf, int set);
// Floats of texture-coordinate set n (1 to 4), 0 when the format has none.
int TexCoordFloats(DWORD fvf, int set);

class CRenderElement {
public:
    CRenderElement() = default;
    virtual ~CRenderElement() = default;
    CRenderElement(const CRenderElement&) = delete;
    CRenderElement& operator=(const CRenderElement&) = delete;

    void SetName(const char* name) { m_name = name ? name : ""; }
    bool InitSubsets(int count, DWORD fvf, D3DFORMAT indexFormat);
    // Takes the data; with a device also a vertex buffer filled from it, without one no data.
    bool SetVertices(IDirect3DDevice9* device, int count, std::vector<BYTE> data);
    // Takes the indices; with a device also an index buffer, without one no triangles.
    bool SetSubsetData(IDirect3DDevice9* device, int subset, int triangles, std::vector<WORD> indices,
                       const SSceneMaterial* material);
    bool FillVertexBuffer();
    bool FillIndexBuffer(int subset);
    int GetTriangleCount() const;

    const std::string& Name() const { return m_name; }
    DWORD GetFVF() const { return m_fvf; }
    DWORD GetVertexSize() const { return m_vertexSize; }
    int GetVertexCount() const { return m_vertexCount; }
    BYTE* GetVertexData() { return m_vertices.empty() ? nullptr : m_vertices.data(); }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_vertexBuffer.get(); }
    int GetSubsetCount() const { return static_cast<int>(m_subsets.size()); }
    const SRenderSubset& Subset(int n) const { return m_subsets[n]; }
    const SSceneMaterial* GetSubsetMaterial(int n) const { return m_subsets[n].material; }
    D3DFORMAT GetIndexFormat() const { return m_indexFormat; }
    int GetCurrentSet() const { return m_currentSet; }
    int GetCurrentSubset() const { return m_currentSubset; }

protected:
    void ReleaseBase();

    std::string m_name;
    int m_vertexCount = 0;
    std::vector<BYTE> m_vertices;
    TComOwner<IDirect3DVertexBuffer9> m_vertexBuffer;
    DWORD m_fvf = 0;
    DWORD m_vertexSize = 0;
    std::vector<SRenderSubset> m_subsets;
    D3DFORMAT m_indexFormat = D3DFMT_INDEX16;
    int m_currentSet = 0;
    int m_currentSubset = 0;
};

class CRenderElementEx : public CRenderElement {
public:
    // Two texture-coordinate channels and a distinct-vertex list per subset, then the subsets.
    bool CreateChannels(int subsetCount, DWORD fvf, D3DFORMAT indexFormat);
    // The distinct vertices of the indices, then the material of the name (the default one when the
    // table lacks it) and the subset's data.
    bool SetSubset(IDirect3DDevice9* device, int subset, int triangles, std::vector<WORD> indices,
                   const char* materialName, const CSceneMaterialTable* materials);
    void ReleaseSubsetIndices(int subset);
    void Release();

    // Channel 0-1 of a subset: the commands, started on the texture-coordinate table.
    int SetScript(int subset, int channel, std::vector<SSceneCommand> commands);
    // subset -1: every channel; channel above 1: both of the subset.
    void ClearScript(int subset, int channel);
    void StepScripts(float seconds);
    // Adds (du, dv) to texture-coordinate set `current set` of every distinct vertex of the current
    // subset; a set the format lacks is left alone.
    void MoveTexCoords(float du, float dv);

    int GetDistinctCount(int subset) const { return static_cast<int>(m_distinct[subset].size()); }
    const std::vector<WORD>& GetDistinctList(int subset) const { return m_distinct[subset]; }
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    CScriptChannel& Channel(int n) { return m_channels[n]; }

private:
    std::vector<CScriptChannel> m_channels;
    std::vector<std::vector<WORD>> m_distinct;
};
