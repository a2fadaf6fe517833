/*
 * Holds one global record of flags, names and completion, changes it through small setters, and
 * writes and reads it as a run of tagged groups with a CRC. Save and load must go through the
 * groups in the same order, since only the order tells groups with the same tag apart.
 * GlobalSave_AllocCharacterBits has to come first: until then saving and loading fail and
 * character flags are refused. Setters touch memory only; a change reaches the disk with the next
 * save.
 */
#include "Common/SaveControl/GlobalSave.h"

#include <cstring>
#include <new>

#include "Common/SaveControl/SaveIo.h"
#include "Common/SaveControl/ReplaceFileWriter.h"
#include "Common/SaveControl/SaveFolder.h"
#include "Common/ScenarioControl/BitSwitchDynamic.h"
#include "Common/ScenarioControl/GlobalVariableBank.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kVersion = 0x00010000;
constexpr DWORD kFormat = 0x00010000;
constexpr DWORD kFlagTableBytes = kGlobalSceneFlags / 8;

SGlobalSaveRecord g_Record{};
DWORD g_CharacterCount = 0;
bool g_CountLoaded = false;

HRESULT BadData(const CSrcPos* pos) {
    Trace(pos, kLogError, "error");
    return kHrBadData;
}

bool WriteGroup(HANDLE file, const std::vector<BYTE>& bytes) {
    return WriteCrcGroup(file, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void Put(std::vector<BYTE>& out, const void* data, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(data);
    out.insert(out.end(), b, b + n);
}

// Lays out tag, byte size and data as one run, so the CRC group covers all three. Exactly 4 bytes
// of tag are copied, whether or not a terminator is among them.
std::vector<BYTE> Block(const char tag[4], const void* data, DWORD size) {
    std::vector<BYTE> out;
    Put(out, tag, 4);
    Put(out, &size, 4);
    Put(out, data, size);
    return out;
}

// Reads a block of the expected tag and size into data; the CRC must check.
HRESULT ReadBlock(HANDLE file, const char tag[4], void* data, DWORD size) {
    // One CRC runs on through header, data and the two trailer bytes, and Crc16Damaged judges the
    // final value. data is filled before that check, so after a failure it may already hold new
    // bytes.
    WORD crc = 0;
    BYTE head[8];
    if (!ReadFileCrc(file, head, sizeof head, &crc)) return FailureFromLastError();
    DWORD stored;
    std::memcpy(&stored, head + 4, 4);
    if (std::memcmp(head, tag, 4) != 0 || stored != size) return BadData(TQ_HERE);
    // A size of 0 skips the read; with a character count of 0, data may be null.
    if (size && !ReadFileCrc(file, data, size, &crc)) return FailureFromLastError();
    BYTE trailer[2];
    if (!ReadFileCrc(file, trailer, 2, &crc)) return FailureFromLastError();
    return !Crc16Damaged(crc) ? S_OK : BadData(TQ_HERE);
}

bool InRange(DWORD n, DWORD limit) {
    if (n < limit) return true;
    Trace(TQ_HERE, kLogError, "error");
    return false;
}

// Bits count from the low end of each byte: flag 13 is bit 5 of byte 1. The range is checked by
// the callers.
void SetBit(BYTE* bits, DWORD n) { bits[n / 8] |= static_cast<BYTE>(1u << (n % 8)); }
bool TestBit(const BYTE* bits, DWORD n) { return bits[n / 8] >> (n % 8) & 1; }

// Stores at most 6 bytes and a terminator, walking by whole Shift-JIS characters. One single-byte
// and three double-byte characters make 7 bytes: the walk passes 1, 3 and 5, the last character
// would end at 7, so 5 bytes are kept. Null is refused and the old name stays.
bool SetName(char* name, const char* text) {
    if (!text) return false;
    size_t n = std::strlen(text);
    if (n > 6) n = 6;
    // Never cut a double-byte character in two.
    size_t cut = 0;
    for (size_t i = 0; i < n;) {
        const BYTE c = static_cast<BYTE>(text[i]);
        const size_t w = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (i + w > n) break;
        i += w;
        cut = i;
    }
    // Clearing all 7 bytes ends the text and removes the tail of a longer earlier name.
    std::memset(name, 0, 7);
    std::memcpy(name, text, cut);
    return true;
}

// Padding adds two bytes at a time while they fit in 6: "--" grows to 6 bytes, but a 3-byte name
// stops at 5. The buffer needs one byte more for the terminator; if it is too small, it is left
// untouched and the result is false.
bool GetName(const char* name, char* buffer, DWORD size, bool pad) {
    if (!buffer || size == 0) return false;
    std::string s(name, strnlen(name, 6));
    while (pad && s.size() + 2 <= 6) s += "\x81\x40";
    if (s.size() + 1 > size) return false;
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

SGlobalSaveRecord& GlobalSaveRecord() { return g_Record; }

// Rounds up to whole 32-bit words, so 33 characters take 2 words. The character flags all start at
// 0 again, so this belongs before a load, not after it.
HRESULT GlobalSave_AllocCharacterBits(DWORD characterCount) {
    try {
        g_Record.characterBits.assign((characterCount + 31) / 32, 0);
    } catch (const std::bad_alloc&) {
        Trace(TQ_HERE, kLogError, "error");
        return E_OUTOFMEMORY;
    }
    g_CharacterCount = characterCount;
    g_CountLoaded = true;
    return S_OK;
}

void GlobalSave_FreeCharacterBits() {
    g_Record.characterBits.clear();
    g_CharacterCount = 0;
    g_CountLoaded = false;
}

HRESULT GlobalSave_CharacterBitsSize(DWORD* bytes) {
    if (!g_CountLoaded) return kHrNoWorkOrBusy;
    *bytes = (g_CharacterCount + 31) / 32 * 4;
    return S_OK;
}

void GlobalSave_Reset() {
    // The bits are moved out and back because replacing the record would drop the vector, whose
    // size must keep matching g_CharacterCount. Flags already set in it survive the reset.
    std::vector<DWORD> bits = std::move(g_Record.characterBits);
    g_Record = SGlobalSaveRecord{};
    g_Record.characterBits = std::move(bits);
    SYSTEMTIME now;
    // The creation time is local time in FILETIME form, not UTC.
    GetLocalTime(&now);
    SystemTimeToFileTime(&now, &g_Record.created);
    std::strcpy(g_Record.nameA, "--");
    std::strcpy(g_Record.nameB, "--");
    // Sets nothing while the character count is 0, so the allocation has to come before the reset.
    for (DWORD i = 0; i < 3 && i < g_CharacterCount; ++i) g_Record.characterBits[i / 32] |= 1u << (i % 32);
    GlobalSave_Variables().Clear();
}

HRESULT GlobalSave_SaveToPath(const char* path) {
    DWORD bitsSize = 0;
    HRESULT hr = GlobalSave_CharacterBitsSize(&bitsSize);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    CReplaceFileWriter writer;
    hr = writer.Open(path);
    if (FAILED(hr)) return hr;
    HANDLE f = writer.Handle();
    std::vector<BYTE> head;
    Put(head, "GLBL", 4);
    Put(head, &kVersion, 4);
    Put(head, &kFormat, 4);
    // Spelled out with both zeros because Block copies 4 bytes and the literal "CG" has only 3.
    const char cg[4] = {'C', 'G', 0, 0};
    // The chain stops at the first failed write, and its order is the format: flagWord2 goes
    // before flagWord1 under the same tag.
    bool ok = WriteFileCrc(f, "QOMB", 4, nullptr) && WriteFileCrc(f, "tq5830", 6, nullptr) && WriteGroup(f, head) &&
              WriteGroup(f, Block(cg, g_Record.seen, kFlagTableBytes)) &&
              WriteGroup(f, Block(cg, g_Record.second, kFlagTableBytes)) &&
              WriteGroup(f, Block("RMSN", &g_Record.flagWord2, 4)) &&
              WriteGroup(f, Block("RMSN", &g_Record.flagWord1, 4)) && WriteFileCrc(f, &bitsSize, 4, nullptr) &&
              WriteGroup(f, Block("RMSN", g_Record.characterBits.data(), bitsSize));
    if (!ok) return TraceHr(FailureFromLastError(), TQ_HERE, kLogError, "error");
    if (FAILED(hr = ReadTextFlags().Save(f)) || FAILED(hr = ReadTextFlags2().Save(f)) ||
        FAILED(hr = GlobalSave_Variables().Save(f)))
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    std::vector<BYTE> other;
    Put(other, "OTHR", 4);
    Put(other, g_Record.nameA, 7);
    Put(other, g_Record.nameB, 7);
    Put(other, &g_Record.completion, 4);
    Put(other, &g_Record.created.dwLowDateTime, 4);
    Put(other, &g_Record.created.dwHighDateTime, 4);
    if (!WriteGroup(f, other)) return TraceHr(FailureFromLastError(), TQ_HERE, kLogError, "error");
    return writer.Commit();
}

HRESULT GlobalSave_LoadFromPath(const char* path) {
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return TraceHr(FailureFromLastError(), TQ_HERE, kLogError, "error");
    struct SClose {
        HANDLE h;
        ~SClose() { CloseHandle(h); }
    } closer{f};

    BYTE magic[10];
    if (!ReadFileCrc(f, magic, sizeof magic, nullptr)) return FailureFromLastError();
    if (std::memcmp(magic, "QOMB", 4) != 0 || std::memcmp(magic + 4, "tq5830", 6) != 0) return BadData(TQ_HERE);
    WORD crc = 0;
    BYTE head[14];
    if (!ReadFileCrc(f, head, sizeof head, &crc)) return FailureFromLastError();
    DWORD version;
    std::memcpy(&version, head + 4, 4);
    if (std::memcmp(head, "GLBL", 4) != 0 || Crc16Damaged(crc) || version != kVersion) return BadData(TQ_HERE);

    const char cg[4] = {'C', 'G', 0, 0};
    HRESULT hr;
    if (FAILED(hr = ReadBlock(f, cg, g_Record.seen, kFlagTableBytes)) ||
        FAILED(hr = ReadBlock(f, cg, g_Record.second, kFlagTableBytes)) ||
        FAILED(hr = ReadBlock(f, "RMSN", &g_Record.flagWord2, 4)) ||
        FAILED(hr = ReadBlock(f, "RMSN", &g_Record.flagWord1, 4)))
        return hr;
    DWORD expected = 0, stored = 0;
    if (FAILED(hr = GlobalSave_CharacterBitsSize(&expected))) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (!ReadFileCrc(f, &stored, 4, nullptr)) return FailureFromLastError();
    // The stored size has to match the present count in whole words: counts 33 to 64 all mean 8
    // bytes, so a change within that range still loads and one beyond it is refused.
    if (stored != expected) return BadData(TQ_HERE);
    // Read into a local vector so that the record keeps its old bits unless this block passes its
    // checks.
    std::vector<DWORD> bits(expected / 4);
    if (FAILED(hr = ReadBlock(f, "RMSN", bits.data(), expected))) return hr;
    g_Record.characterBits = std::move(bits);
    if (FAILED(hr = ReadTextFlags().Load(f)) || FAILED(hr = ReadTextFlags2().Load(f)) ||
        FAILED(hr = GlobalSave_Variables().Load(f)))
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    crc = 0;
    // Packed as the save writes it: tag at 0, names at 4 and 11, completion at 18, the halves of
    // the time at 22 and 26, CRC at 30.
    BYTE other[32];
    if (!ReadFileCrc(f, other, sizeof other, &crc)) return FailureFromLastError();
    if (std::memcmp(other, "OTHR", 4) != 0 || Crc16Damaged(crc)) return BadData(TQ_HERE);
    std::memcpy(g_Record.nameA, other + 4, 7);
    std::memcpy(g_Record.nameB, other + 11, 7);
    g_Record.nameA[6] = g_Record.nameB[6] = '\0';
    std::memcpy(&g_Record.completion, other + 18, 4);
    std::memcpy(&g_Record.created.dwLowDateTime, other + 22, 4);
    std::memcpy(&g_Record.created.dwHighDateTime, other + 26, 4);
    return S_OK;
}

HRESULT GlobalSave_Save() { return GlobalSave_SaveToPath(SaveFilePath(kGlobalSaveFileName).c_str()); }
HRESULT GlobalSave_Load() { return GlobalSave_LoadFromPath(SaveFilePath(kGlobalSaveFileName).c_str()); }

void GlobalSave_SetSceneFlag(DWORD n) {
    if (InRange(n, kGlobalSceneFlags)) SetBit(g_Record.seen, n);
}
bool GlobalSave_IsSceneFlagSet(DWORD n) { return InRange(n, kGlobalSceneFlags) && TestBit(g_Record.seen, n); }
void GlobalSave_SetSceneFlag2(DWORD n) {
    if (InRange(n, kGlobalSceneFlags)) SetBit(g_Record.second, n);
}
bool GlobalSave_IsSceneFlag2Set(DWORD n) { return InRange(n, kGlobalSceneFlags) && TestBit(g_Record.second, n); }
void GlobalSave_SetFlag(DWORD n) {
    if (InRange(n, 32)) g_Record.flagWord1 |= 1u << n;
}
bool GlobalSave_IsFlagSet(DWORD n) { return InRange(n, 32) && (g_Record.flagWord1 >> n & 1); }
void GlobalSave_SetFlag2(DWORD n) {
    if (InRange(n, 32)) g_Record.flagWord2 |= 1u << n;
}
bool GlobalSave_IsFlag2Set(DWORD n) { return InRange(n, 32) && (g_Record.flagWord2 >> n & 1); }
void GlobalSave_SetCharacterFlag(DWORD n) {
    if (InRange(n, g_CharacterCount)) g_Record.characterBits[n / 32] |= 1u << (n % 32);
}
bool GlobalSave_IsCharacterFlagSet(DWORD n) {
    return InRange(n, g_CharacterCount) && (g_Record.characterBits[n / 32] >> (n % 32) & 1);
}

LONG GlobalSave_IsModeCleared(DWORD applicationMode) {
    if (applicationMode == 1) return g_Record.completion & 1;
    if (applicationMode == 2) return g_Record.completion >> 1 & 1;
    return -1;
}

// Takes bits, not a mode number: 1 for mode 1, 2 for mode 2, 3 for both. Bits are only added here;
// a reset puts them back to 0.
void GlobalSave_SetModeCleared(DWORD bits) { g_Record.completion |= bits; }

bool GlobalSave_SetNameA(const char* text) { return SetName(g_Record.nameA, text); }
bool GlobalSave_SetNameB(const char* text) { return SetName(g_Record.nameB, text); }
bool GlobalSave_GetNameA(char* buffer, DWORD size, bool pad) { return GetName(g_Record.nameA, buffer, size, pad); }
bool GlobalSave_GetNameB(char* buffer, DWORD size, bool pad) { return GetName(g_Record.nameB, buffer, size, pad); }
