/*
 * Reads the staff roll's index and the credit files it names into one global SStaffResources,
 * handed out by GetStaffResources. Load checks the index's unit table, sizes both vectors, fills
 * the credits through LoadCredit and then links the rolls to them. A roll keeps a pointer into the
 * credits vector, so that vector must not be resized while rolls exist. When Load returns a
 * failure, the data is emptied again.
 */
#include "Game/StaffRole/StaffResources.h"

#include <cstring>
#include <new>

#include "Common/ScenarioControl/CdReader3.h"
#include "Common/WindowControl/RcDataReader.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

SStaffResources g_Staff;

// Logs the number that failed, an index or a step number chosen by the caller, and passes the
// error code through.
HRESULT BadParam(int value, HRESULT hr = kHrBadData) {
    TraceRet(static_cast<DWORD>(value), TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", value, value);
    return hr;
}

std::int32_t Next(CCdReader31& c) { return static_cast<std::int32_t>(c.ReadNext()); }

// Items run from unit 0 to unit 1, keys from unit 1 to unit 2.
HRESULT LoadCredit(const char* name, StaffCreditData& credit) {
    CCdReader3Factor file;
    HRESULT hr = LoadArchiveEntry(file, name, "tq5810.bin");
    if (FAILED(hr)) return hr;
    CCdReader31 c;
    c.Attach(&file);
    std::uint32_t u[3] = {};
    const std::uint32_t units = CollectUnitValues(file, u, 3);
    // The unit values are byte offsets into the data, after a header of nine 4-byte values.
    // Offsets 36, 84 and 156 give 48 / 24 = 2 items and 72 / 36 = 2 keys. A span that is no whole
    // number of records is refused, which keeps the reads below inside the data.
    if (units != 3 || file.GetDataSize() < 9 * 4 || u[0] < 9 * 4 || u[0] > u[1] || u[1] > u[2] ||
        u[2] > file.GetDataSize() || (u[1] - u[0]) % kStaffItemBytes || (u[2] - u[1]) % kStaffKeyBytes)
        return kHrBadData;
    c.SetReadPointer(file.GetDataStart());
    credit.music = c.ReadNext();
    credit.scrollDuration = c.ReadNext();
    credit.scrollStart = c.ReadNext();
    credit.scrollEnd = c.ReadNext();
    credit.endTime = c.ReadNext();
    credit.fadeOutDuration = c.ReadNext();
    credit.creditX = Next(c);
    credit.alignment = c.ReadNext();
    credit.skippable = c.ReadNext() != 0;
    // The layout divides by the scroll duration and the scroll speed by the scroll span.
    if (credit.scrollDuration == 0 || credit.scrollEnd == credit.scrollStart) return kHrBadData;
    credit.items.resize((u[1] - u[0]) / kStaffItemBytes);
    credit.keys.resize((u[2] - u[1]) / kStaffKeyBytes);
    c.SetReadPointer(file.GetDataStart() + u[0]);
    for (SStaffCreditItem& i : credit.items) {
        i.advance = Next(c);
        i.picture = Next(c);
        i.sourceX = Next(c);
        i.sourceY = Next(c);
        i.width = Next(c);
        i.height = Next(c);
    }
    for (SStaffCameraKey& k : credit.keys) {
        k.time = Next(c);
        k.frontPicture = Next(c);
        k.frontX = Next(c);
        k.frontY = Next(c);
        k.frontOpacity = Next(c);
        k.backPicture = Next(c);
        k.backX = Next(c);
        k.backY = Next(c);
        k.backOpacity = Next(c);
    }
    return S_OK;
}

HRESULT Load(SStaffResources& s) {
    CCdReader3Factor index;
    HRESULT hr = LoadArchiveEntry(index, "sc0.Info.cd3", "tq5810.bin");
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    CCdReader31 c;
    c.Attach(&index);
    const std::uint32_t dataSize = index.GetDataSize();
    if (dataSize < kStaffListOffset || index.GetCodeSize() < 16) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    s.commonFirst = Next(c);
    s.commonLast = Next(c);
    s.slotLimit = c.ReadNext();
    // The header is three 4-byte values, so the unit tagged 0 must place the name list at 12. The
    // next unit's value ends that list: 78 gives (78 - 12) / 33 = 2 names.
    if (c.GetTag() != 0 || c.GetDword(1) != kStaffListOffset) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    c.NextRecord();
    const std::uint32_t firstRoll = c.GetDword(1);
    if (firstRoll < kStaffListOffset || firstRoll > dataSize || (firstRoll - kStaffListOffset) % kStaffNameEntryBytes)
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    const std::uint32_t names = (firstRoll - kStaffListOffset) / kStaffNameEntryBytes;

    // Rolls are the units tagged 1, 2, ... up to the closing unit (or the block's last unit).
    std::uint32_t rolls = 0;
    std::uint32_t previous = firstRoll;
    for (;;) {
        // The tag is read before NextRecord and the value after it, so the value marks the end of
        // the roll being counted. Units tagged 1, 2 and kStaffEndTag with values 78, 106 and 134
        // give two rolls of 28 bytes.
        const WORD tag = c.GetTag();
        if (tag == kStaffEndTag) break;
        if (c.NextRecord() != 0) break;  // the last unit of the block closes the list
        if (tag != rolls + 1) return BadParam(static_cast<int>(rolls + 1));
        const std::uint32_t value = c.GetDword(1);
        if (value < previous || (value - previous) % kStaffRollBytes) return BadParam(static_cast<int>(rolls));
        previous = value;
        ++rolls;
    }
    // Computed in 64 bits, so a large count cannot wrap and slip under the data size.
    if (rolls == 0 || firstRoll + static_cast<std::uint64_t>(rolls) * kStaffRollBytes > dataSize)
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");

    try {
        s.credits.resize(names);
    } catch (const std::bad_alloc&) {
        return BadParam(1, E_OUTOFMEMORY);
    }
    try {
        s.rolls.resize(rolls);
    } catch (const std::bad_alloc&) {
        return BadParam(4, E_OUTOFMEMORY);
    }
    c.SetReadPointer(index.GetDataStart() + kStaffListOffset);
    for (std::uint32_t i = 0; i < names; ++i) {
        // An entry is one skipped byte and a 32-byte name. The buffer's 33rd byte stays zero and
        // ends a name that fills its field.
        c.ReadNextByte();
        char name[33] = {};
        std::memcpy(name, c.ReadPointer(), 32);
        c.SetReadPointer(c.ReadPointer() + 32);
        s.credits[i].name = name;
        hr = LoadCredit(name, s.credits[i]);
        if (FAILED(hr)) {
            ReportError(TQ_HERE, nullptr, 0, nullptr, "スタッフクレジット情報 \"%s\" が不正です。", name);
            return BadParam(static_cast<int>(i), hr);
        }
    }
    // The names end exactly where the first roll begins, so the cursor is already in place. A roll
    // is seven 4-byte values, the last being the index of its credit.
    for (std::uint32_t r = 0; r < rolls; ++r) {
        StaffRollRecord& roll = s.rolls[r];
        roll.first = Next(c);
        roll.last = Next(c);
        for (std::int32_t& e : roll.extras) e = Next(c);
        const std::uint32_t credit = c.ReadNext();
        if (credit >= names) {
            ReportError(TQ_HERE, nullptr, 0, nullptr, "スタッフクレジット情報 CD-Index（%u）が不正です。", credit);
            return BadParam(static_cast<int>(r));
        }
        roll.credit = &s.credits[credit];
    }
    return S_OK;
}

}  // namespace

const SStaffResources& GetStaffResources() { return g_Staff; }

HRESULT StaffResources_Load() {
    // Load fills g_Staff in place, so it needs empty data to start from, and a half-filled result
    // is dropped. With no rolls left, CreateStaffRoleTask refuses every roll number.
    StaffResources_Free();
    const HRESULT hr = Load(g_Staff);
    if (FAILED(hr)) StaffResources_Free();
    return hr;
}

void StaffResources_Free() { g_Staff = SStaffResources{}; }
