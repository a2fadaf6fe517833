/*
 * Holds a mesh as plain vertex and index copies and hands them to Direct3D buffers on demand. The
 * format and the subsets have to be set first, because the vertex size, the index width and the
 * subset checks depend on them; vertices and subset data follow in either order. Scripts shift
 * texture coordinates in the vertex copy only, and the change reaches the device with the next
 * vertex buffer fill. For that each subset keeps a list of the vertices it uses, built while its
 * indices are taken over.
 */
#include "Game/tashenUtility/RenderElement.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Game/tashenUtility/SceneFileFormat.h"
#include "Game/tashenUtility/SceneMaterialTable.h"

namespace {

// Floats of each texture-coordinate size code (bits 16 + 2n of the format).
constexpr int kSizeCodeFloats[4] = {2, 3, 4, 1};

// The blended formats add 4 bytes per weight to the 12 of x, y and z. A format without a position
// gives 0.
int PositionBytes(DWORD fvf) {
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: return 12;
    case D3DFVF_XYZRHW: return 16;
    case D3DFVF_XYZW: return 16;
    case D3DFVF_XYZB1: return 16;
    case D3DFVF_XYZB2: return 20;
    case D3DFVF_XYZB3: return 24;
    case D3DFVF_XYZB4: return 28;
    case D3DFVF_XYZB5: return 32;
    default: return 0;
    }
}

}  // namespace

int TexCoordFloats(DWORD fvf, int set) {
    const int sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (set < 0 || set >= sets) return 0;
    // Each set has two bits from bit 16 up, and code 0 means two floats. Format 0x30200 has two
    // sets: set 0 has code 3, one float, and set 1 has code 0, two floats.
    return kSizeCodeFloats[(fvf >> (16 + 2 * set)) & 3];
}

int TexCoordOffset(DWORD fvf, int set) {
    if (TexCoordFloats(fvf, set) == 0) return -1;
    // The additions follow the fixed order of the fields in a vertex. With XYZ, a normal and two
    // sets of two floats, set 1 starts at 12 + 12 + 8 = 32.
    int offset = PositionBytes(fvf);
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & D3DFVF_PSIZE) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) offset += 4;
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    for (int s = 0; s < set; ++s) offset += 4 * TexCoordFloats(fvf, s);
    return offset;
}

bool CRenderElement::InitSubsets(int count, DWORD fvf, D3DFORMAT indexFormat) {
    m_fvf = fvf;
    m_vertexSize = D3DXGetFVFVertexSize(fvf);
    m_indexFormat = indexFormat;
    try {
        // Clearing before the resize drops the old subsets with their index buffers, so none of
        // them survives into the new layout.
        m_subsets.clear();
        m_subsets.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CRenderElement::SetVertices(IDirect3DDevice9* device, int count, std::vector<BYTE> data) {
    // Without a format the vertex size is unknown, so InitSubsets has to come first.
    if (m_fvf == 0) return false;
    m_vertexBuffer.reset();
    if (!device) {
        m_vertexCount = 0;
        m_vertices.clear();
        return true;
    }
    // The copy and its count are kept even when the buffer cannot be created; the result is then
    // false and there is no vertex buffer.
    m_vertexCount = count;
    m_vertices = std::move(data);
    IDirect3DVertexBuffer9* vb = nullptr;
    const UINT bytes = static_cast<UINT>(count) * m_vertexSize;
    if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_DYNAMIC, m_fvf, D3DPOOL_SYSTEMMEM, &vb, nullptr)) || !vb)
        return false;
    m_vertexBuffer.reset(vb);
    return FillVertexBuffer();
}

bool CRenderElement::SetSubsetData(IDirect3DDevice9* device, int subset, int triangles, std::vector<WORD> indices,
                                   const SSceneMaterial* material) {
    if (subset < 0 || subset >= GetSubsetCount()) return false;
    SRenderSubset& s = m_subsets[subset];
    s.material = material;
    s.indexBuffer.reset();
    if (!device) {
        s.triangleCount = 0;
        s.indices.clear();
        return true;
    }
    s.triangleCount = triangles;
    s.indices = std::move(indices);
    // Three indices of 2 or 4 bytes per triangle: 10 triangles take 60 or 120 bytes. The buffer
    // stays unfilled here; FillIndexBuffer writes it.
    const UINT bytes = static_cast<UINT>(triangles) * (m_indexFormat == D3DFMT_INDEX16 ? 6 : 12);
    IDirect3DIndexBuffer9* ib = nullptr;
    if (FAILED(device->CreateIndexBuffer(bytes, D3DUSAGE_DYNAMIC, m_indexFormat, D3DPOOL_SYSTEMMEM, &ib, nullptr)) ||
        !ib)
        return false;
    s.indexBuffer.reset(ib);
    return true;
}

bool CRenderElement::FillVertexBuffer() {
    if (!m_vertexBuffer || m_vertices.empty() || m_vertexSize == 0) return false;
    const UINT bytes = static_cast<UINT>(m_vertexCount) * m_vertexSize;
    void* p = nullptr;
    if (FAILED(m_vertexBuffer->Lock(0, bytes, &p, D3DLOCK_DISCARD)) || !p) return false;
    // The count and the data come separately from the caller, so the copy takes the smaller of the
    // two sizes and neither side is overrun.
    std::memcpy(p, m_vertices.data(), bytes < m_vertices.size() ? bytes : m_vertices.size());
    m_vertexBuffer->Unlock();
    return true;
}

bool CRenderElement::FillIndexBuffer(int subset) {
    if (subset < 0 || subset >= GetSubsetCount()) return false;
    SRenderSubset& s = m_subsets[subset];
    if (!s.indexBuffer) return false;
    // Scene files hold 16-bit indices only; a 32-bit buffer gets them widened.
    const bool wide = m_indexFormat != D3DFMT_INDEX16;
    const std::size_t n = 3 * static_cast<std::size_t>(s.triangleCount);
    void* p = nullptr;
    if (FAILED(s.indexBuffer->Lock(0, static_cast<UINT>(n * (wide ? 4 : 2)), &p, D3DLOCK_DISCARD)) || !p) return false;
    // A list shorter than 3 indices per triangle ends the copy early and leaves the rest of the
    // buffer unwritten.
    for (std::size_t i = 0; i < n && i < s.indices.size(); ++i) {
        if (wide) static_cast<DWORD*>(p)[i] = s.indices[i];
        else static_cast<WORD*>(p)[i] = s.indices[i];
    }
    s.indexBuffer->Unlock();
    return true;
}

int CRenderElement::GetTriangleCount() const {
    int n = 0;
    for (const SRenderSubset& s : m_subsets) n += s.triangleCount;
    return n;
}

// Leaves the vertex copy, its count and the format alone; CRenderElementEx::Release clears the
// first two itself.
void CRenderElement::ReleaseBase() {
    m_vertexBuffer.reset();
    m_subsets.clear();
    m_name.clear();
}

bool CRenderElementEx::CreateChannels(int subsetCount, DWORD fvf, D3DFORMAT indexFormat) {
    try {
        m_channels.clear();
        m_distinct.clear();
        if (subsetCount > 0) {
            // The channels lie subset after subset, so channel c of subset s has the index
            // kSubsetChannels * s + c. SetScript, ClearScript and StepScripts rely on this layout.
            m_channels.resize(wed::kSubsetChannels * static_cast<std::size_t>(subsetCount));
            m_distinct.resize(static_cast<std::size_t>(subsetCount));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return InitSubsets(subsetCount, fvf, indexFormat);
}

bool CRenderElementEx::SetSubset(IDirect3DDevice9* device, int subset, int triangles, std::vector<WORD> indices,
                                 const char* materialName, const CSceneMaterialTable* materials) {
    if (subset < 0 || subset >= GetSubsetCount() || subset >= static_cast<int>(m_distinct.size())) return false;
    std::vector<WORD>& list = m_distinct[subset];
    list.clear();
    if (triangles > 0 && !indices.empty()) {
        // Each vertex once, in order of first use: a marker per vertex instead of a search per index.
        const std::size_t n = std::min(indices.size(), 3 * static_cast<std::size_t>(triangles));
        try {
            // One flag for each value a WORD can take, so no index needs a range check. Indices 5,
            // 2, 5, 7, 2, 9 give the list 5, 2, 7, 9; a vertex shared by triangles is thus moved
            // once per step, not once per use.
            std::vector<bool> seen(65536);
            list.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                if (!seen[indices[i]]) {
                    seen[indices[i]] = true;
                    list.push_back(indices[i]);
                }
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    const SSceneMaterial* material = materials ? materials->Find(materialName) : nullptr;
    // The indices are moved away here, so the distinct list has to be finished before this call.
    return SetSubsetData(device, subset, triangles, std::move(indices), material ? material : DefaultSceneMaterial());
}

// Frees the index copies and forgets the materials; index buffers and triangle counts stay. A
// subset of -1 means all of them.
void CRenderElementEx::ReleaseSubsetIndices(int subset) {
    for (int s = 0; s < GetSubsetCount(); ++s)
        if (subset == -1 || subset == s) {
            m_subsets[s].indices.clear();
            m_subsets[s].material = nullptr;
        }
}

void CRenderElementEx::Release() {
    ReleaseSubsetIndices(-1);
    m_vertices.clear();
    m_vertexCount = 0;
    m_channels.clear();
    m_distinct.clear();
    ReleaseBase();
}

int CRenderElementEx::SetScript(int subset, int channel, std::vector<SSceneCommand> commands) {
    const int n = wed::kSubsetChannels * subset + channel;
    if (m_channels.empty() || channel < 0 || channel >= wed::kSubsetChannels || subset < 0 || n >= GetChannelCount())
        return 0;
    m_channels[n].SetCommands(std::move(commands));
    m_channels[n].Start(this, SceneUvCommandTable);
    return 1;
}

void CRenderElementEx::ClearScript(int subset, int channel) {
    for (int n = 0; n < GetChannelCount(); ++n)
        if (subset == -1 || (n / wed::kSubsetChannels == subset &&
                             (channel >= wed::kSubsetChannels || n % wed::kSubsetChannels == channel)))
            m_channels[n].Clear();
}

void CRenderElementEx::StepScripts(float seconds) {
    for (int n = 0; n < GetChannelCount(); ++n) {
        // MoveTexCoords takes its target from these two members, so they are set before the
        // channel runs. The channel number within the subset is also the number of the
        // texture-coordinate set.
        m_currentSubset = n / wed::kSubsetChannels;
        m_currentSet = n % wed::kSubsetChannels;
        m_channels[n].Run(this, SceneUvCommandTable, seconds);
    }
}

void CRenderElementEx::MoveTexCoords(float du, float dv) {
    const int offset = TexCoordOffset(m_fvf, m_currentSet);
    if (offset < 0 || m_vertexSize == 0 || m_currentSubset >= static_cast<int>(m_distinct.size())) return;
    const bool hasV = TexCoordFloats(m_fvf, m_currentSet) >= 2;
    for (WORD v : m_distinct[m_currentSubset]) {
        const std::size_t at = static_cast<std::size_t>(v) * m_vertexSize + static_cast<std::size_t>(offset);
        // An index beyond the vertex copy is skipped. With 20-byte vertices and an offset of 12,
        // vertex 3 starts its pair at 72 and needs 80 bytes of data.
        if (at + (hasV ? 8 : 4) > m_vertices.size()) continue;
        float uv[2];
        std::memcpy(uv, &m_vertices[at], hasV ? 8 : 4);
        uv[0] += du;
        uv[1] += dv;
        std::memcpy(&m_vertices[at], uv, hasV ? 8 : 4);
    }
}
