/*
 * Computes a table-driven CRC-16 and carries it along with file and memory transfers. The free
 * helpers update a running value owned by the caller, while CAttachFileCRC keeps one for its
 * stream and turns a failed transfer into a thrown HRESULT. A record's fields are written in order
 * and closed by WriteTrailer; they must be read back in the same order before CheckTrailer,
 * because the CRC depends on the byte sequence.
 */
#include "Lib/app/Crc16.h"

#include <cstring>

#include "Lib/app/AttachFileCRC.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {
struct SCrcTable {
    WORD v[256];
    // Entry b is the CRC of the single byte b. For b = 1, 0x0100 is shifted seven times to 0x8000,
    // and the eighth step gives 0x11021; the cast drops the bits above 15 and leaves 0x1021.
    constexpr SCrcTable() : v() {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned crc = b << 8;
            for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
            v[b] = static_cast<WORD>(crc);
        }
    }
};
constexpr SCrcTable kCrcTable;
}  // namespace

WORD Crc16Update(const void* data, DWORD size, WORD* crc) {
    WORD c = crc ? *crc : 0;
    const BYTE* p = static_cast<const BYTE*>(data);
    // Byte 0x01 from 0 gives 0x1021. Feeding that CRC back high byte first, 0x10 gives 0x2100 and
    // 0x21 gives 0, which is the property the trailer check rests on.
    for (DWORD i = 0; i < size; ++i) c = static_cast<WORD>((c << 8) ^ kCrcTable.v[((c >> 8) ^ p[i]) & 0xFF]);
    if (crc) *crc = c;
    return c;
}

WORD ReadBigEndian16(const void* bytes) {
    const BYTE* p = static_cast<const BYTE*>(bytes);
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

namespace {

// One exact transfer; a short one sets shortError as the last error.
template <class Transfer>
bool TransferCrc(Transfer transfer, const void* bytes, DWORD size, WORD* crc, DWORD shortError) {
    DWORD done = 0;
    if (!transfer(&done)) {
        // Saved before reporting and set again afterwards, because logging may change the last
        // error that callers read.
        DWORD err = GetLastError();
        ReportHResult(TQ_HERE, HRESULT_FROM_WIN32(err));
        SetLastError(err);
        return false;
    }
    // ReadFile succeeds with fewer bytes at the end of a file, so success alone does not prove a
    // full transfer.
    if (done != size) {
        Trace(TQ_HERE, kLogError, "error");
        SetLastError(shortError);
        return false;
    }
    // Reached only after a complete transfer, so a failed one leaves the running CRC as it was.
    if (crc) Crc16Update(bytes, size, crc);
    return true;
}

}  // namespace

bool WriteFileCrc(HANDLE file, const void* data, DWORD size, WORD* crc) {
    return TransferCrc([&](DWORD* done) { return WriteFile(file, data, size, done, nullptr); }, data, size, crc,
                       ERROR_WRITE_FAULT);
}

bool ReadFileCrc(HANDLE file, void* buffer, DWORD size, WORD* crc) {
    return TransferCrc([&](DWORD* done) { return ReadFile(file, buffer, size, done, nullptr); }, buffer, size, crc,
                       ERROR_HANDLE_EOF);
}

bool StreamWrite(BYTE** cursor, DWORD* remaining, const void* source, DWORD size, WORD* crc) {
    if (!cursor || !*cursor || (size && !source)) return false;
    if (remaining) {
        // Refused before anything is changed: cursor, remaining and CRC keep their values.
        if (*remaining < size) return false;
        *remaining -= size;
    }
    if (crc) Crc16Update(source, size, crc);
    if (size) std::memcpy(*cursor, source, size);
    *cursor += size;
    return true;
}

bool StreamRead(const BYTE** cursor, DWORD* remaining, void* dest, DWORD size, WORD* crc) {
    if (!cursor || !*cursor || !dest || (remaining && *remaining < size)) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    if (remaining) *remaining -= size;
    if (size) std::memcpy(dest, *cursor, size);
    if (crc) Crc16Update(dest, size, crc);
    *cursor += size;
    return true;
}

bool StreamWriteItems(const SStreamItem* items, DWORD count, BYTE** cursor, DWORD* remaining, WORD* crc) {
    if (!items && count) return false;
    // Stops at the first item that fails; the items before it stay written and the cursor stays
    // advanced past them.
    for (DWORD i = 0; i < count; ++i)
        if (!StreamWrite(cursor, remaining, items[i].data, items[i].size, crc)) return false;
    return true;
}

bool StreamReadItems(const SStreamItem* items, DWORD count, const BYTE** cursor, DWORD* remaining, WORD* crc) {
    if (!items && count) return false;
    for (DWORD i = 0; i < count; ++i)
        if (!StreamRead(cursor, remaining, items[i].data, items[i].size, crc)) return false;
    return true;
}

void CAttachFileCRC::Write(const void* data, DWORD size) {
    if (!WriteFileCrc(file_, data, size, &crc_)) {
        // Taken before Trace, which may change the last error.
        HRESULT hr = HResultFromLastError();
        Trace(TQ_HERE, kLogError, "error");
        throw hr;
    }
    ++count_;
}

void CAttachFileCRC::Read(void* buffer, DWORD size) {
    if (!ReadFileCrc(file_, buffer, size, &crc_)) {
        HRESULT hr = HResultFromLastError();
        Trace(TQ_HERE, kLogError, "error");
        throw hr;
    }
    ++count_;
}

bool CAttachFileCRC::WriteTrailer() {
    BYTE stored[2] = {static_cast<BYTE>(crc_ >> 8), static_cast<BYTE>(crc_)};
    // No CRC is passed, so crc_ remains that of the fields, and count_ is not raised for the
    // trailer.
    if (!WriteFileCrc(file_, stored, 2, nullptr)) {
        HRESULT hr = HResultFromLastError();
        Trace(TQ_HERE, kLogError, "error");
        throw hr;
    }
    return true;
}

bool CAttachFileCRC::CheckTrailer() {
    BYTE stored[2];
    if (!ReadFileCrc(file_, stored, 2, nullptr)) {
        HRESULT hr = HResultFromLastError();
        Trace(TQ_HERE, kLogError, "error");
        throw hr;
    }
    // Running the stored bytes through crc_ changes it, so the check can be made only once per
    // group; an intact group leaves crc_ at 0.
    return !Crc16Damaged(Crc16Update(stored, 2, &crc_));
}
