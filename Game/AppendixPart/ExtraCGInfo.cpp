/*
 * Turns one archive entry into the gallery's list in memory. Loading first empties the stored
 * list, then reads the header and the code units through one reader, works out how far each
 * record's data reaches, and builds groups and entries in a local object. Only a complete list is
 * moved into the global that the getter returns, so after a failed load callers find an empty list
 * and not half of one.
 */
#include "Game/AppendixPart/ExtraCGInfo.h"

#include <new>

#include "Common/ScenarioControl/CdReader3.h"
#include "Lib/app/CheckedInt.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

SExtraCGInfo g_Info;

// Works on single bytes, lowest first, because a variant's number starts one byte into a five-byte
// item and so is often unaligned: 34 12 00 00 (hex) gives 0x1234.
std::uint32_t Le32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct SUnit {
    std::uint16_t id;
    std::uint32_t offset;
    std::uint32_t length;
};

HRESULT BadData() { return TraceHr(kHrBadData, TQ_HERE, kLogError, "error"); }

}  // namespace

const SExtraCGInfo& GetExtraCGInfo() { return g_Info; }

HRESULT LoadExtraCGInfo() {
    ReleaseExtraCGInfo();
    CCdReader3Factor file;
    const HRESULT hr = LoadArchiveEntry(file, "ExtraCG.CGInfo.cd3", "tq5810.bin");
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    const BYTE* data = file.GetDataStart();
    const std::uint32_t dataSize = file.GetDataSize();
    if (dataSize < kExtraCGHeaderBytes) return BadData();

    SExtraCGInfo info;
    CCdReader31 c;
    c.Attach(&file);
    SExtraCGHeader& h = info.header;
    for (std::uint32_t* field : {&h.sheetCount, &h.thumbWidth, &h.thumbHeight, &h.sheetOriginX, &h.sheetOriginY,
                                 &h.sheetColumns, &h.sheetRows, &h.gridOriginX, &h.gridOriginY, &h.gridGapX,
                                 &h.gridGapY, &h.pageColumns, &h.pageRows})
        *field = c.ReadNext();
    if (info.header.sheetCount > kExtraCGMaxSheets) return BadData();
    // The gallery divides by these: a header without cells or slots is broken data.
    if (h.sheetColumns == 0 || h.sheetRows == 0 || h.pageColumns == 0 || h.pageRows == 0) return BadData();

    // Records lie in the order of their units; each runs to the next one's data (the last to the
    // end of the block).
    std::vector<SUnit> units;
    try {
        units.reserve(file.GetCodeSize() / 8);
        // The reader already stands on the first record, so that one is taken before NextRecord
        // moves on. The size test keeps an empty code block from producing a unit.
        if (file.GetCodeSize() >= 8) {
            do {
                units.push_back({c.GetTag(), c.GetDword(1), 0});
            } while (c.NextRecord() == 0);
        }
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    // Offsets must not decrease. With offsets 52, 52, 88 and a data size of 120 the lengths become
    // 0, 36 and 32; a length of 0 is fine for a group, which has no data read.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t end = i + 1 < units.size() ? units[i + 1].offset : dataSize;
        if (units[i].offset > end || end > dataSize) return BadData();
        units[i].length = end - units[i].offset;
    }

    std::uint32_t groups = 0;
    for (const SUnit& u : units) groups += u.id % 1000 == 0;
    // The first unit has to open a group, since groups.back() below needs one to exist.
    if (groups > kExtraCGMaxGroups || (!units.empty() && units[0].id % 1000 != 0)) return BadData();

    try {
        info.groups.reserve(groups);
        // Both values run on across entries and groups. A negative stored cell means the one after
        // the last, so stored cells -1, -1, 10, -1 become 0, 1, 10, 11; a negative stored sheet
        // keeps the current sheet.
        std::int32_t sheet = 0, cell = -1;
        for (const SUnit& u : units) {
            if (u.id % 1000 == 0) {
                info.groups.push_back({u.id, {}});
                continue;
            }
            if (u.length < kExtraCGEntryHeadBytes) return BadData();
            const BYTE* record = data + u.offset;
            SExtraCGEntry entry;
            entry.id = u.id;
            entry.voiceId = static_cast<std::int32_t>(Le32(record + 4));
            const std::int32_t storedSheet = static_cast<std::int32_t>(Le32(record + 8));
            const std::int32_t storedCell = static_cast<std::int32_t>(Le32(record + 12));
            sheet = storedSheet < 0 ? sheet : storedSheet;
            if (storedCell >= 0)
                cell = storedCell;
            else if (!CheckedAdd(cell, std::int32_t{1}, &cell))
                return BadData();  // a running cell past the 32-bit range
            entry.sheet = sheet;
            entry.cell = cell;
            // A length of 36 gives (36 - 16) / 5 = 4 variants; leftover bytes that do not fill a
            // variant are ignored.
            entry.variants.resize((u.length - kExtraCGEntryHeadBytes) / kExtraCGVariantBytes);
            for (std::size_t v = 0; v < entry.variants.size(); ++v) {
                const BYTE* p = record + kExtraCGEntryHeadBytes + v * kExtraCGVariantBytes;
                entry.variants[v] = {p[0], Le32(p + 1)};
            }
            info.groups.back().entries.push_back(std::move(entry));
        }
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    g_Info = std::move(info);
    return S_OK;
}

void ReleaseExtraCGInfo() { g_Info = SExtraCGInfo{}; }
