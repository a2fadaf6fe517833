/*
 * Keeps sound objects and presets in two rings and turns them into a byte image and back. The
 * image is a presets block and then an objects block, each a 10-byte header with the record count
 * followed by the records. A live manager, one with a task controller, writes the image from its
 * rings and merges a loaded one into them; a snapshot only stores the bytes. Types, banks and
 * module factories are looked up by number in registries that must be filled before use. Objects
 * that survive a merge have their tasks suspended until ReopenAll resumes them.
 */
#include "Common/SoundControl/SndManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Common/SoundControl/SoundRequest.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvSound {

CSndManager g_SoundManager;

namespace {

using Ring = CLinkListNode<unsigned long, CSndObject*>;

const struct {
    DWORD type;
    SndModuleFactory factory;
} kFactories[] = {{kModuleTypeNull, &NullModuleFactory}, {kModuleTypeFade, &FadeModuleFactory}, {0, nullptr}};

bool PutCrc(BYTE** cursor, DWORD* remaining, WORD crc) {
    const BYTE bytes[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    return StreamWrite(cursor, remaining, bytes, 2, nullptr);
}

HRESULT WriteBlockHeader(BYTE** cursor, DWORD* remaining, const char* tag, DWORD count) {
    WORD crc = 0;
    if (!StreamWrite(cursor, remaining, tag, 4, &crc) || !StreamWrite(cursor, remaining, &count, 4, &crc) ||
        !PutCrc(cursor, remaining, crc))
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

template <class F>
void ForEach(Ring& head, F f) {
    for (Ring* n = head.Next(); n != &head;) {
        // Fetched before the call so that f may delete the object it is given.
        Ring* next = n->Next();
        f(n->GetValue());
        n = next;
    }
}

HRESULT WriteRecords(Ring& head, CSndManager* manager, bool keptOnly, BYTE** cursor, DWORD* remaining) {
    HRESULT result = S_OK;
    ForEach(head, [&](CSndObject* o) {
        // ForEach can't be left early, so after a failure the remaining objects are passed over
        // here.
        if (FAILED(result) || (keptOnly && !o->IsKeptInImage())) return;
        CSndManager* previous = o->GetManager();
        o->SetManager(manager);
        result = o->SaveState(cursor, remaining);
        if (SUCCEEDED(result)) result = o->SaveModules(cursor, remaining);
        o->SetManager(previous);
    });
    return result;
}

DWORD Count(Ring& head, bool keptOnly) {
    DWORD n = 0;
    ForEach(head, [&](CSndObject* o) { n += !keptOnly || o->IsKeptInImage(); });
    return n;
}

// Must pick the same objects as WriteRecords, since WriteImage sizes its buffer from this sum.
DWORD SizeOf(Ring& head, bool keptOnly) {
    DWORD n = 0;
    ForEach(head, [&](CSndObject* o) {
        if (!keptOnly || o->IsKeptInImage()) n += o->GetImageSize();
    });
    return n;
}

// A name may have at most 15 characters, as the terminator needs the last byte. A null name is
// built from the number, for example "Type7".
bool CopyName(char (&out)[16], const char* name, const char* fallback, DWORD number) {
    if (!name) {
        std::snprintf(out, sizeof out, fallback, static_cast<unsigned>(number));
        return true;
    }
    if (std::strlen(name) >= sizeof out) return false;
    std::strcpy(out, name);
    return true;
}

// The four bytes "AdvM" run through the CRC: the image's CRC starts from there.
WORD AdvmSeed() { return Crc16Update("AdvM", 4, nullptr); }

}  // namespace

HRESULT CSndManager::Init(CTaskController* owner, bool live) {
    if (live) {
        if (!owner) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        for (const auto& row : kFactories)
            if (row.factory) RegisterModuleFactory(row.type, row.factory);
        m_owner = owner;
    } else {
        m_owner = nullptr;
        const HRESULT hr = InitSnapshot();
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    m_cursor = nullptr;
    return S_OK;
}

HRESULT CSndManager::InitSnapshot() {
    if (IsLive()) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    // The image a live manager without presets or objects writes: the empty state.
    CSndManager empty;
    // WriteImage is called directly, since BuildStateImage on a manager that isn't live would only
    // copy its still empty m_image. The result is 20 bytes: two headers with a count of 0.
    return empty.WriteImage(&m_image);
}

// Empties the state but keeps the owner and the registries, so a live manager can go on creating
// objects.
void CSndManager::Reset() {
    ReleasePresets();
    DeleteAllObjects();
    m_image.clear();
    m_cursor = nullptr;
}

void CSndManager::Clear() {
    Reset();
    m_types.Clear();
    m_banks.Clear();
    m_factories.Clear();
}

bool CSndManager::RegisterType(DWORD type, const char* name, SysStateCallback callback) {
    SSysStateInterfaceInfo info{};
    // Numbers run from 0 to 255 and are registered once; a second registration is refused and the
    // first one stays.
    if (type >= 256 || !callback || m_types.FindNode(type) || !CopyName(info.name, name, "Type%u", type)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    info.callback = callback;
    if (!m_types.Add(type, info)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

bool CSndManager::RegisterBank(DWORD bank, const char* name, ImageBankCallback callback) {
    SImageBankInfo info{};
    if (bank >= 256 || !callback || m_banks.FindNode(bank) || !CopyName(info.name, name, "Bank%u", bank)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    info.callback = callback;
    if (!m_banks.Add(bank, info)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

const char* CSndManager::GetTypeName(DWORD type) {
    auto* n = m_types.FindNode(type);
    return n ? n->GetValue().name : "not registered";
}

const char* CSndManager::GetBankName(DWORD bank) {
    auto* n = m_banks.FindNode(bank);
    return n ? n->GetValue().name : "not registered";
}

LONG CSndManager::GetTypeVolume(DWORD type, LONG argument) {
    auto* n = m_types.FindNode(type);
    return n ? n->GetValue().callback(0, argument) : 0;
}

bool CSndManager::SetTypeMute(DWORD type, bool mute) {
    auto* n = m_types.FindNode(type);
    if (!n) return false;
    n->GetValue().callback(2, mute ? 1 : 0);
    return true;
}

bool CSndManager::IsTypeMuted(DWORD type) {
    auto* n = m_types.FindNode(type);
    if (!n) return false;
    // While sound isn't ready, a registered type counts as muted without its callback being asked;
    // an unregistered one has already answered false.
    if (!IsSoundReady()) return true;
    return n->GetValue().callback(1, 0) != 0;
}

HRESULT CSndManager::OpenContent(LONG contentId, COV* player, bool loop, std::string* description) {
    // Set before the checks so that the caller has a text on failure too.
    if (description) *description = "???";
    if (!player) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // A running player is stopped and waited for, without a time limit, before it gets new
    // content. This happens even if the bank then turns out to be unknown.
    if (player->IsActive()) {
        player->Stop();
        player->Wait(INFINITE);
    }
    // Unsigned, so the shift brings in no sign bits. 0x03000012 means content 0x12 of bank 3, and
    // 0x80000001 means content 1 of bank 128.
    const DWORD id = static_cast<DWORD>(contentId);
    auto* n = m_banks.FindNode(id >> 24);
    if (!n) return TraceHr(kHrNotFound, TQ_HERE, kLogError, "error");
    player->SetLoop(loop);
    const HRESULT hr = n->GetValue().callback(id & 0xFFFFFF, player, description);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return hr;
}

bool CSndManager::RegisterModuleFactory(DWORD type, SndModuleFactory factory) {
    if (!factory || m_factories.FindNode(type) || !m_factories.Add(type, factory)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

CSndModule* CSndManager::CreateModule(DWORD type) {
    auto* n = m_factories.FindNode(type);
    CSndModule* module = n ? n->GetValue()(nullptr) : nullptr;
    if (!module) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    // Remembered so that DestroyThroughCreator hands the module back to the factory that made it.
    module->m_creator = n->GetValue();
    return module;
}

// ---- objects ----

CSndObject* CSndManager::CreateObject(DWORD id, DWORD flags, const char* name) {
    if (!IsLive()) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    m_cursor = nullptr;
    // A taken id succeeds only with the rename flag and an object that has a task; the existing
    // object is then renamed and returned. Otherwise a duplicate id is an error.
    if (CSndObject* existing = FindObject(id)) {
        if ((flags & kCreateRenameExisting) && existing->GetTask()) {
            char task[128];
            std::snprintf(task, sizeof task, "AdvSound-%u[\"%s\"]", static_cast<unsigned>(id), name ? name : "unknown");
            existing->SetName(name ? name : "unknown");
            existing->GetTask()->SetName(task);
            return existing;
        }
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    auto* object = new (std::nothrow) CSndObject;
    if (!object) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    object->SetId(id);
    object->SetName(name ? name : "unknown");
    const HRESULT hr = AddObject(object);
    if (FAILED(hr)) {
        delete object;
        ReportHResult(TQ_HERE, hr);
        return nullptr;
    }
    return object;
}

// Takes ownership on success only. The object is linked after its task exists, so on failure the
// ring is unchanged and the caller deletes the object. Needs a live manager, because the task is
// registered with m_owner.
HRESULT CSndManager::AddObject(CSndObject* object) {
    if (!object) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    m_cursor = nullptr;
    object->SetManager(this);
    char task[128];
    std::snprintf(task, sizeof task, "AdvSound-%u[\"%s\"]", static_cast<unsigned>(object->GetId()),
                  object->GetName().c_str());
    const HRESULT hr = object->CreateTask(task);
    if (FAILED(hr)) return hr;
    m_objects.InsertBefore(object);
    HideTask(object->GetTask());
    KeepTaskAcrossInterrupt(object->GetTask());
    m_owner->Register(nullptr, object->GetTask());
    return S_OK;
}

CSndObject* CSndManager::FindObject(DWORD id) {
    for (Ring* n = m_objects.Next(); n != &m_objects; n = n->Next())
        if (n->GetValue()->GetId() == id) return n->GetValue();
    return nullptr;
}

CSndObject* CSndManager::FirstObject() {
    m_cursor = m_objects.Next();
    return m_cursor == &m_objects ? nullptr : m_cursor->GetValue();
}

CSndObject* CSndManager::NextObject() {
    // A null cursor means no walk is running, either because FirstObject wasn't called or because
    // the ring changed since. A caller that deletes objects along the way has to begin again with
    // FirstObject.
    if (!m_cursor || m_cursor == &m_objects) return nullptr;
    m_cursor = m_cursor->Next();
    return m_cursor == &m_objects ? nullptr : m_cursor->GetValue();
}

DWORD CSndManager::ObjectCount() { return static_cast<DWORD>(m_objects.Count()); }

// Compares pointers only and never reads through the argument, so it can be asked about an object
// that may already be gone.
bool CSndManager::Holds(CSndObject* object) {
    for (Ring* n = m_objects.Next(); n != &m_objects; n = n->Next())
        if (n->GetValue() == object) return true;
    return false;
}

void CSndManager::DeleteObject(CSndObject* object) {
    if (!object) return;
    m_cursor = nullptr;
    if (CTaskInfo* task = object->GetTask()) {
        // The task is cut off from the object before it is killed, so that its release doesn't
        // come back for the object deleted below.
        task->SetReleaseCallback(&NoReleaseCallback);
        task->SetWork(nullptr);
        KillTask(task);
    }
    // Deleting also takes the object out of the ring; DeleteAllObjects depends on this to reach
    // its end.
    delete object;
}

bool CSndManager::RemoveObject(CSndObject* object) {
    if (!object || !Holds(object)) return false;
    DeleteObject(object);
    return true;
}

void CSndManager::DeleteAllObjects() {
    m_cursor = nullptr;
    while (m_objects.Next() != &m_objects) DeleteObject(m_objects.Next()->GetValue());
}

// Doesn't kill the task, since this serves the task's own release. An object the ring no longer
// holds is left alone.
bool CSndManager::ReleaseFromTask(CSndObject* object) {
    if (!Holds(object)) return false;
    m_cursor = nullptr;
    delete object;
    return true;
}

void CSndManager::ReleasePresets() {
    while (m_presets.Next() != &m_presets) delete m_presets.Next()->GetValue();
}

CSndObject* CSndManager::FindPreset(DWORD id) {
    for (Ring* n = m_presets.Next(); n != &m_presets; n = n->Next())
        if (n->GetValue()->GetId() == id) return n->GetValue();
    return nullptr;
}

bool CSndManager::DeletePreset(DWORD id) {
    CSndObject* p = FindPreset(id);
    delete p;
    return p != nullptr;
}

// The manager owns the preset from here on and keeps the ring sorted by id. Duplicates have to be
// ruled out beforehand, as MergeBlock does with FindPreset.
HRESULT CSndManager::AddPreset(CSndObject* preset) {
    if (!preset) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    preset->SetManager(this);
    m_presets.InsertSorted(preset->GetId(), preset);
    return S_OK;
}

DWORD CSndManager::PresetCount() { return static_cast<DWORD>(m_presets.Count()); }

bool CSndManager::UpdateVolumes() {
    for (Ring* n = m_objects.Next(); n != &m_objects; n = n->Next())
        if (!n->GetValue()->ApplyVolume()) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    return true;
}

bool CSndManager::UpdateObjects() {
    for (Ring* n = m_objects.Next(); n != &m_objects;) {
        CSndObject* o = n->GetValue();
        // Stepped on before Play, so the walk doesn't depend on o still being in the ring
        // afterwards.
        n = n->Next();
        if (o->IsPlaying() && FAILED(o->Play())) {
            Trace(TQ_HERE, kLogError, "error");
            return false;
        }
    }
    return true;
}

HRESULT CSndManager::ReopenAll() {
    for (Ring* n = m_objects.Next(); n != &m_objects; n = n->Next()) {
        CSndObject* o = n->GetValue();
        const HRESULT hr = o->Open();
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        // Wakes the tasks that MergeBlock suspended. If an Open fails, that object and those after
        // it are not resumed.
        if (o->GetTask()) ResumeTask(o->GetTask());
    }
    return S_OK;
}

// ---- image ----

HRESULT CSndManager::BuildStateImage(std::vector<BYTE>* image) {
    if (!image) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (!IsLive()) {
        *image = m_image;
        return S_OK;
    }
    return WriteImage(image);
}

HRESULT CSndManager::WriteImage(std::vector<BYTE>* image) {
    // Two 10-byte headers plus the records. Bytes the records don't use stay 0 at the end, and
    // LoadImage ignores whatever follows the objects block.
    const DWORD length = 10 + SizeOf(m_presets, false) + 10 + SizeOf(m_objects, true);
    image->assign(length, 0);
    BYTE* cursor = image->data();
    DWORD remaining = length;
    HRESULT hr = WriteBlockHeader(&cursor, &remaining, "AdPr", Count(m_presets, false));
    if (SUCCEEDED(hr)) hr = WriteRecords(m_presets, this, false, &cursor, &remaining);
    if (SUCCEEDED(hr)) hr = WriteBlockHeader(&cursor, &remaining, "AdvO", Count(m_objects, true));
    if (SUCCEEDED(hr)) hr = WriteRecords(m_objects, this, true, &cursor, &remaining);
    return hr;
}

// Reads one block into the presets (kind 0) or the objects. Without a filter the block replaces
// the list. With one, the filter picks the survivor for each record and then decides on old
// entries the block didn't settle. An error returns at once, and records merged before it stay in
// the list.
HRESULT CSndManager::MergeBlock(const BYTE** cursor, DWORD* remaining, int kind, SndMergeFilter filter, void* user) {
    Ring& list = kind == 0 ? m_presets : m_objects;
    if (*remaining < 10) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    const BYTE* header = *cursor;
    if (std::memcmp(header, kind == 0 ? "AdPr" : "AdvO", 4) != 0 || Crc16Damaged(Crc16Update(header, 10, nullptr)))
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    DWORD count = 0;
    std::memcpy(&count, header + 4, 4);
    *cursor += 10;
    *remaining -= 10;
    if (filter) {
        // Bit 0 marks entries settled in the first pass. A merge that broke off leaves its marks
        // set, so they are cleared before starting.
        ForEach(list, [](CSndObject* o) { o->m_survivor &= ~1u; });
    } else if (kind == 0) {
        ReleasePresets();
    } else {
        DeleteAllObjects();
    }
    auto drop = [&](CSndObject* o) {
        if (!o) return;
        if (kind == 1)
            DeleteObject(o);
        else
            delete o;
    };
    for (DWORD i = 0; i < count; ++i) {
        std::unique_ptr<CSndObject> loaded(kind == 0 ? new (std::nothrow) CPresetModuleSet : new (std::nothrow) CSndObject);
        if (!loaded) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
        DWORD modules = 0;
        HRESULT hr = loaded->LoadState(cursor, remaining, &modules);
        if (SUCCEEDED(hr)) {
            loaded->SetManager(this);
            hr = loaded->LoadModules(cursor, remaining, modules);
        }
        if (FAILED(hr)) return hr;
        CSndObject* existing = kind == 0 ? FindPreset(loaded->GetId()) : FindObject(loaded->GetId());
        CSndObject* survivor = nullptr;
        if (!filter) {
            // The list was emptied above, so a match can only be a second record with the same id.
            if (existing) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
            survivor = loaded.get();
        } else {
            survivor = filter(this, kind, existing, loaded.get(), user);
            // The test for existing matters when the filter answers null and there is no old
            // entry: both are null then, and the record belongs in the last branch.
            if (survivor == existing && existing) {
                loaded.reset();
            } else if (survivor == loaded.get()) {
                drop(existing);
            } else {
                drop(existing);
                loaded.reset();
                survivor = nullptr;
            }
        }
        // After a reset loaded.get() is null, so only a newly loaded survivor is added; an old one
        // is in the list already.
        if (survivor && survivor == loaded.get()) {
            CSndObject* added = loaded.release();
            hr = kind == 0 ? AddPreset(added) : AddObject(added);
            if (FAILED(hr)) {
                delete added;
                return hr;
            }
        }
        if (survivor) {
            survivor->m_survivor |= 1;
            if (kind == 1 && survivor->GetTask()) SuspendTask(survivor->GetTask());
        }
    }
    if (filter) {
        // Collected first because the filter and drop may change the ring while it is being
        // walked.
        std::vector<CSndObject*> unmarked;
        ForEach(list, [&](CSndObject* o) {
            if (!(o->m_survivor & 1)) unmarked.push_back(o);
        });
        for (CSndObject* o : unmarked) {
            // No loaded object exists for these. A null answer drops the old one, any other answer
            // keeps it.
            if (!filter(this, kind, o, nullptr, user))
                drop(o);
            else if (kind == 1 && o->GetTask())
                SuspendTask(o->GetTask());
        }
        ForEach(list, [](CSndObject* o) { o->m_survivor &= ~1u; });
    }
    return S_OK;
}

HRESULT CSndManager::LoadImage(const std::vector<BYTE>* image, SndMergeFilter filter, void* user) {
    if (!image) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    m_cursor = nullptr;
    // A snapshot stores the bytes unparsed and doesn't use the filter; the blocks are checked when
    // a live manager loads them.
    if (!IsLive()) {
        m_image = *image;
        return S_OK;
    }
    if (image->size() < 10) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    const BYTE* cursor = image->data();
    DWORD remaining = static_cast<DWORD>(image->size());
    HRESULT hr = MergeBlock(&cursor, &remaining, 0, filter, user);
    if (SUCCEEDED(hr)) hr = MergeBlock(&cursor, &remaining, 1, filter, user);
    return hr;
}

HRESULT CSndManager::CopyFrom(CSndManager* source, SndMergeFilter filter, void* user) {
    if (!source || source == this) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (IsLive()) {
        if (source->IsLive()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        return LoadImage(&source->m_image, filter, user);
    }
    // A snapshot has no rings whose objects a filter could choose between.
    if (filter) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return source->BuildStateImage(&m_image);
}

HRESULT CSndManager::SaveChunk(HANDLE file) {
    std::vector<BYTE> fresh;
    const std::vector<BYTE>* image = &m_image;
    // m_image isn't kept up to date while live, so the current state is written afresh.
    if (IsLive()) {
        const HRESULT hr = BuildStateImage(&fresh);
        if (FAILED(hr)) return hr;
        image = &fresh;
    }
    // The chunk takes n + 12 bytes: header, image and closing CRC. The empty state with its
    // 20-byte image gives 32.
    BYTE header[10];
    std::memcpy(header, "AdvM", 4);
    const DWORD n = static_cast<DWORD>(image->size());
    std::memcpy(header + 4, &n, 4);
    const WORD headerCrc = Crc16Update(header, 8, nullptr);
    header[8] = static_cast<BYTE>(headerCrc >> 8);
    header[9] = static_cast<BYTE>(headerCrc);
    WORD crc = AdvmSeed();
    Crc16Update(image->data(), n, &crc);
    const BYTE tail[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    if (!WriteFileCrc(file, header, 10, nullptr) || (n && !WriteFileCrc(file, image->data(), n, nullptr)) ||
        !WriteFileCrc(file, tail, 2, nullptr))
        return ReportHResult(TQ_HERE, HResultFromLastError());
    return S_OK;
}

HRESULT CSndManager::LoadChunk(HANDLE file, SndMergeFilter filter, void* user) {
    if (!IsLive() && filter) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // Read and check the whole chunk before anything is deleted: a broken chunk changes nothing.
    BYTE header[10];
    if (!ReadFileCrc(file, header, 10, nullptr)) return ReportHResult(TQ_HERE, HResultFromLastError());
    if (std::memcmp(header, "AdvM", 4) != 0 || Crc16Damaged(Crc16Update(header, 10, nullptr)))
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    DWORD n = 0;
    std::memcpy(&n, header + 4, 4);
    // The length must fit in what the file still holds (a broken length allocates nothing).
    const DWORD at = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    const DWORD size = GetFileSize(file, nullptr);
    // size < at is tested before the subtraction, and the sum is taken in 64 bits: a length of
    // 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and pass.
    if (at == INVALID_SET_FILE_POINTER || size == INVALID_FILE_SIZE || size < at ||
        static_cast<unsigned long long>(n) + 2 > size - at)
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    std::vector<BYTE> image;
    try {
        image.resize(static_cast<size_t>(n) + 2);
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    if (!ReadFileCrc(file, image.data(), n + 2, nullptr)) return ReportHResult(TQ_HERE, HResultFromLastError());
    WORD crc = AdvmSeed();
    if (Crc16Damaged(Crc16Update(image.data(), n + 2, &crc))) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    // Cuts off the two CRC bytes, which were read along for the check but are not part of the
    // image.
    image.resize(n);
    ReleasePresets();
    DeleteAllObjects();
    if (IsLive()) return LoadImage(&image, filter, user);
    m_image = std::move(image);
    return S_OK;
}

// ---- pop ----

CSndObject* SoundPopFilter(CSndManager* manager, int kind, CSndObject* old, CSndObject* loaded, void* user) {
    if (!old && !loaded) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    // Presets are dropped on both sides, so none is left after a pop.
    if (kind == 0) return nullptr;
    const auto* p = static_cast<const SPopParams*>(user);
    const DWORD type = (old ? old : loaded)->GetType();
    bool handled = false, untouched = false;
    if (type == 0) {
        // Value 4 keeps both types and 1 or 2 just one; 0x40 and 0x10 or 0x20 likewise spare an
        // old object the fade. With flags 0x14, type 0 is kept untouched, while type 1 is kept but
        // faded out if it has no loaded counterpart.
        handled = (p->flags & 5) != 0;
        untouched = (p->flags & 0x50) != 0;
    } else if (type == 1) {
        handled = (p->flags & 6) != 0;
        untouched = (p->flags & 0x60) != 0;
    } else if (p->flags & 4) {
        Trace(TQ_HERE, kLogError, "error");
    }
    if (!handled) return nullptr;
    // A sound present in both states just plays on, and MergeBlock discards the loaded copy.
    if (old && loaded) return old;
    if (old) {
        // The object is still returned as survivor, since a dropped one would be deleted before
        // its fade could run.
        if (!untouched) FadeOutAndStop(manager, old, p->fadeMs);
        return old;
    }
    // MergeBlock adds the object only after this answer, so the fade is set up before the object
    // is in the ring or has its task from AddObject.
    FadeInObject(manager, loaded, p->fadeMs);
    return loaded;
}

}  // namespace AdvSound
