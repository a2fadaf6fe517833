/*
 * Carries out the script commands that create, delete, change and animate scene objects, and
 * offers helpers that do the same work for code outside the scripts. A command reads its
 * arguments, turns type and local id into a global object id, works on the objects found through
 * GlobalManager() and then moves the script on with Advance. The two wait commands instead leave a
 * wait object and a step callback on the scenario work, and the step calls Advance once the wait
 * is over. Motions are modules stored on the object under keys derived from the motion id, so
 * starting, waiting and removing all meet at the same key. BindObjectCommands has to run before a
 * script can reach these handlers.
 */
#include "Common/AdvObject/ObjectCommands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Module/ModuleTypes.h"
#include "Common/AdvObject/Module/MotionModules.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/ScenarioControl/OpcodeTable.h"
#include "Common/ScenarioControl/ParamAccess3.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/app/WinHelpers.h"

namespace AdvObject {

namespace {

// Motion ids 1 to 10 take the module keys 11 to 20. Other modules on the same object have to stay
// out of that span, as the colour fill does with key 0.
constexpr DWORD kMotionKeyBase = 10;
constexpr DWORD kMaxMotionId = 10;

#define REPORT(...) ReportError(TQ_HERE, nullptr, 0, nullptr, __VA_ARGS__)

// Logs and hands the code back, so a caller can log and leave in one return statement.
HRESULT Fail(HRESULT hr = E_FAIL) {
    Trace(TQ_HERE, kLogError, "error");
    return hr;
}

// Sets *again only once the script has really moved to its next command. On failure the flag keeps
// the caller's value and the error goes up.
HRESULT Advance(CTaskInfo* task, bool* again) {
    const HRESULT hr = NextCommand(task, nullptr, 0);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    *again = true;
    return S_OK;
}

// Only bit 0 of the setting counts; the other bits are ignored.
bool EffectsOff() { return (g_GameSystemInf.GetEffectsEnabled(false) & 1) == 0; }

// Objects of the type's range in ascending id order.
bool ObjectsOfType(DWORD type, std::vector<CObject*>* out) {
    // The range is half open. Type 0 spans nearly all ids, so it also collects the objects of the
    // other types. The pointers land in the caller's own vector, which lets ObjectDeleteCommand
    // delete objects without disturbing the list it walks.
    DWORD first = 0, end = 0;
    if (!GetObjectIdRangeOfType(type, &first, &end)) return false;
    for (CObject* o : GlobalManager().Objects())
        if (o->GetId() >= first && o->GetId() < end) out->push_back(o);
    std::sort(out->begin(), out->end(), [](CObject* a, CObject* b) { return a->GetId() < b->GetId(); });
    return true;
}

void ReportMissing(DWORD type, DWORD localId) {
    REPORT("AdvObject %u ( type=%s, id=%u ) は存在していません。", static_cast<unsigned>(ConvertObjectIdByType(type, localId)),
           GetObjectTypeName(type), static_cast<unsigned>(localId));
}

// The frame of the per-object commands: local id 0 is every object of the type; a missing object
// is reported and passed over; the change is followed by a redraw request unless told otherwise.
template <class Apply>
HRESULT ForEachTarget(CTaskInfo* task, bool* again, DWORD type, DWORD localId, Apply apply, bool redraw = true) {
    // An empty target list is no error: the script still advances. With local id 0 only a bad type
    // fails.
    std::vector<CObject*> targets;
    if (localId != 0) {
        if (CObject* o = GlobalManager().FindObject(ConvertObjectIdByType(type, localId))) targets.push_back(o);
        else ReportMissing(type, localId);
    } else if (!ObjectsOfType(type, &targets)) {
        return Fail();
    }
    for (CObject* o : targets) {
        // The first failure ends the command without advancing the script. Objects handled earlier
        // keep their change.
        const HRESULT hr = apply(o);
        if (FAILED(hr)) return hr;
        if (redraw) o->RequestRedraw();
    }
    return Advance(task, again);
}

HRESULT Setup(CParamCtrl3& args, DWORD n) {
    const HRESULT hr = args.Setup(n);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

// Reinterprets the signed argument as unsigned, so a negative id or type turns into a huge value
// that the upper range checks catch.
DWORD U(const CParamCtrl3& a, DWORD i) { return static_cast<DWORD>(a.GetInt(i)); }

// Origin, position and scale share one form: relative adds to the object's pair.
template <bool (CObject::*Get)(LONG*) const, bool (CObject::*Set)(const LONG*)>
HRESULT PairCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    // Arguments are type, local id, relative flag, x and y. The accessor pair is a template
    // parameter, so the three commands differ only in the members they name.
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 5); FAILED(hr)) return hr;
    const bool relative = a.GetInt(2) != 0;
    const LONG x = a.GetInt(3), y = a.GetInt(4);
    return ForEachTarget(task, again, U(a, 0) & 0xFF, U(a, 1), [&](CObject* o) {
        LONG v[2] = {x, y};
        // With the flag set, (5, -3) on an object at (100, 50) gives (105, 47). The sum is formed
        // per object, so with local id 0 each one moves from its own value.
        if (relative) {
            LONG now[2];
            (o->*Get)(now);
            v[0] += now[0];
            v[1] += now[1];
        }
        (o->*Set)(v);
        return S_OK;
    });
}

// argCount also selects the form: 7 moves, 6 fades, 9 changes scale, angle and opacity together.
// Arguments 0 to 4 are the same in all three (type, local id, motion id, time, relative flag) and
// the values of the form start at 5.
HRESULT MotionCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again, DWORD argCount) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, argCount); FAILED(hr)) return hr;
    const DWORD type = U(a, 0), localId = U(a, 1), motionId = U(a, 2);
    LONG time = a.GetInt(3);
    // A time of 0 becomes 1, so the end key is not placed at time 0.
    if (time == 0) time = 1;
    DWORD globalId = 0, key = 0;
    // Bad ids have been reported by then, and the script skips the command instead of stopping.
    // Motion id 0 is refused here too, so a script cannot reach the branch of AddObjectMotion that
    // clears all motions.
    if (FAILED(ResolveMotionTarget(type, localId, motionId, &globalId, &key))) return Advance(task, again);
    CObject* object = GlobalManager().FindObject(globalId);
    if (!object) {
        REPORT("id=%u (type=%u, local-id=%u) の AdvObject は存在していません。\nスクリプトを無視します。\n",
               static_cast<unsigned>(globalId), static_cast<unsigned>(type), static_cast<unsigned>(localId));
        return Advance(task, again);
    }
    // Only the second key is filled in; the first keeps its defaults. The option bits tell the
    // module which of the values take part.
    SKeyFrameMotionKey keys[2];
    keys[1].time = time;
    DWORD option = 0;
    if (argCount == 7) {
        keys[1].position[0] = a.GetInt(5);
        keys[1].position[1] = a.GetInt(6);
        keys[1].positionInterp = 2;
        option = CModule_Animation_KeyFrameMotion::kOptPosition;
    } else if (argCount == 6) {
        keys[1].opacity = static_cast<WORD>(a.GetInt(5));
        keys[1].opacityInterp = 2;
        option = CModule_Animation_KeyFrameMotion::kOptOpacity;
    } else {
        keys[1].scale[0] = a.GetInt(5);
        keys[1].scale[1] = a.GetInt(6);
        keys[1].angle = a.GetInt(7);
        keys[1].opacity = static_cast<WORD>(a.GetInt(8));
        keys[1].scaleInterp = keys[1].angleInterp = keys[1].opacityInterp = 2;
        option = 0x380;
    }
    if (a.GetInt(4) != 0) option |= CModule_Animation_KeyFrameMotion::kOptRelative;
    const HRESULT hr = AddObjectMotion(&GlobalManager(), object, motionId, option, 2, keys);
    if (FAILED(hr)) {
        REPORT("モーション追加/停止失敗。: id=%u (type=%u, local-id=%u)\n", static_cast<unsigned>(globalId),
               static_cast<unsigned>(type), static_cast<unsigned>(localId));
        return hr;
    }
    return Advance(task, again);
}

// Returning S_OK without Advance leaves the script on this command, so the step is run again
// later. The wait ends when the motion has ended, is skipped or no longer exists.
HRESULT MotionWaitStep(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    auto* wait = dynamic_cast<CVeskWork_ObjectMoveWait*>(work->GetWaitObject());
    if (!wait) return Fail();
    // Object and module are looked up anew on each run by id and key, because either may have been
    // deleted or replaced since the last one. A kept pointer could dangle.
    CObject* object = GlobalManager().FindObject(wait->objectId);
    CModule* module = object ? object->FindModule(wait->moduleKey) : nullptr;
    // The skip latch and switched-off effects end the wait in any case. The skip key and skip mode
    // count only when the script marked the wait as skippable.
    bool skip = GetSkipLatch() || EffectsOff();
    if (wait->skippable && (IsSkipKeyDown() || IsSkipMode())) skip = true;
    if (module && module->IsActive() && !skip) return S_OK;
    if (module) module->Finish();
    // Clearing the latch here uses it up, so one skip request does not also end the next motion
    // wait.
    SetSkipLatch(false);
    return Advance(task, again);
}

HRESULT ImageLoadWaitStep(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    auto* wait = dynamic_cast<CVeskWork_ObjectImageLoadWait*>(work->GetWaitObject());
    if (!wait) return Fail();
    // A pending skip request turns the wait into a synchronous one. The latch is only read here,
    // not cleared.
    const bool sync = wait->waitSync || GetSkipLatch();
    std::vector<CObject*> targets;
    if (wait->localId == 0) {
        // The result can be ignored: a bad type leaves the list empty, and an empty list ends the
        // wait.
        ObjectsOfType(wait->type, &targets);
    } else if (CObject* o = GlobalManager().FindObject(ConvertObjectIdByType(wait->type, wait->localId))) {
        targets.push_back(o);
    }
    bool loading = false;
    for (CObject* o : targets) {
        // The loop does not stop at the first object still loading, so every target gets its
        // WaitImageLoad call in each pass.
        const HRESULT hr = o->WaitImageLoad(sync);
        if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
        if (o->IsLoading()) {
            Trace(TQ_HERE, kLogDisplayOnly, "loading : %s", o->GetName());
            loading = true;
        }
    }
    if (loading) return S_OK;
    return Advance(task, again);
}

}  // namespace

// ---- helpers ----

const char* GetObjectTypeName(DWORD type) {
    static const char* const kNames[] = {"native", "bg", "bustup", "filter", "environment"};
    return type < 5 ? kNames[type] : "unknown";
}

// Adds the offset of the type: type 2 with local id 3 gives 13, type 3 with local id 1 gives 111.
// Types 0 and 1 share offset 0, so the same local id names the same object in both. An unknown
// type gives 0xFFFFFFFF, which ResolveMotionTarget tests for.
DWORD ConvertObjectIdByType(DWORD type, DWORD localId) {
    static constexpr DWORD kOffset[] = {0, 0, 10, 110, 120};
    return type < 5 ? localId + kOffset[type] : 0xFFFFFFFF;
}

bool GetObjectIdRangeOfType(DWORD type, DWORD* first, DWORD* end) {
    // These tables must agree with the offsets in ConvertObjectIdByType: a first id is the offset
    // plus 1, and from type 1 on each end is the first id of the next type. Type 2 thus holds 11
    // to 110, which are its local ids 1 to 100.
    static constexpr DWORD kFirst[] = {1, 1, 11, 111, 121};
    static constexpr DWORD kEnd[] = {0xFFFFFFF1, 11, 111, 121, 131};
    if (type > 4 || !first || !end) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    *first = kFirst[type];
    *end = kEnd[type];
    return true;
}

namespace {
// Band 0 means "use the default", so the default itself must be 1 to 4. A bad value gives 0, which
// indexes the zero entry of the callers' tables.
DWORD Band(DWORD band, DWORD defaultBand) {
    if (band == 0) band = defaultBand;
    if (defaultBand == 0 || band >= 5 || defaultBand >= 5) {
        Trace(TQ_HERE, kLogError, "error");
        return 0;
    }
    return band;
}
}  // namespace

// Bands 1 to 4 become the values 0 to 3 in the kAttrBand bits. A refused band yields 0 as well and
// so ends up the same as band 1.
DWORD GetLayerBandAttribute(DWORD band, DWORD defaultBand) {
    static constexpr DWORD kBits[] = {0, 0, 0x10, 0x20, 0x30};
    return kBits[Band(band, defaultBand)];
}

DWORD GetLayerBandPriority(DWORD band, DWORD defaultBand) {
    // The low 24 bits of each base are clear, and SetDrawOrder keeps just 24 bits. Adding a draw
    // order therefore cannot cross into the next band: 0x4000000 plus 0xFFFFFF stays below
    // 0x6000000.
    static constexpr DWORD kBase[] = {0, 0, 0x4000000, 0x6000000, 0xFE000000};
    return kBase[Band(band, defaultBand)];
}

HRESULT CheckObjectIdArgs(DWORD type, DWORD localId) {
    // Both checks run before the result is returned, so a script with two mistakes gets both
    // messages at once.
    bool bad = false;
    if (localId == 0) {
        REPORT("ID の指定が不正です。");
        bad = true;
    }
    if (type > 4) {
        REPORT("Type の指定が不正です。");
        bad = true;
    }
    return bad ? Fail() : S_OK;
}

// Type 2, local id 3 and motion id 4 resolve to object 13 and module key 14. Faults are collected
// rather than returned at once, so each one is reported.
HRESULT ResolveMotionTarget(DWORD type, DWORD localId, DWORD motionId, DWORD* globalId, DWORD* moduleKey) {
    bool bad = FAILED(CheckObjectIdArgs(type, localId));
    if (motionId == 0 || motionId > kMaxMotionId) {
        REPORT("MotionID の指定が不正です。");
        bad = true;
    }
    const DWORD id = ConvertObjectIdByType(type, localId);
    if (id == 0xFFFFFFFF) {
        REPORT("Type と ID の組み合わせが不正です。");
        bad = true;
    }
    // The outputs are written on failure too. ObjectMotionWaitCommand depends on this, as it
    // stores them in its wait object before it looks at the fault.
    if (globalId) *globalId = id;
    if (moduleKey) *moduleKey = motionId + kMotionKeyBase;
    return bad ? Fail(kHrInvalidData) : S_OK;
}

// Puts a module of the wanted type at the key and leaves the object's other modules alone, unlike
// CreateObjectModule. A module of the right type is reused, one of another type is removed first.
CModule* ReplaceObjectModule(CManager* manager, CObject* object, DWORD key, DWORD type, DWORD renderOrder) {
    if (!manager || !object) return nullptr;
    CModule* module = object->FindModule(key);
    if (module && module->GetTypeId() == type) {
        // The module is taken off before its render order changes, because the object's lists are
        // sorted on insertion. AddModule then files it at its new place.
        object->DetachModule(module);
    } else {
        if (module) object->RemoveModule(module);
        module = manager->CreateModule(type);
        if (!module) {
            Trace(TQ_HERE, kLogError, "error");
            return nullptr;
        }
    }
    module->SetRenderOrder(renderOrder);
    if (!object->AddModule(key, module)) {
        // No object holds the module at this point, so it has to be destroyed here or it would
        // leak.
        module->DestroyThroughCreator();
        return nullptr;
    }
    return module;
}

// Leaves the module at the key as the object's only one.
CModule* CreateObjectModule(CManager* manager, CObject* object, DWORD key, DWORD type, DWORD renderOrder) {
    if (!manager || !object) return nullptr;
    CModule* module = object->FindModule(key);
    if (module && module->GetTypeId() == type) {
        // Detaching first keeps a reusable module out of reach of RemoveAllModules below.
        object->DetachModule(module);
    } else {
        module = nullptr;
    }
    object->RemoveAllModules();
    if (!module) {
        // Asking for the creator first lets an unregistered type be logged with its number. The
        // object has already lost its modules by then.
        if (!manager->FindModuleCreator(type)) {
            Trace(TQ_HERE, kLogError, "module creater is not found. : type=%u", static_cast<unsigned>(type));
            return nullptr;
        }
        module = manager->CreateModule(type);
        if (!module) return nullptr;
    }
    module->SetRenderOrder(renderOrder);
    if (!object->AddModule(key, module)) {
        module->DestroyThroughCreator();
        return nullptr;
    }
    return module;
}

bool RemoveObjectMotions(CObject* object) {
    if (!object) return false;
    // Walks keys 11 to 20 whether or not they are in use. Modules under other keys, such as a
    // colour fill at key 0, survive.
    for (DWORD key = kMotionKeyBase + 1; key <= kMotionKeyBase + kMaxMotionId; ++key) object->RemoveModuleByKey(key);
    return true;
}

// Motion id 0 removes all motions of the object; 1 to 10 address one slot. With the top bit of
// option set the call stops a motion instead of starting one, and count and keys are not used.
HRESULT AddObjectMotion(CManager* manager, CObject* object, DWORD motionId, DWORD option, DWORD count,
                        const SKeyFrameMotionKey* keys) {
    if (motionId == 0) {
        RemoveObjectMotions(object);
        return S_OK;
    }
    if (motionId > kMaxMotionId) return Fail(E_INVALIDARG);
    const DWORD key = motionId + kMotionKeyBase;
    // This comes before the option is examined, so a running motion is finished on every path
    // below, including the unsupported preset one.
    if (CModule* running = object->FindModule(key); running && running->GetTypeId() == kModuleKeyFrameMotion)
        running->Finish();
    if (option & 0x80000000u) {
        // Value 1 also takes the module off the object. Other stop values, apart from the
        // unsupported 2, merely finish it and leave it in its slot.
        if ((option & 0x7FFFFFFF) == 1) object->RemoveModuleByKey(key);
        if ((option & 0x7FFFFFFF) == 2) {
            REPORT("priset オプションは現在未サポートです。\n");
            return E_NOTIMPL;
        }
        return S_OK;
    }
    auto* module = static_cast<CModule_Animation_KeyFrameMotion*>(
        ReplaceObjectModule(manager, object, key, kModuleKeyFrameMotion, 0));
    if (!module) {
        REPORT("モジュールの作成に失敗しました。\n");
        return Fail();
    }
    SKeyFrameMotionBlock block;
    block.count = static_cast<WORD>(count);
    // The started bit is masked out so the motion goes in as not yet running; Start below sets it
    // going.
    block.option = option & ~CModule_Animation_KeyFrameMotion::kOptStarted;
    block.keys = const_cast<SKeyFrameMotionKey*>(keys);
    // The test uses the full count because block.count holds only its low 16 bits: 65538 would
    // read as 2 there. It stands first so that SetMotion is not called with too many keys.
    if (count > CModule_Animation_KeyFrameMotion::kMaxKeys || !module->SetMotion(&block)) return Fail();
    const HRESULT hr = module->Start();
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        REPORT("モジュール初期化に失敗しました。\n");
        return hr;
    }
    return S_OK;
}

// Works on type 1 objects, local ids 1 to 10. Kind 0 shows picture number value of bank 1, kind 1
// fills the screen using a colour module fed with value, and kind 2 uses image 0 at the size
// packed in value. Position and visibility are not set here. A band of 0 means band 1.
HRESULT CreateAdvObjectEx(CManager* manager, DWORD localId, DWORD band, DWORD drawOrder, DWORD kind, DWORD value) {
    if (!manager || localId == 0 || localId > 10 || kind >= 3) return Fail(E_INVALIDARG);
    char name[64];
    std::snprintf(name, sizeof name, "%s-%u", GetObjectTypeName(1), static_cast<unsigned>(localId));
    CObject* o = manager->CreateObject(ConvertObjectIdByType(1, localId), drawOrder,
                                       GetLayerBandAttribute(band, 1) | kAttrReuse, name);
    if (!o) return Fail();
    o->RemoveAllModules();
    HRESULT hr = S_OK;
    if (kind == 0) {
        // An image id is the bank number times kImageBankSize plus an index, so value 25 gives
        // 10000025.
        o->SetImage(kImageBankSize + value, false);
        o->SetBlendMode(0);
        o->SetOpacity(255);
        o->SetColor(0xFFFFFF);
        hr = o->RefreshImage();
    } else if (kind == 1) {
        CModule* fill = CreateObjectModule(manager, o, 0, kModuleFilterColor, 0);
        if (!fill) return Fail();
        o->SetImage(6 * kImageBankSize, false);
        o->SetBlendMode(0);
        o->SetSizeWH(static_cast<LONG>(CGraphics::GetScreenWidth()), static_cast<LONG>(CGraphics::GetScreenHeight()));
        o->SetOpacity(255);
        o->SetColor(0xFFFFFF);
        hr = o->RefreshImage();
        if (SUCCEEDED(hr)) {
            // Three fixed bytes are followed by value, lowest byte first: 0x80FF4020 is stored as
            // 20 40 FF 80. The byte order is spelled out by the shifts and does not depend on a
            // struct layout.
            const BYTE params[7] = {0xFF, 0x00, 0x00, static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                                    static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
            const BYTE* cursor = params;
            DWORD remaining = sizeof params;
            fill->LoadParams(&cursor, &remaining, nullptr);
            if (HRESULT started = fill->Start(); FAILED(started)) return ReportHResult(TQ_HERE, started);
        }
    } else {
        o->SetImage(0, false);
        // The low half is the width and the high half the height: 0x02D00500 gives 1280 by 720.
        const LONG size[2] = {static_cast<LONG>(value & 0xFFFF), static_cast<LONG>(value >> 16)};
        o->SetSize(size);
        o->SetBlendMode(0);
        o->SetOpacity(255);
        o->SetColor(0xFFFFFF);
        hr = o->RefreshImage();
    }
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (!o->FlushDirty()) return Fail();
    return S_OK;
}

bool DeleteAllAdvObjectsOfType(CManager* manager) {
    if (!manager) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    // Results are ignored, so local ids without an object do not turn this into a failure.
    for (DWORD id = 1; id <= 10; ++id) manager->DeleteObject(ConvertObjectIdByType(1, id));
    return true;
}

bool DeleteAdvObjectOfType(CManager* manager, DWORD localId) {
    if (!manager || localId == 0 || localId > 10) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return manager->DeleteObject(ConvertObjectIdByType(1, localId));
}

// ---- commands ----

HRESULT ObjectCreateCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 12); FAILED(hr)) return hr;
    const DWORD type = U(a, 0) & 0xFF, localId = U(a, 1);
    if (localId == 0) {
        REPORT("id=0 を指定してオブジェクトを作成することはできません。\n");
        return Fail();
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s-%u", GetObjectTypeName(type), static_cast<unsigned>(localId));
    CObject* o = GlobalManager().CreateObject(ConvertObjectIdByType(type, localId), U(a, 3),
                                              GetLayerBandAttribute(U(a, 2) & 0xFF, 2) | kAttrReuse, name);
    if (!o) return Fail();
    o->RemoveAllModules();
    // The object starts without a picture; ObjectImageCommand supplies one later.
    o->SetImage(kNoImage, false);
    // Sizes are cut to unsigned 16 bits and positions to signed 16 bits, so 65535 is a width of
    // 65535 but an x of -1.
    o->SetSizeWH(static_cast<WORD>(a.GetInt(6)), static_cast<WORD>(a.GetInt(7)));
    o->SetPositionXY(static_cast<SHORT>(a.GetInt(4)), static_cast<SHORT>(a.GetInt(5)));
    o->SetBlendMode(U(a, 8) & 0xFF);
    o->SetOpacity(static_cast<WORD>(a.GetInt(9)));
    o->SetColor(U(a, 10));
    o->SetVisible(a.GetInt(11) != 0);
    if (HRESULT hr = o->RefreshImage(); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    return Advance(task, again);
}

// A local id that names no object is passed over silently here, unlike in the commands built on
// ForEachTarget. A failed deletion is reported and the loop goes on with the rest.
HRESULT ObjectDeleteCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 2); FAILED(hr)) return hr;
    const DWORD type = U(a, 0) & 0xFF, localId = U(a, 1);
    std::vector<CObject*> targets;
    if (localId != 0) {
        if (CObject* o = GlobalManager().FindObject(ConvertObjectIdByType(type, localId))) targets.push_back(o);
    } else if (!ObjectsOfType(type, &targets)) {
        return Fail();
    }
    for (CObject* o : targets) {
        // The id is read before the deletion because the message below still needs it and o may no
        // longer be used by then.
        const DWORD id = o->GetId();
        if (!GlobalManager().DeleteObject(id)) {
            Trace(TQ_HERE, kLogError, "error");
            REPORT("オブジェクト %u( %u, %u ) の削除に失敗しました。", static_cast<unsigned>(id),
                   static_cast<unsigned>(type), static_cast<unsigned>(localId));
        }
    }
    return Advance(task, again);
}

HRESULT ObjectShowCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 3); FAILED(hr)) return hr;
    const bool visible = a.GetInt(2) != 0;
    return ForEachTarget(
        task, again, U(a, 0) & 0xFF, U(a, 1),
        [&](CObject* o) {
            // The load is waited for before visibility changes, so an object does not appear while
            // its picture is still loading. The wait applies to hiding as well.
            const HRESULT hr = o->WaitImageLoad(true);
            if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
            o->SetVisible(visible);
            return S_OK;
        },
        false);
}

HRESULT ObjectAnchorCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 4); FAILED(hr)) return hr;
    const DWORD h = U(a, 2) & 0xFF, v = U(a, 3) & 0xFF;
    if (h > 2 || v > 2) return Fail();
    return ForEachTarget(task, again, U(a, 0) & 0xFF, U(a, 1), [&](CObject* o) {
        // The horizontal mode goes into bits 0 and 1 and the vertical one into bits 2 and 3,
        // matching kAttrAnchorX and kAttrAnchorY: h = 2 and v = 1 give 6. The value 3 would fit
        // the bits but is refused above.
        o->SetAnchorMode(h | v << 2);
        return S_OK;
    });
}

HRESULT ObjectOriginCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return PairCommand<&CObject::GetOrigin, &CObject::SetOrigin>(task, work, again);
}
HRESULT ObjectPositionCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return PairCommand<&CObject::GetPosition, &CObject::SetPosition>(task, work, again);
}
HRESULT ObjectScaleCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return PairCommand<&CObject::GetScale, &CObject::SetScale>(task, work, again);
}

HRESULT ObjectRotateCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 4); FAILED(hr)) return hr;
    const bool relative = a.GetInt(2) != 0;
    const LONG angle = a.GetInt(3);
    return ForEachTarget(task, again, U(a, 0) & 0xFF, U(a, 1), [&](CObject* o) {
        // Summing in 64 bits keeps a large script angle from overflowing. The remainder keeps its
        // sign and fits a SHORT: 3500 + 200 gives 100, and -3500 - 200 gives -100.
        const long long sum = static_cast<long long>(angle) + (relative ? o->GetAngle() : 0);
        o->SetAngle(static_cast<SHORT>(sum % 3600));
        return S_OK;
    });
}

HRESULT ObjectOpacityCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 4); FAILED(hr)) return hr;
    // Mode 0 sets the opacity and mode 1 adds to it. Another mode is reported and the script goes
    // on with nothing changed.
    const DWORD mode = U(a, 2) & 0xFF;
    LONG value = static_cast<SHORT>(a.GetInt(3));
    if (mode > 1) {
        REPORT("値の指定方法が不正です。");
        return Advance(task, again);
    }
    if (mode == 0 && (value < 0 || value > 256)) {
        REPORT("不透明度の指定が不正です。");
        // An absolute value outside 0 to 256 is reported but still applied at the nearer limit:
        // 300 becomes 256.
        value = value < 0 ? 0 : 256;
    }
    return ForEachTarget(task, again, U(a, 0) & 0xFF, U(a, 1), [&](CObject* o) {
        if (mode == 0) {
            o->SetOpacity(value);
        } else {
            const SHORT sum = static_cast<SHORT>(o->GetOpacity() + value);
            // Relative changes are held to 0 to 255 without a report: 200 plus 100 gives 255, and
            // 200 minus 250 gives 0.
            o->SetOpacity(std::clamp<LONG>(sum, 0, 255));
        }
        return S_OK;
    });
}

HRESULT ObjectColorCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 3); FAILED(hr)) return hr;
    const DWORD color = U(a, 2);
    return ForEachTarget(task, again, U(a, 0) & 0xFF, U(a, 1), [&](CObject* o) {
        o->SetColor(color);
        return S_OK;
    });
}

HRESULT ObjectBlendCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 3); FAILED(hr)) return hr;
    const DWORD blend = U(a, 2) & 0xFF;
    return ForEachTarget(task, again, U(a, 0) & 0xFF, U(a, 1),
                         [&](CObject* o) { return o->SetBlendMode(blend) ? S_OK : Fail(); });
}

HRESULT ObjectImageCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 5); FAILED(hr)) return hr;
    const DWORD bank = U(a, 2) & 0xFF, frame = U(a, 4) & 0xFF;
    DWORD index = U(a, 3);
    // Scripts count pictures of these two banks from 1, image ids count from 0: bank 2, index 5
    // becomes 20000004. Index 0 has to be caught first, as the unsigned decrement would wrap to
    // 0xFFFFFFFF.
    if (bank == 1 || bank == 2) {
        if (index == 0) {
            REPORT("画像バンク「bg」と「bustup」は画像インデックスに 0 を指定することはできません。");
            return Advance(task, again);
        }
        --index;
    }
    return ForEachTarget(task, again, U(a, 0) & 0xFF, U(a, 1), [&](CObject* o) {
        // A load still under way belongs to the former picture, so it is dropped before the new id
        // is set. Id and frame are both in place when RefreshImage runs.
        o->CancelImageLoad();
        o->SetImage(bank * kImageBankSize + index, false);
        o->SetFrame(frame);
        const HRESULT hr = o->RefreshImage();
        return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
    });
}

HRESULT ObjectFrameCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 3); FAILED(hr)) return hr;
    const DWORD frame = U(a, 2) & 0xFF;
    return ForEachTarget(task, again, U(a, 0) & 0xFF, U(a, 1), [&](CObject* o) {
        o->SetFrame(frame);
        return S_OK;
    });
}

HRESULT ObjectImageLoadWaitCommand(CTaskInfo*, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 3); FAILED(hr)) return hr;
    const DWORD type = U(a, 0) & 0xFF, localId = U(a, 1);
    // A missing object is reported here, once, because ImageLoadWaitStep passes over it silently
    // on each run. The wait is set up all the same and finds nothing to wait for.
    if (localId != 0 && !GlobalManager().FindObject(ConvertObjectIdByType(type, localId))) ReportMissing(type, localId);
    // The nothrow form returns null instead of throwing, which lets the failure go out as an
    // HRESULT.
    auto wait = std::unique_ptr<CVeskWork_ObjectImageLoadWait>(new (std::nothrow) CVeskWork_ObjectImageLoadWait());
    if (!wait) return Fail(E_OUTOFMEMORY);
    wait->type = static_cast<BYTE>(type);
    wait->localId = localId;
    wait->waitSync = a.GetInt(2) != 0;
    // release() passes ownership to the scenario work. Everything in the wait object has to be
    // filled in before this line.
    work->SetWaitObject(wait.release());
    work->SetCommandCallback(ImageLoadWaitStep, nullptr);
    *again = true;
    return S_OK;
}

HRESULT ObjectMoveCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return MotionCommand(task, work, again, 7);
}
HRESULT ObjectFadeCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return MotionCommand(task, work, again, 6);
}
HRESULT ObjectTransformCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    return MotionCommand(task, work, again, 9);
}

HRESULT ObjectMotionWaitCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = Setup(a, 4); FAILED(hr)) return hr;
    DWORD globalId = 0, key = 0;
    // A fault does not end the command here: a wait object is still stored, and the script then
    // advances without waiting.
    const bool fault = FAILED(ResolveMotionTarget(U(a, 0), U(a, 1), U(a, 2), &globalId, &key));
    CObject* object = GlobalManager().FindObject(globalId);
    CModule* module = object ? object->FindModule(key) : nullptr;
    auto wait = std::unique_ptr<CVeskWork_ObjectMoveWait>(new (std::nothrow) CVeskWork_ObjectMoveWait());
    if (!wait) return Fail(E_OUTOFMEMORY);
    wait->objectId = globalId;
    wait->moduleKey = key;
    wait->skippable = a.GetInt(3) != 0;
    work->SetWaitObject(wait.release());
    if (module && !fault) {
        work->SetCommandCallback(MotionWaitStep, nullptr);
        // When the motion is to be cut short anyway, the step is asked for at once instead of
        // being left for a later run.
        if (IsSkipMode() || EffectsOff()) *again = true;
        return S_OK;
    }
    return Advance(task, again);
}

HRESULT ObjectPictureLayoutCommand(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    // The argument count comes from the unit's own header instead of a fixed number, so a short
    // unit gets through Setup and can be passed over below.
    const DWORD count = work->Reader().GetHeaderWord(1);
    if (HRESULT hr = Setup(a, count); FAILED(hr)) return hr;
    // A unit with fewer than its three arguments changes nothing.
    if (a.Count() >= 3) {
        const DWORD layout = U(a, 2);
        // Layout 1 selects double wide and 2 double tall; other values pass 0, neither of them.
        // Local id 0 changes nothing here, it does not stand for all objects of the type.
        const DWORD bits = layout == 1 ? kAttrDoubleWide : layout == 2 ? kAttrDoubleTall : 0;
        const DWORD localId = U(a, 1);
        if (localId != 0) {
            if (CObject* o = GlobalManager().FindObject(ConvertObjectIdByType(U(a, 0), localId))) {
                o->SetPictureLayout(bits);
                o->RequestRedraw();
            }
        }
    }
    return Advance(task, again);
}

void BindObjectCommands() {
    // The order of the rows has no meaning, but an opcode should appear once. Numbers 146 and 147
    // inside the run are not bound here, and the layout and transform commands sit apart at 382
    // and 383.
    const struct {
        DWORD opcode;
        ScenarioCommandHandler handler;
    } kRows[] = {
        {132, ObjectCreateCommand},     {133, ObjectDeleteCommand},        {134, ObjectShowCommand},
        {135, ObjectAnchorCommand},     {136, ObjectOriginCommand},        {137, ObjectPositionCommand},
        {138, ObjectScaleCommand},      {139, ObjectRotateCommand},        {140, ObjectOpacityCommand},
        {141, ObjectColorCommand},      {142, ObjectBlendCommand},         {143, ObjectImageCommand},
        {144, ObjectFrameCommand},      {145, ObjectImageLoadWaitCommand}, {148, ObjectMoveCommand},
        {149, ObjectFadeCommand},       {150, ObjectMotionWaitCommand},    {382, ObjectPictureLayoutCommand},
        {383, ObjectTransformCommand},
    };
    for (const auto& row : kRows) BindAdventureOpcode(row.opcode, row.handler);
}

}  // namespace AdvObject
