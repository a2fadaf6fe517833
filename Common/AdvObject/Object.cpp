/*
 * Keeps the state of one drawable object: its properties in one record, its attached modules, the
 * task that runs it and its form in a save. Each frame the task's move step calls Update, which
 * settles the image, resets the per-frame deltas, lets the modules write them again and requests a
 * redraw if they changed. Modules sit in three lists, sorted by key, update order and render
 * order, which must be changed together. Saving writes a header and then the modules in key order;
 * loading needs the header first, because it yields the module count.
 */
#include "Common/AdvObject/Object.h"

#include <algorithm>
#include <cstring>

#include "Common/AdvObject/Manager.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/AdvObject/SaveFormat.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/TraceLog.h"

namespace AdvObject {

// The band picks a base whose low 24 bits are zero and the draw order fills those bits, so the
// order ranks objects only within their band. Band 1 with order 0x12 gives 0x4000012. The band
// mask may leave no more than 0 to 3 after the shift, the size of the table.
DWORD ComputeObjectDrawPriority(DWORD attributes, DWORD drawOrder) {
    static constexpr DWORD kBase[4] = {0, 0x4000000, 0x6000000, 0xFE000000};
    return (drawOrder & 0xFFFFFF) | kBase[(attributes & kAttrBand) >> 4];
}

// The info block points into this object's own array, so the address is good only as long as the
// object lives.
CObject::CObject() { dirtyInfo_.rects = dirtyRects_; }

CObject::~CObject() {
    CancelImageLoad();
    ReleaseImageBlock();
    dirty_.Unlock();
    mosaic_.Free();
    loadMosaic_.Free();
    RemoveAllModules();
}

// Names that are too long are cut. The buffer is cleared first and its last byte is never written,
// so the text stays terminated and no rest of an older name reaches a save.
void CObject::SetName(const char* name) {
    std::memset(name_, 0, sizeof name_);
    std::strncpy(name_, name ? name : "unknown", sizeof name_ - 1);
}

// ---- properties ----

namespace {
bool PairOut(LONG* out, LONG a, LONG b) {
    if (!out) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    out[0] = a;
    out[1] = b;
    return true;
}
bool PairIn(const LONG* in, LONG* a, LONG* b) {
    if (!in) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    *a = in[0];
    *b = in[1];
    return true;
}
}  // namespace

bool CObject::GetPosition(LONG* xy) const { return PairOut(xy, record_.x, record_.y); }
bool CObject::SetPosition(const LONG* xy) { return PairIn(xy, &record_.x, &record_.y); }
void CObject::SetPositionXY(LONG x, LONG y) { record_.x = x, record_.y = y; }
bool CObject::GetOrigin(LONG* xy) const { return PairOut(xy, record_.originX, record_.originY); }
bool CObject::SetOrigin(const LONG* xy) { return PairIn(xy, &record_.originX, &record_.originY); }
void CObject::SetOriginXY(LONG x, LONG y) { record_.originX = x, record_.originY = y; }
bool CObject::SetAnchorPoint(const LONG* xy) { return PairIn(xy, &record_.anchorX, &record_.anchorY); }
bool CObject::GetScale(LONG* xy) const { return PairOut(xy, record_.scaleX, record_.scaleY); }
bool CObject::SetScale(const LONG* xy) { return PairIn(xy, &record_.scaleX, &record_.scaleY); }
void CObject::SetScaleXY(LONG x, LONG y) { record_.scaleX = x, record_.scaleY = y; }
bool CObject::GetOffsetDelta(LONG* xy) const { return PairOut(xy, offsetDelta_[0], offsetDelta_[1]); }
bool CObject::SetOffsetDelta(const LONG* xy) { return PairIn(xy, &offsetDelta_[0], &offsetDelta_[1]); }
bool CObject::GetScaleDelta(LONG* xy) const { return PairOut(xy, scaleDelta_[0], scaleDelta_[1]); }
bool CObject::SetScaleDelta(const LONG* xy) { return PairIn(xy, &scaleDelta_[0], &scaleDelta_[1]); }

// Scale rests at 100 because it is a percentage; 0 would shrink the object to nothing. Offsets and
// angle are added, so they rest at 0.
void CObject::ResetModuleDeltas() {
    offsetDelta_[0] = offsetDelta_[1] = 0;
    scaleDelta_[0] = scaleDelta_[1] = 100;
    angleDelta_ = 0;
}

// The clamp comes before the narrowing to WORD: 300 becomes 255 and -5 becomes 0, while a cast
// first would turn 65536 into 0.
void CObject::SetOpacity(LONG opacity) { record_.opacity = static_cast<WORD>(std::clamp<LONG>(opacity, 0, 255)); }

// The limit of 21 is repeated in LoadProperties and has to change there too.
bool CObject::SetBlendMode(DWORD blend) {
    if (blend >= 21) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    record_.blend = static_cast<BYTE>(blend);
    return true;
}

// Bits 0 and 1 choose the horizontal anchor and bits 2 and 3 the vertical one, as GetAnchorOffset
// reads them: 5 is 1 plus 4, the middle on both axes.
void CObject::SetAnchorMode(DWORD bits) { record_.attributes = (record_.attributes & ~0xFu) | (bits & 0xF); }

void CObject::SetEdgeInset(bool horizontal, bool vertical) {
    record_.attributes = (record_.attributes & ~(kAttrInsetX | kAttrInsetY)) | (horizontal ? kAttrInsetX : 0) |
                         (vertical ? kAttrInsetY : 0);
}

void CObject::SetEdgeInsetMask(DWORD mask) {
    record_.attributes = (record_.attributes & ~0x3000u) | (mask & 0x3000u);
}

// The two bits exclude each other, and LoadProperties refuses the pair as well. S_FALSE means the
// layout was already so; SUCCEEDED takes it as success, so a caller who needs to know of a change
// must compare with S_OK.
HRESULT CObject::SetPictureLayout(DWORD bits) {
    if ((bits & ~(kAttrDoubleWide | kAttrDoubleTall)) || bits == (kAttrDoubleWide | kAttrDoubleTall))
        return E_INVALIDARG;
    if ((record_.attributes & (kAttrDoubleWide | kAttrDoubleTall)) == bits) return S_FALSE;
    record_.attributes = (record_.attributes & ~(kAttrDoubleWide | kAttrDoubleTall)) | bits;
    return S_OK;
}

bool CObject::SetSizeWH(LONG w, LONG h) {
    if (w < 0 || h < 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    record_.width = w;
    record_.height = h;
    // Before the dirty area has been created there is nothing to resize, and the size stays in the
    // record alone.
    if (dirtyCreated_) dirty_.SetSize(SIZE{w, h});
    MarkDirty(nullptr);
    return true;
}

bool CObject::SetSize(const LONG* wh) {
    if (!wh) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return SetSizeWH(wh[0], wh[1]);
}

// The bit in the record is what gets saved and what Restore applies to the task again, so the two
// must be set together.
void CObject::SetVisible(bool visible) {
    record_.attributes = visible ? (record_.attributes | kAttrVisible) : (record_.attributes & ~kAttrVisible);
    SetTaskVisible(task_, visible);
}

// False means that the frame was already shown, not that the call failed; no redraw is caused
// then.
bool CObject::SetFrame(DWORD frame) {
    if (frame == record_.frame) return false;
    record_.frame = frame;
    MarkDirty(nullptr);
    return true;
}

// Mode 0 leaves the left or top edge, and 3 or 12 takes the stored anchor point. Halves round
// down, so a width of 101 gives 50. Unlike the getters above, this one needs a valid pointer.
void CObject::GetAnchorOffset(LONG* xy) const {
    LONG x = 0, y = 0;
    switch (record_.attributes & kAttrAnchorX) {
        case 1: x = record_.width / 2; break;
        case 2: x = record_.width; break;
        case 3: x = record_.anchorX; break;
        default: break;
    }
    switch (record_.attributes & kAttrAnchorY) {
        case 4: y = record_.height / 2; break;
        case 8: y = record_.height; break;
        case 12: y = record_.anchorY; break;
        default: break;
    }
    xy[0] = x;
    xy[1] = y;
}

// The origin shifts the anchor and does not replace it: a centred width of 200 with an origin of
// 10 gives 110.
void CObject::GetPivot(LONG* xy) const {
    GetAnchorOffset(xy);
    xy[0] += record_.originX;
    xy[1] += record_.originY;
}

// ---- modules ----

void CObject::InsertSorted(std::vector<CModule*>& list, CModule* module, DWORD (*order)(const CModule*)) {
    const DWORD key = order(module);
    // upper_bound puts a newcomer behind those of equal order, so ties keep the order in which
    // they were added: a new 2 in 1, 2, 2, 3 lands just before the 3. The search relies on a
    // sorted list, so a module's order must not change while it is listed.
    auto it = std::upper_bound(list.begin(), list.end(), key,
                               [order](DWORD k, const CModule* m) { return k < order(m); });
    list.insert(it, module);
}

void CObject::Erase(std::vector<CModule*>& list, CModule* module) {
    list.erase(std::remove(list.begin(), list.end(), module), list.end());
}

// A null module, a key already in use and a module already attached are refused, which keeps keys
// unique for FindModule. After false the module still belongs to the caller, who has to destroy
// it, as LoadModules does.
bool CObject::AddModule(DWORD key, CModule* module) {
    if (!module || FindModule(key) || std::find(byKey_.begin(), byKey_.end(), module) != byKey_.end()) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // The key is set before the insertion because byKey_ is sorted by it.
    module->SetKey(key);
    InsertSorted(byKey_, module, [](const CModule* m) { return m->GetKey(); });
    InsertSorted(byUpdate_, module, [](const CModule* m) { return m->GetUpdateOrder(); });
    InsertSorted(byRender_, module, [](const CModule* m) { return m->GetRenderOrder(); });
    module->SetOwner(this);
    return true;
}

CModule* CObject::FindModule(DWORD key) const {
    for (CModule* m : byKey_)
        if (m->GetKey() == key) return m;
    return nullptr;
}

// After true the module is in none of the lists and belongs to the caller; RemoveModule is the
// variant that destroys it too.
bool CObject::DetachModule(CModule* module) {
    if (!module || std::find(byKey_.begin(), byKey_.end(), module) == byKey_.end() ||
        std::find(byRender_.begin(), byRender_.end(), module) == byRender_.end())
        return false;
    RECT rect{};
    // Asked while the module is still listed and has its owner, since the area it covered must be
    // drawn again without it.
    const int answer = module->GetDirtyRect(&rect);
    if (answer == kDirtyRect) MarkDirty(&rect);
    else if (answer == kDirtyWhole) MarkDirty(nullptr);
    RecalcDirtyArea();
    Erase(byKey_, module);
    Erase(byUpdate_, module);
    Erase(byRender_, module);
    module->SetOwner(nullptr);
    return true;
}

// After true the pointer is dead. After false the module was not attached and has not been
// touched.
bool CObject::RemoveModule(CModule* module) {
    if (!DetachModule(module)) return false;
    module->DestroyThroughCreator();
    return true;
}

bool CObject::RemoveModuleByKey(DWORD key) {
    CModule* m = FindModule(key);
    return m && RemoveModule(m);
}

void CObject::RemoveAllModules() {
    std::vector<CModule*> all;
    // The lists are emptied before the first module is destroyed, so code that calls back into
    // this object meanwhile finds no module that is already gone. No area is marked dirty on this
    // path.
    all.swap(byKey_);
    byUpdate_.clear();
    byRender_.clear();
    for (CModule* m : all) {
        m->SetOwner(nullptr);
        m->DestroyThroughCreator();
    }
}

bool CObject::StopTask() {
    if (!task_) return false;
    DeactivateTask(task_);
    return true;
}

// ---- task and frame ----

HRESULT CObject::CreateTask(DWORD drawPriority, DWORD movePriority, const char* name) {
    // With a task already there only its name changes; both priorities passed in are ignored.
    if (task_) {
        task_->SetName(name);
        return S_OK;
    }
    // The leading colons are needed, because the member function of the same name hides the global
    // one.
    CTaskInfo* task = ::CreateTask(TQ_HERE, &task_, name);
    if (!task) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    // The step functions get only the task and find their object through this pointer.
    task->SetWork(this);
    task->SetReleaseCallback(AdvObjectReleaseStep);
    SetTaskProc(task, AdvObjectMoveStep, nullptr);
    SetTaskDrawProc(task, AdvObjectDrawStep, nullptr);
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    return S_OK;
}

HRESULT CObject::Update(DWORD elapsed) {
    HRESULT hr = RefreshImage();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = WaitImageLoad(false))) return ReportHResult(TQ_HERE, hr);
    // The deltas of the previous frame are copied before the reset, for the comparison after the
    // modules have run.
    const LONG offset[2] = {offsetDelta_[0], offsetDelta_[1]};
    const LONG scale[2] = {scaleDelta_[0], scaleDelta_[1]};
    const SHORT angle = angleDelta_;
    ResetModuleDeltas();
    if (manager_) manager_->ClearWorkRects();
    if (state_ & kStateReplaced) MarkDirty(nullptr);
    // The next module is taken first: a finished one is removed after its own update ran.
    const std::vector<CModule*> walk = byUpdate_;
    // The walk goes over a copy, since modules may be added or removed while it runs. One that is
    // added now gets its first update in the next frame.
    for (CModule* m : walk) {
        // An earlier module may have removed this one, so the pointer is looked up by value in the
        // live list before it is used.
        if (std::find(byUpdate_.begin(), byUpdate_.end(), m) == byUpdate_.end()) continue;
        m->Update(elapsed);
        if (m->IsFinished() && m->GetOwner() == this) RemoveModuleByKey(m->GetKey());
    }
    // A steady offset of 3 in two frames asks for nothing, while 3 followed by 0 does. So the
    // frame after a moving module has gone still draws the object back at its own place.
    if (offset[0] != offsetDelta_[0] || offset[1] != offsetDelta_[1] || scale[0] != scaleDelta_[0] ||
        scale[1] != scaleDelta_[1] || angle != angleDelta_)
        RequestRedraw();
    FlushDirty();
    return S_OK;
}

// The image comes first, and the modules start only once it has been waited for. The first failure
// ends the restore: later modules are not started and no redraw is requested.
HRESULT CObject::Restore() {
    SetTaskVisible(task_, IsVisible());
    RequestImageRefresh();
    HRESULT hr = RefreshImage();
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (FAILED(hr = WaitImageLoad(true))) return ReportHResult(TQ_HERE, hr);
    for (CModule* m : std::vector<CModule*>(byKey_)) {
        if (FAILED(hr = m->Start())) return ReportHResult(TQ_HERE, hr);
    }
    RequestRedraw();
    FlushDirty();
    return S_OK;
}

// The flag is set only while Restore runs, so code called from it can tell a load from other
// restores. It is cleared on failure too.
HRESULT CObject::RestoreAfterLoad() {
    state_ |= kStateRestoring;
    const HRESULT hr = Restore();
    state_ &= ~kStateRestoring;
    return hr;
}

StepResult AdvObjectMoveStep(CTaskInfo* task) {
    CObject* object = nullptr;
    HRESULT hr = GetTaskWork<CObject>(task, &object);
    if (SUCCEEDED(hr)) hr = object->Update(GetScenarioFrameElapsed());
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

// The work pointer is cleared and the object forgets the task before the manager deletes it, so
// neither side is left pointing at the other. A task without an object counts as done; an object
// its manager does not know is an error.
StepResult AdvObjectReleaseStep(CTaskInfo* task) {
    auto* object = dynamic_cast<CObject*>(task->GetWork());
    task->SetWork(nullptr);
    if (!object) return kStepDone;
    object->ForgetTask();
    CManager* manager = object->GetManager();
    if (!manager || !manager->DeleteObjectIfRegistered(object)) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    return kStepDone;
}

// ---- saving ----

bool CObject::IsSaveable() const {
    // One module that cannot be saved keeps the whole object out of the save.
    if (record_.attributes & kAttrNotSaved) return false;
    // Image ids below kImageBankSize, which fall in bank 0, cannot be saved; having no image at
    // all is fine.
    if (record_.imageId != kNoImage && record_.imageId / kImageBankSize == 0) return false;
    for (CModule* m : byKey_)
        if (m->GetAttributes() & kModuleNotSaveable) return false;
    return true;
}

// Must match what SaveHeader and SaveModules write. Before each module's own data go 7 bytes,
// which kOModSize has to cover: a 4-byte tag, the type and a 2-byte CRC.
DWORD CObject::GetSavedSize() const {
    DWORD size = kHeaderSize;
    for (CModule* m : byKey_) size += m->GetSavedSize() + kOModSize;
    return size;
}

namespace {
// Bytes go out lowest first whatever the machine, so 0x12345678 is stored as 78 56 34 12. Writing
// them singly also allows odd offsets such as 91.
void Put32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8), p[2] = static_cast<BYTE>(v >> 16),
    p[3] = static_cast<BYTE>(v >> 24);
}
void Put16(BYTE* p, WORD v) { p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8); }
DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}
WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
}  // namespace

// The offsets are the save format, and LoadProperties reads them back as the same literals, so a
// field moved here must move there. The 15 words fill bytes 0 to 59 and the mixed fields run on to
// byte 94.
void CObject::SaveProperties(BYTE (&out)[127]) const {
    const SObjectRecord& r = record_;
    BYTE* p = out;
    std::memset(out, 0, sizeof out);
    const DWORD words[15] = {r.id,
                             r.attributes,
                             static_cast<DWORD>(r.x),
                             static_cast<DWORD>(r.y),
                             static_cast<DWORD>(r.anchorX),
                             static_cast<DWORD>(r.anchorY),
                             static_cast<DWORD>(r.originX),
                             static_cast<DWORD>(r.originY),
                             r.drawOrder & 0xFFFFFF,
                             static_cast<DWORD>(r.width),
                             static_cast<DWORD>(r.height),
                             static_cast<DWORD>(r.clip.left),
                             static_cast<DWORD>(r.clip.top),
                             static_cast<DWORD>(r.clip.right),
                             static_cast<DWORD>(r.clip.bottom)};
    for (int i = 0; i < 15; ++i) Put32(p + 4 * i, words[i]);
    Put32(p + 60, r.imageId);
    Put32(p + 64, r.frame);
    Put16(p + 68, r.blockHandle);
    Put32(p + 70, r.place.page);
    Put16(p + 74, r.place.x);
    Put16(p + 76, r.place.y);
    Put32(p + 78, static_cast<DWORD>(r.scaleX));
    Put32(p + 82, static_cast<DWORD>(r.scaleY));
    Put16(p + 86, static_cast<WORD>(r.angle));
    Put16(p + 88, r.opacity);
    p[90] = r.blend;
    Put32(p + 91, r.color);
    // The last byte of the name field is left at the zero from the memset.
    std::memcpy(p + kRecordSize, name_, kNameSize - 1);
}

// Everything is read into a local record and checked there, so after false the object still has
// its old properties and name.
bool CObject::LoadProperties(const BYTE (&in)[127]) {
    SObjectRecord r;
    const BYTE* p = in;
    r.id = Get32(p);
    r.attributes = Get32(p + 4);
    r.x = static_cast<LONG>(Get32(p + 8));
    r.y = static_cast<LONG>(Get32(p + 12));
    r.anchorX = static_cast<LONG>(Get32(p + 16));
    r.anchorY = static_cast<LONG>(Get32(p + 20));
    r.originX = static_cast<LONG>(Get32(p + 24));
    r.originY = static_cast<LONG>(Get32(p + 28));
    r.drawOrder = Get32(p + 32) & 0xFFFFFF;
    r.width = static_cast<LONG>(Get32(p + 36));
    r.height = static_cast<LONG>(Get32(p + 40));
    r.clip = RECT{static_cast<LONG>(Get32(p + 44)), static_cast<LONG>(Get32(p + 48)), static_cast<LONG>(Get32(p + 52)),
                  static_cast<LONG>(Get32(p + 56))};
    r.imageId = Get32(p + 60);
    r.frame = Get32(p + 64);
    r.blockHandle = Get16(p + 68);
    r.place.page = Get32(p + 70);
    r.place.x = Get16(p + 74);
    r.place.y = Get16(p + 76);
    r.scaleX = static_cast<LONG>(Get32(p + 78));
    r.scaleY = static_cast<LONG>(Get32(p + 82));
    r.angle = static_cast<SHORT>(Get16(p + 86));
    r.opacity = Get16(p + 88);
    r.blend = p[90];
    r.color = Get32(p + 91);
    // Save data is outside input: what no setter could have stored is refused, the rest clamped.
    const DWORD bank = r.imageId / kImageBankSize;
    // An id with its top bit set skips the bank check. Of the others, banks 0 to 2 and 6 pass.
    const bool badImage = !(r.imageId & 0x80000000u) && bank >= 3 && bank != 6;
    // A size of 1024 is still accepted and 1025 is refused.
    if (r.blend >= 21 || r.width < 0 || r.height < 0 || r.width > 1024 || r.height > 1024 || badImage ||
        (r.attributes & (kAttrDoubleWide | kAttrDoubleTall)) == (kAttrDoubleWide | kAttrDoubleTall)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // As the draw reads it: a negative 16-bit opacity is 0, anything above 255 is 255.
    r.opacity = static_cast<WORD>(std::clamp<LONG>(static_cast<SHORT>(r.opacity), 0, 255));
    r.attributes &= ~kAttrReuse;
    // A saved handle names a block of another run's atlas; only the place is taken again.
    r.blockHandle = kNoBlock;
    record_ = r;
    // One byte longer than the field, so the text ends even if the saved name fills all of it.
    char name[kNameSize + 1] = {};
    std::memcpy(name, p + kRecordSize, kNameSize);
    std::memset(name_, 0, sizeof name_);
    std::memcpy(name_, name, sizeof name_ - 1);
    return true;
}

HRESULT CObject::SaveHeader(BYTE** cursor, DWORD* remaining) const {
    WORD crc = 0;
    // Checked up front, so a buffer that is too small fails before anything has been written.
    if (!*remaining || *remaining < kHeaderSize) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadSaveData;
    }
    BYTE props[127];
    SaveProperties(props);
    if (!StreamWrite(cursor, remaining, kTagObjc, 4, &crc) || !StreamWrite(cursor, remaining, props, 127, &crc) ||
        !WriteU32(cursor, remaining, static_cast<DWORD>(byKey_.size()), &crc) || !WriteCrc(cursor, remaining, crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadSaveData;
    }
    return S_OK;
}

HRESULT CObject::SaveModules(BYTE** cursor, DWORD* remaining) const {
    if (!manager_) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrNoManager;
    }
    for (CModule* m : byKey_) {
        // This CRC covers only the tag and the type; each module starts a new one.
        WORD crc = 0;
        if (!StreamWrite(cursor, remaining, kTagOMod, 4, &crc) || !WriteU8(cursor, remaining, m->GetTypeId(), &crc) ||
            !WriteCrc(cursor, remaining, crc)) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
        const HRESULT hr = m->Save(cursor, remaining);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

HRESULT CObject::LoadHeader(const BYTE** cursor, DWORD* remaining, DWORD* moduleCount) {
    // The length is tested first because the CRC runs over the whole header, including its own
    // stored bytes. The cursor moves only after every check has passed, so a failed call leaves it
    // at the header.
    if (*remaining < kHeaderSize || Crc16Damaged(Crc16Update(*cursor, kHeaderSize, nullptr)) ||
        std::memcmp(*cursor, kTagObjc, 4) != 0) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadSaveData;
    }
    BYTE props[127];
    // The properties follow the 4-byte tag, and the module count follows them at 4 + 127 = 131.
    std::memcpy(props, *cursor + 4, sizeof props);
    if (!LoadProperties(props)) return kHrBadSaveData;
    *moduleCount = Get32(*cursor + 131);
    *cursor += kHeaderSize;
    *remaining -= kHeaderSize;
    return S_OK;
}

// The old modules are gone even if loading then fails, and those loaded before the failure stay
// attached. Entries come in key order, so modules with equal update or render order end up ranked
// by key.
HRESULT CObject::LoadModules(const BYTE** cursor, DWORD* remaining, DWORD count) {
    if (!manager_) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrNoManager;
    }
    RemoveAllModules();
    for (DWORD i = 0; i < count; ++i) {
        WORD crc = 0;
        char tag[4];
        BYTE type = 0;
        BYTE stored[2];
        if (!StreamRead(cursor, remaining, tag, 4, &crc)) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
        if (std::memcmp(tag, kTagOMod, 4) != 0) {
            Trace(TQ_HERE, kLogError, "error");
            return kHrBadSaveData;
        }
        if (!ReadU8(cursor, remaining, &type, &crc)) return E_FAIL;
        // Tested before the type is used to create anything.
        if (type >= kMaxModuleType) {
            Trace(TQ_HERE, kLogError, "error");
            return kHrBadSaveData;
        }
        // The stored CRC is run through the checksum as well, and Crc16Damaged judges the result,
        // so there is no separate comparison.
        if (!StreamRead(cursor, remaining, stored, 2, &crc)) return E_FAIL;
        if (Crc16Damaged(crc)) {
            Trace(TQ_HERE, kLogError, "error");
            return kHrBadSaveData;
        }
        CModule* module = manager_->CreateModule(type);
        if (!module) {
            Trace(TQ_HERE, kLogError, "error");
            return E_FAIL;
        }
        // Until AddModule succeeds the module belongs to this function, so both failure paths have
        // to destroy it.
        HRESULT hr = module->Load(cursor, remaining);
        if (FAILED(hr)) {
            module->DestroyThroughCreator();
            return hr;
        }
        // The key is asked for only after Load. Two entries with the same key make AddModule
        // refuse the second, and the load fails.
        if (!AddModule(module->GetKey(), module)) {
            Trace(TQ_HERE, kLogError, "error");
            module->DestroyThroughCreator();
            return E_FAIL;
        }
    }
    return S_OK;
}

}  // namespace AdvObject
