// System-memory meshes, buffers, normals and skin information. A blended mesh (XYZBn positions) is
// drawn as it is; the device blends it with its world matrices by D3DRS_VERTEXBLEND.
#include <d3dx9.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <utility>

#include "MeshInternal.h"
#include "Platform/d3d9/VertexFormat.h"

namespace {

// Implements D3DX buffers, meshes and skin information on ordinary vectors. A mesh is created
// empty, filled through its lock calls, and drawn one attribute at a time by handing the device
// the matching triangles straight from memory. Skin information holds the influences of each bone
// and can rebuild a mesh with blend weights, grouping faces so that each group needs only a few
// bones; the group list is returned in a buffer. Locks on vertices and attributes give direct
// access, while 16-bit index edits reach the mesh only at unlock.
class Buffer final : public tqd3dx::ComObject<ID3DXBuffer> {
public:
    // The vector zero-fills the bytes.
    explicit Buffer(DWORD size) : bytes_(size) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    // Being private, the destructor keeps outside code from deleting a buffer directly or placing
    // one on the stack.
    ~Buffer() override = default;
    std::vector<std::uint8_t> bytes_;
};

// The blended position codes go up in steps of 2 from D3DFVF_XYZRHW: XYZB1 is 6, so (6 - 4) / 2 =
// 1, and XYZB5 gives 5. Other position types have no weights and yield 0.
int BetaCount(DWORD fvf) {
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    return position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5 ? static_cast<int>(position - D3DFVF_XYZRHW) / 2 : 0;
}

D3DXVECTOR3 ReadVec3(const std::uint8_t* p) {
    D3DXVECTOR3 v;
    // Copies bytes, because a vertex in the raw array need not be aligned for floats.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Vertices are raw bytes laid out by the vertex format, indices are kept in 32 bits whatever the
// options say, and there is one attribute per face. The array sizes are set at construction, and
// the counts are derived from them.
class Mesh final : public tqd3dx::ComObject<ID3DXMesh> {
public:
    // The vertex array is sized with stride_, so stride_ must stay declared before vertices_:
    // members are initialised in the order of their declaration.
    Mesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device)
        : device_(device), options_(options), fvf_(fvf), stride_(tqd3d::DescribeFvf(fvf).size),
          vertices_(static_cast<std::size_t>(vertices) * stride_), indices_(static_cast<std::size_t>(faces) * 3),
          attributes_(faces) {
        if (device_) device_->AddRef();
    }


    HRESULT DrawSubset(DWORD attribId) override {
        if (!device_) return D3DERR_INVALIDCALL;
        std::vector<std::uint32_t> picked;
        // Faces of one subset needn't be adjacent; their indices are gathered into a list for this
        // call.
        for (std::size_t f = 0; f < attributes_.size(); ++f)
            if (attributes_[f] == attribId) picked.insert(picked.end(), &indices_[f * 3], &indices_[f * 3] + 3);
        // An attribute with no faces is a success with nothing drawn.
        if (picked.empty()) return S_OK;
        // Blended meshes go as they are: the device blends XYZBn positions by D3DRS_VERTEXBLEND.
        device_->SetFVF(fvf_);
        // The whole vertex array goes along each time, so the picked indices can be used
        // unchanged. They are always sent as 32-bit, even for a mesh with 16-bit options.
        return device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, GetNumVertices(),
                                               static_cast<UINT>(picked.size() / 3), picked.data(), D3DFMT_INDEX32,
                                               vertices_.data(), stride_);
    }

    DWORD GetNumFaces() override { return static_cast<DWORD>(attributes_.size()); }
    // A format whose stride is 0 reports no vertices instead of dividing by zero.
    DWORD GetNumVertices() override { return stride_ ? static_cast<DWORD>(vertices_.size() / stride_) : 0; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetNumBytesPerVertex() override { return stride_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        *device = device_;
        // The caller receives a reference of its own and has to release it. A mesh without a
        // device returns null and still succeeds.
        if (device_) device_->AddRef();
        return S_OK;
    }

    // Makes a mesh with the same faces and vertex count in another vertex format. Elements found
    // in both formats are copied, and those only the new one has stay zero from construction.
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) override {
        if (!cloneMesh || (fvf & D3DFVF_POSITION_MASK) == 0) return D3DERR_INVALIDCALL;
        auto* clone = new Mesh(GetNumFaces(), GetNumVertices(), options, fvf, device);
        // Needs no conversion when the index width option changes, because the stored form is the
        // same for both.
        clone->indices_ = indices_;
        clone->attributes_ = attributes_;
        const tqd3d::FvfLayout from = tqd3d::DescribeFvf(fvf_), to = tqd3d::DescribeFvf(fvf);
        // Only the blend weights both formats have room for are copied.
        const int betas = std::min(BetaCount(fvf_), BetaCount(fvf));
        auto copy = [](std::uint8_t* d, int dOff, const std::uint8_t* s, int sOff, std::size_t n) {
            // A negative offset marks an element the format lacks, so the copy is skipped if
            // either side is without it.
            if (dOff >= 0 && sOff >= 0) std::memcpy(d + dOff, s + sOff, n);
        };
        for (DWORD v = 0; v < GetNumVertices(); ++v) {
            const std::uint8_t* s = &vertices_[static_cast<std::size_t>(v) * stride_];
            std::uint8_t* d = &clone->vertices_[static_cast<std::size_t>(v) * to.size];
            // Weights follow the position directly: with two in common this copies 12 + 8 = 20
            // bytes.
            copy(d, 0, s, 0, 12 + 4 * betas);
            copy(d, to.normal, s, from.normal, 12);
            copy(d, to.diffuse, s, from.diffuse, 4);
            copy(d, to.specular, s, from.specular, 4);
            // Texture sets are matched by number, and where their dimensions differ only the
            // shared leading components are copied.
            for (int t = 0; t < std::min(from.texCount, to.texCount); ++t)
                copy(d, to.tex[t], s, from.tex[t], 4 * std::min(from.texDims[t], to.texDims[t]));
        }
        *cloneMesh = clone;
        return S_OK;
    }

    HRESULT LockVertexBuffer(DWORD, void** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = vertices_.data();
        return S_OK;
    }
    HRESULT UnlockVertexBuffer() override { return S_OK; }
    // In 16-bit mode the caller gets a narrowed copy, and its changes aren't seen by the mesh
    // until UnlockIndexBuffer. Locking again before that refreshes the copy and discards the
    // edits.
    HRESULT LockIndexBuffer(DWORD, void** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        if (options_ & D3DXMESH_32BIT) {
            *data = indices_.data();
        } else {
            shadow16_.assign(indices_.begin(), indices_.end());
            *data = shadow16_.data();
        }
        return S_OK;
    }
    HRESULT UnlockIndexBuffer() override {
        // The sizes match only while a 16-bit lock is open, so an unlock without a lock copies
        // nothing back over the indices.
        if (!(options_ & D3DXMESH_32BIT) && shadow16_.size() == indices_.size())
            std::copy(shadow16_.begin(), shadow16_.end(), indices_.begin());
        // Marks the lock as closed for the test above.
        shadow16_.clear();
        return S_OK;
    }
    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = attributes_.data();
        return S_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return S_OK; }

    // Builds one range per attribute, ordered by attribute number. A caller can pass a null table
    // to learn the count, then call again with room for it. FaceStart and FaceCount describe a
    // single run only where faces of one attribute are adjacent.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
        std::map<DWORD, D3DXATTRIBUTERANGE> ranges;
        for (DWORD f = 0; f < GetNumFaces(); ++f) {
            // A VertexStart of UINT_MAX marks a range that has no vertex yet.
            auto [it, fresh] = ranges.try_emplace(attributes_[f], D3DXATTRIBUTERANGE{attributes_[f], f, 0, UINT_MAX, 0});
            D3DXATTRIBUTERANGE& r = it->second;
            ++r.FaceCount;
            for (int k = 0; k < 3; ++k) {
                const DWORD v = indices_[f * 3 + k];
                // The end must be worked out before VertexStart moves. Vertices 5, 3, 9 give start
                // 5 count 1, then end 6 with start 3 count 3, then end 10 with count 7.
                const DWORD end = r.VertexStart == UINT_MAX ? v + 1 : std::max(r.VertexStart + r.VertexCount, v + 1);
                r.VertexStart = std::min(r.VertexStart, v);
                r.VertexCount = end - r.VertexStart;
            }
        }
        if (size) *size = static_cast<DWORD>(ranges.size());
        if (table)
            for (const auto& [attr, r] : ranges) *table++ = r;
        return S_OK;
    }

    // Joins vertices that share a position, then matches edges between faces. The output needs
    // three entries per face, one for each edge.
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override {
        if (!adjacency) return D3DERR_INVALIDCALL;
        const DWORD n = GetNumVertices();
        // Point representatives: the first vertex (in x order) within epsilon on every axis.
        std::vector<DWORD> order(n), rep(n);
        std::iota(order.begin(), order.end(), 0);
        // With vertices in x order, the backward search below can stop early instead of comparing
        // every pair.
        std::sort(order.begin(), order.end(), [&](DWORD a, DWORD b) { return Position(a).x < Position(b).x; });
        for (std::size_t i = 0; i < n; ++i) {
            const D3DXVECTOR3 p = Position(order[i]);
            rep[order[i]] = order[i];
            for (std::size_t j = i; j-- > 0;) {
                const D3DXVECTOR3 q = Position(order[j]);
                // Vertices further back have an x that is no larger, so none of them can be within
                // epsilon either.
                if (p.x - q.x > epsilon) break;
                if (std::fabs(p.y - q.y) <= epsilon && std::fabs(p.z - q.z) <= epsilon) {
                    // Takes the neighbour's representative, which is already final because it
                    // comes earlier in the order. A whole group therefore shares one number.
                    rep[order[i]] = rep[order[j]];
                    break;
                }
            }
        }
        std::map<std::pair<DWORD, DWORD>, DWORD> edges;  // directed edge -> face
        // If two faces have the same directed edge, emplace keeps the first and ignores the
        // second.
        for (DWORD f = 0; f < GetNumFaces(); ++f)
            for (int k = 0; k < 3; ++k)
                edges.emplace(std::pair(rep[indices_[f * 3 + k]], rep[indices_[f * 3 + (k + 1) % 3]]), f);
        for (DWORD f = 0; f < GetNumFaces(); ++f)
            for (int k = 0; k < 3; ++k) {
                // Neighbours with the same winding run along their shared edge in opposite
                // directions, so the reversed edge is looked up. Faces (0, 1, 2) and (2, 1, 3)
                // meet this way: 1 to 2 in the first is 2 to 1 in the second.
                const auto it = edges.find({rep[indices_[f * 3 + (k + 1) % 3]], rep[indices_[f * 3 + k]]});
                // The value 0xFFFFFFFF means no neighbour. The test against f keeps a face with
                // coinciding corners from being its own neighbour.
                adjacency[f * 3 + k] = it != edges.end() && it->second != f ? it->second : 0xFFFFFFFFu;
            }
        return S_OK;
    }

    D3DXVECTOR3 Position(DWORD v) const { return ReadVec3(&vertices_[static_cast<std::size_t>(v) * stride_]); }

private:
    ~Mesh() override {
        // Balances the AddRef in the constructor.
        if (device_) device_->Release();
    }

public:  // the skin and normal routines of this file work on the arrays directly
    IDirect3DDevice9* device_;
    DWORD options_, fvf_;
    UINT stride_;
    std::vector<std::uint8_t> vertices_;
    std::vector<std::uint32_t> indices_;
    // Holds the 16-bit index copy between lock and unlock, and is empty otherwise.
    std::vector<std::uint16_t> shadow16_;
    std::vector<DWORD> attributes_;
};

// Only meshes of this file reach these functions: every mesh the program sees is made here.
Mesh* Impl(ID3DXMesh* mesh) { return static_cast<Mesh*>(mesh); }

// A bone's position in bones_ is its number everywhere: in the accessors and in the BoneId lists
// of the combination table.
class SkinInfo final : public tqd3dx::ComObject<ID3DXSkinInfo> {
public:
    SkinInfo(std::vector<tqd3dx::BoneInfluences> bones, DWORD numVertices)
        : bones_(std::move(bones)), numVertices_(numVertices) {}


    DWORD GetNumBones() override { return static_cast<DWORD>(bones_.size()); }
    const char* GetBoneName(DWORD bone) override { return bone < bones_.size() ? bones_[bone].name.c_str() : nullptr; }
    // Points at the stored matrix, so writes through it change the skin, and it is valid only
    // while this object lives.
    D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) override {
        return bone < bones_.size() ? &bones_[bone].offset : nullptr;
    }
    DWORD GetNumBoneInfluences(DWORD bone) override {
        return bone < bones_.size() ? static_cast<DWORD>(bones_[bone].vertices.size()) : 0;
    }
    // Both arrays need room for GetNumBoneInfluences(bone) entries; vertex i belongs to weight i.
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) override {
        if (bone >= bones_.size() || !vertices || !weights) return D3DERR_INVALIDCALL;
        std::copy(bones_[bone].vertices.begin(), bones_[bone].vertices.end(), vertices);
        std::copy(bones_[bone].weights.begin(), bones_[bone].weights.end(), weights);
        return S_OK;
    }
    HRESULT GetMaxFaceInfluences(DWORD*) override { return E_NOTIMPL; }

    HRESULT ConvertToBlendedMesh(ID3DXMesh* meshIn, DWORD options, const DWORD*, DWORD* adjacencyOut,
                                 DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxFaceInfl,
                                 DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable,
                                 ID3DXMesh** meshOut) override;

private:
    ~SkinInfo() override = default;
    std::vector<tqd3dx::BoneInfluences> bones_;
    DWORD numVertices_;
};

// At most four bones per face, which means at most three stored weights, as the last one isn't
// written to the vertex.
constexpr std::size_t kMaxInfluences = 4;

// Works in stages: picks the bones of each face, packs faces into combinations, renumbers vertices
// per combination, then writes the new vertices with their weights and the combination table. The
// input mesh isn't changed.
HRESULT SkinInfo::ConvertToBlendedMesh(ID3DXMesh* meshIn, DWORD options, const DWORD*, DWORD* adjacencyOut,
                                       DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxFaceInfl,
                                       DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable,
                                       ID3DXMesh** meshOut) {
    if (!meshIn || !meshOut || !boneCombinationTable) return D3DERR_INVALIDCALL;
    Mesh& in = *Impl(meshIn);
    // The influences are indexed by the vertices this skin was made for, and the copying below
    // assumes a bare 12-byte position, so another vertex count or position type is refused.
    if (in.GetNumVertices() != numVertices_ || (in.fvf_ & D3DFVF_POSITION_MASK) != D3DFVF_XYZ)
        return D3DERR_INVALIDCALL;
    // Influences per vertex, then the bones of every face (the four heaviest when more).
    std::vector<std::vector<std::pair<DWORD, float>>> influences(numVertices_);
    for (DWORD b = 0; b < bones_.size(); ++b)
        for (std::size_t i = 0; i < bones_[b].vertices.size(); ++i)
            if (bones_[b].weights[i] > 0) influences[bones_[b].vertices[i]].emplace_back(b, bones_[b].weights[i]);
    const DWORD faces = in.GetNumFaces();
    std::vector<std::vector<DWORD>> faceBones(faces);
    // Starts at 1 so that a mesh without influences still gets zero stored weights, not minus one.
    std::size_t maxInfl = 1;
    for (DWORD f = 0; f < faces; ++f) {
        // Adds up each bone's weight over the three corners. The map is ordered by bone number, so
        // after the stable sort, bones of equal weight stay in that order.
        std::map<DWORD, float> total;
        for (int k = 0; k < 3; ++k)
            for (auto [b, w] : influences[in.indices_[f * 3 + k]]) total[b] += w;
        std::vector<std::pair<DWORD, float>> sorted(total.begin(), total.end());
        std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.second > b.second; });
        if (sorted.size() > kMaxInfluences) sorted.resize(kMaxInfluences);
        for (auto [b, w] : sorted) faceBones[f].push_back(b);
        // Back into numeric order, which set_union below requires.
        std::sort(faceBones[f].begin(), faceBones[f].end());
        maxInfl = std::max(maxInfl, faceBones[f].size());
    }
    // A group of faces with one attribute that can be drawn with one set of bones. The bone list
    // stays sorted, and a bone's place in it is also the place of its weight in the vertex.
    struct Combination {
        DWORD attrib;
        std::vector<DWORD> bones;
        std::vector<DWORD> faces;
    };
    std::vector<Combination> combos;
    for (DWORD f = 0; f < faces; ++f) {
        Combination* home = nullptr;
        // Each face joins the first group of its attribute whose merged bones still fit. With
        // maxInfl 2, a face using {2} fits a group holding {1, 2}, while {2, 3} would need three
        // bones and goes elsewhere.
        for (Combination& c : combos) {
            if (c.attrib != in.attributes_[f]) continue;
            std::vector<DWORD> merged;
            std::set_union(c.bones.begin(), c.bones.end(), faceBones[f].begin(), faceBones[f].end(),
                           std::back_inserter(merged));
            if (merged.size() <= maxInfl) {
                c.bones = std::move(merged);
                home = &c;
                break;
            }
        }
        // The pointer is used only in this pass, since adding a later group may move the vector's
        // contents.
        if (!home) home = &combos.emplace_back(Combination{in.attributes_[f], faceBones[f], {}});
        home->faces.push_back(f);
    }
    // One weight fewer than bones: the stored ones are normalised, so the last is 1 minus their
    // sum.
    const int betas = static_cast<int>(maxInfl) - 1;
    // Swaps the position type and keeps the other format flags. Three bones mean two weights, and
    // 2 + 2 * 3 = 8 is D3DFVF_XYZB2.
    const DWORD fvf = (in.fvf_ & ~static_cast<DWORD>(D3DFVF_POSITION_MASK)) |
                      (betas == 0 ? D3DFVF_XYZ : static_cast<DWORD>(D3DFVF_XYZ + 2 * (betas + 1)));
    // Both lists run from new number to old number and become the vertex and face remaps.
    std::vector<DWORD> oldOfNew, newFaceOld;
    std::vector<std::uint32_t> newIndices;
    std::vector<D3DXBONECOMBINATION> table;
    for (DWORD c = 0; c < combos.size(); ++c) {
        D3DXBONECOMBINATION entry{combos[c].attrib, static_cast<DWORD>(newFaceOld.size()),
                                  static_cast<DWORD>(combos[c].faces.size()), static_cast<DWORD>(oldOfNew.size()), 0,
                                  nullptr};
        // Numbering starts afresh for each group, so a vertex used by two groups is duplicated. It
        // has to be, because each group orders its weights by its own bone list.
        std::map<DWORD, DWORD> local;
        for (DWORD f : combos[c].faces) {
            newFaceOld.push_back(f);
            for (int k = 0; k < 3; ++k) {
                const DWORD old = in.indices_[f * 3 + k];
                const auto [it, fresh] = local.try_emplace(old, static_cast<DWORD>(oldOfNew.size()));
                if (fresh) oldOfNew.push_back(old);
                newIndices.push_back(it->second);
            }
        }
        // The vertices added for this group form one unbroken range, so start and count describe
        // it fully.
        entry.VertexCount = static_cast<DWORD>(oldOfNew.size()) - entry.VertexStart;
        table.push_back(entry);
    }
    auto* out = new Mesh(faces, static_cast<DWORD>(oldOfNew.size()), options | (in.options_ & D3DXMESH_32BIT), fvf,
                         in.device_);
    out->indices_ = std::move(newIndices);
    for (DWORD c = 0; c < combos.size(); ++c) {
        // In the new mesh the attribute is the number of the combination, so DrawSubset draws one
        // combination. The original attribute is kept in the table's AttribId.
        for (DWORD f = table[c].FaceStart; f < table[c].FaceStart + table[c].FaceCount; ++f) out->attributes_[f] = c;
        for (DWORD v = table[c].VertexStart; v < table[c].VertexStart + table[c].VertexCount; ++v) {
            const std::uint8_t* s = &in.vertices_[static_cast<std::size_t>(oldOfNew[v]) * in.stride_];
            std::uint8_t* d = &out->vertices_[static_cast<std::size_t>(v) * out->stride_];
            std::memcpy(d, s, 12);
            // Whatever follows the position moves back by four bytes per weight, to make room for
            // the weights in between.
            std::memcpy(d + 12 + 4 * betas, s + 12, in.stride_ - 12);
            float w[kMaxInfluences]{}, sum = 0;
            for (std::size_t j = 0; j < combos[c].bones.size(); ++j)
                for (auto [b, weight] : influences[oldOfNew[v]])
                    if (b == combos[c].bones[j]) w[j] += weight;
            for (float x : w) sum += x;
            if (sum <= 0) w[0] = sum = 1;  // a vertex no bone of its combination holds follows the first
            // Dividing by the sum makes up for dropped bones. Weights 0.6 and 0.2 sum to 0.8, so
            // 0.75 is stored and 0.25 is implied for the last bone.
            for (int j = 0; j < betas; ++j) {
                const float normalised = w[j] / sum;
                std::memcpy(d + 12 + 4 * j, &normalised, 4);
            }
        }
    }
    ID3DXBuffer* buffer = nullptr;
    // One block holds all table entries, followed by maxInfl bone numbers for each entry.
    const DWORD bytes = static_cast<DWORD>(table.size() * (sizeof(D3DXBONECOMBINATION) + sizeof(DWORD) * maxInfl));
    if (FAILED(D3DXCreateBuffer(std::max<DWORD>(bytes, 1), &buffer))) {
        // Neither the table nor the mesh has been handed to the caller yet, so the new mesh is
        // released here.
        out->Release();
        return E_OUTOFMEMORY;
    }
    auto* entries = static_cast<D3DXBONECOMBINATION*>(buffer->GetBufferPointer());
    auto* ids = reinterpret_cast<DWORD*>(entries + table.size());
    for (std::size_t c = 0; c < table.size(); ++c) {
        entries[c] = table[c];
        // These pointers lead into the same buffer, so they are valid only while it lives, and a
        // copy of the bytes would still point at the original.
        entries[c].BoneId = ids + c * maxInfl;
        // Every entry has maxInfl slots, and those beyond the group's bones are set to UINT_MAX.
        for (std::size_t j = 0; j < maxInfl; ++j)
            entries[c].BoneId[j] = j < combos[c].bones.size() ? combos[c].bones[j] : UINT_MAX;
    }
    // Four bytes per new vertex, each holding the number of the old vertex it came from.
    if (vertexRemap && SUCCEEDED(D3DXCreateBuffer(static_cast<DWORD>(std::max<std::size_t>(oldOfNew.size(), 1) * 4),
                                                  vertexRemap)))
        std::copy(oldOfNew.begin(), oldOfNew.end(), static_cast<DWORD*>((*vertexRemap)->GetBufferPointer()));
    // The caller's array needs one entry per face; entry i is the old number of new face i.
    if (faceRemap) std::copy(newFaceOld.begin(), newFaceOld.end(), faceRemap);
    // Duplicated vertices keep equal positions, so faces in different combinations are still found
    // as neighbours.
    if (adjacencyOut) out->GenerateAdjacency(0, adjacencyOut);
    if (maxFaceInfl) *maxFaceInfl = static_cast<DWORD>(maxInfl);
    if (numBoneCombinations) *numBoneCombinations = static_cast<DWORD>(table.size());
    *boneCombinationTable = buffer;
    *meshOut = out;
    return S_OK;
}

}  // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = new Buffer(numBytes);
    return S_OK;
}

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh) {
    // A 16-bit index reaches 0xFFFF, so 0x10000 vertices is the most that can be addressed without
    // D3DXMESH_32BIT.
    if (!mesh || numFaces == 0 || numVertices == 0 || (fvf & D3DFVF_POSITION_MASK) == 0 ||
        (!(options & D3DXMESH_32BIT) && numVertices > 0x10000))
        return D3DERR_INVALIDCALL;
    *mesh = new Mesh(numFaces, numVertices, options, fvf, device);
    return S_OK;
}

// Replaces the normals with averages over the faces that use each vertex index. Vertices at the
// same position but with different indices aren't joined, so the edge between them stays hard.
HRESULT D3DXComputeNormals(ID3DXMesh* meshIn, const DWORD*) {
    if (!meshIn) return D3DERR_INVALIDCALL;
    Mesh& mesh = *Impl(meshIn);
    const int normal = tqd3d::DescribeFvf(mesh.fvf_).normal;
    // A negative offset means the vertex format has no place for a normal.
    if (normal < 0) return D3DERR_INVALIDCALL;
    std::vector<D3DXVECTOR3> sums(mesh.GetNumVertices(), D3DXVECTOR3(0, 0, 0));
    for (DWORD f = 0; f < mesh.GetNumFaces(); ++f) {
        const std::uint32_t* i = &mesh.indices_[f * 3];
        const D3DXVECTOR3 a = mesh.Position(i[0]), e1 = mesh.Position(i[1]) - a, e2 = mesh.Position(i[2]) - a;
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);  // its length weights the face by its area
        for (int k = 0; k < 3; ++k) sums[i[k]] = sums[i[k]] + n;
    }
    for (DWORD v = 0; v < mesh.GetNumVertices(); ++v) {
        D3DXVECTOR3 n;
        // A vertex used by no face, or only by faces without area, has a zero sum and gets a zero
        // normal.
        D3DXVec3Normalize(&n, &sums[v]);
        std::memcpy(&mesh.vertices_[static_cast<std::size_t>(v) * mesh.stride_ + normal], &n, 12);
    }
    return S_OK;
}

namespace tqd3dx {

// The vertex numbers in bones must be below numVertices, since ConvertToBlendedMesh uses them as
// indices; it also accepts only meshes with exactly that many vertices.
HRESULT CreateSkinInfo(std::vector<BoneInfluences> bones, DWORD numVertices, ID3DXSkinInfo** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = new SkinInfo(std::move(bones), numVertices);
    return S_OK;
}

}  // namespace tqd3dx
