/*
 * Drives one sound from request to end: setters store its values, Play hands them to the player,
 * and the sound's task calls Update each frame. The playing flag says the sound is wanted, not
 * that a stream runs, so a sound in a muted category can carry it in silence. The object owns its
 * modules through two lists that hold the same set, one by key and one in update order. Volume and
 * mute of the category come from the manager, so SetManager has to precede playing and loading.
 * LoadState reads the record and yields the count LoadModules needs; Open then starts the modules.
 */
#include "Common/SoundControl/SndObject.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/SndManager.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvSound {

namespace {

const char* FrameworkName() { return g_AppStrings[0] ? g_AppStrings[0] : ""; }

// Writes the high byte first and passes no running checksum, so the CRC stays out of the sum it
// closes. The loaders run Crc16Update over a record including these two bytes, which makes their
// order part of the format.
bool PutCrc(BYTE** cursor, DWORD* remaining, WORD crc) {
    const BYTE bytes[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    return StreamWrite(cursor, remaining, bytes, 2, nullptr);
}

}  // namespace

void ShowSoundMessage(const char* text, DWORD) {
    char caption[128];
    std::snprintf(caption, sizeof caption, "%s : adv sound", FrameworkName());
    ReportErrorBox(TQ_HERE, g_MainWindow, MB_OK | MB_ICONWARNING, caption, "%s", text);
}

CSndObject::CSndObject() {
    // The object is its own list node, so the node's value points back at it.
    SetValue(this);
    m_byOrder.CreatePool(0);
    ResetState();
}

CSndObject::~CSndObject() {
    RemoveAllModules();
    Release();
}

void CSndObject::ResetState() {
    Stop(true);
    m_content = -1;
    m_character = 0;
    m_volume = 0;
    m_pan = 0;
}

// Without a manager the answer is muted, so Play opens nothing.
bool CSndObject::IsTypeMuted() const { return !m_manager || m_manager->IsTypeMuted(GetType()); }

// Stopping also clears the playing flag, so a caller that wants the new content heard has to call
// Play afterwards.
void CSndObject::SetContent(LONG content) {
    Stop(true);
    m_content = content;
}

void CSndObject::SetCharacter(LONG character) {
    Stop(true);
    m_character = character;
}

// The loop flag is handed over when content is opened, so the player is released and the next Play
// opens it again with the new setting.
void CSndObject::SetLoop(bool loop) {
    Release();
    m_flags = loop ? m_flags | kObjectLoop : m_flags & ~kObjectLoop;
}

// The range is 0 to 256, and 256 passes the category volume through unchanged. Values outside are
// clamped, so 300 becomes 256. Without a manager the value is stored but the answer is false.
bool CSndObject::SetVolume(LONG volume) {
    m_volume = volume < 0 ? 0 : (volume > 256 ? 256 : volume);
    return ApplyVolume();
}

bool CSndObject::SetPan(LONG pan) {
    m_pan = pan;
    if (IsPlaying()) m_player.SetPan(pan);
    return true;
}

void CSndObject::SetMessageCallback(SndMessageCallback callback, DWORD user) {
    // Null brings back the default message box, and the user value is dropped along with the
    // callback it belonged to.
    m_callback = callback ? callback : &ShowSoundMessage;
    m_user = callback ? user : 0;
}

bool CSndObject::ApplyVolume() {
    if (!m_manager) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Fixed-point product with 8 fraction bits: a category volume of 200 and an m_volume of 128
    // give 200 * 128 >> 8 = 100. The character goes along because voices can have a volume per
    // character.
    const LONG volume = m_manager->GetTypeVolume(GetType(), m_character) * m_volume >> 8;
    m_attenuation = VolumeToAttenuation(volume);
    if (IsPlaying()) m_player.SetVolume(m_attenuation);
    return true;
}

HRESULT CSndObject::OpenContent() {
    if (m_content == -1) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    if (!m_manager) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    const HRESULT hr = m_manager->OpenContent(m_content, &m_player, IsLoop(), &m_description);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        ShowMessage("ファイル \"%s\" を開けませんでした。", m_description.c_str());
    }
    return hr;
}

// Fails only when no content is set. If the content cannot be opened or started, the category is
// muted and the answer is 1, which FAILED does not count as an error.
HRESULT CSndObject::Play() {
    if (m_content == -1) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    // Set ahead of the mute check, so a sound requested in a muted category still counts as
    // playing.
    m_flags |= kObjectPlaying;
    ApplyVolume();
    m_player.SetVolume(m_attenuation);
    m_player.SetPan(m_pan);
    if (IsTypeMuted()) {
        // The stream thread ends on the stop: it must be gone before an unmute asks IsActive, or
        // the unmute keeps a stream that releases itself a moment later and the category is silent.
        if (m_player.IsActive()) {
            m_player.Stop();
            m_player.Wait(INFINITE);
        }
        return S_OK;
    }
    // A running stream has just taken the new volume and pan and goes on; a repeated Play does not
    // restart it.
    if (m_player.IsActive()) return S_OK;
    // After a Stop without waiting the stream thread may still be finishing, and the player must
    // not be reopened under it.
    m_player.Wait(INFINITE);
    HRESULT hr = OpenContent();
    if (SUCCEEDED(hr)) {
        m_player.SetVolume(m_attenuation);
        m_player.SetPan(m_pan);
        if (m_player.Play() == 0) return S_OK;
        ShowMessage("ファイル \"%s\" の再生を開始できませんでした。", m_description.c_str());
        Trace(TQ_HERE, kLogError, "error");
        m_player.Release();
    }
    // Goes on silently in this category instead of failing again on every request.
    if (m_manager) {
        ShowMessage("%s をミュートにします。", m_manager->GetTypeName(GetType()));
        m_manager->SetTypeMute(GetType(), true);
    }
    return 1;
}

// The playing flag is cleared even if the player then refuses to stop. With wait false the stream
// thread may outlive the call; Release and the content setters pass true because they go on to
// change what the stream uses.
HRESULT CSndObject::Stop(bool wait) {
    m_flags &= ~kObjectPlaying;
    if (!m_player.Stop()) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    if (wait) m_player.Wait(INFINITE);
    return S_OK;
}

void CSndObject::Release() {
    Stop(true);
    m_player.Release();
}

// Resumes only a loop whose playing flag is set, as LoadState can restore it; a one-shot is not
// started again. A module that fails to start ends the call, while a failed Play is just reported.
HRESULT CSndObject::Open() {
    SyncContent();
    for (CSndModule* m = FirstModule(); m; m = NextModule(m)) {
        const HRESULT hr = m->Start();
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    if (IsLoop() && IsPlaying()) {
        const HRESULT hr = Play();
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

void CSndObject::ShowMessage(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_callback) m_callback(text, m_user);
}

// ---- modules ----

ModuleList::Node* CSndObject::AddModule(DWORD key, CSndModule* module) {
    // On success the object owns the module. On nullptr the caller still does and has to destroy
    // it, as LoadModules does.
    if (!module || m_byKey.FindNode(key) || module->m_owner) {
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    for (auto* n = m_byKey.First(); n != m_byKey.Head(); n = n->Next())
        if (n->GetValue() == module) {
            Trace(TQ_HERE, kLogError, "error");
            return nullptr;
        }
    // Both nodes are taken before either list changes, so a shortage cannot leave the module in
    // one list only.
    ModuleList::Node* byKey = m_byKey.TakeNode();
    ModuleList::Node* byOrder = m_byOrder.TakeNode();
    if (!byKey || !byOrder) {
        delete byKey;
        delete byOrder;
        Trace(TQ_HERE, kLogError, "error");
        return nullptr;
    }
    module->m_key = key;
    byKey->SetValue(module);
    m_byKey.Head()->InsertSorted(key, byKey);
    byOrder->SetValue(module);
    // The position is fixed here, so m_updateOrder has to be final before the module is added.
    m_byOrder.Head()->InsertSorted(module->m_updateOrder, byOrder);
    module->m_owner = this;
    return byKey;
}

CSndModule* CSndObject::FindModule(DWORD key) {
    ModuleList::Node* n = m_byKey.FindNode(key);
    return n ? n->GetValue() : nullptr;
}

CSndModule* CSndObject::FirstModule() {
    auto* n = m_byKey.First();
    return n == m_byKey.Head() ? nullptr : n->GetValue();
}

CSndModule* CSndObject::NextModule(CSndModule* after) {
    // Finds the given module again by pointer, so the walk ends early if that module was removed
    // in between.
    for (auto* n = m_byKey.First(); n != m_byKey.Head(); n = n->Next())
        if (n->GetValue() == after) return n->Next() == m_byKey.Head() ? nullptr : n->Next()->GetValue();
    return nullptr;
}

// The pointer is dead once this answers true. Null answers false, which lets RemoveModuleAt be
// called for a key that is not in use.
bool CSndObject::RemoveModule(CSndModule* module) {
    if (!module || module->m_owner != this) return false;
    for (auto* n = m_byKey.First(); n != m_byKey.Head(); n = n->Next())
        if (n->GetValue() == module) {
            m_byKey.ReturnNode(n);
            break;
        }
    for (auto* n = m_byOrder.First(); n != m_byOrder.Head(); n = n->Next())
        if (n->GetValue() == module) {
            m_byOrder.ReturnNode(n);
            break;
        }
    module->m_owner = nullptr;
    CSndModule::DestroyThroughCreator(module);
    return true;
}

void CSndObject::RemoveAllModules() {
    // Drops only the nodes; the modules are still reached through m_byOrder, which is emptied from
    // the front.
    m_byKey.Clear();
    while (m_byOrder.First() != m_byOrder.Head()) {
        ModuleList::Node* n = m_byOrder.First();
        CSndModule* module = n->GetValue();
        m_byOrder.ReturnNode(n);
        module->m_owner = nullptr;
        CSndModule::DestroyThroughCreator(module);
    }
}

// ---- task ----

HRESULT CSndObject::CreateTask(const char* name) {
    if (m_task) {
        m_task->SetName(name);
        return S_OK;
    }
    CTaskInfo* task = ::CreateTask(TQ_HERE, &m_task, name);
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // The task finds the object through this pointer: SoundObjectStep reads it and
    // SoundObjectRelease clears it.
    task->SetWork(this);
    task->SetReleaseCallback(&SoundObjectRelease);
    SetTaskProc(task, &SoundObjectStep, nullptr);
    SetTaskMovePriority(task, 1);
    SetTaskDrawPriority(task, 0);
    KeepTaskAcrossInterrupt(task);
    return S_OK;
}

void CSndObject::EndTask() {
    if (m_task) DeactivateTask(m_task);
}

void CSndObject::Update(DWORD elapsedMs) {
    SyncContent();
    // A one-shot ends with its stream, but a loop keeps its task while no stream runs, as in a
    // muted category. The modules still get this frame's update after EndTask.
    if (!IsPlaying() || (!m_player.IsActive() && !IsLoop())) EndTask();
    for (auto* n = m_byOrder.First(); n != m_byOrder.Head();) {
        CSndModule* module = n->GetValue();
        // Moves on before the update, because RemoveModule gives this module's node back.
        n = n->Next();
        module->Update(elapsedMs);
        if (module->IsMarkedForRemoval()) RemoveModule(module);
    }
}

StepResult SoundObjectStep(CTaskInfo* task) {
    CSndObject* object = nullptr;
    if (FAILED(GetTaskWork<CSndObject>(task, &object))) return kStepError;
    object->Update(GetScenarioFrameElapsed());
    return kStepDone;
}

StepResult SoundObjectRelease(CTaskInfo* task) {
    auto* object = dynamic_cast<CSndObject*>(task->GetWork());
    task->SetWork(nullptr);
    if (!object || !object->GetManager() || !object->GetManager()->ReleaseFromTask(object)) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    return kStepDone;
}

// ---- records ----

DWORD CSndObject::GetImageSize() {
    DWORD size = kObjectRecordBytes;
    // The 7 bytes are the prefix from SaveModules: 4 for the tag, 1 for the type, 2 for the CRC.
    // One module with 16 parameter bytes makes 66 + 7 + 16 + 18 = 107.
    for (CSndModule* m = FirstModule(); m; m = NextModule(m)) size += 7 + m->GetParamSize() + 18;
    return size;
}

HRESULT CSndObject::SaveState(BYTE** cursor, DWORD* remaining) {
    if (*remaining < 4) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    WORD crc = 0;
    StreamWrite(cursor, remaining, "OBJC", 4, &crc);
    if (*remaining < 56) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    // Layout of the 66 bytes: tag at 0, these six values at 4, name at 28, module count at 60, CRC
    // at 64. LoadState reads by the same offsets, so both must change together.
    const LONG words[6] = {static_cast<LONG>(m_id), static_cast<LONG>(m_flags), m_content, m_character, m_volume, m_pan};
    char name[32] = {};
    // At most 31 bytes go into a zeroed buffer, so the stored name is cut if longer and still ends
    // in a zero.
    std::memcpy(name, m_name.data(), std::min<size_t>(31, m_name.size()));
    const DWORD modules = ModuleCount();
    if (!StreamWrite(cursor, remaining, words, sizeof words, &crc) || !StreamWrite(cursor, remaining, name, 32, &crc) ||
        !StreamWrite(cursor, remaining, &modules, 4, &crc) || !PutCrc(cursor, remaining, crc))
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT CSndObject::SaveModules(BYTE** cursor, DWORD* remaining) {
    if (!m_manager) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    for (CSndModule* m = FirstModule(); m; m = NextModule(m)) {
        WORD crc = 0;
        const BYTE type = m->GetTypeId();
        if (!StreamWrite(cursor, remaining, "OMod", 4, &crc) || !StreamWrite(cursor, remaining, &type, 1, &crc) ||
            !PutCrc(cursor, remaining, crc))
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        const HRESULT hr = m->Save(cursor, remaining);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CSndObject::LoadState(const BYTE** cursor, DWORD* remaining, DWORD* moduleCount) {
    if (*remaining < kObjectRecordBytes) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    const BYTE* record = *cursor;
    // Checked before a member or the cursor changes, so a damaged record leaves the object as it
    // was.
    if (Crc16Damaged(Crc16Update(record, kObjectRecordBytes, nullptr)) || std::memcmp(record, "OBJC", 4) != 0)
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    LONG words[6];
    std::memcpy(words, record + 4, sizeof words);
    char name[33] = {};
    std::memcpy(name, record + 28, 32);
    std::memcpy(moduleCount, record + 60, 4);
    m_id = static_cast<DWORD>(words[0]);
    m_flags = static_cast<DWORD>(words[1]);
    m_content = words[2];
    m_character = words[3];
    m_volume = words[4];
    m_pan = words[5];
    m_name = name;
    *cursor += kObjectRecordBytes;
    *remaining -= kObjectRecordBytes;
    return S_OK;
}

HRESULT CSndObject::LoadModules(const BYTE** cursor, DWORD* remaining, DWORD count) {
    if (!m_manager) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    // AddModule refuses a key already in use, so modules from before the load have to go first.
    RemoveAllModules();
    for (DWORD i = 0; i < count; ++i) {
        if (*remaining < 7) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
        const BYTE* prefix = *cursor;
        if (std::memcmp(prefix, "OMod", 4) != 0 || prefix[4] >= kModuleTypeLimit || Crc16Damaged(Crc16Update(prefix, 7, nullptr)))
            return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        *cursor += 7;
        *remaining -= 7;
        CSndModule* module = m_manager->CreateModule(prefix[4]);
        if (!module) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        HRESULT hr = module->Load(cursor, remaining);
        if (FAILED(hr)) {
            // The module has no owner yet, so it is destroyed here; those added in earlier rounds
            // stay with the object.
            CSndModule::DestroyThroughCreator(module);
            return hr;
        }
        if (!AddModule(module->m_key, module)) {
            CSndModule::DestroyThroughCreator(module);
            return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        }
    }
    return S_OK;
}

bool CSndObject::IsKeptInImage() {
    // A one-shot is not kept, nor is a loop that one of its modules is going to stop.
    if (!IsLoop()) return false;
    for (CSndModule* m = FirstModule(); m; m = NextModule(m))
        if (m->StopsOwner()) return false;
    return true;
}

}  // namespace AdvSound
