/*
 * Keeps named 32-bit variables in banks, saves and restores a bank as a checksummed chunk, and
 * fills the two banks from a definition file. A bank pairs an array of values with a map from name
 * to array index; Allocate must come first, because Register, lookup, Save and Load all refuse a
 * bank without its map. At start-up the definitions are read into a set, which BuildScenarioBanks
 * sorts and splits by bit 15 of the number into global and local names. Later lookups by name try
 * the local bank, then the global one.
 */
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Lib/app/Crc16.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Common/ScenarioControl/TableFileFormat.h"
#include "Common/ScenarioControl/TableFileKeys.h"

using namespace tq;

namespace {
constexpr char kChunkTag[4] = {'S', 'V', 'A', 'R'};
constexpr DWORD kMaxChunkNames = 0xFFFFFFF;
constexpr DWORD kMaxChunkNameLength = 1024;

// Bit 0 wraps round to bit 7, so 0x03 becomes 0x81. The shifts are done in int, and the cast drops
// what b << 7 pushes above bit 7.
BYTE RotateRight1(BYTE b) { return static_cast<BYTE>(b >> 1 | b << 7); }
}  // namespace

// A count out of range returns before Free and leaves the present bank as it was. Past that point
// the old names and values are gone, even if the new allocation fails.
HRESULT CScenarioVariable::Allocate(DWORD n) {
    if (n < 1 || n > 0x10000000u) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    Free();
    try {
        m_values.assign(n, 0);
    } catch (const std::bad_alloc&) {
        scn::Log(TQ_HERE, 0, "error");
        return E_OUTOFMEMORY;
    }
    m_hasMap = true;
    return S_OK;
}

void CScenarioVariable::Free() {
    // Names go together with the values, since a name kept from a larger bank could index past the
    // end of the next one.
    m_names.clear();
    m_hasMap = false;
    m_values.clear();
    m_values.shrink_to_fit();
}

// Zeroes the values but keeps the size and the registered names, so pointers from Find stay
// usable.
void CScenarioVariable::Clear() { std::fill(m_values.begin(), m_values.end(), 0); }

HRESULT CScenarioVariable::Register(const char* name, DWORD index) {
    // Save and Load index m_values straight from the map, relying on this range check.
    if (!m_hasMap || !name || index >= Count()) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    // emplace leaves an existing name with its first index, and the duplicate is reported as
    // E_FAIL. Two different names may share one index.
    if (!m_names.emplace(name, index).second) {
        scn::Log(TQ_HERE, 0, "error");
        return E_FAIL;
    }
    return S_OK;
}

int CScenarioVariable::IndexOf(const char* name) const {
    if (!m_hasMap) {
        scn::Log(TQ_HERE, 0, "error");
        return -1;
    }
    if (!name) {
        scn::Log(TQ_HERE, 0, "シナリオ変数名が無効です。");
        return -1;
    }
    const auto it = m_names.find(name);
    if (it == m_names.end()) {
        scn::Log(TQ_HERE, 0, "シナリオ変数 ix=\"%s\" は存在していません。", name);
        return -1;
    }
    // Allocate caps the count at 0x10000000, so an index always fits in an int and cannot be
    // mistaken for -1.
    return static_cast<int>(it->second);
}

LONG* CScenarioVariable::Find(const char* name) {
    const int i = IndexOf(name);
    if (i < 0) {
        scn::Log(TQ_HERE, 0, "error");
        return nullptr;
    }
    return GetByIndex(static_cast<DWORD>(i));
}

LONG* CScenarioVariable::GetByIndex(DWORD index) {
    if (index >= Count()) {
        scn::Log(TQ_HERE, 0, "シナリオ変数 ix=%u は存在していません。（インデックスが範囲外です）", index);
        return nullptr;
    }
    // The pointer goes straight into the vector and lasts only until the next Allocate or Free.
    return &m_values[index];
}

// Writes the tag, the name count, one entry per name and a CRC. Slots without a registered name
// are not written. With a single five-letter name the chunk is 4 + 4 + (4 + 5 + 4) + 2 = 23 bytes.
HRESULT CScenarioVariable::Save(scn::IByteStream& out, DWORD* bytes) {
    if (!m_hasMap) {
        scn::Log(TQ_HERE, 0, "error");
        return scn::kHrNoWork;
    }
    if (m_names.empty()) {
        scn::Log(TQ_HERE, 0, "error");
        return scn::kHrInvalidData;
    }
    ULONGLONG start = 0, end = 0;
    HRESULT hr = out.Position(&start);
    if (SUCCEEDED(hr)) hr = out.Write(kChunkTag, 4);
    if (SUCCEEDED(hr)) hr = scn::WriteU32(out, static_cast<DWORD>(m_names.size()));
    WORD crc = 0;
    for (const auto& [name, index] : m_names) {
        if (FAILED(hr)) break;
        std::vector<BYTE> entry;
        const auto put32 = [&entry](DWORD v) {
            // Lowest byte first, to match GetLe32 in Load: 0x12345678 goes out as 78 56 34 12.
            for (int i = 0; i < 4; ++i) entry.push_back(static_cast<BYTE>(v >> (8 * i)));
        };
        put32(static_cast<DWORD>(name.size()));
        for (char c : name) entry.push_back(static_cast<BYTE>(c) ^ cdkeys::kVariableNameKey);
        put32(static_cast<DWORD>(m_values[index]));
        // The CRC runs over the entries as stored, with names already XORed. The tag and count are
        // outside it.
        crc = scn::Crc16(entry.data(), entry.size(), crc);
        hr = out.Write(entry.data(), entry.size());
    }
    // High byte first: Load carries its running CRC on through these two bytes, so their order is
    // part of the check.
    const BYTE trailer[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    if (SUCCEEDED(hr)) hr = out.Write(trailer, 2);
    if (SUCCEEDED(hr)) hr = out.Position(&end);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    if (bytes) *bytes = static_cast<DWORD>(end - start);
    return S_OK;
}

// Matches entries by name, not position, so a chunk still loads after variables are renumbered.
// Registered names that the chunk lacks keep their current values, while a name unknown to the
// bank fails the load.
HRESULT CScenarioVariable::Load(scn::IByteStream& in, DWORD* bytes) {
    if (!m_hasMap) return scn::kHrNoWork;
    ULONGLONG start = 0, end = 0;
    HRESULT hr = in.Position(&start);
    if (FAILED(hr)) return hr;
    char tag[4];
    DWORD count = 0;
    if (FAILED(hr = in.Read(tag, 4))) return hr;
    if (std::memcmp(tag, kChunkTag, 4) != 0) return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error");
    if (FAILED(hr = scn::ReadU32(in, &count))) return hr;
    if (count > kMaxChunkNames) return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error");
    WORD crc = 0;
    std::string name;
    for (DWORD e = 0; e < count; ++e) {
        BYTE field[4];
        if (FAILED(hr = in.Read(field, 4))) return hr;
        crc = scn::Crc16(field, 4, crc);
        const DWORD length = scn::GetLe32(field);
        // Checked before the resize, so a damaged length cannot ask for a huge buffer.
        if (length > kMaxChunkNameLength) return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error");
        name.resize(length);
        if (FAILED(hr = in.Read(name.data(), length))) return hr;
        // Must come before the XOR below, because Save computed the CRC over the encoded name.
        crc = scn::Crc16(name.data(), length, crc);
        for (char& c : name) c = static_cast<char>(static_cast<BYTE>(c) ^ cdkeys::kVariableNameKey);
        if (FAILED(hr = in.Read(field, 4))) return hr;
        crc = scn::Crc16(field, 4, crc);
        const auto it = m_names.find(name);
        if (it == m_names.end()) {
            scn::Log(TQ_HERE, 0, "シナリオ変数 \"%s\" は無効な変数名です。", name.c_str());
            scn::Log(TQ_HERE, 0, "error");
            return scn::kHrBadData;
        }
        m_values[it->second] = static_cast<LONG>(scn::GetLe32(field));
    }
    BYTE trailer[2];
    if (FAILED(hr = in.Read(trailer, 2))) return hr;
    if (Crc16Damaged(scn::Crc16(trailer, 2, crc))) return scn::LogHr(scn::kHrBadData, TQ_HERE, 0, "error");
    if (bytes && SUCCEEDED(in.Position(&end))) *bytes = static_cast<DWORD>(end - start);
    return S_OK;
}

HRESULT CScenarioVariable::Save(HANDLE file, DWORD* bytes) {
    scn::CHandleStream s(file);
    return Save(s, bytes);
}

HRESULT CScenarioVariable::Load(HANDLE file, DWORD* bytes) {
    scn::CHandleStream s(file);
    return Load(s, bytes);
}

// ---- definition set ----

HRESULT CVeskVariableDataBase::Add(const ScenarioVariableDef* entry) {
    if (!entry) return E_INVALIDARG;
    try {
        if (!m_entries.emplace(entry->name, *entry).second) return scn::kHrAlreadyExists;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    // Ends any walk in progress; after an Add, Next returns false until First is called again.
    m_iter = m_entries.end();
    return S_OK;
}

const ScenarioVariableDef* CVeskVariableDataBase::Find(const char* name) const {
    if (!name) return nullptr;
    const auto it = m_entries.find(name);
    // The pointer refers to the map's own entry, which further Adds do not move; Clear ends its
    // life.
    return it == m_entries.end() ? nullptr : &it->second;
}

bool CVeskVariableDataBase::First(ScenarioVariableDef* out) {
    m_iter = m_entries.begin();
    return Next(out);
}

// Copies the current entry out and then advances. Entries come in name order, the order of the
// map, not by number.
bool CVeskVariableDataBase::Next(ScenarioVariableDef* out) {
    if (m_iter == m_entries.end() || !out) return false;
    *out = m_iter->second;
    ++m_iter;
    return true;
}

// The set is emptied first, even when the reader is null, so old definitions never mix with new
// ones. An error midway leaves the entries added so far in the set.
HRESULT ReadScenarioVariableDefs(scn::IByteStream* reader, CVeskVariableDataBase* set) {
    if (set) set->Clear();
    if (!reader || !set) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    // The two reads below fill 32 bytes, so kVarHeaderSize must not be less than that.
    BYTE header[cdformat::kVarHeaderSize];
    HRESULT hr = reader->Read(header, 16);
    if (FAILED(hr)) return hr;
    WORD crc = scn::Crc16(header, 16, 0);
    const DWORD version = scn::GetLe32(header + 4);
    if (std::memcmp(header, cdformat::kVarMagic, 4) != 0 || version != cdformat::kVarVersion) {
        scn::Log(TQ_HERE, 0, "error");
        return scn::kHrBadData;
    }
    if (FAILED(hr = reader->Read(header + 16, 16))) return hr;
    crc = scn::Crc16(header + 16, 16, crc);
    const DWORD count = scn::GetLe32(header + 16);
    if (count > cdformat::kVarMaxEntries) {
        scn::Log(TQ_HERE, 1, "シナリオ変数の個数が多すぎます。");
        return scn::kHrBadData;
    }
    // Undoes the byte encoding in place and then adds the plain bytes to the CRC. This is the
    // reverse of the SVAR chunk, whose CRC covers encoded bytes; the header is summed just as
    // read.
    const auto readPlain = [&](BYTE* out, std::size_t n) -> HRESULT {
        const HRESULT r = reader->Read(out, n);
        if (FAILED(r)) return r;
        for (std::size_t i = 0; i < n; ++i) out[i] = RotateRight1(out[i]) ^ cdkeys::kTableByteKey;
        crc = scn::Crc16(out, n, crc);
        return S_OK;
    };
    for (DWORD e = 0; e < count; ++e) {
        BYTE field[4];
        if (FAILED(hr = readPlain(field, 4))) return hr;
        const DWORD number = scn::GetLe32(field);
        if (FAILED(hr = readPlain(field, 4))) return hr;
        const DWORD length = scn::GetLe32(field);
        if (number > 0xFFFF) {
            scn::Log(TQ_HERE, 0, "error");
            return scn::kHrBadData;
        }
        // def.name holds 66 bytes including the terminator, so kVarMaxNameLength must stay at 65
        // or less.
        if (length > cdformat::kVarMaxNameLength) {
            scn::Report(TQ_HERE, "シナリオ変数 0x%08x の名前が長すぎます。%u バイト以内にしてください。", number,
                        cdformat::kVarMaxNameLength);
            return scn::kHrBadData;
        }
        ScenarioVariableDef def;
        def.number = static_cast<WORD>(number);
        if (FAILED(hr = readPlain(reinterpret_cast<BYTE*>(def.name), length))) return hr;
        def.name[length] = '\0';
        if (FAILED(hr = set->Add(&def))) return scn::LogHr(hr, TQ_HERE, 0, "error");
    }
    BYTE trailer[2];
    if (FAILED(hr = reader->Read(trailer, 2))) return hr;
    if (Crc16Damaged(scn::Crc16(trailer, 2, crc))) {
        scn::Log(TQ_HERE, 0, "error");
        return scn::kHrBadData;
    }
    return S_OK;
}

// ---- the two banks ----

CScenarioVariable& LocalScenarioVariables() {
    static CScenarioVariable bank;
    return bank;
}

// Both banks get their full fixed size however few names are defined. The checks here limit how
// many names there are; whether each index fits is left to registration, so local number 0x812C
// (index 300) fails there even if it is the only one.
HRESULT BuildScenarioBanks(CVeskVariableDataBase& set) {
    std::vector<ScenarioVariableDef> defs;
    DWORD globals = 0, locals = 0;
    ScenarioVariableDef def;
    for (bool ok = set.First(&def); ok; ok = set.Next(&def)) {
        defs.push_back(def);
        if (def.number & 0x8000)
            ++locals;
        else
            ++globals;
    }
    if (globals > kGlobalVariableSlots) {
        scn::Log(TQ_HERE, 0,
                 "グローバルシナリオ変数の個数が規定値を超えています。\n規定値を増やすか、使用する変数を減らしてください。");
        return E_FAIL;
    }
    if (locals > kLocalVariableSlots) {
        scn::Log(TQ_HERE, 0,
                 "ローカルシナリオ変数の個数が規定値を超えています。\n規定値を増やすか、使用する変数を減らしてください。");
        return E_FAIL;
    }
    // Global numbers lack bit 15 and so sort ahead of the local ones; equal numbers keep their
    // name order.
    std::stable_sort(defs.begin(), defs.end(),
                     [](const ScenarioVariableDef& a, const ScenarioVariableDef& b) { return a.number < b.number; });
    HRESULT hr = GlobalSave_AllocVariables(kGlobalVariableSlots);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    hr = LocalScenarioVariables().Allocate(kLocalVariableSlots);
    if (FAILED(hr)) {
        EndScenarioSystem();
        return scn::LogHr(hr, TQ_HERE, 0, "error");
    }
    for (const ScenarioVariableDef& d : defs) {
        // Bit 15 picks the bank and the rest is the index: 0x8005 is local slot 5, 0x0005 is
        // global slot 5.
        const DWORD index = d.number & 0x7FFFu;
        hr = (d.number & 0x8000) ? LocalScenarioVariables().Register(d.name, index)
                                 : GlobalSave_RegisterVariable(d.name, index);
        if (FAILED(hr)) {
            // Drops both banks, so a failed build does not leave one half registered.
            EndScenarioSystem();
            return scn::LogHr(hr, TQ_HERE, 0, "error");
        }
    }
    return S_OK;
}

void EndScenarioSystem() {
    GlobalSave_FreeVariables();
    LocalScenarioVariables().Free();
}

// A local variable hides a global one of the same name. Looking up a global name first logs a miss
// from the local bank.
LONG* FindScenarioVariable(const char* name) {
    if (LONG* v = LocalScenarioVariables().Find(name)) return v;
    return GlobalSave_FindVariable(name);
}
