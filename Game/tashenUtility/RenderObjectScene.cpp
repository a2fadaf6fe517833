/*
 * Turns a tagged chunk file into a drawable scene, and separately into its map points, nodes,
 * projection and camera paths. Opening a file indexes its top level and the inside of its "SCEN"
 * chunk; loading then copies one chunk at a time into memory, and a cursor reads its records. The
 * drawable parts load in a fixed order, materials, textures, elements, objects, because later ones
 * look up earlier ones by name. The open file, both indexes and the layout version are shared
 * state that each load needs. Releasing runs from objects back to elements, since objects and
 * render nodes hold plain pointers.
 */
#include "Game/tashenUtility/RenderObjectScene.h"

#include <d3dx9.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Game/tashenUtility/SceneDataCursor.h"

namespace {

// The address of a collection in the loaders' messages, as the 32 bits they print.
unsigned Address(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

// ReadFile also succeeds when the file ends early, so the byte count is compared too and a short
// read counts as a failure.
bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
    DWORD done = 0;
    return ReadFile(file, buffer, size, &done, nullptr) && done == size;
}

// The data of a check's only entry (the chunk it was read for), or null.
const BYTE* ChunkData(CMMChankCheck& check, std::size_t* size) {
    const SChankEntry* entry = check.Find(0);
    *size = entry ? entry->DataSize() : 0;
    return check.GetData(entry);
}

// The commands of a "SCPT" chunk's data; false when they do not fit.
bool ReadScript(const BYTE* data, std::size_t size, std::vector<SSceneCommand>* out) {
    // The data is a 32-bit count followed by the commands. The count comes from the file, so the
    // bytes left are passed along with it as the limit.
    CSceneDataCursor cursor(data, size);
    const DWORD count = cursor.U32();
    return cursor.Ok() && ReadSceneCommands(cursor.Here(), cursor.Left(), count, out);
}

// The first n "SCPT" sub-chunks in the bytes after a record, handed to set(channel, commands).
template <class Set>
bool ReadScripts(const BYTE* data, std::size_t size, int n, Set set) {
    // A record without trailing bytes simply has no scripts, which is valid, so it is not put
    // through Build.
    if (size == 0) return true;
    CMMChankCheck rest;
    if (rest.Build(data, static_cast<long long>(size)) != 0) return false;
    int channel = 0;
    // The channel is the position among the script chunks, as nothing in them is read as a channel
    // number: the second "SCPT" becomes channel 1. Chunks after the first n are ignored.
    for (const SChankEntry* e = rest.Find(wed::kScpt); e && channel < n; e = rest.FindNext(wed::kScpt), ++channel) {
        std::vector<SSceneCommand> commands;
        if (!ReadScript(rest.GetData(e), e->DataSize(), &commands)) return false;
        set(channel, std::move(commands));
    }
    return true;
}

// Walks the whole list with Find and FindNext, which moves the list's search position. A caller
// that wants the entries afterwards must begin again with Find, as the loaders do.
std::size_t CountOf(CMMChankCheck& list, DWORD tag) {
    std::size_t n = 0;
    for (const SChankEntry* e = list.Find(tag); e; e = list.FindNext(tag)) ++n;
    return n;
}

// Copies at most size bytes of a sub-chunk's data into the start of a field.
void CopyInto(CMMChankCheck& list, DWORD tag, void* field, std::size_t size) {
    // A missing tag leaves the field as it was, and a short chunk changes only its first bytes, so
    // the defaults set by the caller stand for the rest.
    const SChankEntry* e = list.Find(tag);
    if (!e) return;
    const std::size_t n = e->DataSize() < size ? e->DataSize() : size;
    std::memcpy(field, list.GetData(e), n);
}

// Does not report running out of data; the caller must ask the cursor's Ok before it uses the
// values.
void ReadVec(CSceneDataCursor& c, float* v) {
    for (int i = 0; i < 3; ++i) v[i] = c.Float();
}

bool Finite(float f) { return std::isfinite(f); }

}  // namespace

// The file handle is only forgotten here, not closed. An owner that wants it closed through this
// class calls Close(true) first.
CRenderObjectScene::~CRenderObjectScene() {
    ReleaseContent();
    ReleaseNodes();
    ReleasePoints();
    ReleaseInfo();
    ResetReader();
}

// Without a log function nothing is formatted and the result is 1. The loaders pass level 0 at the
// start, 1 for each loaded item, and 2 for completion, skipping and failure. Text beyond 2047
// bytes is cut.
int CRenderObjectScene::Log(int level, int index, int count, const char* format, ...) {
    if (!m_log) return 1;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return m_log(level, text, index, count);
}

// Forgets the handle, both chunk indexes and the digests without closing the file. Loaded
// materials, elements, objects and map data are untouched, so a scene can outlive its reader.
void CRenderObjectScene::ResetReader() {
    m_file = INVALID_HANDLE_VALUE;
    m_regionSize = 0;
    m_regionStart = 0;
    std::memset(m_digestRead, 0, sizeof m_digestRead);
    std::memset(m_digests, 0, sizeof m_digests);
    m_top.Clear();
    m_scene.Clear();
}

// Indexes the region that starts at the file's current position. On failure the reader is reset,
// but the handle stays open and remains the caller's to close.
bool CRenderObjectScene::Open(HANDLE file, DWORD size) {
    m_file = file;
    m_regionSize = size;
    LARGE_INTEGER here{}, total{};
    bool ok = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, LARGE_INTEGER{}, &here, FILE_CURRENT);
    if (ok) {
        // The start need not be 0, so a scene may lie inside a larger file. With a file of 1000
        // bytes positioned at 600 and a size of 500, the region below shrinks to 400.
        m_regionStart = static_cast<unsigned long long>(here.QuadPart);
        // A region that claims more than the file holds is cut to the file.
        if (GetFileSizeEx(file, &total) && static_cast<unsigned long long>(total.QuadPart) >= m_regionStart &&
            static_cast<unsigned long long>(total.QuadPart) - m_regionStart < m_regionSize)
            m_regionSize = static_cast<DWORD>(static_cast<unsigned long long>(total.QuadPart) - m_regionStart);
        // The index must exist before the version and digests can be looked up in it, and the
        // version must be known before "SCEN" is opened below, because it decides how many bytes
        // to skip there.
        ok = m_top.Build(file, m_regionSize) == 0 && ReadVersion() && ReadMd5Chunk();
    }
    if (ok) {
        // The old layout's "SCEN" holds 32 bytes before its sub-chunks; one shorter than that is damaged.
        const SChankEntry* scene = m_top.Find(wed::kScen);
        const DWORD skip = wed::IsOldLayout(m_version) ? wed::kOldLayoutPrefixBytes : 0;
        // The size test comes first because the subtraction is unsigned and would wrap. Seek
        // leaves the file at the first sub-chunk, where Build goes on reading; an old-layout chunk
        // with 1000 data bytes is indexed over the remaining 968.
        ok = scene && scene->DataSize() >= skip && m_top.Seek(scene, wed::kChunkHeaderBytes + skip) == file &&
             m_scene.Build(file, scene->DataSize() - skip) == 0;
    }
    if (!ok) ResetReader();
    return ok;
}

// The version chunk is optional, and without it m_version keeps its value. One that is present but
// shorter than four bytes or unreadable makes Open fail.
bool CRenderObjectScene::ReadVersion() {
    const SChankEntry* vera = m_top.Find(wed::kVera);
    if (!vera) return true;
    BYTE b[4];
    if (vera->DataSize() < 4 || m_top.Seek(vera, wed::kChunkHeaderBytes) != m_file || !ReadExactly(m_file, b, 4))
        return false;
    // The bytes are stored lowest first and are put together by hand: 01 02 00 00 gives 0x0201.
    m_version = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
    return true;
}

// The digest chunk is optional, but one whose list cannot be indexed makes Open fail. Trouble with
// a single digest does not; that entry just stays marked as unread.
bool CRenderObjectScene::ReadMd5Chunk() {
    const SChankEntry* md5 = m_top.Find(wed::kMd5);
    if (!md5) return true;
    CMMChankList digests;
    if (m_top.Seek(md5, wed::kChunkHeaderBytes) != m_file || digests.Build(m_file, md5->DataSize()) != 0) return false;
    for (int i = 0; i < wed::kDigestEntries; ++i) {
        m_digestRead[i] = 0;
        std::memset(m_digests[i], 0, sizeof m_digests[i]);
        const SChankEntry* e = digests.Find(wed::kDigestTags[i]);
        // An absent or short entry is passed over and the remaining ones are still tried.
        if (!e || e->DataSize() < wed::kDigestChars) continue;
        // A failed read may have filled part of the slot, so it is wiped before the loop ends.
        // Digests read before it stay available.
        if (digests.Seek(e, wed::kChunkHeaderBytes) != m_file || !ReadExactly(m_file, m_digests[i], wed::kDigestChars)) {
            std::memset(m_digests[i], 0, sizeof m_digests[i]);
            break;
        }
        // Set only after the full text has arrived; GetMd5String refuses entries without this
        // mark.
        m_digestRead[i] = 1;
    }
    return true;
}

void CRenderObjectScene::Close(bool closeFile) {
    if (closeFile && m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    ResetReader();
}

bool CRenderObjectScene::HasMd5Chunk() { return IsOpen() && m_top.Find(wed::kMd5) != nullptr; }

bool CRenderObjectScene::GetMd5String(int entry, char* buffer, std::size_t length) const {
    if (!IsOpen() || entry < 0 || entry >= wed::kDigestEntries || !m_digestRead[entry] || !buffer) return false;
    // A buffer smaller than the stored slot receives just the leading bytes, and no terminator is
    // added in that case.
    std::memcpy(buffer, m_digests[entry], length < sizeof m_digests[entry] ? length : sizeof m_digests[entry]);
    return true;
}

// Looks for the tag at the top level first and then inside "SCEN", so a top-level chunk wins when
// both have one. The result tells whether a chunk was found, while check receives its contents.
bool CRenderObjectScene::FindChunk(CMMChankCheck& check, DWORD tag) {
    check.Clear();
    if (!IsOpen()) return false;
    CMMChankList* list = &m_top;
    const SChankEntry* entry = m_top.Find(tag);
    if (!entry) {
        list = &m_scene;
        entry = m_scene.Find(tag);
    }
    if (!entry) return false;
    std::vector<BYTE> block;
    try {
        block.resize(entry->size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The read starts at offset 0 to include the chunk's own header, so that check can index the
    // block as a list with one entry, the one ChunkData fetches. If the read fails the answer is
    // still true, but check stays empty: the tag exists and the loader meets it as a chunk without
    // data.
    if (list->Seek(entry, 0) != m_file || !ReadExactly(m_file, block.data(), entry->size)) return true;
    check.BuildOwned(std::move(block));
    return true;
}

// A valid handle asks for a new file and is refused while one is open; Close has to come first.
// INVALID_HANDLE_VALUE means the file that is already open, and fails if there is none.
bool CRenderObjectScene::OpenFor(HANDLE file, DWORD size) {
    if (file != INVALID_HANDLE_VALUE) return !IsOpen() && Open(file, size);
    return IsOpen();
}

// If the file cannot be opened, the content loaded earlier stays. Once it is open, the old content
// is released before anything new is read.
bool CRenderObjectScene::LoadAll(IDirect3DDevice9* device, HANDLE file, DWORD size) {
    if (!OpenFor(file, size)) return false;
    ReleaseContent();
    if (LoadContent(device)) return true;
    // A damaged file leaves nothing half loaded behind.
    ReleaseContent();
    return false;
}

// A chunk that is absent is no error; only one that is present and fails to load stops the
// sequence. Materials precede elements because each subset is handed the material table together
// with a material name.
bool CRenderObjectScene::LoadContent(IDirect3DDevice9* device) {
    CMMChankCheck check;
    if (FindChunk(check, wed::kSurf) && !LoadMaterial(check)) return false;
    if (FindChunk(check, wed::kTxtr) && !LoadTexture(check)) return false;
    if (FindChunk(check, wed::kElem) && !LoadElement(device, check)) return false;
    // Objects only place elements, so without any element the object chunk is not read at all.
    if (m_elements.empty()) return true;
    if (FindChunk(check, wed::kObj) && !LoadObject(check)) return false;
    return BindObjects();
}

// Objects go first: that drops the render list and the objects' element pointers before the
// elements themselves are freed.
void CRenderObjectScene::ReleaseContent() {
    ReleaseObjects();
    ReleaseElements();
    m_materials.Clear();
    m_textures.Clear();
}

// Connects objects to elements by name and builds the drawing order anew. It has to run after
// either collection is reloaded. With one of them empty there is no render list, which counts as
// success.
bool CRenderObjectScene::BindObjects() {
    if (m_renderList) m_renderList->Clear();
    m_renderList.reset();
    if (m_objects.empty() || m_elements.empty()) return true;
    m_renderList.reset(new (std::nothrow) CRenderListNode);
    if (!m_renderList) return false;
    for (auto& object : m_objects) {
        object->SetElement(nullptr);
        // Nameless objects are left without an element; otherwise an empty name would match a
        // nameless element.
        if (object->Name().empty()) continue;
        for (auto& element : m_elements)
            if (element->Name() == object->Name()) {
                // The first element with the same name wins, so later duplicates are not reached.
                // Several objects may share one element.
                object->SetElement(element.get());
                break;
            }
    }
    // Adding waits until every object has its element, because Add marks the objects that share
    // one.
    for (auto& object : m_objects) m_renderList->Add(object.get());
    m_renderList->Sort();
    return true;
}

// Shared start of the chunk loaders: reads the count and leaves the cursor on the first sub-chunk.
// The result is -1 to go on, 1 when there is nothing to load, and 0 on failure; callers return at
// once for 0 or above and report success only for 1.
int CRenderObjectScene::BeginChunk(const char* name, unsigned at, const char* kind, CMMChankCheck& check,
                                   CSceneDataCursor* cursor, DWORD* count) {
    Log(0, 0, 0, "%s - [0x%08X] 実行開始", name, at);
    std::size_t size = 0;
    const BYTE* data = ChunkData(check, &size);
    *cursor = CSceneDataCursor(data, size);
    *count = cursor->U32();
    if (!cursor->Ok()) {
        Log(2, 0, 0, "%s - [0x%08X] チャンクのメモリシークに失敗", name, at);
        return 0;
    }
    if (*count == 0) {
        Log(2, 0, 0, "%s - [0x%08X] ロードする%sがありません。処理はスキップされました。", name, at, kind);
        return 1;
    }
    return -1;
}

// Fills the given table, or the scene's own for null. The table is emptied first and holds the
// materials added so far if a record fails. The chunk's count serves the zero test and the
// messages; the loop itself follows the "MTRL" sub-chunks that are present.
bool CRenderObjectScene::LoadMaterial(CMMChankCheck& check, CSceneMaterialTable* table) {
    static const char kName[] = "CRenderObjectScene::LoadMaterial";
    if (!table) table = &m_materials;
    table->Clear();
    const unsigned at = Address(table);
    CSceneDataCursor cursor(nullptr, 0);
    DWORD count = 0;
    if (const int start = BeginChunk(kName, at, "マテリアル", check, &cursor, &count); start >= 0) return start == 1;
    Log(0, 0, static_cast<int>(count), "%s - [0x%08X] - マテリアルのロードを開始。 ロード対象 = %d", kName, at, count);
    CMMChankCheck subs;
    if (subs.Build(cursor.Here(), static_cast<long long>(cursor.Left())) != 0) {
        Log(2, 0, 0, "%s - [0x%08X] - サブチャンクの解析に失敗", kName, at);
        return false;
    }
    int index = 0;
    for (const SChankEntry* e = subs.Find(wed::kMtrl); e; e = subs.FindNext(wed::kMtrl), ++index) {
        // The reads must keep the file's order: name, flags, four colours and the power as 17
        // floats, then two image names. Success is asked once after the last read, before anything
        // reaches the table.
        CSceneDataCursor m(subs.GetData(e), e->DataSize());
        const std::string name = m.Text(wed::kMaterialNameMax);
        const DWORD flags = m.U32();
        D3DMATERIAL9 material{};
        for (D3DCOLORVALUE* colour : {&material.Diffuse, &material.Ambient, &material.Specular, &material.Emissive}) {
            colour->r = m.Float();
            colour->g = m.Float();
            colour->b = m.Float();
            colour->a = m.Float();
        }
        material.Power = m.Float();
        const std::string image1 = m.Text(wed::kImageNameMax);
        const std::string image2 = m.Text(wed::kImageNameMax);
        if (!m.Ok()) {
            Log(2, index, static_cast<int>(count), "%s - [0x%08X] - サブチャンクの解析に失敗", kName, at);
            return false;
        }
        // An empty image name is handed over as null, so the table can tell that the material has
        // no such image.
        if (!table->Add(name.c_str(), flags, material, image1.empty() ? nullptr : image1.c_str(),
                        image2.empty() ? nullptr : image2.c_str()))
            return false;
        Log(1, index, static_cast<int>(count), "%s - [0x%08X] - [%2d/%2d] %s - ( img1 = %s ) / ( img2 = %s )", kName, at,
            index, count, name.c_str(), image1.empty() ? "NULL" : image1.c_str(),
            image2.empty() ? "NULL" : image2.c_str());
    }
    Log(2, 0, static_cast<int>(count), "%s - [0x%08X] - マテリアルのロードを完了しました。 ロード対象 = %d", kName, at,
        count);
    return true;
}

bool CRenderObjectScene::LoadTexture(CMMChankCheck& check, CSceneTextureTable* table) {
    static const char kName[] = "CRenderObjectScene::LoadTexture";
    if (!table) table = &m_textures;
    table->Clear();
    const unsigned at = Address(table);
    CSceneDataCursor cursor(nullptr, 0);
    DWORD count = 0;
    if (const int start = BeginChunk(kName, at, "テクスチャ", check, &cursor, &count); start >= 0) return start == 1;
    Log(0, 0, static_cast<int>(count), "%s - [0x%08X] - テクスチャのロードを開始。 ロード対象 = %d", kName, at, count);
    CMMChankCheck subs;
    if (subs.Build(cursor.Here(), static_cast<long long>(cursor.Left())) != 0) {
        Log(2, 0, 0, "%s - [0x%08X] - チャンクの解析に失敗", kName, at);
        return false;
    }
    int index = 0;
    for (const SChankEntry* e = subs.Find(wed::kImg); e; e = subs.FindNext(wed::kImg), ++index) {
        // The whole chunk is the name, with no length in front, so the chunk size bounds it. Since
        // c_str is passed on below, a name padded with zeros ends at the first one.
        const std::size_t n = e->DataSize() < wed::kTextureNameMax ? e->DataSize() : wed::kTextureNameMax;
        const std::string name(reinterpret_cast<const char*>(subs.GetData(e)), n);
        if (!table->Add(name.c_str(), nullptr)) return false;
        Log(1, index, static_cast<int>(count), "%s - [0x%08X] - [%2d/%2d] %s", kName, at, index, count, name.c_str());
    }
    Log(2, 0, static_cast<int>(count), "%s - [0x%08X] - テクスチャのロードを完了しました。 ロード対象 = %d", kName, at,
        count);
    return true;
}

// Replaces the elements, using the given material table or the scene's own for null. Objects that
// still exist lose their element pointers and need BindObjects again.
bool CRenderObjectScene::LoadElement(IDirect3DDevice9* device, CMMChankCheck& check,
                                     const CSceneMaterialTable* materials) {
    static const char kName[] = "CRenderObjectScene::LoadElement";
    if (!materials) materials = &m_materials;
    ReleaseElements();
    const unsigned at = Address(&m_elements);
    CSceneDataCursor cursor(nullptr, 0);
    DWORD count = 0;
    if (const int start = BeginChunk(kName, at, "エレメント", check, &cursor, &count); start >= 0) return start == 1;
    Log(0, 0, static_cast<int>(count), "%s - [0x%08X] - エレメントのロードを開始。 ロード対象 = %d", kName, at, count);
    CMMChankCheck subs;
    const int built = subs.Build(cursor.Here(), static_cast<long long>(cursor.Left()));
    // No more elements than the chunk holds meshes, whatever its count says.
    const std::size_t meshes = built == 0 ? CountOf(subs, wed::kMesh) : 0;
    try {
        // A count of 1000000 with three meshes present creates three elements, so a wrong count
        // cannot force a huge allocation.
        for (std::size_t i = 0; i < count && i < meshes; ++i) m_elements.push_back(std::make_unique<CRenderElementEx>());
    } catch (const std::bad_alloc&) {
        Log(2, 0, 0, "%s - [0x%08X] - エレメントメモリの確保に失敗", kName, at);
        return false;
    }
    if (built != 0) {
        Log(2, 0, 0, "%s - [0x%08X] - チャンクの解析に失敗", kName, at);
        return false;
    }
    int index = 0;
    // The index is limited as well, because the count may be smaller than the number of meshes,
    // and the surplus meshes have no element to go into.
    for (const SChankEntry* e = subs.Find(wed::kMesh); e && index < GetElementCount();
         e = subs.FindNext(wed::kMesh), ++index) {
        CRenderElementEx& element = *m_elements[index];
        CSceneDataCursor m(subs.GetData(e), e->DataSize());
        const std::string name = m.Text(wed::kElementNameMax);
        const DWORD fvf = m.U32();
        const DWORD vertexBytes = m.U32();
        // Only the position is noted here. The vertices are not touched until Ok has confirmed
        // that the skipped length lies inside the record.
        const BYTE* vertices = m.Here();
        m.Skip(vertexBytes);
        const DWORD subsets = m.U32();
        const UINT vertexSize = D3DXGetFVFVertexSize(fvf);
        // A format without a size, or vertex data that is not whole vertices, is damaged.
        if (!m.Ok() || vertexSize == 0 || vertexBytes % vertexSize != 0) {
            Log(2, index, static_cast<int>(count), "%s - [0x%08X] - チャンクの解析に失敗", kName, at);
            return false;
        }
        std::vector<BYTE> copy;
        // Without a device the element still gets its name, counts and subsets, but no vertex
        // data.
        if (device) copy.assign(vertices, vertices + vertexBytes);
        // For example, a format of position, normal and one two-float texture coordinate takes 32
        // bytes, so 3200 bytes make 100 vertices.
        const int vertexCount = static_cast<int>(vertexBytes / vertexSize);
        // No more subsets than index chunks follow.
        CMMChankCheck indices;
        const std::size_t available =
            m.Left() && indices.Build(m.Here(), static_cast<long long>(m.Left())) == 0 ? CountOf(indices, wed::kIndx) : 0;
        // The smaller of the declared and the present number is used, so no subset is created
        // without index data. With nothing after the vertices it is 0 and the element has no
        // subsets.
        const int subsetCount = static_cast<int>(subsets < available ? subsets : available);
        element.SetName(name.c_str());
        // The subsets must exist before LoadElementIndices fills them. The 16-bit index format
        // matches the WORD indices it builds.
        if (!element.CreateChannels(subsetCount, fvf, D3DFMT_INDEX16) ||
            !element.SetVertices(device, vertexCount, std::move(copy)))
            return false;
        Log(1, index, static_cast<int>(count), "%s - [0x%08X] - [%2d/%2d] %s - FVF = 0x%08X, VertexNum = %d, Subset = %d, ",
            kName, at, index, count, name.c_str(), fvf, vertexCount, subsetCount);
        if (!LoadElementIndices(device, element, m.Here(), m.Left(), vertexCount, materials)) return false;
    }
    Log(2, 0, static_cast<int>(count), "%s - [0x%08X] - エレメントのロードを完了しました。 ロード対象 = %d", kName, at,
        count);
    return true;
}

// Fills the subsets that LoadElement created, from index chunks in file order. Each holds a
// material name, the index byte length, the indices, and then optional scripts.
bool CRenderObjectScene::LoadElementIndices(IDirect3DDevice9* device, CRenderElementEx& element, const BYTE* data,
                                            std::size_t size, int vertexCount, const CSceneMaterialTable* materials) {
    static const char kName[] = "CRenderObjectScene::LoadElement_IDX";
    const int count = element.GetSubsetCount();
    if (count == 0) return true;
    CMMChankCheck subs;
    if (subs.Build(data, static_cast<long long>(size)) != 0) return false;
    const unsigned at = Address(&element);
    int s = 0;
    for (const SChankEntry* e = subs.Find(wed::kIndx); e && s < count; e = subs.FindNext(wed::kIndx), ++s) {
        CSceneDataCursor c(subs.GetData(e), e->DataSize());
        const std::string material = c.Text(wed::kSubsetMaterialNameMax);
        const DWORD indexBytes = c.U32();
        const BYTE* raw = c.Here();
        c.Skip(indexBytes);
        if (!c.Ok()) return false;
        // The division rounds down, so trailing bytes that do not make a whole triangle are left
        // out.
        const int triangles = static_cast<int>(indexBytes / wed::kIndexBytesPerTriangle);
        std::vector<WORD> indices;
        // Indices are decoded and checked against the vertex count only with a device; without one
        // the subset receives just its triangle count and material.
        if (device) {
            indices.resize(3 * static_cast<std::size_t>(triangles));
            for (std::size_t i = 0; i < indices.size(); ++i) {
                // Each index is stored low byte first: 34 12 gives 0x1234.
                indices[i] = static_cast<WORD>(raw[2 * i] | raw[2 * i + 1] << 8);
                // An index past the vertices would read outside them when drawn.
                if (indices[i] >= vertexCount) {
                    Log(2, s, count, "%s - [0x%08X] - [%2d/%2d] - index %d >= VertexNum %d", kName, at, s, count,
                        indices[i], vertexCount);
                    return false;
                }
            }
        }
        if (!element.SetSubset(device, s, triangles, std::move(indices), material.c_str(), materials)) return false;
        Log(1, s, count, "%s - [0x%08X] - [%2d/%2d] - IndexNum = %d, %s", kName, at, s, count, triangles,
            material.c_str());
        const int subset = s;
        // The cursor now stands behind the index bytes, and what is left of the record can only be
        // scripts. A subset without them is accepted.
        if (!ReadScripts(c.Here(), c.Left(), wed::kSubsetChannels, [&](int channel, std::vector<SSceneCommand> cmds) {
                element.SetScript(subset, channel, std::move(cmds));
            }))
            return false;
    }
    return true;
}

// Creates the objects and their scripts but does not attach elements; BindObjects does that
// afterwards. The records are limited in the same way as the meshes.
bool CRenderObjectScene::LoadObject(CMMChankCheck& check) {
    static const char kName[] = "CRenderObjectScene::LoadObject";
    ReleaseObjects();
    const unsigned at = Address(&m_objects);
    CSceneDataCursor cursor(nullptr, 0);
    DWORD count = 0;
    if (const int start = BeginChunk(kName, at, "オブジェクト", check, &cursor, &count); start >= 0) return start == 1;
    CMMChankCheck subs;
    const int built = subs.Build(cursor.Here(), static_cast<long long>(cursor.Left()));
    const std::size_t records = built == 0 ? CountOf(subs, wed::kObjs) : 0;
    try {
        for (std::size_t i = 0; i < count && i < records; ++i) m_objects.push_back(std::make_unique<CRenderObject>());
    } catch (const std::bad_alloc&) {
        Log(2, 0, 0, "%s - [0x%08X] エレメントメモリの確保に失敗", kName, at);
        return false;
    }
    if (built != 0) {
        Log(2, 0, 0, "%s - [0x%08X] - チャンクの解析に失敗", kName, at);
        return false;
    }
    int index = 0;
    for (const SChankEntry* e = subs.Find(wed::kObjs); e && index < GetObjectCount();
         e = subs.FindNext(wed::kObjs), ++index) {
        CRenderObject& object = *m_objects[index];
        CSceneDataCursor c(subs.GetData(e), e->DataSize());
        const std::string name = c.Text(wed::kObjectNameMax);
        const DWORD priority = c.U32();
        const DWORD flags = c.U32();
        float pos[3], rot[3], scale[3];
        ReadVec(c, pos);
        ReadVec(c, rot);
        ReadVec(c, scale);
        // The three arrays start uninitialised, so they may be used only after this check.
        if (!c.Ok()) return false;
        object.SetName(name.c_str());
        object.SetPriority(priority);
        object.SetFlags(flags);
        // The file has one set of values and both copies receive it, so an object starts exactly
        // where the recover commands would bring it back to.
        object.SetInitialPosition(pos[0], pos[1], pos[2]);
        object.SetPosition(pos[0], pos[1], pos[2]);
        object.SetInitialRotation(rot[0], rot[1], rot[2]);
        object.SetRotation(rot[0], rot[1], rot[2]);
        object.SetInitialScale(scale[0], scale[1], scale[2]);
        object.SetScale(scale[0], scale[1], scale[2]);
        if (!ReadScripts(c.Here(), c.Left(), wed::kObjectChannels, [&](int channel, std::vector<SSceneCommand> cmds) {
                object.SetScript(channel, std::move(cmds));
            }))
            return false;
        Log(1, index, static_cast<int>(count),
            "%s - [0x%08X] - [%2d/%2d] %s - Prio. %d, Pos (%7.2f, %7.2f, %7.2f), Rot (%7.2f, %7.2f, %7.2f), scale "
            "(%7.2f, %7.2f, %7.2f)",
            kName, at, index, count, name.c_str(), priority, pos[0], pos[1], pos[2], rot[0], rot[1], rot[2], scale[0],
            scale[1], scale[2]);
    }
    return true;
}

// Works apart from LoadAll: it replaces points, nodes, projection and cameras and leaves the
// drawable content alone. Absent chunks give success with empty collections.
bool CRenderObjectScene::LoadMapAndInfo(HANDLE file, DWORD size) {
    if (!OpenFor(file, size)) return false;
    ReleaseNodes();
    ReleasePoints();
    ReleaseInfo();
    CMMChankCheck check;
    if (FindChunk(check, wed::kMap)) {
        std::size_t n = 0;
        const BYTE* data = ChunkData(check, &n);
        const std::size_t skip = wed::IsOldLayout(m_version) ? wed::kOldLayoutPrefixBytes : 0;
        CMMChankCheck map;
        // Requiring more bytes than the prefix keeps the unsigned difference from wrapping. A map
        // that has no data or cannot be indexed is passed over, while a damaged point or node
        // inside an indexed map fails the load.
        if (data && n > skip && map.Build(data + skip, static_cast<long long>(n - skip)) == 0 &&
            (!LoadPoints(map) || !LoadNodes(map)))
            return false;
    }
    if (FindChunk(check, wed::kInfo)) {
        std::size_t n = 0;
        const BYTE* data = ChunkData(check, &n);
        CMMChankCheck info;
        if (info.Build(data, static_cast<long long>(n)) == 0 && !LoadInfo(info)) return false;
    }
    return true;
}

// Each point is itself a small chunk list whose fields are found by tag, so their order in the
// file does not matter and absent ones keep their initial values.
bool CRenderObjectScene::LoadPoints(CMMChankCheck& map) {
    m_points.clear();
    const std::size_t count = CountOf(map, wed::kPont);
    if (count == 0) return true;
    m_points.resize(count);
    std::size_t i = 0;
    for (const SChankEntry* e = map.Find(wed::kPont); e && i < count; e = map.FindNext(wed::kPont), ++i) {
        CMMChankCheck fields;
        if (fields.Build(map.GetData(e), e->DataSize()) != 0) return false;
        SScenePoint& p = m_points[i];
        if (const SChankEntry* name = fields.Find(wed::kName); name && name->DataSize() > 0) {
            p.name.assign(reinterpret_cast<const char*>(fields.GetData(name)), name->DataSize());
            // The stored size counts a terminator as well: a name of 5 bytes gives 6.
            p.nameSize = name->DataSize() + 1;
        }
        CopyInto(fields, wed::kStat, p.state, sizeof p.state);
        CopyInto(fields, wed::kPrm1, p.param1, sizeof p.param1);
        CopyInto(fields, wed::kPrm2, p.param2, sizeof p.param2);
        CopyInto(fields, wed::kPos, p.position, wed::kPointPositionBytes);
    }
    return true;
}

// Reads the nodes as tagged fields like the points. The state must be copied first, because its
// fourth value says how many links to take.
bool CRenderObjectScene::LoadNodes(CMMChankCheck& map) {
    m_nodes.clear();
    const std::size_t count = CountOf(map, wed::kNode);
    if (count == 0) return true;
    m_nodes.resize(count);
    std::size_t i = 0;
    for (const SChankEntry* e = map.Find(wed::kNode); e && i < count; e = map.FindNext(wed::kNode), ++i) {
        CMMChankCheck fields;
        if (fields.Build(map.GetData(e), e->DataSize()) != 0) return false;
        SSceneNode& node = m_nodes[i];
        CopyInto(fields, wed::kStat, node.state, sizeof node.state);
        const SChankEntry* line = fields.Find(wed::kLine);
        const std::int32_t wanted = static_cast<std::int32_t>(node.state[3]);
        // The count is read as signed, so a negative one means no links. It is then held to the
        // whole links present: a wanted 8 with data for 5 gives 5.
        std::size_t n = wanted > 0 ? static_cast<std::size_t>(wanted) : 0;
        const std::size_t whole = line ? line->DataSize() / wed::kNodeLinkBytes : 0;
        if (whole < n) n = whole;
        if (n > wed::kNodeLinksMax) {
            n = wed::kNodeLinksMax;
            // The stored count is lowered together with the cap, so that it does not point past
            // the links array.
            node.state[3] = wed::kNodeLinksMax;
        }
        // A missing "LINE" chunk has made n zero, so line is not null when this runs.
        if (n) std::memcpy(node.links, fields.GetData(line), n * wed::kNodeLinkBytes);
    }
    return true;
}

// The mark is set before any parsing, so it says that an info chunk was reached, not that all of
// it could be read.
bool CRenderObjectScene::LoadInfo(CMMChankCheck& check) {
    m_infoRead = 1;
    if (const SChankEntry* proj = check.Find(wed::kProj)) {
        // The data is copied into a zeroed block of fixed size, so a short chunk reads as zeros in
        // its missing fields and a longer one is cut.
        BYTE block[wed::kProjectionBytes] = {};
        std::memcpy(block, check.GetData(proj), proj->DataSize() < sizeof block ? proj->DataSize() : sizeof block);
        CSceneDataCursor c(block, sizeof block);
        SSceneProjection& p = m_projection;
        p.fieldOfView = c.Float();
        p.nearClip = c.Float();
        p.farClip = c.Float();
        for (float& f : p.params) f = c.Float();
        p.fogOn = c.U32();
        p.fogColor = c.U32();
        p.fogStart = c.Float();
        p.fogEnd = c.Float();
        p.color = c.U32();
        p.bloomOn = c.U32();
        BYTE words[6];
        c.Bytes(words, 6);
        // The three bloom values are 16-bit with the low byte first, taken from six bytes in a
        // row.
        p.bloomBlur = static_cast<WORD>(words[0] | words[1] << 8);
        p.bloomPower = static_cast<WORD>(words[2] | words[3] << 8);
        p.bloomShade = static_cast<WORD>(words[4] | words[5] << 8);
        c.Bytes(p.reserved, sizeof p.reserved);
        // A view that no projection can be built from falls back to the scene defaults.
        if (!Finite(p.fieldOfView) || !(p.fieldOfView > 0 && p.fieldOfView < 180) || !Finite(p.nearClip) ||
            !(p.nearClip > 0) || !Finite(p.farClip) || !(p.farClip > p.nearClip)) {
            // One bad value replaces all three: a field of view of 60 with near 10 and far 5 loses
            // its 60 too. Missing values read as zero also end up here.
            p.fieldOfView = wed::kDefaultFieldOfView;
            p.nearClip = wed::kDefaultNear;
            p.farClip = wed::kDefaultFar;
        }
    }
    const std::size_t count = CountOf(check, wed::kCam);
    if (count == 0) return true;
    try {
        m_cameras.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t i = 0;
    for (const SChankEntry* e = check.Find(wed::kCam); e && i < count; e = check.FindNext(wed::kCam), ++i) {
        SSceneCameraPath& cam = m_cameras[i];
        CSceneDataCursor c(check.GetData(e), e->DataSize());
        // The name has no limit of its own, only the length of the record. After it come position,
        // position keys, rotation and rotation keys, each key list with its count in front.
        cam.name = c.Text(c.Left());
        ReadVec(c, cam.position);
        DWORD keys = c.U32();
        if (!c.Ok() || !ReadSceneCommands(c.Here(), c.Left(), keys, &cam.positionKeys)) return false;
        // ReadSceneCommands works from a pointer and does not move the cursor, so the position
        // keys must be skipped by hand or the rotation would be read from them. The count has
        // already been accepted against the bytes left.
        c.Skip(static_cast<std::size_t>(keys) * wed::kCommandBytes);
        ReadVec(c, cam.rotation);
        keys = c.U32();
        if (!c.Ok() || !ReadSceneCommands(c.Here(), c.Left(), keys, &cam.rotationKeys)) return false;
    }
    return true;
}

// The render nodes hold plain object pointers, so the list is cleared before the objects are
// freed. The channel number passed to ClearScript lies above the last channel and therefore clears
// all three.
void CRenderObjectScene::ReleaseObjects() {
    for (auto& object : m_objects) object->ClearScript(wed::kObjectChannels);
    if (m_renderList) m_renderList->Clear();
    m_renderList.reset();
    m_objects.clear();
}

void CRenderObjectScene::ReleaseElements() {
    // Objects that stay keep no pointer into the freed elements.
    for (auto& object : m_objects) object->SetElement(nullptr);
    for (auto& element : m_elements) element->Release();
    m_elements.clear();
}

// Also takes back the mark that info was read, and puts the projection back to its initial values,
// so nothing of an earlier file shows when the next one has no info chunk.
void CRenderObjectScene::ReleaseInfo() {
    m_infoRead = 0;
    m_projection = SSceneProjection{};
    m_cameras.clear();
}
