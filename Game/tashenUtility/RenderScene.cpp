/*
 * Takes one scene from its archive to the screen. OpenFile comes first: it opens the content and
 * refuses a scene without stored digests. After that, ReadScene reads everything in one pass, or
 * LoadSurfElemObj, LoadTextureChunk and LoadInfo read their parts, comparing each chunk with its
 * digest before parsing it. LoadTexture then needs the texture table and the paths kept by
 * OpenFile, and UpdateTexture ties the finished textures to the materials. Draw steps the scripts
 * and draws the render list on the device given to SetupDevice. Failing steps leave a text in
 * m_message and often a code in m_lastResult.
 */
#include "Game/tashenUtility/RenderScene.h"

#include "Common/TaskSystem/ExitError.h"
#include "Game/tashenUtility/RenderStateCache.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/MD5.h"
#include "Lib/app/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// The digest entries of the tags read again with verification.
constexpr int kElemEntry = 2;
constexpr int kObjEntry = 3;
constexpr int kSurfEntry = 4;
constexpr int kTxtrEntry = 5;
constexpr int kInfoEntry = 7;

int IgnoreSceneLog(int, const char*, int, int) { return 1; }

// Folder part (with its separator) and the rest of a path.
std::string FolderOf(const std::string& path) {
    // Either separator ends the folder, whichever comes last: "data\map/x.wed" gives "data\map/".
    // A bare file name gives an empty string.
    const std::size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}
std::string NameOf(const std::string& path) {
    const std::size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}
std::string StemOf(const std::string& path) {
    // The folder is cut off first, so a dot in a folder name is not taken for the extension:
    // "a.b\c" gives "c". Only the last dot counts, so "x.y.wed" gives "x.y".
    const std::string name = NameOf(path);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
std::string ExtensionOf(const std::string& path) {
    const std::string name = NameOf(path);
    const std::size_t dot = name.find_last_of('.');
    // The dot stays in the result, so StemOf plus ExtensionOf gives back the whole file name.
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Gives the data of the check's entry 0. The size is written in either case, as 0 when there is no
// such entry.
const BYTE* ChunkBytes(CMMChankCheck& check, std::size_t* size) {
    const SChankEntry* entry = check.Find(0);
    *size = entry ? entry->DataSize() : 0;
    return check.GetData(entry);
}

}  // namespace

// A macro, so that __FILE__ and __LINE__ name the place of the failure and not SetMessage itself.
// It calls a member, so it works only inside CRenderScene methods.
#define SCENE_MESSAGE(function, ...) SetMessage(__FILE__, __LINE__, function, __VA_ARGS__)

CRenderScene::CRenderScene() { m_content.SetLogCallback(IgnoreSceneLog); }

CRenderScene::~CRenderScene() { Release(); }

void CRenderScene::SetMessage(const char* file, int line, const char* function, const char* format, ...) {
    int n = std::snprintf(m_message, sizeof m_message, "File : %s (%d) - %s() : ", file, line, function);
    // snprintf returns the length the whole prefix needs, even when it was cut. Leaving here keeps
    // the subtraction below from wrapping around. With a prefix of 100 characters, 1945 of the
    // 2045 bytes remain for the text and its terminator.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof m_message) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_message + n, sizeof m_message - static_cast<std::size_t>(n), format, args);
    va_end(args);
}

// Copies both paths into the object's own buffers, so the caller's strings need not live on. A
// path longer than the buffer is cut to MAX_PATH - 1 characters. A null archive leaves slot 0 as
// it was.
void CRenderScene::SetPathSlot(const char* archive, const char* scenePath) {
    if (archive) {
        std::snprintf(m_paths[0], sizeof m_paths[0], "%s", archive);
        m_pathPointers[0] = m_paths[0];
    }
    std::snprintf(m_paths[1], sizeof m_paths[1], "%s", scenePath);
    m_pathPointers[1] = m_paths[1];
}

HRESULT CRenderScene::OpenFile(const char* archive, const char* content) {
    static const char* const kName = "CRenderScene::OpenFile";
    ReleaseContents();
    CloseFile();
    if (!archive || !content) return E_INVALIDARG;
    // The archive's stem becomes the folder: "data\scene.pak" with "map01.wed" gives
    // "scene\map01.wed". LoadTexture later derives the 4ag path from this.
    const std::string scenePath = StemOf(archive) + "\\" + content;
    m_reader.reset(new (std::nothrow) CArchiveReader);
    if (!m_reader) return E_FAIL;
    const HRESULT hr = OpenArchiveContent(m_reader.get(), archive, content);
    if (FAILED(hr)) {
        SCENE_MESSAGE(kName, "アーカイブファイル [%s] が見つからなかったか、コンテンツ [%s] が見つからなかった。", archive,
                      content);
        m_lastResult = hr;
        ReportFatalHResult(TQ_HERE, hr);
        m_reader.reset();
        return hr;
    }
    // The handle still belongs to the reader; m_file only borrows it, which is why CloseFile
    // closes one or the other but not both.
    m_file = m_reader->Handle();
    const DWORD size = m_reader->WindowSize();
    SetPathSlot(archive, scenePath.c_str());
    if (!m_content.Open(m_file, size)) {
        SCENE_MESSAGE(kName, "シーンファイルのオープンに失敗しました。");
        m_lastResult = E_FAIL;
        return E_FAIL;
    }
    if (!m_content.HasMd5Chunk()) {
        SCENE_MESSAGE(kName, "シーンファイルに MD5 が保存されていません。");
        // False leaves the handle to the reader. The content forgets it, so IsOpen is false
        // afterwards and the chunk loaders return E_FAIL.
        m_content.Close(false);
        m_lastResult = E_FAIL;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CRenderScene::ReadScene() {
    static const char* const kName = "CRenderScene::ReadScene";
    if (!m_content.IsOpen()) return E_FAIL;
    ReleaseContents();
    // The invalid handle tells the content to use the chunk lists OpenFile has already opened
    // instead of opening a file itself.
    if (!m_content.LoadAll(RenderStateCache_GetDevice(), INVALID_HANDLE_VALUE, 0)) {
        SCENE_MESSAGE(kName, "シーンファイルのオブジェクトのロードに失敗しました。");
        return m_lastResult = kHrBadData;
    }
    if (!m_content.LoadMapAndInfo(INVALID_HANDLE_VALUE, 0)) {
        SCENE_MESSAGE(kName, "シーンファイルの拠点データのロードに失敗しました。");
        return m_lastResult = kHrBadData;
    }
    return S_OK;
}

// A missing digest, missing data and a failed MD5 step give the same false as a real mismatch, so
// callers cannot tell them apart.
bool CRenderScene::CheckChunkMd5(int tagIndex, CMMChankCheck& chunk) {
    char stored[wed::kDigestChars + 1] = {};
    if (!m_content.HasMd5Chunk() || !m_content.GetMd5String(tagIndex, stored, sizeof stored)) return false;
    std::size_t size = 0;
    const BYTE* data = ChunkBytes(chunk, &size);
    CMD5 md5;
    if (!data || !md5.Init() || !md5.Update(data, static_cast<DWORD>(size))) return false;
    const char* text = md5.GetHexString();
    // The comparison is by bytes, so letter case counts. The last test requires the stored text to
    // end right after the digest.
    return text && std::memcmp(text, stored, wed::kDigestChars) == 0 && stored[wed::kDigestChars] == 0;
}

// A chunk that is absent is skipped without error. E_FAIL means that the file is not open or a
// digest check failed; kHrBadData means that the data could not be loaded or bound.
HRESULT CRenderScene::LoadSurfElemObj() {
    if (!m_content.IsOpen()) return E_FAIL;
    // Released in the reverse of the load order below: objects, then elements, then materials.
    m_content.ReleaseObjects();
    m_content.ReleaseElements();
    m_content.Materials().Clear();
    CMMChankCheck check;
    if (m_content.FindChunk(check, wed::kSurf)) {
        if (!CheckChunkMd5(kSurfEntry, check)) return E_FAIL;
        if (!m_content.LoadMaterial(check)) return kHrBadData;
    }
    if (m_content.FindChunk(check, wed::kElem)) {
        if (!CheckChunkMd5(kElemEntry, check)) return E_FAIL;
        if (!m_content.LoadElement(RenderStateCache_GetDevice(), check)) return kHrBadData;
    }
    // Without elements the object chunk is not even looked for, but BindObjects still runs and
    // decides the result.
    if (m_content.GetElementCount() > 0 && m_content.FindChunk(check, wed::kObj)) {
        if (!CheckChunkMd5(kObjEntry, check)) return E_FAIL;
        if (!m_content.LoadObject(check)) return kHrBadData;
    }
    return m_content.BindObjects() ? S_OK : kHrBadData;
}

// The table and the list go together, because LoadTexture sets the list up from the table.
void CRenderScene::ReleaseTextures() {
    m_content.Textures().Clear();
    m_textureList.Release();
}

// Fills only the texture table; the images themselves are loaded by LoadTexture. A scene without
// the chunk succeeds with an empty table.
HRESULT CRenderScene::LoadTextureChunk() {
    if (!m_content.IsOpen()) return E_FAIL;
    ReleaseTextures();
    CMMChankCheck check;
    if (!m_content.FindChunk(check, wed::kTxtr)) return S_OK;
    if (!CheckChunkMd5(kTxtrEntry, check)) return E_FAIL;
    return m_content.LoadTexture(check) ? S_OK : kHrBadData;
}

HRESULT CRenderScene::LoadInfo() {
    if (!m_content.IsOpen()) return E_FAIL;
    m_content.ReleaseInfo();
    CMMChankCheck check;
    if (!m_content.FindChunk(check, wed::kInfo)) return S_OK;
    if (!CheckChunkMd5(kInfoEntry, check)) return E_FAIL;
    std::size_t size = 0;
    const BYTE* data = ChunkBytes(check, &size);
    CMMChankCheck info;
    // The chunk's data is itself a row of sub-chunks, so a second list is built over the same
    // bytes. LoadInfo runs only when Build returns 0.
    if (info.Build(data, static_cast<long long>(size)) == 0 && !m_content.LoadInfo(info)) return E_FAIL;
    SetDefaultCamera();
    m_fogEnable = 1;
    return ApplyFogParams();
}

HRESULT CRenderScene::GetSceneParams(SSceneParams* out) const {
    if (!out) return S_OK;
    if (!m_content.IsInfoRead()) {
        *out = SSceneParams{{75.0f, 40.0f, 600.0f, 1500.0f}, 0, 0xFFFFFFFF, 2500.0f, 500.0f, 0, 4, 255, 0, 0xFF000000};
        return S_OK;
    }
    // SSceneParams lists the fog end before the fog start, the reverse of SSceneProjection, and
    // the initializer goes by position. Swapping the two would compile without complaint. The
    // switches are reduced to 0 or 1, so a stored 5 comes out as 1.
    const SSceneProjection& p = m_content.GetProjection();
    *out = SSceneParams{{p.params[0], p.params[1], p.params[2], p.params[3]},
                        p.fogOn ? 1u : 0u,
                        p.fogColor,
                        p.fogEnd,
                        p.fogStart,
                        p.bloomOn ? 1u : 0u,
                        p.bloomBlur,
                        p.bloomPower,
                        p.bloomShade,
                        p.color};
    return S_OK;
}

// Sets m_fogEnable on both paths, so its earlier value does not matter. Draw hands the flag to the
// render state and to m_fog.
HRESULT CRenderScene::ApplyFogParams() {
    if (!m_content.IsInfoRead()) {
        m_fogEnable = 0;
        return S_OK;
    }
    const SSceneProjection& p = m_content.GetProjection();
    m_fog.SetMode(D3DFOG_LINEAR);
    m_fog.SetColor(p.fogColor);
    m_fog.SetRange(p.fogStart, p.fogEnd);
    m_fogEnable = p.fogOn != 0 ? 1 : 0;
    return S_OK;
}

// The aspect ratio is 4:3 with or without projection data. LoadInfo calls this, so a projection
// set through SetProjection before it is replaced.
HRESULT CRenderScene::SetDefaultCamera() {
    if (m_content.IsInfoRead()) {
        const SSceneProjection& p = m_content.GetProjection();
        m_camera.SetProjection(p.fieldOfView, 1.3333334f, p.nearClip, p.farClip);
    } else {
        m_camera.SetProjection(43.53f, 1.3333334f, 50.0f, 6000.0f);
    }
    return S_OK;
}

// With synchronous false, S_OK means only that the worker was registered. The caller then polls
// IsTextureLoadingFinished and calls UpdateTexture once it is true.
HRESULT CRenderScene::LoadTexture(bool synchronous) {
    static const char* const kName = "CRenderScene::LoadTexture";
    if (m_content.Textures().Count() == 0) {
        SCENE_MESSAGE(kName, "テクスチャ情報がありません。処理はスキップされます。");
        m_lastResult = S_OK;
        return S_OK;
    }
    if (!m_pathPointers[1]) {
        SCENE_MESSAGE(kName, "ファイルがまだオープンされていません。");
        return m_lastResult = E_INVALIDARG;
    }
    const std::string scenePath = m_pathPointers[1];
    // "scene\map01.wed" becomes "scene\map010000.4ag" behind the data folder. No separator is
    // added, so g_DataFolder must bring its own.
    const std::string path4ag = std::string(g_DataFolder) + FolderOf(scenePath) + StemOf(scenePath) + "0000.4ag";
    std::string archive;
    // The folder given to OpenFile is dropped: "data\scene.pak" is looked for as "scene.pak" in
    // the data folder.
    if (m_pathPointers[0])
        archive = std::string(g_DataFolder) + StemOf(m_pathPointers[0]) + ExtensionOf(m_pathPointers[0]);
    const char* archivePath = m_pathPointers[0] ? archive.c_str() : nullptr;
    HRESULT hr = m_textureList.SetupFromList(&m_content.Textures());
    if (FAILED(hr)) {
        SCENE_MESSAGE(kName, "テクスチャリストのセットアップに失敗しました。");
        return m_lastResult = hr;
    }
    if (synchronous) {
        hr = m_textureList.LoadTexture(archivePath, path4ag.c_str(), 0);
        if (FAILED(hr)) SCENE_MESSAGE(kName, "テクスチャの同期ロードに失敗しました。");
    } else {
        hr = m_textureList.LoadTextureAS(archivePath, path4ag.c_str());
        if (FAILED(hr)) SCENE_MESSAGE(kName, "テクスチャの非同期ロードのワーカー登録に失敗しました。");
    }
    if (FAILED(hr)) m_lastResult = hr;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CRenderScene::UpdateTexture() {
    static const char* const kName = "CRenderScene::UpdateTexture";
    HRESULT hr = S_OK;
    // A false answer has two meanings: a failure code in hr is passed on, anything else means
    // there is no finished work yet and the caller may ask again.
    if (!IsTextureLoadingFinished(&hr)) return FAILED(hr) ? hr : kHrNoWorkOrBusy;
    hr = m_textureList.UpdateAll();
    if (FAILED(hr)) {
        SCENE_MESSAGE(kName, "テクスチャの Update 更新に失敗しました。");
        return m_lastResult = hr;
    }
    return RestorTexture();
}

HRESULT CRenderScene::RestorTexture() {
    static const char* const kName = "CRenderScene::RestorTexture";
    HRESULT hr = S_OK;
    if (!IsTextureLoadingFinished(&hr)) return FAILED(hr) ? hr : kHrNoWorkOrBusy;
    hr = m_textureList.LinkToScene();
    if (FAILED(hr)) {
        SCENE_MESSAGE(kName, "テクスチャの関連づけに失敗しました。");
        return m_lastResult = hr;
    }
    // Runs only after LinkToScene has succeeded, since the materials take their textures from the
    // scene's table.
    m_content.LinkMaterialTextures();
    return S_OK;
}

void CRenderScene::StepScripts(DWORD milliseconds) {
    if (milliseconds == 0) return;
    // Scripts count in seconds: a step of 16 ms becomes 0.016.
    const float seconds = static_cast<float>(milliseconds) / 1000.0f;
    for (int i = 0; i < m_content.GetElementCount(); ++i) m_content.Element(i).StepScripts(seconds);
    for (int i = 0; i < m_content.GetObjectCount(); ++i) {
        CRenderObject& object = m_content.Object(i);
        // Objects without a running script are passed over, so their changedMark keeps its value.
        // Elements are stepped regardless.
        if (!object.HasRunningScript()) continue;
        object.changedMark = 1;
        object.StepScripts(seconds);
    }
}

HRESULT CRenderScene::Draw(DWORD milliseconds, const D3DXMATRIX* parent) {
    CRenderListNode* list = m_content.GetRenderList();
    // Without a render list the frame succeeds at once, and the scripts do not advance by its time
    // step.
    if (!list) return S_OK;
    RenderStateCache_ApplyStateBlock();
    if (m_hardwareVertexProcessing) {
        // A device that is not mixed refuses the switch; the frame draws all the same.
        if (IDirect3DDevice9* device = RenderStateCache_GetDevice()) device->SetSoftwareVertexProcessing(FALSE);
    }
    m_camera.Apply();
    RenderStateCache_SetRenderState(D3DRS_FOGENABLE, m_fogEnable);
    m_fog.Apply(m_fogEnable != 0, true);
    StepScripts(milliseconds);
    if (FAILED(list->Draw(parent, nullptr))) {
        // The state block is captured on this path too, so each one applied at the start of a
        // frame is matched by a capture. EndFrame is left out after a failed draw.
        RenderStateCache_CaptureStateBlock();
        return E_FAIL;
    }
    list->EndFrame();
    RenderStateCache_CaptureStateBlock();
    return S_OK;
}

// Must succeed before the first Draw, which gets its device from the cache. Camera and fog receive
// the device only once the cache is initialised.
HRESULT CRenderScene::SetupDevice(const D3DCAPS9* caps, IDirect3DDevice9* device) {
    if (!device) return E_FAIL;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    if (FAILED(RenderStateCache_Init(caps, device))) return E_FAIL;
    m_camera.SetDevice(device);
    m_fog.SetDevice(device);
    return S_OK;
}

// Ends file access but keeps the content already read, so a loaded scene can still be drawn. The
// paths stay as well, and LoadTexture can still use them.
void CRenderScene::CloseFile() {
    if (m_reader) {
        m_reader->Close();
        m_reader.reset();
    } else if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
    }
    m_content.Close(false);
    m_file = INVALID_HANDLE_VALUE;
}

// Leaves the file open, which lets ReadScene clear the old content and read it again from the same
// chunk lists.
void CRenderScene::ReleaseContents() {
    m_content.ReleaseInfo();
    m_camera.ClearScripts();
    m_content.ReleasePoints();
    m_content.ReleaseNodes();
    m_content.ReleaseObjects();
    m_content.ReleaseElements();
    m_content.Materials().Clear();
    ReleaseTextures();
}

void CRenderScene::ReleaseStateBlock() { RenderStateCache_ReleaseStateBlock(); }

// Also run by the destructor. The state block is not part of this; ReleaseStateBlock has to be
// called for it.
void CRenderScene::Release() {
    CloseFile();
    ReleaseContents();
}
