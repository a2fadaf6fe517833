// Frame hierarchies from text X files: frames, meshes (with normals, texture coordinates, materials
// and skin weights, in the file's vertex order), and the animation sets bound to frames by name.
#include <d3dx9.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "MeshInternal.h"
#include "XFile.h"

namespace {

using tqd3dx::XCursor;
using tqd3dx::XObject;

// Turns a parsed text X file into a tree of frames with mesh containers attached, plus an
// animation controller when the file holds animation sets. The entry point parses the bytes, wraps
// loose meshes in frames, and lets Loader walk each top-level frame recursively; every mesh is
// collected in plain vectors and checked before a D3DX mesh is made from it. The caller's
// allocator makes the frames and containers, and also destroys them if a later step fails.
// Animation sets are read last, because their keys are bound by name to matrices inside frames
// that must already exist.
constexpr double kDefaultTicksPerSecond = 4800;
// Upper limit for the material count a mesh may declare; the vector of materials is later resized
// to that count.
constexpr std::uint32_t kMaxMaterials = 0xFFFF;

// Stops at the first value that can't be read, so out may be partly filled on failure. With n = 0
// it succeeds without touching out, which lets callers pass the data pointer of an empty vector.
bool ReadFloats(XCursor& c, float* out, int n) {
    for (int i = 0; i < n; ++i)
        if (!c.Float(out[i])) return false;
    return true;
}

// Relies on the sixteen floats of m lying in one block, row after row, so the file's order is _11,
// _12, _13, _14, _21 and so on.
bool ReadMatrix(XCursor& c, D3DXMATRIX& m) { return ReadFloats(c, &m.m[0][0], 16); }

// The empty braces zero the fields that ReadMaterial doesn't set, Ambient among them. The string
// owns the texture name that the D3DXMATERIAL table later points to.
struct MaterialData {
    D3DMATERIAL9 d3d{};
    std::string texture;
};

// The values are taken strictly in file order: four for diffuse, one for power, three for specular
// and three for emissive, eleven in all. Specular and emissive carry no alpha in the file and get
// 1.
bool ReadMaterial(const XObject& object, MaterialData& out) {
    XCursor c(object);
    float rgba[4], power, specular[3], emissive[3];
    if (!ReadFloats(c, rgba, 4) || !c.Float(power) || !ReadFloats(c, specular, 3) || !ReadFloats(c, emissive, 3))
        return false;
    out.d3d.Diffuse = {rgba[0], rgba[1], rgba[2], rgba[3]};
    out.d3d.Power = power;
    out.d3d.Specular = {specular[0], specular[1], specular[2], 1};
    out.d3d.Emissive = {emissive[0], emissive[1], emissive[2], 1};
    // A material without this child is valid and keeps an empty texture name, which Mesh turns
    // into a null pointer.
    if (const XObject* file = object.Child("TextureFilename")) {
        XCursor t(*file);
        if (!t.String(out.texture)) return false;
    }
    return true;
}

class Loader {
public:
    Loader(const std::vector<XObject>& top, DWORD options, IDirect3DDevice9* device, ID3DXAllocateHierarchy* alloc)
        : top_(top), options_(options), device_(device), alloc_(alloc) {}

    // Makes the frame and links it into *slot before reading its contents, so that a failure
    // part-way leaves everything made so far reachable from the root for destruction.
    HRESULT Frame(const XObject& object, D3DXFRAME** slot) {
        // Stays null if the allocator reports success without making a frame; the check below
        // turns that case into an error instead of a null dereference.
        D3DXFRAME* frame = nullptr;
        HRESULT hr = alloc_->CreateFrame(object.name.c_str(), &frame);
        if (FAILED(hr)) return hr;
        if (!frame) return E_FAIL;
        *slot = frame;
        // Points at the link where the next child frame goes. It starts at the first-child link
        // and moves along the sibling links, so children keep their file order.
        D3DXFRAME** child = &frame->pFrameFirstChild;
        for (const XObject& c : object.children) {
            if (c.type == "FrameTransformMatrix") {
                XCursor cursor(c);
                // A frame without this child keeps whatever matrix CreateFrame gave it.
                if (!ReadMatrix(cursor, frame->TransformationMatrix)) return D3DXERR_INVALIDDATA;
            } else if (c.type == "Mesh") {
                if (FAILED(hr = Mesh(c, frame))) return hr;
            } else if (c.type == "Frame") {
                while (*child) child = &(*child)->pFrameSibling;
                // The loop above has moved child to an empty link, and the recursive call fills
                // that link before it reads the nested contents. Recursion is as deep as the
                // frames are nested.
                if (FAILED(hr = Frame(c, child))) return hr;
            }
        }
        return S_OK;
    }

private:
    // Looks only at top-level objects and returns the first whose type and name both match
    // exactly. The pointer is into top_, so it lasts as long as that vector is unchanged.
    const XObject* FindTop(std::string_view type, std::string_view name) const {
        for (const XObject& o : top_)
            if (o.type == type && o.name == name) return &o;
        return nullptr;
    }

    // Reads the positions and polygons first, since the sizes of the optional parts are checked
    // against them. Nothing is allocated through D3DX until all parts have been read, so the early
    // returns have nothing to release.
    HRESULT Mesh(const XObject& object, D3DXFRAME* frame) {
        XCursor c(object);
        std::uint32_t nVertices = 0, nFaces = 0;
        // The limit passed with the count is a third of what remains, as each vertex takes three
        // numbers. This ties the vector sized below to the length of the input.
        if (!c.Count(nVertices, c.Remaining() / 3) || nVertices == 0) return D3DXERR_INVALIDDATA;
        std::vector<float> positions(static_cast<std::size_t>(nVertices) * 3);
        if (!ReadFloats(c, positions.data(), static_cast<int>(positions.size()))) return D3DXERR_INVALIDDATA;
        if (!c.Count(nFaces, c.Remaining() / 4) || nFaces == 0) return D3DXERR_INVALIDDATA;
        std::vector<std::vector<std::uint32_t>> faces(nFaces);
        std::size_t triangles = 0;
        // A polygon of n corners becomes n - 2 triangles, so a quad adds 2 and a pentagon 3. Fewer
        // than three corners is an error, which also keeps the subtraction from wrapping.
        for (auto& face : faces) {
            std::uint32_t n = 0;
            if (!c.Count(n, c.Remaining()) || n < 3) return D3DXERR_INVALIDDATA;
            face.resize(n);
            for (auto& i : face)
                if (!c.Count(i, nVertices - 1)) return D3DXERR_INVALIDDATA;
            triangles += n - 2;
        }

        // Normals have their own table and their own face list, which must repeat the shape of the
        // mesh faces corner for corner. The result is flattened to one normal per mesh vertex.
        const XObject* normalsObject = object.Child("MeshNormals");
        std::vector<float> normals;  // per vertex
        if (normalsObject) {
            XCursor n(*normalsObject);
            std::uint32_t count = 0, faceCount = 0;
            if (!n.Count(count, n.Remaining() / 3)) return D3DXERR_INVALIDDATA;
            std::vector<float> table(static_cast<std::size_t>(count) * 3);
            if (!ReadFloats(n, table.data(), static_cast<int>(table.size())) || !n.Count(faceCount) ||
                faceCount != nFaces)
                return D3DXERR_INVALIDDATA;
            normals.assign(static_cast<std::size_t>(nVertices) * 3, 0.0f);
            for (const auto& face : faces) {
                std::uint32_t corners = 0;
                if (!n.Count(corners) || corners != face.size()) return D3DXERR_INVALIDDATA;
                for (std::uint32_t v : face) {
                    std::uint32_t i = 0;
                    if (count == 0 || !n.Count(i, count - 1)) return D3DXERR_INVALIDDATA;
                    // If corners of several faces share vertex v, the last one read decides its
                    // normal. For example, normal index 5 at vertex 2 copies floats 15 to 17 of
                    // the table to floats 6 to 8.
                    std::copy_n(&table[i * 3], 3, &normals[v * 3]);
                }
            }
        }
        std::vector<float> uvs;
        if (const XObject* t = object.Child("MeshTextureCoords")) {
            XCursor u(*t);
            std::uint32_t count = 0;
            // Texture coordinates have no index list, so there must be exactly one pair per
            // vertex.
            if (!u.Count(count) || count != nVertices) return D3DXERR_INVALIDDATA;
            uvs.resize(static_cast<std::size_t>(count) * 2);
            if (!ReadFloats(u, uvs.data(), static_cast<int>(uvs.size()))) return D3DXERR_INVALIDDATA;
        }

        // Faces start with material 0, which stands when the mesh has no material list or the list
        // assigns no faces.
        std::vector<DWORD> faceMaterial(nFaces, 0);
        std::vector<MaterialData> materials;
        if (const XObject* list = object.Child("MeshMaterialList")) {
            XCursor m(*list);
            std::uint32_t count = 0, indexed = 0;
            // Two counts come first: the number of materials, then the number of face entries that
            // follow.
            if (!m.Count(count, kMaxMaterials) || !m.Count(indexed, m.Remaining())) return D3DXERR_INVALIDDATA;
            for (std::uint32_t f = 0; f < indexed; ++f) {
                std::uint32_t i = 0;
                if (count == 0 || !m.Count(i, count - 1)) return D3DXERR_INVALIDDATA;
                // Entries beyond the last face are still read and range-checked, but not stored.
                if (f < nFaces) faceMaterial[f] = i;
            }
            // With 1 entry and 3 faces, faces 1 and 2 both take the value of face 0. The test of
            // indexed > 0 keeps indexed - 1 from wrapping when the list is empty.
            for (std::uint32_t f = std::max<std::uint32_t>(indexed, 1); f < nFaces && indexed > 0; ++f)
                faceMaterial[f] = faceMaterial[indexed - 1];  // a short list repeats its last entry
            // Materials written inside the list are numbered first, then those named by reference,
            // which must exist at the top level.
            for (const XObject& child : list->children) {
                if (child.type != "Material") continue;
                if (!ReadMaterial(child, materials.emplace_back())) return D3DXERR_INVALIDDATA;
            }
            for (const std::string& name : list->references) {
                const XObject* found = FindTop("Material", name);
                if (!found || !ReadMaterial(*found, materials.emplace_back())) return D3DXERR_INVALIDDATA;
            }
            // Each face index was checked against count, so fewer materials than count is an
            // error, while extra ones are dropped.
            if (materials.size() < count) return D3DXERR_INVALIDDATA;
            materials.resize(count);
        }

        std::vector<tqd3dx::BoneInfluences> bones;
        for (const XObject& child : object.children) {
            // One SkinWeights object describes one bone: its name, all vertex indices, then all
            // weights in the same order, then its offset matrix. Two values per influence explain
            // the halved limit on the count.
            if (child.type != "SkinWeights") continue;
            XCursor s(child);
            tqd3dx::BoneInfluences& bone = bones.emplace_back();
            std::uint32_t count = 0;
            if (!s.String(bone.name) || !s.Count(count, s.Remaining() / 2)) return D3DXERR_INVALIDDATA;
            bone.vertices.resize(count);
            bone.weights.resize(count);
            // Indices are checked against the mesh here because the skin code later uses them
            // directly to index per-vertex arrays.
            for (auto& v : bone.vertices)
                if (!s.Count(v, nVertices - 1)) return D3DXERR_INVALIDDATA;
            for (auto& w : bone.weights)
                if (!s.Float(w)) return D3DXERR_INVALIDDATA;
            if (!ReadMatrix(s, bone.offset)) return D3DXERR_INVALIDDATA;
        }

        // These flags fix the vertex layout that FillMesh writes by hand: position, then the
        // optional normal, then the optional texture pair. Change both together.
        const DWORD fvf = D3DFVF_XYZ | (normalsObject ? D3DFVF_NORMAL : 0) | (uvs.empty() ? 0 : D3DFVF_TEX1);
        // At the limit, three corners of four bytes per triangle come to 1,610,612,724 bytes,
        // which still fits in 32 bits.
        if (triangles > 0x7FFFFFF) return D3DXERR_INVALIDDATA;
        // Larger meshes are switched to 32-bit indices whatever the caller asked for, since a
        // 16-bit index ends at 0xFFFF.
        const DWORD options = options_ | (nVertices > 0xFFFF ? D3DXMESH_32BIT : 0);
        ID3DXMesh* mesh = nullptr;
        HRESULT hr = D3DXCreateMeshFVF(static_cast<DWORD>(triangles), nVertices, options, fvf, device_, &mesh);
        if (FAILED(hr)) return hr;
        FillMesh(*mesh, positions, normals, uvs, faces, faceMaterial);
        // Three entries per triangle, one for each edge. An epsilon of 0 joins only vertices whose
        // positions are equal.
        std::vector<DWORD> adjacency(triangles * 3);
        mesh->GenerateAdjacency(0, adjacency.data());

        ID3DXSkinInfo* skin = nullptr;
        if (!bones.empty()) tqd3dx::CreateSkinInfo(std::move(bones), nVertices, &skin);
        // The table borrows its texture names from materials, which lives until this method
        // returns. An allocator that wants to keep a name must copy it during CreateMeshContainer.
        std::vector<D3DXMATERIAL> table(materials.size());
        for (std::size_t i = 0; i < materials.size(); ++i)
            table[i] = {materials[i].d3d, materials[i].texture.empty() ? nullptr : materials[i].texture.data()};
        D3DXMESHDATA data{D3DXMESHTYPE_MESH, mesh};
        D3DXMESHCONTAINER* container = nullptr;
        hr = alloc_->CreateMeshContainer(object.name.c_str(), &data, table.empty() ? nullptr : table.data(), nullptr,
                                         static_cast<DWORD>(table.size()), adjacency.data(), skin, &container);
        // Drops this method's own references on success and failure alike, so a container that
        // keeps the mesh or the skin needs a reference of its own.
        mesh->Release();
        if (skin) skin->Release();
        if (SUCCEEDED(hr) && !container) hr = E_FAIL;
        if (FAILED(hr)) return hr;
        // Appends to the end of the list, so several meshes in one frame stay in file order.
        D3DXMESHCONTAINER** slot = &frame->pMeshContainer;
        while (*slot) slot = &(*slot)->pNextMeshContainer;
        *slot = container;
        return S_OK;
    }

    // Expects a mesh created with exactly the triangle and vertex counts of these vectors, and
    // with a format that matches which of normals and uvs are empty.
    static void FillMesh(ID3DXMesh& mesh, const std::vector<float>& positions, const std::vector<float>& normals,
                         const std::vector<float>& uvs, const std::vector<std::vector<std::uint32_t>>& faces,
                         const std::vector<DWORD>& faceMaterial) {
        const DWORD stride = mesh.GetNumBytesPerVertex();
        std::uint8_t* v = nullptr;
        mesh.LockVertexBuffer(0, reinterpret_cast<void**>(&v));
        for (DWORD i = 0; i < mesh.GetNumVertices(); ++i) {
            std::uint8_t* d = v + static_cast<std::size_t>(i) * stride;
            std::memcpy(d, &positions[i * 3], 12);
            // Running offset inside the vertex: the texture pair lands at byte 24 after a normal,
            // or at byte 12 without one.
            std::size_t at = 12;
            if (!normals.empty()) std::memcpy(d + at, &normals[i * 3], 12), at += 12;
            if (!uvs.empty()) std::memcpy(d + at, &uvs[i * 2], 8);
        }
        mesh.UnlockVertexBuffer();
        void* indexData = nullptr;
        DWORD* attributes = nullptr;
        mesh.LockIndexBuffer(0, &indexData);
        mesh.LockAttributeBuffer(0, &attributes);
        const bool wide = mesh.GetOptions() & D3DXMESH_32BIT;
        std::size_t t = 0;
        for (std::size_t f = 0; f < faces.size(); ++f)
            for (std::size_t k = 1; k + 1 < faces[f].size(); ++k, ++t) {  // a fan over the polygon
                // A quad 0, 1, 2, 3 gives the triangles (0, 1, 2) and (0, 2, 3), so the winding of
                // the polygon is kept. The counter t runs on across all faces.
                const std::uint32_t tri[3] = {faces[f][0], faces[f][k], faces[f][k + 1]};
                for (int j = 0; j < 3; ++j) {
                    if (wide) static_cast<std::uint32_t*>(indexData)[t * 3 + j] = tri[j];
                    else static_cast<std::uint16_t*>(indexData)[t * 3 + j] = static_cast<std::uint16_t>(tri[j]);
                }
                attributes[t] = faceMaterial[f];
            }
        mesh.UnlockAttributeBuffer();
        mesh.UnlockIndexBuffer();
    }

    // Held by reference, so the parsed objects must outlive the loader.
    const std::vector<XObject>& top_;
    DWORD options_;
    IDirect3DDevice9* device_;
    ID3DXAllocateHierarchy* alloc_;
};

// N is the number of values a key must have: 4 for rotations, 3 for scale and translation, and 0
// to consume keys without storing them.
template <typename T, int N>
bool ReadKeys(XCursor& c, std::uint32_t count, double ticks, std::vector<std::pair<double, T>>& out) {
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t time = 0, n = 0;
        float v[16];
        // The values are read even for a key that is then skipped, since the next key starts right
        // after them. The limit of 16 matches the size of v.
        if (!c.Count(time) || !c.Count(n, 16) || !ReadFloats(c, v, static_cast<int>(n))) return false;
        if (N == 0 || n != static_cast<std::uint32_t>(N)) continue;  // matrix keys are not read
        T value;
        if constexpr (N == 4) value = D3DXQUATERNION(v[1], v[2], v[3], v[0]);  // stored w, x, y, z
        else value = D3DXVECTOR3(v[0], v[1], v[2]);
        // Dividing by the tick rate gives seconds: 9600 ticks at 4800 per second become 2.0.
        out.emplace_back(time / ticks, value);
    }
    // Orders keys by time; keys with equal times keep their file order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

bool ReadAnimationSets(const std::vector<XObject>& top, D3DXFRAME* root,
                       std::vector<tqd3dx::AnimationSetData>& sets) {
    // The tick rate is settled in a pass of its own, so it applies to sets that stand before it in
    // the file as well. If it's given more than once, the last one counts.
    double ticks = kDefaultTicksPerSecond;
    for (const XObject& o : top)
        if (o.type == "AnimTicksPerSecond") {
            XCursor c(o);
            std::uint32_t t = 0;
            if (!c.Count(t) || t == 0) return false;
            ticks = t;
        }
    for (const XObject& o : top) {
        if (o.type != "AnimationSet") continue;
        tqd3dx::AnimationSetData& set = sets.emplace_back();
        set.name = o.name;
        for (const XObject& a : o.children) {
            if (a.type != "Animation") continue;
            tqd3dx::AnimationKeys& keys = set.animations.emplace_back();
            // An animation names its target frame by reference; without one, its own name is used.
            keys.name = a.references.empty() ? a.name : a.references.front();
            // The output points straight into the frame, so the frame has to outlive whatever
            // writes through it. When no frame has the name, output is left alone and loading goes
            // on.
            if (D3DXFRAME* frame = D3DXFrameFind(root, keys.name.c_str())) keys.output = &frame->TransformationMatrix;
            for (const XObject& k : a.children) {
                if (k.type != "AnimationKey") continue;
                XCursor c(k);
                std::uint32_t type = 0, count = 0;
                // Each key needs at least a time, a value count and one value, hence the division
                // by 3. Types 3 and 4 pass this check and take the discarding branch below.
                if (!c.Count(type, 4) || !c.Count(count, c.Remaining() / 3)) return false;
                const bool read = type == 0   ? ReadKeys<D3DXQUATERNION, 4>(c, count, ticks, keys.rotation)
                                  : type == 1 ? ReadKeys<D3DXVECTOR3, 3>(c, count, ticks, keys.scale)
                                  : type == 2 ? ReadKeys<D3DXVECTOR3, 3>(c, count, ticks, keys.translation)
                                              : ReadKeys<D3DXVECTOR3, 0>(c, count, ticks, keys.translation);
                if (!read) return false;
            }
        }
    }
    return true;
}

}  // namespace

HRESULT D3DXLoadMeshHierarchyFromXInMemory(const void* memory, DWORD sizeOfMemory, DWORD options,
                                           IDirect3DDevice9* device, ID3DXAllocateHierarchy* alloc,
                                           ID3DXLoadUserData*, D3DXFRAME** frameHierarchy,
                                           ID3DXAnimationController** animController) {
    if (!memory || !device || !alloc || !frameHierarchy) return D3DERR_INVALIDCALL;
    *frameHierarchy = nullptr;
    if (animController) *animController = nullptr;
    const auto parsed = tqd3dx::ParseXFile({static_cast<const std::uint8_t*>(memory), sizeOfMemory});
    if (!parsed) return D3DXERR_INVALIDDATA;
    // A copy of the parse result, because the loop below rewrites some of its objects.
    std::vector<XObject> top = *parsed;
    for (XObject& o : top)
        if (o.type == "Mesh") {  // a mesh outside any frame gets a frame of its own
            // The wrapper has no name or matrix child, while the mesh inside keeps its own name.
            // Afterwards the main loop needs to handle only Frame objects.
            XObject frame;
            frame.type = "Frame";
            frame.children.push_back(std::move(o));
            o = std::move(frame);
        }
    Loader loader(top, options, device, alloc);
    D3DXFRAME* root = nullptr;
    // Top-level frames are chained as siblings of the first, so the returned root may be the head
    // of a list.
    D3DXFRAME** slot = &root;
    HRESULT hr = S_OK;
    for (const XObject& o : top) {
        if (o.type != "Frame") continue;
        if (FAILED(hr = loader.Frame(o, slot))) break;
        slot = &(*slot)->pFrameSibling;
    }
    // A file without any frame or mesh at the top level is an error, even if it holds animations.
    if (SUCCEEDED(hr) && !root) hr = D3DXERR_INVALIDDATA;
    std::vector<tqd3dx::AnimationSetData> sets;
    if (SUCCEEDED(hr) && !ReadAnimationSets(top, root, sets)) hr = D3DXERR_INVALIDDATA;
    if (FAILED(hr)) {
        // Reaches a half-read frame as well, since Frame links it before reading its contents. A
        // null root is harmless, because the destroy loop then doesn't run.
        D3DXFrameDestroy(root, alloc);
        return hr;
    }
    // Without animation sets the load still succeeds, and the caller's controller pointer stays
    // null.
    if (animController && !sets.empty()) tqd3dx::CreateAnimationController(std::move(sets), animController);
    *frameHierarchy = root;
    return S_OK;
}

// Searches depth first: the frame, then everything below it, then its next sibling. With duplicate
// names the first in that order wins, and a null name finds the first unnamed frame.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* frame, const char* name) {
    for (; frame; frame = frame->pFrameSibling) {
        const bool match = (!name && !frame->Name) || (name && frame->Name && std::strcmp(name, frame->Name) == 0);
        if (match) return const_cast<D3DXFRAME*>(frame);
        if (D3DXFRAME* found = D3DXFrameFind(frame->pFrameFirstChild, name)) return found;
    }
    return nullptr;
}

// Destroys the given frame, everything below it and all siblings after it. No link that leads to
// the frame is cleared, so the caller must drop its own pointer.
HRESULT D3DXFrameDestroy(D3DXFRAME* frame, ID3DXAllocateHierarchy* alloc) {
    if (!alloc) return D3DERR_INVALIDCALL;
    while (frame) {
        // Children go before their parent, because the link to them is stored in the parent.
        D3DXFrameDestroy(frame->pFrameFirstChild, alloc);
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c;) {
            // The next link is read before the container is destroyed, as it can't be read
            // afterwards; the sibling link below follows the same rule.
            D3DXMESHCONTAINER* next = c->pNextMeshContainer;
            alloc->DestroyMeshContainer(c);
            c = next;
        }
        D3DXFRAME* sibling = frame->pFrameSibling;
        alloc->DestroyFrame(frame);
        frame = sibling;
    }
    return S_OK;
}
