/*
 * Writes automatic saves into a ring of slots and remembers which slot holds what. A save goes to
 * the slot at the ring's position, and only a successful one records its entry and moves the
 * position on; readers count back from there through PhysicalIndex, newest first.
 */
#include "Common/SaveControl/LocalSave/AutoSave.h"

#include "Common/SaveControl/LocalSave/SaveSlotFiles.h"
#include "Common/SaveControl/SaveSlots.h"
#include "Common/TaskSystem/ExitError.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/TraceLog.h"

namespace {

struct SRing {
    SAutoSaveEntry entries[kSlotAutoCount];
    DWORD position = 0;  // the entry the next save fills
};

SRing& Ring() {
    static SRing ring;
    return ring;
}

// Steps back from the next place to fill without going below zero: 5 equals -1 modulo the three
// entries. At position 0, logical 0 is entry 2 and logical 2 is entry 0. The 5 is tied to the
// count of three.
DWORD PhysicalIndex(DWORD logical) { return (Ring().position + 5 - logical) % kSlotAutoCount; }

constexpr const char* kSituationNames[] = {"開始位置", "選択", "ミッション"};

}  // namespace

const char* AutoSave_SituationName(DWORD situation) {
    if (situation >= sizeof kSituationNames / sizeof kSituationNames[0]) return "<invalid>";
    const char* name = kSituationNames[situation];
    return name ? name : "<unknown>";
}

void AutoSave_ResetRing() { Ring() = SRing{}; }

DWORD AutoSave_Count() {
    DWORD n = 0;
    while (n < kSlotAutoCount && Ring().entries[PhysicalIndex(n)].slot != 0) ++n;
    return n;
}

// A place not yet filled still gives S_OK, with slot 0 in the entry.
HRESULT AutoSave_GetEntry(DWORD i, SAutoSaveEntry* out) {
    if (i >= kSlotAutoCount || !out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    *out = Ring().entries[PhysicalIndex(i)];
    return S_OK;
}

HRESULT AutoSave_Write(DWORD situation) {
    if (situation > kAutoSaveMission)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "dwSituation に範囲外の値を指定しています。");
    LocalSave_RefreshTitle();
    SRing& ring = Ring();
    const DWORD slot = kSlotAutoFirst + ring.position;
    const HRESULT hr = SaveSlot_SaveWithRetry(slot);
    if (FAILED(hr))
        return TraceHr(hr, TQ_HERE, kLogError, "AutoSave : Save failed! : PhisIndex=%u, Situation=%u",
                       static_cast<unsigned>(ring.position), static_cast<unsigned>(situation));
    SaveSlot_StoreCompanion54(slot);
    SaveSlot_StoreCompanion200(slot);
    SaveSlot_StoreCompanion201(CompanionB(slot));
    ring.entries[ring.position] = SAutoSaveEntry{slot, situation, 1};
    ring.position = (ring.position + 1) % kSlotAutoCount;
    DWORD counters[kAutoSaveMission + 1] = {};
    // Runs after the position has moved, since PhysicalIndex counts from it. After the saves
    // choice, mission, choice, the last choice gets 1, the mission 1 and the first choice 2.
    for (DWORD i = 0, n = AutoSave_Count(); i < n; ++i) {
        SAutoSaveEntry& e = ring.entries[PhysicalIndex(i)];
        if (e.situation <= kAutoSaveMission) e.ordinal = ++counters[e.situation];
    }
    return S_OK;
}

HRESULT AutoSave(DWORD situation) {
    const HRESULT hr = AutoSave_Write(situation);
    if (FAILED(hr))
        MsgBox(g_MainWindow, MB_ICONERROR | MB_OK, nullptr, "オートセーブに失敗しました。\n[0x%08x]", static_cast<unsigned>(hr));
    return S_OK;
}
