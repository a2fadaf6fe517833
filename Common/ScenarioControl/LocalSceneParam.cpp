/*
 * Keeps a single in-memory record of scene settings, scenario position and call stack, and turns
 * it into two CRC-protected save chunks and back. The setters and getters reach the record through
 * Scene(), so they all see the same state. Texts and the title stack sit in fixed, zero-padded
 * fields that are saved at full width, while the call stack is a growing vector with a chunk of
 * its own. Writing emits the scene chunk and then the call chunk, and reading expects that order.
 * Reset brings back the start values and asks the registered source for the default name.
 */
#include "Common/ScenarioControl/LocalSceneParam.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Common/ScenarioControl/LocalSceneParamFormat.h"
#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Lib/app/Crc16.h"

using namespace tq;

namespace {

// Indexes into SSceneParam::values. The array is saved in index order, so renumbering a slot would
// make existing saves load into the wrong setting.
constexpr DWORD kValueFontScale = 4;
constexpr DWORD kValueFontColor = 5;
constexpr DWORD kValueFontSubColor = 6;
constexpr DWORD kValueFontSubColor2 = 7;
constexpr DWORD kValueTextPack = 9;
constexpr DWORD kValueBustupFlags = 10;

// Text fields are one byte longer than what the chunk stores for them, so the last byte can stay a
// terminator: 36 + 1 for a title, 128 + 1 for a name. The title stack differs, as its entries are
// saved with all 37 bytes. titleCount is the number of used entries and must never exceed
// kTitleStackSize.
struct SSceneParam {
    char title[37] = {};
    char name[129] = {};
    SScenePosition position;
    BYTE digest[16] = {};
    char restorePoint[129] = {};
    DWORD values[kSceneValueCount] = {};
    char titleStack[lsnp::kTitleStackSize][37] = {};
    DWORD titleCount = 0;
    std::vector<ScenarioReturnPoint> calls;
};
// Built on first use and never replaced as an object: Reset assigns into it, so pointers and
// references into its fixed fields stay valid.
SSceneParam& Scene() {
    static SSceneParam scene;
    return scene;
}
// Null until a source is registered; Reset checks both this pointer and the text it returns.
const char* (*g_defaultName)() = nullptr;

// Copies at most size - 1 bytes and terminates; a longer text is cut and reported.
HRESULT CutNameField(char* field, std::size_t size, const char* text) {
    // A null text fails before the field is touched, so the old content stays.
    if (!text) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    const std::size_t n = std::strlen(text);
    // One byte is kept back for the terminator: with size 129 a text of 200 bytes keeps 128. The
    // text must not point into the field itself, which is cleared before the copy.
    const std::size_t kept = std::min(n, size - 1);
    std::memset(field, 0, size);  // the whole field is saved: no bytes of an older text
    std::memcpy(field, text, kept);
    // Reported after the copy, so on this failure the field already holds the cut text.
    if (n >= size) return scn::LogHr(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), TQ_HERE, 0, "error");
    return S_OK;
}

// High byte first, so 0x1234 is stored as 12 34. The readers run their CRC on through these two
// bytes and pass the result to Crc16Damaged, which depends on this order.
void PutCrc(std::vector<BYTE>& out, WORD crc) {
    out.push_back(static_cast<BYTE>(crc >> 8));
    out.push_back(static_cast<BYTE>(crc));
}
void Put(std::vector<BYTE>& out, const void* data, std::size_t n) {
    const auto* p = static_cast<const BYTE*>(data);
    out.insert(out.end(), p, p + n);
}
void Put32(std::vector<BYTE>& out, DWORD v) {
    BYTE b[4];
    scn::PutLe32(b, v);
    Put(out, b, 4);
}

// Reads n bytes into dest and runs them through the CRC.
HRESULT ReadCrc(scn::IByteStream& in, void* dest, std::size_t n, WORD* crc) {
    const HRESULT hr = in.Read(dest, n);
    if (SUCCEEDED(hr)) *crc = scn::Crc16(dest, n, *crc);
    return hr;
}
// The CRC runs over the stored bytes before they are decoded. On a failed read neither the value
// nor the CRC changes.
HRESULT Read32Crc(scn::IByteStream& in, DWORD* v, WORD* crc) {
    BYTE b[4];
    const HRESULT hr = ReadCrc(in, b, 4, crc);
    if (SUCCEEDED(hr)) *v = scn::GetLe32(b);
    return hr;
}

// Assembles the chunk in memory and hands it over in one Write. The field order is the file format
// and has to match ReadScene step by step; a new field also changes kChunkBytes, which now adds up
// to 744.
HRESULT WriteScene(scn::IByteStream& out) {
    const SSceneParam& s = Scene();
    std::vector<BYTE> chunk;
    chunk.reserve(lsnp::kChunkBytes);
    Put(chunk, lsnp::kTag, 4);
    Put32(chunk, lsnp::kVersion);
    // The terminator is left out here: 36 of the field's 37 bytes are stored, and ReadScene puts
    // it back.
    Put(chunk, s.title, lsnp::kTitleBytes);
    Put(chunk, s.name, lsnp::kNameBytes);
    Put32(chunk, s.position.commandOffset);
    Put32(chunk, s.position.line);
    Put(chunk, s.digest, 16);
    Put(chunk, s.restorePoint, lsnp::kNameBytes);
    for (DWORD v : s.values) Put32(chunk, v);
    // These entries do go out with their terminators, 10 * 37 = 370 bytes, unlike the single title
    // above.
    for (const auto& t : s.titleStack) Put(chunk, t, sizeof t);
    Put32(chunk, s.titleCount);
    // The CRC is computed before PutCrc appends to the chunk, so it covers everything from the tag
    // to the title count and not itself.
    PutCrc(chunk, scn::Crc16(chunk.data(), chunk.size(), 0));
    return out.Write(chunk.data(), chunk.size());
}

// The head (tag, reserved word, count) has its own CRC, which lets ReadCalls check the count
// before it relies on it. Entries follow oldest first, as the vector holds them.
HRESULT WriteCalls(scn::IByteStream& out) {
    std::vector<BYTE> chunk;
    Put(chunk, lsnp::kCallTag, 4);
    // Reserved word: ReadCalls reads it for the CRC and otherwise ignores its value.
    Put32(chunk, 0);
    Put32(chunk, static_cast<DWORD>(Scene().calls.size()));
    PutCrc(chunk, scn::Crc16(chunk.data(), chunk.size(), 0));
    for (const ScenarioReturnPoint& c : Scene().calls) {
        // Marks where this entry begins, so that its CRC covers its own 128 + 128 + 4 + 1 = 261
        // bytes and nothing before them.
        const std::size_t start = chunk.size();
        Put(chunk, c.fileName, lsnp::kNameBytes);
        Put(chunk, c.returnLabel, lsnp::kNameBytes);
        Put32(chunk, c.line);
        chunk.push_back(c.frameFlag);
        PutCrc(chunk, scn::Crc16(chunk.data() + start, chunk.size() - start, 0));
    }
    return out.Write(chunk.data(), chunk.size());
}

// Mirrors WriteScene field by field, running one CRC along from the tag. Fields go straight into
// the record as they are read, while the title count waits until the CRC and the range check have
// passed.
HRESULT ReadScene(scn::IByteStream& in) {
    SSceneParam& s = Scene();
    std::memset(s.title, 0, sizeof s.title);
    WORD crc = 0;
    char tag[4];
    HRESULT hr = ReadCrc(in, tag, 4, &crc);
    if (FAILED(hr)) return hr;
    // A wrong tag, version, CRC or title count gives kHrSaveDataBroken, whereas the call chunk
    // reports kHrBadData. Failures of the stream itself are passed on unchanged.
    if (std::memcmp(tag, lsnp::kTag, 4) != 0) return scn::LogHr(kHrSaveDataBroken, TQ_HERE, 0, "error");
    DWORD version = 0;
    if (FAILED(hr = Read32Crc(in, &version, &crc))) return hr;
    if (version != lsnp::kVersion) {
        scn::Log(TQ_HERE, 0, "invalid format version : %u", static_cast<unsigned>(version));
        return kHrSaveDataBroken;
    }
    // Every text is terminated whatever the file holds.
    if (FAILED(hr = ReadCrc(in, s.title, lsnp::kTitleBytes, &crc))) return hr;
    s.title[lsnp::kTitleBytes] = '\0';
    if (FAILED(hr = ReadCrc(in, s.name, lsnp::kNameBytes, &crc))) return hr;
    s.name[lsnp::kNameBytes] = '\0';
    if (FAILED(hr = Read32Crc(in, &s.position.commandOffset, &crc))) return hr;
    if (FAILED(hr = Read32Crc(in, &s.position.line, &crc))) return hr;
    if (FAILED(hr = ReadCrc(in, s.digest, 16, &crc))) return hr;
    if (FAILED(hr = ReadCrc(in, s.restorePoint, lsnp::kNameBytes, &crc))) return hr;
    s.restorePoint[lsnp::kNameBytes] = '\0';
    for (DWORD& v : s.values)
        if (FAILED(hr = Read32Crc(in, &v, &crc))) return hr;
    for (auto& t : s.titleStack) {
        if (FAILED(hr = ReadCrc(in, t, sizeof t, &crc))) return hr;
        t[lsnp::kTitleBytes] = '\0';
    }
    DWORD count = 0;
    if (FAILED(hr = Read32Crc(in, &count, &crc))) return hr;
    BYTE stored[2];
    if (FAILED(hr = in.Read(stored, 2))) return hr;
    // The running CRC is continued over the two stored bytes instead of being compared with them.
    if (Crc16Damaged(scn::Crc16(stored, 2, crc))) return scn::LogHr(kHrSaveDataBroken, TQ_HERE, 0, "error");
    // A count beyond the stack would let the next push write past it.
    if (count > lsnp::kTitleStackSize) return scn::LogHr(kHrSaveDataBroken, TQ_HERE, 0, "error");
    s.titleCount = count;
    return S_OK;
}

HRESULT ReadCalls(scn::IByteStream& in) {
    auto& calls = Scene().calls;
    // Loading replaces the call stack: without this the saved entries would land on top of the
    // current ones.
    calls.clear();
    WORD crc = 0;
    char tag[4];
    HRESULT hr = ReadCrc(in, tag, 4, &crc);
    if (FAILED(hr)) return hr;
    if (std::memcmp(tag, lsnp::kCallTag, 4) != 0) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    DWORD reserved = 0, count = 0;
    if (FAILED(hr = Read32Crc(in, &reserved, &crc))) return hr;
    if (FAILED(hr = Read32Crc(in, &count, &crc))) return hr;
    BYTE stored[2];
    if (FAILED(hr = in.Read(stored, 2))) return hr;
    if (Crc16Damaged(scn::Crc16(stored, 2, crc))) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    // Entries are appended one at a time, after their own CRC has passed. When one fails, those
    // read before it remain on the stack.
    for (DWORD i = 0; i < count; ++i) {
        // A fresh, zeroed entry for each round: 128 bytes are read into each 129-byte name, so the
        // last byte stays the terminator.
        ScenarioReturnPoint entry;
        crc = 0;
        if (FAILED(hr = ReadCrc(in, entry.fileName, lsnp::kNameBytes, &crc))) return hr;
        if (FAILED(hr = ReadCrc(in, entry.returnLabel, lsnp::kNameBytes, &crc))) return hr;
        if (FAILED(hr = Read32Crc(in, &entry.line, &crc))) return hr;
        if (FAILED(hr = ReadCrc(in, &entry.frameFlag, 1, &crc))) return hr;
        if (FAILED(hr = in.Read(stored, 2))) return hr;
        if (Crc16Damaged(scn::Crc16(stored, 2, crc))) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
        if (FAILED(hr = LocalSceneParam_PushCall(&entry))) return hr;
    }
    return S_OK;
}

}  // namespace

// Refuses where CutNameField cuts: a 129-byte field takes up to 128 bytes of text, and 129 or more
// leave it empty. Nothing is logged. The text must not be null, and bytes behind the copied
// terminator keep their old content.
HRESULT CopyNameField(char* field, std::size_t size, const char* text) {
    const std::size_t n = std::strlen(text);
    if (n >= size) {
        field[0] = '\0';
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(field, text, n + 1);
    return S_OK;
}

// The text need not be terminated within length, since strnlen stops there. A longer title is cut
// without an error: 40 bytes become 36 and the result is still S_OK.
HRESULT LocalSceneParam_SetTitle(const char* text, std::size_t length) {
    if (!text) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    const std::size_t n = std::min<std::size_t>(strnlen(text, length), lsnp::kTitleBytes);
    std::memset(Scene().title, 0, sizeof Scene().title);  // the whole field is saved
    std::memcpy(Scene().title, text, n);
    return S_OK;
}

void LocalSceneParam_CopyTitle(char* buffer) {
    std::memcpy(buffer, Scene().title, lsnp::kTitleBytes);
    buffer[lsnp::kTitleBytes] = '\0';
}

// Points into the record, so the text behind it changes with the next SetTitle, PopTitle, Read or
// Reset.
const char* LocalSceneParam_GetTitle() { return Scene().title; }

// Saves a copy of the title and leaves the current one in place. With 10 entries on the stack it
// fails and changes nothing.
HRESULT LocalSceneParam_PushTitle() {
    SSceneParam& s = Scene();
    if (s.titleCount >= lsnp::kTitleStackSize) return scn::LogHr(E_FAIL, TQ_HERE, 0, "error");
    std::memcpy(s.titleStack[s.titleCount++], s.title, sizeof s.title);
    return S_OK;
}

HRESULT LocalSceneParam_PopTitle() {
    SSceneParam& s = Scene();
    if (s.titleCount == 0) return scn::LogHr(scn::kHrNoMoreItems, TQ_HERE, 0, "error");
    char* entry = s.titleStack[--s.titleCount];
    std::memcpy(s.title, entry, sizeof s.title);
    // The whole stack array is written to a save, so the popped title is wiped to keep it out of
    // the file.
    std::memset(entry, 0, sizeof s.title);
    return S_OK;
}

// Drops the count alone; the bytes of the entries stay until later pushes overwrite them.
void LocalSceneParam_ClearTitleStack() { Scene().titleCount = 0; }
DWORD LocalSceneParam_GetTitleCount() { return Scene().titleCount; }

HRESULT LocalSceneParam_SetName(const char* name) { return CutNameField(Scene().name, sizeof Scene().name, name); }
const char* LocalSceneParam_GetName() { return Scene().name; }
HRESULT LocalSceneParam_SetRestorePointName(const char* name) {
    return CutNameField(Scene().restorePoint, sizeof Scene().restorePoint, name);
}
const char* LocalSceneParam_GetRestorePointName() { return Scene().restorePoint; }
void LocalSceneParam_SetDefaultNameSource(const char* (*source)()) { g_defaultName = source; }

// Takes exactly 16 bytes; a null pointer sets the digest to zeros.
void LocalSceneParam_SetDigest(const BYTE* digest) {
    if (digest)
        std::memcpy(Scene().digest, digest, 16);
    else
        std::memset(Scene().digest, 0, 16);
}

const BYTE* LocalSceneParam_GetDigest() { return Scene().digest; }
void LocalSceneParam_SetCommandOffset(DWORD offset) { Scene().position.commandOffset = offset; }
DWORD LocalSceneParam_GetCommandOffset() { return Scene().position.commandOffset; }
void LocalSceneParam_SetLine(DWORD line) { Scene().position.line = line; }
// Reset and Read write into this same object, so a holder of the reference sees the new position
// without fetching it again.
SScenePosition& LocalSceneParam_Position() { return Scene().position; }
DWORD LocalSceneParam_GetLine() { return Scene().position.line; }

// An index past the last slot reads as 0, so GetValue(11) gives 0.
DWORD LocalSceneParam_GetValue(DWORD index) { return index < kSceneValueCount ? Scene().values[index] : 0; }
void LocalSceneParam_SetValue1(DWORD value) { Scene().values[1] = value; }

HRESULT LocalSceneParam_SetFontScale(DWORD percent) {
    // Accepts 10 to 1000 percent inclusive; a refused value leaves the current scale as it was.
    if (percent < 10 || percent > 1000) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    Scene().values[kValueFontScale] = percent;
    return S_OK;
}
DWORD LocalSceneParam_GetFontScale() { return Scene().values[kValueFontScale]; }
void LocalSceneParam_SetFontColor(DWORD color) { Scene().values[kValueFontColor] = color; }
DWORD LocalSceneParam_GetFontColor() { return Scene().values[kValueFontColor]; }
void LocalSceneParam_SetFontSubColor(DWORD color) { Scene().values[kValueFontSubColor] = color; }
DWORD LocalSceneParam_GetFontSubColor() { return Scene().values[kValueFontSubColor]; }
void LocalSceneParam_SetFontSubColor2(DWORD color) { Scene().values[kValueFontSubColor2] = color; }
DWORD LocalSceneParam_GetFontSubColor2() { return Scene().values[kValueFontSubColor2]; }

HRESULT LocalSceneParam_SetTextPack(DWORD index) {
    // Index 0 is the one pack accepted; any other fails and keeps the stored value.
    if (index != 0) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    Scene().values[kValueTextPack] = index;
    return S_OK;
}
DWORD LocalSceneParam_GetTextPack() { return Scene().values[kValueTextPack]; }
DWORD LocalSceneParam_GetTextWindow() { return LocalSceneParam_GetTextPack(); }
// Keeps the low four bits: 0x1F is stored as 0xF.
void LocalSceneParam_SetBustupFlags(DWORD value) { Scene().values[kValueBustupFlags] = value & 0xF; }
DWORD LocalSceneParam_GetBustupFlags() { return Scene().values[kValueBustupFlags]; }

HRESULT LocalSceneParam_PushCall(const ScenarioReturnPoint* entry) {
    if (!entry) {
        scn::Log(TQ_HERE, 0, "error");
        return E_INVALIDARG;
    }
    // The vector may throw while growing. The exception is turned into an HRESULT here, and the
    // stack is then unchanged.
    try {
        Scene().calls.push_back(*entry);
    } catch (const std::bad_alloc& e) {
        scn::Log(TQ_HERE, 0, "%s", e.what());
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT LocalSceneParam_PopCall(ScenarioReturnPoint* out) {
    // Both checks come before the removal, so a failed call never loses an entry.
    if (Scene().calls.empty()) return scn::LogHr(scn::kHrNoMoreItems, TQ_HERE, 0, "error");
    if (!out) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    *out = Scene().calls.back();
    Scene().calls.pop_back();
    return S_OK;
}

DWORD LocalSceneParam_CallDepth() { return static_cast<DWORD>(Scene().calls.size()); }
// Returns the depth itself, so test it for nonzero rather than comparing it with 1.
DWORD LocalSceneParam_HasCalls() { return LocalSceneParam_CallDepth(); }
void LocalSceneParam_ClearCalls() { Scene().calls.clear(); }

// Assigning a fresh record also empties both stacks and zeroes the position and digest. The name
// source lives outside the record and therefore survives.
void LocalSceneParam_Reset() {
    Scene() = SSceneParam{};
    Scene().values[kValueFontScale] = 100;
    Scene().values[kValueFontColor] = 0xFFFFFF;
    const char* name = g_defaultName ? g_defaultName() : nullptr;
    CutNameField(Scene().name, sizeof Scene().name, name ? name : "xxxxxxxx");
}

// The call chunk is written only after the scene chunk succeeded; either failure is logged once
// here.
HRESULT LocalSceneParam_Write(scn::IByteStream& out) {
    HRESULT hr = WriteScene(out);
    if (SUCCEEDED(hr)) hr = WriteCalls(out);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    return S_OK;
}

// The scene chunk comes first. If the call chunk then fails, the scene fields already read stay in
// the record.
HRESULT LocalSceneParam_Read(scn::IByteStream& in) {
    const HRESULT hr = ReadScene(in);
    return FAILED(hr) ? hr : ReadCalls(in);
}

HRESULT LocalSceneParam_Write(HANDLE file) {
    // Both forms of a bad handle are refused, because CreateFile signals failure with
    // INVALID_HANDLE_VALUE and not with null.
    if (file == nullptr || file == INVALID_HANDLE_VALUE) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    scn::CHandleStream s(file);
    return LocalSceneParam_Write(s);
}

HRESULT LocalSceneParam_Read(HANDLE file) {
    if (file == nullptr || file == INVALID_HANDLE_VALUE) return scn::LogHr(E_INVALIDARG, TQ_HERE, 0, "error");
    scn::CHandleStream s(file);
    return LocalSceneParam_Read(s);
}
