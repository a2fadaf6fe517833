/*
 * Loads older table files into one owned memory block and walks them with a cursor in the same
 * object. Load and LoadFromMemory clear the reader, wrap their input in an ISource and call the
 * virtual LoadFrom, which checks the header, allocates, reads the blocks and calls SetBlocks last.
 * After that m_unit marks an 8-byte code unit and m_read a place in the data block; both point
 * into m_block and end with it.
 */
#include "Common/ScenarioControl/CdReaderOld.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileSource.h"

using namespace tq;
using scn::GetLe32;

namespace {

namespace older = cdformat::older;

template <class S>
struct SourceOf final : CCdReaderOld::ISource {
    explicit SourceOf(S s) : source(s) {}
    HRESULT Read(void* out, std::size_t n) override { return source.Read(out, n); }
    std::uint64_t Remaining() const override { return source.Remaining(); }
    S source;
};

// A file that ends before its blocks is a short read, found before anything is allocated.
HRESULT CheckRemaining(CCdReaderOld::ISource& source, std::uint64_t stored) {
    return stored > source.Remaining() ? scn::LogHr(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), TQ_HERE, 0, "error") : S_OK;
}

// The two CRC bytes behind the header are read and summed with it, so the caller's buffer must
// hold size + 2 bytes.
HRESULT ReadHeaderWithCrc(CCdReaderOld::ISource& source, BYTE* header, std::size_t size) {
    const HRESULT hr = source.Read(header, size + 2);
    if (FAILED(hr)) return hr;
    return Crc16Damaged(scn::Crc16(header, size + 2, 0)) ? kHrBadData : S_OK;
}

}  // namespace

// ---- common shape ----

CCdReaderOld::~CCdReaderOld() = default;

void CCdReaderOld::Clear() {
    m_block.reset();
    m_blockSize = 0;
    m_tables[0] = m_tables[1] = {};
    m_code = m_data = nullptr;
    m_codeSize = m_dataSize = 0;
    m_unit = m_read = nullptr;
}

HRESULT CCdReaderOld::Load(const void*) {
    Clear();
    return E_NOTIMPL;
}

HRESULT CCdReaderOld::Load(HANDLE file, DWORD) {
    // Clear is virtual, so a derived reader drops its own state here too, before any byte is read.
    Clear();
    SourceOf<tablefile::HandleSource> source(tablefile::HandleSource{file});
    const HRESULT hr = LoadFrom(source);
    if (FAILED(hr)) {
        Clear();
        return hr;
    }
    CloseHandle(file);
    return S_OK;
}

HRESULT CCdReaderOld::LoadFromMemory(std::span<const BYTE> bytes) {
    Clear();
    SourceOf<tablefile::MemorySource> source(tablefile::MemorySource{bytes});
    const HRESULT hr = LoadFrom(source);
    if (FAILED(hr)) Clear();
    return hr;
}

HRESULT CCdReaderOld::Allocate(std::uint64_t total) {
    if (total > cdformat::kMaxLoadBytes) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    // A total of 0 still gets one byte, since IsLoaded knows a loaded reader by its non-null
    // block.
    m_block.reset(new (std::nothrow) BYTE[total ? total : 1]);
    if (!m_block) return E_OUTOFMEMORY;
    m_blockSize = static_cast<std::size_t>(total);
    return S_OK;
}

void CCdReaderOld::SetBlocks(std::size_t codeAt, DWORD codeSize, std::size_t dataAt, DWORD dataSize) {
    m_code = m_block.get() + codeAt;
    m_codeSize = codeSize;
    m_data = m_block.get() + dataAt;
    m_dataSize = dataSize;
    m_unit = m_code;
    m_read = m_data;
}

DWORD CCdReaderOld::GetRecordCount(int table) const {
    return table == 1 || table == 2 ? m_tables[table - 1].count : 0;
}

CdRecordView CCdReaderOld::GetRecord(int table, DWORD index) const {
    if (index >= GetRecordCount(table)) return {0, {}};
    const BYTE* rec = m_block.get() + m_tables[table - 1].offsets[index];
    return {GetLe32(rec), std::string_view(reinterpret_cast<const char*>(rec + 8), GetLe32(rec + 4))};
}

const BYTE* CCdReaderOld::Unit() const {
    if (!m_code || !m_unit || m_unit < m_code) return nullptr;
    // With 24 code bytes, offset 16 is the last readable unit; offset 24 leaves 0 bytes and gives
    // null, which the getters turn into 0.
    return m_code + m_codeSize - m_unit < 8 ? nullptr : m_unit;
}

DWORD CCdReaderOld::GetOffset() const { return m_code && m_unit ? static_cast<DWORD>(m_unit - m_code) : 0; }

void CCdReaderOld::Seek(DWORD offset) {
    if (!m_code) return;
    m_unit = m_code + (offset > m_codeSize ? 0 : offset);
}

WORD CCdReaderOld::GetWord(int i) const {
    const BYTE* u = Unit();
    if (!u || i < 0 || i > 3) return 0;
    return static_cast<WORD>(u[2 * i] | u[2 * i + 1] << 8);
}

DWORD CCdReaderOld::GetValue() const {
    const BYTE* u = Unit();
    return u ? GetLe32(u + 4) : 0;
}

std::size_t CCdReaderOld::DataLeft() const {
    if (!m_data || !m_read || m_read < m_data || m_read > m_data + m_dataSize) return 0;
    return static_cast<std::size_t>(m_data + m_dataSize - m_read);
}

DWORD CCdReaderOld::ReadNext() {
    if (DataLeft() < 4) {
        if (m_data) m_read = m_data + m_dataSize;
        return 0;
    }
    const DWORD v = GetLe32(m_read);
    m_read += 4;
    return v;
}

bool CCdReaderOld::SeekToValue() {
    const DWORD value = GetValue();
    if (value == cdformat::kNoData || !m_data) return false;
    // A value beyond the data block is clamped to its end and still returns true, so callers must
    // check DataLeft before they read.
    m_read = m_data + std::min<DWORD>(value, m_dataSize);
    return true;
}

// Failures after the length is read put m_read back on it, so the call can be repeated. With a
// stored length of 5 and *size 5, the caller gets *size 6 and E_INVALIDARG, and a second call with
// 6 bytes succeeds.
HRESULT CCdReaderOld::ReadStringKeyed(char* buffer, DWORD* size, BYTE key, DWORD lengthKey) {
    if (!size) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    const BYTE* start = m_read;
    if (DataLeft() < 4) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    const auto length = static_cast<LONG>(ReadNext() ^ lengthKey);
    // The length counts as signed, so one with the top bit set is taken as empty; its four bytes
    // stay consumed and the buffer is untouched.
    if (length <= 0) {
        *size = 0;
        return S_OK;
    }
    const auto n = static_cast<DWORD>(length);
    if (DataLeft() < n) {
        m_read = start;
        return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    }
    if (!buffer || *size < n + 1) {
        m_read = start;
        *size = n + 1;
        return E_INVALIDARG;
    }
    CdReadXorString(m_read, buffer, n, key);
    *size = n + 1;
    return S_OK;
}

// ---- CCdReader1CRC ----

void CCdReader1CRC::Clear() {
    // m_entries points into the block that the base frees, so it must go too; with the count at 0,
    // GoToEntry returns before touching it.
    CCdReaderOld::Clear();
    m_entries = nullptr;
    m_entryCount = 0;
}

HRESULT CCdReader1CRC::LoadFrom(ISource& source) {
    m_entries = nullptr;
    m_entryCount = 0;
    BYTE header[older::kCrcHeaderSize + 2];
    HRESULT hr = ReadHeaderWithCrc(source, header, older::kCrcHeaderSize);
    if (FAILED(hr)) return hr;
    const DWORD sizes[3] = {GetLe32(header), GetLe32(header + 4), GetLe32(header + 8)};
    std::uint64_t stored = 0;
    // The 2 CRC bytes of a block are in the file but not kept in memory. Sizes 8, 16 and 0 need 10
    // + 18 + 0 = 28 source bytes but a block of 24, with code at 8 and data at 24.
    for (DWORD s : sizes) stored += s ? s + 2ull : 0;
    hr = CheckRemaining(source, stored);
    if (SUCCEEDED(hr)) hr = Allocate(std::uint64_t{sizes[0]} + sizes[1] + sizes[2]);
    // A block of size 0 has no CRC either.
    std::size_t at = 0;
    for (DWORD s : sizes) {
        if (SUCCEEDED(hr) && s) hr = tablefile::ReadBlock(source, m_block.get() + at, s);
        at += s;
    }
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    m_entries = m_block.get();
    m_entryCount = sizes[0] / 4;
    SetBlocks(sizes[0], sizes[1], std::size_t{sizes[0]} + sizes[1], sizes[2]);
    return S_OK;
}

bool CCdReader1CRC::GoToEntry(DWORD n) {
    if (n >= m_entryCount) return false;
    const DWORD offset = GetLe32(m_entries + 4 * n);
    if (offset > m_codeSize || m_codeSize - offset < 8) return false;
    m_unit = m_code + offset;
    return true;
}

// ---- CCdReader2 ----

HRESULT CCdReader2::LoadFrom(ISource& source) {
    BYTE header[older::kPlainHeaderSize];
    HRESULT hr = source.Read(header, sizeof header);
    if (FAILED(hr)) return hr;
    const DWORD tableSize = GetLe32(header), count = GetLe32(header + 4);
    const DWORD codeSize = GetLe32(header + 8), dataSize = GetLe32(header + 12);
    // A record takes at least 8 bytes, its value and length, so a larger count cannot be true; the
    // product is 64-bit so that it cannot wrap.
    if (std::uint64_t{count} * 8 > tableSize || codeSize % cdformat::kUnitSize != 0)
        return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    const std::uint64_t stored = std::uint64_t{tableSize} + codeSize + dataSize;
    hr = CheckRemaining(source, stored);
    // The block starts with one 4-byte offset per record, and the file's bytes follow. With 2
    // records, a 24-byte table, 16 code and 10 data bytes, the table is at 8, code at 32, data at
    // 48.
    if (SUCCEEDED(hr)) hr = Allocate(4ull * count + stored);
    if (FAILED(hr)) return hr;
    const std::size_t tableAt = 4ull * count;
    hr = source.Read(m_block.get() + tableAt, static_cast<std::size_t>(stored));
    auto* offsets = reinterpret_cast<std::uint32_t*>(m_block.get());
    if (SUCCEEDED(hr)) hr = tablefile::WalkRecords(m_block.get(), tableAt, tableSize, count, offsets, false, nullptr);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    m_tables[0] = {offsets, count};
    SetBlocks(tableAt + tableSize, codeSize, tableAt + tableSize + codeSize, dataSize);
    return S_OK;
}

// ---- CCdReader3 ----

HRESULT CCdReader3::LoadFrom(ISource& source) {
    BYTE header[older::kV3HeaderSize + 2];
    HRESULT hr = ReadHeaderWithCrc(source, header, older::kV3HeaderSize);
    if (FAILED(hr)) return hr;
    if (std::memcmp(header, cdformat::kTableMagic, 4) != 0 || GetLe32(header + 4) != cdformat::kTableVersion)
        return kHrBadData;
    const DWORD counts[2] = {GetLe32(header + 8), GetLe32(header + 16)};
    const DWORD sizes[2] = {GetLe32(header + 12), GetLe32(header + 20)};
    const DWORD codeSize = GetLe32(header + 24), dataSize = GetLe32(header + 28);
    for (int i = 0; i < 2; ++i)
        if (std::uint64_t{counts[i]} * 8 > sizes[i]) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    if (codeSize % cdformat::kUnitSize != 0) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    const std::uint64_t stored = std::uint64_t{sizes[0]} + sizes[1] + codeSize + dataSize;
    // Four blocks follow the header, each with 2 CRC bytes, which are counted even for an empty
    // block.
    hr = CheckRemaining(source, stored + 4 * 2);
    // The count check above limits each count to 0x1FFFFFFF, so their 32-bit sum cannot wrap.
    if (SUCCEEDED(hr)) hr = Allocate(4ull * (counts[0] + counts[1]) + stored);
    if (FAILED(hr)) return hr;
    auto* offsets = reinterpret_cast<std::uint32_t*>(m_block.get());
    std::size_t at = 4ull * (counts[0] + counts[1]);
    for (int i = 0; i < 2 && SUCCEEDED(hr); ++i) {
        // Both offset arrays come before the first table: with counts 3 and 2 they fill 20 bytes,
        // the second starts at index 3 and table 1 at byte 20.
        std::uint32_t* tableOffsets = offsets + (i ? counts[0] : 0);
        hr = tablefile::ReadTable(source, m_block.get(), at, sizes[i], counts[i], tableOffsets);
        m_tables[i] = {tableOffsets, counts[i]};
        at += sizes[i];
    }
    const std::size_t codeAt = at, dataAt = at + codeSize;
    if (SUCCEEDED(hr)) hr = tablefile::ReadBlock(source, m_block.get() + codeAt, codeSize);
    if (SUCCEEDED(hr)) hr = tablefile::ReadBlock(source, m_block.get() + dataAt, dataSize);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    SetBlocks(codeAt, codeSize, dataAt, dataSize);
    return S_OK;
}

// ---- CParamAccess / CParamCtrl ----

void CParamAccess::Clear() {
    // Runs inside Load as well, so neither argument frames nor a companion survive the loading of
    // another main file.
    CCdReader3::Clear();
    m_companion.Clear();
    m_hasCompanion = false;
    m_frames.clear();
}

HRESULT CParamAccess::LoadWithCompanion(HANDLE main, HANDLE companion) {
    Clear();
    // The main file goes first because its Load clears the companion. If the companion then fails,
    // the main file stays loaded and only the companion's handle is still open.
    HRESULT hr = Load(main, 0);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    if (companion == INVALID_HANDLE_VALUE) return S_OK;
    hr = m_companion.Load(companion, 0);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    m_hasCompanion = true;
    return S_OK;
}

HRESULT CParamAccess::ParamSetup(ParamList& out, DWORD n) {
    const DWORD at = GetOffset();
    // The current unit and n more must remain: with 32 code bytes and the cursor at 8 there are 3,
    // so n = 2 passes and n = 3 fails. This also bounds the resize below.
    if (!IsLoaded() || at > m_codeSize || (m_codeSize - at) / 8 <= n)
        return scn::LogHr(kHrBadData, TQ_HERE, 0, "error : argument list runs past the end of the code block");
    auto list = std::make_unique<SParamStackFactor>();
    list->args.resize(n);
    for (DWORD i = 0; i < n; ++i) {
        // Steps before decoding, since the arguments start behind the current unit. A bad string
        // leaves the cursor on its unit and out unchanged.
        m_unit += 8;
        SParamValue& v = list->args[i];
        switch (GetTag()) {
        case cdformat::kArgInt:
            v.type = kParamInt;
            v.value = static_cast<LONG>(GetValue());
            break;
        case cdformat::kArgVariable:
            v.type = kParamVariable;
            v.value = GetWord(1);
            break;
        case cdformat::kArgString: {
            v.type = kParamString;
            // Here the length sits in the unit itself, not before the text as ReadStringKeyed
            // expects; length 0 gives an empty string whatever the value.
            const WORD length = GetWord(1);
            const DWORD value = GetValue();
            if (length == 0) break;
            if (value == cdformat::kNoData || value > m_dataSize || m_dataSize - value < length)
                return scn::LogHr(kHrBadData, TQ_HERE, 0, "error : string argument outside the data block");
            v.text.resize(length);
            const BYTE* read = m_data + value;
            for (WORD k = 0; k < length; ++k) v.text[k] = static_cast<char>(read[k] ^ cdkeys::kTableByteKey);
            break;
        }
        default:
            v.type = kParamNone;
            break;
        }
    }
    out = std::move(list);
    return S_OK;
}

void CParamAccess::PopFrame() {
    if (!m_frames.empty()) m_frames.pop_front();
}

DWORD CParamCtrl::GetType(DWORD i) const {
    const SParamValue* v = m_list ? m_list->At(i) : nullptr;
    return v ? v->type : kParamNone;
}

LONG CParamCtrl::GetInt(DWORD i) const {
    const SParamValue* v = m_list ? m_list->At(i) : nullptr;
    // A variable argument gives 0 here, although its value field holds an index.
    return v && v->type == kParamInt ? v->value : 0;
}

const char* CParamCtrl::GetString(DWORD i) const {
    const SParamValue* v = m_list ? m_list->At(i) : nullptr;
    return v && v->type == kParamString ? v->text.c_str() : nullptr;
}

// ---- CBattleWordReader ----

HRESULT CBattleWordReader::ReadWords(SBattleWordList* out) {
    if (!out) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    *out = SBattleWordList{};
    const WORD tag = GetTag();
    if (tag == 0 || tag == 3) return S_OK;
    if (tag != 1 && tag != 2) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    const BYTE* saved = m_read;
    // The three leading DWORDs need 12 bytes, and DataLeft also catches a value that SeekToValue
    // clamped to the end.
    HRESULT hr = SeekToValue() && DataLeft() >= 12 ? S_OK : scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    if (SUCCEEDED(hr)) {
        out->value = ReadNext();
        ReadNext();
        const DWORD count = ReadNext();
        // Words beyond the slots are left unread: a count of 5 reads three and sets out->count to
        // 3.
        for (DWORD i = 0; i < count && i < older::kWordSlots && SUCCEEDED(hr); ++i) {
            // ReadStringKeyed overwrites size, so each word sets it again. A word of 44 bytes fits
            // with its terminator; one of 45 needs 46 and fails with E_INVALIDARG.
            DWORD size = older::kWordSlotSize;
            hr = ReadStringKeyed(out->words[i], &size, cdkeys::kTableByteKey, older::kWordLengthKey);
            if (SUCCEEDED(hr)) out->count = i + 1;
        }
    }
    m_read = saved;
    if (FAILED(hr)) *out = SBattleWordList{};
    return hr;
}
