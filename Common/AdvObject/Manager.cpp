/*
 * Owns the scene objects and preset module sets, ties each object to a task, and moves the whole
 * state in and out of a checked byte image. A non-null tasks_ is the switch: with it the manager
 * works on real objects, without it the state calls handle only the bytes in stored_. CreateObject
 * and DeserializeState both hand their objects to AddObject, which makes the task before the list
 * takes ownership; DestroyObject cuts that tie before the object is freed. SaveChunk and LoadChunk
 * wrap the image in a length and two CRCs for a file. A second full Initialize needs the creators
 * cleared first, as Release does, because a module type registers only once.
 */
#include "Common/AdvObject/Manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "Common/AdvObject/SaveFormat.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvObject {

namespace {
// A chunk larger than this cannot come from this system (100 objects of a few KB each).
constexpr DWORD kMaxChunkImage = 0x4000000;

// Id 7 with the name "bg" gives AdvObject-7["bg"]; a longer name is cut to fit the buffer,
// terminator included.
void FormatTaskName(char (&out)[1024], DWORD id, const char* name) {
    std::snprintf(out, sizeof out, "AdvObject-%u[\"%s\"]", static_cast<unsigned>(id), name);
}

// The CRC runs over tag and count, 8 bytes, and is then appended without being fed into itself,
// which makes the 10 bytes that ReadBlockHead checks as one unit.
bool WriteBlockHead(BYTE** cursor, DWORD* remaining, const char (&tag)[4], DWORD count) {
    WORD crc = 0;
    return StreamWrite(cursor, remaining, tag, 4, &crc) && WriteU32(cursor, remaining, count, &crc) &&
           WriteCrc(cursor, remaining, crc);
}

// Reads a 10-byte block head: kHrBadSaveData for a wrong tag (or `wrongTag` when given) or CRC.
HRESULT ReadBlockHead(const BYTE** cursor, DWORD* remaining, const char (&tag)[4], HRESULT wrongTag, DWORD* count) {
    // The length test comes first because the checks below read the 10 bytes straight from the
    // cursor. Until all of them pass, neither the cursor nor *count changes.
    if (*remaining < kBlockHeadSize) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    // The tag is tested before the CRC, so a head with both wrong reports wrongTag.
    if (std::memcmp(*cursor, tag, 4) != 0) {
        Trace(TQ_HERE, kLogError, "error");
        return wrongTag;
    }
    // The CRC is taken over all 10 bytes, its own two included; Crc16Damaged judges the value left
    // over, so the stored CRC needs no separate decoding.
    if (Crc16Damaged(Crc16Update(*cursor, kBlockHeadSize, nullptr))) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadSaveData;
    }
    // The count follows the 4 tag bytes, lowest byte first: 2C 01 00 00 reads as 0x12C, or 300.
    const BYTE* p = *cursor + 4;
    *count = static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
             static_cast<DWORD>(p[3]) << 24;
    *cursor += kBlockHeadSize;
    *remaining -= kBlockHeadSize;
    return S_OK;
}

// Stands in as the release callback of a task whose object the manager frees itself, so that the
// ending task does not release it too.
StepResult NothingToRelease(CTaskInfo*) { return kStepDone; }
}  // namespace

bool CPresetModuleSet::RenderModules(CTexture* target, void* context, const RECT* rect, const SDirtyInfo* dirty) {
    // The loop runs over its own copy of the module list, so a Render that changes the set's list
    // does not upset the iteration. The modules' own results are ignored.
    for (CModule* m : std::vector<CModule*>(ModulesByRender())) m->Render(target, context, rect, dirty);
    ClearDirty();
    return true;
}

CManager& GlobalManager() {
    // Built on the first call and destroyed at program exit, where the destructor runs Release. An
    // explicit Release beforehand leaves that last one no objects or tasks to deal with.
    static CManager manager;
    return manager;
}

CManager::~CManager() { Release(); }

HRESULT CManager::Initialize(LONG width, LONG height, CTaskController* tasks, CGraphics* graphics, DWORD n) {
    // A null graphics object is a valid request for a manager that is not live: both links are
    // dropped and the call succeeds, whatever the other arguments are.
    if (!graphics) {
        tasks_ = nullptr;
        graphics_ = nullptr;
        return S_OK;
    }
    // Width and height are only tested for zero here; they are not kept.
    if (!tasks || width == 0 || height == 0 || n == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    try {
        // Reserving n up front means AddWorkRect, which stops at rectCount_ entries, does not
        // reallocate during drawing work.
        workRects_.reserve(n);
    } catch (const std::bad_alloc&) {
        ReportError(TQ_HERE, nullptr, 0, nullptr, "作業用 dirty rects を作成できませんでした。");
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    auto area = std::make_unique<CDirtyArea>();
    if (!area->Create(n, n)) {
        ReportError(TQ_HERE, nullptr, 0, nullptr, "作業用 dirty area を作成できませんでした。");
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    workArea_ = std::move(area);
    rectCount_ = n;
    // Walks the table up to the row with a null creator. A type that is already registered makes
    // the whole call fail.
    for (const SModuleFactoryRow* row = GetModuleFactoryTable(); row->creator; ++row) {
        const HRESULT hr = RegisterModuleCreator(row->type, row->creator);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    // The links are set last, so when a manager that was not live fails in a step above, IsLive
    // stays false.
    tasks_ = tasks;
    graphics_ = graphics;
    buffer_ = nullptr;
    return S_OK;
}

void CManager::Release() {
    // Clearing the map does not strand existing modules, since CreateModule gave each one its own
    // creator pointer to be destroyed through.
    creators_.clear();
    presets_.clear();
    // Objects go while the task and graphics links are still set; only afterwards does the manager
    // stop being live.
    DeleteAllObjects();
    workRects_.clear();
    workRects_.shrink_to_fit();
    workArea_.reset();
    stored_.clear();
    tasks_ = nullptr;
    graphics_ = nullptr;
    buffer_ = nullptr;
}

// ---- objects ----

CObject* CManager::CreateObject(DWORD id, DWORD drawOrder, DWORD attributes, const char* name) {
    if (!IsLive()) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    CObject* object = FindObject(id);
    if (object) {
        // An id that is taken is an error unless the caller asks for reuse and the object still
        // has its task.
        if (!(attributes & kAttrReuse) || !object->GetTask()) {
            Trace(TQ_HERE, kLogError, "error");
            return nullptr;
        }
        // Reuse keeps the object with its old name, and the name argument is ignored. Only the
        // kAttrBand bits and the draw order change, so the task's draw priority must be computed
        // again from the new values.
        char taskName[1024];
        FormatTaskName(taskName, id, object->GetName());
        object->GetTask()->SetName(taskName);
        object->SetAttributes((object->GetAttributes() & ~kAttrBand) | (attributes & kAttrBand));
        object->SetDrawOrder(drawOrder);
        ChangeTaskDrawPriority(object->GetTask(),
                               ComputeObjectDrawPriority(object->GetAttributes(), object->GetDrawOrder()));
    } else {
        auto created = std::unique_ptr<CObject>(new (std::nothrow) CObject());
        if (!created) {
            Trace(TQ_HERE, kLogError, "error");
            return nullptr;
        }
        created->SetId(id);
        created->SetName(name);
        // Only the bits in this mask are taken from the caller: 0x433 is stored as 0x430. Request
        // flags outside it do not end up on the object.
        created->SetAttributes(attributes & 0x430);
        created->SetDrawOrder(drawOrder);
        // Kept hidden until AddObject has succeeded; the common exit below makes new and reused
        // objects visible alike.
        created->SetVisible(false);
        object = created.get();
        const HRESULT hr = AddObject(std::move(created));
        if (FAILED(hr)) {
            ReportHResult(TQ_HERE, hr);
            return nullptr;
        }
    }
    object->SetVisible(true);
    return object;
}

// Takes ownership in every case: on failure the object is destroyed with the parameter. The id is
// not checked for duplicates here, so callers must do that first, as CreateObject does with
// FindObject and DeserializeState with its id set.
HRESULT CManager::AddObject(std::unique_ptr<CObject> object) {
    if (!object) return E_INVALIDARG;
    object->SetManager(this);
    char taskName[1024];
    FormatTaskName(taskName, object->GetId(), object->GetName());
    const DWORD priority = ComputeObjectDrawPriority(object->GetAttributes(), object->GetDrawOrder());
    // The dirty area gets the capacity given to Initialize, or 10 rectangles when none has been
    // set.
    if (!object->CreateDirtyArea(rectCount_ ? rectCount_ : 10)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    HRESULT hr = object->CreateTask(priority, kObjectMovePriority, taskName);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    LONG w = 0, h = 0;
    // The size is read and set again unchanged, so the object passes through SetSizeWH once its
    // task and dirty area exist.
    object->GetSize(&w, &h);
    if (!object->SetSizeWH(w, h)) {
        Trace(TQ_HERE, kLogError, "error");
        CTaskInfo* task = object->GetTask();
        // The task is not registered yet, so it is deleted directly instead of killed. Callback
        // and work pointer are replaced first, and the object forgets the task, so neither side is
        // left pointing at the other.
        task->SetReleaseCallback(NothingToRelease);
        task->SetWork(nullptr);
        object->ForgetTask();
        DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    // The task pointer must be fetched before the move, which leaves object null. The list owns
    // the object before the task is shown and registered.
    CTaskInfo* task = object->GetTask();
    objects_.push_back(std::move(object));
    ShowTask(task);
    RegisterTask(nullptr, task);
    return S_OK;
}

CObject* CManager::FindObject(DWORD id) const {
    for (const auto& o : objects_)
        if (o->GetId() == id) return o.get();
    return nullptr;
}

// Returns a snapshot of non-owning pointers. Adding or removing objects does not disturb a loop
// over it, but a pointer to a destroyed object is no longer valid.
std::vector<CObject*> CManager::Objects() const {
    std::vector<CObject*> out;
    out.reserve(objects_.size());
    for (const auto& o : objects_) out.push_back(o.get());
    return out;
}

bool CManager::DestroyObject(CObject* object) {
    if (!object) return false;
    // The search compares addresses only; the object itself is not touched until it is known to be
    // in the list.
    auto it = std::find_if(objects_.begin(), objects_.end(), [object](const auto& o) { return o.get() == object; });
    // Only the objects of this manager are its to delete.
    if (it == objects_.end()) return false;
    // Both sides let go of each other before KillTask, so the task no longer leads to the object
    // when it ends.
    if (CTaskInfo* task = object->GetTask()) {
        task->SetReleaseCallback(NothingToRelease);
        task->SetWork(nullptr);
        object->ForgetTask();
        KillTask(task);
    }
    // Ownership moves out before the erase, so the object's destructor runs at the end of this
    // function, when FindObject and Objects no longer return it.
    std::unique_ptr<CObject> owned = std::move(*it);
    objects_.erase(it);
    return true;
}

bool CManager::DeleteObject(DWORD id) {
    CObject* object = FindObject(id);
    return object && DestroyObject(object);
}

bool CManager::DeleteObjectIfRegistered(CObject* object) { return DestroyObject(object); }

// Each round removes the front object, which is in the list by definition, so the loop ends.
// Taking the front anew each time also copes with a destructor that removes further objects.
void CManager::DeleteAllObjects() {
    while (!objects_.empty()) DestroyObject(objects_.front().get());
}

HRESULT CManager::RestoreAllObjects() {
    for (CObject* o : Objects()) {
        const HRESULT hr = o->RestoreAfterLoad();
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

// ---- modules and presets ----

HRESULT CManager::RegisterModuleCreator(DWORD type, ModuleCreator creator) {
    if (!creator) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    // The first registration of a type wins; it is refused rather than replaced, so modules of one
    // type all come from one creator until the map is cleared.
    if (creators_.count(type)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    creators_[type] = creator;
    return S_OK;
}

ModuleCreator CManager::FindModuleCreator(DWORD type) const {
    const auto it = creators_.find(type);
    return it == creators_.end() ? nullptr : it->second;
}

CModule* CManager::CreateModule(DWORD type) {
    const ModuleCreator creator = FindModuleCreator(type);
    if (!creator) {
        ReportError(TQ_HERE, nullptr, 0, nullptr, "指定されたモジュールは登録されていません。: Type=%u",
                    static_cast<unsigned>(type));
        return nullptr;
    }
    // Called with null, the creator makes a module; the same pointer is stored in it because
    // DestroyThroughCreator later passes the module back to be deleted. The caller owns the
    // result.
    CModule* module = creator(nullptr);
    if (!module) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    module->SetCreator(creator);
    return module;
}

CPresetModuleSet* CManager::FindPresetSet(DWORD id) const {
    for (const auto& s : presets_)
        if (s->GetId() == id) return s.get();
    return nullptr;
}

HRESULT CManager::AddPresetSet(std::unique_ptr<CPresetModuleSet> set) {
    if (!set) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    set->SetManager(this);
    presets_.push_back(std::move(set));
    return S_OK;
}

// ---- image atlas ----

bool CManager::SetImageBuffer(CImageBuffer* buffer) {
    if (buffer && !buffer->IsCreated()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Without graphics only null is accepted, and buffer_ stays as it is.
    if (!graphics_) {
        if (buffer) Trace(TQ_HERE, kLogError, "error");
        return !buffer;
    }
    // The buffer is borrowed, not owned, and null detaches it. Each object is marked dirty because
    // its picture has to be drawn again for the new buffer.
    buffer_ = buffer;
    for (const auto& o : objects_) o->MarkDirty(nullptr);
    return true;
}

HRESULT CManager::AllocateImageBlock(DWORD w, DWORD h, SBlockPlace* place, WORD* handle) {
    if (!buffer_) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrNoManager;
    }
    return buffer_->AllocateBlock(w, h, place, handle);
}

HRESULT CManager::AllocateImageBlockAt(DWORD w, DWORD h, SBlockPlace* place, WORD* handle) {
    if (!buffer_) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrNoManager;
    }
    return buffer_->AllocateBlockAt(w, h, place, handle);
}

HRESULT CManager::ReleaseImageBlock(WORD handle) {
    if (!buffer_) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrNoManager;
    }
    return buffer_->FreeBlock(handle);
}

void CManager::AddWorkRect(const RECT& rect) {
    // At capacity 3 a fourth rectangle is dropped, so a full list may no longer cover everything
    // that changed.
    if (workRects_.size() < rectCount_) workRects_.push_back(rect);
}

// ---- state image ----

HRESULT CManager::SerializeState(std::vector<BYTE>* out) const {
    if (!out) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    if (!IsLive()) {
        *out = stored_;
        return S_OK;
    }
    std::vector<const CObject*> saved;
    // The exact size is added up before anything is written: two heads plus each record. No
    // presets and no saveable objects give 20 bytes. GetSavedSize must therefore agree with what
    // SaveHeader and SaveModules write.
    DWORD size = 2 * kBlockHeadSize;
    for (const auto& s : presets_) size += s->GetSavedSize();
    for (const auto& o : objects_)
        if (o->IsSaveable()) {
            saved.push_back(o.get());
            size += o->GetSavedSize();
        }
    out->assign(size, 0);
    BYTE* cursor = out->data();
    DWORD remaining = size;
    if (!WriteBlockHead(&cursor, &remaining, kTagPresets, static_cast<DWORD>(presets_.size()))) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    HRESULT hr;
    for (const auto& s : presets_) {
        if (FAILED(hr = s->SaveHeader(&cursor, &remaining)) || FAILED(hr = s->SaveModules(&cursor, &remaining)))
            return ReportHResult(TQ_HERE, hr);
    }
    // The count is that of the collected list, not of objects_; counting objects that are not
    // saveable would make the reader expect records that were not written.
    if (!WriteBlockHead(&cursor, &remaining, kTagObjects, static_cast<DWORD>(saved.size()))) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    for (const CObject* o : saved) {
        if (FAILED(hr = o->SaveHeader(&cursor, &remaining)) || FAILED(hr = o->SaveModules(&cursor, &remaining)))
            return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

HRESULT CManager::DeserializeState(const std::vector<BYTE>* bytes) {
    if (!bytes) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    if (!IsLive()) {
        // A manager that is not live keeps the bytes unread; their structure is checked once a
        // live manager loads them.
        stored_ = *bytes;
        return S_OK;
    }
    // Two passes over the same bytes: the first builds nothing that stays, so a damaged image
    // leaves the objects on screen as they were; the second replaces them.
    for (int pass = 0; pass < 2; ++pass) {
        const bool apply = pass == 1;
        const BYTE* cursor = bytes->data();
        DWORD remaining = static_cast<DWORD>(bytes->size());
        if (remaining < kBlockHeadSize) {
            Trace(TQ_HERE, kLogError, "error");
            return kHrBadSaveData;
        }
        DWORD count = 0;
        HRESULT hr = ReadBlockHead(&cursor, &remaining, kTagPresets, kHrBadSaveData, &count);
        if (FAILED(hr)) return hr;
        if (apply) DeleteAllPresetSets();
        std::set<DWORD> ids;
        for (DWORD i = 0; i < count; ++i) {
            auto set = std::unique_ptr<CPresetModuleSet>(new (std::nothrow) CPresetModuleSet());
            if (!set) return E_OUTOFMEMORY;
            set->SetManager(this);
            DWORD modules = 0;
            if (FAILED(hr = set->LoadHeader(&cursor, &remaining, &modules))) return hr;
            // Two preset sets with the same id make the image invalid, since FindPresetSet could
            // reach only the first.
            if (!ids.insert(set->GetId()).second) {
                Trace(TQ_HERE, kLogError, "error");
                return kHrBadSaveData;
            }
            if (FAILED(hr = set->LoadModules(&cursor, &remaining, modules))) return hr;
            if (apply && FAILED(hr = AddPresetSet(std::move(set)))) return hr;
        }
        if (FAILED(hr = ReadBlockHead(&cursor, &remaining, kTagObjects, E_FAIL, &count))) return hr;
        if (apply) DeleteAllObjects();
        // Preset sets and objects are numbered separately, so a set 5 and an object 5 may stand in
        // the same image.
        ids.clear();
        for (DWORD i = 0; i < count; ++i) {
            auto object = std::unique_ptr<CObject>(new (std::nothrow) CObject());
            if (!object) return E_OUTOFMEMORY;
            // The object is flagged as restoring before anything is read into it or a task is made
            // for it.
            object->SetRestoring();
            object->SetManager(this);
            DWORD modules = 0;
            if (FAILED(hr = object->LoadHeader(&cursor, &remaining, &modules))) return hr;
            if (!ids.insert(object->GetId()).second) {
                Trace(TQ_HERE, kLogError, "error");
                return kHrBadSaveData;
            }
            // The checking pass reads the modules into an object that has no task and is dropped
            // at the end of the round; reading them is still needed to move the cursor to the next
            // record.
            if (!apply) {
                if (FAILED(hr = object->LoadModules(&cursor, &remaining, modules))) return hr;
                continue;
            }
            // Taken before the move empties object. The object joins the manager first, so its
            // task and dirty area exist while its modules load; if that fails, the half-loaded
            // object is removed again.
            CObject* added = object.get();
            if (FAILED(hr = AddObject(std::move(object)))) return ReportHResult(TQ_HERE, hr);
            if (FAILED(hr = added->LoadModules(&cursor, &remaining, modules))) {
                DestroyObject(added);
                return hr;
            }
        }
    }
    return S_OK;
}

HRESULT CManager::SaveChunk(HANDLE file) const {
    std::vector<BYTE> image;
    if (IsLive()) {
        const HRESULT hr = SerializeState(&image);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    // A manager that is not live writes stored_ directly, without copying it.
    const std::vector<BYTE>& bytes = IsLive() ? image : stored_;
    BYTE head[10];
    std::memcpy(head, kTagChunk, 4);
    const DWORD n = static_cast<DWORD>(bytes.size());
    for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<BYTE>(n >> (8 * i));
    const WORD headCrc = Crc16Update(head, 8, nullptr);
    head[8] = static_cast<BYTE>(headCrc >> 8);
    head[9] = static_cast<BYTE>(headCrc);
    // The body CRC starts from the chunk tag, not from zero, so LoadChunk must seed it the same
    // way. A 20-byte image becomes a chunk of 10 + 20 + 2 = 32 bytes.
    WORD crc = Crc16Update(kTagChunk, 4, nullptr);
    if (!WriteFileCrc(file, head, 10, nullptr) || (n && !WriteFileCrc(file, bytes.data(), n, &crc))) {
        return ReportHResult(TQ_HERE, HResultFromLastError());
    }
    const BYTE tail[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    if (!WriteFileCrc(file, tail, 2, nullptr)) return ReportHResult(TQ_HERE, HResultFromLastError());
    return S_OK;
}

HRESULT CManager::LoadChunk(HANDLE file) {
    BYTE head[10];
    if (!ReadFileCrc(file, head, 10, nullptr)) return ReportHResult(TQ_HERE, HResultFromLastError());
    if (std::memcmp(head, kTagChunk, 4) != 0 || Crc16Damaged(Crc16Update(head, 10, nullptr))) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadSaveData;
    }
    const DWORD n = static_cast<DWORD>(head[4]) | static_cast<DWORD>(head[5]) << 8 |
                    static_cast<DWORD>(head[6]) << 16 | static_cast<DWORD>(head[7]) << 24;
    // The length is limited to 64 MiB before it sizes the buffer below.
    if (n > kMaxChunkImage) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadSaveData;
    }
    std::vector<BYTE> bytes(n);
    WORD crc = Crc16Update(kTagChunk, 4, nullptr);
    BYTE tail[2];
    // The tail goes through the same running CRC, which lets Crc16Damaged judge body and stored
    // CRC together.
    if ((n && !ReadFileCrc(file, bytes.data(), n, &crc)) || !ReadFileCrc(file, tail, 2, &crc))
        return ReportHResult(TQ_HERE, HResultFromLastError());
    if (Crc16Damaged(crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadSaveData;
    }
    if (!IsLive()) {
        stored_ = std::move(bytes);
        return S_OK;
    }
    const HRESULT hr = DeserializeState(&bytes);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

HRESULT CManager::CopyStateFrom(const CManager* other) {
    if (!other || other == this) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    HRESULT hr;
    // A live manager takes state only from one that is not live, by loading its bytes. One that is
    // not live accepts both kinds: a live source is serialized into stored_, another has its bytes
    // copied.
    if (IsLive()) {
        if (other->IsLive()) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
        hr = DeserializeState(&other->stored_);
    } else {
        hr = other->SerializeState(&stored_);
    }
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

HRESULT CManager::ResetStoredState() {
    if (IsLive()) return kHrNoManager;
    // Writes a valid image with zero sets and zero objects. An empty vector would not do:
    // DeserializeState refuses fewer bytes than one head, while this image loads and leaves a live
    // manager with no sets or objects.
    stored_.assign(kEmptyImageSize, 0);
    BYTE* cursor = stored_.data();
    DWORD remaining = kEmptyImageSize;
    WriteBlockHead(&cursor, &remaining, kTagPresets, 0);
    WriteBlockHead(&cursor, &remaining, kTagObjects, 0);
    return S_OK;
}

}  // namespace AdvObject
