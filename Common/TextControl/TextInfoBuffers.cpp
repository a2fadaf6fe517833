/*
 * Keeps tables of text annotations (ruby, links, indents, colours, fonts) addressed by line and
 * column, and hands them to a text field. Each Apply walks its table in stored order and passes on
 * the entries at or after a start position; entries applied before a failure stay applied. The
 * ruby table can also be shifted, merged and stored in a file: its entries enter through AddEntry,
 * and one with a base count of 0 is a deletion record that Merge carries out. Save writes
 * committed entries alone, so merged ones need Commit first. The font table turns its size and
 * colour codes into values through the two Resolve functions at the end.
 */
#include "Common/TextControl/TextInfoBuffers.h"

#include "Common/TextControl/TextField.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"
#include "Lib/user/VbtsStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The order is by line first, then column: for a start at 2, 5 the places 2, 5 and 3, 0 pass and
// 2, 4 does not.
bool AtOrAfter(std::uint16_t line, std::uint16_t column, std::uint16_t startLine, std::uint16_t startColumn) {
    return line > startLine || (line == startLine && column >= startColumn);
}

// Numbers are stored low byte first, one byte at a time, so the buffer needs no alignment. The Get
// functions below read the same order and must change together with these.
void Put16(BYTE* p, std::uint32_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
std::uint16_t Get16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Get32(const BYTE* p) { return Get16(p) | static_cast<std::uint32_t>(Get16(p + 2)) << 16; }

// Bytes from the file position to its end.
bool Remaining(HANDLE file, ULONGLONG* left) {
    // Moving by zero from the current place reads the position without changing it. A position
    // past the end of the file counts as 0 bytes left.
    LARGE_INTEGER zero{}, pos{}, size{};
    if (!SetFilePointerEx(file, zero, &pos, FILE_CURRENT) || !GetFileSizeEx(file, &size)) return false;
    *left = size.QuadPart > pos.QuadPart ? static_cast<ULONGLONG>(size.QuadPart - pos.QuadPart) : 0;
    return true;
}

bool Position(HANDLE file, ULONGLONG* at) {
    LARGE_INTEGER zero{}, pos{};
    if (!SetFilePointerEx(file, zero, &pos, FILE_CURRENT)) return false;
    *at = static_cast<ULONGLONG>(pos.QuadPart);
    return true;
}

// Reads the thread's last error, so it has to follow the failed call before anything else can
// overwrite that value.
HRESULT LastError(const CSrcPos* pos) { return TraceHr(HResultFromLastError(), pos, kLogError, "error"); }

}  // namespace

// ---- ruby ----

HRESULT CTextRubyInfoBuffer::Add(std::uint32_t id, std::uint16_t line, std::uint16_t column, std::uint16_t baseCount,
                                 std::uint16_t mode, std::span<const BYTE> text) {
    STextRubyEntry e;
    e.id = id;
    e.line = line;
    e.column = column;
    e.baseCount = baseCount;
    e.mode = mode;
    // A non-zero base count needs text that holds at least a record header. With a base count of 0
    // the entry is a deletion record and any text passed in is ignored.
    if (baseCount != 0 && !text.empty()) {
        if (text.size() < kVbtsRecordHeader) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        try {
            // Only the first record is kept; bytes that follow it in the span are dropped.
            e.text.assign(text.begin(), text.begin() + VbtsLineSize(text));
        } catch (const std::bad_alloc&) {
            return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
        }
    } else if (baseCount != 0) {
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    }
    return AddEntry(e);
}

HRESULT CTextRubyInfoBuffer::AddEntry(const STextRubyEntry& entry) {
    if (entry.baseCount != 0 && entry.text.size() < kVbtsRecordHeader) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    try {
        m_entries.push_back(entry);
        STextRubyEntry& e = m_entries.back();
        // A deletion record carries no text; Save writes an empty record header in its place.
        if (e.baseCount == 0) e.text.clear();
        else e.text.resize(VbtsLineSize(e.text));  // exactly the record, 4 + its length
    } catch (const std::bad_alloc&) {
        if (!m_entries.empty() && &m_entries.back() != &entry) m_entries.pop_back();
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

void CTextRubyInfoBuffer::DeleteById(std::uint32_t id) {
    // Id 0 does not select entries here; in a deletion record it asks Merge to empty the whole
    // table.
    if (id == 0) return;
    // Deletion records with this id stay, so merging this table into another one later still
    // passes the deletion on.
    std::erase_if(m_entries, [id](const STextRubyEntry& e) { return e.id == id && e.baseCount != 0; });
}

void CTextRubyInfoBuffer::Release() { m_entries.clear(); }

void CTextRubyInfoBuffer::Commit() {
    for (auto& e : m_entries) e.committed = 1;
}

// Must select the same entries as the loop in Save, because Load reads exactly as many as the
// header announces.
std::uint32_t CTextRubyInfoBuffer::CountCommitted() const {
    return static_cast<std::uint32_t>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e.committed; }));
}

void CTextRubyInfoBuffer::Shift(std::int32_t lines, std::int32_t columns) {
    for (auto& e : m_entries) {
        if (e.baseCount == 0) continue;
        if (e.line == 0) e.column = static_cast<std::uint16_t>(e.column + columns);
        e.line = static_cast<std::uint16_t>(e.line + lines);
    }
}

HRESULT CTextRubyInfoBuffer::Assign(const CTextRubyInfoBuffer& source) {
    // Release would empty the source before it could be copied.
    if (&source == this) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    Release();
    for (const auto& e : source.m_entries)
        if (HRESULT hr = AddEntry(e); FAILED(hr)) return hr;
    return S_OK;
}

// Works in two passes: the source's deletion records first remove entries from this table, then
// all source entries are appended. An entry that the source brings along therefore survives a
// deletion record with the same id, whichever comes first. If an append fails, the deletions and
// the entries appended so far remain.
HRESULT CTextRubyInfoBuffer::Merge(const CTextRubyInfoBuffer& source, std::int32_t lines, std::int32_t columns) {
    if (&source == this) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    for (const auto& e : source.m_entries) {
        if (e.baseCount != 0) continue;
        // After the table has been emptied, further deletion records have nothing left to remove.
        if (e.id == 0) {
            Release();
            break;
        }
        DeleteById(e.id);
    }
    for (const auto& e : source.m_entries) {
        // Deletion records are moved and appended too, so this table can hand them on in its turn.
        STextRubyEntry moved = e;
        if (moved.line == 0) moved.column = static_cast<std::uint16_t>(moved.column + columns);
        moved.line = static_cast<std::uint16_t>(moved.line + lines);
        // Whatever its state in the source, the entry counts as new here and stays out of Save
        // until Commit.
        moved.committed = 0;
        if (HRESULT hr = AddEntry(moved); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

HRESULT CTextRubyInfoBuffer::Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn,
                                   std::uint32_t face, std::uint16_t rubySize, std::uint16_t weight,
                                   const SGlyphStyle& style) const {
    if (!field) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    for (const auto& e : m_entries) {
        if (e.baseCount == 0 || !AtOrAfter(e.line, e.column, startLine, startColumn)) continue;
        const std::span<const BYTE> text = VbtsLineText(e.text);
        // Text of exactly kRubyApplyTextMax bytes still fits, since the buffer has one byte more
        // for the terminator.
        if (text.size() > kRubyApplyTextMax) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
        char buffer[kRubyApplyTextMax + 1];
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        SRubyDesc desc;
        desc.line = e.line;
        desc.column = e.column;
        desc.baseCount = e.baseCount;
        // The low two bits select the alignment in LayoutRuby. The added flag makes each ruby cell
        // take the style of its nearest base during layout, replacing the style passed here.
        desc.rubyFlags = e.mode | kRubyTakesBaseStyle;
        // Points into the local buffer, so it is valid only during this turn of the loop.
        desc.text = buffer;
        desc.faceId = face;
        desc.fontHeight = rubySize;
        desc.fontWeight = weight;
        desc.style = style;
        if (HRESULT hr = field->AddRuby(&desc); FAILED(hr)) return hr;
    }
    return S_OK;
}

// Writes a 10-byte head (tag, count, checksum), then for each committed entry 12 bytes of fields,
// the text record and a checksum. An entry with 6 bytes of text takes 12 + 4 + 6 + 2 = 24 bytes.
HRESULT CTextRubyInfoBuffer::Save(HANDLE file, DWORD* bytesWritten) const {
    ULONGLONG start = 0, end = 0;
    if (!Position(file, &start)) return LastError(TQ_HERE);
    BYTE head[10];
    std::memcpy(head, kRubyChunkTag, 4);
    Put32(head + 4, CountCommitted());
    // The checksum goes out high byte first, unlike the other numbers. Load runs its checksum over
    // these two bytes as well, so their order must stay as it is.
    const WORD crc = Crc16Update(head, 8, nullptr);
    head[8] = static_cast<BYTE>(crc >> 8);
    head[9] = static_cast<BYTE>(crc);
    if (!WriteFileCrc(file, head, sizeof head, nullptr)) return LastError(TQ_HERE);
    for (const auto& e : m_entries) {
        if (!e.committed) continue;
        std::vector<BYTE> bytes(12);
        Put16(&bytes[0], e.line);
        Put16(&bytes[2], e.column);
        Put16(&bytes[4], e.baseCount);
        Put16(&bytes[6], e.mode);
        Put32(&bytes[8], e.id);
        // An entry without text still gets four zero bytes, an empty record header, because Load
        // reads 16 fixed bytes for each entry.
        if (e.text.size() >= kVbtsRecordHeader) bytes.insert(bytes.end(), e.text.begin(), e.text.end());
        else bytes.insert(bytes.end(), 4, 0);
        const WORD sum = Crc16Update(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr);
        bytes.push_back(static_cast<BYTE>(sum >> 8));
        bytes.push_back(static_cast<BYTE>(sum));
        if (!WriteFileCrc(file, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr)) return LastError(TQ_HERE);
    }
    if (!Position(file, &end)) return LastError(TQ_HERE);
    if (bytesWritten) *bytesWritten = static_cast<DWORD>(end - start);
    return S_OK;
}

// The old entries are gone even if loading fails, and a failure part way leaves those read up to
// then. The byte count is set only on success.
HRESULT CTextRubyInfoBuffer::Load(HANDLE file, DWORD* bytesRead) {
    Release();
    ULONGLONG start = 0, end = 0, left = 0;
    if (!Position(file, &start)) return LastError(TQ_HERE);
    BYTE head[10];
    WORD crc = 0;
    if (!ReadFileCrc(file, head, sizeof head, &crc)) return LastError(TQ_HERE);
    if (std::memcmp(head, kRubyChunkTag, 4) != 0 || Crc16Damaged(crc)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    const std::uint32_t count = Get32(head + 4);
    // A count the rest of the file cannot hold is damage, not a reason to read on.
    if (!Remaining(file, &left)) return LastError(TQ_HERE);
    if (count > left / kRubyEntryFixedBytes) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : count=%u", count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The 12 bytes of fields and the 4-byte header of the text record, whose last two bytes
        // give the text's length.
        BYTE fixed[16];
        WORD sum = 0;
        if (!ReadFileCrc(file, fixed, sizeof fixed, &sum)) return LastError(TQ_HERE);
        const std::uint16_t length = Get16(fixed + 14);
        if (length > kRubyTextMax) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        // The header stays in front of the text, because Add expects the whole record.
        std::vector<BYTE> text(fixed + 12, fixed + 16);
        text.resize(4 + length);
        BYTE trailer[2];
        // All reads of an entry continue the same sum, the stored checksum included, and the sum
        // is judged once at the end. Empty text skips its read.
        if ((length && !ReadFileCrc(file, text.data() + 4, length, &sum)) || !ReadFileCrc(file, trailer, 2, &sum))
            return LastError(TQ_HERE);
        if (Crc16Damaged(sum)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        const std::uint16_t baseCount = Get16(fixed + 4);
        // The file holds line, column, base count, mode and id in that order, while Add takes the
        // id first. The fields are used only after the checksum has passed.
        HRESULT hr = Add(Get32(fixed + 8), Get16(fixed), Get16(fixed + 2), baseCount, Get16(fixed + 6),
                         baseCount ? std::span<const BYTE>(text) : std::span<const BYTE>());
        if (FAILED(hr)) return hr;
    }
    // Entries that came from a file count as committed, so the next Save writes them again.
    Commit();
    if (!Position(file, &end)) return LastError(TQ_HERE);
    if (bytesRead) *bytesRead = static_cast<DWORD>(end - start);
    return S_OK;
}

// ---- the other tables ----

HRESULT CTextHyperlinkInfoBuffer::Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn) const {
    if (!field) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    for (const auto& e : m_entries) {
        if (!AtOrAfter(e.line, e.column, startLine, startColumn)) continue;
        const SLinkEntry link{e.line, e.column, e.length};
        field->AddLink(&link);
    }
    return S_OK;
}

HRESULT CTextIndentInfoBuffer::Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn) const {
    if (!field) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    for (const auto& e : m_entries) {
        if (!AtOrAfter(e.line, e.indentCount, startLine, startColumn)) continue;
        const SIndentEntry indent{e.line, e.indentCount};
        if (HRESULT hr = field->SetIndentEntry(&indent); FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CTextCharDefColorInfoBuffer::Add(std::uint16_t line, std::uint16_t column, std::int32_t colorIndex) {
    try {
        m_entries.push_back({line, column, colorIndex});
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

HRESULT CTextCharDefColorInfoBuffer::Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn) const {
    if (!field) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    for (const auto& e : m_entries) {
        if (!AtOrAfter(e.line, e.column, startLine, startColumn)) continue;
        const SColorEntry colour{e.line, e.column, e.colorIndex};
        if (HRESULT hr = field->SetColorEntry(&colour); FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CTextFontInfoBuffer::Add(const STextFontEntry* entry) {
    if (!entry) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    try {
        m_entries.push_back(*entry);
    } catch (const std::bad_alloc&) {
        return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

// Builds one change per entry and sets a mask bit just for the parts the entry alters. An unknown
// size or colour code ends the walk with E_FAIL before that entry reaches the field.
HRESULT CTextFontInfoBuffer::Apply(CTextField* field, std::uint16_t startLine, std::uint16_t startColumn,
                                   std::int32_t sizeReference, std::int32_t secondSizeReference,
                                   std::uint8_t glyphQuality, std::uint32_t currentColour, std::uint32_t defaultColour,
                                   std::uint32_t currentSubColour, std::uint32_t defaultSubColour) const {
    if (!field) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    for (const auto& e : m_entries) {
        if (!AtOrAfter(e.line, e.column, startLine, startColumn)) continue;
        SCharStyleChange change;
        change.line = e.line;
        change.column = e.column;
        change.count = e.count;
        if (e.face != 0xFFFFFFFFu) {
            change.faceId = e.face;
            change.mask |= kStyleFace;
        }
        // These values mean "leave as it is": 0 for the size, -1 for the colours. A current or
        // default colour of 0xFFFFFFFF reads as -1 and is therefore left alone as well.
        std::int32_t size = 0, colour = -1, sub = -1;
        if (!ResolveFontSize(&size, sizeReference, secondSizeReference, e.sizeCode)) return E_FAIL;
        // The quality is set together with a new height. A percentage that rounds down to 0, such
        // as 25 percent of 3, also counts as no change.
        if (size != 0) {
            change.fontHeight = static_cast<std::uint16_t>(size);
            change.style.quality = glyphQuality;
            change.mask |= kStyleHeight | kStyleQuality;
        }
        if (!ResolveFontColour(&colour, currentColour, defaultColour, e.colour)) return E_FAIL;
        if (colour != -1) {
            change.style.color = static_cast<std::uint32_t>(colour);
            change.mask |= kStyleTextColor;
        }
        if (!ResolveFontColour(&sub, currentSubColour, defaultSubColour, e.subColour)) return E_FAIL;
        if (sub != -1) {
            change.style.shadowColor = static_cast<std::uint32_t>(sub);
            change.mask |= kStyleShadowColor;
        }
        if (FAILED(field->ApplyCharStyle(&change))) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

bool ResolveFontSize(std::int32_t* out, std::int32_t reference, std::int32_t secondReference, std::uint16_t code) {
    static constexpr std::int32_t kPercent[] = {25, 50, 75, 100, 150, 200, 300};
    if (!out) return false;
    // Codes 1 to 7 index the table from 0: code 5 with a reference of 24 gives 24 * 150 / 100 =
    // 36. The division drops the fraction, so 25 percent of 30 is 7.
    if (code >= 1 && code <= 7) {
        *out = reference * kPercent[code - 1] / 100;
        return true;
    }
    switch (code) {
    case kFontSizeSecondReference: *out = secondReference; return true;
    case kFontSizeReference: *out = reference; return true;
    case kFontSizeUnchanged: *out = 0; return true;
    default:
        *out = 0;
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
}

bool ResolveFontColour(std::int32_t* out, std::uint32_t current, std::uint32_t defaultColour, std::uint32_t code) {
    if (!out) return false;
    // A zero top byte marks a literal 24-bit colour, so the named codes must have a non-zero top
    // byte to reach the switch. A literal can therefore not collide with the -1 that stands for
    // unchanged.
    if ((code >> 24) == 0) {
        *out = static_cast<std::int32_t>(code);
        return true;
    }
    switch (code) {
    case kFontColourUnchanged: *out = -1; return true;
    case kFontColourCurrent: *out = static_cast<std::int32_t>(current); return true;
    case kFontColourDefault: *out = static_cast<std::int32_t>(defaultColour); return true;
    default:
        *out = -1;
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
}
