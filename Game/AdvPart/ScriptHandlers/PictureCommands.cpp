/*
 * Puts backgrounds, colour plates and bust-up portraits on the screen as objects of the global
 * object manager, under ids derived from the script's numbers. Background commands finish in the
 * frame they start. A portrait command does so only without a fade; otherwise it keeps its entries
 * in a wait object and moves through step callbacks: load the new pictures, start the cross-fade,
 * swap the portraits, then wait for the transition. The clear command follows the same order
 * without the loading. The adventure's transitionTask slot is shared, so a fade is dropped when a
 * transition already runs there.
 */
#include "Game/AdvPart/ScriptHandlers/PictureCommands.h"

#include <cstdio>
#include <memory>
#include <new>

#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Object.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/Transition/Transitions.h"
#include "Common/SaveControl/GlobalSave.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/Image4ag.h"
#include "Game/AdvPart/ScriptHandlers/HandlerSupport.h"
#include "Game/AdvPart/VeskWork.h"
#include "Lib/app/WinHelpers.h"

namespace AdvPart {

using namespace handler_detail;
using AdvObject::CObject;
using AdvObject::GlobalManager;

namespace {

constexpr DWORD kBustupAttributes = 0x210;  // band 2, re-use an object of the same id
constexpr DWORD kCustomAnchor = 15;
constexpr DWORD kBothEdgeInsets = 0x3000;
// Bits of an entry's flags. 5 shows a portrait and keeps its present look, 1 shows it with the
// look reset, and a value without bit 0 removes it.
constexpr DWORD kShow = 1;
constexpr DWORD kKeepState = 4;

// Logs and hands the code back, so a caller can report and leave in one statement.
HRESULT Fail(HRESULT hr = E_FAIL) {
    Trace(TQ_HERE, kLogError, "error");
    return hr;
}

// Only the result of the size query matters; the size itself is dropped.
bool BackgroundExists(DWORD image) {
    SIZE size{};
    return GetBgImageSize(image, &size);
}

// The id, band and draw-order checks that `BgSet` and `BgColor` share; each failed check reports.
bool CheckBackgroundArgs(DWORD id, DWORD band, DWORD drawOrder, DWORD firstId) {
    // The checks do not stop at the first failure, so one run of the script shows each bad
    // argument. BgSet passes 1 as the first id; BgColor passes 0, because there id 0 means
    // removing all backgrounds.
    bool ok = true;
    if (id < firstId || id > 10) {
        REPORT(" bg 番号が不正です。 ");
        ok = false;
    }
    if (band > 254) {
        REPORT("レイヤー番号が不正です。 ");
        ok = false;
    }
    if (drawOrder > 0xFFFFFE) {
        REPORT("描画優先度が不正です。 ");
        ok = false;
    }
    return ok;
}

DWORD BustupId(DWORD buffer) { return buffer + kBustupIdBase; }

// Returns a portrait to its plain look, whatever earlier commands did to it. Position and
// visibility are left out because FinishEntry sets them afterwards, and the custom anchor mode is
// what lets the picture's own origin take effect.
void ResetBustup(CObject* o) {
    o->RemoveAllModules();
    o->SetBlendMode(0);
    o->SetOpacity(255);
    o->SetColor(0xFFFFFF);
    o->SetScaleXY(100, 100);
    o->SetOriginXY(0, 0);
    o->SetAnchorMode(kCustomAnchor);
    o->SetEdgeInsetMask(kBothEdgeInsets);
}

// The picture number yields both a file name and an index within that file; the origin is the one
// stored with that picture. The number counts from 0 within the bust-up bank.
HRESULT ReadBustupOrigin(DWORD image, POINT* origin) {
    char name[MAX_PATH];
    DWORD index = 0;
    MakeBustupFileName(name, sizeof name, &index, image);
    return Read4agFileImageOrigin(origin, name, index, nullptr, 0);
}

// The portrait stands at the same spot whatever the size of its picture.
HRESULT ApplyBustupOrigin(CObject* o) {
    POINT origin{};
    if (HRESULT hr = ReadBustupOrigin(o->GetImageId() - kBustupImageBase, &origin); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    const LONG xy[2] = {origin.x, origin.y};
    o->SetAnchorPoint(xy);
    return S_OK;
}

// Second half of showing a portrait, run straight from ShowEntry without a fade, or frames later
// from BustupSwapStep. It finds the object again by id, because no pointer is kept between frames.
HRESULT FinishEntry(const SBustupEntry& e, bool deferred) {
    const DWORD id = BustupId(e.buffer);
    CObject* o = GlobalManager().FindObject(id);
    if (!o) return Fail();
    if (deferred) {
        if (HRESULT hr = o->UpdateImageIfLoaded(); FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    }
    // An object that was there before goes through CreateObject once more: the attributes make it
    // re-use the object, now with the entry's draw order. Doing this only here leaves the old
    // portrait's order alone while the new picture loads.
    if (!e.created) {
        char name[32];
        std::snprintf(name, sizeof name, "bustup-%u", static_cast<unsigned>(e.buffer));
        if (!(o = GlobalManager().CreateObject(id, e.drawOrder, kBustupAttributes, name))) return Fail();
    }
    // Keeping the state spares only what ResetBustup would change. The origin and position below
    // are applied in either case.
    if (!e.keepState) ResetBustup(o);
    if (HRESULT hr = ApplyBustupOrigin(o); FAILED(hr)) return hr;
    o->SetPositionXY(e.x, e.y);
    o->SetVisible(true);
    return S_OK;
}

// Removes the portrait altogether, so a failed entry leaves no half-prepared object on the screen,
// and passes the error back.
HRESULT FailEntry(DWORD buffer, HRESULT hr) {
    GlobalManager().DeleteObject(BustupId(buffer));
    return ReportHResult(TQ_HERE, hr);
}

HRESULT ShowEntry(SBustupEntry& e, bool keep, bool deferred) {
    if (e.buffer == 0 || e.buffer > kBustupBuffers) {
        REPORT("不正なバストアップバッファ番号です。: bustup-id=%u", static_cast<unsigned>(e.buffer));
        return E_INVALIDARG;
    }
    const DWORD id = BustupId(e.buffer);
    CObject* o = GlobalManager().FindObject(id);
    if (!(e.flags & kShow)) {
        if (!deferred && o) GlobalManager().DeleteObject(id);
        return S_OK;
    }
    // These are stored in the entry because FinishEntry may need them several frames later, when
    // the object exists in any case. A new object has no state to keep: flags 5 on an empty buffer
    // gives created 1 and keepState 0.
    e.created = o ? 0 : 1;
    e.keepState = o && keep ? 1 : 0;
    e.deferred = deferred ? 1 : 0;
    if (!o) {
        char name[32];
        std::snprintf(name, sizeof name, "bustup-%u", static_cast<unsigned>(e.buffer));
        if (!(o = GlobalManager().CreateObject(id, e.drawOrder, kBustupAttributes, name))) return Fail();
        ResetBustup(o);
        // Hidden until FinishEntry, so that a new portrait does not appear on the old screen
        // before the cross-fade has started.
        o->SetVisible(false);
    }
    o->SetImage(kBustupImageBase + e.image, deferred);
    if (HRESULT hr = o->RefreshImage(); FAILED(hr)) return FailEntry(e.buffer, hr);
    // Without a fade, loading and finishing happen within this call. Any failure on the way
    // deletes the object through FailEntry.
    if (!deferred) {
        HRESULT hr = o->WaitImageLoad(true);
        if (SUCCEEDED(hr)) hr = FinishEntry(e, false);
        if (FAILED(hr)) return FailEntry(e.buffer, hr);
        // FinishEntry may have gone through CreateObject again, so the pointer is fetched anew
        // before its last use.
        if (!(o = GlobalManager().FindObject(id))) return Fail();
    }
    o->RecalcDirtyArea();
    return S_OK;
}

// Gives null when the wait object is missing or of another type; the steps test for that and fail.
CVeskWork_Bustup* BustupWork(CTWork_Scenario* work) {
    return dynamic_cast<CVeskWork_Bustup*>(work->GetWaitObject());
}

// Step 10 of the bust-up command and the tail of the clear: a skip cuts the cross-fade short.
HRESULT WaitForCrossFade(CTaskInfo* task, DWORD extraUnits) {
    UpdateSkipState();
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    const bool skipKey = IsSkipKeyDown();
    // Either a held skip key or the latch ends the transition early. The key also sets the latch,
    // so the skip still counts after the key is released.
    if (skipKey || GetSkipLatch()) {
        DeactivateTaskIfAny(adv->transitionTask);
        if (skipKey) SetSkipLatch(true);
    }
    // Checked after the deactivation, so a task that is still alive holds the command for another
    // frame.
    if (IsTaskAlive(adv->transitionTask)) return S_OK;
    return CompleteNextFrame(task, extraUnits);
}

HRESULT BustupFadeWaitStep(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    CVeskWork_Bustup* w = BustupWork(work);
    if (!w) return Fail();
    // The bust-up command has a variable number of arguments, so its count must be passed on to
    // move the script past them.
    return WaitForCrossFade(task, w->unitCount);
}

// Under the running cross-fade: the new pictures replace the old ones and hidden entries go.
HRESULT BustupSwapStep(CTaskInfo*, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    CVeskWork_Bustup* w = BustupWork(work);
    if (!w) return Fail();
    // The whole set is swapped in one call, so the portraits change together. An entry that fails
    // is removed, and the loop goes on with the others.
    for (DWORD i = 0; i < w->entryCount; ++i) {
        const SBustupEntry& e = w->entries[i];
        // An entry whose object is gone, for example one deleted after a failed load, is passed
        // over.
        if (!GlobalManager().FindObject(BustupId(e.buffer))) continue;
        if (e.flags & kShow) {
            if (HRESULT hr = FinishEntry(e, true); FAILED(hr)) FailEntry(e.buffer, hr);
        } else {
            GlobalManager().DeleteObject(BustupId(e.buffer));
        }
    }
    // Also taken when no cross-fade was started: the wait step then finds no live transition and
    // completes.
    work->SetCommandCallback(BustupFadeWaitStep, nullptr);
    return S_OK;
}

// The new pictures load in the background while the old ones stay on screen; then the screen as
// it still is goes under the cross-fade.
HRESULT BustupLoadStep(CTaskInfo* task, CTWork_Scenario* work, bool*) {
    UpdateSkipState();
    CVeskWork_Bustup* w = BustupWork(work);
    if (!w) return Fail();
    bool ready = true;
    for (DWORD i = 0; i < w->entryCount; ++i) {
        const SBustupEntry& e = w->entries[i];
        if (!(e.flags & kShow)) continue;
        CObject* o = GlobalManager().FindObject(BustupId(e.buffer));
        if (!o) continue;
        const DWORD state = o->GetState();
        // Only an object that is on hold and not yet loaded delays the step; in any other state it
        // counts as ready.
        if (!(state & AdvObject::kStateHold) || (state & AdvObject::kStateLoaded)) continue;
        // With the latch set the load is waited for here instead of over further frames. A failure
        // is only reported, and FinishEntry decides what becomes of the entry in the swap.
        if (GetSkipLatch()) {
            if (HRESULT hr = o->WaitImageLoad(true); FAILED(hr)) ReportHResult(TQ_HERE, hr);
        } else {
            ready = false;
        }
    }
    // One unfinished picture keeps the callback in place, and the check runs again with the next
    // call.
    if (!ready) return S_OK;
    // With the latch set or effects switched off, the portraits still pass through the swap step,
    // only without a transition over them.
    if (!GetSkipLatch() && EffectsOn()) {
        CTWork_Adventure* adv = nullptr;
        if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
        if (HRESULT hr = StartTransCrossFade(&adv->transitionTask, adv->ownTask, w->crossFadeMs, kBustupCrossFadePriority);
            FAILED(hr))
            return ReportHResult(TQ_HERE, hr);
    }
    work->SetCommandCallback(BustupSwapStep, nullptr);
    return S_OK;
}

// No extra units here, unlike the bust-up command, whose argument list varies in length.
HRESULT BustupClearWaitStep(CTaskInfo* task, CTWork_Scenario*, bool*) { return WaitForCrossFade(task, 0); }

// Runs one step after the cross-fade was started, so the portraits are still on the screen when
// the fade begins.
HRESULT BustupClearStep(CTaskInfo*, CTWork_Scenario* work, bool*) {
    DeleteAllBustups();
    work->SetCommandCallback(BustupClearWaitStep, nullptr);
    return S_OK;
}

// A fade time above the limit is cut, with a warning line.
DWORD LimitFade(DWORD fade) {
    // The limit itself is allowed; only a longer time is cut and logged.
    if (fade <= kBustupFadeLimitMs) return fade;
    Trace(TQ_HERE, kLogWarning, "warning : fade=%u", static_cast<unsigned>(fade));
    return kBustupFadeLimitMs;
}

}  // namespace

// Background n of the script: shown with image n - 1 of bank 1, marked seen when asked.
HRESULT CreateBackground(DWORD id, DWORD band, DWORD drawOrder, DWORD image, bool markSeen, bool wait,
                         bool* unreadable) {
    // Image 0 stands for no picture, so it removes the background with this id and succeeds.
    // Testing it first also keeps image - 1 below from wrapping round.
    if (image == 0) {
        AdvObject::DeleteAdvObjectOfType(&GlobalManager(), id);
        return S_OK;
    }
    if (HRESULT hr = AdvObject::CreateAdvObjectEx(&GlobalManager(), id, band, drawOrder, 0, image - 1); FAILED(hr))
        return ReportHResult(TQ_HERE, hr);
    // Seen flags exist for images 1 to kSeenBackgrounds and count from 0: image 12 uses flag 11. A
    // higher number is shown but not recorded.
    const bool mark = markSeen && image <= kSeenBackgrounds;
    // Without a wait the outcome of the load is not known here, so the flag is set on request and
    // a load error does not reach this caller.
    if (!wait) {
        if (mark) GlobalSave_SetSceneFlag(image - 1);
        return S_OK;
    }
    CObject* o = GlobalManager().FindObject(AdvObject::ConvertObjectIdByType(1, id));
    if (!o) return Fail();
    if (HRESULT hr = o->WaitImageLoad(true); FAILED(hr)) {
        // A caller that passes unreadable gets S_OK with the flag raised and the object removed,
        // so its script can go on; one that passes null gets the error. The flag is written only
        // in this case, so it must start as false.
        if (!unreadable) return ReportHResult(TQ_HERE, hr);
        ReportHResult(TQ_HERE, hr);
        AdvObject::DeleteAdvObjectOfType(&GlobalManager(), id);
        *unreadable = true;
        return S_OK;
    }
    if (mark) GlobalSave_SetSceneFlag(image - 1);  // only a picture that was shown counts as seen
    return S_OK;
}

void DeleteAllBustups() {
    // Buffers count from 1, as in the script; 0 is not a valid buffer.
    for (DWORD buffer = 1; buffer <= kBustupBuffers; ++buffer) GlobalManager().DeleteObject(BustupId(buffer));
}

// Uses the same ids and ordering as a picture background; the 1 before the colour selects a plate
// where CreateBackground passes 0.
HRESULT CreateColourPlate(DWORD id, DWORD band, DWORD drawOrder, DWORD rgb) {
    // The plate's filter keeps red in its low byte.
    return AdvObject::CreateAdvObjectEx(&GlobalManager(), id, band, drawOrder, 1, ColorRefFromRgb(rgb));
}

// Packs two choices of 0 to 2 into one value: horizontal in bits 0 and 1, vertical in bits 2 and
// 3. Horizontal 1 with vertical 2 gives 1 | 8 = 9. Only the low byte counts, and anything above 2
// becomes 0, so -1 is read as 255 and ends as 0.
DWORD BustupAnchorFlags(LONG horizontal, LONG vertical) {
    const DWORD h = static_cast<DWORD>(horizontal) & 0xFF, v = static_cast<DWORD>(vertical) & 0xFF;
    return (h <= 2 ? h : 0) | (v <= 2 ? v << 2 : 0);
}

HRESULT APS_Bg(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 3); FAILED(hr)) return hr;
    const DWORD overlay = U(a, 0);
    DWORD base = U(a, 1);
    // The old backgrounds go before the new numbers are checked, so a missing picture leaves none
    // rather than the previous one.
    AdvObject::DeleteAllAdvObjectsOfType(&GlobalManager());
    if (base != 0 && !BackgroundExists(base)) {
        REPORT("指定された画像 %u は存在していません。", static_cast<unsigned>(base));
        base = 0;
    }
    bool unreadable = false;
    if (base != 0) {
        if (HRESULT hr = CreateBackground(1, 1, 0, base, true, true, &unreadable); FAILED(hr)) return hr;
        if (unreadable) REPORT("指定された画像 %u は存在していません。", static_cast<unsigned>(base));
    }
    // The second picture is placed only over a base that could be read, at draw order 1 against
    // the base's 0, and is not marked as seen. Passing 0 for it just removes background 2.
    if (base != 0 && !unreadable) {
        if (HRESULT hr = CreateBackground(2, 1, 1, overlay, false, true); FAILED(hr)) return hr;
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_BgSet(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 6); FAILED(hr)) return hr;
    const DWORD id = U(a, 0), band = U(a, 1), order = U(a, 2), image = U(a, 3);
    // Both checks run even if the first fails. Bad arguments are reported and the picture is left
    // out, but the script carries on with the next command.
    bool ok = CheckBackgroundArgs(id, band, order, 1);
    if (image != 0 && !BackgroundExists(image)) {
        REPORT("指定された画像 %u が存在しません。", static_cast<unsigned>(image));
        ok = false;
    }
    if (ok) {
        bool unreadable = false;
        // The last argument is inverted: 0 waits for the picture, any other value lets it load in
        // the background.
        if (HRESULT hr = CreateBackground(id, band, order, image, a.GetInt(4) != 0, a.GetInt(5) == 0, &unreadable);
            FAILED(hr))
            return hr;
        if (unreadable) REPORT("指定された画像 %u が存在しません。", static_cast<unsigned>(image));
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_BgColor(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 4); FAILED(hr)) return hr;
    const DWORD id = U(a, 0), band = U(a, 1), order = U(a, 2), colour = U(a, 3);
    if (CheckBackgroundArgs(id, band, order, 0)) {
        // Removing all backgrounds ignores the colour, but band and draw order must still be in
        // range.
        if (id == 0) {
            AdvObject::DeleteAllAdvObjectsOfType(&GlobalManager());
        } else if (HRESULT hr = CreateColourPlate(id, band, order, colour); FAILED(hr)) {
            return ReportHResult(TQ_HERE, hr);
        }
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_ObjectBustupMode(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    const DWORD type = U(a, 0), localId = U(a, 1);
    const DWORD id = AdvObject::ConvertObjectIdByType(type, localId);
    if (localId == 0) {
        REPORT("ID に 0 を指定することはできません。");
        return CompleteSameFrame(task, again);
    }
    CObject* o = GlobalManager().FindObject(id);
    // An absent object is no error; the command simply has nothing to do.
    if (!o) return CompleteSameFrame(task, again);
    // The quotient is the image bank, and bank 2 holds the bust-up pictures. The remainder taken
    // below is the picture's number within that bank.
    if (o->GetImageId() / kBgImageBase != 2) {
        REPORT("オブジェクト %u( %u, %u ) の画像はバストアップ用ではありません。", static_cast<unsigned>(id),
               static_cast<unsigned>(type), static_cast<unsigned>(localId));
        return CompleteSameFrame(task, again);
    }
    o->SetAnchorMode(kCustomAnchor);
    const DWORD image = o->GetImageId() % kBgImageBase;
    POINT origin{};
    if (HRESULT hr = ReadBustupOrigin(image, &origin); FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        // Bad data gets a message of its own, because it points to a picture without an origin
        // rather than to a failed read in general.
        if (hr == kHrBadData) REPORT("画像に原点情報が添付されていないようです。: index=%u", static_cast<unsigned>(image));
    } else {
        const LONG xy[2] = {origin.x, origin.y};
        o->SetAnchorPoint(xy);
        o->SetEdgeInset(true, true);
    }
    return CompleteSameFrame(task, again);
}

HRESULT APS_Bustup(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    auto* w = new (std::nothrow) CVeskWork_Bustup();
    if (!w) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    // Set before the arguments are read, because the entries are filled in directly inside this
    // object and the later steps fetch it from the work.
    work->SetWaitObject(w);
    const DWORD argCount = work->Reader().GetHeaderWord(1), n = work->Reader().GetHeaderWord(2);
    // One fade time plus six values per entry: three entries need 19 arguments. The upper limit on
    // n keeps the loops below within the entries array.
    if (argCount != 6 * n + 1 || n > CVeskWork_Bustup::kMaxEntries) return Fail();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, argCount); FAILED(hr)) return hr;
    DWORD fade = LimitFade(U(a, 0));
    // All entries are checked before the command gives up, so one run reports the faults of the
    // whole list, and no portrait has been touched by then.
    bool reported = false;
    for (DWORD i = 0; i < n; ++i) {
        SBustupEntry& e = w->entries[i];
        const DWORD at = 1 + 6 * i;
        e.flags = U(a, at);
        e.buffer = U(a, at + 1);
        e.image = U(a, at + 2);
        e.drawOrder = U(a, at + 3);
        e.x = a.GetInt(at + 4);
        e.y = a.GetInt(at + 5);
        const unsigned number = static_cast<unsigned>(i + 1);
        if (e.buffer == 0 || e.buffer > kBustupBuffers) {
            REPORT("第 %u バストアップのバッファ番号の指定が間違っています。\nバッファ番号は 1 ～ %u の範囲で指定してください。",
                   number, static_cast<unsigned>(kBustupBuffers));
            reported = true;
        }
        // An entry that hides its portrait needs only a valid buffer number; its image is not
        // looked at.
        if (!(e.flags & kShow)) continue;
        SIZE size{};
        if (e.image == 0) {
            REPORT("第 %u バストアップの画像番号の指定が間違っています。\nバッファ番号は 1 以上の範囲で指定してください。", number);
            reported = true;
            // Leaves before the subtraction at the end of the loop, which would wrap 0 round to
            // the largest DWORD.
            continue;
        }
        if (!GetBustupImageSize(e.image, false, &size)) {
            REPORT("第 %u バストアップの画像番号 %u の画像が存在していないか、破損しています。\n", number,
                   static_cast<unsigned>(e.image));
            reported = true;
        } else if (size.cx > static_cast<LONG>(kBustupMaxImageEdge) || size.cy > static_cast<LONG>(kBustupMaxImageEdge)) {
            REPORT("第 %u バストアップの画像番号 %u の画像のサイズが %u を超えています。\nw=%u, h=%u", number,
                   static_cast<unsigned>(e.image), static_cast<unsigned>(kBustupMaxImageEdge),
                   static_cast<unsigned>(size.cx), static_cast<unsigned>(size.cy));
            reported = true;
        }
        // The script counts pictures from 1 and the bank from 0, so from here on the entry holds
        // the bank's number.
        e.image -= 1;
    }
    if (reported) return Fail();
    w->unitCount = argCount;
    w->entryCount = n;
    // A running transition, a running fade or skip mode turns the request into an immediate change
    // instead of an error, so the portraits still reach their new state.
    if (fade != 0) {
        CTWork_Adventure* adv = nullptr;
        if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
        if (IsTaskAlive(adv->transitionTask)) {
            REPORT("既にトランジションが動作中の為、フェードを行いません。");
            fade = 0;
        } else if (IsTaskAlive(adv->fadeTask)) {
            REPORT("既にフェードが動作中の為、フェードを行いません。");
            fade = 0;
        } else if (IsSkipMode()) {
            fade = 0;
        }
    }
    w->crossFadeMs = fade;
    for (DWORD i = 0; i < n; ++i) {
        SBustupEntry& e = w->entries[i];
        if (e.flags & kShow) {
            // A failed entry is logged with its number counted from 1, and the remaining ones are
            // still shown.
            if (HRESULT hr = ShowEntry(e, (e.flags & kKeepState) != 0, fade != 0); FAILED(hr))
                Trace(TQ_HERE, kLogError, "error : entry=%u hr=0x%08x", static_cast<unsigned>(i + 1),
                      static_cast<unsigned>(hr));
        } else if (fade == 0) {
            GlobalManager().DeleteObject(BustupId(e.buffer));
        }
    }
    if (fade == 0) return CompleteSameFrame(task, again, argCount);
    // Leaves again untouched, so loading is first checked on a later call.
    work->SetCommandCallback(BustupLoadStep, nullptr);
    return S_OK;
}

HRESULT APS_BustupClear(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 1); FAILED(hr)) return hr;
    DWORD fade = LimitFade(U(a, 0));
    CTWork_Adventure* adv = nullptr;
    if (HRESULT hr = FindAdventure(task, &adv); FAILED(hr)) return hr;
    if (fade != 0 && IsTaskAlive(adv->transitionTask)) {
        REPORT("既にトランジションが動作中の為、フェードを行いません。");
        fade = 0;
    }
    // Only the skip latch, not skip mode, leaves this cross-fade out.
    if (fade != 0 && !GetSkipLatch() && EffectsOn()) {
        if (HRESULT hr = StartTransCrossFade(&adv->transitionTask, adv->ownTask, fade, kBustupCrossFadePriority); FAILED(hr))
            return ReportHResult(TQ_HERE, hr);
        work->SetCommandCallback(BustupClearStep, nullptr);
        return S_OK;
    }
    // Reached when no fade was asked for, or when a running transition, the latch or the effects
    // switch ruled it out.
    DeleteAllBustups();
    return CompleteSameFrame(task, again);
}

HRESULT APS_BustupAnchor(CTaskInfo* task, CTWork_Scenario* work, bool* again) {
    UpdateSkipState();
    CParamCtrl3 a(work->Reader());
    if (HRESULT hr = SetupArgs(a, 2); FAILED(hr)) return hr;
    // Only stores the flags in the local scene parameters; this command does not touch portraits
    // already on the screen.
    LocalSceneParam_SetBustupFlags(BustupAnchorFlags(a.GetInt(0), a.GetInt(1)));
    return CompleteSameFrame(task, again);
}

}  // namespace AdvPart
