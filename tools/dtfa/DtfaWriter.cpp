/*
 * Compiles definition text into its binary form. The text reader hands statements to Collect,
 * which gathers them in a vector; WriteDtfa then turns the vector into a run of groups, each
 * closed by its own CRC, and CompileDefinitionFile writes the result out. GroupWriter remembers
 * where the current group began, so every group must be finished with End before the next one
 * starts.
 */
#include "tools/dtfa/DtfaWriter.h"

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/user/DefinitionFile.h"

#include <cstring>

namespace {

class GroupWriter {
public:
    explicit GroupWriter(std::vector<BYTE>* out) : out_(out), start_(out->size()) {}
    void Bytes(const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        out_->insert(out_->end(), b, b + n);
    }
    void U16(WORD v) { Bytes(&v, 2); }  // the host is little-endian, as the format
    void U32(DWORD v) { Bytes(&v, 4); }
    // Ends the group with its CRC, high byte first.
    void End() {
        WORD crc = Crc16Update(out_->data() + start_, static_cast<DWORD>(out_->size() - start_), nullptr);
        out_->push_back(static_cast<BYTE>(crc >> 8));
        out_->push_back(static_cast<BYTE>(crc));
        // The next group starts after this CRC, so no CRC covers an earlier group.
        start_ = out_->size();
    }

private:
    std::vector<BYTE>* out_;
    // An index rather than a pointer, since the vector may move its storage as it grows.
    size_t start_;
};

// Writes one group with tag, kind and token count, then two groups for each token: its type and
// length, then its text. On false, out already holds part of the statement and must be discarded.
bool WriteStatement(GroupWriter& g, DWORD kind, const std::vector<SDtfaToken>& tokens) {
    DWORD tag;
    std::memcpy(&tag, kDtfaRecordTag, 4);
    // The count is stored in 16 bits, so a larger one would be cut.
    if (tokens.size() > 0xFFFF) return false;
    g.U32(tag);
    g.U32(kind);
    g.U16(static_cast<WORD>(tokens.size()));
    g.End();
    for (const SDtfaToken& t : tokens) {
        if (t.text.size() > kDtfaMaxText) return false;
        g.U16(0);
        g.U16(static_cast<WORD>(t.text.size()));
        g.U32(t.type);
        g.End();
        std::string scrambled = t.text;
        for (char& c : scrambled) c = static_cast<char>(c ^ kDtfaTextKey);
        g.Bytes(scrambled.data(), scrambled.size());
        // This CRC covers the scrambled bytes, as they are already in out. An empty text still
        // gives a group that holds only its CRC.
        g.End();
    }
    return true;
}

HRESULT Collect(DWORD kind, DefTokens tokens, void* user) {
    // WriteDtfa adds the closing record itself; keeping this one would write it twice.
    if (kind == kDefEndOfData) return S_OK;
    auto* out = static_cast<std::vector<SDtfaStatement>*>(user);
    SDtfaStatement s{kind, {}};
    for (const DefToken& t : tokens) s.tokens.push_back({t.type, t.text});
    out->push_back(std::move(s));
    return S_OK;
}

// Closes the handle on every return path of CompileDefinitionFile.
struct FileGuard {
    HANDLE h;
    ~FileGuard() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

bool WriteDtfa(const std::vector<SDtfaStatement>& statements, std::vector<BYTE>* out) {
    out->clear();
    GroupWriter g(out);
    g.Bytes(kDtfaMagic, 4);
    g.U32(kDtfaVersion);
    g.End();
    for (const SDtfaStatement& s : statements)
        if (!WriteStatement(g, s.kind, s.tokens)) return false;
    // Written even when there are no statements.
    return WriteStatement(g, kDefEndOfData, {});
}

HRESULT ReadDefinitionText(HANDLE file, DWORD size, std::vector<SDtfaStatement>* statements) {
    statements->clear();
    return ReadDefinitionStatements(file, size, FALSE, Collect, nullptr, statements);
}

HRESULT CompileDefinitionFile(const char* textPath, const char* binaryPath) {
    FileGuard in{CreateFileA(textPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
    if (in.h == INVALID_HANDLE_VALUE) return HResultFromLastError();
    DWORD size = GetFileSize(in.h, nullptr);
    if (size == INVALID_FILE_SIZE) return HResultFromLastError();
    std::vector<SDtfaStatement> statements;
    // An empty text file skips the reader and compiles to the file header and the closing record
    // alone.
    if (size > 0) {
        if (HRESULT hr = ReadDefinitionText(in.h, size, &statements); FAILED(hr)) return hr;
    }
    std::vector<BYTE> bytes;
    // The output is built in memory before CREATE_ALWAYS empties the target, so text that cannot
    // be read or encoded leaves an existing binary file as it was.
    if (!WriteDtfa(statements, &bytes)) return kHrBadData;
    FileGuard out{CreateFileA(binaryPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)};
    if (out.h == INVALID_HANDLE_VALUE) return HResultFromLastError();
    DWORD written = 0;
    if (!WriteFile(out.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
        return HResultFromLastError();
    return S_OK;
}
